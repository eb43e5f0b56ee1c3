// The old multiband compressor: a ten-band peak limiter for the two
// channels. Each block is split into ten band signals by FFT filtering, a
// per-sample gain loop runs one limiter per band and channel with gain
// smoothing across neighbouring bands, voice protection, band 1+2 locking,
// steepness protection, the Stereo Boost (bands 3 to 10, when it runs here)
// and band clipping, and the processed bands are added back, directly or
// through a spectral clean-up. Arrays are sized for FFT order 12.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/fftdynamics/BandSplit.h"
#include "modules/fftdynamics/OldMultibandSettings.h"
#include "modules/fftdynamics/StereoMeterSums.h"

namespace velorin {

class OldMultiband : public DspModule {
public:
    static constexpr int32_t kBands = 10;
    static constexpr int32_t kSlots = kBands + 2;   // bands 1..10 and a neutral slot on each side
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kHistogramBuckets = 128;

    // The gain loop's state per band (and channel); kept twice, running and
    // committed at the sample where the next block begins.
    struct LoopState {
        float gain[kSlots][2];
        float ramp[kSlots][2];
        float smoothed[kSlots][2];
        float stepFactor[kSlots][2];
        float stepIncrement[kSlots][2];
        float upperForward[kSlots][2];   // A
        float lowerForward[kSlots][2];   // B
        float upperBackward[kSlots][2];  // C
        float lowerBackward[kSlots][2];  // D
        float peak[kSlots];              // the Stereo Boost's level follower
        float gainMid[kSlots];
        float gainSide[kSlots];
        float rampMid[kSlots];
        float rampSide[kSlots];
        int32_t steepnessCounter;
    };

    explicit OldMultiband(const OldMultibandSettings* settings);
    ~OldMultiband() override = default;

    // Band signals cleared, gains clamped to at most 1, ramps and steepness
    // values 1, keys due, clip maxima 0 with their requests set, counters -1,
    // histograms cleared.
    void reset() override;

    // Processes the first N samples of both channels of the planar block in
    // place; with difference set the block becomes the input minus the
    // result. A layout the module cannot frame passes the block.
    void process(const FftWorkMemory& work, const AnalysisTableSpec& layout, float* block, bool difference);

    const OldMultibandSettings* settings = nullptr;

    // Band tables, keys, limits.
    BandShape shapes[kBands + 1];                 // bands 1..10
    float normalisation[kBands] = {};             // q0..q9
    float slopeFactor[kBands] = {};               // r0..r9
    float limits[kSlots] = {};                    // L1..L10
    float limitSum = 0.0f;
    float lastRate = -1.0f;
    float lastCentre[kBands + 1] = {};
    float lastGain[kBands + 1] = {};
    uint8_t lastFlat = 0;

    LoopState running;
    LoopState committed;

    // Meters.
    int32_t clipCount[kSlots] = {};
    float clipMax[kSlots][2] = {};
    float clipMaxShown[kSlots][2] = {};
    uint8_t clipShownReset[kSlots][2] = {};
    uint64_t histogram[2 * kBands][kHistogramBuckets] = {};
    uint64_t blocksRecorded = 0;
    StereoMeterSums stereoMeter;
    uint8_t hasRun = 0;

    alignas(64) float current[kBands + 1][kSplitBandFloats];
    alignas(64) float overlapped[kBands + 1][kSplitBandFloats];
    alignas(64) float output[kBands + 1][2 * kSplitMaxLength];
    alignas(64) float frameA[kSplitSpectrumFloats];
    alignas(64) float frameB[kSplitSpectrumFloats];
    alignas(64) float workA[kSplitSpectrumFloats];
    alignas(64) float workB[kSplitSpectrumFloats];
    alignas(64) float accumulatedA[kSplitSpectrumFloats];
    alignas(64) float accumulatedB[kSplitSpectrumFloats];
    alignas(64) float separatedA[kSplitMaxLength];
    alignas(64) float separatedB[kSplitMaxLength];
    alignas(64) float sum[2][kSplitMaxLength];

private:
    void rebuildTables(const OldMultibandSettings& s, const float* gains);
    void updateLimits(const OldMultibandSettings& s);
    void gainLoop(const OldMultibandSettings& s, const struct BlockFraming& f);
    void synthesise(const OldMultibandSettings& s, float* block, bool difference, int32_t lowpassEnd);
};

}  // namespace velorin
