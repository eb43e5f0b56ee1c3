// The dequantizer's per-channel restoration: alternating projections on the
// whole frame and on overlapping sub-blocks, the sub-block result bounding
// the whole-frame result in short-time spectra.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#include <immintrin.h>
#include <xmmintrin.h>

#include "core/FftSpecs.h"
#include "dsp/LayoutHelpers.h"
#include "dsp/MatchSpectrumFrames256.h"
#include "dsp/SseMath.h"
#include "dsp/WindowBuilders.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/restoration/RestorationWideLoops.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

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

std::atomic<bool> wideLoopsOn{true};

// magnitudesPlusEpsilon eight bins a step in 256-bit registers from bin 0;
// returns the first bin left. The lanes hold bins 0 1 4 5 2 3 6 7 (the
// in-lane shuffles' order) and are stored back in bin order.
__attribute__((target("avx"))) int32_t magnitudesPlusEpsilonWide(const float* s, float* magnitude,
                                                                 int32_t count)
{
    const __m256 epsilon = _mm256_set1_ps(kEpsilon);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 lo = _mm256_loadu_ps(s + 2 * k);
        const __m256 hi = _mm256_loadu_ps(s + 2 * k + 8);
        const __m256 re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 m = _mm256_add_ps(
            _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im))), epsilon);
        const __m128 first = _mm256_castps256_ps128(m);     // bins 0 1 4 5
        const __m128 second = _mm256_extractf128_ps(m, 1);  // bins 2 3 6 7
        _mm_storeu_ps(magnitude + k, _mm_movelh_ps(first, second));
        _mm_storeu_ps(magnitude + k + 4, _mm_movehl_ps(second, first));
    }
    return k;
}

// boundToCells eight samples a step in 256-bit registers; returns the first
// sample left.
__attribute__((target("avx"))) int32_t boundToCellsWide(const float* v, const float* x, const float* t,
                                                        float h, float* y, int32_t size)
{
    const __m256 hs = _mm256_set1_ps(h);
    int32_t j = 0;
    for (; j + 8 <= size; j += 8) {
        const __m256 xs = _mm256_loadu_ps(x + j);
        const __m256 th = _mm256_mul_ps(_mm256_loadu_ps(t + j), hs);
        _mm256_storeu_ps(y + j, _mm256_max_ps(_mm256_min_ps(_mm256_loadu_ps(v + j), _mm256_add_ps(xs, th)),
                                              _mm256_sub_ps(xs, th)));
    }
    return j;
}

// |S_k| + 1e-10 of bins 0 .. count - 1, four at a time as one at a time.
void magnitudesPlusEpsilon(const float* s, float* magnitude, int32_t count)
{
    const __m128 epsilon = _mm_set1_ps(kEpsilon);
    int32_t k = wideRestorationLoopsRun() ? magnitudesPlusEpsilonWide(s, magnitude, count) : 0;
    for (; k + 4 <= count; k += 4) {
        const __m128 lo = _mm_loadu_ps(s + 2 * k);
        const __m128 hi = _mm_loadu_ps(s + 2 * k + 4);
        const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        _mm_storeu_ps(magnitude + k,
                      _mm_add_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))), epsilon));
    }
    for (; k < count; ++k)
        magnitude[k] = std::sqrt(s[2 * k] * s[2 * k] + s[2 * k + 1] * s[2 * k + 1]) + kEpsilon;
}

// y = max(min(v, x + t h), x - t h) sample by sample (MINPS and MAXPS as
// sseMin and sseMax): every sample back into its input sample's cell.
void boundToCells(const float* v, const float* x, const float* t, float h, float* y, int32_t size)
{
    const __m128 hs = _mm_set1_ps(h);
    int32_t j = wideRestorationLoopsRun() ? boundToCellsWide(v, x, t, h, y, size) : 0;
    for (; j + 4 <= size; j += 4) {
        const __m128 xs = _mm_loadu_ps(x + j);
        const __m128 th = _mm_mul_ps(_mm_loadu_ps(t + j), hs);
        _mm_storeu_ps(y + j,
                      _mm_max_ps(_mm_min_ps(_mm_loadu_ps(v + j), _mm_add_ps(xs, th)), _mm_sub_ps(xs, th)));
    }
    for (; j < size; ++j) y[j] = sseMax(sseMin(v[j], x[j] + t[j] * h), x[j] - t[j] * h);
}

