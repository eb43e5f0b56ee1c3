// The spectral worker's channel work: new content from full-wave
// rectification of band-limited copies of the channel's input (a loop of
// kernel-shaped bands, or one wide band), the gains and phase of the
// harmonics, the calibration's correction, the refinement or harmonic
// shaping, the final band limit and the output.
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/LayoutHelpers.h"
#include "dsp/SseMath.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerMath.h"
#include "platform/VectorForms.h"

namespace velorin {

using namespace spectral_worker;

bool spectral_worker::wideFormsRun()
{
    return wideRegistersAvailable();
}

__attribute__((target("avx"))) int32_t spectral_worker::rectifiedCopyWide(const float* src, float* dst,
                                                                          int32_t count)
{
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    int32_t i = 0;
    // 64 floats a step, each AND reading its source from memory (src may be
    // dst: every value is read before its own store, none after).
    for (; i + 64 <= count; i += 64) {
        for (int32_t k = 0; k < 64; k += 8)
            _mm256_storeu_ps(dst + i + k, _mm256_and_ps(magnitude, _mm256_loadu_ps(src + i + k)));
    }
    for (; i + 32 <= count; i += 32) {
        const __m256 a = _mm256_loadu_ps(src + i);
        const __m256 b = _mm256_loadu_ps(src + i + 8);
        const __m256 c = _mm256_loadu_ps(src + i + 16);
        const __m256 d = _mm256_loadu_ps(src + i + 24);
        _mm256_storeu_ps(dst + i, _mm256_and_ps(a, magnitude));
        _mm256_storeu_ps(dst + i + 8, _mm256_and_ps(b, magnitude));
        _mm256_storeu_ps(dst + i + 16, _mm256_and_ps(c, magnitude));
        _mm256_storeu_ps(dst + i + 24, _mm256_and_ps(d, magnitude));
    }
    return i;
}

// The 128-bit loop's operations lane by lane: the same comparisons, square
// roots and masks.
__attribute__((target("avx"))) int32_t spectral_worker::signedRootsWide(float* x, const float* y,
                                                                        int32_t count)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 zero = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i));
        const __m256 root = _mm256_sqrt_ps(_mm256_andnot_ps(sign, v));
        const __m256 negative = _mm256_and_ps(_mm256_cmp_ps(v, zero, _CMP_LT_OS), _mm256_xor_ps(root, sign));
        _mm256_storeu_ps(x + i,
                         _mm256_or_ps(negative, _mm256_and_ps(_mm256_cmp_ps(v, zero, _CMP_GT_OS), root)));
    }
    return i;
}

namespace {

__attribute__((target("avx"))) int32_t zeroFloatsWide(float* x, int32_t count)
{
    const __m256 zero = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        _mm256_storeu_ps(x + i, zero);
        _mm256_storeu_ps(x + i + 8, zero);
        _mm256_storeu_ps(x + i + 16, zero);
        _mm256_storeu_ps(x + i + 24, zero);
    }
    return i;
}

// +0 over count floats with plain stores (a few hundred cycles for a row of
// N + 2, where the library's memset takes a string store).
void zeroFloats(float* x, int32_t count)
{
    const __m128 zero = _mm_setzero_ps();
    int32_t i = wideFormsRun() ? zeroFloatsWide(x, count) : 0;
    for (; i + 16 <= count; i += 16) {
        _mm_storeu_ps(x + i, zero);
        _mm_storeu_ps(x + i + 4, zero);
        _mm_storeu_ps(x + i + 8, zero);
        _mm_storeu_ps(x + i + 12, zero);
    }
    for (; i < count; ++i) x[i] = 0.0f;
}

void rectify(float* x, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) x[i] = std::fabs(x[i]);
}

// |x| of count floats (a multiple of 4), sixteen a step and four at the end
// (the wide loop first where it runs).
void rectifyFours(float* x, int32_t count)
{
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    int32_t i = wideFormsRun() ? rectifiedCopyWide(x, x, count) : 0;
    for (; i + 16 <= count; i += 16) {
        const __m128 a = _mm_loadu_ps(x + i);
        const __m128 b = _mm_loadu_ps(x + i + 4);
        const __m128 c = _mm_loadu_ps(x + i + 8);
        const __m128 d = _mm_loadu_ps(x + i + 12);
        _mm_storeu_ps(x + i, _mm_and_ps(a, magnitude));
        _mm_storeu_ps(x + i + 4, _mm_and_ps(b, magnitude));
        _mm_storeu_ps(x + i + 8, _mm_and_ps(c, magnitude));
        _mm_storeu_ps(x + i + 12, _mm_and_ps(d, magnitude));
    }
    for (; i < count; i += 4) _mm_storeu_ps(x + i, _mm_and_ps(_mm_loadu_ps(x + i), magnitude));
}

// v[i] = v[i] * scale for i < count, four at a time (the same products as
// the kit's scaled copy).
void scaleInPlace(float* v, int32_t count, float scale)
{
    const __m128 s = _mm_set1_ps(scale);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) _mm_storeu_ps(v + i, _mm_mul_ps(_mm_loadu_ps(v + i), s));
    for (; i < count; ++i) v[i] = v[i] * scale;
}

// Bin j (0 < j < m / 2) of a real band's spectrum v placed in the complex
// spectrum z of m points as band A (z = A + i B: z[j] += v, z[m - j] +=
// conj v) or band B (z[j] += i v, z[m - j] += i conj v); at j = 0 and m / 2
// only the real part counts, as in the real inverse.
void placeBin(float* z, int32_t j, int32_t m, float re, float im, bool b)
{
    if (j == 0 || 2 * j == m) {
        z[2 * j + (b ? 1 : 0)] += re;
        return;
    }
    const int32_t k = m - j;
    if (!b) {
        z[2 * j] += re;
        z[2 * j + 1] += im;
        z[2 * k] += re;
        z[2 * k + 1] += -im;
    } else {
        z[2 * j] += -im;
        z[2 * j + 1] += re;
        z[2 * k] += im;
        z[2 * k + 1] += re;
    }
}

