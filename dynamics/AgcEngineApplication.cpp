// Expansion of decimated gains to every sample, and their application: the
// output gain factor, the limiter the "Limit type" selects ("Normal",
// "Legacy" in a single-sample and a four-sample form, "Traditional"), the
// meters and the gain histograms.
#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/SseMath.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/AgcRowMinimum.h"
#include "dynamics/EngineMath.h"

namespace velorin {

using namespace engine;

// ---- Expansion ----

namespace {

// The least "Limit speed to the future" the peak limiter's step divides by:
// only the wideband compressor's record has a row of it (from 1), the
// others keep their factory 1.
constexpr float kLimitTimeRightFloor = 1.0f;

// a[i] = a[i] * g[i] * gain from 0, eight values a step (the processor
// must have AVX: the same two products per value); returns the index
// reached.
__attribute__((target("avx"))) int32_t applyGainsWide(float* a, const float* g, int32_t n, float gain)
{
    const __m256 s = _mm256_set1_ps(gain);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(a + i,
                         _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(g + i)), s));
    return i;
}

// Linear interpolation by factor d (2, 4, 8 or 16): group k sits at sample
// d k + d / 2; the first and last d / 2 samples hold the end groups.
void expandLinearPlain(float* g, int32_t m, int32_t d)
{
    const float first = g[0];
    const float last = g[m - 1];
    const float inv = 1.0f / static_cast<float>(d);
    for (int32_t k = m - 2; k >= 0; --k) {
        const float a = g[k];
        const float b = g[k + 1];
        float* out = g + d * k + d / 2;
        for (int32_t t = 0; t < d; ++t)
            out[t] = a * (static_cast<float>(d - t) * inv) + b * (static_cast<float>(t) * inv);
    }
    std::fill(g, g + d / 2, first);
    std::fill(g + d * m - d / 2, g + d * m, last);
}

// The same values four samples at a time.
void expandLinearSse(float* g, int32_t m, int32_t d)
{
    const float first = g[0];
    const float last = g[m - 1];
    const float inv = 1.0f / static_cast<float>(d);
    if (d == 2) {
        // Two groups per vector: g[k], (g[k] + g[k+1]) / 2, g[k+1], (g[k+1] + g[k+2]) / 2.
        const __m128 wa = _mm_setr_ps(1.0f, 0.5f, 0.0f, 0.0f);
        const __m128 wb = _mm_setr_ps(0.0f, 0.5f, 1.0f, 0.5f);
        const __m128 wc = _mm_setr_ps(0.0f, 0.0f, 0.0f, 0.5f);
        int32_t k = m - 2;
        for (; k >= 1; k -= 2) {
            const __m128 a = _mm_set1_ps(g[k - 1]);
            const __m128 b = _mm_set1_ps(g[k]);
            const __m128 c = _mm_set1_ps(g[k + 1]);
            const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, wa), _mm_mul_ps(b, wb)), _mm_mul_ps(c, wc));
            _mm_storeu_ps(g + 2 * (k - 1) + 1, v);
        }
        if (k == 0) {
            const float a = g[0];
            const float b = g[1];
            g[1] = a * 1.0f + b * 0.0f;
            g[2] = a * 0.5f + b * 0.5f;
        }
    } else {
        // The weights of the d positions of a group, made once (d is 4, 8
        // or 16).
        alignas(16) float weightA[16];
        alignas(16) float weightB[16];
        for (int32_t t = 0; t < d; ++t) {
            weightA[t] = static_cast<float>(d - t) * inv;
            weightB[t] = static_cast<float>(t) * inv;
        }
        for (int32_t k = m - 2; k >= 0; --k) {
            const __m128 a = _mm_set1_ps(g[k]);
            const __m128 b = _mm_set1_ps(g[k + 1]);
            float* out = g + d * k + d / 2;
            for (int32_t t = 0; t < d; t += 4)
                _mm_storeu_ps(out + t, _mm_add_ps(_mm_mul_ps(a, _mm_load_ps(weightA + t)),
                                                  _mm_mul_ps(b, _mm_load_ps(weightB + t))));
        }
    }
    std::fill(g, g + d / 2, first);
    std::fill(g + d * m - d / 2, g + d * m, last);
}

