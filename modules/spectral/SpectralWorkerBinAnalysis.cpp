// The hole filler's frame step: limits the shaped (filled) spectrum bin by
// bin against the analysis spectrum (a local peak over the last 1,000 Hz, a
// band ratio of analysis to shaped level, a headroom factor and the
// analysis one octave below), writes the gains the second pass applies again
// and tracks the cutoff above which the shaped spectrum is cleared.
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerMath.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "platform/VectorForms.h"

namespace velorin {

using namespace spectral_worker;

namespace {

// The bins between the last set bin and bin q, which takes ratio r, on the
// straight line between their ratios (nothing without an earlier set bin).
inline void bridgeRatios(float* ratio, int32_t setPoint, int32_t q, float r)
{
    if (setPoint < 0 || q - setPoint <= 1) return;
    const float from = ratio[setPoint];
    for (int32_t j = setPoint + 1; j < q; ++j)
        ratio[j] = from + (r - from) * static_cast<float>(j - setPoint) / static_cast<float>(q - setPoint);
}

}  // namespace

// Bin by bin.
void spectral_worker::bandRatioCurvePlain(const float* an, const float* sh, float* ratio, int32_t n,
                                          int32_t m, float t)
{
    auto weight = [&](int32_t k) { return std::min(std::max(an[k] - t, 0.0f), 1.0f); };
    float sa = 0.0f;
    float sb = 0.0f;
    float sw = 0.0f;
    for (int32_t k = 0; k < m; ++k) {
        const float w = weight(k);
        sa += an[k] * w;
        sb += sh[k] * w;
        sw += w;
    }
    ratio[0] = 1.0f;
    float last = 1.0f;
    int32_t setPoint = -1;
    // NOLINTNEXTLINE(bugprone-integer-division)
    const float needed = static_cast<float>(n / 32);  // whole 32-bin steps
    for (int32_t q = 1; q <= n - m; ++q) {
        const int32_t add = q + m - 1;
        const float wa = weight(add);
        sa += an[add] * wa;
        sb += sh[add] * wa;
        sw += wa;
        const float wr = weight(q - 1);
        sa -= an[q - 1] * wr;
        sb -= sh[q - 1] * wr;
        sw -= wr;
        if (sw > needed) {
            const float r = std::min(std::max(sa, 1.0f) / std::max(sb, 1.0f), 1.0f);
            ratio[q] = r;
            bridgeRatios(ratio, setPoint, q, r);
            setPoint = q;
            last = r;
        } else {
            ratio[q] = last;
        }
    }
    for (int32_t j = std::max(0, n - m); j <= n; ++j) ratio[j] = last;
}

// The three running sums in the lanes of one vector ([analysis, shaped,
// weight, 0] a bin, added and taken away in bin order as in the plain
// form), the ratios of the set points four at a time, then the line
// bridges in bin order.
void spectral_worker::bandRatioCurve(const float* an, const float* sh, float* ratio, int32_t n, int32_t m,
                                     float t)
{
    constexpr int32_t kMaxBins = 512;
    if (n > kMaxBins || n < 4 || m < 0 || m > n) {
        bandRatioCurvePlain(an, sh, ratio, n, m, t);
        return;
    }
    // The weighted terms of each bin (std::max(a, b) is _mm_max_ps(b, a),
    // std::min(a, b) _mm_min_ps(b, a)).
    alignas(16) float terms[kMaxBins][4];
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 t4 = _mm_set1_ps(t);
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 a4 = _mm_loadu_ps(an + k);
        const __m128 w = _mm_min_ps(one, _mm_max_ps(zero, _mm_sub_ps(a4, t4)));
        __m128 ta = _mm_mul_ps(a4, w);
        __m128 tb = _mm_mul_ps(_mm_loadu_ps(sh + k), w);
        __m128 tw = w;
        __m128 tz = zero;
        _MM_TRANSPOSE4_PS(ta, tb, tw, tz);
        _mm_store_ps(terms[k], ta);
        _mm_store_ps(terms[k + 1], tb);
        _mm_store_ps(terms[k + 2], tw);
        _mm_store_ps(terms[k + 3], tz);
    }
    for (; k < n; ++k) {
        const float w = std::min(std::max(an[k] - t, 0.0f), 1.0f);
        _mm_store_ps(terms[k], _mm_setr_ps(an[k] * w, sh[k] * w, w, 0.0f));
    }
    __m128 sums = zero;
    for (k = 0; k < m; ++k) sums = _mm_add_ps(sums, _mm_load_ps(terms[k]));
    // The band sums of q = 1 .. n - m in bin order, four bands a step
    // straight into the ratio where the weight is enough, flagged (lanes
    // outside 1 .. n - m are +0 and never read).
    const int32_t last = n - m;
    // NOLINTNEXTLINE(bugprone-integer-division)
    const __m128 needed = _mm_set1_ps(static_cast<float>(n / 32));  // whole 32-bin steps
    alignas(16) float setRatio[kMaxBins + 4];
    uint8_t setFlags[kMaxBins / 4 + 1];  // a bit per band, four bands a byte
    auto step = [&](int32_t q) {
        sums = _mm_sub_ps(_mm_add_ps(sums, _mm_load_ps(terms[q + m - 1])), _mm_load_ps(terms[q - 1]));
        return sums;
    };
    auto stepIn = [&](int32_t q) { return q >= 1 && q <= last ? step(q) : zero; };
    auto ratios = [&](int32_t q, __m128 sa, __m128 sb, __m128 sw, __m128 sz) {
        _MM_TRANSPOSE4_PS(sa, sb, sw, sz);
        _mm_store_ps(setRatio + q, _mm_min_ps(one, _mm_div_ps(_mm_max_ps(one, sa), _mm_max_ps(one, sb))));
        setFlags[q / 4] = static_cast<uint8_t>(_mm_movemask_ps(_mm_cmpgt_ps(sw, needed)));
    };
    {
        const __m128 s0 = zero;
        const __m128 s1 = stepIn(1);
        const __m128 s2 = stepIn(2);
        const __m128 s3 = stepIn(3);
        ratios(0, s0, s1, s2, s3);
    }
    int32_t q = 4;
    for (; q + 3 <= last; q += 4) {
        const __m128 s0 = step(q);
        const __m128 s1 = step(q + 1);
        const __m128 s2 = step(q + 2);
        const __m128 s3 = step(q + 3);
        ratios(q, s0, s1, s2, s3);
    }
    if (q <= last) {
        const __m128 s0 = stepIn(q);
        const __m128 s1 = stepIn(q + 1);
        const __m128 s2 = stepIn(q + 2);
        const __m128 s3 = stepIn(q + 3);
        ratios(q, s0, s1, s2, s3);
    }
    ratio[0] = 1.0f;
    float lastRatio = 1.0f;
    int32_t setPoint = -1;
    for (q = 1; q <= last;) {
        // Four set bands right after a set band: nothing to bridge.
        if ((q & 3) == 0 && q + 3 <= last && setFlags[q / 4] == 0xF && setPoint == q - 1) {
            _mm_storeu_ps(ratio + q, _mm_load_ps(setRatio + q));
            lastRatio = setRatio[q + 3];
            setPoint = q + 3;
            q += 4;
            continue;
        }
        if ((setFlags[q / 4] >> (q & 3)) & 1) {
            const float r = setRatio[q];
            ratio[q] = r;
            bridgeRatios(ratio, setPoint, q, r);
            setPoint = q;
            lastRatio = r;
        } else {
            ratio[q] = lastRatio;
        }
        ++q;
    }
    for (int32_t j = std::max(0, n - m); j <= n; ++j) ratio[j] = lastRatio;
}