// Band b's (or band A's) bins p + k, k = 0 .. w (up to h), placed in the
// complex spectrum z of m points as placeBin places them: two bins a step
// where both have their mirrors m - j, m - j - 1 (a bin's direct and mirror
// places never the same), four a step in 256-bit registers first where
// wide (each half the two-bin step of bins j, j + 1 and j + 2, j + 3, the
// mirrors' halves loaded and stored apart). The sums' first operands are
// pinned as the two-bin step's compiled form had them.
template <bool kBandB>
__attribute__((target("avx"))) int32_t placeBandWide(float* z, const float* x, const float* k0, int32_t p,
                                                     int32_t k, int32_t lastK, int32_t m)
{
    const __m256 conjugate = _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    const __m256 negateRe = _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    for (; k + 3 <= lastK && 2 * (p + k + 3) < m; k += 4) {
        const int32_t j = p + k;
        const __m128 four = _mm_loadu_ps(k0 + k);
        const __m256 weights = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(four, four)),
                                                    _mm_unpackhi_ps(four, four), 1);
        const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(x + 2 * j), weights);
        __m256 direct;
        __m256 mirror;  // bins m - j - 1, m - j | m - j - 3, m - j - 2
        if constexpr (!kBandB) {
            direct = v;
            mirror = _mm256_xor_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)), conjugate);
        } else {
            direct = _mm256_xor_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), negateRe);
            mirror = _mm256_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
        }
        float* at = z + 2 * j;
        float* mirroredLow = z + 2 * (m - j - 1);
        float* mirroredHigh = z + 2 * (m - j - 3);
        _mm256_storeu_ps(at, addKeepingFirstWide(direct, _mm256_loadu_ps(at)));
        const __m256 before = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(mirroredLow)),
                                                   _mm_loadu_ps(mirroredHigh), 1);
        const __m256 sum = kBandB ? addKeepingFirstWide(mirror, before) : addKeepingFirstWide(before, mirror);
        _mm_storeu_ps(mirroredLow, _mm256_castps256_ps128(sum));
        _mm_storeu_ps(mirroredHigh, _mm256_extractf128_ps(sum, 1));
    }
    return k;
}

}  // namespace

void spectral_worker::placeBand(float* z, const float* x, const float* k0, int32_t p, int32_t w, int32_t h,
                                int32_t m, bool bandB, bool wide)
{
    const __m128 conjugate = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 negateRe = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    int32_t k = std::max(0, -p);
    const int32_t lastK = std::min(w, h - p);
    auto single = [&](int32_t kk) {
        const int32_t j = p + kk;
        placeBin(z, j, m, x[2 * j] * k0[kk], x[2 * j + 1] * k0[kk], bandB);
    };
    if (k <= lastK && p + k == 0) single(k++);
    if (wide && wideFormsRun())
        k = bandB ? placeBandWide<true>(z, x, k0, p, k, lastK, m)
                  : placeBandWide<false>(z, x, k0, p, k, lastK, m);
    for (; k + 1 <= lastK && 2 * (p + k + 1) < m; k += 2) {
        const int32_t j = p + k;
        const __m128 weights = loadTwoFloats(k0 + k);
        const __m128 v = _mm_mul_ps(_mm_loadu_ps(x + 2 * j), _mm_unpacklo_ps(weights, weights));
        __m128 direct;
        __m128 mirror;  // bins m - j - 1, m - j
        if (!bandB) {
            direct = v;
            mirror = _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)), conjugate);
        } else {
            direct = _mm_xor_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)), negateRe);
            mirror = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
        }
        float* at = z + 2 * j;
        float* mirrored = z + 2 * (m - j - 1);
        _mm_storeu_ps(at, addKeepingFirst(direct, _mm_loadu_ps(at)));
        const __m128 before = _mm_loadu_ps(mirrored);
        _mm_storeu_ps(mirrored, bandB ? addKeepingFirst(mirror, before) : addKeepingFirst(before, mirror));
    }
    for (; k <= lastK; ++k) single(k);
}

namespace {

// mixSeparatedRun's two-bin step four bins a step in 256-bit registers
// from bin j on (each bin with its mirror, j > 0): each half is the
// 128-bit step of bins j, j + 1 and j + 2, j + 3, the mirrors' halves
// loaded apart so that no lane crosses, every operation that of the
// 128-bit step lane by lane (both steps pin their sums' first operands,
// so that where two NaN meet both keep the same one). Returns the first
// bin left.
template <bool kBandB, int kKind>
__attribute__((target("avx"))) int32_t mixSeparatedWide(float* g, const float* spectrum, int32_t m, int32_t j,
                                                        int32_t to, const SpectralMixSpan& span)
{
    using Span = SpectralMixSpan;
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 conj = _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    const __m256 negRe = _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 length = _mm256_set1_ps(static_cast<float>(span.length));
    for (; j + 4 <= to && 2 * (j + 3) < m; j += 4) {
        const __m256 zj = _mm256_loadu_ps(spectrum + 2 * j);  // Z[j] .. Z[j + 3]
        // Z[m - j - 1], Z[m - j] | Z[m - j - 3], Z[m - j - 2]
        const __m256 mirror = _mm256_insertf128_ps(
            _mm256_castps128_ps256(_mm_loadu_ps(spectrum + 2 * (m - j - 1))),
            _mm_loadu_ps(spectrum + 2 * (m - j - 3)), 1);
        const __m256 v = _mm256_shuffle_ps(mirror, mirror, _MM_SHUFFLE(1, 0, 3, 2));
        __m256 part;
        if constexpr (!kBandB) {
            part = _mm256_mul_ps(half, addKeepingFirstWide(_mm256_xor_ps(v, conj), zj));
        } else {
            const __m256 u = addKeepingFirstWide(v, _mm256_xor_ps(zj, negRe));
            part = _mm256_mul_ps(half, _mm256_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1)));
        }
        __m256 weighted;
        if constexpr (kKind == Span::Flat) {
            weighted = part;  // the 128-bit step's product by 1 is compiled out
        } else {
            __m256 w;
            if constexpr (kKind == Span::Table) {
                const __m128 four = _mm_loadu_ps(span.table + j - span.base);
                w = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(four, four)),
                                         _mm_unpackhi_ps(four, four), 1);
            } else {
                const int32_t i = j - span.base;
                const __m256 ramp = _mm256_div_ps(
                    _mm256_cvtepi32_ps(_mm256_setr_epi32(i, i, i + 1, i + 1, i + 2, i + 2, i + 3, i + 3)),
                    length);
                w = kKind == Span::Rise ? ramp : _mm256_sub_ps(one, ramp);
            }
            weighted = _mm256_mul_ps(w, part);
        }
        float* at = g + 2 * j;
        _mm256_storeu_ps(at, addKeepingFirstWide(weighted, _mm256_loadu_ps(at)));
    }
    return j;
}

