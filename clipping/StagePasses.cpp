// The pass loop of a clip stage: ramp pre-passes with their bass handling,
// the optional blend pass, and the main passes, each a time-domain clip
// (base rate, 2x or 4x oversampled) followed by a spectral clip pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "clipping/ClipKernels.h"
#include "clipping/ClipStage.h"
#include "clipping/ClipWideLoops.h"
#include "clipping/StageMath.h"
#include "core/CpuFeatures.h"
#include "dsp/LayoutHelpers.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

using namespace stagemath;

constexpr float kHardDepth = 0.0025f;

inline int32_t ceil8(int32_t x)
{
    return 8 * ((x + 7) / 8);
}

// The crossfade's first and last bins: each frequency's bin rounded to a
// multiple of 8, at most n / 2.
std::pair<int32_t, int32_t> crossfadeBins(int32_t n, float rate, float fLow, float fHigh)
{
    const int32_t half = n / 2;
    auto snapped = [&](float f) {
        const float b = f * static_cast<float>(n) / rate;
        const int32_t bin = b < 1e9f ? static_cast<int32_t>(b) : half;
        return std::min((std::max(bin, 0) + 4) & ~7, half);
    };
    return {snapped(fLow), snapped(fHigh)};
}

}  // namespace

void ClipStage::spectrumCrossfade(const float* src, float* dst, float fLow, float fHigh) const
{
    const auto [a, b] = crossfadeBins(fftSize(), sampleRate(), fLow, fHigh);
    std::memcpy(dst, src, static_cast<size_t>(2 * a) * sizeof(float));
    if (a <= b) {
        for (int32_t j = a; j <= b; ++j) {
            const float v = static_cast<float>(j - a + 1) / static_cast<float>(b - a + 1);
            dst[2 * j] = (1.0f - v) * src[2 * j] + v * dst[2 * j];
            dst[2 * j + 1] = (1.0f - v) * src[2 * j + 1] + v * dst[2 * j + 1];
        }
    }
}

void ClipStage::spectrumCrossfadeScaled(const float* src, float* dst, float fLow, float fHigh,
                                        float scale) const
{
    const auto [a, b] = crossfadeBins(fftSize(), sampleRate(), fLow, fHigh);
    fkScaledCopy32(src, dst, 2 * a, scale);
    int32_t rest = 2 * a;
    if (a <= b) {
        for (int32_t j = a; j <= b; ++j) {
            const float v = static_cast<float>(j - a + 1) / static_cast<float>(b - a + 1);
            const float re = (1.0f - v) * src[2 * j] + v * dst[2 * j];
            const float im = (1.0f - v) * src[2 * j + 1] + v * dst[2 * j + 1];
            dst[2 * j] = re * scale;
            dst[2 * j + 1] = im * scale;
        }
        rest = 2 * (b + 1);
    }
    fkScaledCopy32(dst + rest, dst + rest, fftSize() + 2 - rest, scale);
}

void ClipStage::spectrumCrossfadeRange(float* src, float* dst, bool copyBack, float fLow, float fHigh,
                                       float fRangeLow, float fRangeHigh) const
{
    if (!params().rangeCrossfade) {
        spectrumCrossfade(src, dst, fLow, fHigh);
        return;
    }
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    auto bin = [&](float f) {
        const float b = f * static_cast<float>(n) / sampleRate();
        return std::min(b < 1e9f ? std::max(static_cast<int32_t>(b), 0) : half, half);
    };
    const int32_t l = bin(fRangeLow);
    const int32_t h = bin(fRangeHigh);
    if (l < h) {
        for (int32_t j = l; j < h; ++j) {
            const float v = static_cast<float>(j - l) / static_cast<float>(h - l + 1);
            dst[2 * j] = v * src[2 * j] + (1.0f - v) * dst[2 * j];
            dst[2 * j + 1] = v * src[2 * j + 1] + (1.0f - v) * dst[2 * j + 1];
        }
    }
    if (copyBack && h > 0) std::memcpy(src, dst, static_cast<size_t>(2 * h) * sizeof(float));
    // The crossfade a .. b of the plain form, without its copy below a.
    const int32_t a = std::min(
        (std::max(static_cast<int32_t>(fLow * static_cast<float>(n) / sampleRate()), 0) + 4) & ~7, half);
    for (int32_t j = h; j < a; ++j) {
        dst[2 * j] = src[2 * j];
        dst[2 * j + 1] = src[2 * j + 1];
    }
    const int32_t b = std::min(
        (std::max(static_cast<int32_t>(fHigh * static_cast<float>(n) / sampleRate()), 0) + 4) & ~7, half);
    if (a <= b) {
        for (int32_t j = a; j <= b; ++j) {
            const float v = static_cast<float>(j - a + 1) / static_cast<float>(b - a + 1);
            dst[2 * j] = (1.0f - v) * src[2 * j] + v * dst[2 * j];
            dst[2 * j + 1] = (1.0f - v) * src[2 * j + 1] + v * dst[2 * j + 1];
        }
    }
}