namespace {

constexpr int32_t kSpread = 16;

}  // namespace

void spectral_worker::spreadRatiosPlain(const float* ratio, float* spread, int32_t n)
{
    for (int32_t j = 0; j <= n; ++j) {
        float v = 0.0f;
        for (int32_t d = -kSpread; d <= kSpread; ++d) {
            if (j + d < 0 || j + d > n) continue;
            v = std::max(v, ratio[j + d] * (static_cast<float>(kSpread + 1 - std::abs(d)) / (kSpread + 1)));
        }
        spread[j] = v;
    }
}

// Each value the largest neighbour within 16 bins, weighted down linearly,
// each bin taking its neighbours from the lowest up: the bins with every
// neighbour inside 0 .. n four at a time in registers, the edge bins one
// distance at a time.
void spectral_worker::spreadRatios(const float* ratio, float* spread, int32_t n)
{
    float weight[2 * kSpread + 1];
    for (int32_t d = -kSpread; d <= kSpread; ++d)
        weight[d + kSpread] = static_cast<float>(kSpread + 1 - std::abs(d)) / (kSpread + 1);
    // Bins kSpread .. inner - 1 run in registers.
    const int32_t inner = n - kSpread + 1 > kSpread ? kSpread + (n - 2 * kSpread + 1) / 4 * 4 : kSpread;
    // With every ratio from +0 to +inf (no sign bit, no NaN; so it is
    // nearly always) each maximum is the same whichever operand comes first,
    // and the sixteen-bin loop keeps its maxima in place.
    bool orderFree = true;
    {
        const __m128i infinity = _mm_set1_epi32(0x7F800000);
        __m128i bad = _mm_setzero_si128();
        int32_t k = 0;
        for (; k + 4 <= n + 1; k += 4) {
            const __m128i bits = _mm_castps_si128(_mm_loadu_ps(ratio + k));
            bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi32(bits, infinity),
                                                 _mm_cmplt_epi32(bits, _mm_setzero_si128())));
        }
        orderFree = _mm_movemask_epi8(bad) == 0;
        for (; k <= n && orderFree; ++k) orderFree = ratio[k] >= 0.0f && !std::signbit(ratio[k]);
    }
    int32_t j = kSpread;
    auto sixteen = [&](auto orderFreeTag) {
        constexpr bool kOrderFree = decltype(orderFreeTag)::value;
        auto step = [](__m128 v, __m128 product) {
            if constexpr (kOrderFree)
                return _mm_max_ps(v, product);
            else
                return _mm_max_ps(product, v);
        };
        for (; j + 16 <= inner; j += 16) {
            if constexpr (kOrderFree) {
                // A bin whose ratio is at least every other product can be
                // (the largest ratio near it times the largest weight off
                // the centre, 16 / 17; rounding is monotonic) keeps its
                // ratio: the centre's product is the ratio itself. The
                // sixteen bins' neighbours span j - 16 .. j + 31.
                __m128 near = _mm_loadu_ps(ratio + j - kSpread);
                for (int32_t k = 4; k < 48; k += 4)
                    near = _mm_max_ps(near, _mm_loadu_ps(ratio + j - kSpread + k));
                near = _mm_max_ps(near, _mm_shuffle_ps(near, near, _MM_SHUFFLE(1, 0, 3, 2)));
                near = _mm_max_ps(near, _mm_shuffle_ps(near, near, _MM_SHUFFLE(2, 3, 0, 1)));
                const __m128 bound = _mm_mul_ps(near, _mm_set1_ps(weight[kSpread + 1]));
                const __m128 r0 = _mm_loadu_ps(ratio + j);
                const __m128 r1 = _mm_loadu_ps(ratio + j + 4);
                const __m128 r2 = _mm_loadu_ps(ratio + j + 8);
                const __m128 r3 = _mm_loadu_ps(ratio + j + 12);
                const __m128 above = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(r0, bound), _mm_cmpge_ps(r1, bound)),
                                                _mm_and_ps(_mm_cmpge_ps(r2, bound), _mm_cmpge_ps(r3, bound)));
                if (_mm_movemask_ps(above) == 0xF) {
                    _mm_storeu_ps(spread + j, r0);
                    _mm_storeu_ps(spread + j + 4, r1);
                    _mm_storeu_ps(spread + j + 8, r2);
                    _mm_storeu_ps(spread + j + 12, r3);
                    continue;
                }
            }
            __m128 v0 = _mm_setzero_ps();
            __m128 v1 = v0;
            __m128 v2 = v0;
            __m128 v3 = v0;
            const float* r = ratio + j;
            for (int32_t d = -kSpread; d <= kSpread; ++d) {
                const __m128 w = _mm_set1_ps(weight[d + kSpread]);
                v0 = step(v0, _mm_mul_ps(_mm_loadu_ps(r + d), w));
                v1 = step(v1, _mm_mul_ps(_mm_loadu_ps(r + 4 + d), w));
                v2 = step(v2, _mm_mul_ps(_mm_loadu_ps(r + 8 + d), w));
                v3 = step(v3, _mm_mul_ps(_mm_loadu_ps(r + 12 + d), w));
            }
            _mm_storeu_ps(spread + j, v0);
            _mm_storeu_ps(spread + j + 4, v1);
            _mm_storeu_ps(spread + j + 8, v2);
            _mm_storeu_ps(spread + j + 12, v3);
        }
    };
    if (orderFree)
        sixteen(std::true_type{});
    else
        sixteen(std::false_type{});
    for (; j + 8 <= inner; j += 8) {
        __m128 v0 = _mm_setzero_ps();
        __m128 v1 = v0;
        for (int32_t d = -kSpread; d <= kSpread; ++d) {
            const __m128 w = _mm_set1_ps(weight[d + kSpread]);
            v0 = _mm_max_ps(_mm_mul_ps(_mm_loadu_ps(ratio + j + d), w), v0);
            v1 = _mm_max_ps(_mm_mul_ps(_mm_loadu_ps(ratio + j + 4 + d), w), v1);
        }
        _mm_storeu_ps(spread + j, v0);
        _mm_storeu_ps(spread + j + 4, v1);
    }
    for (; j < inner; j += 4) {
        __m128 v = _mm_setzero_ps();
        for (int32_t d = -kSpread; d <= kSpread; ++d)
            v = _mm_max_ps(_mm_mul_ps(_mm_loadu_ps(ratio + j + d), _mm_set1_ps(weight[d + kSpread])), v);
        _mm_storeu_ps(spread + j, v);
    }
    auto edge = [&](int32_t from, int32_t to) {
        for (int32_t j = from; j < to; ++j) spread[j] = 0.0f;
        for (int32_t d = -kSpread; d <= kSpread; ++d) {
            const float w = weight[d + kSpread];
            const int32_t first = std::max(from, -d);
            const int32_t last = std::min(to - 1, n - d);
            for (int32_t j = first; j <= last; ++j) spread[j] = std::max(spread[j], ratio[j + d] * w);
        }
    };
    edge(0, std::min(kSpread, n + 1));
    edge(std::max(inner, std::min(kSpread, n + 1)), n + 1);
}

