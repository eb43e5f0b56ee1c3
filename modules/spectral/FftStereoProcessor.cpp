#include "modules/spectral/FftStereoProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include <emmintrin.h>
#include <immintrin.h>

#include "core/AssertLog.h"
#include "core/FftSpecs.h"
#include "core/RelaxedValue.h"
#include "core/ScratchPool.h"
#include "platform/FftKit.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

using Complex = std::complex<float>;
constexpr float kPi = 3.14159265f;
constexpr float kTiny = 1e-23f;

// |z|^2 as a plain product (std::norm goes through hypot).
inline float power(Complex z)
{
    return z.real() * z.real() + z.imag() * z.imag();
}

// The complex product without the library's special-value handling.
inline Complex times(Complex a, Complex b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

inline Complex bin(const float* x, int32_t i)
{
    return {x[2 * i], x[2 * i + 1]};
}

inline void store(float* x, int32_t i, Complex z)
{
    x[2 * i] = z.real();
    x[2 * i + 1] = z.imag();
}

// The phase of a bin as the arctangent of im / re (pi / 2 for a real part
// below 1e-12 in magnitude).
inline float binPhase(Complex z, bool* vertical)
{
    *vertical = std::fabs(z.real()) < 1e-12f;
    return *vertical ? kPi / 2.0f : std::atan(z.imag() / z.real());
}

// An angle of the cost sum in 16-bit fixed point: the radians scaled by
// 65,536 / pi, truncated and wrapped to -32,768 .. 32,767.
inline int32_t wrapped16(double radians)
{
    const int64_t whole = static_cast<int64_t>(radians * (65536.0 / std::numbers::pi));
    return static_cast<int16_t>(static_cast<uint16_t>(whole & 0xffff));
}

std::atomic<bool> wideAzimuthCostsOn{true};

// The azimuth costs of slopes[0 .. count - 1] four slopes at a time in
// 256-bit registers, while j + 4 <= count; returns the first slope left.
// Each lane is one slope's sum over bins 0 .. bins - 1 in bin order with
// the one-slope form's operations (VCVTTPD2DQ truncates as the cast to a
// 64-bit integer where the scaled angle lies within 32-bit integers, which
// the caller has made sure of; the low 16 bits of the two agree then).
__attribute__((target("avx"))) int32_t azimuthCostsWide(const float* slopes, int32_t count,
                                                        const float* magnitude, const float* difference,
                                                        int32_t bins, double* costs)
{
    const __m256d toFixed = _mm256_set1_pd(65536.0 / std::numbers::pi);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        const __m256d d = _mm256_cvtps_pd(_mm_loadu_ps(slopes + j));
        __m256d cost = _mm256_setzero_pd();
        for (int32_t i = 0; i < bins; ++i) {
            const __m256d radians = _mm256_add_pd(_mm256_set1_pd(static_cast<double>(difference[i])),
                                                  _mm256_mul_pd(_mm256_set1_pd(static_cast<double>(i)), d));
            const __m128i whole = _mm256_cvttpd_epi32(_mm256_mul_pd(radians, toFixed));
            const __m128i wrapped = _mm_abs_epi32(_mm_srai_epi32(_mm_slli_epi32(whole, 16), 16));
            cost = _mm256_add_pd(cost, _mm256_mul_pd(_mm256_set1_pd(static_cast<double>(magnitude[i])),
                                                     _mm256_cvtepi32_pd(wrapped)));
        }
        _mm256_storeu_pd(costs + j, cost);
    }
    return j;
}

// The per-bin templates below are instantiated for F8 too, whose 256-bit
// values these internal functions pass only inside the AVX loops that
// inline them all (processBinsWide, mergeBinsWide): no call crosses an ABI.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Four bins side by side in SSE registers, with the same operators as a
// float, so that the per-bin arithmetic below is written once for both.
// Every operation rounds as its scalar form does.
struct F4 {
    __m128 v;
    F4(__m128 x) : v(x) {}
    F4(float x) : v(_mm_set1_ps(x)) {}
};
inline F4 operator+(F4 a, F4 b)
{
    return _mm_add_ps(a.v, b.v);
}
inline F4 operator-(F4 a, F4 b)
{
    return _mm_sub_ps(a.v, b.v);
}
inline F4 operator*(F4 a, F4 b)
{
    return _mm_mul_ps(a.v, b.v);
}
inline F4 operator/(F4 a, F4 b)
{
    return _mm_div_ps(a.v, b.v);
}
inline __m128 less(F4 a, F4 b)
{
    return _mm_cmplt_ps(a.v, b.v);
}
inline __m128 lessEqual(F4 a, F4 b)
{
    return _mm_cmple_ps(a.v, b.v);
}
inline F4 select(__m128 m, F4 a, F4 b)
{
    return _mm_or_ps(_mm_and_ps(m, a.v), _mm_andnot_ps(m, b.v));
}
inline F4 rootOf(F4 a)
{
    return _mm_sqrt_ps(a.v);
}
inline F4 absOf(F4 a)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v);
}
inline F4 negated(F4 a)
{
    return _mm_xor_ps(_mm_set1_ps(-0.0f), a.v);
}