// The pass input's spectrum into prePassSpectrum, and the ratio of its
// low to its high band that scales the pre-passes' levels.
float ClipStage::prePassRatio(int32_t k)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    float ratio = 1.1f;
    forward(blockSignal(), prePassSpectrum);
    if (k > 0 && !q.skipBandRatio) {
        auto bin = [&](float f) {
            return std::min(static_cast<int32_t>(f * static_cast<float>(n) / sampleRate() + 0.5f), half);
        };
        float lowSum = 1.0f;
        float highSum = 1.0f;
        float unused = 0.0f;
        if (useSse) {
            sumBinMagnitudesWide(bin(2000.0f), 0, 0, prePassSpectrum, &lowSum, &unused);
            sumBinMagnitudesWide(0, bin(5000.0f), half, prePassSpectrum, &unused, &highSum);
        } else {
            sumBinMagnitudes(bin(2000.0f), 0, 0, prePassSpectrum, &lowSum, &unused);
            sumBinMagnitudes(0, bin(5000.0f), half, prePassSpectrum, &unused, &highSum);
        }
        ratio = std::max(1.0f, q.bandRatioWeight * lowSum / highSum);
    }
    return ratio;
}

// A row's low part through the band scratch's spectrum.
void ClipStage::lowPassInBandScratch(float* x, float f3, float f4)
{
    float* const spectrum = bandScratchArray;
    forward(x, spectrum);
    bandMaskInverse(spectrum, x, 0.0f, 0.0f, f3, f4);
}

// A ramp pre-pass's three-band bass correction of cur.
void ClipStage::rampBassSplit(float* cur, float* spectrumBuffer)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const float* env = stageEnvelope();
    std::memcpy(workBand, cur, static_cast<size_t>(n) * sizeof(float));
    std::fill(thirdBand, thirdBand + n, 0.0f);
    std::fill(fourthBand, fourthBand + n, 0.0f);
    fftMoveBand(workBand, thirdBand, 150.0f, 300.0f);
    fftMoveBand(thirdBand, fourthBand, 2000.0f, 2500.0f);
    for (int32_t i = 0; i < n; ++i) {
        const float m = kFullScale * env[i];
        const float w = workBand[i];
        const float t = thirdBand[i];
        const float h = fourthBand[i];
        workBand[i] = std::max(std::min(w + t + h, m), -m) - std::max(std::min(w + t, m), -m);
    }
    lowPassInBandScratch(workBand, 150.0f, 300.0f);
    forward(cur, thirdBand);
    fftBandMask(thirdBand, 0.0f, 0.0f, 150.0f, 300.0f);
    inverse(thirdBand, thirdBand);
    const float factor = q.lowCorrectionFactor;
    for (int32_t twice = 0; twice < 2; ++twice) {
        for (int32_t i = 0; i < n; ++i) {
            float c = workBand[i];
            const float gb = thirdBand[i];
            if (c > 0.0f && gb < 0.0f)
                c = std::min(-gb, factor * c);
            else if (c < 0.0f && gb > 0.0f)
                c = std::max(-gb, factor * c);
            else
                c = 0.0f;
            workBand[i] = c;
        }
    }
    gateBelowPeakFraction(spectrumBuffer, workBand, q.gateFraction);
    lowPassInBandScratch(workBand, 80.0f, 220.0f);
    for (int32_t i = 0; i < n; ++i) cur[i] += 2.0f * workBand[i];
}