// g's pairs from .. to - 1 += the weight of the span x band A's (or band
// B's) part of the rectified pair spectrum Z of m points at those bins,
// A[j] = (Z[j] + conj Z[m - j]) / 2, B[j] = (Z[j] - conj Z[m - j]) / 2i:
// two bins a step where both have a mirror, else one at a time. The
// two-bin step's sums keep their first operand's NaN (the order its
// compiled form had with the optimiser's choice).
template <bool kBandB, int kKind>
void mixSeparatedRun(float* g, const float* spectrum, int32_t m, int32_t from, int32_t to,
                     const SpectralMixSpan& span, bool wide)
{
    using Span = SpectralMixSpan;
    auto weight = [&](int32_t j) {
        if constexpr (kKind == Span::Rise)
            return static_cast<float>(j - span.base) / static_cast<float>(span.length);
        if constexpr (kKind == Span::Fall)
            return 1.0f - static_cast<float>(j - span.base) / static_cast<float>(span.length);
        if constexpr (kKind == Span::Table) return span.table[j - span.base];
        return 1.0f;
    };
    auto single = [&](int32_t j) {
        const int32_t k = j == 0 ? 0 : m - j;
        float re;
        float im;
        if constexpr (!kBandB) {
            re = 0.5f * (spectrum[2 * j] + spectrum[2 * k]);
            im = 0.5f * (spectrum[2 * j + 1] - spectrum[2 * k + 1]);
        } else {
            re = 0.5f * (spectrum[2 * j + 1] + spectrum[2 * k + 1]);
            im = 0.5f * (spectrum[2 * k] - spectrum[2 * j]);
        }
        const float w = weight(j);
        g[2 * j] += w * re;
        g[2 * j + 1] += w * im;
    };
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 conj = _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f);
    const __m128 negRe = _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 length = _mm_set1_ps(static_cast<float>(span.length));
    int32_t j = from;
    if (j == 0 && j < to) single(j++);
    if (wide) j = mixSeparatedWide<kBandB, kKind>(g, spectrum, m, j, to, span);
    for (; j + 2 <= to && 2 * (j + 1) < m; j += 2) {
        const __m128 zj = _mm_loadu_ps(spectrum + 2 * j);                // Z[j], Z[j + 1]
        const __m128 mirror = _mm_loadu_ps(spectrum + 2 * (m - j - 1));  // Z[m - j - 1], Z[m - j]
        const __m128 v = _mm_shuffle_ps(mirror, mirror, _MM_SHUFFLE(1, 0, 3, 2));
        __m128 part;
        if constexpr (!kBandB) {
            part = _mm_mul_ps(half, addKeepingFirst(_mm_xor_ps(v, conj), zj));
        } else {
            const __m128 u = addKeepingFirst(v, _mm_xor_ps(zj, negRe));  // (Re v - Re z, Im v + Im z)
            part = _mm_mul_ps(half, _mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1)));
        }
        // The weights of bins j and j + 1, each twice.
        __m128 w;
        if constexpr (kKind == Span::Flat) {
            w = one;
        } else if constexpr (kKind == Span::Table) {
            const __m128 pair = loadTwoFloats(span.table + j - span.base);
            w = _mm_unpacklo_ps(pair, pair);
        } else {
            const int32_t i = j - span.base;
            const __m128 ramp = _mm_div_ps(_mm_cvtepi32_ps(_mm_setr_epi32(i, i, i + 1, i + 1)), length);
            w = kKind == Span::Rise ? ramp : _mm_sub_ps(one, ramp);
        }
        float* at = g + 2 * j;
        _mm_storeu_ps(at, addKeepingFirst(_mm_mul_ps(w, part), _mm_loadu_ps(at)));
    }
    for (; j < to; ++j) single(j);
}

template <bool kBandB>
void mixSeparatedSpan(float* g, const float* spectrum, int32_t m, int32_t from, int32_t to,
                      const SpectralMixSpan& span, bool wide)
{
    using Span = SpectralMixSpan;
    switch (span.kind) {
    case Span::Rise: mixSeparatedRun<kBandB, Span::Rise>(g, spectrum, m, from, to, span, wide); break;
    case Span::Flat: mixSeparatedRun<kBandB, Span::Flat>(g, spectrum, m, from, to, span, wide); break;
    case Span::Fall: mixSeparatedRun<kBandB, Span::Fall>(g, spectrum, m, from, to, span, wide); break;
    default: mixSeparatedRun<kBandB, Span::Table>(g, spectrum, m, from, to, span, wide); break;
    }
}

}  // namespace

void spectral_worker::mixSeparatedBins(float* g, const float* spectrum, int32_t m, int32_t from, int32_t to,
                                       const SpectralMixSpan& span, bool bandB, bool wide)
{
    wide = wide && wideFormsRun();
    if (bandB)
        mixSeparatedSpan<true>(g, spectrum, m, from, to, span, wide);
    else
        mixSeparatedSpan<false>(g, spectrum, m, from, to, span, wide);
}

void spectral_worker::rotatePhase(float* spectrum, float shift, int32_t pairs)
{
    const double theta = std::numbers::pi * static_cast<double>(shift);
    if (theta == 0.0) return;
    const float c = static_cast<float>(std::cos(theta));
    const float s = static_cast<float>(std::sin(theta));
    for (int32_t j = 0; j < pairs; ++j) {
        const float re = spectrum[2 * j];
        const float im = spectrum[2 * j + 1];
        spectrum[2 * j] = re * c + im * s;
        spectrum[2 * j + 1] = im * c - re * s;
    }
}

void SpectralWorker::bandShape(float* spectrum, int32_t a, int32_t b, int32_t start, int32_t end) const
{
    const int32_t h = halfSize();
    for (int32_t j = 0; j < a; ++j) spectrum[2 * j] = spectrum[2 * j + 1] = 0.0f;
    if (a < b) {
        const float step = 1.0f / static_cast<float>(b - a);
        for (int32_t j = a; j < b; ++j) scalePair(spectrum, j, static_cast<float>(j - a) * step);
    }
    if (start < end) {
        const float step = 1.0f / static_cast<float>(end - start);
        for (int32_t j = start; j < end; ++j)
            scalePair(spectrum, j, 1.0f - static_cast<float>(j - start) * step);
    }
    if (end <= h) {
        for (int32_t j = std::max(end, 0); j <= h; ++j) spectrum[2 * j] = spectrum[2 * j + 1] = 0.0f;
    }
}

