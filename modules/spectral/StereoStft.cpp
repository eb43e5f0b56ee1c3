#include "modules/spectral/StereoStft.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include <emmintrin.h>
#include <immintrin.h>

#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "modules/spectral/HalvingEnvelope.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

// Where a frame row keeps the windowed frame before its transform: past
// the spectrum (N + 2 floats), 64-byte aligned.
constexpr int32_t kStaging = 1024;
static_assert(kStaging >= (1 << StereoStft::kOrder) + 2 &&
              kStaging + (1 << StereoStft::kOrder) <= StereoStft::kStride);

// Where a frame row keeps the second half of the frame's output until the
// next frame adds to it: past a paired frame's samples (2N floats) and the
// staging, before a paired spectrum at kStride.
constexpr int32_t kWaiting = 2048;
static_assert(kWaiting >= 2 << StereoStft::kOrder &&
              kWaiting + (1 << StereoStft::kOrder) <= StereoStft::kStride);

// The most edge samples a crossfade takes (a fade of up to 128 and its end).
constexpr int32_t kFadeRows = 129;

// The measure of four bins of a paired spectrum Z = A + i B (the spectra of
// the two channels): bins k .. k + 3 and their mirrors n - k .. n - k - 3
// give |A|^2 + |B|^2 = (|Z[k]|^2 + |Z[n - k]|^2) / 2 and, for the louder
// channel, |A|^2 = |Z[k] + conj Z[n - k]|^2 / 4, |B|^2 = |Z[k] - conj
// Z[n - k]|^2 / 4; the measure is the square root plus 1e-9.
struct PairedBins {
    __m128 re, im, mirrorRe, mirrorIm;  // Z[k + j] and Z[n - k - j] in lane j
};

inline PairedBins loadPairedBins(const float* z, int32_t n, int32_t k)
{
    PairedBins b;
    const __m128 lo = _mm_loadu_ps(z + 2 * k);
    const __m128 hi = _mm_loadu_ps(z + 2 * k + 4);
    b.re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    b.im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 mlo = _mm_loadu_ps(z + 2 * (n - k - 3));  // Z[n - k - 3], Z[n - k - 2]
    const __m128 mhi = _mm_loadu_ps(z + 2 * (n - k - 1));  // Z[n - k - 1], Z[n - k]
    b.mirrorRe = _mm_shuffle_ps(mhi, mlo, _MM_SHUFFLE(0, 2, 0, 2));
    b.mirrorIm = _mm_shuffle_ps(mhi, mlo, _MM_SHUFFLE(1, 3, 1, 3));
    return b;
}

inline __m128 pairedMeasure(const PairedBins& b, bool maxMode)
{
    const __m128 quarter = _mm_set1_ps(0.25f);
    __m128 power;
    if (maxMode) {
        const __m128 ar = _mm_add_ps(b.re, b.mirrorRe), ai = _mm_sub_ps(b.im, b.mirrorIm);
        const __m128 br = _mm_add_ps(b.im, b.mirrorIm), bi = _mm_sub_ps(b.mirrorRe, b.re);
        power = _mm_mul_ps(quarter, _mm_max_ps(_mm_add_ps(_mm_mul_ps(br, br), _mm_mul_ps(bi, bi)),
                                               _mm_add_ps(_mm_mul_ps(ar, ar), _mm_mul_ps(ai, ai))));
    } else {
        const __m128 pz = _mm_add_ps(_mm_mul_ps(b.re, b.re), _mm_mul_ps(b.im, b.im));
        const __m128 pw = _mm_add_ps(_mm_mul_ps(b.mirrorRe, b.mirrorRe), _mm_mul_ps(b.mirrorIm, b.mirrorIm));
        power = _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(pz, pw));
    }
    return _mm_add_ps(_mm_sqrt_ps(power), _mm_set1_ps(1e-9f));
}

// The same for one bin (k = 0 pairs with itself).
inline float pairedMeasure(const float* z, int32_t n, int32_t k, bool maxMode)
{
    const int32_t w = k == 0 ? 0 : n - k;
    const float zr = z[2 * k], zi = z[2 * k + 1], wr = z[2 * w], wi = z[2 * w + 1];
    float power;
    if (maxMode) {
        const float ar = zr + wr, ai = zi - wi, br = zi + wi, bi = wr - zr;
        power = 0.25f * std::max(br * br + bi * bi, ar * ar + ai * ai);
    } else {
        power = 0.5f * ((zr * zr + zi * zi) + (wr * wr + wi * wi));
    }
    return std::sqrt(power) + 1e-9f;
}

std::atomic<bool> wideStftFramesOn{true};

// Eight bins of a paired spectrum as two groups of four: the low halves
// hold bins k .. k + 3 and their mirrors, the high halves bins k + 4 ..
// k + 7 and theirs, each lane as loadPairedBins has it. The halves are
// loaded as the four-bin form's registers (lo, hi, mlo, mhi), so no lane
// crosses a half.
struct PairedBinsWide {
    __m256 lo, hi, mlo, mhi;  // the loaded values, interleaved
    __m256 re, im, mirrorRe, mirrorIm;
};

