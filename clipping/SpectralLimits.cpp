// Per-bin spectral limits of the clip stages: the ceiling limiters, the
// block limit with its upper-band smoothing, one spectral pass of the clip
// loop over the block, short and 1024-point frames, and the ceiling spreads.
#include <algorithm>
#include <cmath>

#include "clipping/ClipWideLoops.h"
#include "clipping/ClipperCore.h"
#include "clipping/StageMath.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/BinLimiters.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/LimitToReference.h"
#include "dsp/SseMath.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

using namespace stagemath;

inline float magnitude(const float* spectrum, int32_t k)
{
    return std::sqrt(spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1]);
}

inline void scaleBin(float* spectrum, int32_t k, float w)
{
    spectrum[2 * k] *= w;
    spectrum[2 * k + 1] *= w;
}

// s squared once per order below 12 (four times at most).
float orderCorrection(float s, int32_t order)
{
    const int32_t times = std::clamp(12 - order, 0, 4);
    for (int32_t i = 0; i < times; ++i) s *= s;
    return s;
}

}  // namespace

void limitToCeilingScaled(int32_t n, float* x, const float* ceiling, float factor)
{
    limitBins<binlimit::kCeilingScaled>(n, x, ceiling, factor);
}

void limitToCeilingScaledWide(int32_t n, float* x, const float* ceiling, float factor)
{
    if (wideClipLoopsRun())
        limitCeilingWide(n, x, ceiling, factor, factor != 1.0f);
    else if (factor == 1.0f)
        limitBins<binlimit::kCeilingUnscaledWide>(n, x, ceiling, factor);
    else
        limitBins<binlimit::kCeilingScaledWide>(n, x, ceiling, factor);
}

void limitToCeiling(int32_t n, float* x, const float* ceiling)
{
    if (wideClipLoopsRun())
        limitCeilingWide(n, x, ceiling, 1.0f, false);
    else
        limitBins<binlimit::kCeilingUnscaledWide>(n, x, ceiling, 1.0f);
}

void limitFrameForScaledInverse(int32_t n, float* x, const float* ceiling, float factor, float scale)
{
    if (!useSse)
        limitBins<binlimit::kCeilingScaled, true>(n, x, ceiling, factor, scale);
    else if (wideClipLoopsRun())
        limitCeilingWideScaledOut(n, x, ceiling, factor, scale, factor != 1.0f);
    else if (factor == 1.0f)
        limitBins<binlimit::kCeilingUnscaledWide, true>(n, x, ceiling, factor, scale);
    else
        limitBins<binlimit::kCeilingScaledWide, true>(n, x, ceiling, factor, scale);
}

void limitToReferenceSpectrum(int32_t n, float* x, const float* reference, float factor)
{
    if (!useSse || !wideClipLoopsRun()) {
        limitToReferenceWithNyquist(n, x, reference, factor);
        return;
    }
    limitToReferenceEight(n, x, reference, factor);
    if (n >= 2) limitNyquistToReference(x + n, reference + n, factor);
}

void limitToReferenceSpectrumScaledOut(int32_t n, float* x, const float* reference, float factor,
                                       float outScale)
{
    // The reference limit's forms pick the same bin rows (eight bins a step
    // where the processor has AVX) with or without the clip loops' switch.
    limitToReferenceWithNyquistScaledOut(n, x, reference, factor, outScale);
}

void ClipperCore::limitBlockInverse(float* spectrum, float* dst, uint8_t keepDc) const
{
    const float scale = inverseScale();
    const float dc = spectrum[0];
    limitFrameForScaledInverse(fftSize(), spectrum, ceilingBlock_, 1.0f, scale);
    if (keepDc) spectrum[0] = dc * scale;
    inverseScaled(spectrum, dst);
}

void ClipperCore::limitBins(float* spectrum, const float* ceiling, int32_t count, uint8_t keepDc,
                            uint8_t threeBin, float factor) const
{
    if (!threeBin) {
        const float dc = spectrum[0];
        if (useSse)
            limitToCeilingScaledWide(count, spectrum, ceiling, factor);
        else
            limitToCeilingScaled(count, spectrum, ceiling, factor);
        if (keepDc) spectrum[0] = dc;
        return;
    }
    if (count < 36) return;
    for (int32_t k = 8; k < count / 4; ++k) {
        const float limit = factor *
                            (ceiling[2 * (2 * k - 1)] + ceiling[2 * (2 * k)] + ceiling[2 * (2 * k + 1)]);
        scaleBin(spectrum, k, std::min(1.0f, limit / (magnitude(spectrum, k) + 1e-8f)));
    }
}