// A ramp pre-pass's re-clip of the lows below about 500 Hz under the
// crossover (a: the ramp's place).
void ClipStage::rampLowsReclip(float* cur, float a)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float* env = stageEnvelope();
    const float pos = q.posFactor;
    const float neg = q.negFactor;
    float* const spectrum = bandScratchArray;
    const float nf = static_cast<float>(n);
    const int32_t w = std::max(ceil8(static_cast<int32_t>(nf * 500.0f / sampleRate() + 1.0f)), 8);
    const int32_t e = ceil8(static_cast<int32_t>((q.highsEdgeA0 + a * q.highsEdgeA1) * nf / sampleRate()));
    const int32_t t = e - w;
    const int32_t o = e - 2 * w;
    if (e < half && o > 0) {
        const float u = 1.0f / static_cast<float>(w + 1);
        float* const x = spectrum;  // cur's spectrum
        forward(cur, x);
        for (int32_t j = 0; j < t; ++j) {
            workBand[2 * j] = x[2 * j];
            workBand[2 * j + 1] = x[2 * j + 1];
        }
        for (int32_t j = t; j < e; ++j) {
            const float v = 1.0f - static_cast<float>(j - t + 1) * u;
            workBand[2 * j] = x[2 * j] * v;
            workBand[2 * j + 1] = x[2 * j + 1] * v;
        }
        std::fill(workBand + 2 * e, workBand + n + 2, 0.0f);
        inverse(workBand, workBand);
        const float level = q.lowsClipLevel * kFullScale;
        if (limiterMode())
            computeOvershoot(workBand, env, 1, level);
        else
            clampToEnvelopeBySwitch(n, workBand, env, level, pos, neg);
        forward(workBand, workBand);
        for (int32_t j = 0; j < o; ++j) {
            x[2 * j] = workBand[2 * j];
            x[2 * j + 1] = workBand[2 * j + 1];
        }
        for (int32_t j = o; j < t; ++j) {
            const float v = 1.0f - static_cast<float>(j - o + 1) * u;
            x[2 * j] = v * workBand[2 * j] + (1.0f - v) * x[2 * j];
            x[2 * j + 1] = v * workBand[2 * j + 1] + (1.0f - v) * x[2 * j + 1];
        }
        inverse(x, cur);
    }
}

// A ramp pre-pass's crossfade with the pass input (last: the pre-pass
// next to the blend pass or the main passes).
void ClipStage::rampCrossfade(float* cur, bool last, float a, int32_t rampIndex)
{
    const StageParameters& q = params();
    float* const spectrum = bandScratchArray;
    float f1 = 0.0f;
    float f2 = 0.0f;
    bool copyBack = false;
    if (rampIndex < q.bassSplitStart) {
        f1 = q.rangeStartHz;
        if (f1 >= 30.0f && q.highsCyclesOn != 0 && q.bassSplitStart != 1)
            f1 = 30.0f +
                 (f1 - 30.0f) * static_cast<float>(rampIndex) / static_cast<float>(q.bassSplitStart - 1);
        f1 = std::max(f1, 0.0f);
        f2 = 1.5f * f1;
        copyBack = rampIndex == q.bassSplitStart - 1;
    }
    float upper = last ? q.lastTopBaseHz + a * q.lastTopSlopeHz : q.highsEdgeB0 + a * q.highsEdgeB1;
    float lower = q.highsEdgeA0 + a * q.highsEdgeA1;
    if (a > 1.0f) {
        lower = 24000.0f;
        upper = 48000.0f;
    }
    if (q.highsCyclesOn == 0) {
        lower = 2400.0f;
        upper = 4800.0f;
    }
    forward(cur, spectrum);
    if (q.rangeCrossfade) {
        spectrumCrossfadeRange(prePassSpectrum, spectrum, copyBack, lower, upper, f1, f2);
        inverse(spectrum, cur);
    } else {
        // The plain crossfade, with the inverse's 1/n in its pass.
        spectrumCrossfadeScaled(prePassSpectrum, spectrum, lower, upper, inverseScale());
        inverseScaled(spectrum, cur);
    }
}

