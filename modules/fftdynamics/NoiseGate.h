// The noise gate: removes background noise from the two channels in seven
// frequency bands. Each block is split into seven band signals by FFT
// filtering; per band and channel a gain follows the band signal so that
// (|x| + offset x T) x g stays at the band's threshold T, and the noise
// estimate x x g (the band while it is quiet, a share near the threshold
// while it is loud) is limited, summed over the bands (directly or through
// a spectral clean-up) and subtracted from the block; in difference mode the
// block becomes the removed part.
//
// Two instances: the repair gate of the chain front (stage NG ETC) and the
// highs gate of the main chain. Arrays are sized for FFT order 12.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "core/RelaxedValue.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/fftdynamics/BandSplit.h"
#include "modules/fftdynamics/NoiseGateSettings.h"

namespace velorin {

// Whether the gate runs four bands at a time in 256-bit registers (the
// processor has AVX and the form is not switched off) rather than two in
// 128-bit ones; both give the same bits. For testing: false keeps the
// two-band form, true returns to what the processor allows; the result is
// whether the four-band form now runs.
bool useWideGateLoop(bool on);
bool wideGateLoopRuns();

class NoiseGate : public DspModule {
public:
    static constexpr int32_t kBands = 7;
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kHistogramBuckets = 128;

    // Order 11, last rate -1, gains 1, otherwise as after reset. The gate
    // lies on zeroed pages: its band signals, curves and histograms start
    // at zero without being cleared, and those of a gate that never runs
    // are never touched. Null when the storage can't be had.
    static AlignedPtr<NoiseGate> create(const NoiseGateSettings* settings);
    ~NoiseGate() override = default;

    // Band signals cleared, gains clamped to at most 1 and committed, ramps
    // 1, band tables due for a rebuild, clip maxima 0 with their requests
    // set, histograms cleared.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // Gates the first N samples of both channels of the planar block in
    // place: the gated signal, or with the difference set the removed part.
    // A block info the gate cannot frame (order outside 1 .. 12, no tables)
    // or a missing work record passes the block.
    void process(const BlockContext& context) noexcept;
    // Whether the next blocks become the removed part.
    void setDifference(bool on) { difference_ = on; }

    // The gain shown for a band (1..kBands) and channel; read by the
    // display while the gate runs.
    float displayedGain(int32_t band, int32_t channel) const { return readField(displayGain[band][channel]); }

private:
    friend struct ModuleStateAccess<NoiseGate>;

    bool difference_ = false;

    // Meters (plain fields; other threads read them, the request bytes are
    // set by them).
    float displayGain[kBands + 1][2] = {};
    int32_t clipCount[kBands + 1] = {};
    float clipMax[kBands + 1][2] = {};
    float clipMaxShown[kBands + 1][2] = {};
    uint8_t clipShownReset[kBands + 1][2] = {};
    uint64_t histogram[2 * kBands][kHistogramBuckets];
    uint64_t framesRecorded = 0;
    uint8_t done = 0;

    const NoiseGateSettings* settings = nullptr;

    // Band tables and their keys.
    BandShape shapes[kBands + 1];  // bands 1..7
    float thresholds[kBands + 1] = {};
    float lastRate = -1.0f;
    float lastFrequency[kBands + 1] = {};
    float lastScale[kBands + 1] = {};
    uint8_t lastFlat = 0;

    // Gate state per band and channel, running and committed.
    float gain[kBands + 1][2] = {};
    float ramp[kBands + 1][2] = {};
    float committedGain[kBands + 1][2] = {};
    float committedRamp[kBands + 1][2] = {};

    // Band signals: current block and overlap-added (interleaved frames),
    // and the noise estimates.
    alignas(64) float current[kBands + 1][kSplitBandFloats];
    alignas(64) float overlapped[kBands + 1][kSplitBandFloats];
    alignas(64) float estimate[kBands + 1][2 * kSplitMaxLength];

    // Spectra and accumulators.
    alignas(64) float frameA[kSplitSpectrumFloats];
    alignas(64) float frameB[kSplitSpectrumFloats];
    alignas(64) float workA[kSplitSpectrumFloats];
    alignas(64) float workB[kSplitSpectrumFloats];
    alignas(64) float bandA[kSplitSpectrumFloats];
    alignas(64) float bandB[kSplitSpectrumFloats];
    alignas(64) float accumulatedA[kSplitSpectrumFloats];
    alignas(64) float accumulatedB[kSplitSpectrumFloats];
    alignas(64) float separatedA[kSplitMaxLength];
    alignas(64) float separatedB[kSplitMaxLength];
    alignas(64) float removed[2][kSplitMaxLength];

    // Only on zeroed storage (create): the members without an initialiser
    // start at zero from the storage.
    explicit NoiseGate(const NoiseGateSettings* settings);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    // What reset does besides clearing the band signals and histograms.
    void resetGateState();
    void rebuildTables(const NoiseGateSettings& s, const float* scales);
    void gateLoop(const NoiseGateSettings& s, const struct BlockFraming& f);
    // gateLoop's bands firstBand .. firstBand + 3 (up to kBands) in the
    // eight lanes of 256-bit registers.
    void gateFourBands(const NoiseGateSettings& s, const struct BlockFraming& f, int32_t firstBand);
    // A pass's lanes (band bands[k / 2], channel k % 2) into the gate's
    // state: at the commit position, and at the end of the block.
    void commitBandGains(const int32_t* bands, int32_t lanes, const float* gains, const float* ramps);
    void keepBandState(const int32_t* bands, int32_t lanes, const float* gains, const float* ramps,
                       const float* peaks, const float* shownPeaks, const int32_t* counts);
    void reassemble(const NoiseGateSettings& s, int32_t lowpassEnd);
};

}  // namespace velorin