void limitFrameToCeiling(const ClipperCore& core, float* spectrum, const float* ceiling, int32_t count,
                         bool keepDc, bool octaveMode, float factor)
{
    core.limitBins(spectrum, ceiling, count, keepDc, octaveMode, factor);
}

ClipperCore::UpperBandPlan ClipperCore::upperBandPlan(int32_t n, float upperHz) const
{
    UpperBandPlan plan;
    const float fs = sampleRate();
    const float nf = static_cast<float>(n);
    int32_t h = std::min(static_cast<int32_t>(std::floor(params_.hfWidth)), rounded(200.0f * nf / fs));
    int32_t e;
    if (h > kHfWindowMax) {
        h = kHfWindowMax;
        e = kHfWindowMax / 2;
    } else {
        e = std::max(h / 2, 1);
    }
    plan.halfWidth = h;
    plan.spacing = e;
    plan.last = std::min(n / 2 - h - e, static_cast<int32_t>(std::floor(upperHz * nf / fs)));
    plan.start = std::max(h, static_cast<int32_t>(std::floor(150.0f * nf / fs)));
    plan.riseEnd = std::max(h, static_cast<int32_t>(std::floor(350.0f * nf / fs)));
    plan.fallStart = std::min(n / 2 - h - e, static_cast<int32_t>(std::floor((upperHz - 1000.0f) * nf / fs)));
    return plan;
}

void ClipperCore::limitSpectrum(float* spectrum, const float* ceiling, const float* upperCeiling, int32_t n,
                                uint8_t keepDc, float factor, float upperHz)
{
    limitBins(spectrum, ceiling, n, keepDc, 0, factor);
    if (!upperCeiling || params_.limitInsteadOfClip || !bandMask_ || !hfMagnitudes_) return;
    const UpperBandPlan plan = upperBandPlan(n, upperHz);
    const int32_t h = plan.halfWidth;
    if (h < 1) return;
    const int32_t e = plan.spacing;
    if (h != hfWindowWidth_) {
        for (int32_t j = -h; j <= h; ++j) {
            const float x = static_cast<float>(h + 1 - std::abs(j)) * 1.25f / static_cast<float>(h);
            hfWindow_[j + kHfWindowMax] = x <= 1.0f ? std::sin(1.57f * x) : 0.9999997f;
        }
        hfWindowWidth_ = h;
    }
    const int32_t last = plan.last;
    const int32_t start = plan.start;
    const int32_t riseEnd = plan.riseEnd;
    const int32_t fallStart = plan.fallStart;
    const int32_t magnitudes = std::min(n / 2 + 1, last + h + e);
    for (int32_t k = 0; k < magnitudes; ++k) hfMagnitudes_[k] = magnitude(spectrum, k) + 1e-8f;
    if (start >= last) return;

    const float inverseSpacing = 1.0f / static_cast<float>(e);
    const float inverseRise = riseEnd > start ? approxRcp(static_cast<float>(riseEnd - start)) : 0.0f;
    const float inverseFall = last > fallStart ? approxRcp(static_cast<float>(last - fallStart)) : 0.0f;
    float g = 1.0f;
    float s = 0.0f;
    float stepG = 0.0f;
    float stepS = 0.0f;
    for (int32_t i = start; i < last; ++i) {
        if ((i - start) % e == 0) {
            const int32_t c = i + e - 1;
            const bool rising = i <= fallStart;
            float v;
            if (rising)
                v = i < riseEnd ? static_cast<float>(i - start + e) * inverseRise : 1.0f;
            else
                v = static_cast<float>(last - c) * inverseFall;
            float best = 0.0f;
            float t = 1.0f;
            float o = 0.0f;
            for (int32_t j = std::max(c - h, 0); j <= std::min(c + h, n / 2); ++j) {
                if (!bandMask_[j]) continue;
                const float w = hfWindow_[j - c + kHfWindowMax] * v;
                const float cw = w * upperCeiling[j];
                const float mw = w * hfMagnitudes_[j];
                if (cw > best) {
                    best = cw;
                    t = mw * approxRcp(cw);
                }
                o = std::max(o, cw - mw);
            }
            stepG = (t - g) * inverseSpacing;
            stepS = (o - s) * inverseSpacing;
        }
        g += stepG;
        s += stepS;
        const float u = upperCeiling[i];
        const float m = hfMagnitudes_[i];
        if (m * approxRcp(u) > 1.01f * g && g < 1.0f) {
            const float allowed = u - std::max(0.0f, std::min((1.0f - g) * u, s));
            scaleBin(spectrum, i, std::min(1.0f, allowed * approxRcp(m)));
        }
    }
}