// shrinkTowardReference's step eight bins at a time in 256-bit registers,
// from bin k while k + 8 <= end; returns the first bin left. The lanes hold
// the bins in the order 0 1 4 5 2 3 6 7 (the in-lane shuffles' order), the
// reference magnitudes loaded in that order; every lane runs the four-bin
// form's operations in their order, so the bits are the same. Scaled: each
// shrunk value also times scale into scaled.
template <bool Scaled>
__attribute__((target("avx"))) int32_t
shrinkTowardReferenceWide(const float* from, float* to, float* scaled, float scale, int32_t k, int32_t end,
                          const float* referenceMagnitude, float amount, float floorDistance)
{
    const __m256 epsilon = _mm256_set1_ps(kEpsilon);
    const __m256 amounts = _mm256_set1_ps(amount);
    const __m256 floors = _mm256_set1_ps(floorDistance);
    const __m256 scales = _mm256_set1_ps(scale);
    const __m256 zero = _mm256_setzero_ps();
    for (; k + 8 <= end; k += 8) {
        const __m256 lo = _mm256_loadu_ps(from + 2 * k);      // bins 0 1 | 2 3
        const __m256 hi = _mm256_loadu_ps(from + 2 * k + 8);  // bins 4 5 | 6 7
        const __m256 re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 first = _mm_loadu_ps(referenceMagnitude + k);
        const __m128 second = _mm_loadu_ps(referenceMagnitude + k + 4);
        const __m256 reference = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_movelh_ps(first, second)),
                                                      _mm_movehl_ps(second, first), 1);
        const __m256 m = _mm256_add_ps(
            _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im))), epsilon);
        const __m256 target = _mm256_max_ps(
            _mm256_max_ps(_mm256_sub_ps(m, amounts), _mm256_sub_ps(reference, floors)), zero);
        const __m256 g = _mm256_div_ps(target, m);
        const __m256 low = _mm256_mul_ps(lo, _mm256_unpacklo_ps(g, g));
        const __m256 high = _mm256_mul_ps(hi, _mm256_unpackhi_ps(g, g));
        _mm256_storeu_ps(to + 2 * k, low);
        _mm256_storeu_ps(to + 2 * k + 8, high);
        if constexpr (Scaled) {
            _mm256_storeu_ps(scaled + 2 * k, _mm256_mul_ps(low, scales));
            _mm256_storeu_ps(scaled + 2 * k + 8, _mm256_mul_ps(high, scales));
        }
    }
    return k;
}

