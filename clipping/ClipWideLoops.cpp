#include "clipping/ClipWideLoops.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "dsp/BinLimiters.h"
#include "dsp/BinLimitersWide.h"
#include "dsp/SseMath.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

std::atomic<bool> wideClipLoops{true};

template <bool Scaled, bool ScaleOut>
void limitEight(int32_t n, float* x, const float* ceiling, float factor, float outScale)
{
    constexpr BinLimitRow kRow = Scaled ? binlimit::kCeilingScaledWide : binlimit::kCeilingUnscaledWide;
    binlimit::limitEightRow<kRow, ScaleOut>(n, x, ceiling, factor, outScale);
}

__attribute__((target("avx"))) int32_t bandLevelsEight(const float* power, int32_t count, int32_t width,
                                                       float* level)
{
    constexpr int32_t kSums = 4;
    constexpr int32_t kBlock = 8 * kSums;
    int32_t k = 0;
    for (; k + kBlock <= count; k += kBlock) {
        __m256 sum[kSums];
        for (int32_t g = 0; g < kSums; ++g) sum[g] = _mm256_setzero_ps();
        for (int32_t m = 0; m < width; ++m) {
            for (int32_t g = 0; g < kSums; ++g)
                sum[g] = _mm256_add_ps(sum[g], _mm256_loadu_ps(power + k + 8 * g + m));
        }
        for (int32_t g = 0; g < kSums; ++g) _mm256_storeu_ps(level + k + 8 * g, _mm256_sqrt_ps(sum[g]));
    }
    return k;
}

// The low band envelope's clipped energies in one register: each lane's
// operations (min(|x|, c w) with |x| first, its square added) in sample
// order as the two four-lane sums take them; the squares of y as before.
template <bool Squares>
__attribute__((target("avx"))) void clippedEnergiesEight(const float* x, const float* w, int32_t n,
                                                         const float* scales, float* sums, const float* y,
                                                         float* squares)
{
    const __m256 scale = _mm256_loadu_ps(scales);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    __m256 a = _mm256_set1_ps(1.0f);
    float u = 1.0f;
    for (int32_t i = 0; i < n; ++i) {
        const __m256 wi = _mm256_broadcast_ss(w + i);
        const __m256 xi = _mm256_andnot_ps(signBit, _mm256_broadcast_ss(x + i));
        const __m256 c = _mm256_min_ps(xi, _mm256_mul_ps(scale, wi));
        a = _mm256_add_ps(a, _mm256_mul_ps(c, c));
        if constexpr (Squares) u += y[i] * y[i];
    }
    _mm256_storeu_ps(sums, a);
    if constexpr (Squares) *squares = u;
}

// The operations of ClipKernels.cpp's softStep in its Wide lanes, in their
// order and with their operands in their places.
__attribute__((target("avx"))) int32_t softStepEight(float* p, const float* e, float* w, int32_t start,
                                                     int32_t end, float x, float pos, float neg, float s)
{
    const __m256 xs = _mm256_set1_ps(x);
    const __m256 poss = _mm256_set1_ps(pos);
    const __m256 negs = _mm256_set1_ps(neg);
    const __m256 softness = _mm256_set1_ps(s);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    int32_t i = start;
    for (; i + 8 <= end; i += 8) {
        const __m256 v = _mm256_loadu_ps(p + i);
        const __m256 level = _mm256_mul_ps(_mm256_loadu_ps(e + i), xs);
        const __m256 hi = _mm256_mul_ps(level, poss);
        const __m256 lo = _mm256_xor_ps(signBit, _mm256_mul_ps(level, negs));
        const __m256 y = _mm256_min_ps(_mm256_max_ps(v, lo), hi);
        const __m256 d = _mm256_sub_ps(v, y);
        const __m256 residual = _mm256_add_ps(_mm256_loadu_ps(w + i), one);
        const __m256 a = _mm256_min_ps(_mm256_mul_ps(_mm256_andnot_ps(signBit, d), _mm256_rcp_ps(residual)),
                                       softness);
        const __m256 bound = _mm256_andnot_ps(signBit, y);
        __m256 z = _mm256_mul_ps(
            d, _mm256_sub_ps(_mm256_mul_ps(one, _mm256_rcp_ps(_mm256_sub_ps(one, a))), one));
        z = _mm256_min_ps(_mm256_max_ps(z, _mm256_xor_ps(signBit, bound)), bound);
        _mm256_storeu_ps(p + i, _mm256_sub_ps(y, z));
        _mm256_storeu_ps(w + i, _mm256_andnot_ps(signBit, _mm256_add_ps(d, z)));
    }
    return i;
}

