// A block stream's private state for the tests that set or read it (one
// definition for all of them).
#pragma once

#include "dsp/BlockStream.h"

namespace velorin {

// Each accessor takes a const or a mutable stream.
template <>
struct ModuleStateAccess<BlockStream> {
    template <class S>
    static auto& hopLength(S& s)
    {
        return s.hopLength_;
    }
    template <class S>
    static auto& outputRingSize(S& s)
    {
        return s.outputRingSize_;
    }
    template <class S>
    static auto& outputWritePosition(S& s)
    {
        return s.outputWritePosition_;
    }
    template <class S>
    static auto& fillPosition(S& s)
    {
        return s.fillPosition_;
    }
    template <class S>
    static auto& active(S& s)
    {
        return s.active_;
    }
};
using StreamState = ModuleStateAccess<BlockStream>;

}  // namespace velorin
