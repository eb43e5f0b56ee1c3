// The main clipping process of a stage (the bass protection): clip
// iterations on the low band, soft-clip passes with spectral limits, the
// band split at the low edge, the mid and high band stage, the bass
// intermodulation reduction, the highs sub-band passes and the final bass
// clamp and band sum.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include "clipping/ClipKernels.h"
#include "clipping/ClipStage.h"
#include "clipping/ClipWideLoops.h"
#include "clipping/StageMath.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/SseMath.h"

namespace velorin {

namespace {

using namespace stagemath;

// The low-band offset of the block order: 0 Hz at order 13, 150 Hz at 8 and below.
float lowBandOffsetOf(int32_t order)
{
    return static_cast<float>(std::min(150, std::max(0, 30 * (13 - order))));
}

// Per 32-sample segment s: 0.001 + the sum of (w x)^2 over the 64
// samples from 32 s - 16 (within the block), added in sample order.
void segmentEnergies(const float* w, const float* x, int32_t n, int32_t segments, float* out)
{
    auto one = [&](int32_t s) {
        float e = 0.001f;
        for (int32_t i = std::max(32 * s - 16, 0); i < std::min(32 * s + 48, n); ++i)
            e += (w[i] * x[i]) * (w[i] * x[i]);
        return e;
    };
    // Whether `count` segments from s on all lie whole within the block.
    auto whole = [&](int32_t s, int32_t count) {
        return s >= 1 && s + count <= segments && 32 * (s + count - 1) + 48 <= n;
    };
    const bool wide = wideClipLoopsRun();
    int32_t s = 0;
    while (s < segments) {
        if (wide && whole(s, 16)) {
            wholeSegmentEnergiesWide(w, x, s, 16, out);
            s += 16;
        } else if (whole(s, 8)) {
            if (wide)
                wholeSegmentEnergiesWide(w, x, s, 8, out);
            else
                segmentEnergiesFour<2>(w, x, s, out);
            s += 8;
        } else if (whole(s, 4)) {
            if (wide)
                wholeSegmentEnergiesWide(w, x, s, 4, out);
            else
                segmentEnergiesFour<1>(w, x, s, out);
            s += 4;
        } else {
            out[s] = one(s);
            ++s;
        }
    }
}

// The weights k / 32 and 1 - k / 32 of the shortfall spread between two
// segment centres (all exact).
constexpr std::array<float, 32> kSpreadRise = [] {
    std::array<float, 32> r{};
    for (int32_t k = 0; k < 32; ++k) r[k] = static_cast<float>(k) / 32.0f;
    return r;
}();
constexpr std::array<float, 32> kSpreadFall = [] {
    std::array<float, 32> f{};
    for (int32_t k = 0; k < 32; ++k) f[k] = 1.0f - kSpreadRise[k];
    return f;
}();

// The rank-th largest distinct value of count shortfalls (count a
// multiple of 4), or the largest there is if there are fewer; 9999 if
// none is a number. The values lie in [+0, 9] or are not numbers, so the
// largest below the last found is the same taken four side by side.
float rankedValue(const float* x, int32_t count, int32_t rank)
{
    float found = 9999.0f;
    for (int32_t step = 0; step < rank; ++step) {
        const __m128 limit = _mm_set1_ps(found);
        const __m128 none = _mm_set1_ps(-1.0f);
        __m128 best = none;
        for (int32_t s = 0; s < count; s += 4) {
            const __m128 v = _mm_loadu_ps(x + s);
            const __m128 below = _mm_cmplt_ps(v, limit);
            best = _mm_max_ps(best, lanesSelect(below, v, none));
        }
        best = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
        best = _mm_max_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(2, 3, 0, 1)));
        const float largest = _mm_cvtss_f32(best);
        if (largest < 0.0f) break;
        found = largest;
    }
    return found;
}

// x through a dead zone of +-t: 0 below t, slope 2 up to 2t, the
// identity beyond, by the sign of x; four samples at a time (n a
// multiple of 4).
void deadZoneInPlace(float* x, int32_t n, float t)
{
    const __m128 edge = _mm_set1_ps(t);
    const __m128 twice = _mm_set1_ps(2.0f * t);
    const __m128 two = _mm_set1_ps(2.0f);
    for (int32_t i = 0; i < n; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128 a = lanesAbs(v);
        const __m128 shaped = lanesCopySign(_mm_mul_ps(two, _mm_sub_ps(a, edge)), v);
        const __m128 y = lanesSelect(_mm_cmplt_ps(a, twice), shaped, v);
        _mm_storeu_ps(x + i, _mm_andnot_ps(_mm_cmplt_ps(a, edge), y));
    }
}

}  // namespace

void ClipStage::lowPassInPlace(float* x, float f3, float f4)
{
    // The spectrum in the band scratch: no staged copy of the transform.
    forward(x, bandScratchArray);
    bandMaskInverse(bandScratchArray, x, 0.0f, 0.0f, f3, f4);
}

void ClipStage::clampBand(float* x, float level, uint8_t oversampled, bool fourTimes)
{
    if (oversampled && fourTimes)
        clampOversampled(x, level / 4.0f);
    else
        clampToEnvelopeBySwitch(fftSize(), x, stageEnvelope(), level, params().posFactor, params().negFactor);
}