int32_t SpectralWorker::bandHop() const
{
    return std::max(1, truncBin(geometry.kernelHalf * static_cast<double>(geometry.bandDistance) + 0.9));
}

void SpectralWorker::generateBands(int32_t ch, float* g1, float* g2, bool twoHarmonics, int32_t m)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    const int32_t w = geometry.kernelHalf;
    const int32_t r3 = geometry.kernelThirdHalf;
    const bool bass = feature == SpectralFeature::BassExciter;
    const int32_t hop = bandHop();
    const int32_t first = geometry.sourceStartBin - (bass ? hop : 0);
    const int32_t last = geometry.sourceEndBin;
    if (first > last) return;
    const int32_t bandOrder = m == n ? fftOrder() : fftOrder() + 2;
    uint8_t* work = channelFftWork[ch];
    const float* in = call.input + ch * kStride;
    float* x = scratch[2] + ch * kStride;
    float* t = scratch[3] + ch * kStride;
    float* unrectified = scratch[4] + ch * kStride;
    float* band = bandSpectrum(ch);
    float* sig = bandSignal(ch);
    const float* k0 = shapeKernel[0];
    const float* k1 = shapeKernel[1];
    const float* k2 = shapeKernel[2];
    const int32_t w3 = std::min(3 * exciterKernelWidth, 6);

    // With bands of N points the band signal's array has room for a second
    // signal, so the band's transforms run out of place (no copies inside
    // the transforms) and the unrectified signal stays where it is. The
    // band's bins (and a 3rd harmonic's mix) go into the band spectrum's
    // row, kept at +0 between the bands, already times the inverse's 1/N
    // (after their own product, value by value, as the kit's scaled copy
    // rounds them; the row's +0 stays +0): the inverse reads the row as it
    // is and leaves its N + 2 values undefined, so the row is cleared again
    // after it.
    float* second = m == n ? sig + kBandFloats / 2 : nullptr;
    const float bandScale = inverseScale(bandOrder);
    auto clearRow = [band, n] { zeroFloats(band, n + 2); };
    if (m == n) {
        if (!bandRowClear[ch]) std::memset(band, 0, sizeof(float) * 2 * static_cast<size_t>(m));
        bandRowClear[ch] = true;
    } else {
        bandRowClear[ch] = false;
    }

    // The input's spectrum is the same for every band (and reduceOverlap
    // reads it again).
    forwardFft(in, x, fftOrder(), work);
    inputSpectrumReady[ch] = true;
    // The hole filler's and the bass exciter's bands two at a time through
    // one complex transform pair, but for the bands that also make a 3rd
    // harmonic (they need the band's own signal).
    const bool paired = feature != SpectralFeature::Highs;
    int32_t previous = first;
    bool started = false;
    for (int32_t p = first; p <= last; p += hop) {
        if (paired && !(twoHarmonics && p <= geometry.thirdSourceEndBin)) {
            if (generateBandPair(ch, g1, g1, p, p + hop, last, m)) {
                p += hop;
                continue;
            }
        }
        if (started && !second) {
            for (int32_t j = std::max(0, previous); j < p; ++j) band[2 * j] = band[2 * j + 1] = 0.0f;
        }
        started = true;
        previous = p;
        if (second) {
            const int32_t from = std::max(0, -p);
            const int32_t to = std::min(w, h - p);
            for (int32_t k = from; k <= to; ++k) {
                band[2 * (p + k)] = x[2 * (p + k)] * k0[k] * bandScale;
                band[2 * (p + k) + 1] = x[2 * (p + k) + 1] * k0[k] * bandScale;
            }
            inverseScaledFft(band, sig, bandOrder, work);
            clearRow();
        } else {
            for (int32_t k = std::max(0, -p); k <= w && p + k <= h; ++k) {
                band[2 * (p + k)] = x[2 * (p + k)] * k0[k];
                band[2 * (p + k) + 1] = x[2 * (p + k) + 1] * k0[k];
            }
            inverseFft(band, sig, bandOrder, work);
        }
        const bool third = twoHarmonics && p <= geometry.thirdSourceEndBin;
        const int32_t p3 = std::max(0, 3 * p);
        // Whether the band's 3rd harmonic reaches into the spectrum.
        const bool thirdMix = third && p3 + w3 - r3 < h;
        // The rectified band's spectrum, and the band's signal itself.
        float* spectrum = sig;
        const float* plain = unrectified;
        if (second) {
            for (int32_t i = wideFormsRun() ? rectifiedCopyWide(sig, second, m) : 0; i < m; ++i)
                second[i] = std::fabs(sig[i]);
            if (third) {
                spectrum = unrectified;
                plain = sig;
            }
            forwardFft(second, spectrum, bandOrder, work);
        } else {
            if (third) std::memcpy(unrectified, sig, sizeof(float) * m);
            rectify(sig, m);
            forwardFft(sig, sig, bandOrder, work);
        }

        if (!variant().kernelMix) {
            const int32_t a = std::max(0, 2 * p - 4 * w);
            const int32_t b = std::max(0, 2 * p - 2 * w);
            const int32_t c = std::min(2 * p + 4 * w, h);
            const int32_t d = std::min(c + 2 * w, h);
            for (int32_t j = a; j < b; ++j)
                addPair(g1, spectrum, j, static_cast<float>(j - a) / static_cast<float>(b - a));
            for (int32_t j = b; j < c; ++j) addPair(g1, spectrum, j, 1.0f);
            for (int32_t j = c; j < d; ++j)
                addPair(g1, spectrum, j, 1.0f - static_cast<float>(j - c) / static_cast<float>(d - c));
            continue;
        }

        // Bass exciter: the kernel's edges; what goes into G1 also goes
        // into the 3rd harmonic's spectrum (the clear band row with bands of
        // N points, else T cleared first).
        float* mixed = second ? band : t;
        if (thirdMix && !second) std::fill(t, t + n + 2, 0.0f);
        // (The band row's copy takes the inverse's 1/N with it.)
        auto mix = [&](int32_t j, float weight) {
            addPair(g1, spectrum, j, weight);
            if (thirdMix && second) {
                mixed[2 * j] = weight * spectrum[2 * j] * bandScale;
                mixed[2 * j + 1] = weight * spectrum[2 * j + 1] * bandScale;
            } else if (thirdMix) {
                mixed[2 * j] = weight * spectrum[2 * j];
                mixed[2 * j + 1] = weight * spectrum[2 * j + 1];
            }
        };
        const int32_t p2 = std::max(0, 2 * p);
        const int32_t e2 = std::min(2 * (p + w), h);
        for (int32_t j = std::max(0, p2 - w); j < p2 && j <= h; ++j) mix(j, k1[j - (p2 - w)]);
        for (int32_t j = p2; j <= e2; ++j) mix(j, 1.0f);
        for (int32_t j = e2 + 1; j <= std::min(e2 + w, h); ++j) mix(j, k1[w + 1 + (j - e2 - 1)]);
        if (!thirdMix) continue;

        auto signedRoot = [](float v) {
            const float root = std::sqrt(std::fabs(v));
            return v < 0.0f ? -root : (v > 0.0f ? root : 0.0f);
        };
        if (second) {
            inverseScaledFft(band, second, fftOrder(), work);
            clearRow();
            // signedRoot four at a time (NaN gives 0 as there), eight where
            // the wide form runs.
            const __m128 sign = _mm_set1_ps(-0.0f);
            const __m128 zero = _mm_setzero_ps();
            int32_t i = wideFormsRun() ? signedRootsWide(second, plain, n) : 0;
            for (; i + 4 <= n; i += 4) {
                const __m128 v = _mm_mul_ps(_mm_loadu_ps(second + i), _mm_loadu_ps(plain + i));
                const __m128 root = _mm_sqrt_ps(_mm_andnot_ps(sign, v));
                const __m128 negative = _mm_and_ps(_mm_cmplt_ps(v, zero), _mm_xor_ps(root, sign));
                _mm_storeu_ps(second + i, _mm_or_ps(negative, _mm_and_ps(_mm_cmpgt_ps(v, zero), root)));
            }
            for (; i < n; ++i) second[i] = signedRoot(second[i] * plain[i]);
            forwardFft(second, t, fftOrder(), work);
        } else {
            inverseFft(t, t, fftOrder(), work);
            for (int32_t i = 0; i < n; ++i) t[i] = signedRoot(t[i] * plain[i]);
            forwardFft(t, t, fftOrder(), work);
        }
        const int32_t rise = p3 + w3 - r3;
        for (int32_t j = std::max(0, rise); j <= std::min(p3 + w3 - 1, h); ++j)
            addPair(g2, t, j, k2[j - rise]);
        const int32_t e = std::min(h, 3 * (p + w));
        for (int32_t j = std::max(0, p3 + w3); j <= std::min(e - w3, h); ++j) addPair(g2, t, j, 1.0f);
        for (int32_t i = 0, j = e - w3 + 1; j <= std::min(h, e - w3 + r3); ++i, ++j) {
            if (j >= 0) addPair(g2, t, j, k2[r3 + 1 + i]);
        }
    }
}