// Eight bins side by side in 256-bit registers (where AVX is kept): lane j
// of each half is bin i + j of the half's four, every operation that of F4
// lane by lane. Its functions take the AVX target; the loops that use them
// (processBinsWide, mergeBinsWide) take it too and inline everything.
struct F8 {
    __m256 v;
    __attribute__((target("avx"))) F8(__m256 x) : v(x) {}
    __attribute__((target("avx"))) F8(float x) : v(_mm256_set1_ps(x)) {}
};
__attribute__((target("avx"))) inline F8 operator+(F8 a, F8 b)
{
    return _mm256_add_ps(a.v, b.v);
}
__attribute__((target("avx"))) inline F8 operator-(F8 a, F8 b)
{
    return _mm256_sub_ps(a.v, b.v);
}
__attribute__((target("avx"))) inline F8 operator*(F8 a, F8 b)
{
    return _mm256_mul_ps(a.v, b.v);
}
__attribute__((target("avx"))) inline F8 operator/(F8 a, F8 b)
{
    return _mm256_div_ps(a.v, b.v);
}
// The comparisons' masks are F8 too: the templates' own instances (built
// without AVX, never called) then pass no bare 256-bit vector.
__attribute__((target("avx"))) inline F8 less(F8 a, F8 b)
{
    return _mm256_cmp_ps(a.v, b.v, _CMP_LT_OS);
}
__attribute__((target("avx"))) inline F8 lessEqual(F8 a, F8 b)
{
    return _mm256_cmp_ps(a.v, b.v, _CMP_LE_OS);
}
__attribute__((target("avx"))) inline F8 select(F8 m, F8 a, F8 b)
{
    return _mm256_or_ps(_mm256_and_ps(m.v, a.v), _mm256_andnot_ps(m.v, b.v));
}
__attribute__((target("avx"))) inline F8 rootOf(F8 a)
{
    return _mm256_sqrt_ps(a.v);
}
__attribute__((target("avx"))) inline F8 absOf(F8 a)
{
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v);
}
__attribute__((target("avx"))) inline F8 negated(F8 a)
{
    return _mm256_xor_ps(_mm256_set1_ps(-0.0f), a.v);
}

inline bool less(float a, float b)
{
    return a < b;
}
inline bool lessEqual(float a, float b)
{
    return a <= b;
}
inline float select(bool m, float a, float b)
{
    return m ? a : b;
}
inline float rootOf(float a)
{
    return std::sqrt(a);
}
inline float absOf(float a)
{
    return std::fabs(a);
}
inline float negated(float a)
{
    return -a;
}

// std::min and std::max: the first operand unless the second is below
// (above) it.
template <typename V>
inline V smaller(V x, V y)
{
    return select(less(y, x), y, x);
}
template <typename V>
inline V larger(V x, V y)
{
    return select(less(x, y), y, x);
}

template <typename V>
struct Pair {
    V re, im;
};
template <typename V>
inline Pair<V> operator+(Pair<V> a, Pair<V> b)
{
    return {a.re + b.re, a.im + b.im};
}
template <typename V>
inline Pair<V> operator-(Pair<V> a, Pair<V> b)
{
    return {a.re - b.re, a.im - b.im};
}
template <typename V>
inline Pair<V> operator*(Pair<V> a, V s)
{
    return {a.re * s, a.im * s};
}
template <typename V>
inline Pair<V> operator*(V s, Pair<V> a)
{
    return {s * a.re, s * a.im};
}
template <typename V>
inline Pair<V> select(decltype(less(V(0.0f), V(0.0f))) m, Pair<V> a, Pair<V> b)
{
    return {select(m, a.re, b.re), select(m, a.im, b.im)};
}
template <typename V>
inline V powerOf(Pair<V> z)
{
    return z.re * z.re + z.im * z.im;
}
template <typename V>
inline V plainMagnitudeOf(Pair<V> z)
{
    return rootOf(powerOf(z));
}
template <typename V>
inline V magnitudeOf(Pair<V> z)
{
    return rootOf(powerOf(z) + V(kTiny));
}

// Loads and stores of bins i .. i + 3 (interleaved re, im) and of one bin.
inline Pair<F4> loadBins(const float* x, int32_t i, F4)
{
    const __m128 lo = _mm_loadu_ps(x + 2 * i);
    const __m128 hi = _mm_loadu_ps(x + 2 * i + 4);
    return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}