void ClipStage::clampOversampled(float* x, float level)
{
    const int32_t n = fftSize();
    forward(x, x);
    clearTail(n, 4, x);
    inverseOrder(fftOrder() + 2, x, x);
    clampToEnvelope4xBySwitch(n, x, stageEnvelope(), level, params().posFactor, params().negFactor);
    forwardOrder(fftOrder() + 2, x, x);
    inverse(x, x);
}

int32_t ClipStage::process(float* inputSpectrum, float* block, uint8_t oversampled, bool spectrumReady)
{
    StageParameters& q = params();
    const int32_t n = fftSize();
    const float v = lowBandOffsetOf(fftOrder());
    // Spectra of a whole band in the band scratch: no staged copy of the transform.
    float* const spectrum = bandScratchArray;

    // Set-up and clip iterations.
    if (q.subtractInput) copyFloats(inputCopy, block, n);
    if (q.preClipBand) {
        clipBandSeparately(block, passScratch, q.preClipPasses, q.preClipLevel, 23, 24, q.preClipLowHz,
                           q.preClipHighHz, 36, q.preClipSloped != 0,
                           spectrumReady ? inputSpectrum : nullptr);
        spectrumReady = false;
    }
    if (!spectrumReady) forward(block, inputSpectrum);
    clipIterations(inputSpectrum, v);
    if (q.restoreLowBand) copyFloats(bandCopyA, workBand, n);
    if (q.stageMode != 1) copyFloats(lowBandBeforeClip, workBand, n);
    tap(22, workBand);

    // Soft-clip passes on the low band.
    const uint8_t keepDc = q.spectralLimitFlag == 0;
    const int32_t passes = q.softPassCount + (q.limitInsteadOfClip ? 0 : q.extraPassCount);
    for (int32_t i = 0; i < passes; ++i) {
        const float t = passes < 2 ? static_cast<float>(i)
                                   : static_cast<float>(i) / static_cast<float>(passes - 1);
        if (q.keepLouderBins) copyFloats(bandCopyB, workBand, n);
        softClipToEnvelope(workBand, adaptedEnvelope, i + 1, blockSumMode, kFullScale, t);
        if (q.keepLouderBins) combineByMaxMagnitude(workBand, bandCopyB, scratch, lowBandReference);
        tap(37 + 2 * i, workBand);
        forward(workBand, spectrum);
        limitBlockInverse(spectrum, workBand, keepDc);
        tap(38 + 2 * i, workBand);
    }
    tap(49, workBand);
    if (!q.limitInsteadOfClip && !q.extraPassCount) {
        if (q.keepLouderBins) copyFloats(bandCopyB, workBand, n);
        clampToEnvelopeInPlace(workBand, adaptedEnvelope, blockSumMode, kFullScale);
        if (q.keepLouderBins) combineByMaxMagnitude(workBand, bandCopyB, scratch, lowBandReference);
        tap(50, workBand);
    }
    if (q.stageMode != 1) {
        const float fc = q.upperLimitFloorEnabled ? std::max(q.upperLimitHz, q.upperLimitFloorHz)
                                                  : std::max(q.upperLimitHz, 0.0f);
        // Only what the passes added is low-passed: the split already gave the
        // band its upper edge, and a second edge on top of it would leave a
        // hole between the bands where nothing clips.
        for (int32_t i = 0; i < n; ++i) workBand[i] -= lowBandBeforeClip[i];
        lowPassInPlace(workBand, fc, fc + 100.0f);
        for (int32_t i = 0; i < n; ++i) workBand[i] += lowBandBeforeClip[i];
    }
    if (q.restoreLowBand) {
        forward(workBand, bandCopyB);
        fftBandMask(bandCopyB, 0.0f, 0.0f, q.lowSplitHz, q.upperLimitHz);
        inverse(bandCopyB, bandCopyB);
        fftMoveBand(bandCopyA, bandCopyB, q.lowSplitHz, q.upperLimitHz);
        forward(workBand, spectrum);
        forward(bandCopyB, bandCopyB);
        for (int32_t k = 0; k <= n / 2; ++k) {
            const float w = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
            const float b = bandCopyB[2 * k] * bandCopyB[2 * k] + bandCopyB[2 * k + 1] * bandCopyB[2 * k + 1];
            if (w < b) {
                spectrum[2 * k] = bandCopyB[2 * k];
                spectrum[2 * k + 1] = bandCopyB[2 * k + 1];
            }
        }
        inverse(spectrum, workBand);
        tap(51, workBand);
    }

    // Split at the low edge and the second band's cycles.
    const float lo = q.lowSplitHz >= 50.0f ? q.lowSplitHz - 50.0f : 0.0f;
    fftMoveBand(workBand, secondBand, lo, q.lowSplitHz);
    tap(52, workBand);
    tap(53, secondBand);
    int32_t cycles;
    if (q.limitInsteadOfClip)
        cycles = passes >= 1 ? 1 : 0;
    else if (q.extraPassCount)
        cycles = std::min(passes, 3);
    else
        cycles = passes >= 2 ? 2 : (passes == 1 ? 1 : 0);
    const float secondLevel = kFullScale * q.secondBandLevel;
    for (int32_t r = 0; r < cycles; ++r) {
        softClipToEnvelope(secondBand, stageEnvelope(), r + 1, 0, secondLevel, static_cast<float>(r));
        forward(secondBand, spectrum);
        limitBlockInverse(spectrum, secondBand, keepDc);
        tap(54 + r, secondBand);
    }
    if (!q.limitInsteadOfClip && !q.extraPassCount) {
        clampToEnvelopeBySwitch(n, secondBand, stageEnvelope(), secondLevel, q.posFactor, q.negFactor);
        tap(57, secondBand);
    }
    for (int32_t i = 0; i < n; ++i) workBand[i] += secondBand[i];
    forward(secondBand, spectrum);
    bandMaskInverse(spectrum, secondBand, q.lowSplitHz, q.upperLimitHz, -1.0f, -1.0f);
    for (int32_t i = 0; i < n; ++i) workBand[i] -= secondBand[i];
    tap(58, secondBand);

    // Recombination.
    const float f = v + 500.0f;
    if (q.extraPassCount || q.limitInsteadOfClip) {
        fftBandFilter(inputSpectrum, thirdBand, f, 800.0f, -1.0f, -1.0f);
        for (int32_t i = 0; i < n; ++i) block[i] = secondBand[i] + workBand[i] + thirdBand[i];
        if (!q.limitInsteadOfClip) return 0;
    } else {
        bool stopped = false;
        midHighBandStage(inputSpectrum, block, oversampled, &stopped);
        if (stopped) return 0;
        highsSubBandPasses();
        float* highBand = q.highsCyclesOn ? fourthBand : contribHigh;
        if (q.subBandPasses >= 1)
            clampBassToEnvelope(inputSpectrum, contribUpper, contribHigh, highBand, workBand);
        bandSplitPass(inputSpectrum, block, highBand);
    }

    // Finishing.
    if (q.postClipBand)
        clipBandSeparately(block, secondBand, q.postClipPasses, q.postClipLevel, 72, 73, q.postClipLowHz,
                           q.postClipHighHz, 85, false);
    if (q.subtractInput) {
        for (int32_t i = 0; i < n; ++i) block[i] -= inputCopy[i];
    }
    return 0;
}