// The clamp of ClipKernels.cpp's clampLane in its Wide lanes: y =
// min(max(p, -(e x neg)), e x pos) from src into dst; with Residual, w =
// |p - y| as clampResidual stores it.
template <bool Residual>
__attribute__((target("avx"))) int32_t clampEight(const float* src, const float* e, float* dst, float* w,
                                                  int32_t start, int32_t end, float x, float pos, float neg)
{
    const __m256 xs = _mm256_set1_ps(x);
    const __m256 poss = _mm256_set1_ps(pos);
    const __m256 negs = _mm256_set1_ps(neg);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    int32_t i = start;
    for (; i + 8 <= end; i += 8) {
        const __m256 v = _mm256_loadu_ps(src + i);
        const __m256 level = _mm256_mul_ps(_mm256_loadu_ps(e + i), xs);
        const __m256 hi = _mm256_mul_ps(level, poss);
        const __m256 lo = _mm256_xor_ps(signBit, _mm256_mul_ps(level, negs));
        const __m256 y = _mm256_min_ps(_mm256_max_ps(v, lo), hi);
        if constexpr (Residual) _mm256_storeu_ps(w + i, _mm256_andnot_ps(signBit, _mm256_sub_ps(v, y)));
        _mm256_storeu_ps(dst + i, y);
    }
    return i;
}

// The highs' shortfall spread eight samples a step: each lane the four-lane
// loop's operations in their order. Bit equality of the rows as an OR of
// XORs (zero only where every bit is the same). The rows' addresses are
// taken into locals once: the vector stores may alias any object, so read
// through the record they would be loaded again every step.
struct SpreadLanes {
    __m256 gain;
    __m256 envelopeScale;
    __m256 upper;
    __m256 lower;
    __m256 highChanged;
    __m256 sumChanged;
};

struct SpreadRows {
    const float* band;
    float* high;
    const float* first;
    const float* second;
    const float* third;
    float* sum;
    const float* envelope;
};

template <bool Clamp>
__attribute__((target("avx"))) inline void spreadStep(const SpreadRows& r, SpreadLanes& c, int32_t i,
                                                      __m256 x)
{
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256 before = _mm256_loadu_ps(r.high + i);
    const __m256 high = _mm256_add_ps(before,
                                      _mm256_mul_ps(_mm256_mul_ps(x, _mm256_loadu_ps(r.band + i)), c.gain));
    c.highChanged = _mm256_or_ps(c.highChanged, _mm256_xor_ps(high, before));
    _mm256_storeu_ps(r.high + i, high);
    const __m256 low = _mm256_add_ps(_mm256_loadu_ps(r.first + i), _mm256_loadu_ps(r.second + i));
    __m256 sum = _mm256_add_ps(_mm256_add_ps(low, _mm256_loadu_ps(r.third + i)), high);
    if constexpr (Clamp) {
        const __m256 level = _mm256_mul_ps(_mm256_loadu_ps(r.envelope + i), c.envelopeScale);
        const __m256 top = _mm256_mul_ps(level, c.upper);
        const __m256 bottom = _mm256_xor_ps(signBit, _mm256_mul_ps(level, c.lower));
        sum = _mm256_min_ps(_mm256_max_ps(sum, bottom), top);
        c.sumChanged = _mm256_or_ps(c.sumChanged, _mm256_xor_ps(sum, _mm256_loadu_ps(r.sum + i)));
    }
    _mm256_storeu_ps(r.sum + i, sum);
}

template <bool Clamp>
__attribute__((target("avx"))) int32_t spreadEight(const HighBandSpread& spread, int32_t n)
{
    SpreadLanes c{_mm256_set1_ps(spread.gain),  _mm256_set1_ps(spread.envelopeScale),
                  _mm256_set1_ps(spread.upper), _mm256_set1_ps(spread.lower),
                  _mm256_setzero_ps(),          _mm256_setzero_ps()};
    const SpreadRows r{spread.band,  spread.high, spread.first,   spread.second,
                       spread.third, spread.sum,  spread.envelope};
    const float* const shortfall = spread.shortfall;
    const float* const fall = spread.fall;
    const float* const rise = spread.rise;
    const __m256 first = _mm256_set1_ps(shortfall[0]);
    spreadStep<Clamp>(r, c, 0, first);
    spreadStep<Clamp>(r, c, 8, first);
    for (int32_t j = 0, i = 16; i < n; ++j) {
        const __m256 from = _mm256_set1_ps(shortfall[j]);
        const __m256 to = _mm256_set1_ps(shortfall[j + 1]);
        for (int32_t k = 0; k < 32 && i < n; k += 8, i += 8) {
            spreadStep<Clamp>(r, c, i,
                              _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(fall + k), from),
                                            _mm256_mul_ps(_mm256_loadu_ps(rise + k), to)));
        }
    }
    const __m256i highBits = _mm256_castps_si256(c.highChanged);
    const __m256i sumBits = _mm256_castps_si256(c.sumChanged);
    return (_mm256_testz_si256(highBits, highBits) ? 1 : 0) |
           (Clamp && _mm256_testz_si256(sumBits, sumBits) ? 2 : 0);
}

