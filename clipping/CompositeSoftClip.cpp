// The table-driven soft-clip loops of the RF-mask limiter: the output
// follows the composite at 16 samples per block sample only as fast as the
// soft-clip table allows at its current level, and where the mask reports
// an excess, steps beyond the limit are cut in proportion. One template
// serves the four variants (target, M^-1/4, M^-1/2, 1/M) in both forms: the
// four-lane form runs the range as four independent quarters with cached
// ceilings and writes its results back afterwards; the one-track form runs
// it in place. Both write every result at its mapped position.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "clipping/CompositeClipper.h"

namespace velorin {

namespace {

constexpr float kNoExcessFactor = 0.01f;
constexpr float kLevelCeiling = 4096.0f;
constexpr int32_t kIndexLimit = 512;

template <SoftClipVariant V>
float attenuate(float t, float m)
{
    if constexpr (V == SoftClipVariant::Quarter)
        return t / std::sqrt(std::sqrt(m));
    else if constexpr (V == SoftClipVariant::Half)
        return t / std::sqrt(m);
    else if constexpr (V == SoftClipVariant::Full)
        return t / m;
    else
        return t;
}

// One step of the loop from prev towards the target t.
inline float stepTowards(float prev, float t, float y, float l, float m, const float (*table)[2],
                         bool rounded)
{
    const float position = l * prev + (rounded ? 0.5f : 0.0f);
    const int32_t idx = std::clamp(static_cast<int32_t>(std::trunc(position)), -kIndexLimit, kIndexLimit);
    const float* entry = table[CompositeClipper::kTableCentre + idx];
    const float down = entry[0] * y;
    const float up = entry[1] * y;
    const float w = t - prev;
    const float c = std::max(std::min(w, up), down);
    float g = 1.0f;
    if (c != 0.0f) g = std::max(w / (c * m), 1.0f);
    return std::max(std::min(prev + up * g, t), prev + down * g);
}

// The block's attenuation of sample j: the neighbours' excess fading out and
// in across the block, at least the block's own.
inline float blockExcess(int32_t j, float before, float own, float after)
{
    const float fadeOut = static_cast<float>(16 - j) / 16.0f * (std::max(before, 1.0f) - 1.0f);
    const float fadeIn = static_cast<float>(j + 1) / 16.0f * (std::max(after, 1.0f) - 1.0f);
    return std::max(std::max(fadeOut, fadeIn) + 1.0f, std::max(own, 1.0f));
}

template <SoftClipVariant V>
void trackLoop(const SoftClipRange& g)
{
    auto at = [&g](int32_t i) { return g.positionBase | (g.positionMask & i); };
    const float* r = g.excess;
    // A whole-block range from 0 has nothing before it: it starts at the
    // first target with the baseline excess.
    float prev = g.windowStart > 0 ? g.signal[at(g.windowStart - 1)] : g.signal[at(0)];
    for (int32_t a = g.windowStart; a < g.end; a += 16) {
        const int32_t k = a / 16;
        const float before = k > 0 ? r[k - 1] : RfSpectrumMask::kExcessBaseline;
        const float own = r[k];
        const float after = r[k + 1];
        const float y = std::max(kLevelCeiling * g.envelope[k], 1e-12f);
        prev = std::min(std::max(prev, -y), y);
        const float l = g.tableScale / (1.01f * y);
        float m = own * g.stepScale;
        if (!(before > 1.0f || own > 1.0f || after > 1.0f)) m *= kNoExcessFactor;
        for (int32_t j = 0; j < 16; ++j) {
            const int32_t pos = at(a + j);
            float t = g.signal[pos];
            if constexpr (V != SoftClipVariant::Plain)
                t = attenuate<V>(t, blockExcess(j, before, own, after));
            prev = stepTowards(prev, t, y, l, m, g.table, true);
            g.signal[pos] = prev;
        }
    }
}

// The four lanes of one step at once: the same operations as stepTowards
// and blockExcess in the same order (std::min(a, b) is _mm_min_ps(b, a) and
// std::max(a, b) is _mm_max_ps(b, a), NaN and equal values included), so
// the results are those of the one-lane code bit for bit.
struct LaneStep {
    __m128 y, l, m, before, own, after;
};

template <SoftClipVariant V>
inline __m128 attenuateLanes(__m128 t, int32_t j, const LaneStep& s)
{
    if constexpr (V == SoftClipVariant::Plain) {
        return t;
    } else {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 outWeight = _mm_set1_ps(static_cast<float>(16 - j) / 16.0f);
        const __m128 inWeight = _mm_set1_ps(static_cast<float>(j + 1) / 16.0f);
        const __m128 fadeOut = _mm_mul_ps(outWeight, _mm_sub_ps(_mm_max_ps(one, s.before), one));
        const __m128 fadeIn = _mm_mul_ps(inWeight, _mm_sub_ps(_mm_max_ps(one, s.after), one));
        const __m128 m = _mm_max_ps(_mm_max_ps(one, s.own), _mm_add_ps(_mm_max_ps(fadeIn, fadeOut), one));
        if constexpr (V == SoftClipVariant::Quarter)
            return _mm_div_ps(t, _mm_sqrt_ps(_mm_sqrt_ps(m)));
        else if constexpr (V == SoftClipVariant::Half)
            return _mm_div_ps(t, _mm_sqrt_ps(m));
        else
            return _mm_div_ps(t, m);
    }
}

inline __m128 stepLanes(__m128 prev, __m128 t, const LaneStep& s, const float (*table)[2])
{
    alignas(16) int32_t idx[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(idx), _mm_cvttps_epi32(_mm_mul_ps(s.l, prev)));
    // Each lane's (down, up) pair straight into registers: (d0 d1 u0 u1)
    // and (d2 d3 u2 u3), then the downs and the ups (no store of single
    // lanes read back as one vector, which would wait on the stores).
    auto entry = [table](int32_t i) {
        const float* e = table[CompositeClipper::kTableCentre + std::clamp(i, -kIndexLimit, kIndexLimit)];
        double pair = 0.0;
        std::memcpy(&pair, e, sizeof pair);
        return _mm_castpd_ps(_mm_set_sd(pair));
    };
    const __m128 pair01 = _mm_unpacklo_ps(entry(idx[0]), entry(idx[1]));
    const __m128 pair23 = _mm_unpacklo_ps(entry(idx[2]), entry(idx[3]));
    const __m128 down = _mm_mul_ps(_mm_movelh_ps(pair01, pair23), s.y);
    const __m128 up = _mm_mul_ps(_mm_movehl_ps(pair23, pair01), s.y);
    const __m128 w = _mm_sub_ps(t, prev);
    const __m128 c = _mm_max_ps(down, _mm_min_ps(up, w));
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 stretched = _mm_max_ps(one, _mm_div_ps(w, _mm_mul_ps(c, s.m)));
    const __m128 nonZero = _mm_cmpneq_ps(c, _mm_setzero_ps());
    const __m128 g = _mm_or_ps(_mm_and_ps(nonZero, stretched), _mm_andnot_ps(nonZero, one));
    const __m128 high = _mm_min_ps(t, _mm_add_ps(prev, _mm_mul_ps(up, g)));
    const __m128 low = _mm_add_ps(prev, _mm_mul_ps(down, g));
    return _mm_max_ps(low, high);
}

template <SoftClipVariant V>
void laneLoop(const SoftClipRange& g, CompositeClipper::CeilingCache& cache)
{
    auto at = [&g](int32_t i) { return g.positionBase | (g.positionMask & i); };
    const int32_t q = (g.end - g.windowStart) / 4;
    float* r = g.excess;
    r[g.end / 16] = kNoExcessFactor;
    r[g.end / 16 + 1] = kNoExcessFactor;
    // The guard is shared by the two halves, which may run at once on two
    // threads: the first half (or the whole block) clears it.
    if (g.part != MaskPart::SecondHalf) std::fill(g.signal + g.guard, g.signal + g.guard + 16, 0.0f);

    // The cached ceilings: refilled when the range, part, key or any
    // envelope value it reads changed.
    const int32_t e0 = g.windowStart / 16;
    const int32_t e1 = std::min(g.end / 16, CompositeClipper::kMaxBlock + 16);
    const int32_t partKey = static_cast<int32_t>(g.part);
    const size_t envelopeBytes = static_cast<size_t>(std::max(e1 - e0, 0)) * sizeof(float);
    if (cache.keyStart != g.windowStart || cache.keyEnd != g.end || cache.keyPart != partKey ||
        cache.keyD != g.cacheKey || std::memcmp(cache.keyEnvelope, g.envelope + e0, envelopeBytes) != 0) {
        cache.keyStart = g.windowStart;
        cache.keyEnd = g.end;
        cache.keyPart = partKey;
        cache.keyD = g.cacheKey;
        std::memcpy(cache.keyEnvelope, g.envelope + e0, envelopeBytes);
        for (int32_t j = 0, step = 0; j <= q + 15 && 4 * step + 3 < CompositeClipper::kCacheFloats;
             j += 16, ++step) {
            for (int32_t lane = 0; lane < 4; ++lane) {
                const int32_t s = g.windowStart + lane * q;
                const int32_t p = lane == 3 && j >= q ? s + j - 16 : s + j;
                cache.ceilings[4 * step + lane] = kLevelCeiling * g.envelope[p / 16];
            }
        }
    }

    float prev[4];
    for (int32_t lane = 0; lane < 4; ++lane) {
        const int32_t s = g.windowStart + lane * q;
        prev[lane] = s > 0 ? g.signal[at(s - 1)] : g.signal[at(0)];
    }
    float* out = cache.output;
    for (int32_t j = 0, step = 0; j < q; j += 16, ++step) {
        alignas(16) float ys[4], ls[4], ms[4], befores[4], owns[4], afters[4], starts[4];
        int32_t base[4];
        for (int32_t lane = 0; lane < 4; ++lane) {
            const int32_t a = g.windowStart + lane * q + j;
            const int32_t k = a / 16;
            base[lane] = a;
            befores[lane] = k > 0 ? r[k - 1] : RfSpectrumMask::kExcessBaseline;
            owns[lane] = r[k];
            afters[lane] = r[k + 1];
            const float y = std::max(cache.ceilings[4 * step + lane], 1e-12f);
            ys[lane] = y;
            starts[lane] = std::min(std::max(prev[lane], -y), y);
            ls[lane] = g.tableScale / (1.01f * y);
            ms[lane] = befores[lane] > 1.0f || owns[lane] > 1.0f || afters[lane] > 1.0f
                           ? owns[lane] * g.stepScale
                           : kNoExcessFactor;
        }
        const LaneStep st{_mm_load_ps(ys),      _mm_load_ps(ls),   _mm_load_ps(ms),
                          _mm_load_ps(befores), _mm_load_ps(owns), _mm_load_ps(afters)};
        __m128 p = _mm_load_ps(starts);
        for (int32_t i = 0; i < 16; ++i) {
            const __m128 t = _mm_setr_ps(g.signal[at(base[0] + i)], g.signal[at(base[1] + i)],
                                         g.signal[at(base[2] + i)], g.signal[at(base[3] + i)]);
            p = stepLanes(p, attenuateLanes<V>(t, i, st), st, g.table);
            _mm_storeu_ps(out + 4 * (j + i), p);
        }
        _mm_storeu_ps(prev, p);
    }

    // Back to the signal at the mapped positions, as the one-track form
    // writes: a half's lead-out (first half, from N/2 on) lands on its own
    // first 256 samples and its lead-in (second half, below N/2) on its own
    // last 256, the samples that the seam's join reads as the half's
    // version of the other side of the middle.
    for (int32_t lane = 0; lane < 4; ++lane) {
        const int32_t s = g.windowStart + lane * q;
        for (int32_t j = 0; j < q; ++j) g.signal[at(s + j)] = out[4 * j + lane];
    }
}

template <SoftClipVariant V, bool Lanes>
void softClipLoop(const SoftClipRange& range, CompositeClipper::CeilingCache* cache)
{
    if constexpr (Lanes)
        laneLoop<V>(range, *cache);
    else
        trackLoop<V>(range);
}

template <bool Lanes>
void byVariant(SoftClipVariant variant, const SoftClipRange& range, CompositeClipper::CeilingCache* cache)
{
    switch (variant) {
    case SoftClipVariant::Quarter: softClipLoop<SoftClipVariant::Quarter, Lanes>(range, cache); break;
    case SoftClipVariant::Half: softClipLoop<SoftClipVariant::Half, Lanes>(range, cache); break;
    case SoftClipVariant::Full: softClipLoop<SoftClipVariant::Full, Lanes>(range, cache); break;
    default: softClipLoop<SoftClipVariant::Plain, Lanes>(range, cache); break;
    }
}

}  // namespace

void softClipLoopLanes(SoftClipVariant variant, const SoftClipRange& range,
                       CompositeClipper::CeilingCache& cache)
{
    byVariant<true>(variant, range, &cache);
}

void softClipLoopTrack(SoftClipVariant variant, const SoftClipRange& range)
{
    byVariant<false>(variant, range, nullptr);
}

}  // namespace velorin
