// The common core of the clipper's clipping objects: the per-channel clip
// stage, the spectral core of a spectral-only clipper and the composite
// clipper's stages. It holds the block geometry (order, size, rate, bound
// FFT work buffer), the block's ceiling envelope, the stage parameters, the
// clip kernels' flags and limiter state, and points at the arrays its owner
// provides; the tools below work on any core whose fields describe the
// current block. Nothing here allocates on the audio path.
//
// Spectra are packed real FFTs: N + 2 floats, bins 0 .. N/2 as (re, im); the
// forward transform is unscaled and the inverse divides by N. A frequency f
// becomes bin trunc(N f / rate) limited to 0 .. N/2; a negative frequency (or
// one that is not a number) stands for bin N/2.
#pragma once

#include <cstdint>

#include "clipping/ClipBlock.h"
#include "clipping/StageParameters.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"

namespace velorin {

class ClipStage;
struct FkFftSpec32;

// A numbered intermediate signal of a stage, for displays and diagnosis.
struct ClipTap {
    const ClipBlockRecord* context = nullptr;
    const ClipStage* stage = nullptr;
    int32_t step = 0;
    int32_t lane = 0;
    const float* samples = nullptr;
    int32_t length = 0;
};

class ClipTapObserver {
public:
    virtual ~ClipTapObserver() = default;
    virtual void onTap(const ClipTap& tap) = 0;
};

class ClipperCore : public DspModule {
public:
    static constexpr int32_t kMaxOrder = 12;
    static constexpr int32_t kMaxBlock = 1 << kMaxOrder;
    static constexpr int32_t kLimiterSlots = 64;
    static constexpr int32_t kStepTable = 257;
    static constexpr int32_t kHfWindowMax = 64;

    ClipperCore() = default;
    ~ClipperCore() override = default;

    // Preset state (limiter slots, tables, flags); then reset().
    void initState();
    void reset() override;

    // Order, size and half size together.
    void setOrder(int32_t order);

    // ---- FFTs of the core's order (or the one given), with its work buffer ----
    void forward(const float* src, float* dst) const;
    void inverse(const float* src, float* dst) const;
    void forwardOrder(int32_t order, const float* src, float* dst) const;
    void inverseOrder(int32_t order, const float* src, float* dst) const;
    // The inverse's 1/n at the core's order, and the inverse of a spectrum
    // that holds it already (each of its n + 2 values multiplied once, as
    // inverse() multiplies its copy): the samples are inverse()'s of the
    // spectrum before the multiply. src is scratch: the transform destroys it.
    float inverseScale() const;
    void inverseScaled(float* src, float* dst) const;