template <class Span>
void SpectralWorker::forEachMixSpan(int32_t p, Span span) const
{
    const int32_t h = halfSize();
    const int32_t w = geometry.kernelHalf;
    if (!variant().kernelMix) {
        const int32_t a = std::max(0, 2 * p - 4 * w);
        const int32_t b = std::max(0, 2 * p - 2 * w);
        const int32_t c = std::min(2 * p + 4 * w, h);
        const int32_t d = std::min(c + 2 * w, h);
        // A whole rise or fall (2w bins) reads its weights from the ramp rows.
        if (a < b) {
            span(a, b,
                 b - a == 2 * w ? SpectralMixSpan{SpectralMixSpan::Table, a, 1, mixRamp[0]}
                                : SpectralMixSpan{SpectralMixSpan::Rise, a, b - a, nullptr});
        }
        if (b < c) span(b, c, SpectralMixSpan{SpectralMixSpan::Flat, 0, 1, nullptr});
        if (c < d) {
            span(c, d,
                 d - c == 2 * w ? SpectralMixSpan{SpectralMixSpan::Table, c, 1, mixRamp[1]}
                                : SpectralMixSpan{SpectralMixSpan::Fall, c, d - c, nullptr});
        }
        return;
    }
    const float* k1 = shapeKernel[1];
    const int32_t p2 = std::max(0, 2 * p);
    const int32_t e2 = std::min(2 * (p + w), h);
    const int32_t riseFrom = std::max(0, p2 - w);
    const int32_t riseTo = std::min(p2, h + 1);
    if (riseFrom < riseTo) span(riseFrom, riseTo, SpectralMixSpan{SpectralMixSpan::Table, p2 - w, 1, k1});
    if (p2 <= e2) span(p2, e2 + 1, SpectralMixSpan{SpectralMixSpan::Flat, 0, 1, nullptr});
    const int32_t fallTo = std::min(e2 + w, h) + 1;
    if (e2 + 1 < fallTo) span(e2 + 1, fallTo, SpectralMixSpan{SpectralMixSpan::Table, e2 - w, 1, k1});
}

