// The delay rings' private state for the chain tests (one definition for
// all of them).
#pragma once

#include "chain/LongSampleRingModule.h"
#include "chain/SampleRingModule.h"

namespace velorin {

// The rings' state, for both ring classes.
template <>
struct ModuleStateAccess<SampleRingModule> {
    static auto& ring(SampleRingModule& m) { return m.ring; }
    static auto& block(SampleRingModule& m) { return m.block; }
    static auto& writePosition(SampleRingModule& m) { return m.writePosition; }
    static auto& lastAdvance(SampleRingModule& m) { return m.lastAdvance; }
    static auto& marker(SampleRingModule& m) { return m.marker; }
};

template <>
struct ModuleStateAccess<LongSampleRingModule> {
    static auto& ring(LongSampleRingModule& m) { return m.ring; }
    static auto& block(LongSampleRingModule& m) { return m.block; }
    static auto& writePosition(LongSampleRingModule& m) { return m.writePosition; }
    static auto& lastAdvance(LongSampleRingModule& m) { return m.lastAdvance; }
    static auto& marker(LongSampleRingModule& m) { return m.marker; }
};

struct RingState {
    template <class Ring>
    static auto& ring(Ring& m)
    {
        return ModuleStateAccess<Ring>::ring(m);
    }
    template <class Ring>
    static auto& block(Ring& m)
    {
        return ModuleStateAccess<Ring>::block(m);
    }
    template <class Ring>
    static auto& writePosition(Ring& m)
    {
        return ModuleStateAccess<Ring>::writePosition(m);
    }
    template <class Ring>
    static auto& lastAdvance(Ring& m)
    {
        return ModuleStateAccess<Ring>::lastAdvance(m);
    }
    template <class Ring>
    static auto& marker(Ring& m)
    {
        return ModuleStateAccess<Ring>::marker(m);
    }
};

}  // namespace velorin
