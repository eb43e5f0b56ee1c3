// The highs generator's frame step: the spacing of the input's spectral
// peaks sets the width of a peak-hold envelope that limits the generated
// spectrum, which then keeps only what exceeds the input, capped by the
// input one octave below.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {

using namespace spectral_worker;

namespace {

// Lanes k = 0 .. 3 of the peak of the log powers over the windows of
// scales l + k at bin i: the peak of scale l - 1 (`below`, broadcast) and
// of the k + 1 values from logPower[i + l - 1] (the log powers are at least
// +0 and never NaN, so the order of the maxima does not matter).
inline __m128 scalePeaks(const float* from, __m128 below)
{
    __m128 v = _mm_loadu_ps(from);
    v = _mm_max_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)));
    v = _mm_max_ps(v, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)));
    return _mm_max_ps(v, below);
}

}  // namespace

// The curve of scale l at bin i is the peak of logPower[i .. i + l - 1]
// (zero from nb up): eight scales at a time, four per vector, each lane
// adding its own differences in bin order from +0 (a lane adds +0 before
// its first bin).
void spectral_worker::scaleVariations(float* logPower, int32_t nb, float* peak, float* variation)
{
    for (int32_t i = nb; i < nb + kVariationPadding; ++i) logPower[i] = 0.0f;
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    for (int32_t i = 0; i < nb; ++i) peak[i] = 0.0f;
    for (int32_t l = 1; l <= kVariationScales; l += 8) {
        __m128 tv0 = _mm_setzero_ps();
        __m128 tv1 = _mm_setzero_ps();
        if (l < nb) {
            __m128 prev0 = scalePeaks(logPower + 2 * l - 1, _mm_set1_ps(peak[l]));
            __m128 prev1 = scalePeaks(logPower + 2 * l + 3, _mm_shuffle_ps(prev0, prev0, 0xFF));
            _mm_store_ss(peak + l, _mm_shuffle_ps(prev1, prev1, 0xFF));
            for (int32_t i = l + 1; i < nb; ++i) {
                const __m128 cur0 = scalePeaks(logPower + i + l - 1, _mm_set1_ps(peak[i]));
                const __m128 cur1 = scalePeaks(logPower + i + l + 3, _mm_shuffle_ps(cur0, cur0, 0xFF));
                _mm_store_ss(peak + i, _mm_shuffle_ps(cur1, cur1, 0xFF));
                // Lane k of the first vector counts from bin l + k + 1 on,
                // of the second from l + 4 + k + 1.
                const __m128 on0 = _mm_castsi128_ps(_mm_cmplt_epi32(lanes, _mm_set1_epi32(i - l)));
                const __m128 on1 = _mm_castsi128_ps(_mm_cmplt_epi32(lanes, _mm_set1_epi32(i - l - 4)));
                tv0 = _mm_add_ps(tv0, _mm_and_ps(_mm_and_ps(_mm_sub_ps(cur0, prev0), absMask), on0));
                tv1 = _mm_add_ps(tv1, _mm_and_ps(_mm_and_ps(_mm_sub_ps(cur1, prev1), absMask), on1));
                prev0 = cur0;
                prev1 = cur1;
            }
        }
        alignas(16) float tv[8];
        _mm_store_ps(tv, tv0);
        _mm_store_ps(tv + 4, tv1);
        for (int32_t k = 0; k < 8 && l + k <= kVariationScales; ++k)
            variation[l + k] = std::sqrt(static_cast<float>(l + k)) * tv[k];
    }
}


void spectral_worker::scaleVariationsPlain(const float* logPower, int32_t nb, int32_t a, float* peak,
                                           float* variation)
{
    for (int32_t l = 1; l <= kVariationScales; ++l) {
        const int32_t count = std::min(l + nb, a) - l;
        for (int32_t m = 0; m < count; ++m) {
            const float added = m + l <= nb - 1 ? logPower[m + l] : 0.0f;
            peak[m + 1] = l == 1 ? added : std::max(peak[m + 1], added);
        }
        float tv = 0.0f;
        for (int32_t i = l + 1; i <= nb - 1; ++i) tv += std::fabs(peak[i] - peak[i - 1]);
        variation[l] = std::sqrt(static_cast<float>(l)) * tv;
    }
}