bool SpectralWorker::generateBandPair(int32_t ch, float* gA, float* gB, int32_t pA, int32_t pB, int32_t last,
                                      int32_t m)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    const int32_t w = geometry.kernelHalf;
    const int32_t bandOrder = m == n ? fftOrder() : fftOrder() + 2;
    const FkFftPairSpec32* pair = fftPairSpec(bandOrder);
    if (!pair) return false;
    uint8_t* work = channelFftWork[ch];
    const float* x = scratch[2] + ch * kStride;
    const float* k0 = shapeKernel[0];
    const bool two = pB <= last;

    // z = A + i B of the two bands' spectra in m complex points. Bands of N
    // points: z stays in the band spectrum's row (cleared again after use,
    // its signal and spectrum follow in the band signal's row; both
    // transforms run straight between the arrays); bands of 4N points: the
    // channel's two band rows hold z, the transforms run in place.
    float* z = bandSpectrum(ch);
    float* signal = m == n ? bandSignal(ch) : z;
    float* spectrum = m == n ? signal + 2 * m : z;
    if (m != n) std::memset(z, 0, sizeof(float) * 2 * static_cast<size_t>(m));
    const bool wide = wideFormsRun();
    placeBand(z, x, k0, pA, w, h, m, false, wide);
    if (two) placeBand(z, x, k0, pB, w, h, m, true, wide);
    // The bins the bands took: bottom .. top and their mirrors m - top ..
    // m - from (bin 0 is its own mirror, and bin m / 2 when top reaches it).
    const int32_t top = std::min((two ? pB : pA) + w, h);
    const int32_t bottom = std::max(0, pA);
    const int32_t from = std::max(1, bottom);
    const int32_t mirrorTop = 2 * top == m ? top - 1 : top;
    if (m == n) {
        // The inverse's 1/m on those bins only, after all of place's sums
        // (the rest of the row is +0, which the scaled copy keeps +0); the
        // inverse then reads the row itself and leaves it as it is.
        const float scale = fkFftPairInvScale32(pair);
        if (bottom <= top) {
            scaleInPlace(z + 2 * bottom, 2 * (top - bottom + 1), scale);
            if (from <= mirrorTop) scaleInPlace(z + 2 * (m - mirrorTop), 2 * (mirrorTop - from + 1), scale);
        }
        fkFftPairInvScaledCToC32(z, signal, pair, work);
    } else {
        fkFftPairInvCToC32(z, signal, pair, work);
    }
    rectifyFours(signal, 2 * m);
    fkFftPairFwdCToC32(signal, spectrum, pair, work);
    if (m == n && bottom <= top) {
        // Clear the bins the bands took (and their mirrors).
        std::memset(z + 2 * bottom, 0, sizeof(float) * 2 * static_cast<size_t>(top - bottom + 1));
        if (from <= mirrorTop)
            std::memset(z + 2 * (m - mirrorTop), 0,
                        sizeof(float) * 2 * static_cast<size_t>(mirrorTop - from + 1));
    }

    // The rectified bands' spectra taken apart at the bins their mixes read,
    // A[j] = (Z[j] + conj Z[m - j]) / 2, B[j] = (Z[j] - conj Z[m - j]) / 2i,
    // and added into G1 with the mix's weights in the mix's order (band A's
    // bins, then band B's), two bins a step (four where the wide form runs).
    auto mixBand = [&](float* g, int32_t p, bool bandB) {
        forEachMixSpan(p, [&](int32_t from, int32_t to, const SpectralMixSpan& span) {
            if (bandB)
                mixSeparatedSpan<true>(g, spectrum, m, from, to, span, wide);
            else
                mixSeparatedSpan<false>(g, spectrum, m, from, to, span, wide);
        });
    };
    mixBand(gA, pA, false);
    if (two) mixBand(gB, pB, true);
    return true;
}

void SpectralWorker::generateWideBand(int32_t ch, float* g1)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    const double fs = std::max(sampleRate(), 1.0f);
    uint8_t* work = channelFftWork[ch];
    const float* in = call.input + ch * kStride;
    float* x = scratch[2] + ch * kStride;
    float* sig = bandSignal(ch);
    const bool bass = feature == SpectralFeature::BassExciter;

    forwardFft(in, x, fftOrder(), work);
    auto binOf = [&](double hz, double factor) { return clampInt(truncBin(factor * hz / fs * n), 0, h); };
    const int32_t a = binOf(cfg.start_at_freq_2, 0.5);
    const int32_t b = std::max(a, binOf(cfg.start_at_freq_1, 0.5));
    const int32_t sb = binOf(cfg.start_at_freq_2, 1.0);
    const int32_t eb = std::max(sb, binOf(cfg.start_at_freq_1, 1.0));
    if (bass)
        bandShape(x, a, b, 3 * h / 8, h / 2);
    else
        bandShape(x, a, b, sb, eb);
    inverseFft(x, x, fftOrder(), work);
    std::memcpy(sig, x, sizeof(float) * n);
    if (!cfg.x4 || bass) {
        rectify(sig, n);
    } else {
        forwardFft(sig, sig, fftOrder(), work);
        if (useSse)
            clearTailVector(n, 4, sig);
        else
            clearTailPlain(n, 4, sig);
        inverseFft(sig, sig, fftOrder() + 2, work);
        rectify(sig, 4 * n);
        forwardFft(sig, sig, fftOrder() + 2, work);
        inverseFft(sig, sig, fftOrder(), work);
    }
    std::memcpy(g1, sig, sizeof(float) * n);
}

// Takes out of G2 (a spectrum) what the input already has at each bin.
namespace {

// a + b and a x b with a as the instruction's first operand (the one a sum
// or product of two NaNs passes on), the compiler's order not left open.
__attribute__((target("avx"), always_inline)) inline __m256d addFirstPd(__m256d a, __m256d b)
{
    __m256d sum;
    asm("vaddpd %2, %1, %0" : "=x"(sum) : "x"(a), "x"(b));
    return sum;
}

__attribute__((target("avx"), always_inline)) inline __m128 mulFirstPs(__m128 a, __m128 b)
{
    __m128 product;
    asm("vmulps %2, %1, %0" : "=x"(product) : "x"(a), "x"(b));
    return product;
}

}  // namespace

