#include "clipping/ClipKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "clipping/ClipWideLoops.h"
#include "core/CpuFeatures.h"
#include "dsp/SseMath.h"

namespace velorin {

namespace {

// ---- Lanes: one sample (exact arithmetic) or four (SSE2 estimates) ----

struct Plain {
    using V = float;
    static constexpr int32_t kWidth = 1;
    static V set(float a) { return a; }
    static V load(const float* p) { return *p; }
    static void store(float* p, V v) { *p = v; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V div(V a, V b) { return a / b; }
    static V min(V a, V b) { return sseMin(a, b); }
    static V max(V a, V b) { return sseMax(a, b); }
    static V abs(V a) { return std::fabs(a); }
    static V neg(V a) { return -a; }
};

struct Wide {
    using V = __m128;
    static constexpr int32_t kWidth = 4;
    static V set(float a) { return _mm_set1_ps(a); }
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V div(V a, V b) { return _mm_mul_ps(a, _mm_rcp_ps(b)); }
    static V min(V a, V b) { return _mm_min_ps(a, b); }
    static V max(V a, V b) { return _mm_max_ps(a, b); }
    static V abs(V a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static V neg(V a) { return _mm_xor_ps(_mm_set1_ps(-0.0f), a); }
};

// The envelope values of four consecutive samples of a signal at Rate
// samples per envelope value, from sample i (a multiple of 4 apart from
// the range start).
template <int32_t Rate>
__m128 envelopeLanes(const float* e, int32_t i)
{
    if constexpr (Rate == 1) {
        return _mm_loadu_ps(e + i);
    } else if constexpr (Rate == 2) {
        return _mm_set_ps(e[(i + 3) / 2], e[(i + 2) / 2], e[(i + 1) / 2], e[i / 2]);
    } else {
        return _mm_set_ps(e[(i + 3) / 4], e[(i + 2) / 4], e[(i + 1) / 4], e[i / 4]);
    }
}

// Runs op over samples [start, end): groups of four in the lanes of L, the
// rest one by one with the plain rule. The operations take their factors
// and pointers by value, so that the stores through the signal pointers
// cannot reach them and they stay in registers over the loop.
template <class L, int32_t Rate, class Op>
void runLanes(int32_t start, int32_t end, const float* e, Op op)
{
    int32_t i = start;
    if constexpr (L::kWidth == 4) {
        for (; i + 4 <= end; i += 4) op.template operator()<Wide>(i, envelopeLanes<Rate>(e, i));
    }
    for (; i < end; ++i) op.template operator()<Plain>(i, e[i / Rate]);
}

// ---- Operations, written once over the lanes ----

template <class L>
typename L::V clampLane(typename L::V p, typename L::V e, float x, float pos, float neg)
{
    const typename L::V level = L::mul(e, L::set(x));
    const typename L::V hi = L::mul(level, L::set(pos));
    const typename L::V lo = L::neg(L::mul(level, L::set(neg)));
    return L::min(L::max(p, lo), hi);
}

template <class L, int32_t Rate>
void clampCopy(int32_t start, int32_t end, const float* src, const float* e, float* dst, float x, float pos,
               float neg)
{
    runLanes<L, Rate>(start, end, e, [=]<class M>(int32_t i, typename M::V ev) {
        M::store(dst + i, clampLane<M>(M::load(src + i), ev, x, pos, neg));
    });
}

template <class L, int32_t Rate>
void clampResidual(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos,
                   float neg)
{
    runLanes<L, Rate>(start, end, e, [=]<class M>(int32_t i, typename M::V ev) {
        const typename M::V v = M::load(p + i);
        const typename M::V y = clampLane<M>(v, ev, x, pos, neg);
        M::store(w + i, M::abs(M::sub(v, y)));
        M::store(p + i, y);
    });
}

template <class L, int32_t Rate>
void softStep(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos, float neg,
              float s)
{
    runLanes<L, Rate>(start, end, e, [=]<class M>(int32_t i, typename M::V ev) {
        using V = typename M::V;
        const V v = M::load(p + i);
        const V y = clampLane<M>(v, ev, x, pos, neg);
        const V d = M::sub(v, y);
        const V a = M::min(M::div(M::abs(d), M::add(M::load(w + i), M::set(1.0f))), M::set(s));
        const V one = M::set(1.0f);
        const V bound = M::abs(y);
        V z = M::mul(d, M::sub(M::div(one, M::sub(one, a)), one));
        z = M::min(M::max(z, M::neg(bound)), bound);
        M::store(p + i, M::sub(y, z));
        M::store(w + i, M::abs(M::add(d, z)));
    });
}

template <class L, int32_t Rate>
void foldBack(int32_t start, int32_t end, float* p, const float* e, float x, float c)
{
    runLanes<L, Rate>(start, end, e, [=]<class M>(int32_t i, typename M::V ev) {
        using V = typename M::V;
        const V v = M::load(p + i);
        const V twice = M::mul(ev, M::set(2.0f * x));
        const V floor = M::mul(ev, M::set(c));
        const V t = M::min(M::max(M::sub(twice, v), floor), v);
        M::store(p + i, M::max(M::neg(M::max(M::add(twice, t), floor)), t));
    });
}

}  // namespace

// ---- The kernels: operation x lanes x rate ----

void clampCopyToEnvelope(int32_t n, const float* src, const float* e, float* dst, float x, float pos,
                         float neg)
{
    clampCopy<Plain, 1>(0, n, src, e, dst, x, pos, neg);
}
void clampCopyToEnvelopeWide(int32_t n, const float* src, const float* e, float* dst, float x, float pos,
                             float neg)
{
    const int32_t start = wideClipLoopsRun() ? clampCopyEight(src, e, dst, 0, n, x, pos, neg) : 0;
    clampCopy<Wide, 1>(start, n, src, e, dst, x, pos, neg);
}
void clampToEnvelope(int32_t n, float* p, const float* e, float x, float pos, float neg)
{
    clampCopy<Plain, 1>(0, n, p, e, p, x, pos, neg);
}
void clampToEnvelopeWide(int32_t n, float* p, const float* e, float x, float pos, float neg)
{
    const int32_t start = wideClipLoopsRun() ? clampCopyEight(p, e, p, 0, n, x, pos, neg) : 0;
    clampCopy<Wide, 1>(start, n, p, e, p, x, pos, neg);
}
void clampToEnvelope2x(int32_t n, float* p, const float* e, float x, float pos, float neg)
{
    clampCopy<Plain, 2>(0, 2 * n, p, e, p, x, pos, neg);
}
void clampToEnvelope2xWide(int32_t n, float* p, const float* e, float x, float pos, float neg)
{
    clampCopy<Wide, 2>(0, 2 * n, p, e, p, x, pos, neg);
}
void clampToEnvelope4x(int32_t n, float* p, const float* e, float x, float pos, float neg)
{
    clampCopy<Plain, 4>(0, 4 * n, p, e, p, x, pos, neg);
}
void clampToEnvelope4xWide(int32_t n, float* p, const float* e, float x, float pos, float neg)
{
    clampCopy<Wide, 4>(0, 4 * n, p, e, p, x, pos, neg);
}
void clampWithResidual(float* p, const float* e, int32_t start, int32_t end, float* w, float x, float pos,
                       float neg)
{
    clampResidual<Plain, 1>(p, e, w, start, end, x, pos, neg);
}
void clampWithResidualWide(float* p, const float* e, int32_t start, int32_t end, float* w, float x, float pos,
                           float neg)
{
    if (wideClipLoopsRun()) start = clampWithResidualEight(p, e, w, start, end, x, pos, neg);
    clampResidual<Wide, 1>(p, e, w, start, end, x, pos, neg);
}
void clampWithResidual4x(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos,
                         float neg)
{
    clampResidual<Plain, 4>(p, e, w, start, end, x, pos, neg);
}
void clampWithResidual4xWide(float* p, const float* e, float* w, int32_t start, int32_t end, float x,
                             float pos, float neg)
{
    clampResidual<Wide, 4>(p, e, w, start, end, x, pos, neg);
}
void softClipStep(float* p, const float* e, int32_t start, int32_t end, float* w, float x, float pos,
                  float neg, float s)
{
    softStep<Plain, 1>(p, e, w, start, end, x, pos, neg, s);
}
void softClipStepWide(float* p, const float* e, int32_t start, int32_t end, float* w, float x, float pos,
                      float neg, float s)
{
    if (wideClipLoopsRun()) start = softClipStepEight(p, e, w, start, end, x, pos, neg, s);
    softStep<Wide, 1>(p, e, w, start, end, x, pos, neg, s);
}
void softClipStep4x(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos,
                    float neg, float s)
{
    softStep<Plain, 4>(p, e, w, start, end, x, pos, neg, s);
}
void softClipStep4xWide(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos,
                        float neg, float s)
{
    softStep<Wide, 4>(p, e, w, start, end, x, pos, neg, s);
}
void foldBackClip(int32_t n, float* p, const float* e, float x, float c)
{
    foldBack<Plain, 1>(0, n, p, e, x, c);
}
void foldBackClipWide(int32_t n, float* p, const float* e, float x, float c)
{
    foldBack<Wide, 1>(0, n, p, e, x, c);
}
void foldBackClip2x(int32_t n, float* p, const float* e, float x, float c)
{
    foldBack<Plain, 2>(0, 2 * n, p, e, x, c);
}
void foldBackClip2xWide(int32_t n, float* p, const float* e, float x, float c)
{
    foldBack<Wide, 2>(0, 2 * n, p, e, x, c);
}
void foldBackClip4x(int32_t n, float* p, const float* e, float x, float c)
{
    foldBack<Plain, 4>(0, 4 * n, p, e, x, c);
}
void foldBackClip4xWide(int32_t n, float* p, const float* e, float x, float c)
{
    foldBack<Wide, 4>(0, 4 * n, p, e, x, c);
}

void sumBinMagnitudes(int32_t count, int32_t start, int32_t end, const float* x, float* out, float* acc)
{
    auto magnitude = [x](int32_t k) { return std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]); };
    if (count > 0) {
        float s = 0.0f;
        for (int32_t k = 0; k < count; ++k) s += magnitude(k);
        *out = 1.0f + s;
    }
    float a = 0.0f;
    for (int32_t k = start; k < end; ++k) a += magnitude(k);
    *acc += a;
}

void sumBinMagnitudesWide(int32_t count, int32_t start, int32_t end, const float* x, float* out, float* acc)
{
    auto pairSum = [x](int32_t from, int32_t to) {
        float s = 0.0f;
        for (int32_t k = from; k < to; ++k)
            s += approxRcp(approxRsqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]));
        return s;
    };
    *out = 1.0f + (count > 0 ? pairSum(0, (count + 1) & ~1) : 0.0f);
    *acc += pairSum(start & ~1, end & ~1);
}

