#include "codec/AdaptivePredictor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

#include <immintrin.h>

namespace velorin {

namespace {

constexpr bool isFloat(const float*)
{
    return true;
}
constexpr bool isFloat(const double*)
{
    return false;
}

// The smallest error the recursion divides by.
template <typename T>
constexpr T errorFloor()
{
    if constexpr (std::is_same_v<T, double>)
        return DBL_MIN;
    else
        return 4.81482486096808963e-35f;  // 2^-114
}

// The first bound pair j of the middle part of the float channel sums.
constexpr int middleStart(int lag)
{
    return lag < 4 ? 12 : (lag < 8 ? 16 : 20);
}
constexpr int kMiddleEnd = 307;

// SSE lanes of one precision: 4 floats or 2 doubles.
template <typename T>
struct Lanes;
template <>
struct Lanes<float> {
    using V = __m128;
    static constexpr int count = 4;
    static V zero() { return _mm_setzero_ps(); }
    static V broadcast(float v) { return _mm_set1_ps(v); }
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
};
template <>
struct Lanes<double> {
    using V = __m128d;
    static constexpr int count = 2;
    static V zero() { return _mm_setzero_pd(); }
    static V broadcast(double v) { return _mm_set1_pd(v); }
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
};

// The autocorrelation of the window for lags 0 to Order, across lags, the
// lags in SSE lanes: each lag's sum runs from i = 0 upwards, so the bits are
// those of one sum per lag (products and sums rounded one by one, never
// fused). Rows before from - Order hold only zero products (window[i] and
// window[i + lag] are both 0 there) and leave the sums at +0, so they are
// skipped.
template <typename T, int W, int Order>
inline void autocorrelateInLanes(const T* window, T* out, int from)
{
    using L = Lanes<T>;
    constexpr int kVectors = (Order + 1) / L::count;
    static_assert(kVectors * L::count == Order + 1);
    typename L::V sums[kVectors];
    for (int k = 0; k < kVectors; ++k) sums[k] = L::zero();
#pragma GCC unroll 4
    for (int i = std::max(0, from - Order); i + Order < W; ++i) {
        const typename L::V v = L::broadcast(window[i]);
        for (int k = 0; k < kVectors; ++k)
            sums[k] = L::add(sums[k], L::mul(v, L::load(window + i + k * L::count)));
    }
    T scalar[Order + 1];
    for (int k = 0; k < kVectors; ++k) L::store(scalar + k * L::count, sums[k]);
    for (int i = W - Order; i < W; ++i)
        for (int lag = 0; i + lag < W; ++lag) scalar[lag] += window[i] * window[i + lag];
    for (int lag = 0; lag <= Order; ++lag) out[lag] = scalar[lag];
}

// The same in VEX encoding, out of line: inlined into the analysis in the
// legacy encoding, the third planes' sums took longer than the scalar loops
// had, for fewer instructions (perf showed the loads of the window just
// written stalling).
template <typename T, int W, int Order>
__attribute__((target("avx2"))) void autocorrelateInLanesAvx2(const T* window, T* out, int from)
{
    autocorrelateInLanes<T, W, Order>(window, out, from);
}

// The same for the double channel with AVX2 vectors of four lags (the
// multiplies and adds kept apart, as in the SSE lanes).
template <int W, int Order>
__attribute__((target("avx2"))) void autocorrelateDoubleAvx2(const double* window, double* out, int from)
{
    constexpr int kVectors = (Order + 1) / 4;
    static_assert(kVectors * 4 == Order + 1);
    __m256d sums[kVectors];
#pragma GCC unroll 8
    for (int k = 0; k < kVectors; ++k) sums[k] = _mm256_setzero_pd();
    for (int i = std::max(0, from - Order); i + Order < W; ++i) {
        const __m256d v = _mm256_broadcast_sd(window + i);
#pragma GCC unroll 8
        for (int k = 0; k < kVectors; ++k)
            sums[k] = _mm256_add_pd(sums[k], _mm256_mul_pd(v, _mm256_loadu_pd(window + i + 4 * k)));
    }
    double scalar[Order + 1];
#pragma GCC unroll 8
    for (int k = 0; k < kVectors; ++k) _mm256_storeu_pd(scalar + 4 * k, sums[k]);
    for (int i = W - Order; i < W; ++i)
        for (int lag = 0; i + lag < W; ++lag) scalar[lag] += window[i] * window[i + lag];
    for (int lag = 0; lag <= Order; ++lag) out[lag] = scalar[lag];
}

// VELORIN_NO_AVX2 in the environment keeps the SSE forms on a processor
// with AVX2, so that the tests run both forms against their references.
bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2") && std::getenv("VELORIN_NO_AVX2") == nullptr;
    return avx2;
}

// The float channel once its middle sums run: only the window's two ends
// enter the sums, taken straight from the ring. Lags 4g to 4g + 3 share
// the bound l = 12 + 4g of their middle part and sit in the four lanes of
// one vector; lane k adds exactly the products of the scalar sum of its
// lag, in the same order (the products before its first one are masked to
// +0, which leaves a sum at +0).
inline __m128 reversed(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// 24 samples of the 320-sample ring from index start on, across its end.
inline void copyFromRing(float* out, const float* ring, uint64_t start)
{
    const uint64_t firstRun = std::min<uint64_t>(24, 320 - start);
    std::memcpy(out, ring + start, firstRun * sizeof(float));
    std::memcpy(out + firstRun, ring, (24 - firstRun) * sizeof(float));
}

__attribute__((always_inline)) inline void floatChannelSteadySumsBody(const float* ring, uint64_t writeIndex,
                                                                      const float* taperRow,
                                                                      double* middleSums, float* out)
{
    constexpr uint64_t W = 320;
    constexpr int kFront = 4;  // zeros before window position 0
    constexpr int kBackStart = 296;
    // front[kFront + i]: window position i (0..23); back[i]: 296 + i.
    alignas(16) float front[kFront + 24] = {};
    alignas(16) float back[24];
    copyFromRing(front + kFront, ring, writeIndex);
    copyFromRing(back, ring, (writeIndex + kBackStart) % W);
    for (int i = 0; i < 8; ++i) front[kFront + i] *= taperRow[i];
    for (int i = 16; i < 24; ++i) back[i] *= taperRow[i + 8];

    // firstLanes[d]: lanes 0 to d.
    const __m128 firstLanes[3] = {_mm_castsi128_ps(_mm_set_epi32(0, 0, 0, -1)),
                                  _mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1)),
                                  _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))};