// reduceOverlapPairs four bins a step: each lane its operations in its
// order, with the sums of squares and the last product's operands in the
// order its compiled code has them (imaginary square first, factor times
// value), which a sum or product of two NaNs shows.
__attribute__((target("avx"))) int32_t spectral_worker::reduceOverlapWide(const float* xin, float* g2,
                                                                          int32_t h)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d tiny = _mm256_set1_pd(1e-9);
    int32_t k = 0;
    for (; k + 4 <= h; k += 4) {
        const __m128 xa = _mm_loadu_ps(xin + 2 * k);  // bins k, k + 1
        const __m128 xb = _mm_loadu_ps(xin + 2 * k + 4);
        const __m128 ga = _mm_loadu_ps(g2 + 2 * k);
        const __m128 gb = _mm_loadu_ps(g2 + 2 * k + 4);
        const __m256d xr = _mm256_cvtps_pd(_mm_shuffle_ps(xa, xb, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256d xi = _mm256_cvtps_pd(_mm_shuffle_ps(xa, xb, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m256d gr = _mm256_cvtps_pd(_mm_shuffle_ps(ga, gb, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m256d gi = _mm256_cvtps_pd(_mm_shuffle_ps(ga, gb, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m256d in = _mm256_sqrt_pd(addFirstPd(_mm256_mul_pd(xi, xi), _mm256_mul_pd(xr, xr)));
        const __m256d dr = _mm256_sub_pd(xr, gr);
        const __m256d di = _mm256_sub_pd(xi, gi);
        const __m256d diff = _mm256_sqrt_pd(addFirstPd(_mm256_mul_pd(di, di), _mm256_mul_pd(dr, dr)));
        const __m256d g = _mm256_sqrt_pd(addFirstPd(_mm256_mul_pd(gi, gi), _mm256_mul_pd(gr, gr)));
        const __m256d v = _mm256_sub_pd(in, diff);
        const __m256d above = _mm256_cmp_pd(zero, v, _CMP_LT_OS);  // std::max(0.0, v)
        const __m256d q = _mm256_div_pd(_mm256_and_pd(above, v), _mm256_add_pd(g, tiny));
        const __m256d over = _mm256_cmp_pd(one, q, _CMP_LT_OS);  // std::min(q, 1.0)
        const __m256d r = _mm256_or_pd(_mm256_and_pd(over, one), _mm256_andnot_pd(over, q));
        const __m128 w = _mm256_cvtpd_ps(_mm256_sub_pd(one, r));  // w0 .. w3
        _mm_storeu_ps(g2 + 2 * k, mulFirstPs(_mm_unpacklo_ps(w, w), ga));
        _mm_storeu_ps(g2 + 2 * k + 4, mulFirstPs(_mm_unpackhi_ps(w, w), gb));
    }
    return k;
}

// Two bins a step in doubles: the square roots and the division round as
// the scalar ones, std::max(0, v) and std::min(v, 1) keep their
// comparisons (a NaN gives 0, then 1 - NaN), and the factor is rounded to
// float as the cast does.
int32_t spectral_worker::reduceOverlapPairs(const float* xin, float* g2, int32_t k, int32_t h)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d tiny = _mm_set1_pd(1e-9);
    for (; k + 2 <= h; k += 2) {
        const __m128 xs = _mm_loadu_ps(xin + 2 * k);  // xr0 xi0 xr1 xi1
        const __m128 gs = _mm_loadu_ps(g2 + 2 * k);
        const __m128 xo = _mm_shuffle_ps(xs, xs, _MM_SHUFFLE(3, 1, 2, 0));  // xr0 xr1 xi0 xi1
        const __m128 go = _mm_shuffle_ps(gs, gs, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128d xr = _mm_cvtps_pd(xo);
        const __m128d xi = _mm_cvtps_pd(_mm_movehl_ps(xo, xo));
        const __m128d gr = _mm_cvtps_pd(go);
        const __m128d gi = _mm_cvtps_pd(_mm_movehl_ps(go, go));
        const __m128d in = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(xr, xr), _mm_mul_pd(xi, xi)));
        const __m128d dr = _mm_sub_pd(xr, gr);
        const __m128d di = _mm_sub_pd(xi, gi);
        const __m128d diff = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(dr, dr), _mm_mul_pd(di, di)));
        const __m128d g = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(gr, gr), _mm_mul_pd(gi, gi)));
        const __m128d v = _mm_sub_pd(in, diff);
        const __m128d above = _mm_cmplt_pd(zero, v);  // std::max(0.0, v)
        const __m128d q = _mm_div_pd(_mm_and_pd(above, v), _mm_add_pd(g, tiny));
        const __m128d over = _mm_cmplt_pd(one, q);  // std::min(q, 1.0)
        const __m128d r = _mm_or_pd(_mm_and_pd(over, one), _mm_andnot_pd(over, q));
        const __m128 w = _mm_cvtpd_ps(_mm_sub_pd(one, r));                   // w0 w1 0 0
        const __m128 pairs = _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 0, 0));  // w0 w0 w1 w1
        _mm_storeu_ps(g2 + 2 * k, _mm_mul_ps(gs, pairs));
    }
    return k;
}

void SpectralWorker::reduceOverlap(int32_t ch, float* g2)
{
    const int32_t h = halfSize();
    const float* xin = scratch[2] + ch * kStride;
    if (!inputSpectrumReady[ch]) {
        float* spectrum = scratch[3] + ch * kStride;
        forwardFft(call.input + ch * kStride, spectrum, fftOrder(), channelFftWork[ch]);
        xin = spectrum;
    }
    int32_t k = wideFormsRun() ? reduceOverlapWide(xin, g2, h) : 0;
    k = reduceOverlapPairs(xin, g2, k, h);
    for (; k < h; ++k) {
        const double xr = xin[2 * k];
        const double xi = xin[2 * k + 1];
        const double gr = g2[2 * k];
        const double gi = g2[2 * k + 1];
        const double in = std::sqrt(xr * xr + xi * xi);
        const double diff = std::sqrt((xr - gr) * (xr - gr) + (xi - gi) * (xi - gi));
        const double g = std::sqrt(gr * gr + gi * gi);
        const double r = std::min(std::max(0.0, in - diff) / (g + 1e-9), 1.0);
        scalePair(g2, k, static_cast<float>(1.0 - r));
    }
}

void SpectralWorker::work(int32_t ch)
{
    if (!scratch[0] || !call.input || !call.output || ch < 0 || ch > 1)
        return;  // no block of this worker in progress
    const int32_t n = fftSize();
    const bool bass = feature == SpectralFeature::BassExciter;
    const float gainB = bass ? cfg.harmonic_volume[1] : 1.0f;
    const bool two = bass && !cfg.one_band && gainB > 0.0f;
    float* g1 = scratch[0] + ch * kStride;
    float* g2 = scratch[1] + ch * kStride;
    inputSpectrumReady[ch] = false;

    if (cfg.one_band) {
        generateWideBand(ch, g1);
    } else {
        const int32_t m = !bass && cfg.x4 ? 4 * n : n;
        // Plain stores: the library's memset takes a string store for rows
        // this long.
        zeroFloats(g1, n + 2);
        if (two) zeroFloats(g2, n + 2);
        // Bands of N points keep their row clear themselves.
        if (m != n) zeroFloats(bandSpectrum(ch), m + 2);
        generateBands(ch, g1, g2, two, m);
    }
    finishChannel(ch);
}