template <bool Scaled>
void shrinkTowardReferenceInto(const float* from, float* to, float* scaled, float scale, int32_t size,
                               const float* referenceMagnitude, float amount, float floorDistance)
{
    to[0] = from[0];
    to[1] = from[1];
    if constexpr (Scaled) {
        scaled[0] = from[0] * scale;
        scaled[1] = from[1] * scale;
    }
    // Four bins at a time, each lane the one-bin operations in their order
    // (SQRTPS, DIVPS, MAXPS round and pick as SQRTSS, DIVSS, sseMax).
    const int32_t half = size / 2;
    const __m128 epsilon = _mm_set1_ps(kEpsilon);
    const __m128 amounts = _mm_set1_ps(amount);
    const __m128 floors = _mm_set1_ps(floorDistance);
    const __m128 scales = _mm_set1_ps(scale);
    const __m128 zero = _mm_setzero_ps();
    int32_t k = 1;
    if (wideRestorationLoopsRun())
        k = shrinkTowardReferenceWide<Scaled>(from, to, scaled, scale, k, half + 1, referenceMagnitude,
                                              amount, floorDistance);
    for (; k + 4 <= half + 1; k += 4) {
        const __m128 lo = _mm_loadu_ps(from + 2 * k);
        const __m128 hi = _mm_loadu_ps(from + 2 * k + 4);
        const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 m = _mm_add_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im))), epsilon);
        const __m128 target = _mm_max_ps(
            _mm_max_ps(_mm_sub_ps(m, amounts), _mm_sub_ps(_mm_loadu_ps(referenceMagnitude + k), floors)),
            zero);
        const __m128 g = _mm_div_ps(target, m);
        const __m128 low = _mm_mul_ps(lo, _mm_unpacklo_ps(g, g));
        const __m128 high = _mm_mul_ps(hi, _mm_unpackhi_ps(g, g));
        _mm_storeu_ps(to + 2 * k, low);
        _mm_storeu_ps(to + 2 * k + 4, high);
        if constexpr (Scaled) {
            _mm_storeu_ps(scaled + 2 * k, _mm_mul_ps(low, scales));
            _mm_storeu_ps(scaled + 2 * k + 4, _mm_mul_ps(high, scales));
        }
    }
    for (; k <= half; ++k) {
        const float* bin = from + 2 * k;
        const float m = std::sqrt(bin[0] * bin[0] + bin[1] * bin[1]) + kEpsilon;
        const float target = sseMax(sseMax(m - amount, referenceMagnitude[k] - floorDistance), 0.0f);
        const float g = target / m;
        to[2 * k] = bin[0] * g;
        to[2 * k + 1] = bin[1] * g;
        if constexpr (Scaled) {
            scaled[2 * k] = to[2 * k] * scale;
            scaled[2 * k + 1] = to[2 * k + 1] * scale;
        }
    }
}

// sums[p] = rows[p][0] + rows[p][1] + ... + rows[p][m - 1] for p < count
// (row p at rows + p * stride), each one serial sum from +0 in that order.
// The sums of eight rows run side by side, one row a lane: an 8 x 8 block
// of the rows is turned so that each column of samples is one register,
// then added to the lanes' sums one column after the other (the sum the
// first operand, as in the one-row loop). A group of fewer than eight rows
// repeats its last row in the lanes left and stores only its own sums.
__attribute__((target("avx"))) int32_t sumRowsWide(const float* rows, int32_t stride, int32_t count,
                                                   int32_t m, float* sums)
{
    const int32_t columns = m & ~7;
    int32_t p = 0;
    for (; p < count; p += 8) {
        const float* r[8];
        for (int32_t q = 0; q < 8; ++q)
            r[q] = rows + static_cast<ptrdiff_t>(std::min(p + q, count - 1)) * stride;
        __m256 acc = _mm256_setzero_ps();
        for (int32_t j = 0; j < columns; j += 8) {
            const __m256 a0 = _mm256_loadu_ps(r[0] + j), a1 = _mm256_loadu_ps(r[1] + j);
            const __m256 a2 = _mm256_loadu_ps(r[2] + j), a3 = _mm256_loadu_ps(r[3] + j);
            const __m256 a4 = _mm256_loadu_ps(r[4] + j), a5 = _mm256_loadu_ps(r[5] + j);
            const __m256 a6 = _mm256_loadu_ps(r[6] + j), a7 = _mm256_loadu_ps(r[7] + j);
            // The pairs' unpacks, then v(c) holds column j + c of rows 0 .. 3 in
            // its low half and column j + c + 4 in its high half (v(c + 4) the
            // same of rows 4 .. 7).
            const __m256 u0 = _mm256_unpacklo_ps(a0, a1), u1 = _mm256_unpackhi_ps(a0, a1);
            const __m256 u2 = _mm256_unpacklo_ps(a2, a3), u3 = _mm256_unpackhi_ps(a2, a3);
            const __m256 u4 = _mm256_unpacklo_ps(a4, a5), u5 = _mm256_unpackhi_ps(a4, a5);
            const __m256 u6 = _mm256_unpacklo_ps(a6, a7), u7 = _mm256_unpackhi_ps(a6, a7);
            const __m256 v0 = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 v1 = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2));
            const __m256 v2 = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 v3 = _mm256_shuffle_ps(u1, u3, _MM_SHUFFLE(3, 2, 3, 2));
            const __m256 v4 = _mm256_shuffle_ps(u4, u6, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 v5 = _mm256_shuffle_ps(u4, u6, _MM_SHUFFLE(3, 2, 3, 2));
            const __m256 v6 = _mm256_shuffle_ps(u5, u7, _MM_SHUFFLE(1, 0, 1, 0));
            const __m256 v7 = _mm256_shuffle_ps(u5, u7, _MM_SHUFFLE(3, 2, 3, 2));
            // Columns j .. j + 7 in their order, each in the lanes of rows 0 .. 7.
            acc = addKeepingFirstWide(acc, _mm256_permute2f128_ps(v0, v4, 0x20));
            acc = addKeepingFirstWide(acc, _mm256_permute2f128_ps(v1, v5, 0x20));
            acc = addKeepingFirstWide(acc, _mm256_permute2f128_ps(v2, v6, 0x20));
            acc = addKeepingFirstWide(acc, _mm256_permute2f128_ps(v3, v7, 0x20));
            acc = addKeepingFirstWide(acc, _mm256_permute2f128_ps(v0, v4, 0x31));
            acc = addKeepingFirstWide(acc, _mm256_permute2f128_ps(v1, v5, 0x31));
            acc = addKeepingFirstWide(acc, _mm256_permute2f128_ps(v2, v6, 0x31));
            acc = addKeepingFirstWide(acc, _mm256_permute2f128_ps(v3, v7, 0x31));
        }
        alignas(32) float lanes[8];
        _mm256_store_ps(lanes, acc);
        for (int32_t q = 0; q < 8 && p + q < count; ++q) {
            float sum = lanes[q];
            for (int32_t j = columns; j < m; ++j)
                sum = _mm_cvtss_f32(addKeepingFirst(_mm_set_ss(sum), _mm_set_ss(r[q][j])));
            sums[p + q] = sum;
        }
    }
    return count;
}

