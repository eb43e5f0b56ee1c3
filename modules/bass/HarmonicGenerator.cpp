#include "modules/bass/HarmonicGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ScratchPool.h"
#include "dsp/FftProcessor.h"

namespace velorin {

namespace {

inline float magnitude(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1]);
}

}  // namespace

HarmonicGenerator::HarmonicGenerator()
{
    configure(11);
    HarmonicGenerator::reset();
}

void HarmonicGenerator::reset()
{
    DspModule::reset();
    strength = 2.0f;
    boostLimit = 2.0f;
}

void HarmonicGenerator::configure(int32_t order)
{
    setFftOrder(order);
}

void HarmonicGenerator::shapeChannel(float* pairs, int32_t half, int32_t n) const
{
    float u = 0.0f;
    for (int32_t k = 0; k < std::min(10, half + 1); ++k)
        u += magnitude(pairs + 4 * k) / static_cast<float>((k + 1) * (k + 1));
    float m = 2.0f * u;
    if (half > 41) {
        for (int32_t v = 20; v < half / 2; v *= 2) {
            float sum = 0.0f;
            for (int32_t k = v; k < 2 * v; ++k) sum += magnitude(pairs + 4 * k);
            m = std::min(m, sum);
        }
    }
    const float x = std::max(u - m / 2.0f, 0.0f) / (6144.0f * static_cast<float>(n));
    const float h = x <= 1.0f ? 1.0f - x : 0.0f;
    const float s = strength;
    const float limit = boostLimit + 1.0f;
    for (int32_t k = 1; k < half; ++k) {
        float* p = pairs + 4 * k;
        const float xx = p[0] * p[0] + p[1] * p[1];
        const float yy = p[2] * p[2] + p[3] * p[3];
        const float r = std::sqrt((yy + 1e-9f) / (xx + 1e-9f));
        const float gain = std::min(std::max(h * r / s, 1.0f), limit) * std::min(r, 1.0f);
        p[0] *= gain;
        p[1] *= gain;
    }
}

void HarmonicGenerator::process(const BlockContext& context) noexcept
{
    if (!context.work) return;
    float* area = context.scratch;
    const float* excited = context.block;
    float* output = context.output;
    const float* reference = context.reference;
    const int32_t mode = mode_;
    attachWorkMemory(*context.work);
    ScratchClaim<1> scratch(context.pool);
    if (!scratch.ok() || !fftWorkBuffer()) return;
    float* F = scratch[0];
    const int32_t n = fftSize();
    const int32_t half = n / 2;
    FftProcessor::forwardPair(this, F, fftOrder(), excited);
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t k = 0; k <= half; ++k) {
            area[4 * k] = F[4 * k + 2 * c];
            area[4 * k + 1] = F[4 * k + 2 * c + 1];
            area[4 * k + 2] = k < half ? reference[4 * k + 2 * c] : 0.0f;
            area[4 * k + 3] = k < half ? reference[4 * k + 2 * c + 1] : 0.0f;
        }
        shapeChannel(area, half, n);
        for (int32_t k = 0; k <= half; ++k) {
            F[4 * k + 2 * c] = area[4 * k];
            F[4 * k + 2 * c + 1] = area[4 * k + 1];
        }
    }
    if (mode == kSpectrumMode) {
        std::memcpy(output, F, sizeof(float) * 4 * static_cast<size_t>(half + 1));
        return;
    }
    std::memset(F + 4 * half, 0, sizeof(float) * 4);
    FftProcessor::inversePair(this, F, fftOrder(), output);
}

}  // namespace velorin