#pragma GCC unroll 3
    for (int g = 0; g < 3; ++g) {
        const int b = 4 * g;
        const int l = middleStart(b);
        __m128 edges = _mm_setzero_ps();
#pragma GCC unroll 12
        for (int j = b; j < l; ++j) {
            __m128 p = _mm_mul_ps(_mm_set1_ps(front[kFront + j]),
                                  reversed(_mm_loadu_ps(front + kFront + j - b - 3)));
            if (j - b < 3) p = _mm_and_ps(p, firstLanes[j - b]);
            edges = _mm_add_ps(edges, p);
        }
#pragma GCC unroll 12
        for (int j = kMiddleEnd + 1; j < static_cast<int>(W); ++j)
            edges = _mm_add_ps(edges, _mm_mul_ps(_mm_set1_ps(back[j - kBackStart]),
                                                 reversed(_mm_loadu_ps(back + (j - b - 3 - kBackStart)))));
        __m128d middleLow = _mm_loadu_pd(middleSums + b);
        __m128d middleHigh = _mm_loadu_pd(middleSums + b + 2);
        const __m128 middle = _mm_movelh_ps(_mm_cvtpd_ps(middleLow), _mm_cvtpd_ps(middleHigh));
        _mm_storeu_ps(out + b, _mm_add_ps(edges, middle));
        const int entering = kMiddleEnd + 1;
        const __m128 in = _mm_mul_ps(_mm_set1_ps(back[entering - kBackStart]),
                                     reversed(_mm_loadu_ps(back + (entering - b - 3 - kBackStart))));
        const __m128 outgoing = _mm_mul_ps(_mm_set1_ps(front[kFront + l]),
                                           reversed(_mm_loadu_ps(front + kFront + l - b - 3)));
        const __m128 change = _mm_sub_ps(in, outgoing);
        middleLow = _mm_add_pd(middleLow, _mm_cvtps_pd(change));
        middleHigh = _mm_add_pd(middleHigh, _mm_cvtps_pd(_mm_movehl_ps(change, change)));
        _mm_storeu_pd(middleSums + b, middleLow);
        _mm_storeu_pd(middleSums + b + 2, middleHigh);
    }
}