inline void storeBins(float* x, int32_t i, Pair<F4> z)
{
    _mm_storeu_ps(x + 2 * i, _mm_unpacklo_ps(z.re.v, z.im.v));
    _mm_storeu_ps(x + 2 * i + 4, _mm_unpackhi_ps(z.re.v, z.im.v));
}
// Bins i .. i + 7: each half loaded as F4's two registers (bins i .. i + 3
// and i + 4 .. i + 7), so no lane crosses a half.
__attribute__((target("avx"))) inline __m256 loadHalves(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}
__attribute__((target("avx"))) inline void storeHalves(float* low, float* high, __m256 v)
{
    _mm_storeu_ps(low, _mm256_castps256_ps128(v));
    _mm_storeu_ps(high, _mm256_extractf128_ps(v, 1));
}
__attribute__((target("avx"))) inline Pair<F8> loadBins(const float* x, int32_t i, F8)
{
    const __m256 lo = loadHalves(x + 2 * i, x + 2 * i + 8);
    const __m256 hi = loadHalves(x + 2 * i + 4, x + 2 * i + 12);
    return {_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}
__attribute__((target("avx"))) inline void storeBins(float* x, int32_t i, Pair<F8> z)
{
    storeHalves(x + 2 * i, x + 2 * i + 8, _mm256_unpacklo_ps(z.re.v, z.im.v));
    storeHalves(x + 2 * i + 4, x + 2 * i + 12, _mm256_unpackhi_ps(z.re.v, z.im.v));
}
__attribute__((target("avx"))) inline F8 loadValues(const float* x, int32_t i, F8)
{
    return _mm256_loadu_ps(x + i);
}
__attribute__((target("avx"))) inline void storeValues(float* x, F8 v)
{
    _mm256_storeu_ps(x, v.v);
}
inline Pair<float> loadBins(const float* x, int32_t i, float)
{
    return {x[2 * i], x[2 * i + 1]};
}
inline void storeBins(float* x, int32_t i, Pair<float> z)
{
    x[2 * i] = z.re;
    x[2 * i + 1] = z.im;
}
inline F4 loadValues(const float* x, int32_t i, F4)
{
    return _mm_loadu_ps(x + i);
}
inline float loadValues(const float* x, int32_t i, float)
{
    return x[i];
}
inline void storeValues(float* x, F4 v)
{
    _mm_storeu_ps(x, v.v);
}
inline void storeValues(float* x, float v)
{
    *x = v;
}

// The bin indices i .. i + 3 minus w, as floats (the difference taken in
// integers first).
inline F4 indexFrom(int32_t i, int32_t w, F4)
{
    return _mm_cvtepi32_ps(_mm_sub_epi32(_mm_setr_epi32(i, i + 1, i + 2, i + 3), _mm_set1_epi32(w)));
}
__attribute__((target("avx"))) inline F8 indexFrom(int32_t i, int32_t w, F8)
{
    const int32_t d = i - w;
    return _mm256_cvtepi32_ps(_mm256_setr_epi32(d, d + 1, d + 2, d + 3, d + 4, d + 5, d + 6, d + 7));
}
inline float indexFrom(int32_t i, int32_t w, float)
{
    return static_cast<float>(i - w);
}

// What the per-bin pass needs besides the bins: the block's switches and
// limits and the processor's tables.
struct BinPass {
    int32_t w1, w2;
    float ramp, b0, q0, bigG, stereoOnly;
    bool shaping, centre, centerBass, separating, equalize, rotating, limitAngle, stereoOnlyOn;
    Complex rotation;
    const float* phaseGain;
    const float* phaseLimit;
    const float* separation;
    const float* separationInverse;
};

// The level sums of a bin, added up in bin order afterwards.
enum BinTerm { kAverage, kInputSide, kLevels, kInputDiff, kOutputDiff, kOutAverage, kOutputSide, kTermCount };

// Bins i .. i + width - 1 of both channels processed in place; the terms of
// the sums go to terms[term][offset ..].
template <typename V>
void processBins(const BinPass& p, float* left, float* right, int32_t i, float* const* terms, int32_t offset)
{
    Pair<V> l = loadBins(left, i, V(0.0f));
    Pair<V> r = loadBins(right, i, V(0.0f));
    const Pair<V> mid = (l + r) * V(0.5f);
    const Pair<V> difference = (r - l) * V(0.5f);
    const Pair<V> quad{negated(difference.im), difference.re};  // i (R - L) / 2
    const V midMag = magnitudeOf(mid);
    const V quadMag = magnitudeOf(quad);
    const V ratio = quadMag / (midMag + quadMag);
    const V t = V(2.0f) * (ratio - V(0.5f));
    const Pair<V> reference = select(lessEqual(V(0.5f), ratio), (V(1.0f) - t) * mid + t * quad, mid);
    V ml = magnitudeOf(l);
    V mr = magnitudeOf(r);
    const V average = (ml + mr) * V(0.5f);
    storeValues(terms[kAverage] + offset, average);
    storeValues(terms[kInputSide] + offset, (V(1.0f) - midMag / (average + V(kTiny))) * average);

    if (p.shaping) {
        const V g0 = loadValues(p.phaseGain, i, V(0.0f));
        const V from1 = indexFrom(i, p.w1, V(0.0f));
        const auto upToW1 = lessEqual(from1, V(0.0f));
        const auto upToW2 = lessEqual(indexFrom(i, p.w2, V(0.0f)), V(0.0f));
        V g = g0;
        if (!p.centre) {
            const auto lifted = less(V(1.0f), g0);
            g = select(
                lifted,
                select(upToW1, V(1.0f), select(upToW2, V(1.0f) + (g0 - V(1.0f)) * from1 * V(p.ramp), g0)),
                g0);
        } else {
            g = select(upToW1, V(0.0f), select(upToW2, g0 * from1 * V(p.ramp), g0));
        }
        V k = V(0.0f);
        if (p.limitAngle) {
            const V c = midMag / (average + V(kTiny));
            const V q = V(1.0f) - c * c;
            const V limit = loadValues(p.phaseLimit, i, V(0.0f));
            const V k1 = select(less(limit, q), limit / q, V(1.0f));
            const V x = larger(V(0.0f), (V(p.q0) - c) * V(p.bigG));
            k = k1 * (V(1.0f) - x * x) * g;
        }
        const V referenceMag = magnitudeOf(reference);
        Pair<V> nl = (plainMagnitudeOf(l) / referenceMag) * (V(1.0f) - k) * reference + k * l;
        Pair<V> nr = (plainMagnitudeOf(r) / referenceMag) * (V(1.0f) - k) * reference + k * r;
        nl = nl * (ml / magnitudeOf(nl));
        nr = nr * (mr / magnitudeOf(nr));
        l = nl;
        r = nr;
        ml = plainMagnitudeOf(l);
        mr = plainMagnitudeOf(r);
    }
    storeValues(terms[kLevels] + offset, ml + mr);
    storeValues(terms[kInputDiff] + offset, absOf(ml - mr));

    if (p.centerBass) {
        const Pair<V> m2 = (l + r) * V(0.5f);
        const V from1 = indexFrom(i, p.w1, V(0.0f));
        const auto upToW1 = lessEqual(from1, V(0.0f));
        const auto upToW2 = lessEqual(indexFrom(i, p.w2, V(0.0f)), V(0.0f));
        const V x = from1 * V(p.ramp);
        l = select(upToW1, m2, select(upToW2, x * l + (V(1.0f) - x) * m2, l));
        r = select(upToW1, m2, select(upToW2, x * r + (V(1.0f) - x) * m2, r));
    }
    if (p.separating) {
        const V sum = ml + mr;
        const auto positive = less(V(0.0f), sum);
        const V d = select(positive, absOf(ml - mr) / sum, V(0.0f));
        const V e0 = select(positive, d - V(1.0f), V(-1.0f));
        const V separation = loadValues(p.separation, i, V(0.0f));
        V e = smaller(d * separation, V(1.0f));
        e = select(less(V(1.0f), separation),
                   e * (e0 * loadValues(p.separationInverse, i, V(0.0f)) + V(2.0f) - e), e);
        const auto leftLouder = lessEqual(mr, ml);
        const V louder = (V(1.0f) + e) * sum * V(0.5f);
        const V quieter = (V(1.0f) - e) * sum * V(0.5f);
        l = l * (select(leftLouder, louder, quieter) / (plainMagnitudeOf(l) + V(kTiny)));
        r = r * (select(leftLouder, quieter, louder) / (plainMagnitudeOf(r) + V(kTiny)));
    }
    if (p.equalize) {
        const V target = larger(ml, mr);
        l = l * (target / (plainMagnitudeOf(l) + V(kTiny)));
        r = r * (target / (plainMagnitudeOf(r) + V(kTiny)));
    }
    const V nl = plainMagnitudeOf(l);
    const V nr = plainMagnitudeOf(r);
    storeValues(terms[kOutputDiff] + offset, absOf(nl - nr));
    if (p.rotating) {
        const V cr(p.rotation.real());
        const V ci(p.rotation.imag());
        r = Pair<V>{r.re * cr - r.im * ci, r.re * ci + r.im * cr};
    }
    const V outAverage = (nl + nr) * V(0.5f);
    storeValues(terms[kOutAverage] + offset, outAverage);
    storeValues(terms[kOutputSide] + offset,
                (V(1.0f) - magnitudeOf((l + r) * V(0.5f)) / (outAverage + V(kTiny))) * outAverage);

    if (p.stereoOnlyOn) {
        const V pl = powerOf(l);
        const V pr = powerOf(r);
        V tl = nl, tr = nr;
        if (p.stereoOnly < 0.0f) {
            const auto rightQuieter = lessEqual(pr, pl);
            tl = select(rightQuieter, (nl - nr) * V(1.0f + p.stereoOnly) + nr, nl);
            tr = select(rightQuieter, nr, (nr - nl) * V(1.0f + p.stereoOnly) + nl);
        } else {
            const V u = V(p.stereoOnly) * select(less(pl, pr), nl, nr);
            tl = nl - u;
            tr = nr - u;
        }
        l = l * (tl / (nl + V(kTiny)));
        r = r * (tr / (nr + V(kTiny)));
    }
    storeBins(left, i, l);
    storeBins(right, i, r);
}

// Bins i .. i + width - 1 of both channels set to the phase of their
// reference at the mean of the channels' magnitudes: what processBins does
// when the phase gain and the separation are 0 everywhere and nothing else
// is switched on (shaping then turns each channel to the reference at its
// own magnitude and the separation gives both the mean), in one step that
// rounds differently.
template <typename V>
void mergeBins(float* left, float* right, int32_t i)
{
    const Pair<V> l = loadBins(left, i, V(0.0f));
    const Pair<V> r = loadBins(right, i, V(0.0f));
    const Pair<V> mid = (l + r) * V(0.5f);
    const Pair<V> difference = (r - l) * V(0.5f);
    const Pair<V> quad{negated(difference.im), difference.re};
    const V midMag = magnitudeOf(mid);
    const V quadMag = magnitudeOf(quad);
    const V ratio = quadMag / (midMag + quadMag);
    const V t = V(2.0f) * (ratio - V(0.5f));
    const Pair<V> reference = select(lessEqual(V(0.5f), ratio), (V(1.0f) - t) * mid + t * quad, mid);
    const V mean = (magnitudeOf(l) + magnitudeOf(r)) * V(0.5f);
    const Pair<V> merged = reference * (mean / magnitudeOf(reference));
    storeBins(left, i, merged);
    storeBins(right, i, merged);
}

std::atomic<bool> wideStereoBinsOn{true};

// Whether any of count values (a multiple of 8) is NaN.
__attribute__((target("avx"))) inline bool anyNaNWide(const float* x, int32_t count)
{
    __m256 nan = _mm256_setzero_ps();
    for (int32_t j = 0; j < count; j += 8) {
        const __m256 v = _mm256_loadu_ps(x + j);
        nan = _mm256_or_ps(nan, _mm256_cmp_ps(v, v, _CMP_UNORD_Q));
    }
    return _mm256_movemask_ps(nan) != 0;
}

// processBins and mergeBins eight bins a step over bins i .. i + kWideChunk
// - 1, everything they call inlined, so F8's operations run with the AVX
// target. Each lane is F4's operations on the same values, so every value
// that is not NaN comes out with F4's bits (a NaN reaches the other values
// only through comparisons, which ignore its sign and payload). Which of
// two NaN operands a sum or product passes on is the compiled code's
// choice, though, so a chunk with a NaN among its results is put back as
// it was and left to the four-bin loop (false).
constexpr int32_t kWideChunk = 64;

__attribute__((target("avx"), flatten)) bool processChunkWide(const BinPass& p, float* left, float* right,
                                                              int32_t i, float* const* terms)
{
    alignas(32) float saved[2][2 * kWideChunk];
    std::memcpy(saved[0], left + 2 * i, sizeof saved[0]);
    std::memcpy(saved[1], right + 2 * i, sizeof saved[1]);
    for (int32_t j = 0; j < kWideChunk; j += 8) processBins<F8>(p, left, right, i + j, terms, j);
    bool nan = anyNaNWide(left + 2 * i, 2 * kWideChunk) || anyNaNWide(right + 2 * i, 2 * kWideChunk);
    for (int32_t t = 0; t < kTermCount && !nan; ++t) nan = anyNaNWide(terms[t], kWideChunk);
    if (!nan) return true;
    std::memcpy(left + 2 * i, saved[0], sizeof saved[0]);
    std::memcpy(right + 2 * i, saved[1], sizeof saved[1]);
    return false;
}

__attribute__((target("avx"), flatten)) bool mergeChunkWide(float* left, float* right, int32_t i)
{
    alignas(32) float saved[2][2 * kWideChunk];
    std::memcpy(saved[0], left + 2 * i, sizeof saved[0]);
    std::memcpy(saved[1], right + 2 * i, sizeof saved[1]);
    for (int32_t j = 0; j < kWideChunk; j += 8) mergeBins<F8>(left, right, i + j);
    if (!anyNaNWide(left + 2 * i, 2 * kWideChunk)) return true;  // the right channel is the same
    std::memcpy(left + 2 * i, saved[0], sizeof saved[0]);
    std::memcpy(right + 2 * i, saved[1], sizeof saved[1]);
    return false;
}

#pragma GCC diagnostic pop

}  // namespace