    // ---- Spectral band tools ----
    int32_t frequencyToBin(float f) const;
    // Rising edge f1 -> f2, falling edge f3 -> f4, in place; 1 when the mask
    // passes only bin 0 (b1 = 0 and b3 = 1), else 0.
    int32_t fftBandMask(float* spectrum, float f1, float f2, float f3, float f4) const;
    // dst (N + 2 floats) = src through fftBandMask, bit for bit, in one pass
    // where the edges lie in order (a copy and the mask in place where not).
    int32_t fftBandMaskInto(const float* src, float* dst, float f1, float f2, float f3, float f4) const;
    // fftBandMask with every value of the spectrum then times scale, in one
    // pass where the edges lie in order (the same products as the mask and a
    // multiply after it).
    int32_t fftBandMaskScaled(float* spectrum, float f1, float f2, float f3, float f4, float scale) const;
    // fftBandMaskInto with every value of dst then times scale, likewise.
    int32_t fftBandMaskIntoScaled(const float* src, float* dst, float f1, float f2, float f3, float f4,
                                  float scale) const;
    // The masked spectrum's samples into dst, as fftBandMask and inverse()
    // give them, with the inverse's 1/n taken in the mask's pass; the
    // spectrum is scratch (destroyed). Returns fftBandMask's answer.
    int32_t bandMaskInverse(float* spectrum, float* dst, float f1, float f2, float f3, float f4) const;
    // The band mask's edge bins: rising b0 -> b1, falling b2 -> b3 (b1 at
    // least 2 where the rising edge starts at bin 0 and would end at 1).
    struct BandMaskBins {
        int32_t b0, b1, b2, b3;
    };
    BandMaskBins bandMaskBins(float f1, float f2, float f3, float f4) const;
    // High pass with a curved rising edge fLow -> fHigh; bin N/2 cleared.
    void bandMaskSloped(float* spectrum, float fLow, float fHigh) const;
    // bandMaskSloped with every value then times scale, in one pass (the
    // same products).
    void bandMaskSlopedScaled(float* spectrum, float fLow, float fHigh, float scale) const;
    // destination = source low-passed with a squared linear edge f1 -> f2;
    // spectrum: source's transform, or null.
    void fftRampBand(const float* source, float* destination, float f1, float f2,
                     const float* spectrum = nullptr) const;
    // The part of source above the edge moves into destination.
    void fftMoveBand(float* source, float* destination, float fLow, float fHigh) const;
    void fftMoveBandSloped(float* source, float* destination, float fLow, float fHigh) const;
    // Spectral gate of x in place; work holds at least N/2 + 2 floats.
    void gateBelowPeakFraction(float* work, float* x, float fraction) const;
    // a becomes the per-bin louder of a and b plus the prominent part of a - b;
    // d (N + 2 floats) and work (N + 2 floats) are scratch.
    void combineByMaxMagnitude(float* a, const float* b, float* d, float* work) const;
    // The band of a block spectrum with linear edges, as time samples in dst.
    void bandToTime(const float* src, float* dst, float f1, float f2, float f3, float f4) const;
    void fftBandFilter(const float* src, float* dst, float f1, float f2, float f3, float f4) const
    {
        bandToTime(src, dst, f1, f2, f3, f4);
    }
    // Ratio of the energy above 5 kHz over the energy below 4 kHz (0 .. 1).
    float highOverLowRatio(const float* spectrum) const;

    // ---- Envelope clip entries ----
    bool limiterMode() const { return params_.limitInsteadOfClip && finalPhase_; }
    void clipToEnvelope(const float* src, float* dst, const float* e, float x);
    void clampToEnvelopeInPlace(float* p, const float* e, uint8_t sumMode, float x);
    void clipToEnvelopeFinal(float* p, const float* e, uint8_t plainClip, float x)
    {
        clampToEnvelopeInPlace(p, e, plainClip, x);
    }
    void softClipToEnvelope(float* p, const float* e, int32_t pass, uint8_t sumMode, float x, float softness);
    void clipToEnvelopeTyped(int32_t part, float* p, const float* e, int32_t pass, uint8_t half, float x,
                             float foldFloor, float softness);
    void softClipAndFilter(float* p, const float* e, float x);
    // Look-ahead limiter of the n * factor samples of p to +-x E.
    void computeOvershoot(float* p, const float* e, int32_t factor, float x);

    // ---- Spectral limits ----
    // limitBins(spectrum, ceilingBlock(), n, keepDc, 0, 1) and inverse() into
    // dst, the limit taking the inverse's 1/n (the kept DC too); the
    // spectrum is scratch (destroyed).
    void limitBlockInverse(float* spectrum, float* dst, uint8_t keepDc) const;
    void limitBins(float* spectrum, const float* ceiling, int32_t count, uint8_t keepDc, uint8_t threeBin,
                   float factor) const;
    void limitSpectrum(float* spectrum, const float* ceiling, const float* upperCeiling, int32_t count,
                       uint8_t keepDc, float factor, float upperHz);
    int32_t spectralClipPass(float* spectrumBuffer, int32_t pass, int32_t row, int32_t passes,
                             int32_t mediumFadeLength, float blend, int32_t shortFadeLength,
                             int32_t segmentPassLimit, bool spectrumReady, uint8_t noCurveGain);
    float* workRow(int32_t row) const { return row == 0 ? blockSignal_ : altSignal_; }

