// The level detector: one channel of a block becomes the engine's detector
// signal (side-chain weighting and low cut in the spectrum, overlap sum,
// rectification, the carry limiter, decimation, RMS smoothing), with the
// per-band bookkeeping of the band loops (threshold changes, low-level
// boost, low-level meters).
#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "core/FftSpecs.h"
#include "dynamics/AgcDetectorLoops.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/AgcEngineFieldRows.h"
#include "dynamics/AgcRmsWindow.h"
#include "dynamics/EngineMath.h"
#include "dynamics/SpectrumBinWeights.h"
#include "platform/VectorForms.h"

namespace velorin {

using namespace engine;

namespace {

// The range and the release boost of the low-level step. The AGC's bands
// (the symmetric AGC) take their sudden drop protection while it is on:
// the boost starts below "Start speedup below" and is full at and below
// "Maximum speedup below", where the release limit is "Speedup (of Max
// Speed)" times its own, each value held by its row of the AGC's band
// table. Otherwise the engine's weighted-level values.
struct LowLevelRange {
    bool on;
    float high;
    float low;
    float boost;
};

LowLevelRange lowLevelRange(const AgcEngineSettings& s)
{
    if (s.symmetricAgc && readField(s.suddenDropOn))
        return {true, readInRowOf<kAgcSuddenDropStartRow, &AgcEngineSettings::suddenDropThreshold>(s),
                readInRowOf<kAgcSuddenDropFullRow, &AgcEngineSettings::suddenDropThresholdEnd>(s),
                readInRowOf<kAgcSuddenDropSpeedupRow, &AgcEngineSettings::suddenDropRelativeSpeedup>(s)};
    return {s.weightedLevelOn != 0, s.rangeHigh, s.rangeLow, s.rangePower};
}

// The input value at i, eight, four or one at a time: with a scale, v[i]
// times the scale, also stored in x[i] (v may be x); without, v[i].
__attribute__((target("avx"))) inline __m256 scaledInputEight(float* x, const float* v, const float* scale,
                                                              __m256 scale8, int32_t i)
{
    __m256 vi = _mm256_loadu_ps(v + i);
    if (scale) {
        vi = _mm256_mul_ps(vi, scale8);
        _mm256_storeu_ps(x + i, vi);
    }
    return vi;
}

inline __m128 scaledInputFour(float* x, const float* v, const float* scale, __m128 scale4, int32_t i)
{
    __m128 vi = _mm_loadu_ps(v + i);
    if (scale) {
        vi = _mm_mul_ps(vi, scale4);
        _mm_storeu_ps(x + i, vi);
    }
    return vi;
}

inline float scaledInput(float* x, const float* v, const float* scale, int32_t i)
{
    float vi = v[i];
    if (scale) {
        vi *= *scale;
        x[i] = vi;
    }
    return vi;
}

// The window loops eight values a step, from i up to the last whole step,
// each value with the four-value loop's operations; they return the index
// reached. Below the overlap.
__attribute__((target("avx"))) int32_t overlapLevelsWide(float* x, const float* v, const float* w,
                                                         const float* carried, float* y, const float* scale,
                                                         int32_t i, int32_t end)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 scale8 = _mm256_set1_ps(scale ? *scale : 1.0f);
    for (; i + 8 <= end; i += 8) {
        const __m256 vi = scaledInputEight(x, v, scale, scale8, i);
        const __m256 t = _mm256_add_ps(_mm256_mul_ps(vi, _mm256_loadu_ps(w + i)),
                                       _mm256_loadu_ps(carried + i));
        _mm256_storeu_ps(y + i, _mm256_and_ps(t, magnitude));
    }
    return i;
}

// Past the overlap: the carried row takes v w, y = |v tail|.
__attribute__((target("avx"))) int32_t tailLevelsWide(float* x, const float* v, const float* w,
                                                      const float* tail, float* ob, float* y,
                                                      const float* scale, int32_t i, int32_t end)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 scale8 = _mm256_set1_ps(scale ? *scale : 1.0f);
    for (; i + 8 <= end; i += 8) {
        const __m256 vi = scaledInputEight(x, v, scale, scale8, i);
        _mm256_storeu_ps(ob + i, _mm256_mul_ps(vi, _mm256_loadu_ps(w + i)));
        _mm256_storeu_ps(y + i, _mm256_and_ps(_mm256_mul_ps(vi, _mm256_loadu_ps(tail + i)), magnitude));
    }
    return i;
}

}  // namespace

