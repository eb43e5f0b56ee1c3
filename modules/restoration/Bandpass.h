// The non-phase-linear high-pass of the bandpass stage: a Chebyshev type I
// high-pass of order 2, 4, 6 or 8 as a cascade of biquad sections in double
// precision, on the overlapping blocks of the frame path.
//
// A recursive filter cannot run twice over the samples two blocks share, so
// each channel keeps an accumulator of its weighted input, the state at the
// sample where the next block begins (restored at the end of the block) and
// weights its output so that the overlap-add of consecutive blocks is one
// continuous filtered signal.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/restoration/BandpassDesign.h"
#include "modules/restoration/RestorationSettings.h"

namespace velorin {

class Bandpass : public DspModule {
public:
    static constexpr int32_t kChannels = 2;
    static constexpr int32_t kStride = 4224;  // planar channel stride of a block
    static constexpr int32_t kStateValues = 9;
    static constexpr double kStateLimit = 4e20;  // a state value at or beyond it is reset

    // Clears cutoffHz, then reset. Makes sure the coefficient table exists.
    explicit Bandpass(const BandpassSettings* settings);
    ~Bandpass() override = default;

    // Order 1, filter states and accumulators cleared; the coefficients in
    // use stay.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // Filters the first `length` samples of channels 0 .. channels - 1 of the
    // planar block in place. The traversal (the caller's byte, may be null)
    // picks the channel order and is inverted; the result does not depend
    // on it. A layout the module cannot frame passes the block.
    void process(const BlockContext& context) noexcept;
    // The high-pass frequency of the next blocks.
    void setCutoff(float hz) { cutoffHz = hz; }

    // One sample through the running cascade of channel c.
    float filterSample(int32_t c, float x);

private:
    friend struct ModuleStateAccess<Bandpass>;

    float cutoffHz = 0.0f;              // set by the chain before every call
    int32_t order = 1;                  // the settings' order of the last block
    BandpassGridPoint gridPoint{5, 0};  // of the last block
    BandpassCoefficients coefficients;  // the set in use; none (a pass) until the first valid order
    const BandpassSettings* settings = nullptr;
    double state[kChannels][kStateValues] = {};
    double snapshot[kChannels][kStateValues] = {};
    alignas(64) float accumulator[kChannels][kStride] = {};

    void processChannel(int32_t c, float* x, const struct BlockFraming& f);
    void restoreState(int32_t c);
};

}  // namespace velorin
