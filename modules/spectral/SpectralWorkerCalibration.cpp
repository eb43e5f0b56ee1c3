// Noise calibration of the spectral worker: windowed noise with a spectrum
// falling by 3 dB per octave goes through the worker's own generation; the
// ratio of the noise's magnitude sums to those of the generated signals,
// smoothed across frequency and bounded, becomes the two correction curves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/ScratchPool.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {

using namespace spectral_worker;

namespace {

constexpr int32_t kCalibrationSteps = 128;  // channel-blocks collected before the curves are made
constexpr float kNoiseLevel = 10.0f;

}  // namespace

// The worker's own generator with the range of the C library's rand
// (0 .. 2^31 - 1), so that every worker sees the same noise whatever the
// process does elsewhere.
float SpectralWorker::nextNoise()
{
    noiseState = noiseState * 1103515245u + 12345u;
    const uint32_t hi = noiseState >> 16;
    noiseState = noiseState * 1103515245u + 12345u;
    const uint32_t r = ((hi << 15) ^ (noiseState >> 16)) & 0x7fffffffu;
    return static_cast<float>(static_cast<int32_t>(r & 0x7fff) - 0x4000);
}

void SpectralWorker::calibrate(const SpectralCall& c)
{
    const BlockInfo& block = *c.block;
    const int32_t n = fftSize;
    const int32_t h = halfSize;
    ScratchClaim<3> buffers(block.scratchPool);
    if (!buffers.ok()) return;
    float* a = buffers[0];
    float* b = buffers[1];
    float* cbuf = buffers[2];

    if (calibrationCount == 0) {
        std::fill(calibInput, calibInput + h + 1, 0.0f);
        std::fill(calibOutput1, calibOutput1 + h + 1, 0.0f);
        std::fill(calibOutput2, calibOutput2 + h + 1, 0.0f);
    }
    if (n != envelopeSize) {
        envelopeSize = n;
        noiseEnvelope[0] = noiseEnvelope[1] = kNoiseLevel;
        for (int32_t i = 2; i <= n; ++i)
            // Pairs of bins share a value.
            // NOLINTNEXTLINE(bugprone-integer-division)
            noiseEnvelope[i] = static_cast<float>(10.0 / std::sqrt(static_cast<double>(i / 2)));
    }

    // The channels draw their noise and add to the sums in ascending order
    // whichever order the toggle gives their work, so that the curves do
    // not depend on it (inline and threaded workers agree bit for bit).
    auto order = [](int32_t k) { return k; };
    auto flip = [&] {
        if (c.orderToggle) *c.orderToggle = !*c.orderToggle;
    };

    for (int32_t k = 0; k < c.channels; ++k) {
        const int32_t ch = order(k);
        float* x = a + ch * kStride;
        uint8_t* work = channelFftWork[ch];
        for (int32_t i = 0; i < n; ++i) x[i] = nextNoise() * analysisWindow[i];
        forwardFft(x, x, fftOrder, work);
        for (int32_t i = 0; i <= n; ++i) x[i] *= noiseEnvelope[i];
        x[n + 1] = 0.0f;
        for (int32_t j = 0; j <= h; ++j) calibInput[j] += refinedMagnitude(x[2 * j], x[2 * j + 1]);
        inverseFft(x, x, fftOrder, work);
    }
    flip();

    SpectralCall inner = c;
    inner.input = a;
    inner.output = b;
    inner.output2 = cbuf;
    inner.differenceOutput = true;
    inner.calibrationPass = true;
    inner.liveCall = false;
    run(inner);

    for (int32_t k = 0; k < c.channels; ++k) {
        const int32_t ch = order(k);
        uint8_t* work = channelFftWork[ch];
        float* y1 = b + ch * kStride;
        float* y2 = cbuf + ch * kStride;
        y1[n] = y1[n + 1] = y2[n] = y2[n + 1] = 0.0f;
        forwardFft(y1, y1, fftOrder, work);
        forwardFft(y2, y2, fftOrder, work);
        for (int32_t j = 0; j <= h; ++j) {
            calibOutput1[j] += refinedMagnitude(y1[2 * j], y1[2 * j + 1]);
            calibOutput2[j] += refinedMagnitude(y2[2 * j], y2[2 * j + 1]);
        }
    }
    flip();

    const int32_t count = calibrationCount + c.channels;
    if (count <= kCalibrationSteps) {
        calibrationCount = count;
        return;
    }
    calibrationCount = -1;
    finishCalibration();
}

void SpectralWorker::finishCalibration()
{
    const int32_t h = halfSize;
    float* ratios[2] = {calibOutput1, calibOutput2};
    for (float* r : ratios) {
        for (int32_t k = 0; k <= h; ++k) r[k] = r[k] > 0.0f ? calibInput[k] / r[k] : 1.0f;
    }
    const float distance = geometry.bandDistance;
    const int32_t half = geometry.kernelHalf;
    const int32_t w = feature == SpectralFeature::BassExciter
                          ? truncBin(half * (1.0 / 3.0) * (1.0 - distance) + 0.5)
                          : truncBin(half * 0.0625 /
                                     std::max(0.5 / std::max(static_cast<double>(distance), 0.01), 1.0));
    const int32_t width = std::max(w, 0);
    float minima[2] = {10.0f, 10.0f};
    for (int32_t i = 0; i <= h; ++i) {
        double sums[2] = {0.0, 0.0};
        double weights = 0.0;
        for (int32_t j = std::max(0, i - width); j <= std::min(h, i + width); ++j) {
            const double wt = 0.5 * (1.0 + std::cos((j - i) * std::numbers::pi / (width + 1)));
            sums[0] += wt * ratios[0][j];
            sums[1] += wt * ratios[1][j];
            weights += wt;
        }
        for (int32_t curve = 0; curve < 2; ++curve) {
            const float smooth = static_cast<float>(sums[curve] / weights);
            const float value = std::min(2.0f * ratios[curve][i], smooth);
            const float gain = cfg.one_band ? 1.0f : value / 2.0f;
            correctionCurve[curve][2 * i] = correctionCurve[curve][2 * i + 1] = gain;
            minima[curve] = std::min(minima[curve], value);
        }
    }
    for (int32_t curve = 0; curve < 2; ++curve) {
        const float bound = 8.0f * minima[curve];
        for (int32_t k = 0; k <= 2 * h + 1; ++k)
            correctionCurve[curve][k] = std::min(correctionCurve[curve][k], bound);
    }
}

}  // namespace velorin
