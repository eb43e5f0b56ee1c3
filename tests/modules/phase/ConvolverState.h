// Reaches the block FIR convolver's private state; shared by the tests of
// the test_modules program that read or set it.
#pragma once

#include <cstdint>

#include "modules/phase/BlockFirConvolver.h"

namespace velorin {

template <int32_t MaxTaps, int32_t MaxOrder>
struct ModuleStateAccess<BlockFirConvolver<MaxTaps, MaxOrder>> {
    using Convolver = BlockFirConvolver<MaxTaps, MaxOrder>;
    static int32_t size(const Convolver& m) { return m.size; }
    static int32_t dryCountdown(const Convolver& m) { return m.dryCountdown; }
    static int32_t rebuildCount(const Convolver& m) { return m.rebuildCount; }
    // The design as the owner writes it, without the changed flag.
    static float* taps(Convolver& m) { return m.taps; }
    static int32_t& leadingTaps(Convolver& m) { return m.leadingTaps; }
    static int32_t& trailingTaps(Convolver& m) { return m.trailingTaps; }
};

struct ConvolverState {
    template <class Convolver>
    static int32_t size(const Convolver& m)
    {
        return ModuleStateAccess<Convolver>::size(m);
    }
    template <class Convolver>
    static int32_t dryCountdown(const Convolver& m)
    {
        return ModuleStateAccess<Convolver>::dryCountdown(m);
    }
    template <class Convolver>
    static int32_t rebuildCount(const Convolver& m)
    {
        return ModuleStateAccess<Convolver>::rebuildCount(m);
    }
    template <class Convolver>
    static float* taps(Convolver& m)
    {
        return ModuleStateAccess<Convolver>::taps(m);
    }
    template <class Convolver>
    static int32_t& leadingTaps(Convolver& m)
    {
        return ModuleStateAccess<Convolver>::leadingTaps(m);
    }
    template <class Convolver>
    static int32_t& trailingTaps(Convolver& m)
    {
        return ModuleStateAccess<Convolver>::trailingTaps(m);
    }
};

}  // namespace velorin