__attribute__((target("avx"), always_inline)) inline __m256 loadHalves(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

__attribute__((target("avx"), always_inline)) inline void storeHalves(float* low, float* high, __m256 v)
{
    _mm_storeu_ps(low, _mm256_castps256_ps128(v));
    _mm_storeu_ps(high, _mm256_extractf128_ps(v, 1));
}

__attribute__((target("avx"), always_inline)) inline PairedBinsWide loadPairedBinsWide(const float* z,
                                                                                       int32_t n, int32_t k)
{
    PairedBinsWide b;
    b.lo = loadHalves(z + 2 * k, z + 2 * k + 8);
    b.hi = loadHalves(z + 2 * k + 4, z + 2 * k + 12);
    b.re = _mm256_shuffle_ps(b.lo, b.hi, _MM_SHUFFLE(2, 0, 2, 0));
    b.im = _mm256_shuffle_ps(b.lo, b.hi, _MM_SHUFFLE(3, 1, 3, 1));
    b.mlo = loadHalves(z + 2 * (n - k - 3), z + 2 * (n - k - 7));
    b.mhi = loadHalves(z + 2 * (n - k - 1), z + 2 * (n - k - 5));
    b.mirrorRe = _mm256_shuffle_ps(b.mhi, b.mlo, _MM_SHUFFLE(0, 2, 0, 2));
    b.mirrorIm = _mm256_shuffle_ps(b.mhi, b.mlo, _MM_SHUFFLE(1, 3, 1, 3));
    return b;
}

// pairedMeasure's operations lane by lane, in its order.
__attribute__((target("avx"), always_inline)) inline __m256 pairedMeasureWide(const PairedBinsWide& b,
                                                                              bool maxMode)
{
    const __m256 quarter = _mm256_set1_ps(0.25f);
    __m256 power;
    if (maxMode) {
        const __m256 ar = _mm256_add_ps(b.re, b.mirrorRe), ai = _mm256_sub_ps(b.im, b.mirrorIm);
        const __m256 br = _mm256_add_ps(b.im, b.mirrorIm), bi = _mm256_sub_ps(b.mirrorRe, b.re);
        power = _mm256_mul_ps(quarter,
                              _mm256_max_ps(_mm256_add_ps(_mm256_mul_ps(br, br), _mm256_mul_ps(bi, bi)),
                                            _mm256_add_ps(_mm256_mul_ps(ar, ar), _mm256_mul_ps(ai, ai))));
    } else {
        const __m256 pz = _mm256_add_ps(_mm256_mul_ps(b.re, b.re), _mm256_mul_ps(b.im, b.im));
        const __m256 pw = _mm256_add_ps(_mm256_mul_ps(b.mirrorRe, b.mirrorRe),
                                        _mm256_mul_ps(b.mirrorIm, b.mirrorIm));
        power = _mm256_mul_ps(_mm256_set1_ps(0.5f), _mm256_add_ps(pz, pw));
    }
    return _mm256_add_ps(_mm256_sqrt_ps(power), _mm256_set1_ps(1e-9f));
}

// The reference's measures of bins k, k + 8, ... while eight fit below
// end; returns the first bin not measured. Sets *unusual where a measure
// is NaN or infinite.
__attribute__((target("avx"))) int32_t measurePairedWide(const float* z, int32_t n, int32_t k, int32_t end,
                                                         float* measure, bool maxMode, bool* unusual)
{
    __m256 flags = _mm256_setzero_ps();
    for (; k + 8 <= end; k += 8) {
        const __m256 m = pairedMeasureWide(loadPairedBinsWide(z, n, k), maxMode);
        flags = _mm256_or_ps(flags, _mm256_cmp_ps(_mm256_sub_ps(m, m), _mm256_setzero_ps(), _CMP_NEQ_UQ));
        _mm256_storeu_ps(measure + k, m);
    }
    if (_mm256_movemask_ps(flags) != 0) *unusual = true;
    return k;
}

// The gains of bins k, k + 8, ... while eight fit below end, each value of
// the bins and their mirrors times its gain, then times scale (the
// inverse's 1/N); returns the first bin not scaled.
__attribute__((target("avx"))) int32_t scalePairedWide(float* z, int32_t n, int32_t k, int32_t end,
                                                       const float* envelope, float factor, float scale,
                                                       bool maxMode)
{
    const __m256 factors = _mm256_set1_ps(factor);
    const __m256 scales = _mm256_set1_ps(scale);
    const __m256 one = _mm256_set1_ps(1.0f);
    for (; k + 8 <= end; k += 8) {
        const PairedBinsWide b = loadPairedBinsWide(z, n, k);
        const __m256 p = pairedMeasureWide(b, maxMode);
        const __m256 g = _mm256_min_ps(
            _mm256_div_ps(_mm256_mul_ps(factors, _mm256_loadu_ps(envelope + k)), p), one);
        storeHalves(z + 2 * k, z + 2 * k + 8,
                    _mm256_mul_ps(_mm256_mul_ps(b.lo, _mm256_unpacklo_ps(g, g)), scales));
        storeHalves(z + 2 * k + 4, z + 2 * k + 12,
                    _mm256_mul_ps(_mm256_mul_ps(b.hi, _mm256_unpackhi_ps(g, g)), scales));
        // Mirrors take the gains in reverse within each half.
        const __m256 r = _mm256_shuffle_ps(g, g, _MM_SHUFFLE(0, 1, 2, 3));
        storeHalves(z + 2 * (n - k - 3), z + 2 * (n - k - 7),
                    _mm256_mul_ps(_mm256_mul_ps(b.mlo, _mm256_unpacklo_ps(r, r)), scales));
        storeHalves(z + 2 * (n - k - 1), z + 2 * (n - k - 5),
                    _mm256_mul_ps(_mm256_mul_ps(b.mhi, _mm256_unpackhi_ps(r, r)), scales));
    }
    return k;
}

// The samples i .. to - 1 of x and y interleaved into row (x first), each
// times the window's value where there is a window; eight samples a step
// while eight fit, each value the four-sample loop's product. Returns the
// first sample not written.
__attribute__((target("avx"))) int32_t
interleaveFrameWide(const float* x, const float* y, const float* window, float* row, int32_t i, int32_t to)
{
    for (; i + 8 <= to; i += 8) {
        __m256 a = _mm256_loadu_ps(x + i);
        __m256 b = _mm256_loadu_ps(y + i);
        if (window) {
            const __m256 w = _mm256_loadu_ps(window + i);
            a = _mm256_mul_ps(a, w);
            b = _mm256_mul_ps(b, w);
        }
        const __m256 lo = _mm256_unpacklo_ps(a, b);  // samples i, i + 1 | i + 4, i + 5
        const __m256 hi = _mm256_unpackhi_ps(a, b);  // samples i + 2, i + 3 | i + 6, i + 7
        _mm256_storeu_ps(row + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(row + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    return i;
}

// The first channel's samples i .. i + 7 of an interleaved output z (every
// other float from z).
__attribute__((target("avx"), always_inline)) inline __m256 pairedSamplesWide(const float* z, int32_t i)
{
    const __m256 a = loadHalves(z + 2 * i, z + 2 * i + 8);
    const __m256 b = loadHalves(z + 2 * i + 4, z + 2 * i + 12);
    return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
}

// The first half of a frame's output: o = v (the first frame) or waiting +
// v x window; eight samples a step while eight fit below to. Returns the
// first sample not written.
__attribute__((target("avx"))) int32_t completeOutputWide(const float* z, const float* waiting,
                                                          const float* window, float* o, bool first,
                                                          int32_t i, int32_t to)
{
    for (; i + 8 <= to; i += 8) {
        const __m256 v = pairedSamplesWide(z, i);
        _mm256_storeu_ps(o + i, first ? v
                                      : _mm256_add_ps(_mm256_loadu_ps(waiting + i),
                                                      _mm256_mul_ps(v, _mm256_loadu_ps(window + i))));
    }
    return i;
}

// The second half: o = v (the last frame) or waiting[i - h] = v x window.
__attribute__((target("avx"))) int32_t holdOutputWide(const float* z, float* waiting, const float* window,
                                                      float* o, bool last, int32_t h, int32_t i, int32_t to)
{
    for (; i + 8 <= to; i += 8) {
        const __m256 v = pairedSamplesWide(z, i);
        if (last)
            _mm256_storeu_ps(o + i, v);
        else
            _mm256_storeu_ps(waiting + i - h, _mm256_mul_ps(v, _mm256_loadu_ps(window + i)));
    }
    return i;
}

// limitBinMagnitudes' measure of bins i .. i + 7 of two channels' CCS
// spectra l and r, each lane the four-bin form's operations.
__attribute__((target("avx"), always_inline)) inline __m256 binPowerWide(const float* x, int32_t i)
{
    const __m256 lo = loadHalves(x + 2 * i, x + 2 * i + 8);
    const __m256 hi = loadHalves(x + 2 * i + 4, x + 2 * i + 12);
    const __m256 re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
}

__attribute__((target("avx"), always_inline)) inline __m256 binMeasureWide(const float* l, const float* r,
                                                                           int32_t i, bool maxMode)
{
    const __m256 pl = binPowerWide(l, i);
    const __m256 pr = binPowerWide(r, i);
    return _mm256_add_ps(_mm256_sqrt_ps(maxMode ? _mm256_max_ps(pr, pl) : _mm256_add_ps(pl, pr)),
                         _mm256_set1_ps(1e-9f));
}

// The reference's measures of bins i, i + 8, ... while eight fit below h;
// returns the first bin not measured, and sets *unusual where a measure is
// NaN or infinite.
__attribute__((target("avx"))) int32_t measureBinsWide(const float* l, const float* r, float* measure,
                                                       int32_t h, bool maxMode, bool* unusual)
{
    __m256 flags = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= h; i += 8) {
        const __m256 m = binMeasureWide(l, r, i, maxMode);
        flags = _mm256_or_ps(flags, _mm256_cmp_ps(_mm256_sub_ps(m, m), _mm256_setzero_ps(), _CMP_NEQ_UQ));
        _mm256_storeu_ps(measure + i, m);
    }
    if (_mm256_movemask_ps(flags) != 0) *unusual = true;
    return i;
}

// The processed bins' gains, eight bins a step while eight fit below h,
// each value times its bin's gain; returns the first bin not scaled.
__attribute__((target("avx"))) int32_t scaleBinsWide(float* l, float* r, const float* envelope, int32_t h,
                                                     float factor, bool maxMode)
{
    const __m256 factors = _mm256_set1_ps(factor);
    const __m256 one = _mm256_set1_ps(1.0f);
    int32_t i = 0;
    for (; i + 8 <= h; i += 8) {
        const __m256 p = binMeasureWide(l, r, i, maxMode);
        const __m256 g = _mm256_min_ps(
            _mm256_div_ps(_mm256_mul_ps(factors, _mm256_loadu_ps(envelope + i)), p), one);
        const __m256 gLow = _mm256_unpacklo_ps(g, g);   // bins i, i + 1 | i + 4, i + 5
        const __m256 gHigh = _mm256_unpackhi_ps(g, g);  // bins i + 2, i + 3 | i + 6, i + 7
        for (float* x : {l, r}) {
            storeHalves(x + 2 * i, x + 2 * i + 8, _mm256_mul_ps(loadHalves(x + 2 * i, x + 2 * i + 8), gLow));
            storeHalves(x + 2 * i + 4, x + 2 * i + 12,
                        _mm256_mul_ps(loadHalves(x + 2 * i + 4, x + 2 * i + 12), gHigh));
        }
    }
    return i;
}

// A channel's frame x, samples i .. to - 1, into w: each sample times the
// window's value, or times 1 where the half is flat; eight a step while
// eight fit. Returns the first sample left.
__attribute__((target("avx"))) int32_t windowFrameWide(const float* a, const float* b, float* wa, float* wb,
                                                       const float* window, bool flat, int32_t i, int32_t to)
{
    for (; i + 8 <= to; i += 8) {
        const __m256 w = flat ? _mm256_set1_ps(1.0f) : _mm256_loadu_ps(window + i);
        _mm256_storeu_ps(wa + i, _mm256_mul_ps(_mm256_loadu_ps(a + i), w));
        _mm256_storeu_ps(wb + i, _mm256_mul_ps(_mm256_loadu_ps(b + i), w));
    }
    return i;
}

// A channel's inverse frame f into the output: the first half o = f (the
// first frame) or waiting + f x window, the second half o = f (the last
// frame) or waiting[i - h] = f x window; eight samples a step.
__attribute__((target("avx"))) void frameOutputWide(const float* f, float* waiting, const float* window,
                                                    float* o, bool first, bool last, int32_t h, int32_t n)
{
    for (int32_t i = 0; i < h; i += 8) {
        const __m256 v = _mm256_loadu_ps(f + i);
        _mm256_storeu_ps(o + i, first ? v
                                      : _mm256_add_ps(_mm256_loadu_ps(waiting + i),
                                                      _mm256_mul_ps(v, _mm256_loadu_ps(window + i))));
    }
    for (int32_t i = h; i < n; i += 8) {
        const __m256 v = _mm256_loadu_ps(f + i);
        if (last)
            _mm256_storeu_ps(o + i, v);
        else
            _mm256_storeu_ps(waiting + i - h, _mm256_mul_ps(v, _mm256_loadu_ps(window + i)));
    }
}

// The four-bin group's own halving (the first two steps of halvingPassOf).
template <bool Upward>
__attribute__((target("avx"), always_inline)) inline __m128 halvedWithin(__m128 v)
{
    const __m128i x = _mm_castps_si128(v);
    const __m128 one = _mm_castsi128_ps(Upward ? _mm_slli_si128(x, 4) : _mm_srli_si128(x, 4));
    v = _mm_max_ps(v, _mm_mul_ps(_mm_set1_ps(0.5f), one));
    const __m128i y = _mm_castps_si128(v);
    const __m128 two = _mm_castsi128_ps(Upward ? _mm_slli_si128(y, 8) : _mm_srli_si128(y, 8));
    return _mm_max_ps(v, _mm_mul_ps(_mm_set1_ps(0.25f), two));
}

// halvingPass eight bins a step. Every value of the pass is positive and
// normal (measures of at least 1e-9, halved at most eight times before a
// maximum), so every product is exact and each result is the largest of
// the same exact values as in the four-bin form: the same bits. The carry
// from group to group is kept broadcast (max(last bin's own value, carry /
// 256)), so the chain between groups is one product and one maximum.
// `count` is a multiple of 8.
template <bool Upward>
__attribute__((target("avx"))) void halvingPassWide(const float* from, float* to, int32_t count)
{
    const __m256 carried =
        Upward ? _mm256_setr_ps(0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f, 0.015625f, 0.0078125f, 0.00390625f)
               : _mm256_setr_ps(0.00390625f, 0.0078125f, 0.015625f, 0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f);
    const __m128 carried4 = Upward ? _mm_setr_ps(0.5f, 0.25f, 0.125f, 0.0625f)
                                   : _mm_setr_ps(0.0625f, 0.125f, 0.25f, 0.5f);
    const __m256 last = _mm256_set1_ps(0.00390625f);
    __m256 carry = _mm256_setzero_ps();
    for (int32_t g = 0; g < count; g += 8) {
        const int32_t i = Upward ? g : count - 8 - g;
        __m128 lo = halvedWithin<Upward>(_mm_loadu_ps(from + i));
        __m128 hi = halvedWithin<Upward>(_mm_loadu_ps(from + i + 4));
        __m128 edge;
        if constexpr (Upward) {
            hi = _mm_max_ps(hi, _mm_mul_ps(carried4, _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(3, 3, 3, 3))));
            edge = _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(3, 3, 3, 3));
        } else {
            lo = _mm_max_ps(lo, _mm_mul_ps(carried4, _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(0, 0, 0, 0))));
            edge = _mm_shuffle_ps(lo, lo, _MM_SHUFFLE(0, 0, 0, 0));
        }
        const __m256 own = _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
        _mm256_storeu_ps(to + i, _mm256_max_ps(own, _mm256_mul_ps(carried, carry)));
        carry = _mm256_max_ps(_mm256_insertf128_ps(_mm256_castps128_ps256(edge), edge, 1),
                              _mm256_mul_ps(last, carry));
    }
}

}  // namespace