// Detection type 7, factor 16: a group moves from the smaller of its gain
// and the one before to the smaller of its gain and the one after; the
// guard g[m] = g[m - 1] is set by the caller.
template <bool Sse>
void expandPeak16(float* g, int32_t m)
{
    const float first = g[0];
    for (int32_t k = m - 1; k >= 1; --k) {
        const float a = sseMin(g[k - 1], g[k]);
        const float b = sseMin(g[k], g[k + 1]);
        float* out = g + 16 * k;
        if constexpr (Sse) {
            const __m128 va = _mm_set1_ps(a);
            const __m128 vb = _mm_set1_ps(b);
            for (int32_t t = 0; t < 16; t += 4) {
                const __m128 wa = _mm_setr_ps(
                    static_cast<float>(16 - t) * 0.0625f, static_cast<float>(15 - t) * 0.0625f,
                    static_cast<float>(14 - t) * 0.0625f, static_cast<float>(13 - t) * 0.0625f);
                const __m128 wb = _mm_setr_ps(
                    static_cast<float>(t) * 0.0625f, static_cast<float>(t + 1) * 0.0625f,
                    static_cast<float>(t + 2) * 0.0625f, static_cast<float>(t + 3) * 0.0625f);
                _mm_storeu_ps(out + t, _mm_add_ps(_mm_mul_ps(va, wa), _mm_mul_ps(vb, wb)));
            }
        } else {
            for (int32_t t = 0; t < 16; ++t)
                out[t] = a * (static_cast<float>(16 - t) * 0.0625f) + b * (static_cast<float>(t) * 0.0625f);
        }
    }
    std::fill(g, g + 16, first);
}

}  // namespace

void AgcEngine::expandGains(float* gains, int32_t n)
{
    if (!gains) return;
    n = std::clamp(n, 0, kMaxFftSize);
    const int32_t d = decimator.decimation;
    const int32_t m = n / d;
    const bool sse = useSse.load(std::memory_order_relaxed);
    const bool linear = d == 2 || d == 4 || d == 8 || d == 16;
    if (m >= 1 && detect.detectionMode == 7 && d == 16) {
        gains[m] = gains[m - 1];
        if (sse)
            expandPeak16<true>(gains, m);
        else
            expandPeak16<false>(gains, m);
    } else if (m >= 1 && detect.detectionMode != 7 && linear) {
        if (sse)
            expandLinearSse(gains, m, d);
        else
            expandLinearPlain(gains, m, d);
    } else {
        for (int32_t i = n - 1; i >= 1; --i) gains[i] = gains[i >> decimator.decimationShift];
    }
}

void AgcEngine::expandGainsIfEnabled(float* gains, int32_t n)
{
    if (decimator.decimated) expandGains(gains, n);
}

// ---- Application ----

void AgcEngine::resetGainHistograms()
{
    for (int32_t c = 0; c < kChannels; ++c) {
        std::fill(std::begin(meters.histogramCount[c]), std::end(meters.histogramCount[c]), 0u);
        meters.histogramTotal[c] = 0;
        meters.medianUpdateCounter[c] = 0;
        meters.medianGain[c] = 0.0f;
    }
}

namespace {

// "Normal (infinite ratio)": straight ramps down to each peak and up after it.
void limitNormal(float* q, const float* x, const float* w, float c, float step, float stepRight, int32_t n)
{
    for (int32_t i = n - 1; i >= 0; --i) {
        const float need = std::min(1.0f, c * w[i] / std::max(1.0f, std::fabs(x[i])));
        q[i] = i == n - 1 ? need : std::min(need, q[i + 1] + step);
    }
    for (int32_t i = 1; i < n; ++i) q[i] = std::min(std::min(q[i], 1.0f), q[i - 1] + stepRight);
}

// "Legacy": the hold f of the last peak and the ramp position k since it.
struct LegacyHold {
    float f;
    int32_t k;