void spectral_worker::limitCurvePass(const float* analysis, const float* reference, const float* shaped,
                                     float* limit, float* boost, int32_t a, int32_t width, float cap)
{
    const int32_t half = width / 2;
    float hold = 1.0f;
    // The octave sum of the boost, kept for the next bin: it often covers
    // the same bins (each bound moves every other bin).
    int32_t sumFrom = -1;
    int32_t sumTo = -1;
    float octaveSum = 1.0f;
    // The window sums and peak of one bin, added in bin order from lo.
    struct Window {
        float sumLimited = 1.0f;
        float sumAnalysis = 1.0f;
        float peak = 1.0f;
        void add(float limited, float analysisValue)
        {
            sumLimited += limited;
            sumAnalysis += analysisValue;
            peak = std::max(peak, std::max(limited, analysisValue));
        }
    };
    auto finish = [&](int32_t m, const Window& w) {
        if (boost) {
            const int32_t lo2 = std::max(0, m - width) / 2;
            const int32_t m2 = m / 2;
            float ratio = 1.0f;
            if (lo2 < m2) {
                if (lo2 != sumFrom || m2 != sumTo) {
                    octaveSum = 1.0f;
                    for (int32_t j = lo2; j < m2; ++j) octaveSum += reference[j];
                    sumFrom = lo2;
                    sumTo = m2;
                }
                ratio = 2.0f * w.sumLimited / octaveSum;
            }
            ratio = std::min(ratio, 1.0f);
            boost[m] = ratio >= 0.75f ? 4.0f * ratio - 2.0f : 1.0f;
        }
        limit[m] = std::min(1.0f, (std::min(std::max(2.0f * analysis[m], w.peak), cap) + 1.0f) /
                                      (1.0f + shaped[m]));
        hold = std::max(std::min(hold, w.sumLimited), w.sumAnalysis);
        if (m >= half) limit[m - half] *= std::min(1.0f, hold / w.sumLimited);
    };
    // Each bin's window is summed in two parts: the bins the previous bin's
    // step leaves unchanged (it writes limit[m - 1] and rescales
    // limit[m - 1 - half]) while that step is still on its way, the rest
    // after it. Each window keeps its order of additions, so the results
    // are those of one bin at a time, and only the last half + 1 additions
    // of a window wait for the bin before.
    Window next;
    int32_t nextFrom = 0;
    for (int32_t m = 0; m < a; ++m) {
        Window w = next;
        const int32_t from = nextFrom;
        if (m + 1 < a) {
            const int32_t lo1 = std::max(0, m + 1 - width);
            const int32_t split = std::max(lo1, m - half);
            next = Window();
            for (int32_t j = lo1; j < split; ++j) next.add(limit[j] * reference[j], analysis[j]);
            nextFrom = split;
        }
        for (int32_t j = from; j < m; ++j) w.add(limit[j] * reference[j], analysis[j]);
        finish(m, w);
    }
    const float v = limit[std::max(0, a - half - 1)];
    for (int32_t k = std::max(0, a - half); k <= a; ++k) limit[k] = v;
}

void SpectralWorker::frameMagnitudes(const float* x, const float* y, int32_t n, int32_t split, int32_t ch)
{
    float* an = analysisMagnitude[ch];
    float* ref = referenceMagnitude[ch];
    float* sh = shapedMagnitude[ch];
    for (int32_t k = 0; k < n; ++k) {
        an[k] = refinedMagnitude(x[2 * k], x[2 * k + 1]);
        sh[k] = refinedMagnitude(y[2 * k], y[2 * k + 1]);
        ref[k] = k < split ? an[k] : sh[k];
    }
}

void SpectralWorker::limitToEnvelope(const float* x, float* y, int32_t a, float* limit, float* boost,
                                     int32_t ch)
{
    const float fs = sampleRate;
    // A limit at or above half the rate (or below 0) would index past the
    // power spectrum: nb stays within 0 .. a.
    const int32_t nb = analysisBinCount(analysisLimitHz, a, fs);
    float* power = powerSpectrum[ch];
    float* variation = scaleVariation[ch];
    // The log of the peak over a window is the peak of the logs (the map
    // is monotonic), and the window of scale l is that of scale l - 1 and
    // one bin more.
    float* logPower = shapedMagnitude[ch];  // written again below
    for (int32_t i = 0; i < nb; ++i) {
        power[i] = x[2 * i] * x[2 * i] + x[2 * i + 1] * x[2 * i + 1];
        logPower[i] = std::log(std::max(1.0f, std::sqrt(power[i])));
    }
    scaleVariations(logPower, nb, logPeakSpectrum[ch], variation);

    float num = 0.0f;
    float den = 0.0f;
    for (int32_t j = 1; j < kVariationScales; ++j) {
        const float q = std::max(variation[j], 0.000001f) / std::max(variation[j + 1], 0.000001f);
        if (q >= 1.0f) {
            const float d = (q - 1.0f) * (q - 1.0f);
            num += static_cast<float>(j + 1) * d;
            den += d;
        }
    }
    const float spacing = num / std::max(den, 0.0001f);
    const int32_t fromSpacing = truncBin(spacing * std::max(0.0f, cfg.peak_distance_multiplier) + 0.5f) + 1;
    const int32_t widthCap = truncBin(
        std::min(cfg.peak_distance_maximum, fs) / std::max(1.0f, fs) * (2.0f * a) + 0.5f);
    const int32_t width = std::max(0, std::min(fromSpacing, widthCap));
    envelopeWidth[ch] = width;
    const float cap = std::sqrt(static_cast<float>(std::max(1, width))) * 1.0e12f;

    frameMagnitudes(x, y, a, nb, ch);
    const float* an = analysisMagnitude[ch];
    const float* ref = referenceMagnitude[ch];
    float* sh = shapedMagnitude[ch];
    limitCurvePass(an, ref, sh, limit, boost, a, width, cap);

    const float gain = cfg.volume * (1.0f - cfg.voice_effect * speechMeasure);
    for (int32_t i = 0; i < a; ++i) {
        const float g = gain * std::min(1.0f, boost[i] * limit[i]);
        scalePair(y, i, g);
        sh[i] *= g;
    }
    for (int32_t i = 0; i < a; ++i) {
        const float d = 1.0f + sh[i];
        const float excess = std::max(d - an[i], 0.0f) / d;
        scalePair(y, i, std::min(octaveBelowPeak(an, i, a) / d, excess));
    }
}

}  // namespace velorin