void ClipStage::clipBandSeparately(float* block, float* band, int32_t passCount, float level,
                                   int32_t firstTap, int32_t secondTap, float lowHz, float highHz,
                                   int32_t finalTap, bool sloped, const float* spectrum)
{
    const int32_t n = fftSize();
    bool plainClip = false;
    if (sloped) {
        fftRampBand(block, band, lowHz, highHz, spectrum);
    } else {
        if (spectrum) {
            plainClip = fftBandMaskInto(spectrum, band, 0.0f, 0.0f, lowHz, highHz) != 0;
        } else {
            forward(block, band);
            plainClip = fftBandMask(band, 0.0f, 0.0f, lowHz, highHz) != 0;
        }
        inverse(band, band);
    }
    for (int32_t i = 0; i < n; ++i) block[i] -= band[i];
    const float scale = level * kFullScale;
    const uint8_t keepDc = params().spectralLimitFlag == 0;
    for (int32_t i = 0; i < passCount; ++i) {
        const float softness = static_cast<float>(i) / static_cast<float>(std::max(passCount, 2) - 1);
        softClipToEnvelope(band, stageEnvelope(), i + 1, plainClip, scale, softness);
        tap(firstTap, band);
        forward(band, bandScratchArray);
        limitBlockInverse(bandScratchArray, band, keepDc);
        tap(secondTap, band);
    }
    clipToEnvelopeFinal(band, stageEnvelope(), plainClip, scale);
    tap(finalTap, band);
    for (int32_t i = 0; i < n; ++i) block[i] += band[i];
}

void ClipStage::clipLowBand(float* x, float* band, int32_t passCount, float fLow, float fHigh, float level,
                            bool useRampBand)
{
    clipBandSeparately(x, band, passCount, level, -1, -1, fLow, fHigh, -1, useRampBand);
}

// ---- Mid and high band stage ----