bool useWideStereoBins(bool on)
{
    wideStereoBinsOn.store(on, std::memory_order_relaxed);
    return wideStereoBinsRun();
}

bool wideStereoBinsRun()
{
    return wideStereoBinsOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

FftStereoProcessor::FftStereoProcessor(const StereoProcessorSettings* processorSettings)
    : settings(processorSettings)
{
    setOrder(11);
    lastFrameSize = 4096;
    FftStereoProcessor::reset();
}

bool FftStereoProcessor::prepare(const BlockSpec& spec)
{
    if (!stft) {
        stft = StereoStft::create();
        AssertLog(stft != nullptr, "FftStereoProcessor: the short-time stage could not be allocated");
    }
    return stft && stft->prepare(spec);
}

void FftStereoProcessor::reset()
{
    DspModule::reset();
    inputSideRatio = outputSideRatio = inputLevelDifference = outputLevelDifference = 0.0f;
    stereoFactor = 3.0f;
    for (int32_t k = 0; k < kHistory; ++k) {
        slopeHistory[k] = kEmptySlope;
        appliedHistory[k] = 0;
        estimateHistory[k] = 0.0f;
    }
    historyValid = 0;
    phaseFixState = goodTime = badTime = 0.0f;
}

void FftStereoProcessor::setOrder(int32_t order)
{
    setFftOrder(order);
}

void FftStereoProcessor::updateOrder(int32_t order)
{
    if (order != fftOrder()) setOrder(order);
}

void FftStereoProcessor::rebuildTables(const StereoProcessorSettings& s, float b0, float b1, int32_t bins)
{
    const float a0 = s.phaseMultiplier;
    const float a1 = s.separationMultiplier;
    if (b0 == cachedMaxAngle && b1 == cachedCenterAngle && a0 == cachedPhaseMultiplier &&
        a1 == cachedSeparation && bins == cachedBins && s.rampStartFrequency == cachedRampStart &&
        s.rampEndFrequency == cachedRampEnd)
        return;
    cachedMaxAngle = b0;
    cachedCenterAngle = b1;
    cachedPhaseMultiplier = a0;
    cachedSeparation = a1;
    cachedBins = bins;
    cachedRampStart = s.rampStartFrequency;
    cachedRampEnd = s.rampEndFrequency;
    const double fs = sampleRate() > 0.0f ? sampleRate() : 44100.0f;
    const double lo = std::trunc(std::min(2.0 * s.rampStartFrequency * bins / fs, 1.0e6));
    const double hi = std::trunc(std::min(2.0 * s.rampEndFrequency * bins / fs, 1.0e6));
    flatTables = lo < 1.0 && hi < 1.0;
    for (int32_t i = 0; i < bins; ++i) {
        if (lo < 1.0 && hi < 1.0) {
            phaseLimit[i] = b0;
            separation[i] = a1;
            separationInverse[i] = a1 >= 0.00999999f ? 1.0f / a1 : 100.0f;
            phaseGain[i] = a0;
        } else {
            const float t = static_cast<float>(std::clamp((i - lo) / std::max(hi - lo, 1.0), 0.0, 1.0));
            phaseLimit[i] = 1.0f + t * (b0 - 1.0f);
            separation[i] = 1.0f + t * (a1 - 1.0f);
            separationInverse[i] = t * (a1 - 1.0f) >= -0.99f ? 1.0f / separation[i] : 100.0f;
            phaseGain[i] = 1.0f + t * (a0 - 1.0f);
        }
    }
}

bool useWideAzimuthCosts(bool on)
{
    wideAzimuthCostsOn.store(on, std::memory_order_relaxed);
    return wideAzimuthCostsRun();
}

bool wideAzimuthCostsRun()
{
    return wideAzimuthCostsOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

void FftStereoProcessor::correctAzimuth(const StereoProcessorSettings& s, float* left, const float* right)
{
    const int32_t n = fftSize();
    const int32_t bins = halfSize();
    const float fs = sampleRate();
    if (n != lastFrameSize) {
        azimuthState *= static_cast<float>(lastFrameSize) / static_cast<float>(n);
        lastFrameSize = n;
    }
    const float m = s.azimuthLimit / ((47600.0f / fs) * static_cast<float>(n));
    const float decay = std::pow(std::max(1.0f - s.azimuthSpeed * static_cast<float>(n) / 2097152.0f, 0.0f),
                                 static_cast<float>(n) / 4096.0f);

    for (int32_t i = 0; i < bins; ++i) {
        const Complex l = bin(left, i);
        const Complex r = bin(right, i);
        minimumMagnitude[i] = std::sqrt(std::min(power(l), power(r)));
        bool verticalL, verticalR;
        const float pl = binPhase(l, &verticalL);
        const float pr = binPhase(r, &verticalR);
        float d = verticalL && verticalR ? 0.0f : pr - pl;
        if (d > kPi / 2.0f)
            d -= kPi;
        else if (d < -kPi / 2.0f)
            d += kPi;
        phaseDifference[i] = d;
    }

    // Candidate slopes, as many as the table holds.
    const float c = overlapShift() == 0 ? 0.0005f : overlapShift() == 2 ? 0.001f : 0.00075f;
    const float step = (4096.0f / static_cast<float>(n)) * stereoFactor * c;
    const int32_t k = std::min(bins, static_cast<int32_t>(std::min(16000.0 * n / fs, 1.0e6)));
    int32_t count = 0;
    float slopes[kCandidates];
    for (float d = -m - 0.001f; d < m + 0.0015f && count < kCandidates; d += step) slopes[count++] = d;
    // The four-slope form where every scaled angle lies well within 32-bit
    // integers: the largest phase difference plus the largest slope's turn
    // at the last bin (NaN differences truncate to 0 both ways).
    int32_t first = 0;
    double costs[kCandidates];
    if (count >= 4 && wideAzimuthCostsRun()) {
        float largest = 0.0f;
        for (int32_t i = 0; i < k; ++i) largest = std::max(largest, std::fabs(phaseDifference[i]));
        const double turn = std::max(std::fabs(static_cast<double>(slopes[0])),
                                     std::fabs(static_cast<double>(slopes[count - 1]))) *
                            static_cast<double>(k);
        if ((static_cast<double>(largest) + turn) * (65536.0 / std::numbers::pi) < 2.0e9)
            first = azimuthCostsWide(slopes, count, minimumMagnitude, phaseDifference, k, costs);
    }
    for (int32_t j = first; j < count; ++j) {
        const float d = slopes[j];
        double cost = 0.0;
        for (int32_t i = 0; i < k; ++i)
            cost += static_cast<double>(minimumMagnitude[i]) *
                    std::abs(wrapped16(static_cast<double>(phaseDifference[i]) + static_cast<double>(i) * d));
        costs[j] = cost;
    }
    for (int32_t j = 0; j < count; ++j) {
        candidates[j].cost = static_cast<float>(costs[j] * (std::numbers::pi / 65536.0));
        candidates[j].slope = slopes[j];
    }
    candidateCount = count;

    float bestRatio = 100.0f;
    int32_t best = -1;
    if (count >= 3) {
        for (int32_t j = 1; j < count - 1; ++j) {
            float left = 1e-5f, right = 1e-5f;
            for (int32_t q = 0; q < j; ++q) left = std::max(left, candidates[q].cost);
            for (int32_t q = j + 1; q < count; ++q) right = std::max(right, candidates[q].cost);
            candidates[j].ratio = candidates[j].cost / std::min(left, right);
            if (candidates[j].ratio < bestRatio) {
                bestRatio = candidates[j].ratio;
                best = j;
            }
        }
    }
    float estimate = 0.0f;
    if (best > 0) {
        const float a = candidates[best - 1].ratio - candidates[best].ratio;
        const float b = candidates[best + 1].ratio - candidates[best].ratio;
        if ((a > 0.0f || b > 0.0f) && a + b != 0.0f) {
            const float t = a / (a + b);
            estimate = (1.0f - t) * candidates[best - 1].slope + t * candidates[best + 1].slope;
        }
    }

    azimuthState *= decay;
    if (bestRatio < 0.75f) {
        lastEstimate = estimate;
        azimuthApplied = 1;
        const float limit = s.azimuthSpeed / 47600.0f * std::sqrt(static_cast<float>(n) / 4096.0f) * fs /
                            static_cast<float>(n);
        azimuthState += std::clamp(estimate - azimuthState, -limit, limit);
    }
    azimuthState = std::clamp(azimuthState, -m, m);
    azimuthValid = 1;
    // The azimuth display reads the two from the web server's threads.
    publishField(maxSlope, m);
    publishField(displayedSlope, azimuthState);
    for (int32_t i = 1; i < bins; ++i) {
        const float angle = -static_cast<float>(i) * azimuthState;
        store(left, i, times(bin(left, i), Complex(std::cos(angle), std::sin(angle))));
    }
}

void FftStereoProcessor::analyze(float* block, uint8_t* toggle, const float* source)
{
    if (!block || !fftWorkBuffer() || fftOrder() < 1 || fftOrder() > kMaxOrder || !settings) return;
    StereoProcessorSettings s;
    readSettingsBlock(*settings, s, kStereoProcessorFields);
    if (!(sampleRate() > 0.0f)) setSampleRate(44100.0f);
    const int32_t n = fftSize();
    const int32_t bins = halfSize();
    const float fs = sampleRate();
    float* left = block;
    float* right = block + kStride;
    const FkFftSpec32* spec = fftSpec(fftOrder());
    const FkFftPairSpec32* pairSpec = fastArithmetic ? fftPairSpec(fftOrder()) : nullptr;
    const bool down = toggle && *toggle;
    if (pairSpec && source) {
        // The paired transform runs through its own work areas wherever
        // its input and output are.
        fkFftPairFwdRToCCS32(source, source + kStride, left, right, pairSpec, fftWorkBuffer());
    } else if (pairSpec) {
        fkFftPairFwdRToCCS32(left, right, left, right, pairSpec, fftWorkBuffer());
    } else if (source && source != block) {
        // Out of place from the source's rows: the plan an in-place call
        // runs through the kit's work area before copying its spectrum back.
        const int32_t first = down ? 1 : 0;
        for (const int32_t ch : {first, 1 - first})
            fkFftFwdRToCCS32(source + ch * kStride, block + ch * kStride, spec, fftWorkBuffer());
    } else {
        fkFftFwdRToCCS32(down ? right : left, down ? right : left, spec, fftWorkBuffer());
        fkFftFwdRToCCS32(down ? left : right, down ? left : right, spec, fftWorkBuffer());
    }
    if (toggle) *toggle = !*toggle;

    // Thresholds.
    const bool limiting = s.enabled || s.phaseLimitEnabled;
    float b0 = 1.0f, b1 = 1.0f;
    if (limiting) {
        b0 = s.maxAngle;
        b1 = s.centerAngle < 0.0f ? (b0 + 1.0f) / 2.0f : s.centerAngle;
    }
    const float q0 = limiting ? 1.0f - b1 * b1 : 0.0f;
    const float bigG = b1 * b1 < 1.0f ? 1.0f / q0 : 1.0f;
    rebuildTables(s, b0, b1, bins);

    inputSideRatio = outputSideRatio = inputLevelDifference = outputLevelDifference = 0.0f;
    const bool azimuth = s.azimuthEnabled && s.azimuthLimit > 0.0f;
    if (azimuth) correctAzimuth(s, left, right);

    // Low-bin limits.
    const float h = fs / static_cast<float>(n);
    int32_t w1 = 6, w2 = 12;
    if (s.centerBass) {
        w1 = static_cast<int32_t>(std::min(s.centerBassFrequency / h, 1.0e6f));
        w2 = static_cast<int32_t>(std::min(1.5f * s.centerBassFrequency / h, 1.0e6f));
    } else if (s.centerBassPhase) {
        w1 = std::max(6, static_cast<int32_t>(200.0f / h));
        w2 = std::max(12, static_cast<int32_t>(400.0f / h));
    }
    const float ramp = 1.0f / (static_cast<float>(w2 - w1) + 0.5f);
    const bool centre = s.centerBass || s.centerBassPhase;
    const float a0 = s.phaseMultiplier;
    const float a1 = s.separationMultiplier;
    const bool shaping = a0 <= 0.991f || a0 >= 1.009f || b0 < 0.999f || b1 < 0.999f || centre;
    const bool separating = a1 <= 0.991f || a1 >= 1.009f;
    const float turn = s.phaseShift + phaseFixState;
    const bool rotating = std::fabs(turn) >= 0.01f;
    const Complex rotation = std::polar(1.0f, -turn * kPi);

    const BinPass pass{w1,
                       w2,
                       ramp,
                       b0,
                       q0,
                       bigG,
                       s.stereoOnly,
                       shaping,
                       centre,
                       s.centerBass != 0,
                       separating,
                       s.equalizeMagnitudes != 0,
                       rotating,
                       b0 > 0.001f,
                       std::fabs(s.stereoOnly) >= 0.01f,
                       rotation,
                       phaseGain,
                       phaseLimit,
                       separation,
                       separationInverse};

    // Every bin to its reference's phase at the channels' mean magnitude, as
    // processBins would leave it, for an owner that allows rounding changes;
    // the meters are not kept.
    const bool merging = fastArithmetic && flatTables && a0 == 0.0f && a1 == 0.0f && !centre && !rotating &&
                         !pass.equalize && !pass.stereoOnlyOn && !s.phaseFixEnabled;
    const bool wideBins = wideStereoBinsRun();
    if (merging) {
        int32_t i = 0;
        while (wideBins && i + kWideChunk <= bins && mergeChunkWide(left, right, i)) i += kWideChunk;
        for (; i + 4 <= bins; i += 4) mergeBins<F4>(left, right, i);
        for (; i < bins; ++i) mergeBins<float>(left, right, i);
    }

    // Bins eight (where the wide form runs) or four at a time in chunks; the
    // sums then take the chunk's terms in bin order.
    constexpr int32_t kChunk = kWideChunk;
    alignas(16) float termRows[kTermCount][kChunk];
    float* terms[kTermCount];
    for (int32_t t = 0; t < kTermCount; ++t) terms[t] = termRows[t];
    double sumAverage = 0.0, sumInputSide = 0.0, sumLevels = 0.0, sumInputDiff = 0.0, sumOutputDiff = 0.0;
    double sumOutAverage = 0.0, sumOutputSide = 0.0;
    for (int32_t start = 0; start < (merging ? 0 : bins); start += kChunk) {
        const int32_t end = std::min(bins, start + kChunk);
        int32_t i = start;
        if (wideBins && end - start == kWideChunk && processChunkWide(pass, left, right, start, terms))
            i = end;
        for (; i + 4 <= end; i += 4) processBins<F4>(pass, left, right, i, terms, i - start);
        for (; i < end; ++i) processBins<float>(pass, left, right, i, terms, i - start);
        for (int32_t j = 0; j < end - start; ++j) {
            sumAverage += termRows[kAverage][j];
            sumInputSide += termRows[kInputSide][j];
            sumLevels += termRows[kLevels][j];
            sumInputDiff += termRows[kInputDiff][j];
            sumOutputDiff += termRows[kOutputDiff][j];
            sumOutAverage += termRows[kOutAverage][j];
            sumOutputSide += termRows[kOutputSide][j];
        }
    }

    inputSideRatio = sumAverage > 0.0 ? static_cast<float>(sumInputSide / sumAverage) : 0.0f;
    outputSideRatio = sumOutAverage > 0.0 ? static_cast<float>(sumOutputSide / sumOutAverage) : 0.0f;
    inputLevelDifference = sumLevels > 0.0 ? static_cast<float>(sumInputDiff / sumLevels) : 0.0f;
    outputLevelDifference = sumLevels > 0.0 ? static_cast<float>(sumOutputDiff / sumLevels) : 0.0f;

    // The phase-inversion fix, one step per block of (N / 2) / fs seconds.
    const float blockSeconds = static_cast<float>(bins) / fs;
    if (s.phaseFixEnabled) {
        goodTime = inputSideRatio < s.phaseFixGoodThreshold ? goodTime + blockSeconds : 0.0f;
        badTime = inputSideRatio > s.phaseFixBadThreshold / 180.0f ? badTime + blockSeconds : 0.0f;
        if (badTime > s.phaseFixTriggerSeconds)
            phaseFixState = std::min(phaseFixState + s.phaseFixStep, 1.0f);
        else if (!(goodTime <= s.phaseFixReleaseSeconds && phaseFixState >= 1.0f))
            phaseFixState = std::max(phaseFixState - s.phaseFixStep, 0.0f);
    } else {
        phaseFixState = std::max(phaseFixState - s.phaseFixStep, 0.0f);
    }

    if (azimuth) {
        std::memmove(estimateHistory + 1, estimateHistory, sizeof(float) * (kHistory - 1));
        std::memmove(appliedHistory + 1, appliedHistory, kHistory - 1);
        std::memmove(slopeHistory + 1, slopeHistory, sizeof(float) * (kHistory - 1));
        estimateHistory[0] = lastEstimate;
        appliedHistory[0] = azimuthApplied;
        slopeHistory[0] = displayedSlope;
        historyValid = 1;
    }

    const bool down2 = toggle && *toggle;
    if (pairSpec) {
        fkFftPairInvCCSToR32(left, right, left, right, pairSpec, fftWorkBuffer());
    } else {
        fkFftInvCCSToR32(down2 ? right : left, down2 ? right : left, spec, fftWorkBuffer());
        fkFftInvCCSToR32(down2 ? left : right, down2 ? left : right, spec, fftWorkBuffer());
    }
    if (toggle) *toggle = !*toggle;
}

void FftStereoProcessor::process(const BlockContext& context) noexcept
{
    processPath(context, nullptr);
}

void FftStereoProcessor::processFirstChannel(const BlockContext& context, float* first) noexcept
{
    processPath(context, first);
}

void FftStereoProcessor::processPath(const BlockContext& context, float* first) noexcept
{
    if (!context.info || !context.work) return;
    const FftWorkMemory& work = *context.work;
    const AnalysisTableSpec& layout = *context.info;
    ScratchPool* pool = context.pool;
    float* block = context.block;
    uint8_t* toggle = context.traversal;
    const bool wide = wideEnvelope;
    const bool firstOnly = first || firstChannelOnly;
    // Where the result stays in the block, its first channel is handed on.
    auto handFirstChannel = [&](int32_t count) {
        if (first && block && first != block)
            std::memcpy(first, block, sizeof(float) * static_cast<size_t>(std::clamp(count, 0, kStride)));
    };
    attachWorkMemory(work);
    if (analysisOnly) {
        if (layout.fftOrder < 1 || layout.fftOrder > kMaxOrder) {
            handFirstChannel(layout.frameLength);
            return;
        }
        setSampleRate(layout.sampleRate);
        updateOrder(layout.fftOrder);
        stereoFactor = 3.0f;
        analyze(block, toggle);
        handFirstChannel(fftSize());
        return;
    }
    if (layout.fftOrder < 1 || layout.fftOrder > kMaxOrder || !block) {
        handFirstChannel(layout.frameLength);
        return;
    }
    setSampleRate(layout.sampleRate);
    updateOrder(layout.fftOrder);
    stereoFactor = 3.0f;
    if (!pool || !stft) {
        analyze(block, toggle);
        handFirstChannel(fftSize());
        return;
    }
    ScratchClaim<1> reference(pool);
    const int32_t length = std::min(layout.frameLength, kStride);
    // The processed block is built in the scratch row (transformed out of
    // place from the block) and the block stays the reference: the limit
    // writes its output over it, or into the first channel's row (no copy
    // of the reference).
    const bool apart = reference.ok() && settings && fftWorkBuffer();
    if (apart) {
        float* processed = reference[0];
        analyze(processed, toggle, block);
        stft->setWideLimit(wide);
        stft->setFirstChannelOnly(firstOnly);
        stft->setPairedTransforms(fastArithmetic != 0);
        stft->setSampleRate(sampleRate());
        BlockContext limit = context;
        limit.block = processed;
        limit.reference = block;
        stft->setMaxMode(settings->equalizeMagnitudes != 0);
        const bool limited = stft->processInto(limit, first ? first : block);
        stft->setWideLimit(false);
        // The channels the limit did not write take the processed block.
        const int32_t n = fftSize();
        if (first) {
            if (!limited) std::memcpy(first, processed, sizeof(float) * static_cast<size_t>(n));
            return;
        }
        for (int32_t ch = limited ? (firstChannelOnly ? 1 : 2) : 0; ch < 2; ++ch)
            std::memcpy(block + ch * kStride, processed + ch * kStride,
                        sizeof(float) * static_cast<size_t>(n));
        return;
    }
    if (reference.ok()) {
        for (int32_t ch = 0; ch < 2; ++ch)
            std::memcpy(reference[0] + ch * kStride, block + ch * kStride,
                        sizeof(float) * static_cast<size_t>(length));
    }
    analyze(block, toggle);
    if (reference.ok() && settings) {
        stft->setWideLimit(wide);
        stft->setFirstChannelOnly(firstOnly);
        stft->setPairedTransforms(fastArithmetic != 0);
        stft->setSampleRate(sampleRate());
        BlockContext limit = context;
        limit.reference = reference[0];
        stft->setMaxMode(settings->equalizeMagnitudes != 0);
        stft->process(limit);
        stft->setWideLimit(false);
    }
    handFirstChannel(fftSize());
}

}  // namespace velorin