// Bin by bin.
void spectral_worker::spreadHeadroomPlain(float* h, int32_t n)
{
    if (n < 2) return;
    for (int32_t j = 0; j < n; ++j) {
        float v = std::max(h[j], 0.0f);
        if (j + 1 < n) v = std::max(v, h[j + 1]);
        if (j > 0) v = std::max(v, 0.5f * h[j - 1]);
        h[j] = v;
    }
    for (int32_t j = n - 1; j >= 1; --j) {
        float v = std::max(h[j], h[j - 1]);
        if (j + 1 <= n - 1) v = std::max(v, 0.5f * h[j + 1]);
        h[j] = v;
    }
}

namespace {

// Zero, or a normal number from 2^-100 up to +inf: halving such a value a
// few times is exact. Negative numbers, -0 and NaN are not.
bool exactlyHalvable(const float* x, int32_t n)
{
    constexpr uint32_t kSmallest = 0x0D800000u;  // 2^-100
    // Four at a time as signed patterns: from 2^-100 to +inf is the same
    // range signed or unsigned, and a sign bit makes the pattern negative.
    const __m128i below = _mm_set1_epi32(static_cast<int32_t>(kSmallest));
    const __m128i infinity = _mm_set1_epi32(0x7F800000);
    __m128i bad = _mm_setzero_si128();
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i bits = _mm_castps_si128(_mm_loadu_ps(x + k));
        const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(below, bits), _mm_cmpgt_epi32(bits, infinity));
        bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_cmpeq_epi32(bits, _mm_setzero_si128()), outside));
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
    for (int32_t i = k; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &x[i], sizeof bits);
        if (bits != 0 && (bits < kSmallest || bits > 0x7F800000u)) return false;
    }
    return true;
}