// The drive factor of the third band's passes: the maximum, or with the
// drive on its level from how the third band's clipping adds to the
// upper bands' excess.
float ClipStage::midBandDrive()
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const float fs = sampleRate();
    float factor = q.driveMax;
    if (!(q.driveOn || q.driveAmount > 1.0f)) return factor;
    auto roundedBin = [&](float hz) {
        return roundUp8(std::min(static_cast<int32_t>(static_cast<float>(n) * hz / fs + 0.5f), n / 2));
    };
    const int32_t b1 = roundedBin(1000.0f);
    const int32_t b3 = roundedBin(3000.0f);
    float sumAbs = 0.0f;
    float envelopeSum = 0.0f;
    float peak = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        sumAbs += std::fabs(workBand[i]);
        envelopeSum += stageEnvelope()[i];
        peak = std::max(peak, std::fabs(workBand[i]));
    }
    const float headroom = std::max(0.0f, 1.0f - peak / kFullScale);
    const float level = kFullScale - (envelopeSum > 0.0f ? sumAbs / envelopeSum : 0.0f);
    for (int32_t i = 0; i < n; ++i) sumScratch[i] = thirdBand[i] + workBand[i];
    clipToEnvelope(thirdBand, clipScratch, stageEnvelope(), level);
    clampToEnvelopeBySwitch(n, sumScratch, stageEnvelope(), level, q.posFactor, q.negFactor);
    forward(thirdBand, fourthBand);
    forward(clipScratch, contribHigh);
    forward(sumScratch, contribUpper);
    float s1 = 1.0f;
    float s2 = 1.0f;
    float s3 = 1.0f;
    float s4 = 1.0f;
    float s5 = 1.0f;
    bandExcessSums(b1, b3, fourthBand, contribHigh, contribUpper, &s1, &s2, &s3, &s4, &s5);
    const float rc = s2 / s1;
    const float rs = s3 / s1;
    float d1 = 1.0f;
    float d2 = 1.0f;
    if (rc <= 1.0f && rs < 1.0f) {
        const float ratio = (s5 / s4) * (1.0f - rc) / (1.0f - rs);
        if (ratio >= 1.5f) {
            workGain[1] = 1.0f + std::max(0.0f, 1.0f + 0.4f * (1.5f - ratio)) * (workGain[1] - 1.0f);
            if (ratio >= 2.5f) {
                d1 = std::max(1.0f + 0.4f * (2.5f - ratio), 0.5f);
                if (ratio >= 6.0f) d2 = std::max(1.0f + (6.0f - ratio) / 6.0f, 0.5f);
            }
        }
    }
    const float g = std::max(d2, driveMemory);
    driveMemory = d1;
    if (q.driveOn) factor = std::min(q.driveMax, std::max(headroom, g * q.driveMax));
    return factor;
}

// The high band from the input spectrum, its cycles, clamps and limits.
void ClipStage::highBandStage(float* inputSpectrum, uint8_t oversampled, float lo, float hi, float f)
{
    StageParameters& q = params();
    const int32_t n = fftSize();
    fftBandFilter(inputSpectrum, fourthBand, lo, hi, -1.0f, -1.0f);
    if (q.stageMode != 0)
        fftMoveBand(thirdBand, fourthBand, 3600.0f, 5000.0f);
    else
        fftMoveBandSloped(thirdBand, fourthBand, q.midLowerHz, q.midUpperHz);
    if (q.highsCyclesOn) highBandCycles(oversampled);
    tap(67, thirdBand);
    tap(68, fourthBand);
    const float highLevel = q.highsLevel * kFullScale;
    auto clampHigh = [&]() {
        if (oversampled && q.highsPlainClamp)
            clampBand(fourthBand, 0.95f * highLevel, 0, false);
        else
            clampBand(fourthBand, highLevel, oversampled, true);
    };
    clampHigh();
    // The high band's spectrum in the band scratch (no staged copy).
    float* const highSpectrum = bandScratchArray;
    forward(fourthBand, highSpectrum);
    if (q.passLevel <= 3) {
        if (q.stageMode == 1) {
            limitBins(highSpectrum, ceilingBlock(), n, 1, 0, 1.0f);
        } else {
            copyFloats(contribUpper, ceilingBlock(), n + 2);
            bandMaskSloped(contribUpper, q.midLowerHz, q.midUpperHz);
            limitBins(highSpectrum, contribUpper, n, 1, 0, 1.0f);
        }
    }
    // The high-pass mask takes the inverse's 1/n where there is one.
    if (q.stageMode == 1) {
        fftBandMaskScaled(highSpectrum, f, 1000.0f, -1.0f, -1.0f, inverseScale());
        inverseScaled(highSpectrum, fourthBand);
    } else if (q.passLevel > 3) {
        fftBandMaskScaled(highSpectrum, q.midLowerHz - 300.0f, q.midLowerHz - 50.0f, -1.0f, -1.0f,
                          inverseScale());
        inverseScaled(highSpectrum, fourthBand);
    } else {
        inverse(highSpectrum, fourthBand);
    }
    tap(69, fourthBand);
    if (q.passLevel <= 3) {
        clampHigh();
        tap(70, fourthBand);
    }
}

// The contribution blocks of the high, upper and middle bands.
void ClipStage::midHighContributions(uint8_t oversampled)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    auto clampAt = [&](float x, int32_t i) {
        const float e = kFullScale * stageEnvelope()[i];
        return std::min(std::max(x, -e), e);
    };
    if (!oversampled) {
        int32_t i = 0;
        if (wideClipLoopsRun()) {
            const MidHighContributions rows{workBand,    secondBand,      thirdBand,
                                            fourthBand,  stageEnvelope(), kFullScale,
                                            contribHigh, contribUpper,    contribMid};
            i = midHighContributionsEight(rows, n);
        }
        for (; i < n; ++i) {
            const float w = workBand[i];
            const float b = secondBand[i];
            const float m = thirdBand[i];
            const float h = fourthBand[i];
            const float all = clampAt(w + b + m + h, i);
            contribHigh[i] = all - clampAt(w + b + m, i);
            contribUpper[i] = clampAt(b + m + h, i) - clampAt(b + m, i);
            contribMid[i] = all - clampAt(w + b + h, i);
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            sumScratch[i] = workBand[i] + secondBand[i] + thirdBand[i] + fourthBand[i];
            contribUpper[i] = secondBand[i] + thirdBand[i] + fourthBand[i];
        }
        for (float* x : {sumScratch, contribUpper}) {
            if (q.oversampleSums)
                clampOversampled(x, kFullScale / 4.0f);
            else
                clampToEnvelopeBySwitch(n, x, stageEnvelope(), kFullScale, q.posFactor, q.negFactor);
        }
        for (int32_t i = 0; i < n; ++i) {
            const float w = workBand[i];
            const float b = secondBand[i];
            const float m = thirdBand[i];
            const float h = fourthBand[i];
            contribHigh[i] = sumScratch[i] - clampAt(w + b + m, i);
            contribUpper[i] -= clampAt(b + m, i);
            contribMid[i] = sumScratch[i] - clampAt(w + b + h, i);
        }
    }
}

