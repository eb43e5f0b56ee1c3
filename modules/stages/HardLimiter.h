// The hard limiter of stage 412-2, the last peak safety of the output paths:
// for every sample it takes the gain that brings the sample (plain), its 4x
// oversampled peaks, or the FM composite built from the block back to full
// scale, spreads every dip with a linear recovery in both directions and
// multiplies the block in place. Three per processing lane.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

class CompositeEncoder;
class FftProcessor;

// Written by the chain before each call.
struct HardLimiterOptions {
    uint8_t oversamplePeaks = 0;
    float positivePeakFactor = 1.0f;  // positive excursions divided by max(0.5, value)
    float negativePeakFactor = 1.0f;
    uint8_t quadratureRequest = 0;
    // The lane's auxiliary FftProcessor with channel buffers (the 4x
    // upsampler; one without its channel buffer counts as none).
    FftProcessor* upsampler = nullptr;
    // The lane's stereo encoder or null; composite: limit the composite
    // signal (needs the encoder).
    CompositeEncoder* encoder = nullptr;
    bool composite = false;
    // The L-R asymmetry row (4x, four samples per block sample) the
    // composite carries with this block, or null: it takes the block's
    // gain (the smaller of the two channels') so that it stays in
    // proportion with the programme it was built for.
    float* asymmetryRow = nullptr;
};

class HardLimiter : public DspModule {
public:
    static constexpr int32_t kRowFloats = 16896;  // one 4x row of a 4,224-sample block
    static constexpr int32_t kUpsampleFloats = 65568;
    static constexpr int32_t kStepFloats = 4128;
    static constexpr float kFullScale = 32768.0f;

    explicit HardLimiter(const HardLimitSettings* settings);
    ~HardLimiter() override;
    // The chain's values back to their defaults; both peak factors 1.0.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // The context's block: channel-planar (4,224 floats per channel), in
    // place; its traversal the caller's channel-order byte, inverted by each
    // channel loop; its block info the frame and the scratch pool. The
    // options name the upsampler and the encoder. Without a scratch buffer
    // the block passes.
    void process(const BlockContext& context) noexcept;

    // The chain's values for the next calls; reset returns both peak
    // factors to their defaults.
    const HardLimiterOptions& options() const { return options_; }
    void setOptions(const HardLimiterOptions& options) { options_ = options; }

    // Whether the plain gains run eight samples a step (the processor has
    // AVX and they are not switched off; the bits are those of the
    // one-sample loop). For testing: false keeps the one-sample loop, true
    // returns to what the processor allows; the result is whether the wide
    // loop now runs.
    static bool useWideLoops(bool on);
    // Whether the gains' recovery runs both channels of a stereo block in
    // one loop (each channel's steps in their order: the bits of one channel
    // after the other). For testing: false runs one channel after the
    // other; the result is the setting.
    static bool usePairedRecovery(bool on);

private:
    friend struct ModuleStateAccess<HardLimiter>;

    HardLimiterOptions options_;
    float cachedReleaseStep = -1.0f;
    float cachedWindowRatio[2] = {-1.0f, -1.0f};
    float cachedInverseWindow = -1.0f;
    alignas(64) float upsampleBuffer[kUpsampleFloats];  // written before every read in a block
    alignas(64) float releaseStepTable[kStepFloats];
    const HardLimitSettings* settings = nullptr;

    void plainGains(const float* audio, int32_t channels, int32_t n, float* gains, const float* w, float pos,
                    float neg);
    void oversampledGains(const FftWorkMemory& work, const float* audio, int32_t channels, int32_t order,
                          FftProcessor& fft, float* gains, const float* w, float pos, float neg);
    bool compositeGains(const FftWorkMemory& work, const float* audio, int32_t channels, int32_t order,
                        FftProcessor& fft, CompositeEncoder& encoder, float* gains, const float* w, float pos,
                        float neg);
};

}  // namespace velorin