int32_t ClipperCore::spectralClipPass(float* spectrumBuffer, int32_t pass, int32_t row, int32_t passes,
                                      int32_t mediumFadeLength, float blend, int32_t shortFadeLength,
                                      int32_t segmentPassLimit, bool spectrumReady, uint8_t noCurveGain)
{
    const StageParameters& q = params_;
    const int32_t n = fftSize();
    const int32_t a = row;
    float* cur = workRow(a);
    float* other = workRow(1 - a);
    float loosen = 1.0f;
    if (q.loosenLastPasses && pass >= 0) {
        if (pass == passes - 2)
            loosen = 1.05f;
        else if (pass == passes - 1)
            loosen = 1.2f;
    }

    if (pass < passes || loosen != 1.0f) {
        // The spectrum in the band scratch where there is one: the forward
        // transform then writes it without staging a copy.
        float* spectrum = cur;
        if (!spectrumReady) {
            if (bandScratch_) spectrum = bandScratch_;
            forward(cur, spectrum);
        }
        const float h = (1.0f + std::max(0.0f, static_cast<float>(pass - 14) * 0.005f)) * loosen;
        const bool curve = stageModeOne_ && pass >= 0 && q.bassProtectionEnabled == 1 && !noCurveGain;
        const bool keepDc = q.spectralLimitFlag == 0;
        if (!curve && spectrum != cur) {
            // The block limit alone, with the inverse's 1/n (value by value,
            // the kept DC too, as the transform's own scaled copy): the
            // inverse then reads the spectrum without a copy.
            const FkFftSpec32* spec = fftSpec(fftOrder());
            const float scale = fkFftInvScale32(spec);
            const float dc = spectrum[0];
            limitFrameForScaledInverse(n, spectrum, ceilingBlock_, h, scale);
            if (keepDc) spectrum[0] = dc * scale;
            fkFftInvScaledCCSToR32(spectrum, cur, n, spec, fftWorkBuffer());
        } else {
            limitSpectrum(spectrum, ceilingBlock_, curve ? upperBandCeiling_ : nullptr, n, keepDc, h,
                          4500.0f);
            inverse(spectrum, cur);
        }
    }

    const bool frames = fftOrder() > 10 - q.shortStageReach && pass < segmentPassLimit &&
                        (!q.lightMode || pass >= segmentPassLimit - 1);
    const int32_t c = q.shortSize;
    if (!frames || n < c || !ceilingShort_ || !shortWindow_) return a;

    // Short frames from row a into the other row. A frame's samples stay in
    // the band scratch and its spectrum in spectrumBuffer, so neither
    // transform copies; the limit takes the inverse's 1/n.
    float* samples = bandScratch_ ? bandScratch_ : spectrumBuffer;
    const float passTerm = 1.0f + std::max(0.0f, static_cast<float>(pass - 12) * 0.01f);
    const float v = (1.0f + q.shortPassGain) * (1.0f + blend) * passTerm * loosen;
    const int32_t shortHop = c - shortFadeLength;
    const FkFftSpec32* shortSpec = fftSpec(q.shortOrder);
    const float shortScale = fkFftInvScale32(shortSpec);
    int32_t frame = 0;
    for (int32_t s = 0; s <= n - c && frame < shortRowsReady_; s += shortHop, ++frame) {
        copyWithEdgeFades(samples, cur + s, c, shortFadeLength, s > 0, s < n - c, shortWindow_);
        fkFftFwdRToCCS32(samples, spectrumBuffer, shortSpec, fftWorkBuffer());
        limitFrameForScaledInverse(c, spectrumBuffer, ceilingShort_ + frame * kShortRowFloats, v, shortScale);
        fkFftInvScaledCCSToR32(spectrumBuffer, samples, c, shortSpec, fftWorkBuffer());
        overlapAddWithEdgeFades(samples, other + s, c, shortFadeLength, s > 0, s < n - c, shortWindow_);
        if (shortHop <= 0) break;
    }
    if (fftOrder() < 12 || q.lightMode || pass < 0 || pass >= q.mediumPassLimit || !ceilingMedium_ ||
        !mediumWindow_)
        return 1 - a;

    // 1024-point frames back into row a.
    const float vm = (1.0f + 0.5f * blend) * (1.0f + q.mediumPassGain) * passTerm * loosen;
    const int32_t mediumHop = 1024 - mediumFadeLength;
    const FkFftSpec32* mediumSpec = fftSpec(10);
    const float mediumScale = fkFftInvScale32(mediumSpec);
    frame = 0;
    for (int32_t s = 0; s <= n - 1024 && frame < mediumRowsReady_; s += mediumHop, ++frame) {
        copyWithEdgeFades1024(samples, other + s, mediumFadeLength, s > 0, s < n - 1024, mediumWindow_);
        fkFftFwdRToCCS32(samples, spectrumBuffer, mediumSpec, fftWorkBuffer());
        limitFrameForScaledInverse(1024, spectrumBuffer, ceilingMedium_ + frame * kMediumRowFloats, vm,
                                   mediumScale);
        fkFftInvScaledCCSToR32(spectrumBuffer, samples, 1024, mediumSpec, fftWorkBuffer());
        overlapAddWithEdgeFades(samples, cur + s, 1024, mediumFadeLength, s > 0, s < n - 1024, mediumWindow_);
        if (mediumHop <= 0) break;
    }
    return a;
}