// The clamp of x to [-e, e] as std::min(std::max(x, -e), e) takes it:
// std::max(x, -e) is MAXPS(-e, x) and std::min(u, e) is MINPS(e, u),
// not-a-number operands included.
__attribute__((target("avx"))) inline __m256 clampToBound(__m256 x, __m256 e, __m256 negative)
{
    return _mm256_min_ps(e, _mm256_max_ps(negative, x));
}

__attribute__((target("avx"))) int32_t contributionsEight(const MidHighContributions& r, int32_t n)
{
    const float* const work = r.work;
    const float* const second = r.second;
    const float* const third = r.third;
    const float* const fourth = r.fourth;
    const float* const envelope = r.envelope;
    float* const high = r.high;
    float* const upper = r.upper;
    float* const mid = r.mid;
    const __m256 scale = _mm256_set1_ps(r.envelopeScale);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 w = _mm256_loadu_ps(work + i);
        const __m256 b = _mm256_loadu_ps(second + i);
        const __m256 m = _mm256_loadu_ps(third + i);
        const __m256 h = _mm256_loadu_ps(fourth + i);
        const __m256 e = _mm256_mul_ps(scale, _mm256_loadu_ps(envelope + i));
        const __m256 negative = _mm256_xor_ps(e, signBit);
        const __m256 wb = _mm256_add_ps(w, b);
        const __m256 wbm = _mm256_add_ps(wb, m);
        const __m256 bm = _mm256_add_ps(b, m);
        const __m256 all = clampToBound(_mm256_add_ps(wbm, h), e, negative);
        _mm256_storeu_ps(high + i, _mm256_sub_ps(all, clampToBound(wbm, e, negative)));
        _mm256_storeu_ps(upper + i, _mm256_sub_ps(clampToBound(_mm256_add_ps(bm, h), e, negative),
                                                  clampToBound(bm, e, negative)));
        _mm256_storeu_ps(mid + i, _mm256_sub_ps(all, clampToBound(_mm256_add_ps(wb, h), e, negative)));
    }
    return i;
}

// floorLevel of eight bins at once (the four-bin form's steps lane by lane);
// the counts do not depend on the order the bins are taken in.
__attribute__((target("avx"))) int32_t floorLevelsEight(uint16_t (*part)[kFloorLevelRow], const float* row,
                                                        int32_t k, int32_t hi, float g)
{
    const __m256 scale = _mm256_set1_ps(32.0f);
    const __m256 divisor = _mm256_set1_ps(g);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 top = _mm256_castsi256_ps(_mm256_set1_epi32(32));
    alignas(32) int32_t levels[8];
    for (; k + 7 <= hi; k += 8) {
        const __m256 v = _mm256_shuffle_ps(_mm256_loadu_ps(row + 2 * k), _mm256_loadu_ps(row + 2 * k + 8),
                                           _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 t = _mm256_add_ps(_mm256_div_ps(_mm256_mul_ps(v, scale), divisor), half);
        const __m256 below = _mm256_cmp_ps(t, scale, _CMP_LT_OS);
        const __m256 truncated = _mm256_castsi256_ps(_mm256_cvttps_epi32(t));
        const __m256 level = _mm256_or_ps(_mm256_and_ps(below, truncated), _mm256_andnot_ps(below, top));
        _mm256_store_ps(reinterpret_cast<float*>(levels),
                        _mm256_and_ps(level, _mm256_cmp_ps(t, one, _CMP_GE_OS)));
        ++part[0][levels[0]];
        ++part[1][levels[1]];
        ++part[2][levels[2]];
        ++part[3][levels[3]];
        ++part[0][levels[4]];
        ++part[1][levels[5]];
        ++part[2][levels[6]];
        ++part[3][levels[7]];
    }
    return k;
}

}  // namespace