    // The gain of a sample: the ramp's value at k between f and 1, or a new
    // hold when the sample peaks above the limit wc (c weighted).
    float next(float x, float wc, const float* ramp)
    {
        const float l = (1.0f - f) * ramp[k] + f;
        const float ax = std::fabs(x);
        if (ax * l > wc) {
            f = wc / ax;
            k = 0;
            return f;
        }
        ++k;
        return l;
    }
};

// One sample at a time, backward then forward.
void peakLimitBackward(int32_t n, int32_t k0, const float* w, const float* x, const float* ramp, float* q,
                       float c)
{
    LegacyHold hold{1.0f, k0};
    for (int32_t i = n - 1; i >= 0; --i) q[i] = hold.next(x[i], w[i] * c, ramp);
}

void peakLimitForward(int32_t n, int32_t k0, const float* w, const float* x, const float* ramp, float* q,
                      float c, float* out)
{
    LegacyHold hold{1.0f, k0};
    for (int32_t i = 0; i < n; ++i) {
        q[i] = std::min(q[i], hold.next(x[i], w[i] * c, ramp));
        out[i] *= q[i];
    }
}

// "Legacy", four samples at a time: one peak test per group against the
// group's largest weighted level (v = 1 / w).
void peakLimitBackwardQuad(int32_t n, int32_t k0, const float* v, const float* x, const float* rampQuad,
                           float* q, float c)
{
    float f = 1.0f;
    int32_t k = k0;
    for (int32_t g = n / 4 - 1; g >= 0; --g) {
        const int32_t i = 4 * g;
        float top = 0.0f;
        for (int32_t t = 0; t < 4; ++t) top = std::max(top, std::fabs(x[i + t] * v[i + t]));
        // rampQuad[k .. k + 3] holds the ramp of positions i + 3, ..., i in group order.
        const float lFirst = (1.0f - f) * rampQuad[k] + f;  // position i, the farthest from the last peak
        if (top * lFirst > c) {
            f = c / top;
            k = 0;
            for (int32_t t = 0; t < 4; ++t) q[i + t] = f;
        } else {
            for (int32_t t = 0; t < 4; ++t) q[i + t] = (1.0f - f) * rampQuad[k + t] + f;
            k += 4;
        }
    }
}

void peakLimitForwardQuad(int32_t n, int32_t k0, const float* v, const float* x, const float* ramp, float* q,
                          float c, float* out)
{
    float f = 1.0f;
    int32_t k = k0;
    for (int32_t g = 0; g < n / 4; ++g) {
        const int32_t i = 4 * g;
        float top = 0.0f;
        for (int32_t t = 0; t < 4; ++t) {
            const float l = (1.0f - f) * ramp[k + t] + f;
            q[i + t] = std::min(q[i + t], l);
            out[i + t] *= q[i + t];
            top = std::max(top, std::fabs(x[i + t] * v[i + t]));
        }
        const float lLast = (1.0f - f) * ramp[k + 3] + f;
        if (top * lLast > c) {
            f = c / top;
            k = 0;
        } else {
            k += 4;
        }
    }
}

}  // namespace

float AgcEngine::outputGain() const
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    float gain = s.thresholdFactor * coef.chainGain * thresholdTrimOf(sub) * sub.bandOutputLevel *
                 sub.outputTrim;
    if (s.lowLevelBoostMode) gain *= s.boostMaxGain;
    return gain;
}

void AgcEngine::applyGains(float* audio, int32_t ch, bool mirrorToNext, bool metersOnly)
{
    if (!audio || ch < 0 || ch >= kChannels) return;
    meters.stageGainTotal = detectorScale(*settings->subSettings) * outputGain();
    histogramEntry(ch, mirrorToNext, applyChannelGains(audio, ch, mirrorToNext, metersOnly));
}