void overlapLevels(float* x, const float* v, const float* w, const float* carried, float* y,
                   const float* scale, int32_t o, bool wide)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 scale4 = _mm_set1_ps(scale ? *scale : 1.0f);
    int32_t i = wide ? overlapLevelsWide(x, v, w, carried, y, scale, 0, o) : 0;
    for (; i + 4 <= o; i += 4) {
        const __m128 vi = scaledInputFour(x, v, scale, scale4, i);
        const __m128 t = _mm_add_ps(_mm_mul_ps(vi, _mm_loadu_ps(w + i)), _mm_loadu_ps(carried + i));
        _mm_storeu_ps(y + i, _mm_and_ps(t, magnitude));
    }
    for (; i < o; ++i) {
        const float vi = scaledInput(x, v, scale, i);
        y[i] = std::fabs(vi * w[i] + carried[i]);
    }
}

void tailLevels(float* x, const float* v, const float* w, const float* tail, float* ob, float* y,
                const float* scale, int32_t from, int32_t end, bool wide)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 scale4 = _mm_set1_ps(scale ? *scale : 1.0f);
    int32_t i = wide ? tailLevelsWide(x, v, w, tail, ob, y, scale, from, end) : from;
    for (; i + 4 <= end; i += 4) {
        const __m128 vi = scaledInputFour(x, v, scale, scale4, i);
        _mm_storeu_ps(ob + i, _mm_mul_ps(vi, _mm_loadu_ps(w + i)));
        _mm_storeu_ps(y + i, _mm_and_ps(_mm_mul_ps(vi, _mm_loadu_ps(tail + i)), magnitude));
    }
    for (; i < end; ++i) {
        const float vi = scaledInput(x, v, scale, i);
        ob[i] = vi * w[i];
        y[i] = std::fabs(vi * tail[i]);
    }
}

void applyLowCut(float* spectrum, int32_t fftSize, float cutHz, float sampleRate, int32_t subBlockLength)
{
    const float c = std::min(102.4f / static_cast<float>(subBlockLength), 0.5f);
    float p = cutHz * static_cast<float>(fftSize) / sampleRate;
    int32_t k0 = 0;
    float g = 1.0f;
    if (p >= 0.5f) {
        p -= 0.5f;
        k0 = truncatedIn(p, 0, fftSize / 2);
        const float f = p - static_cast<float>(k0);
        g = std::min(1.0f, 1.1f + f * (c - 1.0f));
    } else if (!(p < 0.5f)) {
        return;  // a NaN cut: nothing to do
    }
    for (int32_t k = std::min(k0, fftSize / 2); k >= 0; --k) {
        spectrum[2 * k] *= g;
        spectrum[2 * k + 1] *= g;
        g *= c;
    }
}

void AgcEngine::filterBands(float* input, float* output, int32_t ch)
{
    if (ch < 0 || ch >= kChannels || !input || !output) return;
    trackBandThresholds(ch);
    detectLevels(input, output, ch);
    lowLevelBoost(output, ch);
}

void AgcEngine::trackBandThresholds(int32_t ch)
{
    if (ch < 0 || ch >= kChannels) return;
    // 1. Band threshold tracking.
    const int32_t n = coef.bandCount + coef.extraBands;
    if (!detect.forceSymRms) {
        const int32_t total = std::min(n + coef.extraBandsFlag, kBands);
        for (int32_t b = 0; b < total; ++b) {
            const float thr = (coef.extraBandsFlag && b == n) ? bandCoef.thresholdTimesN[n - 2]
                                                              : bandCoef.thresholdTimesN[b];
            if (b >= 1 && !bandState.bandWasActive[b][ch])
                bandState.gainState[b][ch] = bandState.gainState[b - 1][ch];
            float& stored = bandState.lastBandThreshold[b][ch];
            if (!sameBits(thr, stored)) {
                if (stored == 0.0f) {
                    stored = thr;
                } else {
                    const float ratio = thr / std::max(stored, 0.0001f);
                    stored = thr;
                    bandState.gainState[b][ch] *= ratio;
                    if (ratio < 0.9f || ratio > 1.1f) bandCoef.attackRateWork[b] *= 0.01f;
                }
            }
        }
        for (int32_t b = 0; b < kBands; ++b) bandState.bandWasActive[b][ch] = b < total ? 1 : 0;
    }
}