    // The bins of the upper-band smoothing of limitSpectrum: half-width H,
    // estimate spacing e, start J, end of the weight's rise B, start of its
    // fall M0 and the last bin.
    struct UpperBandPlan {
        int32_t halfWidth = 0;
        int32_t spacing = 0;
        int32_t start = 0;
        int32_t riseEnd = 0;
        int32_t fallStart = 0;
        int32_t last = 0;
    };
    UpperBandPlan upperBandPlan(int32_t count, float upperHz) const;

protected:
    // ---- For the stages built on the core ----
    // The arrays the core's tools work in, provided by the stage.
    struct CoreArrays {
        float* blockSignal = nullptr;       // work row 0, 4N + 4
        float* altSignal = nullptr;         // work row 1
        float* clipWork = nullptr;          // residual of the soft scheme, 4N + 1
        float* limiterOvershoot = nullptr;  // each 4N + 1
        float* limiterDensity = nullptr;
        float* limiterGain = nullptr;
        float* bandScratch = nullptr;       // N + 2 floats
        float* ceilingBlock = nullptr;      // N/2 + 1 pairs (+ one)
        float* upperBandCeiling = nullptr;  // N/2 + 1
        uint8_t* bandMask = nullptr;        // N/2 + 1
        float* ceilingShort = nullptr;      // rows of kShortRowFloats
        float* ceilingMedium = nullptr;     // rows of kMediumRowFloats
        float* shortWindow = nullptr;
        float* mediumWindow = nullptr;
    };
    void bindArrays(const CoreArrays& arrays);
    // The HF magnitudes (N/2 + 1) are a per-block scratch slice.
    void bindHfMagnitudes(float* magnitudes) { hfMagnitudes_ = magnitudes; }
    // The block's ceiling envelope and the record its taps name, set per block.
    void setStageEnvelope(const float* envelope) { stageEnvelope_ = envelope; }
    void setTapContext(const ClipBlockRecord* context) { tapContext_ = context; }

    StageParameters& params() { return params_; }
    const StageParameters& params() const { return params_; }
    const float* stageEnvelope() const { return stageEnvelope_; }
    const ClipBlockRecord* tapContext() const { return tapContext_; }
    float* blockSignal() const { return blockSignal_; }
    float* altSignal() const { return altSignal_; }
    float* clipWork() const { return clipWork_; }
    float* ceilingBlock() const { return ceilingBlock_; }
    float* upperBandCeiling() const { return upperBandCeiling_; }
    uint8_t* bandMask() const { return bandMask_; }
    float* ceilingShort() const { return ceilingShort_; }
    float* ceilingMedium() const { return ceilingMedium_; }
    float* shortWindow() const { return shortWindow_; }
    float* mediumWindow() const { return mediumWindow_; }
    // The rows of ceilingShort and ceilingMedium set up; every row loop stops there.
    int32_t shortRowsReady() const { return shortRowsReady_; }
    int32_t mediumRowsReady() const { return mediumRowsReady_; }
    void setShortRowsReady(int32_t rows) { shortRowsReady_ = rows; }
    void setMediumRowsReady(int32_t rows) { mediumRowsReady_ = rows; }