// The blend pass's mix of the clipped row with the signal saved before
// it, bin by bin with the blend weights.
void ClipStage::blendWithSavedSignal(float* cur)
{
    const int32_t half = fftSize() / 2;
    float* const spectrum = bandScratchArray;
    forward(cur, spectrum);
    forward(savedSignal, savedSignal);
    // Every value of the blend (bins 0 .. n/2) with the inverse's
    // 1/n after it, as the kit's scaled copy rounds it.
    const float scale = inverseScale();
    for (int32_t j = 0; j <= half; ++j) {
        const float w = blendWeights ? blendWeights[j] : 0.0f;
        const float re = (1.0f - w) * spectrum[2 * j] + w * savedSignal[2 * j];
        const float im = (1.0f - w) * spectrum[2 * j + 1] + w * savedSignal[2 * j + 1];
        spectrum[2 * j] = re * scale;
        spectrum[2 * j + 1] = im * scale;
    }
    inverseScaled(spectrum, cur);
}

// A main pass's middle band, clipped on its own to the segment envelope.
void ClipStage::clipMidBandToSegments(float* cur, float* spectrumBuffer)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    float* const spectrum = bandScratchArray;
    if (q.stageMode != 0) {
        forward(cur, spectrumBuffer);
        fftBandFilter(spectrumBuffer, fourthBand, 5000.0f, 6000.0f, -1.0f, -1.0f);
    } else {
        // The band's spectrum in the band scratch, the mask taking the
        // inverse's 1/n: no copy of the spectrum.
        forward(cur, spectrum);
        bandMaskSlopedScaled(spectrum, q.midLowerHz, q.midUpperHz, inverseScale());
        inverseScaled(spectrum, fourthBand);
    }
    for (int32_t i = 0; i < n; ++i) cur[i] -= fourthBand[i];
    clampToSegmentEnvelope(fourthBand);
    for (int32_t i = 0; i < n; ++i) cur[i] += fourthBand[i];
}

// What the clip steps of one run of the passes share: the envelope and
// factors, the oversampling and the counters of the soft and typed steps.
struct ClipStage::ClipPassState {
    const float* env;
    float pos;
    float neg;
    uint8_t oversampling;
    int32_t twoXPassCount;
    int32_t softCounter = 0;
    int32_t typedCounter = 0;
    bool firstMain = true;
};

// A soft clip step without oversampling (the first of a run clamps).
void ClipStage::softClipScheme(ClipPassState& st, float* cur, bool main, float level, float softness)
{
    const int32_t n = fftSize();
    const float* env = st.env;
    const float pos = st.pos;
    const float neg = st.neg;
    if (main && st.firstMain) st.softCounter = 0;
    if (limiterMode()) {
        computeOvershoot(cur, env, 1, level);
    } else if (st.softCounter == 0) {
        if (useSse)
            clampWithResidualWide(cur, env, 0, n, clipWork(), level, pos, neg);
        else
            clampWithResidual(cur, env, 0, n, clipWork(), level, pos, neg);
    } else {
        const float s = softClipSoftness(softness);
        if (useSse)
            softClipStepWide(cur, env, 0, n, clipWork(), level, pos, neg, s);
        else
            softClipStep(cur, env, 0, n, clipWork(), level, pos, neg, s);
    }
    ++st.softCounter;
}

// A clip step without oversampling.
void ClipStage::clipStepPlain(ClipPassState& st, float* cur, int32_t p, bool main, float g, float depth,
                              bool big, float phi)
{
    const int32_t n = fftSize();
    const float* env = st.env;
    const bool limiter = limiterMode();
    const float level = kFullScale * (main ? 1.0f : g);
    const float softness = main ? phi : 0.0f;
    // The cases in their order of priority; two give the same verdict.
    bool hard;
    if (manyPasses())
        hard = false;
    else if (!main)
        hard = depth < kHardDepth || big;  // NOLINT(bugprone-branch-clone)
    else if (p > 3)
        hard = depth < kHardDepth;
    else
        hard = depth < kHardDepth || big;
    if (manyPasses()) {  // NOLINT(bugprone-branch-clone)
        softClipScheme(st, cur, main, level, softness);
    } else if (hard) {
        if (limiter)
            computeOvershoot(cur, env, 1, level);
        else
            clampToEnvelopeBySwitch(n, cur, env, level, st.pos, st.neg);
    } else if (st.pos == 1.0f && st.neg == 1.0f) {
        if (main && st.firstMain) st.softCounter = 0;
        if (limiter)
            computeOvershoot(cur, env, 1, level);
        else if (useSse)
            foldBackClipWide(n, cur, env, level, (1.0f - depth) * level);
        else
            foldBackClip(n, cur, env, level, (1.0f - depth) * level);
        ++st.softCounter;
    } else {
        softClipScheme(st, cur, main, level, softness);
    }
}

