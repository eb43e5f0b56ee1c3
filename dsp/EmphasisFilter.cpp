#include "dsp/EmphasisFilter.h"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>

#include "dsp/FftProcessor.h"

namespace velorin {

namespace {

constexpr float kToneLowHz = 300.0f;
constexpr float kToneHighHz = 1500.0f;
constexpr int kPeakSearches = 4;

float magnitude(const float* bin)
{
    return std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]);
}

}  // namespace

bool EmphasisFilter::prepare(const BlockSpec& spec)
{
    if (!bandMagnitudes) {
        constexpr int32_t kBytes = 2 * kToneBins * static_cast<int32_t>(sizeof(float));
        bandMagnitudes.reset(static_cast<float*>(allocAligned64Zeroed(kBytes)));
    }
    return EmphasisResponse::prepare(spec) && bandMagnitudes;
}

void EmphasisFilter::apply(float* spectrum, ParametricEq* eq)
{
    updateResponse(eq ? *eq : settings()->eq);
    if (fftOrder() < 1 || fftOrder() > kMaxOrder) return;  // the update has reported it
    const int32_t half = halfSize();
    const float* gains = response();
    for (int32_t k = 0; k < half; ++k) {
        const float r = gains[k];
        float* bin = spectrum + 4 * k;
        bin[0] *= r;
        bin[1] *= r;
        bin[2] *= r;
        bin[3] *= r;
    }
    if (lowCutHz > 0.0f && sampleRate() > 0.0f) {
        // Every bin whose centre lies below the cut.
        const float edge = lowCutHz * static_cast<float>(fftSize()) / sampleRate();
        const int32_t below = std::min(half, static_cast<int32_t>(std::ceil(edge)));
        std::fill(spectrum, spectrum + 4 * below, 0.0f);
    }
    if (toneReduction() > 0.0f) reduceTones(spectrum);
}

void EmphasisFilter::process(const BlockContext& context) noexcept
{
    if (!context.interleaved) {
        EmphasisResponse::process(context);
        return;
    }
    if (!context.block || !context.work || !context.info || !context.scratch) return;
    const int32_t order = context.info->fftOrder;
    float* spectrum = context.scratch;
    attachWorkMemory(*context.work);
    setSampleRate(context.info->sampleRate);
    setFftOrder(order);
    FftProcessor::forwardPair(this, spectrum, order, context.block);
    apply(spectrum, pairEqualiser);
    FftProcessor::inversePair(this, spectrum, order, context.output ? context.output : context.block);
}

void EmphasisFilter::reduceTones(float* spectrum)
{
    const float w = toneReduction();
    const int32_t n = fftSize();
    const int32_t half = halfSize();
    const float fs = sampleRate();

    // Band 300..1,500 Hz in bins; an unusable rate leaves the gains at 1.
    const float loHz = kToneLowHz * static_cast<float>(n) / fs;
    const float hiHz = kToneHighHz * static_cast<float>(n) / fs;
    if (!(fs > 0.0f) || !(loHz < static_cast<float>(half))) return;
    const int32_t lo = std::max(static_cast<int32_t>(loHz), 1);
    const int32_t hi = hiHz >= static_cast<float>(half) ? half - 1 : static_cast<int32_t>(hiHz);
    if (hi <= lo) return;

    // Both channels' magnitudes of every bin below N/2, two bins a step
    // (sqrt(re^2 + im^2) as magnitude() rounds it), one pair per bin.
    float* row = bandMagnitudes.get();
    if (!row) return;  // not prepared
    int32_t k0 = 0;
    for (; k0 + 2 <= half; k0 += 2) {
        const __m128 a = _mm_loadu_ps(spectrum + 4 * k0);
        const __m128 b = _mm_loadu_ps(spectrum + 4 * k0 + 4);
        const __m128 a2 = _mm_mul_ps(a, a);
        const __m128 b2 = _mm_mul_ps(b, b);
        const __m128 re = _mm_shuffle_ps(a2, b2, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(a2, b2, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(row + 2 * k0, _mm_sqrt_ps(_mm_add_ps(re, im)));
    }
    for (; k0 < half; ++k0)
        for (int ch = 0; ch < 2; ++ch) row[2 * k0 + ch] = magnitude(spectrum + 4 * k0 + 2 * ch);

    float gains[2];
    for (int ch = 0; ch < 2; ++ch) {
        // The sums over all bins and the band (each in bin order).
        float all = 0.0f;
        float band = 0.0f;
        for (int32_t k = 0; k < lo; ++k) all += row[2 * k + ch];
        for (int32_t k = lo; k < hi; ++k) {
            const float mag = row[2 * k + ch];
            all += mag;
            band += mag;
        }
        for (int32_t k = hi; k < half; ++k) all += row[2 * k + ch];

        // The peaks, each search clearing its peak and neighbours; the
        // cleared values are put back afterwards (last cleared first).
        struct Cleared {
            int32_t at;
            float value;
        };
        Cleared cleared[3 * kPeakSearches];
        int32_t clearedCount = 0;
        float peaks[kPeakSearches];
        for (int s = 0; s < kPeakSearches; ++s) {
            float best = 1.0f;
            int32_t at = -1;
            for (int32_t k = lo; k < hi; ++k) {
                if (row[2 * k + ch] > best) {
                    best = row[2 * k + ch];
                    at = k;
                }
            }
            if (at >= 0) {
                for (int32_t j = at - 1; j <= at + 1; ++j) {
                    cleared[clearedCount++] = {2 * j + ch, row[2 * j + ch]};
                    row[2 * j + ch] = 0.0f;
                }
            }
            peaks[s] = best;
        }
        while (clearedCount > 0) {
            const Cleared& c = cleared[--clearedCount];
            row[c.at] = c.value;
        }
        const float limit = std::max(3.0f * peaks[kPeakSearches - 1], 0.25f * peaks[0]);

        float bandLimited = 0.0f;
        for (int32_t k = lo; k < hi; ++k) bandLimited += std::min(row[2 * k + ch], limit);
        const float total = 1.0f + all;
        const float ratio = std::min(1.0f, (bandLimited + total - band) / total);
        gains[ch] = std::max(1.0f - w, ratio * ratio);
    }

    for (int32_t k = 0; k < half; ++k) {
        float* bin = spectrum + 4 * k;
        bin[0] *= gains[0];
        bin[1] *= gains[0];
        bin[2] *= gains[1];
        bin[3] *= gains[1];
    }
}

}  // namespace velorin
