// The bass exciter's shaping of its harmonic spectra: a per-harmonic curve
// over frequency through four breakpoints with squared ramps, plus, while the
// peak filter is on, a filtered mix that lowers bins standing above a
// cosine-weighted mean of their neighbours. The curves and the peak kernel
// are rebuilt before the channels start, only when their inputs changed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {

using namespace spectral_worker;

namespace {

// A frequency as a breakpoint in bins (never below bin 1).
float binOf(float hz, int32_t half, float rate)
{
    const float x = hz * static_cast<float>(half) / std::max(rate, 1.0f);
    return x >= 0.5f ? 2.0f * x : 1.0f;
}

float squaredRamp(float k, float x0, float x1, float from, float to)
{
    const float t = std::min(std::max((k - x0) / (x1 - x0), 0.0f), 1.0f);
    return (1.0f - t * t) * from + t * t * to;
}

float curveAt(float k, const float* levels, const float* bins)
{
    if (k < bins[0]) return levels[0];
    if (k < bins[1]) return squaredRamp(k, bins[0], bins[1], levels[0], levels[1]);
    if (k < bins[2]) return squaredRamp(k, bins[1], bins[2], levels[1], levels[2]);
    if (k < bins[3]) return squaredRamp(k, bins[2], bins[3], levels[2], levels[3]);
    return levels[3];
}

int32_t peakHalfWidth(int32_t order)
{
    return order >= 15 ? 260 : (256 >> (14 - order)) + 4;
}

}  // namespace

void SpectralWorker::refreshHarmonicTables()
{
    if (feature != SpectralFeature::BassExciter) return;
    const int32_t h = halfSize();
    for (int32_t harmonic = 0; harmonic < 2; ++harmonic) {
        HarmonicCurve& c = harmonicCurve[harmonic];
        const float inputs[8] = {cfg.original_mul_start[harmonic],  cfg.original_mul_mid1[harmonic],
                                 cfg.original_mul_mid2[harmonic],   cfg.original_mul_end[harmonic],
                                 cfg.original_start_freq[harmonic], cfg.original_mid1_freq[harmonic],
                                 cfg.original_mid2_freq[harmonic],  cfg.original_end_freq[harmonic]};
        if (c.order == fftOrder() && c.rate == sampleRate() && std::equal(inputs, inputs + 8, c.inputs))
            continue;
        c.order = fftOrder();
        c.rate = sampleRate();
        std::copy(inputs, inputs + 8, c.inputs);
        c.bins[0] = binOf(inputs[4], h, sampleRate());
        for (int32_t i = 1; i < 4; ++i)
            c.bins[i] = std::max(binOf(inputs[4 + i], h, sampleRate()), c.bins[i - 1] + 1.0f);
        for (int32_t k = 0; k <= h; ++k)
            c.curve[2 * k] = c.curve[2 * k + 1] = curveAt(static_cast<float>(k), inputs, c.bins);
    }
    if (!cfg.filter_on) return;
    const int32_t y = std::min(peakHalfWidth(fftOrder()), kPeakKernelHalf);
    if (y == peakKernelHalfWidth) return;
    const float step = static_cast<float>(std::numbers::pi) * (1.0f / static_cast<float>(y + 1));
    float* w = peakKernel + kPeakKernelHalf;
    for (int32_t k = -y; k <= y; ++k) {
        const float theta = static_cast<float>(k) * step;
        w[k] = static_cast<float>(std::sqrt((1.0 + std::cos(static_cast<double>(theta))) / 2.0));
    }
    w[0] = 0.0f;
    if (fftOrder() < 10) {
        w[-1] *= 0.5f;
        w[1] *= 0.5f;
    } else {
        w[-1] *= 0.25f;
        w[1] *= 0.25f;
        w[-2] *= 0.5f;
        w[2] *= 0.5f;
    }
    peakKernelHalfWidth = y;
}

void SpectralWorker::shapeHarmonicSpectrum(float* spectrum, int32_t harmonic, float* scratchArea, float scale)
{
    const int32_t h = halfSize();
    const HarmonicCurve& c = harmonicCurve[harmonic];
    if (!cfg.filter_on) {
        // The curve to Nyquist's real part; its imaginary part only scaled.
        const int32_t n = fftSize();
        for (int32_t i = 0; i <= n; ++i) spectrum[i] = spectrum[i] * c.curve[i] * scale;
        spectrum[n + 1] *= scale;
        return;
    }
    const int32_t y = peakKernelHalfWidth;
    const float* w = peakKernel + kPeakKernelHalf;
    float* m = scratchArea;
    float* g = scratchArea + h + 16;
    for (int32_t k = 0; k <= h; ++k) m[k] = refinedMagnitude(spectrum[2 * k], spectrum[2 * k + 1]);
    const float threshold = cfg.filter_threshold;
    for (int32_t i = 0; i <= h; ++i) {
        float s = 0.0f;
        float wsum = 0.0f;
        for (int32_t j = std::max(0, i - y); j <= std::min(h, i + y); ++j) {
            s += m[j] * w[j - i];
            wsum += w[j - i];
        }
        const float v = (s / wsum + 1.0f) * (threshold / (m[i] + 1.0f));
        g[i] = std::isnan(v) ? 1.0f : std::min(1.0f, v);
    }
    const float step = sampleRate() * 0.5f / static_cast<float>(h) * (1.0f / 350.0f);
    float r = 1.0f;
    for (int32_t i = 0; i <= h; ++i) {
        const float old = g[i];
        g[i] = std::min(old, r);
        r = std::min(r + step, old);
    }
    for (int32_t i = h; i >= 0; --i) {
        const float old = g[i];
        g[i] = std::min(old, r);
        r = std::min(r + step, old);
    }
    const float q1 = binOf(cfg.filtered_start_freq, h, sampleRate());
    const float q2 = std::max(binOf(cfg.filtered_end_freq, h, sampleRate()), q1 + 1.0f);
    for (int32_t k = 0; k <= h; ++k) {
        const float kf = static_cast<float>(k);
        const float d = squaredRamp(kf, q1, q2, cfg.filtered_mul_start, cfg.filtered_mul_end);
        const float gain = d * g[k] * g[k] + curveAt(kf, c.inputs, c.bins);
        spectrum[2 * k] = spectrum[2 * k] * gain * scale;
        spectrum[2 * k + 1] = spectrum[2 * k + 1] * gain * scale;
    }
}

}  // namespace velorin