// sumRowsWide four rows a group in 128-bit registers.
void sumRowsFour(const float* rows, int32_t stride, int32_t count, int32_t m, float* sums)
{
    const int32_t columns = m & ~3;
    for (int32_t p = 0; p < count; p += 4) {
        const float* r[4];
        for (int32_t q = 0; q < 4; ++q)
            r[q] = rows + static_cast<ptrdiff_t>(std::min(p + q, count - 1)) * stride;
        __m128 acc = _mm_setzero_ps();
        for (int32_t j = 0; j < columns; j += 4) {
            __m128 c0 = _mm_loadu_ps(r[0] + j), c1 = _mm_loadu_ps(r[1] + j);
            __m128 c2 = _mm_loadu_ps(r[2] + j), c3 = _mm_loadu_ps(r[3] + j);
            _MM_TRANSPOSE4_PS(c0, c1, c2, c3);  // c0 = column j in the lanes of rows 0 .. 3, ...
            acc = addKeepingFirst(acc, c0);
            acc = addKeepingFirst(acc, c1);
            acc = addKeepingFirst(acc, c2);
            acc = addKeepingFirst(acc, c3);
        }
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, acc);
        for (int32_t q = 0; q < 4 && p + q < count; ++q) {
            float sum = lanes[q];
            for (int32_t j = columns; j < m; ++j)
                sum = _mm_cvtss_f32(addKeepingFirst(_mm_set_ss(sum), _mm_set_ss(r[q][j])));
            sums[p + q] = sum;
        }
    }
}

}  // namespace

void sumWindowRows(const float* rows, int32_t stride, int32_t count, int32_t m, float* sums)
{
    if (count <= 0) return;
    if (wideRestorationLoopsRun())
        sumRowsWide(rows, stride, count, m, sums);
    else
        sumRowsFour(rows, stride, count, m, sums);
}

bool useWideRestorationLoops(bool on)
{
    wideLoopsOn.store(on, std::memory_order_relaxed);
    return wideRestorationLoopsRun();
}