void clampToEnvelopeBySwitch(int32_t n, float* p, const float* e, float x, float pos, float neg)
{
    if (useSse)
        clampToEnvelopeWide(n, p, e, x, pos, neg);
    else
        clampToEnvelope(n, p, e, x, pos, neg);
}

void clampCopyToEnvelopeBySwitch(int32_t n, const float* src, const float* e, float* dst, float x, float pos,
                                 float neg)
{
    if (useSse)
        clampCopyToEnvelopeWide(n, src, e, dst, x, pos, neg);
    else
        clampCopyToEnvelope(n, src, e, dst, x, pos, neg);
}

void clampToEnvelope4xBySwitch(int32_t n, float* p, const float* e, float x, float pos, float neg)
{
    if (useSse)
        clampToEnvelope4xWide(n, p, e, x, pos, neg);
    else
        clampToEnvelope4x(n, p, e, x, pos, neg);
}

void ratioRange(int32_t count, const float* x, const float* w, float* mx, float* mn)
{
    // MAXPS(r, m) is r > m ? r : m, std::max(m, r); MINPS(r, m) is r < m ?
    // r : m, std::min(m, r). The largest is at least 1 and the lanes hold
    // no not-a-number, so the lanes' extremes are the loop's but for the
    // sign of a zero minimum.
    const __m128 scale = _mm_set1_ps(0.9f);
    const __m128 offset = _mm_set1_ps(0.1f);
    __m128 largest = _mm_set1_ps(1.0f);
    __m128 smallest = largest;
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 r = _mm_div_ps(_mm_loadu_ps(x + i),
                                    _mm_add_ps(_mm_mul_ps(scale, _mm_loadu_ps(w + i)), offset));
        largest = _mm_max_ps(r, largest);
        smallest = _mm_min_ps(r, smallest);
    }
    alignas(16) float high[4];
    alignas(16) float low[4];
    _mm_store_ps(high, largest);
    _mm_store_ps(low, smallest);
    float a = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
    float b = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
    for (; i < count; ++i) {
        const float r = x[i] / (0.9f * w[i] + 0.1f);
        a = std::max(a, r);
        b = std::min(b, r);
    }
    if (b == 0.0f) {
        b = 1.0f;
        for (int32_t j = 0; j < count; ++j) b = std::min(b, x[j] / (0.9f * w[j] + 0.1f));
    }
    *mx = a;
    *mn = b;
}

}  // namespace velorin
