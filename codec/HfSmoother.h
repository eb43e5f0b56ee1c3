// The channel smoother of the current encoders: an adaptive one-pole
// low-pass that passes the signal unchanged while its content above about
// 7 kHz is small next to its 400 Hz - 3 kHz content, and follows the input
// ever more slowly (down to about a third of each step) when the high band's
// envelope passes 0.55 times the middle band's. Designed for the planes'
// 38,400 Hz. Values that became NaN or huge are cleared at the next call,
// the filter rings included.
#pragma once

#include <cstdint>

#include "dsp/BlockContract.h"

namespace velorin {

class HfSmoother {
public:
    // Nothing to size: the filter state is the smoother's own.
    bool prepare(const BlockSpec& spec);
    // Smooths the first `length` (or the block info's frame length) samples
    // of the context's first channel in place.
    void process(const BlockContext& context) noexcept;
    // Smooths count samples in place.
    void process(float* samples, uint64_t count) noexcept;
    // Back to silence: every filter state and envelope 0.
    void reset();

private:
    friend struct ModuleStateAccess<HfSmoother>;

    void checkState();

    float lastOutput = 0;
    float highEnvelope = 0;
    float bandEnvelope = 0;
    double highPassInput = 0;
    double highPassOutput = 0;
    double bandInput[4] = {};
    double bandOutput[4] = {};
    int32_t ringIndex = 0;
};

}  // namespace velorin