void ClipStage::midHighBandStage(float* inputSpectrum, float* block, uint8_t oversampled, bool* stopped)
{
    StageParameters& q = params();
    const int32_t n = fftSize();
    const float v = lowBandOffsetOf(fftOrder());
    const float f = v + 500.0f;
    const float lo = q.stageMode == 0 ? q.midUpperHz : 5000.0f;
    const float hi = q.stageMode == 0 ? q.midUpperHz + 1000.0f : 6000.0f;
    const uint8_t keepDc = q.spectralLimitFlag == 0;

    // Third band and drive.
    fftBandFilter(inputSpectrum, thirdBand, f, 800.0f, lo, hi);
    tap(59, thirdBand);
    const float factor = midBandDrive();
    fftMoveBand(secondBand, thirdBand, 400.0f - v, f);
    tap(60, secondBand);
    tap(61, thirdBand);

    // Third-band passes.
    for (int32_t p = 0; p < q.midPassCount; ++p) {
        clampToEnvelopeBySwitch(n, thirdBand, stageEnvelope(), factor * kFullScale, q.posFactor, q.negFactor);
        if (p == q.midPassCount - 1) break;
        forward(thirdBand, bandScratchArray);
        limitBlockInverse(bandScratchArray, thirdBand, keepDc);
        tap(64 + p, thirdBand);
    }
    tap(66, thirdBand);
    if (q.stopAfterBands && q.stopAfterBandsAllowed) {
        *stopped = true;
        return;
    }

    highBandStage(inputSpectrum, oversampled, lo, hi, f);

    // Re-split of the low bands and the sums.
    for (int32_t i = 0; i < n; ++i) secondBand[i] += workBand[i];
    forward(secondBand, bandScratchArray);
    bandMaskInverse(bandScratchArray, workBand, 0.0f, 0.0f, 100.0f, 200.0f);
    for (int32_t i = 0; i < n; ++i) secondBand[i] -= workBand[i];
    tap(71, fourthBand);
    // The energies of the lower bands' sum and of the high band, in one
    // pass (two chains of additions side by side, each in sample order).
    float e3 = 1e-5f;
    float highEnergy = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float s = workBand[i] + secondBand[i] + thirdBand[i];
        e3 += s * s;
        highEnergy += fourthBand[i] * fourthBand[i];
    }
    const float e4 = 1e-5f + highEnergy;
    workGain[2] = 1.0f + std::min(1.0f, std::max(0.0f, (e4 / e3 - 0.1f) * 4.0f)) * (workGain[2] - 1.0f);

    midHighContributions(oversampled);
    bassIntermodulation(inputSpectrum, block);
}

void ClipStage::highBandCycles(uint8_t oversampled)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const bool few = q.passLevel >= 4;
    const int32_t cycles = few ? 3 : 5;
    const float step = few ? 1.0f / 3.0f : 0.25f;
    const float base = kFullScale * q.highsLevel * (oversampled ? 0.95f : 1.0f);
    forward(fourthBand, sumScratch);
    float edgesA[5] = {};
    float previousA = -1.0f;
    float previousB = -1.0f;
    bool held = false;
    for (int32_t r = 0; r < cycles; ++r) {
        const float a = 1.0f - static_cast<float>(r) * step;
        const float edgeA = q.highsEdgeA1 * a + q.highsEdgeA0 + q.highsEdgeOffset;
        float edgeB = q.highsEdgeB1 * a + q.highsEdgeOffset + q.highsEdgeB0;
        if (q.stageMode == 0) {
            if (r == 0) edgeB = std::min(edgeB, 14000.0f);
            if (r >= 2) edgeB = edgesA[r - 2];
        }
        edgesA[r] = edgeA;
        clampToEnvelopeBySwitch(n, fourthBand, stageEnvelope(), (1.0f + a * q.highsLevelSlope) * base,
                                q.posFactor, q.negFactor);
        if (q.highsSplitOn && r > 0) {
            // The sub-band between this cycle's edges and the previous ones.
            forward(fourthBand, clipScratch);
            fftBandMask(clipScratch, edgeA, edgeB, previousA, previousB);
            inverse(clipScratch, clipScratch);
            for (int32_t i = 0; i < n; ++i) fourthBand[i] -= clipScratch[i];
            clampToEnvelopeBySwitch(n, clipScratch, stageEnvelope(), base, q.posFactor, q.negFactor);
            if (r <= static_cast<int32_t>(q.highsSplitCycle) - 1) {
                copyFloats(lowScratch, clipScratch, n);
                held = true;
            } else {
                lowPassInPlace(clipScratch, previousA, previousB);
                for (int32_t i = 0; i < n; ++i) fourthBand[i] += clipScratch[i];
            }
        }
        // The band's spectrum in the band scratch (no staged copy).
        forward(fourthBand, bandScratchArray);
        spectrumCrossfadeScaled(sumScratch, bandScratchArray, edgeA, edgeB, inverseScale());
        inverseScaled(bandScratchArray, fourthBand);
        previousA = edgeA;
        previousB = edgeB;
    }
    if (q.highsSplitOn && held) {
        clampToEnvelopeBySwitch(n, lowScratch, stageEnvelope(), base, q.posFactor, q.negFactor);
        copyFloats(fourthBand, lowScratch, n);
    }
}