// Every analysis value finite without a sign bit (+0 .. the largest
// float) and every shaped value finite, four at a time.
bool finiteMagnitudes(const float* an, const float* sh, int32_t n)
{
    const __m128i infinity = _mm_set1_epi32(0x7F800000);
    const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
    __m128i bad = _mm_setzero_si128();
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128i a = _mm_castps_si128(_mm_loadu_ps(an + k));
        const __m128i s = _mm_and_si128(_mm_castps_si128(_mm_loadu_ps(sh + k)), magnitude);
        // Signed: a sign bit makes a negative, which is below infinity.
        bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmplt_epi32(a, _mm_setzero_si128()),
                                             _mm_cmpgt_epi32(a, _mm_sub_epi32(infinity, _mm_set1_epi32(1)))));
        bad = _mm_or_si128(bad, _mm_cmpgt_epi32(s, _mm_sub_epi32(infinity, _mm_set1_epi32(1))));
    }
    if (_mm_movemask_epi8(bad) != 0) return false;
    for (; k < n; ++k) {
        if (!(an[k] >= 0.0f && an[k] < INFINITY && !std::signbit(an[k]) && std::fabs(sh[k]) < INFINITY))
            return false;
    }
    return true;
}

}  // namespace

namespace {

// Whether each of the four values is +0 or a number from 2^-100 up to +inf
// (exactlyHalvable's test).
inline bool halvable4(__m128 v)
{
    const __m128i bits = _mm_castps_si128(v);
    const __m128i outside = _mm_or_si128(_mm_cmpgt_epi32(_mm_set1_epi32(0x0D800000), bits),
                                         _mm_cmpgt_epi32(bits, _mm_set1_epi32(0x7F800000)));
    return _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi32(bits, _mm_setzero_si128()), outside)) == 0;
}

}  // namespace