bool wideRestorationLoopsRun()
{
    return wideLoopsOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

void shrinkTowardReference(const float* from, float* to, int32_t size, const float* referenceMagnitude,
                           float amount, float floorDistance)
{
    shrinkTowardReferenceInto<false>(from, to, nullptr, 1.0f, size, referenceMagnitude, amount,
                                     floorDistance);
}

void shrinkTowardReference(const float* from, float* to, float* scaled, float scale, int32_t size,
                           const float* referenceMagnitude, float amount, float floorDistance)
{
    shrinkTowardReferenceInto<true>(from, to, scaled, scale, size, referenceMagnitude, amount, floorDistance);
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
                                      float sum, float levels, const float* xSpectrum)
{
    const int32_t size = 1 << order;
    const FkFftSpec32* spec = fftSpec(order);
    // The spectrum the passes shrink: x's forward until the first pass's
    // forward writes the work row.
    const float* s = xSpectrum;
    if (!s) {
        fkFftFwdRToCCS32(x, workSpectrum, spec, fftWorkBuffer());
        s = workSpectrum;
    }
    magnitudesPlusEpsilon(s, referenceMagnitude, size / 2 + 1);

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
    // The shrink also writes its spectrum times the inverse's 1/n (the
    // product the kit's scaled copy takes) into scaledSpectrum, which the
    // inverse destroys.
    const float inverseScale = fkFftInvScale32(spec);
    // A pass whose shrunk spectrum differs can still give the inverse of the
    // pass before bit for bit: in blocks far below the quantization step
    // the shrunk rows are zeros whose signs change from pass to pass. Its
    // cell bound would give y as it is and the forward s as it is (s is the
    // forward of that y): both are left out.
    float* inverse = blockTimes[0];
    float* inverseBefore = blockTimes[1];
    const size_t blockBytes = sizeof(float) * static_cast<size_t>(size);
    bool inverted = false;
    float f = 1.0f;
    for (int32_t pass = 0; pass <= passes; ++pass) {
        shrinkTowardReference(s, shrunk, scaledSpectrum, inverseScale, size, referenceMagnitude,
                              f * startAmount, floorDistance);
        const bool same = pass > 0 && std::memcmp(shrunk, before, spectrumBytes) == 0;
        if (!same) {
            fkFftInvScaledCCSToR32(scaledSpectrum, inverse, size, spec, fftWorkBuffer());
            if (!inverted || std::memcmp(inverse, inverseBefore, blockBytes) != 0) {
                // Every sample back into its input sample's cell.
                boundToCells(inverse, x, t, h, y, size);
                if (pass < passes) {
                    fkFftFwdRToCCS32(y, workSpectrum, spec, fftWorkBuffer());
                    s = workSpectrum;
                }
            }
            inverted = true;
            std::swap(inverse, inverseBefore);
            std::swap(shrunk, before);
        }
        if (pass < passes) f *= stepReduction;
    }
}

void DequantizerChannel::restoreFrame(float* subBlockScratch, const float* input, float* output,
                                      int32_t passes, float* kernelScratch, const float* inputSpectrum)
{
    const int32_t n = fftSize();
    const float levels = std::fmax(1.0f, std::pow(2.0f, inputBits));
    restoreBlock(fftOrder(), input, output, passes, window, windowSum, levels, inputSpectrum);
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
        if (recompute) {
            // The positions' windows, then their sums side by side.
            for (int32_t position = 0; position <= n - m; position += h)
                copyWithEdgeFades(positionWindows[slot][position / h], window + position, m, h, position > 0,
                                  position < n - m, p);
            sumWindowRows(positionWindows[slot][0], 1024, (n - m) / h + 1, m, positionSums[slot]);
        }
        for (int32_t position = 0; position <= n - m; position += h) {
            const bool fadeIn = position > 0;
            const bool fadeOut = position < n - m;
            copyWithEdgeFades(subBlockScratch, input + position, m, h, fadeIn, fadeOut, p);
            const float* t = positionWindows[slot][position / h];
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
