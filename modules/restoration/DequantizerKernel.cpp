// The dequantizer's per-channel restoration: alternating projections on the
// whole frame and on overlapping sub-blocks, the sub-block result bounding
// the whole-frame result in short-time spectra.
#include <cmath>
#include <cstring>
#include <utility>

#include "core/FftSpecs.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/MatchSpectrumFrames256.h"
#include "dsp/SseMath.h"
#include "dsp/WindowBuilders.h"
#include "modules/restoration/Dequantizer.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr float kEpsilon = 1e-10f;
constexpr int32_t kFirstSubOrder = 8;

// Overlap-add of a sub-block result at its position: the first half faded
// in and added, the middle copied, the last half faded out and stored.
void overlapAddFaded(const float* block, float* destination, int32_t length, bool fadeIn, bool fadeOut,
                     const float* window)
{
    const int32_t half = length / 2;
    for (int32_t j = 0; j < half; ++j)
        destination[j] = fadeIn ? destination[j] + block[j] * window[j] : block[j];
    for (int32_t j = half; j < length; ++j) destination[j] = fadeOut ? block[j] * window[j] : block[j];
}

}  // namespace

void shrinkTowardReference(const float* from, float* to, int32_t size, const float* referenceMagnitude,
                           float amount, float floorDistance)
{
    to[0] = from[0];
    to[1] = from[1];
    for (int32_t k = 1; k <= size / 2; ++k) {
        const float* bin = from + 2 * k;
        const float m = std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]) + kEpsilon;
        const float target = sseMax(sseMax(m - amount, referenceMagnitude[k] - floorDistance), 0.0f);
        const float g = target / m;
        to[2 * k] = bin[0] * g;
        to[2 * k + 1] = bin[1] * g;
    }
}

DequantizerChannel::DequantizerChannel()
{
    for (int32_t i = 0; i < kSubOrders; ++i) {
        const int32_t m = 1 << (kFirstSubOrder + i);
        buildRaisedCosineWindow(subWindows[i], m, m / 2);
        for (int32_t j = 0; j < m; ++j) subWindows[i][j] = std::sqrt(subWindows[i][j]);
    }
}

void DequantizerChannel::restoreBlock(int32_t order, const float* x, float* y, int32_t passes, const float* t,
                                      float sum, float levels)
{
    const int32_t size = 1 << order;
    const FkFftSpec32* spec = fftSpec(order);
    float* s = workSpectrum;
    fkFftFwdRToCCS32(x, s, spec, fftWorkBuffer());
    for (int32_t k = 0; k <= size / 2; ++k)
        referenceMagnitude[k] = std::sqrt(s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1]) + kEpsilon;

    // Half a quantization step, and how far a bin may fall below its
    // magnitude in the input block (the expected quantization-noise
    // magnitude times the maximum reduction).
    const float h = 32768.0f / levels;
    const float floorDistance = std::sqrt(sum) * 16384.0f / levels * maxReduction;
    const float startAmount = reductionStartShare * floorDistance;
    // The forward spectrum stays in s; each pass shrinks it into one of two
    // rows, the other holding the pass before's. Once a pass's shrunk
    // spectrum is that of the pass before bit for bit, its inverse, cell
    // bound and forward transform would give y and s as they are: they are
    // left out.
    const size_t spectrumBytes = sizeof(float) * static_cast<size_t>(size + 2);
    float* shrunk = shrunkSpectra[0];
    float* before = shrunkSpectra[1];
    float f = 1.0f;
    for (int32_t pass = 0; pass <= passes; ++pass) {
        shrinkTowardReference(s, shrunk, size, referenceMagnitude, f * startAmount, floorDistance);
        const bool same = pass > 0 && std::memcmp(shrunk, before, spectrumBytes) == 0;
        if (!same) {
            fkFftInvCCSToR32(shrunk, blockTime, spec, fftWorkBuffer());
            // Every sample back into its input sample's cell.
            for (int32_t j = 0; j < size; ++j)
                y[j] = sseMax(sseMin(blockTime[j], x[j] + t[j] * h), x[j] - t[j] * h);
            if (pass < passes) fkFftFwdRToCCS32(y, s, spec, fftWorkBuffer());
            std::swap(shrunk, before);
        }
        if (pass < passes) f *= stepReduction;
    }
}

void DequantizerChannel::restoreFrame(float* subBlockScratch, const float* input, float* output,
                                      int32_t passes, float* kernelScratch)
{
    const int32_t n = fftSize();
    const float levels = std::fmax(1.0f, std::pow(2.0f, inputBits));
    restoreBlock(fftOrder(), input, output, passes, window, windowSum, levels);
    if (blockSizes == 0) return;

    // Big and intermediate: order 9 with g 2.5; all: orders 10, 9, 8 with g
    // 4, doubled after each limiting.
    const int32_t allOrders[] = {10, 9, 8};
    const int32_t intermediate[] = {9};
    const int32_t* orders = blockSizes == 1 ? intermediate : allOrders;
    const int32_t orderCount = blockSizes == 1 ? 1 : 3;
    float g = blockSizes == 1 ? 2.5f : 4.0f;
    for (int32_t o = 0; o < orderCount; ++o) {
        const int32_t b = orders[o];
        const int32_t slot = b - kFirstSubOrder;
        const int32_t m = 1 << b;
        const int32_t h = m / 2;
        const float* p = subWindows[slot];
        const bool recompute = cachedLength[slot] != n || cachedFirst[slot] != window[0];
        if (recompute) {
            cachedLength[slot] = n;
            cachedFirst[slot] = window[0];
        }
        if (n < m) continue;
        for (int32_t position = 0; position <= n - m; position += h) {
            const bool fadeIn = position > 0;
            const bool fadeOut = position < n - m;
            copyWithEdgeFades(subBlockScratch, input + position, m, h, fadeIn, fadeOut, p);
            float* t = positionWindows[slot][position / h];
            if (recompute) {
                copyWithEdgeFades(t, window + position, m, h, fadeIn, fadeOut, p);
                float sum = 0.0f;
                for (int32_t j = 0; j < m; ++j) sum += t[j];
                positionSums[slot][position / h] = sum;
            }
            restoreBlock(b, subBlockScratch, blockOut, passes, t, positionSums[slot][position / h], levels);
            overlapAddFaded(blockOut, kernelScratch + position, m, fadeIn, fadeOut, p);
        }
        if (n > m) {
            // Each short-time bin of the whole-frame result at most g times
            // that of the sub-block result.
            matchSpectrumFrames256(subBlockScratch, n, output, kernelScratch, blockOut, subWindows[0], g,
                                   fftWorkBuffer());
            for (int32_t i = 0; i < n; ++i) output[i] = blockOut[i];
            g *= 2.0f;
        }
    }
}

}  // namespace velorin