bool useWideStftFrames(bool on)
{
    wideStftFramesOn.store(on, std::memory_order_relaxed);
    return wideStftFramesRun();
}

bool wideStftFramesRun()
{
    return wideStftFramesOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

StereoStft::StereoStft() : StereoStft(OnZeroedStorage())
{
    std::memset(windows, 0, sizeof windows);
    std::memset(envelope, 0, sizeof envelope);
    std::memset(forwardEnvelope, 0, sizeof forwardEnvelope);
    std::memset(measure, 0, sizeof measure);
}

AlignedPtr<StereoStft> StereoStft::create()
{
    return makeAlignedZeroed<StereoStft>(OnZeroedStorage());
}

StereoStft::StereoStft(OnZeroedStorage)
{
    setOverlapShift(0);
    setFftOrder(kOrder);
    StereoStft::reset();
    windowsPending = 1;
    limitEnabled_ = 1;
}

void StereoStft::reset()
{
    DspModule::reset();
    limitEnabled_ = 0;
    wideLimit_ = 0;
}

// Only the stage's own order's window: processInto runs no other order, so
// the other tables (4,083 sines) would never be read.
void StereoStft::buildWindows()
{
    const int32_t n = 1 << kOrder;
    windows[kOrder][0] = 0.0f;
    for (int32_t j = 1; j < n; ++j)
        windows[kOrder][j] = static_cast<float>(std::sin(std::numbers::pi * j / n));
    windowsPending = 0;
}

// The envelope in bin order: forwardEnvelope[i] = max(measure[i], spread x
// measure[i - 1], a x forwardEnvelope[i - 1]), then the same downward over
// forwardEnvelope into envelope.
void StereoStft::spreadEnvelope(int32_t h, float a, float spread)
{
    forwardEnvelope[0] = measure[0];
    for (int32_t i = 1; i < h; ++i)
        forwardEnvelope[i] = std::max(std::max(measure[i], spread * measure[i - 1]),
                                      a * forwardEnvelope[i - 1]);
    envelope[h - 1] = forwardEnvelope[h - 1];
    for (int32_t i = h - 2; i >= 0; --i)
        envelope[i] = std::max(std::max(forwardEnvelope[i], spread * forwardEnvelope[i + 1]),
                               a * envelope[i + 1]);
}

// spreadEnvelope with a = 0.5 and no spread, for finite measures (each at
// least 1e-9): forwardEnvelope[i] is the largest measure[j] x 0.5^(i - j),
// j <= i. Halving a value of at least 1e-9 a few times is exact, so taking
// that maximum four bins at a time (within the group, then the carry from
// the group before) gives the same bits as the bin-by-bin chain.
void StereoStft::halvingEnvelope(int32_t h)
{
    if (wideStftFramesRun() && h % 8 == 0) {
        halvingPassWide<true>(measure, forwardEnvelope, h);
        halvingPassWide<false>(forwardEnvelope, envelope, h);
        return;
    }
    halvingPass<true>(measure, forwardEnvelope, h);
    halvingPass<false>(forwardEnvelope, envelope, h);
}

void StereoStft::limitBinMagnitudes(const float* referenceL, const float* referenceR, float* processedL,
                                    float* processedR, bool maxMode)
{
    // Bins in groups of four (the stage's half size is a multiple of 4):
    // the real and imaginary parts of four bins split into two vectors.
    const int32_t h = halfSize();
    const __m128 factor = _mm_set1_ps(wideLimit_ ? 1.2f : 1.0f);
    const __m128 tiny = _mm_set1_ps(1e-9f);
    const __m128 one = _mm_set1_ps(1.0f);
    auto power = [](const float* x, int32_t i) {
        const __m128 lo = _mm_loadu_ps(x + 2 * i);
        const __m128 hi = _mm_loadu_ps(x + 2 * i + 4);
        const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        return _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    };
    auto measureOf = [&](const float* l, const float* r, int32_t i) {
        const __m128 pl = power(l, i);
        const __m128 pr = power(r, i);
        return _mm_add_ps(_mm_sqrt_ps(maxMode ? _mm_max_ps(pr, pl) : _mm_add_ps(pl, pr)), tiny);
    };
    const bool wide = wideStftFramesRun();
    bool unusualWide = false;
    __m128 unusual = _mm_setzero_ps();
    for (int32_t i = wide ? measureBinsWide(referenceL, referenceR, measure, h, maxMode, &unusualWide) : 0;
         i < h; i += 4) {
        const __m128 m = measureOf(referenceL, referenceR, i);
        unusual = _mm_or_ps(unusual, _mm_cmpneq_ps(_mm_sub_ps(m, m), _mm_setzero_ps()));  // NaN or inf
        _mm_storeu_ps(measure + i, m);
    }
    envelopeOfMeasure(h, unusualWide || _mm_movemask_ps(unusual) != 0);
    for (int32_t i =
             wide ? scaleBinsWide(processedL, processedR, envelope, h, wideLimit_ ? 1.2f : 1.0f, maxMode) : 0;
         i < h; i += 4) {
        const __m128 p = measureOf(processedL, processedR, i);
        const __m128 g = _mm_min_ps(_mm_div_ps(_mm_mul_ps(factor, _mm_loadu_ps(envelope + i)), p), one);
        const __m128 gLow = _mm_unpacklo_ps(g, g);
        const __m128 gHigh = _mm_unpackhi_ps(g, g);
        for (float* x : {processedL, processedR}) {
            _mm_storeu_ps(x + 2 * i, _mm_mul_ps(_mm_loadu_ps(x + 2 * i), gLow));
            _mm_storeu_ps(x + 2 * i + 4, _mm_mul_ps(_mm_loadu_ps(x + 2 * i + 4), gHigh));
        }
    }
}

void StereoStft::envelopeOfMeasure(int32_t h, bool unusual)
{
    const float a = wideLimit_ ? 0.75f : 0.5f;
    const float spread = wideLimit_ ? 1.0f : 0.0f;
    if (!wideLimit_ && !unusual)
        halvingEnvelope(h);
    else
        spreadEnvelope(h, a, spread);
    envelope[0] *= 100.0f;
    if (h > 1) envelope[1] *= 8.0f;
    if (h > 2) envelope[2] *= 2.0f;
}

void StereoStft::limitPairedSpectra(const float* reference, float* processed, bool maxMode, float scale)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    const float factor = wideLimit_ ? 1.2f : 1.0f;
    const bool wide = wideStftFramesRun();
    // Bin 0 alone, bins 1 .. h - 4 eight (where the wide form runs) and then
    // four at a time, the rest alone.
    int32_t groupEnd = 1;
    while (groupEnd + 4 <= h) groupEnd += 4;
    bool unusual = false;
    __m128 unusualBins = _mm_setzero_ps();
    auto measureAlone = [&](int32_t k) {
        measure[k] = pairedMeasure(reference, n, k, maxMode);
        unusual = unusual || !std::isfinite(measure[k]);
    };
    if (h > 0) measureAlone(0);
    for (int32_t k = wide ? measurePairedWide(reference, n, 1, groupEnd, measure, maxMode, &unusual) : 1;
         k < groupEnd; k += 4) {
        const __m128 m = pairedMeasure(loadPairedBins(reference, n, k), maxMode);
        unusualBins = _mm_or_ps(unusualBins,
                                _mm_cmpneq_ps(_mm_sub_ps(m, m), _mm_setzero_ps()));  // NaN or inf
        _mm_storeu_ps(measure + k, m);
    }
    for (int32_t k = std::max(groupEnd, 1); k < h; ++k) measureAlone(k);
    envelopeOfMeasure(h, unusual || _mm_movemask_ps(unusualBins) != 0);

    // Each gain scales bin k of both channels, that is Z[k] and Z[n - k],
    // and each value is then multiplied by the inverse's 1/N (the scaled
    // inverse reads the spectrum as it is).
    auto scaleBin = [&](int32_t k, float g) {
        processed[2 * k] = processed[2 * k] * g * scale;
        processed[2 * k + 1] = processed[2 * k + 1] * g * scale;
        if (k > 0) {
            processed[2 * (n - k)] = processed[2 * (n - k)] * g * scale;
            processed[2 * (n - k) + 1] = processed[2 * (n - k) + 1] * g * scale;
        }
    };
    const __m128 factors = _mm_set1_ps(factor);
    const __m128 scales = _mm_set1_ps(scale);
    const __m128 one = _mm_set1_ps(1.0f);
    auto scaleAlone = [&](int32_t k) {
        scaleBin(k, std::min(factor * envelope[k] / pairedMeasure(processed, n, k, maxMode), 1.0f));
    };
    if (h > 0) scaleAlone(0);
    for (int32_t k = wide ? scalePairedWide(processed, n, 1, groupEnd, envelope, factor, scale, maxMode) : 1;
         k < groupEnd; k += 4) {
        const __m128 p = pairedMeasure(loadPairedBins(processed, n, k), maxMode);
        const __m128 g = _mm_min_ps(_mm_div_ps(_mm_mul_ps(factors, _mm_loadu_ps(envelope + k)), p), one);
        float* z = processed + 2 * k;
        _mm_storeu_ps(z, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(z), _mm_unpacklo_ps(g, g)), scales));
        _mm_storeu_ps(z + 4, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(z + 4), _mm_unpackhi_ps(g, g)), scales));
        // Mirrors n - k - 3 .. n - k take the gains in reverse.
        const __m128 r = _mm_shuffle_ps(g, g, _MM_SHUFFLE(0, 1, 2, 3));
        float* w = processed + 2 * (n - k - 3);
        _mm_storeu_ps(w, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(w), _mm_unpacklo_ps(r, r)), scales));
        _mm_storeu_ps(w + 4, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(w + 4), _mm_unpackhi_ps(r, r)), scales));
    }
    for (int32_t k = std::max(groupEnd, 1); k < h; ++k) scaleAlone(k);
}

