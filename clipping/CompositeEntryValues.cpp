// The per-block values that the composite clipper's pass entries prepare:
// the overclip factors of the main passes, the first iteration of the
// RF-mask stage, the measured share of the block, the pre-passes' level
// factor from the low and high band magnitudes, and the RF gain per sample.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clipping/CompositeClipper.h"
#include "core/CpuFeatures.h"

namespace velorin {

void CompositeClipper::buildOverclipFactors(int32_t passCount)
{
    if (passCount == cachedPassCount) return;
    cachedPassCount = passCount;
    std::fill(overclipFactors, overclipFactors + kOverclipEntries, 1.0f);
    auto setFrom = [this](int32_t first, std::initializer_list<float> values) {
        int32_t i = first;
        for (float v : values) {
            if (i >= 0 && i < kOverclipEntries) overclipFactors[i] = v;
            ++i;
        }
    };
    switch (passCount) {
    case 3: setFrom(2, {4.5f}); break;
    case 4: setFrom(2, {3.0f, 4.5f}); break;
    case 5: setFrom(2, {1.75f, 3.0f, 5.0f}); break;
    case 6: setFrom(2, {1.75f, 2.5f, 4.0f, 6.0f}); break;
    case 7: setFrom(2, {1.75f, 2.5f, 3.5f, 4.0f, 5.0f}); break;
    case 8:
    case 9: setFrom(passCount - 6, {1.75f, 2.25f, 2.75f, 3.25f, 3.75f, 4.0f}); break;
    default:
        if (passCount >= 10 && passCount <= 22)
            setFrom(passCount - 8, {1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 3.25f, 3.75f, 4.0f});
        break;
    }
}

float CompositeClipper::overclipFactor(int32_t pass) const
{
    // The table has 22 entries: later passes of a longer count keep 1.0.
    return pass >= 0 && pass < kOverclipEntries ? overclipFactors[pass] : 1.0f;
}

int32_t CompositeClipper::firstMaskIteration(int32_t passCount, int32_t compositeMode)
{
    if (compositeMode > 3) return passCount - 1;
    return passCount < 0 ? 2 : passCount / 6 + 2;
}

float CompositeClipper::analysisFractionOf(int32_t span, int32_t blockLength, int32_t compositeMode,
                                           float limit)
{
    const float cap = compositeMode > 4    ? 0.55f
                      : compositeMode == 4 ? 0.75f
                      : compositeMode == 3 ? 0.875f
                                           : 1.0f;
    if (!std::isfinite(limit)) limit = 0.9f;
    const float half = static_cast<float>(std::max(blockLength / 2, 1));
    const float share = std::min(1.0f, std::max(static_cast<float>(span), 0.0f) / half);
    return 1.0f + share * (std::min(cap, limit) - 1.0f);
}

namespace {

float magnitude(const float* x, int32_t k)
{
    return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
}

}  // namespace

void CompositeClipper::sumBandMagnitudes(int32_t lowEnd, int32_t highStart, int32_t highEnd, const float* p,
                                         const float* q, float* lowSum, float* highSum)
{
    if (lowEnd > 0) {
        float sum = 1.0f;
        for (int32_t k = 0; k < lowEnd; ++k) sum += magnitude(p, k) + magnitude(q, k);
        *lowSum = sum;
    }
    float sum = *highSum;
    for (int32_t k = std::max(highStart, 0); k < highEnd; ++k) sum += magnitude(p, k) + magnitude(q, k);
    *highSum = sum;
}

void CompositeClipper::sumBandMagnitudesWide(int32_t lowEnd, int32_t highStart, int32_t highEnd,
                                             const float* p, const float* q, float* lowSum, float* highSum)
{
    if (lowEnd < 1) {
        *lowSum = 1.0f;
    } else {
        float sum = 1.0f;
        for (int32_t k = 0; k < 2 * ((lowEnd + 1) / 2); ++k) sum += magnitude(p, k) + magnitude(q, k);
        *lowSum = sum;
    }
    float sum = *highSum;
    for (int32_t k = 2 * (std::max(highStart, 0) / 2); k < 2 * (highEnd / 2); ++k)
        sum += magnitude(p, k) + magnitude(q, k);
    *highSum = sum;
}

float CompositeClipper::bandLevelFactor(const float* spectrum0, const float* spectrum1, float weight) const
{
    const int32_t n = fftSize();
    const float fs = std::max(sampleRate(), 1.0f);
    const int32_t b2 = std::min(n / 2, static_cast<int32_t>(2000.0f / fs * static_cast<float>(n) + 0.5f));
    const int32_t b5 = std::min(n / 2, static_cast<int32_t>(5000.0f / fs * static_cast<float>(n) + 0.5f));
    float lo = 1.0f;
    float hi = 1.0f;
    if (useSse.load(std::memory_order_relaxed))
        sumBandMagnitudesWide(b2, b5, n / 2, spectrum0, spectrum1, &lo, &hi);
    else
        sumBandMagnitudes(b2, b5, n / 2, spectrum0, spectrum1, &lo, &hi);
    return std::max(1.0f, weight / hi * lo);
}

void CompositeClipper::buildRfGain(const float* curve, int32_t points, bool worker)
{
    if (!curve || points <= 0) return;
    fillRfGainOnce();  // the gains beyond the curve's stay at 1
    points = std::min(points, kMaxBlock);
    const size_t bytes = static_cast<size_t>(points) * sizeof(float);
    if (points == rfGainPoints && rfGainWorkerKey == (worker ? 1 : 0) &&
        std::memcmp(curve, rfGainKey, bytes) == 0)
        return;
    rfGainPoints = points;
    rfGainWorkerKey = worker ? 1 : 0;
    std::memcpy(rfGainKey, curve, bytes);
    const int32_t count = std::min(16 * points, kRfFloats);
    for (int32_t j = 0; j < count; ++j) {
        const float t = static_cast<float>(j + 8) * 0.0625f;
        const int32_t i = static_cast<int32_t>(t);
        const float f = t - static_cast<float>(i);
        rfGain[j] = (1.0f - f) * curve[std::max(i - 1, 0)] + f * curve[std::min(i, points - 1)];
    }
}

void CompositeClipper::buildEnvelopeGainCurve(int32_t points)
{
    if (!mainEnvelope) return;
    points = std::min(points, kMaxBlock);
    for (int32_t i = 0; i < points; ++i) {
        const float e = mainEnvelope[i];
        rfGainCurve[i] = 1.0f / (e > kRfGainFloor ? e : kRfGainFloor);
    }
    buildRfGain(rfGainCurve, points, useWorker != 0);
}

}  // namespace velorin
