// The wideband delayed stereo enhancer: adds a delayed, band-limited copy of
// the difference signal to the left channel and takes it from the right.
// Level detectors on the sum and the difference steer the amount sample by
// sample, so the effect backs off when the input is already wide, when it is
// nearly mono and when the difference carries sharp peaks.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

struct BlockWeights;

class StereoDelay : public DspModule {
public:
    static constexpr int32_t kRingLength = 16384;
    static constexpr int32_t kRingMask = kRingLength - 1;
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kSpeedSteps = 201;

    // The detectors, in the order the settings name them.
    struct Detectors {
        float slowSum = 1.0f;          // wM
        float slowDifference = 1.0f;   // wS
        float fastSum = 1.0f;          // vM
        float fastDifference = 1.0f;   // vS
        float attenuation = 1.0f;      // a
        float widthFade = 1.0f;        // w
        float narrow = 2.0f;           // y
        float speedup = 0.0f;          // e
        float contrast = 1.0f;         // c
        float slowSumDetector = 1.0f;  // h
        float differencePeak = 1.0f;   // pS
        float sumPeak = 1.0f;          // pM
        float previousSumPeak = 1.0f;
        float previousDifferencePeak = 1.0f;
        float sumRise = 1.0f;         // uM
        float differenceRise = 1.0f;  // uS
        float volume = 1.0f;          // b
    };

    explicit StereoDelay(const StereoDelaySettings* settings);

    // Whether a block's detectors run in two passes (the level, peak, rise
    // and contrast detectors, then the gain chains, through rows) where a
    // scratch pair can be had, or in one loop: the same bits. For testing;
    // returns the setting before.
    static bool useSplitDetectorPasses(bool on);
    ~StereoDelay() override = default;

    // Detectors and display values back to their start; ring and tails stay.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // Processes the two channels (stride 4,224) of the block in place.
    void process(const BlockContext& context) noexcept;

    // The last block's display values, for the lane that ran it: the
    // input's width and the extra stereo added after the limiter.
    float inputWidthMeter() const { return displayWidth; }
    float extraStereoMeter() const { return displayEffect; }

private:
    friend struct ModuleStateAccess<StereoDelay>;

    // Published once per block.
    float displayGain = 1.0f;
    float displayWidth = 1.0f;
    float displayEffect = 1.0f;

    Detectors state;
    int32_t ringPosition = 0;
    int32_t delaySamples = 0;  // D of the last block

    const StereoDelaySettings* settings = nullptr;

    void bandLimit(float* x, float* spectrumRow, const StereoDelaySettings& s, int32_t order, float rate);
    void rebuildSpeedTables(const StereoDelaySettings& s);
    void detectorInputs(const float* M, const float* S, float* xm, float* xs, const BlockWeights& wt,
                        int32_t N, int32_t R, int32_t C, bool full);
    void delayDifference(const float* S, float* d, const BlockWeights& wt, int32_t N, int32_t R, int32_t C,
                         int32_t D, bool full);

    alignas(64) float sideTail[kStride] = {};
    alignas(64) float ring[kRingLength] = {};
    alignas(64) float accumulatedSum[4096] = {};
    alignas(64) float accumulatedDifference[4096] = {};
    float releaseTable[kSpeedSteps] = {};
    float attackTable[kSpeedSteps] = {};
    float switchOffTable[kSpeedSteps] = {};
    float cachedRelease = -1.0f;
    float cachedAttack = -1.0f;
    float cachedSwitchOff = -1.0f;
};

}  // namespace velorin