void floatChannelSteadySumsSse(const float* ring, uint64_t writeIndex, const float* taperRow,
                               double* middleSums, float* out)
{
    floatChannelSteadySumsBody(ring, writeIndex, taperRow, middleSums, out);
}
// The same sums on AVX2: lags 0 to 7 in one vector of eight, lags 8 to 11
// in one of four. In the front part of step t (t = 0 to 11) lag 4g + k
// takes window[t + 4g] * window[t - k], so the three groups share one
// vector of window[t - k] (k = 0 to 3) and differ only in their broadcast
// factor; in the back part every lag takes window[j] * window[j - lag]
// for one j. The reversed copies of both ends give the window[x - k] rows
// as plain loads. Each lane still adds its own lag's products in order.
__attribute__((target("avx2"))) void floatChannelSteadySumsAvx2(const float* ring, uint64_t writeIndex,
                                                                const float* taperRow, double* middleSums,
                                                                float* out)
{
    constexpr uint64_t W = 320;
    constexpr int kFront = 8;  // zeros before window position 0
    // front[kFront + i]: window position i (0..23); back[i]: 296 + i.
    alignas(32) float front[kFront + 24];
    alignas(32) float back[24];
    const uint64_t backIndex = writeIndex + 296 >= W ? writeIndex + 296 - W : writeIndex + 296;
    // Both ends in registers (window positions 0..23 and 296..319), the
    // tapers applied there, and the reversed rows formed from the same
    // registers: every array below is written once, in whole vectors,
    // before the first load from it. (Built through the arrays, each row
    // was read back from stores it straddled, which the processor cannot
    // forward.)
    alignas(32) float wrapped[2][24];
    const float* frontStart = ring + writeIndex;
    const float* backStart = ring + backIndex;
    if (writeIndex + 24 > W || backIndex + 24 > W) {
        copyFromRing(wrapped[0], ring, writeIndex);
        copyFromRing(wrapped[1], ring, backIndex);
        frontStart = wrapped[0];
        backStart = wrapped[1];
    }
    const __m256 w[3] = {_mm256_mul_ps(_mm256_loadu_ps(frontStart), _mm256_loadu_ps(taperRow)),
                         _mm256_loadu_ps(frontStart + 8), _mm256_loadu_ps(frontStart + 16)};
    const __m256 b[3] = {_mm256_loadu_ps(backStart), _mm256_loadu_ps(backStart + 8),
                         _mm256_mul_ps(_mm256_loadu_ps(backStart + 16), _mm256_loadu_ps(taperRow + 24))};
    _mm256_store_ps(front, _mm256_setzero_ps());
    for (int k = 0; k < 3; ++k) {
        _mm256_store_ps(front + kFront + 8 * k, w[k]);
        _mm256_store_ps(back + 8 * k, b[k]);
    }

    // frontReversed[i] = window[12 - i] (i = 0..15, +0 before position 0):
    // lanes 0-4 of the first row are w[1][4..0], lanes 5-7 w[0][7..5]; the
    // second row is w[0][4..0] and three +0. backReversed[i] = back[23 - i].
    const __m256i reverse = _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i fromFour = _mm256_set_epi32(5, 6, 7, 0, 1, 2, 3, 4);
    alignas(32) float frontReversed[16];
    alignas(32) float backReversed[24];
    _mm256_store_ps(frontReversed, _mm256_blend_ps(_mm256_permutevar8x32_ps(w[1], fromFour),
                                                   _mm256_permutevar8x32_ps(w[0], fromFour), 0xe0));
    _mm256_store_ps(frontReversed + 8,
                    _mm256_blend_ps(_mm256_permutevar8x32_ps(w[0], fromFour), _mm256_setzero_ps(), 0xe0));
    for (int k = 0; k < 3; ++k)
        _mm256_store_ps(backReversed + 8 * k, _mm256_permutevar8x32_ps(b[2 - k], reverse));
    // The rows below are loads from these four arrays: without this the
    // compiler rebuilds some of them from the stored values in general
    // registers, in more instructions.
    asm volatile("" : : "r"(front), "r"(back), "r"(frontReversed), "r"(backReversed) : "memory");

    // firstLanes[d]: lanes 0 to d of each four.
    const __m128 firstLanes[3] = {_mm_castsi128_ps(_mm_set_epi32(0, 0, 0, -1)),
                                  _mm_castsi128_ps(_mm_set_epi32(0, 0, -1, -1)),
                                  _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))};
    __m256 low = _mm256_setzero_ps();  // lags 0..7
    __m128 high = _mm_setzero_ps();    // lags 8..11