void smoothBinsForPass(ClipperCore& core, int32_t pass)
{
    const int32_t h = core.fftSize() / 2;
    if (h < 1) return;
    float* c = core.ceilingBlock();
    auto value = [c](int32_t k) { return c[2 * k]; };
    auto set = [c](int32_t k, float v) {
        c[2 * k] = v;
        c[2 * k + 1] = v;
    };
    const bool second = core.params().spreadAboveMid && (pass == 2 || pass == 4);
    if (!second) {
        if (pass < 11 || pass > 13) return;
        const float base = static_cast<float>(pass - 3) * 0.1f;
        const float s = orderCorrection(base * base * 0.25f, core.fftOrder());
        const float sigma = 2.0f * s / static_cast<float>(h);
        set(0, std::max(value(0), 0.0f));
        for (int32_t k = 0; k <= h - 2; ++k)
            set(k + 1, std::max(value(k + 1), std::min(s, static_cast<float>(k) * sigma) * value(k)));
        for (int32_t k = h - 1; k >= 1; --k)
            set(k - 1, std::max(value(k - 1), std::min(s, static_cast<float>(k + 1) * sigma) * value(k)));
        return;
    }
    const float s = orderCorrection(static_cast<float>(pass) * 0.125f, core.fftOrder());
    const float sigma = 2.0f * s / static_cast<float>(h);
    const int32_t b0 =
        (static_cast<int32_t>(3000.0f * static_cast<float>(core.fftSize()) / core.sampleRate()) + 4) & ~7;
    if (b0 >= h) return;
    set(b0, std::max(value(b0), -1.0f));
    for (int32_t k = b0; k <= h - 2; ++k)
        set(k + 1, std::max(value(k + 1), std::min(s, static_cast<float>(k - b0) * sigma) * value(k) - 1.0f));
    for (int32_t k = h - 1; k >= b0 + 1; --k)
        set(k - 1, std::max(value(k - 1), std::min(s, static_cast<float>(k - b0 + 1) * sigma) * value(k)));
}

void addHarmonicFloor(float* row, int32_t count)
{
    auto value = [row](int32_t k) { return row[2 * (k < 0 ? -k : k)]; };
    auto smoothed = [&](int32_t j) { return 0.25f * value(j - 1) + 0.5f * value(j) + 0.25f * value(j + 1); };
    for (int32_t k = count - 1; k >= 1; --k) {
        const float v = std::max(value(k), std::max(0.11111111f * smoothed(k / 3), 0.04f * smoothed(k / 5)));
        row[2 * k] = v;
        row[2 * k + 1] = v;
    }
}

}  // namespace velorin
