#include "dsp/EmphasisFilter.h"

#include <algorithm>
#include <cmath>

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

void EmphasisFilter::apply(float* spectrum, ParametricEq* eq)
{
    updateResponse(eq ? *eq : settings->eq);
    if (fftOrder < 1 || fftOrder > kMaxOrder) return;  // the update has reported it
    const int32_t half = halfSize;
    for (int32_t k = 0; k < half; ++k) {
        const float r = response[k];
        float* bin = spectrum + 4 * k;
        bin[0] *= r;
        bin[1] *= r;
        bin[2] *= r;
        bin[3] *= r;
    }
    if (toneReduction > 0.0f) reduceTones(spectrum);
}

void EmphasisFilter::processBlock(const FftWorkMemory& memory, int32_t order, float blockSampleRate,
                                  float* spectrum, const float* input, float* output, ParametricEq* eq)
{
    attachWorkMemory(memory);
    sampleRate = blockSampleRate;
    setFftOrder(order);
    FftProcessor::forwardPair(this, spectrum, order, input);
    apply(spectrum, eq);
    FftProcessor::inversePair(this, spectrum, order, output);
}

void EmphasisFilter::reduceTones(float* spectrum)
{
    const float w = toneReduction;
    const int32_t n = fftSize;
    const int32_t half = halfSize;
    const float fs = sampleRate;

    // Band 300..1,500 Hz in bins; an unusable rate leaves the gains at 1.
    const float loHz = kToneLowHz * static_cast<float>(n) / fs;
    const float hiHz = kToneHighHz * static_cast<float>(n) / fs;
    if (!(fs > 0.0f) || !(loHz < static_cast<float>(half))) return;
    const int32_t lo = std::max(static_cast<int32_t>(loHz), 1);
    const int32_t hi = hiHz >= static_cast<float>(half) ? half - 1 : static_cast<int32_t>(hiHz);
    if (hi <= lo) return;

    float gains[2];
    for (int ch = 0; ch < 2; ++ch) {
        for (int32_t k = lo; k <= hi; ++k) bandMagnitudes[2 * k + ch] = magnitude(spectrum + 4 * k + 2 * ch);

        float peaks[kPeakSearches];
        for (int s = 0; s < kPeakSearches; ++s) {
            float best = 1.0f;
            int32_t at = -1;
            for (int32_t k = lo; k < hi; ++k) {
                if (bandMagnitudes[2 * k + ch] > best) {
                    best = bandMagnitudes[2 * k + ch];
                    at = k;
                }
            }
            if (at >= 0) {
                bandMagnitudes[2 * (at - 1) + ch] = 0.0f;
                bandMagnitudes[2 * at + ch] = 0.0f;
                bandMagnitudes[2 * (at + 1) + ch] = 0.0f;
            }
            peaks[s] = best;
        }
        const float limit = std::max(3.0f * peaks[kPeakSearches - 1], 0.25f * peaks[0]);

        float all = 0.0f;
        float band = 0.0f;
        float bandLimited = 0.0f;
        for (int32_t k = 0; k < half; ++k) {
            const float mag = magnitude(spectrum + 4 * k + 2 * ch);
            all += mag;
            if (k >= lo && k < hi) {
                band += mag;
                bandLimited += std::min(mag, limit);
            }
        }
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