// The two chains as halving envelopes four bins at a time: upward over
// max(h[j], h[j + 1]), downward over max(f[j], f[j - 1]) (bin 0 keeps the
// upward result). A group of four takes the vector step where its inputs
// and the carry from the group before are +0 or at least 2^-100: each
// product in it (a value or the carry times 2^-1 .. 2^-4) is then exact, as
// are the chain's own halvings of those results, so the group's results
// are the largest of the same values, the chain's bits. Any other group
// (where a decay has gone below 2^-100 and halving may round) runs the
// chain's own steps from the result before it. Inputs where the chain's
// order of comparisons shows (NaN, -0, negatives) or halving rounds take
// the bin-by-bin form whole.
void spectral_worker::spreadHeadroom(float* h, int32_t n)
{
    constexpr int32_t kMaxBins = 544;
    if (n < 2 || n % 4 != 0 || n > kMaxBins || !exactlyHalvable(h, n)) {
        spreadHeadroomPlain(h, n);
        return;
    }
    alignas(16) float up[kMaxBins];
    alignas(16) float down[kMaxBins];
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 quarter = _mm_set1_ps(0.25f);
    // Upward over max(h[j], h[j + 1]), h[n - 1] alone at the top; every
    // input is in range (checked above), so only the carry decides.
    {
        const __m128 carried = _mm_setr_ps(0.5f, 0.25f, 0.125f, 0.0625f);
        const int32_t top = n - 4;
        __m128 carry = _mm_setzero_ps();
        for (int32_t i = 0; i < n; i += 4) {
            if (halvable4(carry)) {
                const __m128 x = _mm_loadu_ps(h + i);
                const __m128 next = i < top ? _mm_loadu_ps(h + i + 1)
                                            : _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 2, 1));
                __m128 v = _mm_max_ps(next, x);
                v = _mm_max_ps(v, _mm_mul_ps(half, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4))));
                v = _mm_max_ps(v,
                               _mm_mul_ps(quarter, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8))));
                v = _mm_max_ps(v, _mm_mul_ps(carried, carry));
                _mm_store_ps(up + i, v);
                carry = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
            } else {
                // i > 0: the first group's carry is +0.
                float previous = up[i - 1];
                for (int32_t j = i; j < i + 4; ++j) {
                    float v = std::max(h[j], 0.0f);
                    if (j + 1 < n) v = std::max(v, h[j + 1]);
                    v = std::max(v, 0.5f * previous);
                    up[j] = v;
                    previous = v;
                }
                carry = _mm_set1_ps(previous);
            }
        }
    }
    // Downward over max(up[j], up[j - 1]), up[0] alone at the bottom.
    {
        const __m128 carried = _mm_setr_ps(0.0625f, 0.125f, 0.25f, 0.5f);
        __m128 carry = _mm_setzero_ps();
        for (int32_t i = n - 4; i >= 0; i -= 4) {
            const __m128 x = _mm_load_ps(up + i);
            const __m128 before = i > 0 ? _mm_loadu_ps(up + i - 1)
                                        : _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 1, 0, 0));
            __m128 v = _mm_max_ps(x, before);
            if (halvable4(v) && halvable4(carry)) {
                v = _mm_max_ps(v, _mm_mul_ps(half, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4))));
                v = _mm_max_ps(v,
                               _mm_mul_ps(quarter, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 8))));
                v = _mm_max_ps(v, _mm_mul_ps(carried, carry));
                _mm_store_ps(down + i, v);
                carry = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
            } else {
                // The top bin has no result above it.
                float previous = i + 4 < n ? down[i + 4] : 0.0f;
                for (int32_t j = i + 3; j >= std::max(i, 1); --j) {
                    float r = std::max(up[j], up[j - 1]);
                    if (j + 1 <= n - 1) r = std::max(r, 0.5f * previous);
                    down[j] = r;
                    previous = r;
                }
                carry = _mm_set1_ps(previous);
            }
        }
    }
    down[0] = up[0];
    std::memcpy(h, down, sizeof(float) * static_cast<size_t>(n));
}

namespace {

std::atomic<bool> wideGainBinsOn{true};

// S[k] and bins k of the spectrum times e, eight bins.
__attribute__((target("avx"), always_inline)) inline void scaleBins8(float* sh, float* b, int32_t k, __m256 e)
{
    _mm256_storeu_ps(sh + k, _mm256_mul_ps(_mm256_loadu_ps(sh + k), e));
    scalePairs8(b, k, e);
}

// fillSpectralHoles' four-bin loops eight bins a step, each lane the
// four-bin loop's operations in its order (std::max(a, b) is
// _mm256_max_ps(b, a), std::min(a, b) _mm256_min_ps(b, a), as there); each
// returns the first bin it left.

// The limit curve's gains (times the boost, with one), at most 1, times
// scale.
__attribute__((target("avx"))) int32_t limitGainsWide(const float* limit, const float* boost, float scale,
                                                      float* sh, float* b, int32_t n)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 scale8 = _mm256_set1_ps(scale);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256 g = _mm256_loadu_ps(limit + k);
        if (boost) g = _mm256_mul_ps(g, _mm256_loadu_ps(boost + k));
        scaleBins8(sh, b, k, _mm256_mul_ps(_mm256_min_ps(one, g), scale8));
    }
    return k;
}

// The spread ratios times u, bins k from `from` while k + 7 <= last and
// k + 8 <= n (spread[k - shift] unclamped).
__attribute__((target("avx"))) int32_t spreadGainsWide(const float* spread, float u, int32_t shift, float* sh,
                                                       float* b, int32_t from, int32_t last, int32_t n)
{
    const __m256 u8 = _mm256_set1_ps(u);
    int32_t k = from;
    for (; k + 7 <= last && k + 8 <= n; k += 8)
        scaleBins8(sh, b, k, _mm256_mul_ps(_mm256_loadu_ps(spread + k - shift), u8));
    return k;
}