void AgcEngine::detectLevels(float* input, float* output, int32_t ch)
{
    if (ch < 0 || ch >= kChannels || !input || !output) return;
    const AgcEngineSettings& s = *settings;
    const AgcEngineSubSettings& sub = *s.subSettings;
    const int32_t length = std::clamp(geometry.blockLength, 0, kRow);
    const int32_t o = std::clamp(geometry.overlap, 0, length);
    const int32_t hop = length - o;
    const int32_t shift = decimator.decimationShift;
    const int32_t ld = length >> shift;
    float* x = input + ch * kRow;
    float* det = output + ch * kRow;
    float* y = (tables.rmsWindowActive && scratch.auxLevels) ? scratch.auxLevels + ch * kRow : det;

    // 2. Overlap reset on a new hop.
    float* ob = channelState.overlapBuffer[ch];
    if (channelState.overlapHop[ch] != hop) {
        channelState.overlapHop[ch] = hop;
        std::fill(ob, ob + length, 0.0f);
    }

    // 3. Input scale.
    const float scale = s.variantModifier ? 1.0f : detectorScale(sub);

    // 4. to 6. Side-chain filter in the spectrum.
    const bool weighted = sub.bs1770Head || sub.bs1770Bass || sub.bs1770Both || sub.sidechainEqOn;
    const FkFftSpec32* spec = fftSize() <= kMaxFftSize ? fftSpec(fftOrder()) : nullptr;
    uint8_t* work = workPointer(ch);
    const bool spectral = (weighted || inputs.lowCutHz > 0.0f) && spec && work;
    if (spectral) {
        fkFftFwdRToCCS32(x, y, spec, work);
        const int32_t bins = halfSize();
        if (weighted) {
            weightBins<true>(y, tables.sidechainWeights, scale, bins + 1);
        } else if (scale != 1.0f) {
            for (int32_t k = 0; k < 2 * bins + 2; ++k) y[k] *= scale;
        }
        if (inputs.lowCutHz > 0.0f) applyLowCut(y, fftSize(), inputs.lowCutHz, sampleRate(), overlapLength());
        fkFftInvCCSToR32(y, y, spec, work);
    }

    // 7. Windowing, overlap and rectification; the input leaves scaled.
    // Without the spectrum and the overlap flag the loops below read the
    // input itself, and scale it as they go (each value once, as here).
    const bool scaleInLoop = !spectral && !geometry.overlapFlag;
    if (!scaleInLoop)
        for (int32_t i = 0; i < length; ++i) x[i] *= scale;
    const float* v = spectral ? y : x;
    auto carried = [&](int32_t i) { return i + hop < length ? ob[i + hop] : 0.0f; };
    if (geometry.overlapFlag) {
        const int32_t m = std::min(std::max(hop, o), length);
        for (int32_t i = 0; i < m; ++i) {
            const float t = v[i] * geometry.synthesisWindow[i] + carried(i);
            ob[i] = t;
            y[i] = std::fabs(t * geometry.overlapOutputWindow[i]);
        }
        for (int32_t i = m; i < length; ++i) {
            const float t = v[i] * geometry.synthesisWindow[i];
            ob[i] = t;
            y[i] = std::fabs(t * geometry.overlapOutputWindow[i]);
        }
    } else {
        // Below the overlap every position has its carried value (i + hop <
        // length).
        const bool wide = wideRegistersAvailable();
        const float* scaleOrNull = scaleInLoop ? &scale : nullptr;
        overlapLevels(x, v, geometry.synthesisWindow, ob + hop, y, scaleOrNull, o, wide);
        tailLevels(x, v, geometry.synthesisWindow, geometry.tailWindow, ob, y, scaleOrNull, o, length, wide);
    }

    // 8. Carry limiter: level above the limit is spent on later samples.
    if (coef.stopLevel > 1.25f) {
        const float c = coef.stopLevel;
        float a = 0.0f;
        for (int32_t i = 0; i < length; ++i) {
            const float ci = i < o ? c : c * geometry.clipShapeTable[i];
            const float vi = y[i];
            y[i] = std::min(vi + a, ci);
            a = std::max(a - std::max(c - vi, 0.0f), std::max(vi - ci, 0.0f));
        }
    }

    // 9. Decimation.
    if (decimator.decimated) {
        if (coef.limitTypeCopy == 3 && scratch.limiterGains)
            std::copy(y, y + length, scratch.limiterGains + ch * kRow);
        const int32_t d = decimator.decimation;
        const int32_t mode = detect.detectionMode;
        const bool peak = mode == 7;
        const bool mean = mode == 1 || mode == 4 || mode == 8;
        const bool rms = mode == 5 || mode == 6 || mode == 9;
        if (rms) {
            rmsDecimate(y, length, d, shift, decimator.decimationScale, wideRegistersAvailable());
        } else if (peak || mean) {
            for (int32_t s0 = 0; s0 < length; s0 += d) {
                const int32_t end = std::min(s0 + d, length);
                float value = 0.0f;
                if (peak) {
                    for (int32_t i = s0; i < end; ++i) value = std::max(value, y[i]);
                } else {
                    for (int32_t i = s0; i < end; ++i) value += y[i];
                    value *= decimator.decimationScale;
                }
                y[s0 >> shift] = value;
            }
        }
    }

    // 10. RMS smoothing, at every step-th position, interpolated between.
    if (tables.rmsWindowActive && y != det) {
        const int32_t kw = tables.rmsHalfWidth;
        const int32_t step = std::min(kw / 64 + 1, 24);
        rmsWindowPoints(y, tables.blockWeighting, tables.rmsWindow, tables.rmsWindowNorm, det, ld, kw, step,
                        wideRegistersAvailable());
        const float inv = 1.0f / static_cast<float>(step);
        for (int32_t j = 0; j < ld; j += step) {
            const float a = det[j];
            const float b = j + step < ld ? det[j + step] : a;
            for (int32_t m = 1; m < step && j + m < ld; ++m) {
                const float t = static_cast<float>(m) * inv;
                det[j + m] = a * (1.0f - t) + b * t;
            }
        }
    }
}