int32_t clampCopyEight(const float* src, const float* e, float* dst, int32_t start, int32_t end, float x,
                       float pos, float neg)
{
    return clampEight<false>(src, e, dst, nullptr, start, end, x, pos, neg);
}

int32_t clampWithResidualEight(float* p, const float* e, float* w, int32_t start, int32_t end, float x,
                               float pos, float neg)
{
    return clampEight<true>(p, e, p, w, start, end, x, pos, neg);
}

int32_t softClipStepEight(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos,
                          float neg, float s)
{
    return softStepEight(p, e, w, start, end, x, pos, neg, s);
}

void limitToReferenceEight(int32_t n, float* x, const float* reference, float factor)
{
    binlimit::limitEightRow<binlimit::kReferenceWide, false>(n, x, reference, factor, 1.0f);
}

int32_t bandLevelsWide(const float* power, int32_t count, int32_t width, float* level)
{
    return bandLevelsEight(power, count, width, level);
}

int32_t spreadIntoHighBandEight(const HighBandSpread& rows, int32_t n)
{
    return rows.clamp ? spreadEight<true>(rows, n) : spreadEight<false>(rows, n);
}

int32_t countFloorLevelsEight(uint16_t (*part)[kFloorLevelRow], const float* row, int32_t k, int32_t hi,
                              float g)
{
    return floorLevelsEight(part, row, k, hi, g);
}

namespace {

// c[k] lane t = r[t] lane k: pairs of rows interleaved, then quarters, then
// the halves exchanged.
__attribute__((target("avx"), always_inline)) inline void transposeEight(const __m256* r, __m256* c)
{
    __m256 u[8];
    for (int32_t t = 0; t < 8; t += 2) {
        u[t] = _mm256_unpacklo_ps(r[t], r[t + 1]);
        u[t + 1] = _mm256_unpackhi_ps(r[t], r[t + 1]);
    }
    __m256 q[8];
    for (int32_t t = 0; t < 8; t += 4) {
        q[t] = _mm256_shuffle_ps(u[t], u[t + 2], 0x44);
        q[t + 1] = _mm256_shuffle_ps(u[t], u[t + 2], 0xEE);
        q[t + 2] = _mm256_shuffle_ps(u[t + 1], u[t + 3], 0x44);
        q[t + 3] = _mm256_shuffle_ps(u[t + 1], u[t + 3], 0xEE);
    }
    for (int32_t k = 0; k < 4; ++k) {
        c[k] = _mm256_permute2f128_ps(q[k], q[k + 4], 0x20);
        c[k + 4] = _mm256_permute2f128_ps(q[k], q[k + 4], 0x31);
    }
}

// Eight segments a register: the squares of eight neighbouring samples of
// eight segments turned from rows into lanes (an eight-by-eight transpose),
// each lane adding its segment's squares in sample order as the four-lane
// form does. Two groups keep two chains of additions in flight.
template <int32_t Groups>
__attribute__((target("avx"), always_inline)) inline void segmentEnergiesEight(const float* w, const float* x,
                                                                               int32_t s, float* out)
{
    __m256 e[Groups];
    for (int32_t g = 0; g < Groups; ++g) e[g] = _mm256_set1_ps(0.001f);
    const int32_t base = 32 * s - 16;
    for (int32_t j = 0; j < 64; j += 8) {
        for (int32_t g = 0; g < Groups; ++g) {
            __m256 r[8];
            for (int32_t t = 0; t < 8; ++t) {
                const int32_t i = base + 32 * (8 * g + t) + j;
                const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(w + i), _mm256_loadu_ps(x + i));
                r[t] = _mm256_mul_ps(p, p);
            }
            __m256 c[8];
            transposeEight(r, c);
            for (int32_t k = 0; k < 8; ++k) e[g] = _mm256_add_ps(e[g], c[k]);
        }
    }
    for (int32_t g = 0; g < Groups; ++g) _mm256_storeu_ps(out + s + 8 * g, e[g]);
}

}  // namespace

// Four segments a register for four; eight or sixteen in 256-bit registers
// (on the family 23 processors, which split 256-bit operations in two
// halves, the four-lane form ran faster than the transpose's lane-crossing
// permutes; on later ones the eight-lane form pays).
__attribute__((target("avx"))) void wholeSegmentEnergiesWide(const float* w, const float* x, int32_t s,
                                                             int32_t count, float* out)
{
    if (count == 16)
        segmentEnergiesEight<2>(w, x, s, out);
    else if (count == 8)
        segmentEnergiesEight<1>(w, x, s, out);
    else
        segmentEnergiesFour<1>(w, x, s, out);
}