// ---- Bass intermodulation reduction ----

void ClipStage::bassIntermodulation(float* spectrum, float* block)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    auto lowPassInto = [&](const float* src, float* dst, float f3, float f4) {
        forward(src, dst);
        fftBandMask(dst, 0.0f, 0.0f, f3, f4);
        inverse(dst, dst);
    };
    // The high contribution's three bands come from one transform of it.
    forward(contribHigh, lowScratch);
    const float lo = q.imdLegacy ? 200.0f : q.highImdStartHz;
    const float hi = q.imdLegacy ? 250.0f : 200.0f;
    // Each band's spectrum goes into the band scratch with the inverse's
    // 1/n, and its inverse writes the band's row: no copy of a spectrum.
    const float scale = inverseScale();
    fftBandMaskIntoScaled(lowScratch, bandScratchArray, 0.0f, 0.0f, lo, hi, scale);
    inverseScaled(bandScratchArray, sumScratch);
    fftBandMaskIntoScaled(lowScratch, bandScratchArray, 1200.0f, 3600.0f, -1.0f, -1.0f, scale);
    inverseScaled(bandScratchArray, contribHigh);
    fftBandMaskIntoScaled(lowScratch, bandScratchArray, 0.0f, 0.0f, 125.0f, 275.0f, scale);
    inverseScaled(bandScratchArray, lowScratch);
    lowPassInPlace(contribMid, q.midImdStartHz, 200.0f);
    // The upper contribution's spectrum in the band scratch (no staged copy).
    forward(contribUpper, bandScratchArray);
    bandMaskInverse(bandScratchArray, contribUpper, 1200.0f, 3600.0f, -1.0f, -1.0f);

    if (q.imdLegacy) {
        for (int32_t i = 0; i < n; ++i) {
            const float e = kFullScale * stageEnvelope()[i];
            block[i] = std::min(std::max(workBand[i] + secondBand[i] + thirdBand[i], -e), e);
        }
        lowPassInPlace(block, 200.0f, 250.0f);
        const float es = 1.0f + energyOf(sumScratch, n);
        const float eb = 1.0f + energyOf(block, n);
        lowPassInto(sumScratch, block, 0.0f, 200.0f);
        const float et = 1.0f + energyOf(block, n);
        float r0 = approxRsqrt(eb);
        r0 = r0 * (3.0f - eb * r0 * r0) * 0.5f;
        const float ratio = std::sqrt(es) * r0;
        const float u = 1.0f + std::min(1.0f, std::sqrt(et) / std::max(std::sqrt(es) - std::sqrt(et), 1.0f));
        const float g1 = ratio >= 0.05f * u ? 0.05f * u / ratio : 1.0f;
        const float g2 = ratio >= 0.1f * u ? 0.1f * u / ratio : 1.0f;
        for (int32_t i = 0; i < n; ++i) sumScratch[i] = (sumScratch[i] - block[i]) * g1 + block[i] * g2;
        return;
    }

    if (q.highImdStrength != 1.0f || q.midImdStrength != 1.0f) {
        for (int32_t i = 0; i < n; ++i) {
            sumScratch[i] *= q.highImdStrength;
            contribMid[i] *= q.midImdStrength;
        }
        if (!(q.highImdStrength > 0.0f) && !(q.midImdStrength > 0.0f)) return;
    }
    if (q.highImdThreshold != 0.0f || q.midImdThreshold != 0.0f) {
        const float th = q.highImdThreshold * kFullScale;
        const float tm = q.midImdThreshold * kFullScale;
        if (th != 0.0f) deadZoneInPlace(sumScratch, n, th);
        if (tm != 0.0f) deadZoneInPlace(contribMid, n, tm);
    }
    // The larger of the two where both are >= 0, else the smaller where both
    // are <= 0, else 0; four samples at a time, std::max(a, b) and
    // std::min(a, b) being _mm_max_ps(b, a) and _mm_min_ps(b, a).
    const __m128 zero = _mm_setzero_ps();
    for (int32_t i = 0; i < n; i += 4) {
        const __m128 a = _mm_loadu_ps(sumScratch + i);
        const __m128 b = _mm_loadu_ps(contribMid + i);
        const __m128 up = _mm_and_ps(_mm_cmpge_ps(a, zero), _mm_cmpge_ps(b, zero));
        const __m128 down = _mm_andnot_ps(up, _mm_and_ps(_mm_cmple_ps(a, zero), _mm_cmple_ps(b, zero)));
        _mm_storeu_ps(sumScratch + i,
                      _mm_or_ps(_mm_and_ps(up, _mm_max_ps(b, a)), _mm_and_ps(down, _mm_min_ps(b, a))));
    }
    lowPassInPlace(sumScratch, 200.0f, 300.0f);
    gateBelowPeakFraction(spectrum, sumScratch, q.imdGateFraction);
}