void AgcEngine::lowLevelBoost(float* output, int32_t ch)
{
    if (detect.forceSymRms || ch < 0 || ch >= kChannels || !output) return;
    const AgcEngineSettings& s = *settings;
    const int32_t length = std::clamp(geometry.blockLength, 0, kRow);
    const int32_t ld = length >> decimator.decimationShift;
    const int32_t n = coef.bandCount + coef.extraBands;
    const float* y = (tables.rmsWindowActive && scratch.auxLevels) ? scratch.auxLevels + ch * kRow
                                                                   : output + ch * kRow;

    // 11. Low-level boost of the bands whose level lies below their range.
    float depth0 = 0.0f;
    bool low0 = false;
    const LowLevelRange range = lowLevelRange(s);
    if (range.on) {
        float num = 0.0f;
        float den = 0.0f;
        for (int32_t i = 0; i < ld; ++i) {
            num += tables.blockWeighting[i] * y[i] * y[i];
            den += tables.blockWeighting[i];
        }
        const float q = num / den;
        const float g1 = range.high;
        const float g2 = std::min(range.low, g1);
        const float boost = range.boost;
        const bool hold = s.symmetricAgc || s.variantModifier;
        for (int32_t b = 0; b < std::min(n, kBands); ++b) {
            const float p = bandState.committedState[b][ch][kSmoothGain];
            const float lambda = std::sqrt(p * q) / bandState.gainState[b][ch];
            if (!(lambda < g1)) continue;
            const float u = g1 <= range.low ? 1.0f : 1.0f - std::max((lambda - g2) / (g1 - g2), 0.0f);
            if (b == 0) {
                low0 = true;
                depth0 = u;
            }
            if (hold) {
                bandCoef.bandLevelFactors[b] = 1.0f + (boost - 1.0f) * u;
                bandState.gainState[b][ch] /= std::max(p / bandState.committedState[b][ch][kLastCurvePow],
                                                       1.0f);
                bandCoef.holdCoefWork[b] = bandCoef.releaseWeightRiseWork[b] = 1.0f;
            } else if (b < coef.bandCount / 2) {
                bandCoef.bandLevelFactors[b] = b == 1 ? 1.0f + 0.5f * (boost - 1.0f) * u
                                                      : 1.0f + (boost - 1.0f) * u;
            } else {
                bandCoef.bandLevelFactors[b] = 1.0f;
            }
        }
    }

    // 12. Low-level meters.
    const float d = low0 ? depth0 : 0.0f;
    if (channelState.meterLowLevelRestart[ch]) {
        channelState.meterLowLevelMax[ch] = channelState.meterLowCoupledMax[ch] = d;
    } else {
        const float v0 = std::max(d, channelState.meterLowLevelMax[ch].load());
        channelState.meterLowLevelMax[ch] = channelState.meterLowCoupledMax[ch] = v0;
    }
}

}  // namespace velorin