namespace {

// One sample of eight bass windows: the four-lane form's operations.
__attribute__((target("avx"), always_inline)) inline void addWindowSample(__m256 ej, __m256 aj, __m256 bj,
                                                                          __m256& su, __m256& sv, __m256& sp)
{
    const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), ej);
    const __m256 as = _mm256_mul_ps(aj, inverse);
    const __m256 bs = _mm256_mul_ps(bj, inverse);
    su = _mm256_add_ps(su, _mm256_mul_ps(as, as));
    sv = _mm256_add_ps(sv, _mm256_mul_ps(bs, bs));
    sp = _mm256_add_ps(sp, _mm256_mul_ps(aj, aj));
}

template <int32_t Hop>
__attribute__((target("avx"), always_inline)) inline __m256 gatherEight(const float* p)
{
    return _mm256_setr_ps(p[0], p[Hop], p[2 * Hop], p[3 * Hop], p[4 * Hop], p[5 * Hop], p[6 * Hop],
                          p[7 * Hop]);
}

}  // namespace

__attribute__((target("avx"))) int32_t bassWindowLevelsEight(const float* e, const float* a, const float* b,
                                                             int32_t windows, float* u, float* v,
                                                             float* loudest)
{
    constexpr int32_t kHop = 25;
    constexpr int32_t kLength = 50;
    constexpr int32_t kWhole = kLength / 8 * 8;
    int32_t k = 0;
    for (; k + 8 <= windows; k += 8) {
        const int32_t from = kHop * k;
        __m256 su = _mm256_set1_ps(0.001f);
        __m256 sv = su;
        __m256 sp = su;
        for (int32_t j = 0; j < kWhole; j += 8) {
            __m256 rows[3][8];
            for (int32_t t = 0; t < 8; ++t) {
                const int32_t i = from + kHop * t + j;
                rows[0][t] = _mm256_loadu_ps(e + i);
                rows[1][t] = _mm256_loadu_ps(a + i);
                rows[2][t] = _mm256_loadu_ps(b + i);
            }
            __m256 ec[8];
            __m256 ac[8];
            __m256 bc[8];
            transposeEight(rows[0], ec);
            transposeEight(rows[1], ac);
            transposeEight(rows[2], bc);
            for (int32_t m = 0; m < 8; ++m) addWindowSample(ec[m], ac[m], bc[m], su, sv, sp);
        }
        // The last samples one by one (eight wide loads there could reach
        // past the block).
        for (int32_t j = kWhole; j < kLength; ++j) {
            const int32_t i = from + j;
            addWindowSample(gatherEight<kHop>(e + i), gatherEight<kHop>(a + i), gatherEight<kHop>(b + i), su,
                            sv, sp);
        }
        _mm256_storeu_ps(u + k, _mm256_sqrt_ps(su));
        _mm256_storeu_ps(v + k, _mm256_sqrt_ps(sv));
        alignas(32) float p[8];
        _mm256_store_ps(p, _mm256_sqrt_ps(sp));
        float largest = *loudest;
        for (int32_t t = 0; t < 8; ++t) largest = std::max(largest, p[t]);
        *loudest = largest;
    }
    return k;
}

__attribute__((target("avx"))) void subBlockEnergiesEight(const float* x, const float* g, int32_t m,
                                                          float* weighted, float* plain)
{
    __m256 w = _mm256_setzero_ps();
    __m256 e = _mm256_setzero_ps();
    for (int32_t j = 0; j < m; j += 8) {
        __m256 rw[8];
        __m256 re[8];
        for (int32_t t = 0; t < 8; ++t) {
            const __m256 xi = _mm256_loadu_ps(x + t * m + j);
            const __m256 xg = _mm256_mul_ps(xi, _mm256_loadu_ps(g + t * m + j));
            rw[t] = _mm256_mul_ps(xg, xg);
            re[t] = _mm256_mul_ps(xi, xi);
        }
        __m256 cw[8];
        __m256 ce[8];
        transposeEight(rw, cw);
        transposeEight(re, ce);
        for (int32_t k = 0; k < 8; ++k) {
            w = _mm256_add_ps(w, cw[k]);
            e = _mm256_add_ps(e, ce[k]);
        }
    }
    _mm256_storeu_ps(weighted, w);
    _mm256_storeu_ps(plain, e);
}