namespace {

// finishChannel's value loops, compiled for 256-bit registers where AVX is
// kept (the same operations value by value; the compiler takes eight
// values a step).
__attribute__((target("avx"))) void scaleByCurveWide(float* spectrum, const float* curve, float scale,
                                                     int32_t count)
{
    for (int32_t i = 0; i < count; ++i) spectrum[i] = spectrum[i] * curve[i] * scale;
}

__attribute__((target("avx"))) void differenceOutputWide(float* out, const float* in, const float* g1,
                                                         float g, int32_t count)
{
    for (int32_t t = 0; t < count; ++t) out[t] = in[t] - g * g1[t];
}

__attribute__((target("avx"))) void scaledOutputWide(float* out, const float* g1, float g, int32_t count)
{
    for (int32_t t = 0; t < count; ++t) out[t] = g * g1[t];
}

}  // namespace

void SpectralWorker::finishChannel(int32_t ch)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    const double fs = std::max(sampleRate(), 1.0f);
    const bool bass = feature == SpectralFeature::BassExciter;
    const float speechFactor = 1.0f - cfg.voice_effect * speechMeasure;
    const float effectGain = speechFactor * cfg.volume;
    const float gainA = bass ? cfg.harmonic_volume[0] : 1.0f;
    const float gainB = bass ? cfg.harmonic_volume[1] : 1.0f;
    const bool gainsStep = bass && (gainA != 1.0f || gainB != 1.0f);
    const bool two = bass && !cfg.one_band && gainB > 0.0f;
    uint8_t* work = channelFftWork[ch];
    float* g1 = scratch[0] + ch * kStride;
    float* g2 = scratch[1] + ch * kStride;
    const float* in = call.input + ch * kStride;
    // The spectra below go to the band signal's row (free once the bands
    // are made) rather than back over their signal, so no forward stages
    // and copies its output; a pass over every value of such a spectrum
    // also takes the inverse's 1/N (value by value after the pass's own
    // product, the bits of the inverse's scaled copy), and the inverse
    // then reads the row as it is.
    float* spectrum = bandSignal(ch);
    const float scale = inverseScale(fftOrder());
    // The calibration's call takes the generated signals straight into its
    // outputs.
    float* signal1 = call.calibrationPass ? call.output + ch * kStride : g1;
    float* signal2 = call.calibrationPass && call.output2 ? call.output2 + ch * kStride : g2;
    const bool wideFinish = wideGainBinsRun();

    if (!cfg.one_band) {
        if (!call.calibrationPass) {
            if (gainsStep) {
                for (int32_t i = 0; i <= n; ++i) g1[i] *= gainA;
                if (two) {
                    for (int32_t i = 0; i <= n; ++i) g2[i] *= gainB;
                }
            }
            if (n > 1) rotatePhase(g1, cfg.phase_shift[0], n / 2);
        }
        inverseFft(g1, signal1, fftOrder(), work);
        if (two) {
            if (!call.calibrationPass) {
                rotatePhase(g2, cfg.phase_shift[1], n / 2);
                reduceOverlap(ch, g2);
            }
            inverseFft(g2, signal2, fftOrder(), work);
        }
    }
    if (call.calibrationPass) {
        if (cfg.one_band) std::memcpy(signal1, g1, sizeof(float) * n);
        if (call.output2 && (cfg.one_band || !two)) std::memcpy(signal2, g2, sizeof(float) * n);
        return;
    }
    // Each harmonic through its correction curve.
    auto correct = [&](float* g, const float* curve) {
        forwardFft(g, spectrum, fftOrder(), work);
        if (wideFinish) {
            scaleByCurveWide(spectrum, curve, scale, n + 2);
        } else {
            for (int32_t i = 0; i < n + 2; ++i) spectrum[i] = spectrum[i] * curve[i] * scale;
        }
        inverseScaledFft(spectrum, g, fftOrder(), work);
    };
    if (!cfg.one_band) {
        correct(g1, correctionCurve[0]);
        if (two) correct(g2, correctionCurve[1]);
    }
    if (!bass) {
        refineGenerated(ch);
    } else {
        forwardFft(g1, spectrum, fftOrder(), work);
        shapeHarmonicSpectrum(spectrum, 0, channelWork[ch], scale);
        inverseScaledFft(spectrum, g1, fftOrder(), work);
        if (two) {
            forwardFft(g2, spectrum, fftOrder(), work);
            shapeHarmonicSpectrum(spectrum, 1, channelWork[ch], scale);
            inverseScaledFft(spectrum, g2, fftOrder(), work);
            for (int32_t t = 0; t < n; ++t) g1[t] = gainA * g1[t] + gainB * g2[t];
        } else if (gainA != 1.0f) {
            for (int32_t t = 0; t <= n; ++t) g1[t] *= gainA;
        }
    }

    // Final band limit.
    forwardFft(g1, spectrum, fftOrder(), work);
    if (!cfg.one_band) {
        const int32_t lo = clampInt(truncBin(startHzEff / fs * n), 0, h);
        const int32_t hi = clampInt(truncBin(slopeToHzEff / fs * n), 0, h);
        for (int32_t j = 0; j < lo; ++j) spectrum[2 * j] = spectrum[2 * j + 1] = 0.0f;
        for (int32_t j = lo; j < hi; ++j)
            scalePair(spectrum, j, static_cast<float>(j - lo) / static_cast<float>(hi - lo + 1));
    } else {
        const int32_t a = clampInt(truncBin(cfg.start_at_freq_2 / fs * n), 0, h);
        const int32_t b = clampInt(truncBin(cfg.start_at_freq_1 / fs * n), 0, h);
        bandShape(spectrum, a, b, h, h);
    }
    inverseFft(spectrum, g1, fftOrder(), work);

    const float g = bass && calibrationCount < 0 ? effectGain : 1.0f;
    float* out = call.output + ch * kStride;
    if (call.differenceOutput && wideFinish) {
        scaledOutputWide(out, g1, g, n);
    } else if (call.differenceOutput) {
        for (int32_t t = 0; t < n; ++t) out[t] = g * g1[t];
    } else if (wideFinish) {
        differenceOutputWide(out, in, g1, g, n);
    } else {
        for (int32_t t = 0; t < n; ++t) out[t] = in[t] - g * g1[t];
    }
}

}  // namespace velorin