// A clip step on the signal oversampled 2x (the first main passes) or 4x;
// it leaves the oversampled spectrum in the row.
void ClipStage::clipStepOversampled(ClipPassState& st, float* cur, int32_t p, bool main, float g, float depth,
                                    bool big, float phi)
{
    const int32_t n = fftSize();
    const float* env = st.env;
    const float pos = st.pos;
    const float neg = st.neg;
    const bool limiter = limiterMode();
    if (main && p < st.twoXPassCount) {
        forward(cur, cur);
        clearTail(n, 2, cur);
        inverseOrder(fftOrder() + 1, cur, cur);
        constexpr float kLevel2 = kFullScale / 2.0f;
        if (limiter)
            computeOvershoot(cur, env, 2, kLevel2);
        else if ((p <= 3 && big) || depth < kHardDepth)
            useSse ? clampToEnvelope2xWide(n, cur, env, kLevel2, pos, neg)
                   : clampToEnvelope2x(n, cur, env, kLevel2, pos, neg);
        else
            useSse ? foldBackClip2xWide(n, cur, env, kLevel2, (1.0f - depth) * kLevel2)
                   : foldBackClip2x(n, cur, env, kLevel2, (1.0f - depth) * kLevel2);
        forwardOrder(fftOrder() + 1, cur, cur);
        return;
    }
    forward(cur, cur);
    clearTail(n, 4, cur);
    inverseOrder(fftOrder() + 2, cur, cur);
    const float level4 = kFullScale / 4.0f * (main ? 1.0f : g);
    // The cases in their order of priority; two give the same verdict.
    bool typed;
    if (manyPasses())
        typed = true;
    else if (!main)
        typed = !big && depth >= kHardDepth;  // NOLINT(bugprone-branch-clone)
    else if (p <= 3)
        typed = !big && depth >= kHardDepth;
    else
        typed = depth >= kHardDepth;
    if (typed) {
        const int32_t pass = (main && st.firstMain) ? 1 : st.typedCounter + 1;
        clipToEnvelopeTyped(3, cur, env, pass, 0, level4, (1.0f - depth) * level4, main ? phi : 0.0f);
        st.typedCounter = pass;
    } else if (limiter) {
        computeOvershoot(cur, env, 4, level4);
    } else {
        clampToEnvelope4xBySwitch(n, cur, env, level4, pos, neg);
    }
    forwardOrder(fftOrder() + 2, cur, cur);
}

// One clip step; true when it leaves the oversampled spectrum in the row.
bool ClipStage::clipStep(ClipPassState& st, float* cur, int32_t p, bool main, float g, float depth, bool big,
                         float phi)
{
    if (!st.oversampling) {
        clipStepPlain(st, cur, p, main, g, depth, big, phi);
        return false;
    }
    clipStepOversampled(st, cur, p, main, g, depth, big, phi);
    return true;
}

// A ramp pre-pass's gain on the ratio factor; a its place on the ramp, and
// whether the bass steps run.
float ClipStage::rampPassGain(int32_t p, int32_t k, float ratio, float& a, bool& bassSteps) const
{
    const StageParameters& q = params();
    a = static_cast<float>(-p - 1) / static_cast<float>(std::max(k, 2) - 1);
    bassSteps = true;
    if (q.highsCyclesOn == 0) {
        a = 0.0f;
        bassSteps = false;
        return ratio;
    }
    if (a > 1.00001f) {
        bassSteps = false;
        return ratio;
    }
    return (1.0f + q.highsLevelSlope * a) * ratio;
}