// The headroom of each bin before its spread.
__attribute__((target("avx"))) int32_t headroomWide(const float* an, const float* sh, float level,
                                                    float* headroom, int32_t n)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 lv = _mm256_set1_ps(level);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 a8 = _mm256_loadu_ps(an + k);
        const __m256 s1 = _mm256_add_ps(_mm256_loadu_ps(sh + k), one);
        const __m256 x = _mm256_div_ps(lv, a8);
        const __m256 p = _mm256_div_ps(_mm256_max_ps(zero, _mm256_sub_ps(s1, a8)), s1);
        const __m256 q = _mm256_mul_ps(p, _mm256_max_ps(zero, _mm256_sub_ps(x, one)));
        const __m256 low = _mm256_cmp_ps(x, two, _CMP_LE_OS);
        _mm256_storeu_ps(headroom + k, _mm256_or_ps(_mm256_and_ps(low, q), _mm256_andnot_ps(low, p)));
    }
    return k;
}

// min(headroom, octave-below peak / (S + 1)) of bins k from `from` (even,
// at least 2) while k + 8 <= n - 2: each half octaveBelowPeak4's loads and
// maxima.
__attribute__((target("avx"))) int32_t octaveGainsWide(const float* an, const float* headroom, float* sh,
                                                       float* b, int32_t from, int32_t n)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    int32_t k = from;
    for (; k + 8 <= n - 2; k += 8) {
        const __m256 peak = octaveBelowPeak8(an, k);
        const __m256 ratio = _mm256_div_ps(peak, _mm256_add_ps(_mm256_loadu_ps(sh + k), one));
        scaleBins8(sh, b, k, _mm256_min_ps(_mm256_loadu_ps(headroom + k), ratio));
    }
    return k;
}

// The second pass's weights, sqrt(max(1 - A x s, 0)) where A x s >= 0, else 1.
__attribute__((target("avx"))) int32_t weightsWide(const float* an, float s, float* weights, int32_t n)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 s8 = _mm256_set1_ps(s);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 x = _mm256_mul_ps(_mm256_loadu_ps(an + k), s8);
        const __m256 root = _mm256_sqrt_ps(_mm256_max_ps(zero, _mm256_sub_ps(one, x)));
        const __m256 on = _mm256_cmp_ps(x, zero, _CMP_GE_OS);
        _mm256_storeu_ps(weights + k, _mm256_or_ps(_mm256_and_ps(on, root), _mm256_andnot_ps(on, one)));
    }
    return k;
}

}  // namespace

bool spectral_worker::useWideGainBins(bool on)
{
    wideGainBinsOn.store(on, std::memory_order_relaxed);
    return wideGainBinsRun();
}

