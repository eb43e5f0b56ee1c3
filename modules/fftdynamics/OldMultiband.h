// The old multiband compressor: a ten-band peak limiter for the two
// channels. Each block is split into ten band signals by FFT filtering, a
// per-sample gain loop runs one limiter per band and channel with gain
// smoothing across neighbouring bands, voice protection, band 1+2 locking,
// steepness protection, the Stereo Boost (bands 3 to 10, when it runs here)
// and band clipping, and the processed bands are added back, directly or
// through a spectral clean-up. Arrays are sized for FFT order 12.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/fftdynamics/BandSplit.h"
#include "modules/fftdynamics/OldMultibandSettings.h"
#include "modules/fftdynamics/StereoMeterSums.h"

namespace velorin {

class OldMultiband : public DspModule {
public:
    static constexpr int32_t kBands = 10;
    // Per channel a row of 16 slots: bands 1..10 in slots 1..10, the others
    // neutral, so that a band and its neighbours are in reach of one vector.
    static constexpr int32_t kSlots = 16;
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kHistogramBuckets = 128;

    // The gain loop's state per channel and band (per band for the Stereo
    // Boost); kept twice, running and committed at the sample where the
    // next block begins.
    struct LoopState {
        alignas(16) float gain[2][kSlots];
        alignas(16) float ramp[2][kSlots];
        alignas(16) float smoothed[2][kSlots];
        alignas(16) float stepFactor[2][kSlots];
        alignas(16) float stepIncrement[2][kSlots];
        alignas(16) float upperForward[2][kSlots];   // A
        alignas(16) float lowerForward[2][kSlots];   // B
        alignas(16) float upperBackward[2][kSlots];  // C
        alignas(16) float lowerBackward[2][kSlots];  // D
        alignas(16) float peak[kSlots];              // the Stereo Boost's level follower
        alignas(16) float gainMid[kSlots];
        alignas(16) float gainSide[kSlots];
        alignas(16) float rampMid[kSlots];
        alignas(16) float rampSide[kSlots];
        int32_t steepnessCounter;
    };

    // Gains 1, last rate -1, otherwise as after reset. The module lies on
    // zeroed pages: its band signals, curves and histograms start at zero
    // without being cleared, and those of a module that never runs are
    // never touched. Null when the storage can't be had.
    static AlignedPtr<OldMultiband> create(const OldMultibandSettings* settings);
    ~OldMultiband() override = default;

    // Band signals cleared, gains clamped to at most 1, ramps and steepness
    // values 1, keys due, clip maxima 0 with their requests set, counters -1,
    // histograms cleared.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // Processes the first N samples of both channels of the planar block in
    // place; with the difference set the block becomes the input minus the
    // result. A block info the module cannot frame passes the block.
    void process(const BlockContext& context) noexcept;
    // Whether the next blocks become the input minus the result.
    void setDifference(bool on) { difference_ = on; }
    // Whether the next blocks run the Stereo Boost (mid/side) in the bands.
    void setStereoBoost(bool on) { stereoBoost_ = on; }

    // The stereo meter sums the display reads and restarts.
    StereoMeterSums& stereoMeterSums() noexcept { return stereoMeter; }
    // Band b's (1 .. 10) gain of channel ch where the last block committed
    // its state, for the lane that ran it.
    float bandGain(int32_t ch, int32_t b) const { return committed.gain[ch][b]; }

private:
    friend struct ModuleStateAccess<OldMultiband>;

    bool difference_ = false;
    bool stereoBoost_ = false;

    // Meters.
    int32_t clipCount[kSlots] = {};
    float clipMax[2][kSlots] = {};
    float clipMaxShown[2][kSlots] = {};
    uint8_t clipShownReset[2][kSlots] = {};
    uint64_t histogram[2 * kBands][kHistogramBuckets];
    uint64_t blocksRecorded = 0;
    StereoMeterSums stereoMeter;
    uint8_t hasRun = 0;

    const OldMultibandSettings* settings = nullptr;

    // Band tables, keys, limits.
    BandShape shapes[kBands + 1];      // bands 1..10
    float normalisation[kBands] = {};  // q0..q9
    float slopeFactor[kBands] = {};    // r0..r9
    float limits[kSlots] = {};         // L1..L10
    float limitSum = 0.0f;
    float lastRate = -1.0f;
    float lastCentre[kBands + 1] = {};
    float lastGain[kBands + 1] = {};
    uint8_t lastFlat = 0;

    LoopState running;
    LoopState committed;

    // Each band row (and channel 1 of an output row) is a cache line
    // longer than a power of two, so that the rows the gain loop reads
    // and writes side by side do not fall into one set of the data cache.
    static constexpr int32_t kRowPad = 16;
    static constexpr int32_t kSecondChannel = kSplitMaxLength + kRowPad;
    alignas(64) float current[kBands + 1][kSplitBandFloats + kRowPad];
    alignas(64) float overlapped[kBands + 1][kSplitBandFloats + kRowPad];
    // The processed bands, channel-planar: channel 0 from 0, channel 1 from
    // kSecondChannel.
    alignas(64) float output[kBands + 1][2 * kSecondChannel];
    alignas(64) float frameA[kSplitSpectrumFloats];
    alignas(64) float frameB[kSplitSpectrumFloats];
    alignas(64) float workA[kSplitSpectrumFloats];
    alignas(64) float workB[kSplitSpectrumFloats];
    alignas(64) float accumulatedA[kSplitSpectrumFloats];
    alignas(64) float accumulatedB[kSplitSpectrumFloats];
    alignas(64) float separatedA[kSplitMaxLength];
    alignas(64) float separatedB[kSplitMaxLength];
    alignas(64) float sum[2][kSplitMaxLength];
    // The gain loop's inputs and results for a run of samples, a row of
    // slots per sample and channel (the band rows are read and written
    // run by run, not ten at a time sample by sample).
    static constexpr int32_t kRunLength = 64;
    alignas(64) float runDetected[kRunLength][2][kSlots];
    alignas(64) float runRaw[kRunLength][2][kSlots];
    alignas(64) float runOutput[kRunLength][2][kSlots];

    // Only on zeroed storage (create): the members without an initialiser
    // start at zero from the storage.
    explicit OldMultiband(const OldMultibandSettings* settings);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    // What reset does besides clearing the band signals and histograms.
    void resetLoopState();
    void rebuildTables(const OldMultibandSettings& s, const float* gains);
    void updateLimits(const OldMultibandSettings& s);
    void gainLoop(const OldMultibandSettings& s, const struct BlockFraming& f);
    // The gain loop's steps and what they share over one block.
    struct GainRun;
    // The run's band samples into the slot rows (detection from the
    // overlapped rows before c), and the run's results back into the band
    // rows.
    void gatherRun(int32_t runStart, int32_t runEnd, int32_t c);
    void scatterRun(int32_t runStart, int32_t runEnd);
    void synthesise(const OldMultibandSettings& s, float* block, bool difference, int32_t lowpassEnd);
};

}  // namespace velorin