int32_t ClipStage::clipPasses(float* spectrumBuffer, uint8_t oversampling, int32_t shortFade,
                              int32_t mediumFade, int32_t passes, float blend, int32_t twoXPassCount,
                              int32_t segmentPassLimit, uint8_t noCurveGain)
{
    const StageParameters& q = params();
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    const float* env = stageEnvelope();

    // 1. Set-up: the pass input's spectrum and the low/high ratio factor.
    const int32_t k = q.prePassCount;
    const int32_t blendPasses = q.blendPass ? 1 : 0;
    const int32_t total = q.limitInsteadOfClip ? 3 : passes;
    const int32_t first = -k - q.extraPrePasses - blendPasses;
    if (first >= total) return 0;
    const float ratio = k > 0 || first < 0 ? prePassRatio(k) : 1.1f;
    if (q.blendPass && blendWeights) std::fill(blendWeights, blendWeights + half + 1, 0.5f);

    int32_t row = 0;
    int32_t rampIndex = 0;
    ClipPassState st{env, q.posFactor, q.negFactor, oversampling, twoXPassCount};

    // The steps take the spectra of a whole row in the band scratch: no
    // staged copy of the transform.
    for (int32_t p = first; p < total; ++p) {
        float* cur = workRow(row);
        const float depth = static_cast<float>(q.foldDepth /
                                               std::pow(1.5, static_cast<double>(total - std::max(p, 0))));
        const bool big = total - p > 6;
        const bool main = p >= 0;
        const float phi = main ? static_cast<float>(std::max(p - 1, 0)) /
                                     static_cast<float>(std::max(total, 3) - 2)
                               : 0.0f;
        if (q.stageMode != 0) smoothBinsForPass(*this, p);

        if (p < -blendPasses) {
            // A ramp pre-pass.
            float a = 0.0f;
            bool bassSteps = true;
            const float g = rampPassGain(p, k, ratio, a, bassSteps);
            if (bassSteps && rampIndex >= q.bassSplitStart) {
                if (q.bassSplitOn) rampBassSplit(cur, spectrumBuffer);
                if (q.lowsReclipOn && (q.stageMode == 1 || a < 0.1f)) rampLowsReclip(cur, a);
            }
            const bool ready = clipStep(st, cur, p, false, g, depth, big, 0.0f);
            row = spectralClipPass(spectrumBuffer, p, row, total, mediumFade, blend, shortFade,
                                   segmentPassLimit, ready, noCurveGain);
            cur = workRow(row);

            rampCrossfade(cur, p == -1 - blendPasses, a, rampIndex);
            tap(p, cur);
            ++rampIndex;
            continue;
        }

        if (!main) {
            // The blend pass.
            if (q.softClipLevel != 0.0f) softClipAndFilter(cur, env, q.softClipLevel * kFullScale * ratio);
            std::memcpy(savedSignal, cur, static_cast<size_t>(n + 1) * sizeof(float));
            savedSignal[n + 1] = 0.0f;
            const bool ready = clipStep(st, cur, p, false, ratio, depth, big, 0.0f);
            row = spectralClipPass(spectrumBuffer, p, row, total, mediumFade, blend, shortFade,
                                   segmentPassLimit, ready, noCurveGain);
            cur = workRow(row);
            blendWithSavedSignal(cur);
            tap(p, cur);
            continue;
        }

        // A main pass: its extras, the clip step and the spectral pass.
        if (p == 0 && q.softClipLevel != 0.0f && !q.blendPass)
            softClipAndFilter(cur, env, q.softClipLevel * kFullScale);
        if (p >= 1 && p < q.subBandPasses && q.bassProtectionEnabled && !q.limitInsteadOfClip)
            clipMidBandToSegments(cur, spectrumBuffer);
        const bool ready = clipStep(st, cur, p, true, 1.0f, depth, big, phi);
        st.firstMain = false;
        row = spectralClipPass(spectrumBuffer, p, row, total, mediumFade, blend, shortFade, segmentPassLimit,
                               ready, noCurveGain);
        tap(p, workRow(row));
    }
    return row;
}

}  // namespace velorin