#pragma GCC unroll 12
    for (int t = 0; t < 12; ++t) {
        const __m128 behind = _mm_loadu_ps(frontReversed + 12 - t);  // window[t - k]
        const __m256 pair = _mm256_loadu_ps(front + kFront + t);
        __m256 p = _mm256_mul_ps(_mm256_shuffle_ps(pair, pair, 0), _mm256_set_m128(behind, behind));
        __m128 q = _mm_mul_ps(_mm_set1_ps(front[kFront + t + 8]), behind);
        if (t < 3) {
            p = _mm256_and_ps(p, _mm256_set_m128(firstLanes[t], firstLanes[t]));
            q = _mm_and_ps(q, firstLanes[t]);
        }
        low = _mm256_add_ps(low, p);
        high = _mm_add_ps(high, q);
    }
    __m256 enteringLow = _mm256_setzero_ps();
    __m128 enteringHigh = _mm_setzero_ps();
#pragma GCC unroll 12
    for (int jb = 12; jb < 24; ++jb) {
        const __m256 p = _mm256_mul_ps(_mm256_set1_ps(back[jb]), _mm256_loadu_ps(backReversed + 23 - jb));
        const __m128 q = _mm_mul_ps(_mm_set1_ps(back[jb]), _mm_loadu_ps(backReversed + 31 - jb));
        if (jb == 12) {
            enteringLow = p;
            enteringHigh = q;
        }
        low = _mm256_add_ps(low, p);
        high = _mm_add_ps(high, q);
    }
    const __m256d middle0 = _mm256_loadu_pd(middleSums);
    const __m256d middle1 = _mm256_loadu_pd(middleSums + 4);
    const __m256d middle2 = _mm256_loadu_pd(middleSums + 8);
    _mm256_storeu_ps(out,
                     _mm256_add_ps(low, _mm256_set_m128(_mm256_cvtpd_ps(middle1), _mm256_cvtpd_ps(middle0))));
    _mm_storeu_ps(out + 8, _mm_add_ps(high, _mm256_cvtpd_ps(middle2)));

    // The middle parts: window[308] * window[308 - lag] enters, window[l] *
    // window[l - lag] leaves (l = 12, 16, 20: window[12 - k] for all groups).
    const __m128 leavingBehind = _mm_load_ps(frontReversed);
    const __m256 leavingPair = _mm256_loadu_ps(front + kFront + 12);
    const __m256 changeLow = _mm256_sub_ps(enteringLow,
                                           _mm256_mul_ps(_mm256_shuffle_ps(leavingPair, leavingPair, 0),
                                                         _mm256_set_m128(leavingBehind, leavingBehind)));
    const __m128 changeHigh = _mm_sub_ps(enteringHigh,
                                         _mm_mul_ps(_mm_set1_ps(front[kFront + 20]), leavingBehind));
    _mm256_storeu_pd(middleSums, _mm256_add_pd(middle0, _mm256_cvtps_pd(_mm256_castps256_ps128(changeLow))));
    _mm256_storeu_pd(middleSums + 4,
                     _mm256_add_pd(middle1, _mm256_cvtps_pd(_mm256_extractf128_ps(changeLow, 1))));
    _mm256_storeu_pd(middleSums + 8, _mm256_add_pd(middle2, _mm256_cvtps_pd(changeHigh)));
}