    // ---- Clip kernel phases ----
    bool manyPasses() const { return manyPassesFlag_ != 0; }
    void setManyPasses(bool on) { manyPassesFlag_ = on ? 1 : 0; }
    void setFinalPhase(bool on) { finalPhase_ = on ? 1 : 0; }
    // A run's start: the stage mode taken from the parameters, the final
    // phase off and the limiter's calls counted from 0.
    void startKernelRun()
    {
        stageModeOne_ = params_.stageMode == 1;
        finalPhase_ = 0;
        limiterCallIndex_ = 0;
    }
    // The final phase off and the HF window to be built anew.
    void resetKernelPhase()
    {
        hfWindowWidth_ = -1;
        finalPhase_ = 0;
    }

private:
    friend class AdvancedClipper;
    friend class CompositeClipper;
    friend class CompositeClipperStage;
    friend struct ModuleStateAccess<ClipperCore>;
    friend void limitFrameToCeiling(const ClipperCore& core, float* spectrum, const float* ceiling,
                                    int32_t count, bool keepDc, bool octaveMode, float factor);
    friend void smoothBinsForPass(ClipperCore& core, int32_t pass);

    // The gate's safety clamp: x within the stage envelope times four times
    // its largest magnitude (at least 1); nothing without an envelope.
    void clampToLargestMagnitude(float* x) const;

    // ---- Geometry and parameters ----
    StageParameters params_;
    float* bandScratch_ = nullptr;          // N + 2 floats
    const float* stageEnvelope_ = nullptr;  // the block's ceiling envelope (N values)
    // The spectral gate's inverse for a block of +0 values by the transform
    // set-up gatedZerosSpec_ (none yet: null): whatever the fraction, the
    // gated spectrum is the forward transform's spectrum of zeros bit for bit.
    mutable const FkFftSpec32* gatedZerosSpec_ = nullptr;
    mutable bool gatedZerosArePlusZeros_ = false;  // every value of gatedZeros_ is +0
    alignas(16) mutable float gatedZeros_[kMaxBlock] = {};
    // bandMaskSloped's edge weights for an edge of slopedBins_ bins (none
    // yet: 0) and dip depth slopedDepth_: they depend on nothing else, so
    // the masks of one edge (every block's) share them.
    mutable int32_t slopedBins_ = 0;
    mutable uint32_t slopedDepth_ = 0;
    alignas(16) mutable float slopedWeights_[kMaxBlock / 2 + 4] = {};
    const float* slopedWeights(int32_t bins, float depth) const;
    const ClipBlockRecord* tapContext_ = nullptr;

    // ---- Clip kernel state ----
    uint8_t finalPhase_ = 0;
    uint8_t manyPassesFlag_ = 1;
    uint8_t stageModeOne_ = 0;
    float* clipWork_ = nullptr;  // residual of the soft scheme, 4N + 1
    int32_t limiterCallIndex_ = 0;
    float limiterDensityState_[kLimiterSlots] = {};
    float limiterCapState_[kLimiterSlots] = {};
    float attackTable_[kStepTable] = {};
    float releaseTable_[kStepTable] = {};
    float attackKey_ = -1.0f;
    float releaseKey_ = -1.0f;
    float* limiterOvershoot_ = nullptr;  // each 4N + 1
    float* limiterDensity_ = nullptr;
    float* limiterGain_ = nullptr;