float AgcEngine::applyChannelGains(float* audio, int32_t ch, bool mirrorToNext, bool metersOnly)
{
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    const int32_t n = std::min(fftSize(), kMaxFftSize);
    float* a = audio + ch * kRow;
    const float* g = (channelState.useAltGains[ch] && scratch.altGains) ? scratch.altGains + ch * kRow
                                                                        : tables.gainArrays + ch * kRow;
    float* q = scratch.detectorBuffer ? scratch.detectorBuffer + ch * kRow : nullptr;

    // 1. Output gain factor.
    const float gain = outputGain();

    const int32_t type = s.limitType;
    const bool limiter = detect.limiterActive && type >= 0 && type <= 3 && type != 2 && q;
    const int32_t h = std::max(geometry.overlap, 0) / 2;
    const int32_t lo = std::min(h, n);
    const int32_t hi = std::max(n - h, lo);
    // The smallest of g (or of g q) over the middle range.
    auto smallest = [&](const float* times) { return rowMinimum(g, times, lo, hi); };
    float minLimited = 1.0f;
    if (type == 3 && limiter && !metersOnly) {
        // 5. "Traditional limiter".
        auto coefficient = [&](float ms) {
            const float p = std::pow(10.0f, 300.0f / (std::max(1.0f, sampleRate()) * ms));
            return p <= 1.999f ? p - 1.0f : 0.999f;
        };
        const float ka = coefficient(s.limitAttackMs);
        const float kr = coefficient(s.limitReleaseMs);
        const float limit = coef.limiterReference * s.limitOffset;
        const float* u = decimator.decimated
                             ? scratch.limiterGains
                             : (tables.rmsWindowActive ? scratch.auxLevels : scratch.detectorBuffer);
        if (u) {
            u += ch * kRow;
            float& state = bandState.committedState[0][ch][kLimiterStateSlot];
            float y = state;
            const int32_t commitSample = geometry.commitPos << decimator.decimationShift;
            minLimited = 1.0f;
            for (int32_t i = 0; i < n; ++i) {
                if (i == commitSample) state = y;
                const float need = limit / u[i];
                const float r = y / need;
                if (r > 1.0f)
                    y = std::max(std::min(y, need),
                                 y / (1.0f + std::min(1.0f, ka * (r * 0.5f) * (r * 0.5f))));
                else
                    y = std::min(y + kr, 1.0f);
                a[i] *= gain * std::min(g[i], y);
                minLimited = std::min(minLimited, y);
            }
        }
    } else if (metersOnly) {
        // 6. Meters only.
        if (limiter) minLimited = smallest(q);
    } else {
        // 3. Application.
        int32_t i = wideRegistersAvailable() ? applyGainsWide(a, g, n, gain) : 0;
        for (; i < n; ++i) a[i] = a[i] * g[i] * gain;
        if (limiter && (type == 0 || type == 1)) {
            // 4. Peak limiter of types 0 and 1.
            const float c = sub.limitLevel * sub.bandOutputLevel * sub.outputTrim * inputs.inReleaseScale;
            const float* x = a;
            const FkFftSpec32* spec = fftSpec(fftOrder());
            uint8_t* fftWork = workPointer(ch) ? workPointer(ch) : workPointer(0);
            if (inputs.lowCutHz > 0.0f && scratch.auxLevels && spec && fftWork) {
                float* copy = scratch.auxLevels + ch * kRow;
                fkFftFwdRToCCS32(a, copy, spec, fftWork);
                applyLowCut(copy, fftSize(), inputs.lowCutHz, sampleRate(), overlapLength());
                fkFftInvCCSToR32(copy, copy, spec, fftWork);
                x = copy;
            }
            if (type == 0) {
                const float step = 1.0f / atLeast(0.002f * sampleRate() * s.limitTimeMs, 1.0f);
                const float stepRight = step / atLeast(s.limitTimeRight, kLimitTimeRightFloor);
                limitNormal(q, x, geometry.peakWeightInverse, c, step, stepRight, n);
                for (int32_t i = 0; i < n; ++i) a[i] *= q[i];
            } else if (useSse.load(std::memory_order_relaxed) && n >= 4) {
                peakLimitBackwardQuad(n, tables.limitRampLength, geometry.peakWeight, x, tables.limitRampQuad,
                                      q, c);
                peakLimitForwardQuad(n, tables.limitRampLength, geometry.peakWeight, x, tables.limitRamp, q,
                                     c, a);
            } else {
                peakLimitBackward(n, tables.limitRampLength, geometry.peakWeightInverse, x, tables.limitRamp,
                                  q, c);
                peakLimitForward(n, tables.limitRampLength, geometry.peakWeightInverse, x, tables.limitRamp,
                                 q, c, a);
            }
            minLimited = smallest(q);
        }
    }

    // 7. Smallest gain over the middle range.
    const float minGain = smallest(nullptr);

    // 8. Meters.
    const bool llb = s.lowLevelBoostMode != 0;
    float base = 1.0f;
    if (coef.extraBandsFlag && !llb && !s.secondGainPath)
        base = channelState.centreGain[ch];
    else if (!llb)
        base = minGain / channelState.extraMidRatio[ch];
    if (!llb)
        meters.reportedGain[ch] = detect.forceSymRms
                                      ? base / channelState.limitMidRatio[ch]
                                      : base / (channelState.limitMidRatio[ch] * bandCoef.windowRatio[0]);
    if (!detect.forceSymRms) {
        const float u = bandState.unityFactor[std::clamp((coef.bandCount - 1) / 2, 0, kBands - 1)][ch];
        meters.heldMinGain[ch] = meters.heldMinReset[ch] ? std::min(u, 1.0f)
                                                         : std::min(u, meters.heldMinGain[ch]);
        meters.heldMinReset[ch] = 0;
    }
    float applied = 1.0f;
    if (detectorKind(sub) != 3) {
        applied = std::min(minLimited, minGain);
        if (!detect.forceSymRms && s.windowPerBand) applied /= bandCoef.windowRatio[0];
    }
    if (coef.extraBandsFlag && !s.secondGainPath) applied *= 1.05f;
    meters.minAppliedGain[ch] = applied;
    const int32_t next = ch + 1;
    if (mirrorToNext && next < kChannels) {
        meters.reportedGain[next] = meters.reportedGain[ch];
        meters.minAppliedGain[next] = meters.minAppliedGain[ch];
    }
    return g[n / 2];
}

void AgcEngine::histogramEntry(int32_t ch, bool mirrorToNext, float centre)
{
    // 9. and 10. One histogram entry of the centre gain, dithered.
    const int32_t next = ch + 1;
    const bool mirror = mirrorToNext && next < kChannels;
    meters.histogramSeed = meters.histogramSeed * 214013u + 2531011u;
    const float r = static_cast<float>((meters.histogramSeed >> 16) & 32767u) / 32768.0f;
    const int32_t bin = truncatedIn(256.0f * centre + r, 0, kHistogramBins - 1);
    ++meters.histogramCount[ch][bin];
    ++meters.histogramTotal[ch];
    if (mirror) {
        ++meters.histogramCount[next][bin];
        ++meters.histogramTotal[next];
    }
}

}  // namespace velorin