void StereoStft::pairedFrame(const FkFftPairSpec32* pairSpec, const float* processed, const float* reference,
                             float* out, float* frameA, float* frameB, int32_t j, int32_t frames,
                             int32_t outputs, bool maxMode)
{
    const int32_t n = fftSize();
    const int32_t h = halfSize();
    const int32_t p = j * h;
    const bool first = j == 0;
    const bool last = j == frames - 1;
    const float* window = windows[fftOrder()];
    const bool wide = wideStftFramesRun();
    // Both channels of a frame as one complex signal (first channel real,
    // second imaginary), windowed into the row starts; spectra kStride on.
    for (auto [from, row] : {std::pair{processed, frameA}, std::pair{reference, frameB}}) {
        const float* x = from + p;
        const float* y = from + kStride + p;
        // Each half flat (its samples as they are) or windowed.
        for (int32_t from0 = 0; from0 < n; from0 += h) {
            const bool flat = from0 == 0 ? first : last;
            const int32_t to = from0 + h;
            const int32_t i0 = wide ? interleaveFrameWide(x, y, flat ? nullptr : window, row, from0, to)
                                    : from0;
            if (flat) {
                for (int32_t i = i0; i < to; i += 4) {
                    const __m128 a = _mm_loadu_ps(x + i);
                    const __m128 b = _mm_loadu_ps(y + i);
                    _mm_storeu_ps(row + 2 * i, _mm_unpacklo_ps(a, b));
                    _mm_storeu_ps(row + 2 * i + 4, _mm_unpackhi_ps(a, b));
                }
                continue;
            }
            for (int32_t i = i0; i < to; i += 4) {
                const __m128 w = _mm_loadu_ps(window + i);
                const __m128 a = _mm_mul_ps(_mm_loadu_ps(x + i), w);
                const __m128 b = _mm_mul_ps(_mm_loadu_ps(y + i), w);
                _mm_storeu_ps(row + 2 * i, _mm_unpacklo_ps(a, b));
                _mm_storeu_ps(row + 2 * i + 4, _mm_unpackhi_ps(a, b));
            }
        }
        fkFftPairFwdCToC32(row, row + kStride, pairSpec, fftWorkBuffer());
    }
    float* spectrum = frameA + kStride;
    spectrum[n] = spectrum[n + 1] = 0.0f;  // both channels' Nyquist bins
    if (limitEnabled_) {
        // The limit touches every other value and takes the 1/N with them.
        limitPairedSpectra(frameB + kStride, spectrum, maxMode, fkFftPairInvScale32(pairSpec));
        fkFftPairInvScaledCToC32(spectrum, frameA, pairSpec, fftWorkBuffer());
    } else {
        fkFftPairInvCToC32(spectrum, frameA, pairSpec, fftWorkBuffer());
    }
    // The channel's samples of four output points, every other float of z.
    auto samples = [](const float* z, int32_t i) {
        return _mm_shuffle_ps(_mm_loadu_ps(z + 2 * i), _mm_loadu_ps(z + 2 * i + 4), _MM_SHUFFLE(2, 0, 2, 0));
    };
    // The first half completes the output (the frame has read it), the
    // second half waits in the row's spare part for the next frame unless
    // this frame is the last.
    for (int32_t ch = 0; ch < outputs; ++ch) {
        const float* z = frameA + ch;
        float* o = out + ch * kStride + p;
        float* waiting = frameA + kWaiting + ch * h;
        for (int32_t i = wide ? completeOutputWide(z, waiting, window, o, first, 0, h) : 0; i < h; i += 4) {
            const __m128 v = samples(z, i);
            _mm_storeu_ps(
                o + i,
                first ? v : _mm_add_ps(_mm_loadu_ps(waiting + i), _mm_mul_ps(v, _mm_loadu_ps(window + i))));
        }
        for (int32_t i = wide ? holdOutputWide(z, waiting, window, o, last, h, h, n) : h; i < n; i += 4) {
            const __m128 v = samples(z, i);
            if (last)
                _mm_storeu_ps(o + i, v);
            else
                _mm_storeu_ps(waiting + i - h, _mm_mul_ps(v, _mm_loadu_ps(window + i)));
        }
    }
}