    // ---- Spectral limit state ----
    float* blockSignal_ = nullptr;       // work row 0, 4N + 4
    float* altSignal_ = nullptr;         // work row 1
    float* ceilingBlock_ = nullptr;      // N/2 + 1 pairs (+ one)
    float* upperBandCeiling_ = nullptr;  // N/2 + 1
    uint8_t* bandMask_ = nullptr;        // N/2 + 1
    float* hfMagnitudes_ = nullptr;      // N/2 + 1
    float* ceilingShort_ = nullptr;      // rows of kShortRowFloats
    int32_t shortRowsReady_ = 0;         // the rows of ceilingShort set up; every short-row loop stops there
    float* ceilingMedium_ = nullptr;     // rows of kMediumRowFloats
    int32_t mediumRowsReady_ = 0;  // the rows of ceilingMedium set up; every medium-row loop stops there
    float* shortWindow_ = nullptr;
    float* mediumWindow_ = nullptr;
    float hfWindow_[2 * kHfWindowMax + 1] = {};
    int32_t hfWindowWidth_ = -1;

public:
    static constexpr int32_t kShortRowFloats = 2 * 272;
    static constexpr int32_t kMediumRowFloats = 2 * 1040;
    // The 1024-point frames start every 512 samples (the stage's medium fade
    // is 512, or 0 before its first analysis: a hop of 1024); blocks are at
    // most kMaxBlock long (the clipper's entry refuses larger orders), so a
    // block reaches at most the first kUsedMediumRows rows.
    static constexpr int32_t kMediumHop = 512;
    static constexpr int32_t kUsedMediumRows = (kMaxBlock - 1024) / kMediumHop + 1;

private:
    void legacyTable(float* table, float* key, float step);
};

// ---- Spectral helpers on packed spectra and ceiling rows ----

// Bins 0 .. n/2 scaled by min(f c_k / |X_k|, 1) (exact).
void limitToCeilingScaled(int32_t n, float* x, const float* ceiling, float factor);
// SSE2 estimates; bins 0 .. 2 floor(n/4) + 1 (n + 4 floats).
void limitToCeilingScaledWide(int32_t n, float* x, const float* ceiling, float factor);
void limitToCeiling(int32_t n, float* x, const float* ceiling);
// limitToCeilingScaledWide or limitToCeilingScaled (by useSse) of an n-point
// frame with the inverse transform's 1/n (scale) folded in: every value of
// bins 0 .. n/2 multiplied by it after its limit, value by value as the
// kit's own scaled copy, ready for fkFftInvScaledCCSToR32.
void limitFrameForScaledInverse(int32_t n, float* x, const float* ceiling, float factor, float scale);
// limitToReferenceWithNyquist (dsp/LimitToReference.h) with its SSE2 bins
// eight a step where the wide clip loops run: the same bits.
void limitToReferenceSpectrum(int32_t n, float* x, const float* reference, float factor);
// limitToReferenceSpectrum, then each of the n + 2 values times outScale (the
// inverse's 1/n, as the kit's scaled copy multiplies them), ready for
// ClipperCore::inverseScaled.
void limitToReferenceSpectrumScaledOut(int32_t n, float* x, const float* reference, float factor,
                                       float outScale);

// Without octave mode: the ceiling limit with factor x, bin 0's real part
// restored when keepDc; with octave mode (count >= 36): bins 8 .. count/4 - 1
// limited to x (C_2k-1 + C_2k + C_2k+1) from a row of twice the density.
void limitFrameToCeiling(const ClipperCore& core, float* spectrum, const float* ceiling, int32_t count,
                         bool keepDc, bool octaveMode, float factor);

// For k = count - 1 down to 1: C_k = max(C_k, 0.11111111 S(k/3), 0.04 S(k/5)),
// S(j) = 0.25 (C_j-1 + C_j+1) + 0.5 C_j of the row before the call (below
// bin 0 the row is read as its mirror image, bin 1). Both values of each
// pair are written.
void addHarmonicFloor(float* ceiling, int32_t count);

// The ceiling spread of the form the pass asks for (passes 11 to 13, or 2
// and 4 with the spread above the mids).
void smoothBinsForPass(ClipperCore& core, int32_t pass);

// Band statistics of three spectra over [fromBin, toBin).
void bandExcessSums(int32_t fromBin, int32_t toBin, const float* x, const float* y, const float* z,
                    float* sumX, float* sumY, float* sumZ, float* excessY, float* excessZ);
// output = previous + (b0 + b1 + b2 + b3); previous = that sum.
void sumBandsWithPrevious(int32_t count, float* output, const float* b0, const float* b1, const float* b2,
                          const float* b3, float* previous);

// out = in for n samples; every value outside (-limit, limit) or not a number
// becomes 0.
void copyCleaned(float* out, const float* in, int32_t n, float limit);

}  // namespace velorin