bool spectral_worker::wideGainBinsRun()
{
    return wideGainBinsOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

// The limit curve's gains (with the second gain, times the boost) at the
// scale, on the shaped magnitudes and the spectrum.
void SpectralWorker::holeLimitGains(float* b, int32_t n, const float* limit, const float* boost, float scale,
                                    int32_t ch, bool wide)
{
    float* sh = shapedMagnitude[ch];
    const int32_t vectorBins = n & ~3;
    const __m128 one = _mm_set1_ps(1.0f);
    const bool withBoost = cfg.second_gain != 0;
    const __m128 scale4 = _mm_set1_ps(scale);
    int32_t k = wide ? limitGainsWide(limit, withBoost ? boost : nullptr, scale, sh, b, n) : 0;
    for (; k < vectorBins; k += 4) {
        __m128 g = _mm_loadu_ps(limit + k);
        if (withBoost) g = _mm_mul_ps(g, _mm_loadu_ps(boost + k));
        const __m128 e = _mm_mul_ps(_mm_min_ps(one, g), scale4);
        _mm_storeu_ps(sh + k, _mm_mul_ps(_mm_loadu_ps(sh + k), e));
        scalePairs4(b, k, e);
    }
    for (; k < n; ++k) {
        const float e = std::min(withBoost ? limit[k] * boost[k] : limit[k], 1.0f) * scale;
        sh[k] *= e;
        scalePair(b, k, e);
    }
}

// The spread ratio curve's gains at u, on the shaped magnitudes and the
// spectrum.
void SpectralWorker::holeSpreadGains(float* b, int32_t n, int32_t m, float u, int32_t ch, bool wide)
{
    float* sh = shapedMagnitude[ch];
    const float* spread = spreadCurve[ch];
    // Bins from n / 32 to n - m + n / 32 read spread[k - n / 32]
    // unclamped: four at a time; the bins either side one at a time.
    const int32_t shift = n / 32;
    const int32_t last = n - m + shift;
    const __m128 u4 = _mm_set1_ps(u);
    int32_t k = 0;
    auto scalar = [&](int32_t to) {
        for (; k < to; ++k) {
            const float e = spread[clampInt(k - shift, 0, n - m)] * u;
            sh[k] *= e;
            scalePair(b, k, e);
        }
    };
    scalar(std::min(shift, n));
    if (wide) k = spreadGainsWide(spread, u, shift, sh, b, k, last, n);
    for (; k + 3 <= last && k + 4 <= n; k += 4) {
        const __m128 e = _mm_mul_ps(_mm_loadu_ps(spread + k - shift), u4);
        _mm_storeu_ps(sh + k, _mm_mul_ps(_mm_loadu_ps(sh + k), e));
        scalePairs4(b, k, e);
    }
    scalar(n);
}

// The headroom curve over the level, spread, and the gains of the octave
// below's peak within it.
void SpectralWorker::holeHeadroomGains(float* b, int32_t n, float level, int32_t ch, bool wide)
{
    const float* an = analysisMagnitude[ch];
    float* sh = shapedMagnitude[ch];
    float* headroom = headroomCurve[ch];
    const int32_t vectorBins = n & ~3;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 lv = _mm_set1_ps(level);
    int32_t k = wide ? headroomWide(an, sh, level, headroom, n) : 0;
    for (; k < vectorBins; k += 4) {
        const __m128 a4 = _mm_loadu_ps(an + k);
        const __m128 s1 = _mm_add_ps(_mm_loadu_ps(sh + k), one);
        const __m128 x = _mm_div_ps(lv, a4);
        const __m128 p = _mm_div_ps(_mm_max_ps(zero, _mm_sub_ps(s1, a4)), s1);
        const __m128 q = _mm_mul_ps(p, _mm_max_ps(zero, _mm_sub_ps(x, one)));
        const __m128 low = _mm_cmple_ps(x, two);
        _mm_storeu_ps(headroom + k, _mm_or_ps(_mm_and_ps(low, q), _mm_andnot_ps(low, p)));
    }
    for (; k < n; ++k) {
        const float x = level / an[k];
        const float p = std::max(sh[k] + 1.0f - an[k], 0.0f) / (sh[k] + 1.0f);
        headroom[k] = x <= 2.0f ? p * std::max(x - 1.0f, 0.0f) : p;
    }
    spreadHeadroom(headroom, n);
    auto scaleBins = [&](int32_t at, __m128 e) {
        _mm_storeu_ps(sh + at, _mm_mul_ps(_mm_loadu_ps(sh + at), e));
        scalePairs4(b, at, e);
    };
    k = 0;
    auto scalar = [&](int32_t to) {
        for (; k < to; ++k) {
            const float e = std::min(octaveBelowPeak(an, k, n) / (sh[k] + 1.0f), headroom[k]);
            sh[k] *= e;
            scalePair(b, k, e);
        }
    };
    scalar(std::min(4, n));
    if (wide && k == 4) k = octaveGainsWide(an, headroom, sh, b, k, n);
    for (; k + 4 <= n - 2; k += 4) {
        const __m128 ratio = _mm_div_ps(octaveBelowPeak4(an, k), _mm_add_ps(_mm_loadu_ps(sh + k), one));
        scaleBins(k, _mm_min_ps(_mm_loadu_ps(headroom + k), ratio));
    }
    scalar(n);
}

// The second pass's weights from the analysis magnitudes.
void SpectralWorker::holeWeights(float* weights, int32_t n, float t, int32_t ch, bool wide)
{
    const float* an = analysisMagnitude[ch];
    const int32_t vectorBins = n & ~3;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 zero = _mm_setzero_ps();
    const float s = 1.0f / std::max(t, 1.0f);
    int32_t k = 0;
    if (cfg.unit_weights) {
        for (; k < vectorBins; k += 4) _mm_storeu_ps(weights + k, one);
    } else {
        const __m128 s4 = _mm_set1_ps(s);
        if (wide) k = weightsWide(an, s, weights, n);
        for (; k < vectorBins; k += 4) {
            const __m128 x = _mm_mul_ps(_mm_loadu_ps(an + k), s4);
            const __m128 root = _mm_sqrt_ps(_mm_max_ps(zero, _mm_sub_ps(one, x)));
            const __m128 on = _mm_cmpge_ps(x, zero);
            _mm_storeu_ps(weights + k, _mm_or_ps(_mm_and_ps(on, root), _mm_andnot_ps(on, one)));
        }
    }
    for (; k < n; ++k) {
        const float x = an[k] * s;
        weights[k] = cfg.unit_weights ? 1.0f : (x >= 0.0f ? std::sqrt(std::max(1.0f - x, 0.0f)) : 1.0f);
    }
}

// The spectrum above the top of the analysis cleared (tracked cutoff) or
// held under its running maximum from the top.
void SpectralWorker::holeTop(float* b, int32_t n, float t, int32_t ch, int32_t* cutoff)
{
    const float* an = analysisMagnitude[ch];
    const float* sh = shapedMagnitude[ch];
    const __m128 one = _mm_set1_ps(1.0f);
    if (cfg.reconstruct_top_type == 1) {
        int32_t top = 0;
        if (t > 0.0f) {
            for (int32_t k = n - 1; k > 0; --k) {
                if (an[k] > t) {
                    top = k;
                    break;
                }
            }
        }
        float& tracker = ring ? ring->cutoffSmoothed[ch] : cutoffTracker[ch];
        if (top != 0) {
            const float ft = static_cast<float>(top);
            if (cfg.slow_up)
                tracker = ft > tracker ? tracker + 1.0f : (tracker > ft ? tracker - 0.5f : tracker);
            else
                tracker = std::max(tracker - 0.4f, ft);
        }
        const float hz = sampleRate() * tracker * 0.0009765625f;
        if (channelCutoffHz[ch] < 0.0f || channelCutoffHz[ch] > hz) channelCutoffHz[ch] = hz;
        const int32_t tracked = truncBin(tracker);
        int32_t index = cfg.slow_up_flutter_stronger ? std::min(top, tracked)
                        : cfg.slow_up_flutter        ? tracked
                                                     : std::max(top, tracked);
        index = clampInt(index, 0, n);
        if (cutoff) *cutoff = index;
        for (int32_t k = index; k < n; ++k) b[2 * k] = b[2 * k + 1] = 0.0f;
    } else if (cfg.reconstruct_top_type == 0) {
        float e = 0.0f;
        int32_t k = n - 1;
        // With finite analysis values without a sign bit and finite shaped
        // ones, the running maximum from the top does not depend on the
        // order of its maxima and no gain is NaN: four bins a step, the
        // maximum from each bin up within the step by two shifted maxima
        // (std::max(a, b) is _mm_max_ps(b, a), std::min(a, b)
        // _mm_min_ps(b, a)).
        if (n % 4 == 0 && finiteMagnitudes(an, sh, n)) {
            for (; k >= 3; k -= 4) {
                const __m128 v = _mm_loadu_ps(an + k - 3);
                __m128 above = _mm_max_ps(v, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4)));
                above = _mm_max_ps(above, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(above), 8)));
                above = _mm_max_ps(above, _mm_set1_ps(e));
                e = _mm_cvtss_f32(above);
                const __m128 g = _mm_min_ps(one,
                                            _mm_div_ps(above, _mm_max_ps(one, _mm_loadu_ps(sh + k - 3))));
                scalePairs4(b, k - 3, g);
            }
        }
        for (; k >= 0; --k) {
            e = std::max(e, an[k]);
            scalePair(b, k, std::min(e / std::max(sh[k], 1.0f), 1.0f));
        }
    }
}