// ---- Highs sub-band passes ----

// The band signal b's shortfall against the reference, segment by segment
// (with measureReference the reference's levels are measured first), less
// its level.
void ClipStage::subBandShortfall(const float* b, const float* ref, bool measureReference, SubBandRows& rows)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t segments = n / 32;
    const float* w = stageEnvelope();
    float* shortfall = rows.shortfall;
    float* reference = rows.reference;
    float* bandEnergy = rows.bandEnergy;
    float* referenceEnergy = rows.referenceEnergy;
    segmentEnergies(w, b, n, segments, bandEnergy);
    if (measureReference) segmentEnergies(w, ref, n, segments, referenceEnergy);
    for (int32_t s = 0; s < segments; ++s) {
        const int32_t from = std::max(32 * s - 16, 0);
        const int32_t to = std::min(32 * s + 48, n);
        if (from >= to) {
            reference[s] = 0.03162278f;
            if (measureReference) shortfall[s] = 0.0f;
            continue;
        }
        const float eb = bandEnergy[s];
        float r0 = approxRsqrt(eb);
        r0 = r0 * (3.0f - eb * r0 * r0) * 0.5f;
        if (measureReference) {
            const float er = referenceEnergy[s];
            reference[s] = std::sqrt(er);
            shortfall[s] = std::min(std::max(std::sqrt(er) * r0, 1.0f), 10.0f) - 1.0f;
        } else {
            shortfall[s] = std::min(std::max(reference[s] * r0, 1.0f), 10.0f) - 1.0f;
        }
    }
    shortfall[segments] = shortfall[segments + 1] = shortfall[segments - 1];
    // Level: the mean of the middle segments (mode 1: at least an upper fifth).
    float mean = 0.0f;
    for (int32_t s = 2; s <= segments - 3; ++s) mean += shortfall[s];
    mean /= static_cast<float>(segments - 4);
    if (q.subBandMode == 1) {
        const int32_t rank = std::max(1, (segments - 4) / 5);
        const float found = rankedValue(shortfall + 2, segments - 4, rank);
        if (found < 9999.0f) mean = std::max(mean, found);
    }
    for (int32_t s = 0; s < segments; ++s) shortfall[s] = std::max(shortfall[s] - mean, 0.0f);
}

// The shortfall spread into the high band as x b g and the band sum
// after it; bit 0 of the result: the high band is unchanged, bit 1: the
// clamped sum is the one the row held (before the last evaluation).
int32_t ClipStage::spreadShortfall(const float* shortfall, const float* b, float g, bool last)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const float* w = stageEnvelope();
    // The shortfall spread over the block: the first segment's up to
    // sample 16, then from the centre of segment j to that of j + 1
    // over samples 32 j + 16 + k at the weights k / 32 (n is a power
    // of two of 512 or more). x b g goes into the high band and the
    // band sum follows in the same pass, four samples at a time;
    // before the last evaluation the sum is clamped to the stage
    // envelope there too (the clamp kernel's operations, whose plain
    // and four-lane forms give the same bits) and compared with the
    // sum of the evaluation before, which the row still holds.
    const __m128 gain = _mm_set1_ps(g);
    const __m128 envelopeScale = _mm_set1_ps(kFullScale);
    const __m128 upper = _mm_set1_ps(q.posFactor);
    const __m128 lower = _mm_set1_ps(q.negFactor);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    __m128i unchanged = _mm_set1_epi32(-1);
    __m128i sumUnchanged = _mm_set1_epi32(-1);
    auto addSpread = [&](int32_t i, __m128 x) {
        const __m128 before = _mm_loadu_ps(fourthBand + i);
        const __m128 high = _mm_add_ps(before, _mm_mul_ps(_mm_mul_ps(x, _mm_loadu_ps(b + i)), gain));
        unchanged = _mm_and_si128(unchanged,
                                  _mm_cmpeq_epi32(_mm_castps_si128(high), _mm_castps_si128(before)));
        _mm_storeu_ps(fourthBand + i, high);
        const __m128 low = _mm_add_ps(_mm_loadu_ps(workBand + i), _mm_loadu_ps(secondBand + i));
        __m128 sum = _mm_add_ps(_mm_add_ps(low, _mm_loadu_ps(thirdBand + i)), high);
        if (!last) {
            const __m128 level = _mm_mul_ps(_mm_loadu_ps(w + i), envelopeScale);
            const __m128 top = _mm_mul_ps(level, upper);
            const __m128 bottom = _mm_xor_ps(signBit, _mm_mul_ps(level, lower));
            sum = _mm_min_ps(_mm_max_ps(sum, bottom), top);
            sumUnchanged = _mm_and_si128(
                sumUnchanged,
                _mm_cmpeq_epi32(_mm_castps_si128(sum),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(subBandSum + i))));
        }
        _mm_storeu_ps(subBandSum + i, sum);
    };
    if (wideClipLoopsRun() && n % 32 == 0) {
        const HighBandSpread rows{
            shortfall,  kSpreadFall.data(), kSpreadRise.data(), b,          g,     fourthBand,
            workBand,   secondBand,         thirdBand,          subBandSum, !last, w,
            kFullScale, q.posFactor,        q.negFactor};
        return spreadIntoHighBandEight(rows, n);
    }
    for (int32_t i = 0; i < 16; i += 4) addSpread(i, _mm_set1_ps(shortfall[0]));
    for (int32_t j = 0, i = 16; i < n; ++j) {
        const __m128 from = _mm_set1_ps(shortfall[j]);
        const __m128 to = _mm_set1_ps(shortfall[j + 1]);
        for (int32_t k = 0; k < 32 && i < n; k += 4, i += 4) {
            addSpread(i, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(kSpreadFall.data() + k), from),
                                    _mm_mul_ps(_mm_loadu_ps(kSpreadRise.data() + k), to)));
        }
    }
    return (_mm_movemask_epi8(unchanged) == 0xFFFF ? 1 : 0) |
           (_mm_movemask_epi8(sumUnchanged) == 0xFFFF ? 2 : 0);
}