__attribute__((target("avx"))) void clampToSegmentGainsEight(float* q, const float* e, const float* g,
                                                             int32_t segments)
{
    constexpr int32_t kSpan = 25;
    constexpr int32_t kWhole = kSpan / 8 * 8;
    alignas(32) float rise[kWhole];
    alignas(32) float fall[kWhole];
    for (int32_t j = 0; j < kWhole; ++j) {
        rise[j] = 0.04f * static_cast<float>(j);
        fall[j] = 1.0f - rise[j];
    }
    const float lastRise = 0.04f * static_cast<float>(kWhole);
    const float lastFall = 1.0f - lastRise;
    const __m256 sign = _mm256_set1_ps(-0.0f);
    for (int32_t k = 1; k <= segments; ++k) {
        const __m256 here = _mm256_broadcast_ss(g + k);
        const __m256 next = _mm256_broadcast_ss(g + k + 1);
        float* const p = q + 12 + kSpan * k;
        const float* const ep = e + 12 + kSpan * k;
        for (int32_t j = 0; j < kWhole; j += 8) {
            const __m256 gain = _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(fall + j), here),
                                              _mm256_mul_ps(_mm256_load_ps(rise + j), next));
            const __m256 l = _mm256_mul_ps(_mm256_loadu_ps(ep + j), gain);
            const __m256 low = _mm256_xor_ps(l, sign);
            _mm256_storeu_ps(p + j, _mm256_min_ps(l, _mm256_max_ps(low, _mm256_loadu_ps(p + j))));
        }
        const float l = ep[kWhole] * (lastFall * g[k] + lastRise * g[k + 1]);
        p[kWhole] = std::clamp(p[kWhole], -l, l);
    }
}

int32_t midHighContributionsEight(const MidHighContributions& rows, int32_t n)
{
    return contributionsEight(rows, n);
}

void clippedEnergiesWide(const float* x, const float* w, int32_t n, const float* scales, float* sums,
                         const float* y, float* squares)
{
    if (y)
        clippedEnergiesEight<true>(x, w, n, scales, sums, y, squares);
    else
        clippedEnergiesEight<false>(x, w, n, scales, sums, nullptr, nullptr);
}

__attribute__((target("avx"))) void clampToMagnitudeBoundWide(float* x, const float* envelope, int32_t n)
{
    // The magnitudes are never -0 and MAXPS passes a not-a-number in its
    // first operand over, so the largest is the same in any order.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 largests = _mm256_set1_ps(1.0f);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8)
        largests = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(x + i)), largests);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(_mm256_castps256_ps128(largests), _mm256_extractf128_ps(largests, 1)));
    float largest = std::max({lanes[0], lanes[1], lanes[2], lanes[3]});
    for (; i < n; ++i) largest = std::max(largest, std::fabs(x[i]));
    const float m = 4.0f * largest;
    // std::max(v, lo) is (v < lo) ? lo : v = MAXPS(lo, v); std::min(u, hi)
    // is (hi < u) ? hi : u = MINPS(hi, u).
    const __m256 ms = _mm256_set1_ps(m);
    i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 limit = _mm256_mul_ps(_mm256_loadu_ps(envelope + i), ms);
        const __m256 low = _mm256_xor_ps(limit, sign);
        _mm256_storeu_ps(x + i, _mm256_min_ps(limit, _mm256_max_ps(low, _mm256_loadu_ps(x + i))));
    }
    for (; i < n; ++i) {
        const float limit = envelope[i] * m;
        x[i] = std::clamp(x[i], -limit, limit);
    }
}

bool useWideClipLoops(bool on)
{
    wideClipLoops.store(on, std::memory_order_relaxed);
    return wideClipLoopsRun();
}

bool wideClipLoopsRun()
{
    return wideClipLoops.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

void limitCeilingWide(int32_t n, float* x, const float* ceiling, float factor, bool scaled)
{
    if (scaled)
        limitEight<true, false>(n, x, ceiling, factor, 1.0f);
    else
        limitEight<false, false>(n, x, ceiling, factor, 1.0f);
}

void limitCeilingWideScaledOut(int32_t n, float* x, const float* ceiling, float factor, float outScale,
                               bool scaled)
{
    if (scaled)
        limitEight<true, true>(n, x, ceiling, factor, outScale);
    else
        limitEight<false, true>(n, x, ceiling, factor, outScale);
}

}  // namespace velorin
