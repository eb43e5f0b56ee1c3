// The five-band stereo boost core: splits each block into five bands and,
// in bands 2 to 5, raises the side signal of quiet-sided passages. Per band
// two gain trackers, one on the band's mean absolute level and one on its
// side level, both normalised to the band's peak, give a ratio that
// multiplies the side signal, up to a maximum increase. Band 1 and, with
// band processing off, every band pass unchanged; the bands add up to the
// input. The reverb protection owns the core and its parameter record.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/fftdynamics/BandSplit.h"
#include "modules/fftdynamics/StereoMeterSums.h"

namespace velorin {

struct BlockFraming;

// The record the core reads (entries 1..5 of the band arrays), with its
// construction values; the chain refreshes limits, speeds and the Stereo
// Boost controls from the old multiband block before every call.
struct StereoBoostParams {
    float bandLimit[6];
    float recoverySpeed[6];
    float reductionSpeed[6];
    uint8_t bandGainMode = 0;       // use bandGain for the band curves
    uint8_t limitsFollowGains = 0;  // with bandGainMode: limits times the band gains
    uint8_t lowpassEnabled = 0;
    float lowpassFrequency = 24000.0f;
    uint8_t bandProcessing = 1;  // 0: every band passes
    float stereoStrength = 1.0f;
    float stereoMaxIncrease = 3.0f;  // a negative value leaves the ratio free
    float stereoMultiply = 1.0f;
    uint8_t stereoNotBelowOriginal = 1;
    uint8_t flatResponse = 0;
    float layoutTrigger[6] = {};  // a change rebuilds the band layout
    float bandGain[6];

    // The construction values: limits 49152 / 6, recovery 5e-5, reduction
    // 0.03, band gains 1.
    StereoBoostParams() { setDefaults(); }
    void setDefaults();
};

// Whether the stereo boost's gain loop runs its mid and side trackers in
// one 256-bit register (the processor keeps them); both forms give the same
// bits. Off for tests; returns whether the wide form now runs.
bool useWideBoostLoop(bool on);
bool wideBoostLoopRun();

class StereoBoostCore : public DspModule {
public:
    static constexpr int32_t kBands = 5;
    static constexpr int32_t kStride = 4224;

    // Order 11, rate 0, otherwise as after reset. The core lies on zeroed
    // pages: its band signals and curves start at zero without being
    // cleared, and those of a core that never runs are never touched. Null
    // when the storage can't be had.
    static AlignedPtr<StereoBoostCore> create(const StereoBoostParams* params);
    ~StereoBoostCore() override = default;

    // Meter sums and band signals cleared, gains limited to 1 and
    // committed, peaks 0, ramps 1, layout due.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // Both channels of the planar block replaced by the processed signal;
    // a block info the core cannot frame passes the block.
    void process(const BlockContext& context) noexcept;

    // The stereo meter sums the display reads and restarts.
    StereoMeterSums& stereoMeterSums() noexcept { return stereoMeter; }

private:
    friend struct ModuleStateAccess<StereoBoostCore>;

    StereoMeterSums stereoMeter;

    const StereoBoostParams* params = nullptr;

    BandShape shapes[kBands + 1];
    float limits[kBands + 1] = {};
    float lastRate = -1.0f;
    uint8_t lastFlat = 0;
    float lastTrigger[kBands + 1] = {};
    float bandGains[kBands + 1] = {};

    // Gain loop state, running and committed.
    struct LoopState {
        float peak[kBands + 1];
        float gainMid[kBands + 1];
        float gainSide[kBands + 1];
        float rampMid[kBands + 1];
        float rampSide[kBands + 1];
    };
    LoopState running{};
    LoopState committed{};

    uint8_t hasRun = 0;

    alignas(64) float current[kBands + 1][kSplitBandFloats];
    alignas(64) float overlapped[kBands + 1][kSplitBandFloats];
    alignas(64) float frameA[kSplitSpectrumFloats];
    alignas(64) float frameB[kSplitSpectrumFloats];
    alignas(64) float workA[kSplitSpectrumFloats];
    alignas(64) float workB[kSplitSpectrumFloats];

    // Only on zeroed storage (create): the members without an initialiser
    // start at zero from the storage.
    explicit StereoBoostCore(const StereoBoostParams* params);
    template <class T, class... Args>
    friend AlignedPtr<T> makeAlignedZeroed(Args&&... args);

    // The gain loop over bands 2..5: the block's output, the state, and the
    // meter's lane sums (level, side, boosted). The wide form runs the mid
    // and side trackers in one 256-bit register; both give the same bits.
    void gainLoop(const BlockFraming& f, float* left, float* right, float (*sums)[4]);
    void gainLoopWide(const BlockFraming& f, float* left, float* right, float (*sums)[4]);
    // The loop both forms share, over the form's mid and side trackers.
    template <class Trackers>
    void boostLoop(const BlockFraming& f, float* left, float* right, float (*sums)[4]);
    // What reset does besides clearing the band signals.
    void resetLoopState();
    void rebuildLayout(const StereoBoostParams& p);
};

}  // namespace velorin