void SpectralWorker::fillSpectralHoles(const float* a, float* b, int32_t n, float* limit, const float* boost,
                                       float t, float u, float* weights, int32_t ch, int32_t* cutoff)
{
    const float rate = std::max(sampleRate(), 1.0f);
    const int32_t crossover = truncBin(analysisLimitHz * 2.0 * n / rate);
    const int32_t width = truncBin(1000.0 * 2.0 * n / rate + 0.5);
    const float level = cfg.spectralhole_threshold * t;
    const float cap = std::sqrt(static_cast<float>(std::max(width, 1))) * level;
    const float scale = (1.0f - cfg.voice_effect * speechMeasure) * cfg.volume;
    const int32_t m = n / 16;

    frameMagnitudes(a, b, n, crossover, ch);
    const float* an = analysisMagnitude[ch];
    const float* ref = referenceMagnitude[ch];
    float* sh = shapedMagnitude[ch];
    limitCurvePass(an, ref, sh, limit, nullptr, n, width, cap);

    // The vector loops of the steps do each bin's operations in the same
    // order (std::max(a, b) is _mm_max_ps(b, a), std::min(a, b)
    // _mm_min_ps(b, a), NaN included).
    const bool wide = wideGainBinsRun();
    holeLimitGains(b, n, limit, boost, scale, ch, wide);
    bandRatioCurve(an, sh, ratioCurve[ch], n, m, t);
    spreadRatios(ratioCurve[ch], spreadCurve[ch], n);
    holeSpreadGains(b, n, m, u, ch, wide);
    holeHeadroomGains(b, n, level, ch, wide);
    if (weights) holeWeights(weights, n, t, ch, wide);
    holeTop(b, n, t, ch, cutoff);
}

}  // namespace velorin