void ClipStage::highsSubBandPasses()
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    if (q.subBandPasses < 1 || q.subBandMode == 0 || n < 288) return;
    const bool ownSource = q.subBandMode == 3;
    const int32_t bands = ownSource ? 6 : 1;
    int32_t evaluations;
    switch (q.passLevel) {
    case 1: evaluations = 8; break;
    case 2: evaluations = 6; break;
    case 3: evaluations = 5; break;
    case 4: evaluations = 4; break;
    default: evaluations = q.passLevel >= 5 ? 2 : 10; break;
    }
    constexpr int32_t kMaxSegments = ClipperCore::kMaxBlock / 32 + 2;
    std::array<float, kMaxSegments> shortfall{};
    std::array<float, kMaxSegments> reference{};
    std::array<float, kMaxSegments> bandEnergy{};
    std::array<float, kMaxSegments> referenceEnergy{};
    SubBandRows rows{shortfall.data(), reference.data(), bandEnergy.data(), referenceEnergy.data()};

    // Band k's mask: (lower ramp start, lower edge, upper edge, upper ramp end).
    auto bandEdges = [&](int32_t k, float* e) {
        if (!ownSource) {
            e[0] = 2600.0f;
            e[1] = 3000.0f;
            e[2] = -1.0f;
            e[3] = -1.0f;
            return;
        }
        const float low = 3000.0f + 2200.0f * static_cast<float>(k);
        e[0] = low - (k == 0 ? 1000.0f : 400.0f);
        e[1] = low;
        e[2] = low + 2000.0f;
        e[3] = low + 2400.0f;
    };
    // The band spectra in the band scratch, the masks taking the inverse's
    // 1/n: no copy of the spectrum.
    auto toBand = [&](const float* src, float* dst, const float* e) {
        forward(src, bandScratchArray);
        bandMaskInverse(bandScratchArray, dst, e[0], e[1], e[2], e[3]);
    };

    for (int32_t k = 0; k < bands; ++k) {
        float edges[4];
        bandEdges(k, edges);
        const float* ref = contribUpper;
        if (ownSource) {
            toBand(contribUpper, subBandSource, edges);
            ref = subBandSource;
        }
        float g = 1.0f;
        // Set when the evaluation before left the high band as it found it,
        // bit for bit: the band sum it clamped is then the one the
        // evaluation before it transformed, and the band signal from that
        // sum is still in subBandWork (the same transform, mask and inverse
        // would give the same bits).
        bool sumRepeats = false;
        for (int32_t ev = 0; ev < evaluations; ++ev) {
            const bool last = ev == evaluations - 1;
            // The band signal (the first evaluation of the single band reads
            // the high contribution in place).
            const float* b = subBandWork;
            if (ev == 0) {
                if (ownSource)
                    toBand(contribHigh, subBandWork, edges);
                else
                    b = contribHigh;
            } else if (!sumRepeats) {
                forward(subBandSum, bandScratchArray);
                if (ownSource) {
                    bandMaskInverse(bandScratchArray, subBandWork, edges[0], edges[1], edges[2], edges[3]);
                } else {
                    bandMaskSlopedScaled(bandScratchArray, q.midLowerHz, q.midUpperHz, inverseScale());
                    inverseScaled(bandScratchArray, subBandWork);
                }
            }
            // The shortfall: the same band signal (sumRepeats) against the
            // same reference gives the evaluation before's values, which the
            // spread below only reads, so they stay as they are.
            const bool measureReference = ev == 0 || (ownSource && ev == 1);
            if (!sumRepeats) subBandShortfall(b, ref, measureReference, rows);
            // The next evaluation's band signal is this one's (in subBandWork)
            // when the clamped sum is the one this evaluation transformed.
            const int32_t same = spreadShortfall(shortfall.data(), b, g, last);
            sumRepeats = ev >= 1 && ((same & 1) != 0 || (!last && (same & 2) != 0));
            g = std::min(g * 1.4142135f, 3.0f);
        }
    }
}

}  // namespace velorin
