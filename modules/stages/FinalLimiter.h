// The final limiter of stage FC: a look-ahead peak limiter with a fixed
// 1,024-sample look-ahead on the channel-planar block. It drives the block
// by the pre-amplification and holds every peak at or below its ceiling with
// a gain that reaches each new reduction linearly over the 512 samples
// before the peak; without limiting it only applies the pre-amplification.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

// The limiter's state, shared by both channels: a ring of the last 1,024
// samples and one peak value per run of 512 samples. update() stores a
// sample and returns the limited sample that leaves the ring.
struct PeakWindow {
    static constexpr int32_t kRing = 1024;
    static constexpr int32_t kEnvelope = 256;
    static constexpr float kCeiling = 32767.0f;

    uint8_t differenceOutput = 0;  // return the removed part instead of the limited sample
    int32_t windowLength = 2048;
    int32_t runLength = 512;
    int32_t currentWindowLength = 0;
    float positiveScale = 1.0f;
    float negativeScale = 1.0f;
    float reduction = 0.0f;  // I: excess level above 32,767 to be removed
    float reductionStep = 0.0f;
    int32_t ringLength = 0;
    int32_t ringMask = 0;
    int32_t runCounter = -1;
    int32_t ringIndex = 0;
    float ring[kRing] = {};
    float envelope[kEnvelope] = {};
    int32_t envelopeIndex = 0;
    float stepFactor = 1.0f / 512.0f;
    float rampFactors[2] = {0.5f, 0.5f};
    int32_t lookAheadRuns[2] = {2, 2};

    // Prepares the window for a channel's pass; the first call sizes the
    // rings and starts the run counter at -1.
    void prepare(bool difference);
    // Stores x; returns the sample leaving the ring, limited (or the removed
    // part), and the gain used in *gain.
    float update(float x, float* gain);
    // update over n samples: the i-th stored is input(i), its result and
    // gain go to output(i, result, gain). The window's counters and
    // reduction stay in registers between run boundaries; the bits are
    // update's.
    template <class Input, class Output>
    void updateRun(int32_t n, Input input, Output output);

    // Whether the run boundaries scan the run's ring values eight a step
    // (the processor has AVX and the scan is not switched off; the bits are
    // the one-value scan's). For testing: false keeps the one-value scan;
    // the result is whether the wide scan now runs.
    static bool useWideRunScan(bool on);

private:
    void runBoundary();
};

class FinalLimiter : public DspModule {
public:
    static constexpr int32_t kHistory = 64;
    static constexpr int32_t kLookAhead = 1024;

    explicit FinalLimiter(const FinalLimiterSettings* settings);
    ~FinalLimiter() override;
    // Active flag 0, applied factor 1; the window keeps its state.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // The channel-planar block (4,224 floats per channel) in place. The
    // context's traversal: the caller's channel-order byte (set: last
    // channel first), inverted by every call that does something.
    void process(const BlockContext& context) noexcept;

    // The factor the last block applied, read by the chain's difference tap.
    float appliedFactor() const { return applied; }

    // The chain's per-block options: meter the output; unity (the
    // pre-amplification is not applied to the result); the chain's
    // difference tap is on for this stage.
    void setBlockOptions(bool meterOutput, bool unityGain, bool tapDifference)
    {
        outputMeterEnable = meterOutput ? 1 : 0;
        unity = unityGain ? 1 : 0;
        stageDifference = tapDifference ? 1 : 0;
    }

private:
    friend struct ModuleStateAccess<FinalLimiter>;

    uint8_t outputMeterEnable = 0;
    uint8_t unity = 0;
    uint8_t stageDifference = 0;

    float minimumGain[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};  // two re-armable meter pairs
    float outputPeak[2][2] = {};
    float outputPeakHistory[kHistory][2] = {};

    int32_t meteredSamples = 0;
    int32_t historyIndex = 0;
    float applied = 1.0f;
    uint8_t activeFlag = 0;
    PeakWindow window;
    const FinalLimiterSettings* settings = nullptr;

    void meter(int32_t channel, const float* x, int32_t n);
};

}  // namespace velorin