// The normal equations by the Durbin recursion, unrolled: order m's
// coefficients replace order m - 1's in place (each new value from the old
// pair, in the same operations as before). r: lags 0 to Order; a: the
// coefficients 1 to Order of order Order.
template <typename T, int Order>
__attribute__((always_inline)) inline void durbinBody(const T* r, T* out)
{
    T a[Order + 1] = {};
    T error = r[0];
#pragma GCC unroll 16
    for (int m = 1; m <= Order; ++m) {
        T acc = 0;
#pragma GCC unroll 16
        for (int i = 1; i <= m - 1; ++i) acc += a[i] * r[m - i];
        const T reflection = (r[m] - acc) * (T(1) / std::max(error, errorFloor<T>()));
        T next[Order + 1];
#pragma GCC unroll 16
        for (int i = 1; i <= m - 1; ++i) next[i] = a[i] - reflection * a[m - i];
#pragma GCC unroll 16
        for (int i = 1; i <= m - 1; ++i) a[i] = next[i];
        a[m] = reflection;
        error = error * (T(1) - reflection * reflection);
    }
    for (int i = 1; i <= Order; ++i) out[i] = a[i];
}

template <typename T, int Order>
void durbinSse(const T* r, T* out)
{
    durbinBody<T, Order>(r, out);
}
template <typename T, int Order>
__attribute__((target("avx2"))) void durbinAvx2(const T* r, T* out)
{
    durbinBody<T, Order>(r, out);
}

// Two float channel recursions of order 11 at once, one in lane 0 and one
// in lane 1 of the same vectors (lanes 2 and 3 run on +0 and are dropped):
// each lane takes the scalar recursion's operations in its order, so the
// two chains overlap and each keeps its bits. The floor of the divisor is a
// select after the division by the error itself (the error below the floor,
// NaN not, as std::max has it), which keeps the division off the compare.
//
// Without KeepLeadingZero each order's sum of products starts at its first
// product instead of at +0 + that product. The two sums differ only when
// every product is -0 (the plain sum is then +0, the other -0; a sum with a
// non-zero or +0 term is the same either way), and r[m] - sum is then the
// same for every r[m] but -0. Autocorrelations start at +0 and are never
// -0, but a lag of -0 in either channel takes the form with the +0.
template <bool KeepLeadingZero>
__attribute__((target("avx2"))) void durbinPairBody(const float* r0, const float* r1, float* out0,
                                                    float* out1)
{
    constexpr int Order = 11;
    __m128 r[Order + 1];
#pragma GCC unroll 16
    for (int m = 0; m <= Order; ++m) r[m] = _mm_unpacklo_ps(_mm_load_ss(r0 + m), _mm_load_ss(r1 + m));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 floor = _mm_set1_ps(errorFloor<float>());
    const __m128 floorReciprocal = _mm_set1_ps(1.0f / errorFloor<float>());
    __m128 a[Order + 1];
    __m128 error = r[0];
#pragma GCC unroll 16
    for (int m = 1; m <= Order; ++m) {
        // r[m] - (+0) is r[m] for every value.
        __m128 difference = r[m];
        if (m > 1) {
            __m128 acc = _mm_mul_ps(a[1], r[m - 1]);
            if constexpr (KeepLeadingZero) acc = _mm_add_ps(_mm_setzero_ps(), acc);
#pragma GCC unroll 16
            for (int i = 2; i <= m - 1; ++i) acc = _mm_add_ps(acc, _mm_mul_ps(a[i], r[m - i]));
            difference = _mm_sub_ps(r[m], acc);
        }
        const __m128 reciprocal = _mm_blendv_ps(_mm_div_ps(one, error), floorReciprocal,
                                                _mm_cmplt_ps(error, floor));
        const __m128 reflection = _mm_mul_ps(difference, reciprocal);
        __m128 next[Order + 1];
#pragma GCC unroll 16
        for (int i = 1; i <= m - 1; ++i) next[i] = _mm_sub_ps(a[i], _mm_mul_ps(reflection, a[m - i]));
#pragma GCC unroll 16
        for (int i = 1; i <= m - 1; ++i) a[i] = next[i];
        a[m] = reflection;
        error = _mm_mul_ps(error, _mm_sub_ps(one, _mm_mul_ps(reflection, reflection)));
    }
    alignas(16) float lanes[Order + 1][4];
#pragma GCC unroll 16
    for (int i = 1; i <= Order; ++i) _mm_store_ps(lanes[i], a[i]);
#pragma GCC unroll 16
    for (int i = 1; i <= Order; ++i) {
        out0[i] = lanes[i][0];
        out1[i] = lanes[i][1];
    }
}