bool StereoStft::processInto(const BlockContext& context, float* out) noexcept
{
    if (!context.work || !context.info) return false;
    ScratchPool* pool = context.pool;
    float* processed = context.block;
    const float* reference = context.reference;
    const int32_t outerOrder = context.info->fftOrder;
    const int32_t fadeIn = context.info->overlap;
    const int32_t fadeOut = context.info->tailOverlap;
    attachWorkMemory(*context.work);
    if (fftOrder() != kOrder || outerOrder < fftOrder() || outerOrder > 12 || !fftWorkBuffer() ||
        !processed || !reference || !pool || !out)
        return false;
    ScratchClaim<3> claim(pool);
    if (!claim.ok()) return false;
    // claim[0] stays claimed, unused: the stage's demand on the pool is
    // the same as when it built its output there.
    float* frameA = claim[1];
    float* frameB = claim[2];
    if (windowsPending) buildWindows();

    const int32_t n = fftSize();
    const int32_t h = halfSize();
    const int32_t m = 1 << outerOrder;
    const int32_t frames = 2 * m / n - 1;
    const float* window = windows[fftOrder()];
    const FkFftSpec32* spec = fftSpec(fftOrder());
    const FkFftPairSpec32* pairSpec = pairedTransforms_ ? fftPairSpec(fftOrder()) : nullptr;
    const int32_t outputs = firstChannelOnly_ ? 1 : 2;
    // Crossfades back to the unlimited block over the block's edges.
    auto fadeLength = [](int32_t overlap) { return overlap < 10 ? 0 : overlap < 1280 ? overlap / 10 : 128; };
    const int32_t l1 = fadeLength(fadeIn);
    const int32_t l2 = fadeLength(fadeOut);
    const int32_t heads = std::min(l1, m - 1) + 1;
    const int32_t tails = std::min(l2, m - 1) + 1;
    // The frames write the output over the block as they go (each frame has
    // read its part before): the unlimited edges are kept for the
    // crossfades.
    float head[2][kFadeRows], tail[2][kFadeRows];
    for (int32_t ch = 0; ch < outputs; ++ch) {
        const float* x = processed + ch * kStride;
        for (int32_t j = 0; j < heads; ++j) head[ch][j] = x[j];
        for (int32_t j = 0; j < tails; ++j) tail[ch][j] = x[m - 1 - j];
    }
    for (int32_t j = 0; j < frames && pairSpec; ++j)
        pairedFrame(pairSpec, processed, reference, out, frameA, frameB, j, frames, outputs, maxMode_ != 0);
    const bool wide = wideStftFramesRun();
    for (int32_t j = 0; j < frames && !pairSpec; ++j) {
        const int32_t p = j * h;
        const bool first = j == 0;
        const bool last = j == frames - 1;
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float* a = processed + ch * kStride + p;
            const float* b = reference + ch * kStride + p;
            float* fa = frameA + ch * kStride;
            float* fb = frameB + ch * kStride;
            // The windowed frames further along the rows, transformed out
            // of place into the rows' starts (no copy through the kit).
            float* wa = fa + kStaging;
            float* wb = fb + kStaging;
            const int32_t i0 = wide ? windowFrameWide(a, b, wa, wb, window, first, 0, h) : 0;
            for (int32_t i = i0; i < h; ++i) {
                const float w = first ? 1.0f : window[i];
                wa[i] = a[i] * w;
                wb[i] = b[i] * w;
            }
            for (int32_t i = wide ? windowFrameWide(a, b, wa, wb, window, last, h, n) : h; i < n; ++i) {
                const float w = last ? 1.0f : window[i];
                wa[i] = a[i] * w;
                wb[i] = b[i] * w;
            }
            fkFftFwdRToCCS32(wa, fa, spec, fftWorkBuffer());
            fkFftFwdRToCCS32(wb, fb, spec, fftWorkBuffer());
            fa[n] = fa[n + 1] = 0.0f;
            fb[n] = fb[n + 1] = 0.0f;
        }
        if (limitEnabled_)
            limitBinMagnitudes(frameB, frameB + kStride, frameA, frameA + kStride, maxMode_ != 0);
        for (int32_t ch = 0; ch < outputs; ++ch) {
            float* fa = frameA + ch * kStride;
            fkFftInvCCSToR32(fa, fa, spec, fftWorkBuffer());
            float* o = out + ch * kStride + p;
            float* waiting = fa + kWaiting;
            if (wide && h % 8 == 0) {
                frameOutputWide(fa, waiting, window, o, first, last, h, n);
                continue;
            }
            for (int32_t i = 0; i < h; ++i) o[i] = first ? fa[i] : waiting[i] + fa[i] * window[i];
            for (int32_t i = h; i < n; ++i) {
                if (last)
                    o[i] = fa[i];
                else
                    waiting[i - h] = fa[i] * window[i];
            }
        }
    }

    for (int32_t ch = 0; ch < outputs; ++ch) {
        float* x = out + ch * kStride;
        for (int32_t j = 0; j < heads; ++j) {
            const float t = l1 > 0 ? static_cast<float>(j) / static_cast<float>(l1) : 0.0f;
            x[j] = head[ch][j] * (1.0f - t) + x[j] * t;
        }
        for (int32_t j = 0; j < tails; ++j) {
            const float t = l2 > 0 ? static_cast<float>(j) / static_cast<float>(l2) : 0.0f;
            x[m - 1 - j] = tail[ch][j] * (1.0f - t) + x[m - 1 - j] * t;
        }
    }
    return true;
}

}  // namespace velorin
