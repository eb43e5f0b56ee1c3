// The display ring's private state for the tests that set or read it (one
// definition for all of them).
#pragma once

#include "dsp/DisplayRing.h"

namespace velorin {

// Each accessor takes a const or a mutable ring.
template <>
struct ModuleStateAccess<DisplayRing> {
    template <class R>
    static auto& buffer(R& r)
    {
        return r.buffer_;
    }
    template <class R>
    static auto& writePos(R& r)
    {
        return r.writePos_;
    }
    template <class R>
    static auto& slotPos(R& r)
    {
        return r.slotPos_;
    }
    template <class R>
    static auto& displayPos(R& r)
    {
        return r.displayPos_;
    }
    template <class R>
    static auto& baseRate(R& r)
    {
        return r.baseRate_;
    }
    template <class R>
    static auto& rate(R& r)
    {
        return r.rate_;
    }
    template <class R>
    static auto& delaySeconds(R& r)
    {
        return r.delaySeconds_;
    }
    template <class R>
    static auto& oversampling(R& r)
    {
        return r.oversampling_;
    }
    template <class R>
    static auto& chunkFill(R& r)
    {
        return r.chunkFill_;
    }
    template <class R>
    static auto& workMemory(R& r)
    {
        return r.workMemory_;
    }
    template <class R>
    static auto& runCount(R& r)
    {
        return r.runCount_;
    }
    template <class R>
    static auto& wrapCount(R& r)
    {
        return r.wrapCount_;
    }
    template <class R>
    static auto& lastPos(R& r)
    {
        return r.lastPos_;
    }
    template <class R>
    static auto& retiredBuffer(R& r)
    {
        return r.retiredBuffer_;
    }
    template <class R>
    static auto& readerBusy(R& r)
    {
        return r.readerBusy_;
    }
    template <class R>
    static auto& newCapacity(R& r)
    {
        return r.newCapacity_;
    }
    template <class R>
    static auto& requestedCapacity(R& r)
    {
        return r.requestedCapacity_;
    }
    template <class R>
    static auto& growPending(R& r)
    {
        return r.growPending_;
    }
    template <class R>
    static auto& committing(R& r)
    {
        return r.committing_;
    }
};
using RingState = ModuleStateAccess<DisplayRing>;

}  // namespace velorin