// Lags 1 to 11 of r0 or r1 with the bits of -0 (lag 0 is never summed).
__attribute__((target("avx2"), always_inline)) inline bool anyNegativeZeroLag(const float* r0,
                                                                              const float* r1)
{
    const __m256i negativeZero = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i a = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 1)),
                                         negativeZero);
    const __m256i b = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r1 + 1)),
                                         negativeZero);
    // Lags 8 to 11 of both.
    const __m256i c = _mm256_cmpeq_epi32(
        _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + 8)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 8))),
        negativeZero);
    const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), c);
    return !_mm256_testz_si256(any, any);
}

__attribute__((target("avx2"))) void durbinPairAvx2(const float* r0, const float* r1, float* out0,
                                                    float* out1)
{
    if (anyNegativeZeroLag(r0, r1))
        durbinPairBody<true>(r0, r1, out0, out1);
    else
        durbinPairBody<false>(r0, r1, out0, out1);
}

}  // namespace

bool pairedChannelPredictionsRun()
{
    return hasAvx2();
}

void solveFloatChannelPair(const float* r0, const float* r1, float* out0, float* out1)
{
    durbinPairAvx2(r0, r1, out0, out1);
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::clearAnalysis()
{
    std::fill(std::begin(window_), std::end(window_), T(0));
    std::fill(std::begin(autocorrelation_), std::end(autocorrelation_), T(0));
    for (auto& row : coefficients_) std::fill(std::begin(row), std::end(row), T(0));
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::reset()
{
    clearAnalysis();
    bound = static_cast<T>(1.5);
    snapshotOffset = 128;
    const double pi = 3.14159265358979323846;
    for (int j = 0; j <= 16; ++j) {
        for (int i = 0; i < 32; ++i) taper[j][i] = T(1);
        for (int n = 0; n < j; ++n) {
            const double w = 0.54 - 0.46 * std::cos(2.0 * pi * n / (2 * j - 1));
            taper[j][n] = static_cast<T>(w);
            taper[j][31 - n] = static_cast<T>(w);
        }
    }
}

// A window of zeros (the last kWindow pushes were zeros, so every sample
// of the ring is): every product of two window samples is +0 or -0, and a
// sum of them that starts at +0 stays +0. So the autocorrelation is +0 at
// every lag, except that the float channel adds its carried middle sums
// (+0 plus each one in float); those then keep their value, each moving by
// the difference of two zero products (a -0 among them could turn to +0,
// so such a window takes the full path).
template <typename T, bool Channel>
bool AdaptivePredictor<T, Channel>::silentWindow(const History& history) const
{
    static_assert(History::kUsed == static_cast<uint64_t>(kWindow));
    if (history.zeroRun < static_cast<uint64_t>(kWindow) || history.count < static_cast<uint64_t>(kWindow))
        return false;
    if constexpr (isFloat(static_cast<T*>(nullptr)) && Channel) {
        if (history.middleSumsStale) return false;
        for (double sum : history.middleSums)
            if (sum == 0.0 && std::signbit(sum)) return false;
    }
    return true;
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::analyse(History& history)
{
    if (autocorrelate(history)) solve();
}

template <typename T, bool Channel>
bool AdaptivePredictor<T, Channel>::autocorrelate(History& history)
{
    constexpr int W = kWindow;
    if (silentWindow(history)) {
        T sums[kOrder + 1];
        for (int lag = 0; lag <= kOrder; ++lag) {
            if constexpr (isFloat(static_cast<T*>(nullptr)) && Channel)
                sums[lag] = T(0) + static_cast<T>(history.middleSums[lag]);
            else
                sums[lag] = T(0);
        }
        // The coefficients are those of the autocorrelation left by the
        // call before (or +0 for the +0 one after a clear): an equal one,
        // as over a whole silence, needs no recursion.
        if (std::memcmp(sums, autocorrelation_, sizeof sums) == 0) return false;
        std::memcpy(autocorrelation_, sums, sizeof sums);
        return true;
    }
    if constexpr (isFloat(static_cast<T*>(nullptr)) && Channel) {
        if (history.count >= static_cast<uint64_t>(W) && !history.middleSumsStale) {
            if (hasAvx2())
                floatChannelSteadySumsAvx2(history.samples, history.writeIndex, taper[8], history.middleSums,
                                           autocorrelation_);
            else
                floatChannelSteadySumsSse(history.samples, history.writeIndex, taper[8], history.middleSums,
                                          autocorrelation_);
            return true;
        }
    }
    const int n = static_cast<int>(std::min<uint64_t>(history.count, W));
    for (int i = 0; i < W - n; ++i) window_[i] = T(0);
    // The n most recent samples, oldest first: one or two runs of the ring.
    constexpr uint64_t used = History::kUsed;
    const uint64_t start = (history.writeIndex + used - static_cast<uint64_t>(n)) % used;
    const uint64_t firstRun = std::min<uint64_t>(static_cast<uint64_t>(n), used - start);
    std::memcpy(window_ + (W - n), history.samples + start, firstRun * sizeof(T));
    std::memcpy(window_ + (W - n) + firstRun, history.samples,
                (static_cast<uint64_t>(n) - firstRun) * sizeof(T));

    const int first = W - n;
    if constexpr (!isFloat(static_cast<T*>(nullptr))) {
        // Double flavour: a taper row that grows with a short history.
        const int edge = Channel ? 16 : 6;
        const int reach = Channel ? 32 : 22;
        const int base = Channel ? 8 : 3;
        const int k = (n >= edge && n <= reach) ? n - edge : 16;
        const T* row = taper[base + k / 2];
        for (int i = 0; i < 16 && first + i < W; ++i) window_[first + i] *= row[i];
        for (int i = 0; i < 16; ++i) window_[W - 16 + i] *= row[16 + i];
    } else {
        constexpr int taperLength = Channel ? 8 : 4;
        const T* row = taper[taperLength];
        for (int i = 0; i < taperLength && first + i < W; ++i) window_[first + i] *= row[i];
        for (int i = 0; i < taperLength; ++i) window_[W - taperLength + i] *= row[32 - taperLength + i];
    }

    if constexpr (isFloat(static_cast<T*>(nullptr)) && Channel) {
        if (history.count <= 319) history.middleSumsStale = true;
        if (history.count < 320) {
            autocorrelateInLanes<T, W, kOrder>(window_, autocorrelation_, first);
        } else {
            for (int lag = 0; lag <= kOrder; ++lag) {
                const int l = middleStart(lag);
                if (history.middleSumsStale) {
                    T middle = 0;
                    for (int j = l; j <= kMiddleEnd; ++j) middle += window_[j - lag] * window_[j];
                    history.middleSums[lag] = middle;
                }
                T edges = 0;
                for (int j = lag; j < l; ++j) edges += window_[j - lag] * window_[j];
                for (int j = kMiddleEnd + 1; j < W; ++j) edges += window_[j - lag] * window_[j];
                autocorrelation_[lag] = edges + static_cast<T>(history.middleSums[lag]);
                const T entering = window_[308] * window_[308 - lag];
                const T leaving = window_[l] * window_[l - lag];
                history.middleSums[lag] += static_cast<double>(entering - leaving);
            }
            history.middleSumsStale = false;
        }
    } else {
        // All lags at once, across lags: each lag's sum still runs from
        // i = 0 upwards, so the bits are those of one sum per lag.
        if constexpr (!isFloat(static_cast<T*>(nullptr)) && Channel) {
            if (hasAvx2()) {
                autocorrelateDoubleAvx2<W, kOrder>(window_, autocorrelation_, first);
                return true;
            }
        }
        if (hasAvx2())
            autocorrelateInLanesAvx2<T, W, kOrder>(window_, autocorrelation_, first);
        else
            autocorrelateInLanes<T, W, kOrder>(window_, autocorrelation_, first);
    }
    return true;
}

// The normal equations; the coefficients of the full order.
template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::solve()
{
    if (hasAvx2())
        durbinAvx2<T, kOrder>(autocorrelation_, coefficients_[kOrder]);
    else
        durbinSse<T, kOrder>(autocorrelation_, coefficients_[kOrder]);
}

template <typename T, bool Channel>
Prediction<T> AdaptivePredictor<T, Channel>::predict(History& history)
{
    analyse(history);
    return fromCoefficients(history);
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::predictPair(AdaptivePredictor& first, History& firstHistory,
                                                AdaptivePredictor& second, History& secondHistory, T* clamped)
{
    if (!(isFloat(static_cast<T*>(nullptr)) && Channel) || !pairedChannelPredictionsRun()) {
        clamped[0] = first.predict(firstHistory).clamped;
        clamped[1] = second.predict(secondHistory).clamped;
        return;
    }
    const bool firstSolves = first.autocorrelate(firstHistory);
    const bool secondSolves = second.autocorrelate(secondHistory);
    bool solved = false;
    if constexpr (isFloat(static_cast<T*>(nullptr)) && Channel) {
        if (firstSolves && secondSolves) {
            durbinPairAvx2(first.autocorrelation_, second.autocorrelation_, first.coefficients_[kOrder],
                           second.coefficients_[kOrder]);
            solved = true;
        }
    }
    if (!solved) {
        if (firstSolves) first.solve();
        if (secondSolves) second.solve();
    }
    clamped[0] = first.fromCoefficients(firstHistory).clamped;
    clamped[1] = second.fromCoefficients(secondHistory).clamped;
}

template <typename T, bool Channel>
Prediction<T> AdaptivePredictor<T, Channel>::fromCoefficients(History& history)
{
    // The most recent samples from the newest back, walking the ring.
    const T* c = coefficients_[kOrder];
    uint64_t index = history.writeIndex % History::kUsed;
    T sum = 0;
#pragma GCC unroll 16
    for (int i = 1; i <= kOrder; ++i) {
        index = index == 0 ? History::kUsed - 1 : index - 1;
        sum += c[i] * history.samples[index];
    }
    T raw = sum;
    if constexpr (isFloat(static_cast<T*>(nullptr))) {
        if (std::fabs(sum) > T(3)) {
            const T last = history.lastPrediction;
            const T c = T(2) * last - history.previousPrediction;
            if (last * c < T(0))
                raw = 0;
            else
                raw = std::fabs(last) >= std::fabs(c) ? c : last;
        }
    }
    const T clamped = std::min(bound, std::max(-bound, raw));
    if constexpr (isFloat(static_cast<T*>(nullptr))) {
        history.previousPrediction = history.lastPrediction;
        history.lastPrediction = clamped;
    }
    return {clamped, raw};
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::snapshotHistory(History& history, uint8_t* bytes)
{
    constexpr int count = Shape::snapshotBytes;
    static_assert(!Channel || count > 0);
    for (int i = 0; i < count; ++i) {
        const T v = history.recent(static_cast<uint64_t>(count - i));
        const T x = v * T(128) + T(128.5);
        int32_t byte = 0;
        if (x >= T(255))
            byte = 255;
        else if (x > T(0))
            byte = static_cast<int32_t>(x);
        bytes[i] = static_cast<uint8_t>(byte);
    }
    clearAnalysis();
    history = History{};
    for (int i = 0; i < count; ++i)
        history.samples[i] = static_cast<T>(static_cast<int32_t>(bytes[i]) - snapshotOffset) /
                             static_cast<T>(snapshotOffset);
    history.writeIndex = count;
    history.count = count;
    if constexpr (isFloat(static_cast<T*>(nullptr)) && count >= 2) {
        history.lastPrediction = history.samples[count - 1];
        history.previousPrediction = history.samples[count - 2];
        history.middleSumsStale = false;
    }
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::clearHistory(History& history)
{
    clearAnalysis();
    history = History{};
    history.middleSumsStale = false;
    history.writeIndex = Shape::resetCount;
    history.count = Shape::resetCount;
}

template class AdaptivePredictor<double, true>;
template class AdaptivePredictor<double, false>;
template class AdaptivePredictor<float, true>;
template class AdaptivePredictor<float, false>;

}  // namespace velorin
