// The limiter's frame kernel: one template on the knee of the per-sample
// gain, instantiated for the hard, reciprocal and linear knee. A frame is
// measured from its segment energies, the attack / release state machines
// advance, the row records are written for the owner, and (with a
// destination) the gain is applied sample by sample.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/SseMath.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/spectral/StftLimiterKnee.h"

namespace velorin {

namespace {

constexpr float kLevelFactor = 3.2998314f;
constexpr float kAttackLinearLimit = 19.968f;
constexpr float kAttackSlope = 0.048828125f;
constexpr float kAttackFull = 0.975f;
constexpr float kAttackRest = 0.024999976f;
constexpr float kBlendLimit = 0.06666667f;
constexpr float kOverloadEpsilon = 1e-7f;
constexpr float kBoostScale = 5.001e-6f;
constexpr float kStereoLinkMargin = 1.125f;
constexpr float kRiseFloorMin = 0.0025f;
constexpr float kRiseHeadroom = 1.05f;

// min(max(v, lo), hi) with the SSE operand rule: NaN gives lo.
float clampSse(float v, float lo, float hi)
{
    return sseMin(sseMax(v, lo), hi);
}

// One attack step of a gain state towards a lower target, with r = state /
// target x N x attack speed.
float attackStep(float state, float target, float r)
{
    if (r < kAttackLinearLimit) {
        const float s = kAttackSlope * r;
        return s * target + (1.0f - s) * state;
    }
    return kAttackFull * target + kAttackRest * state;
}

// One range of the sample loop: the ramps advance per sample, the gain is
// capped, shaped by the knee, held against its last value, metered (outside
// the fade) and applied, faded over the destination inside it.
struct SampleRun {
    const float* source;
    float* destination;
    const float* fadeWindow;
    const float (*segmentGainStep)[2];
    const float (*seg)[2];
    int32_t segments;
    float cap;
    float scale;
    float hold;
    float x;
    float ramp[2];
    float o[2];
    float delta[2];
    float applied[2];
    float peak[2] = {0.0f, 0.0f};
    float sumApplied[2] = {0.0f, 0.0f};
    float sumKnee[2] = {0.0f, 0.0f};
};

// The capped, knee-shaped gains of `count` (at most kChunk) samples of both
// channels from their ramp values, four at a time: the ramps come as one
// quad a sample (ramp left, ramp right, out left, out right), the gains
// leave as pairs (left, right). The quotients of the link run packed, each
// lane the same operations as the one-sample form.
constexpr int32_t kChunk = 256;

template <class Knee, bool Link>
void kneeGains(const float (*quads)[4], int32_t count, float cap, float scale, float x, float* pairs)
{
    const __m128 margin = _mm_set1_ps(kStereoLinkMargin);
    const __m128 capV = _mm_set1_ps(cap);
    const __m128 scaleV = _mm_set1_ps(scale);
    const __m128 xV = _mm_set1_ps(x);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m128 ramp0 = _mm_load_ps(quads[j]);
        __m128 ramp1 = _mm_load_ps(quads[j + 1]);
        __m128 out0 = _mm_load_ps(quads[j + 2]);
        __m128 out1 = _mm_load_ps(quads[j + 3]);
        _MM_TRANSPOSE4_PS(ramp0, ramp1, out0, out1);
        __m128 a;
        __m128 b;
        if constexpr (Link) {
            // MINPS keeps the second operand on NaN, as sseMin does.
            a = _mm_min_ps(_mm_div_ps(_mm_mul_ps(_mm_mul_ps(margin, ramp1), out0), out1),
                           _mm_min_ps(out0, ramp0));
            b = _mm_min_ps(_mm_div_ps(_mm_mul_ps(_mm_mul_ps(margin, ramp0), out1), out0),
                           _mm_min_ps(ramp1, out1));
        } else {
            a = _mm_min_ps(ramp0, out0);
            b = _mm_min_ps(ramp1, out1);
        }
        const __m128 g0 = Knee::apply(_mm_mul_ps(_mm_min_ps(a, capV), scaleV), xV);
        const __m128 g1 = Knee::apply(_mm_mul_ps(_mm_min_ps(b, capV), scaleV), xV);
        _mm_store_ps(pairs + 2 * j, _mm_unpacklo_ps(g0, g1));
        _mm_store_ps(pairs + 2 * j + 4, _mm_unpackhi_ps(g0, g1));
    }
    for (; j < count; ++j) {
        const float r0 = quads[j][0], r1 = quads[j][1], o0 = quads[j][2], o1 = quads[j][3];
        float a;
        float b;
        if constexpr (Link) {
            a = sseMin(kStereoLinkMargin * r1 * o0 / o1, sseMin(o0, r0));
            b = sseMin(kStereoLinkMargin * r0 * o1 / o0, sseMin(r1, o1));
        } else {
            a = sseMin(r0, o0);
            b = sseMin(r1, o1);
        }
        pairs[2 * j] = Knee::apply(sseMin(a, cap) * scale, x);
        pairs[2 * j + 1] = Knee::apply(sseMin(b, cap) * scale, x);
    }
}

// Two floats into the low half of a vector (the high half 0), and back.
inline __m128 loadPair(const float* p)
{
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

inline void storePair(float* p, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
}

// The sample loop of a range. The four ramps (both channels' gain ramps and
// output ramps) advance as one vector, and the two channels of a sample are
// one pair: every lane does what the one-channel form did, in its order
// (std::min(a, b) is MINPS(b, a), std::max(a, b) MAXPS(b, a)).
template <class Knee, bool Fade, bool Link, bool Hold>
void applyRange(SampleRun& r, int32_t from, int32_t to)
{
    __m128 chain = _mm_setr_ps(r.ramp[0], r.ramp[1], r.o[0], r.o[1]);
    __m128 applied = _mm_setr_ps(r.applied[0], r.applied[1], 0.0f, 0.0f);
    __m128 peak = _mm_setr_ps(r.peak[0], r.peak[1], 0.0f, 0.0f);
    // sumApplied left and right, sumKnee left and right.
    __m128 sums = _mm_setr_ps(r.sumApplied[0], r.sumApplied[1], r.sumKnee[0], r.sumKnee[1]);
    const __m128 hold = _mm_set1_ps(r.hold);
    const __m128 one = _mm_set1_ps(1.0f);
    const float d0 = r.delta[0], d1 = r.delta[1];
    const float* source = r.source;
    float* destination = r.destination;
    // Two sets of ramp quads: the ramps of the next chunk are computed in the
    // loop that applies the current one.
    alignas(16) float rampQuads[2][kChunk][4];
    alignas(16) float kneePairs[2 * kChunk];
    // A chunk: at most kChunk samples within one segment (the last segment
    // runs to the end).
    struct Chunk {
        int32_t count = 0;
        __m128 increment = _mm_setzero_ps();
    };
    auto chunkAt = [&](int32_t i) {
        Chunk c;
        if (i >= to) return c;
        const int32_t s = std::min(i >> 8, r.segments - 1);
        const int32_t stop = std::min(s == r.segments - 1 ? to : std::min(to, (s + 1) << 8), i + kChunk);
        c.count = stop - i;
        c.increment = _mm_setr_ps(r.segmentGainStep[s][0], r.segmentGainStep[s][1], d0 * r.seg[s][0],
                                  d1 * r.seg[s][1]);
        return c;
    };
    auto rampAt = [&](const Chunk& c, int32_t set, int32_t j) {
        chain = _mm_add_ps(chain, c.increment);
        _mm_store_ps(rampQuads[set][j], chain);
    };
    auto applyAt = [&](int32_t j, int32_t i) {
        const __m128 g1 = loadPair(kneePairs + 2 * j);
        __m128 gain = g1;
        if constexpr (Hold) gain = _mm_max_ps(_mm_min_ps(_mm_mul_ps(hold, g1), applied), g1);
        applied = gain;
        peak = _mm_max_ps(gain, peak);
        const __m128 in = loadPair(source + 2 * i);
        if constexpr (Fade) {
            const __m128 fw = _mm_set1_ps(r.fadeWindow[i]);
            const __m128 before = loadPair(destination + 2 * i);
            storePair(destination + 2 * i, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(in, fw), gain),
                                                      _mm_mul_ps(before, _mm_sub_ps(one, fw))));
        } else {
            sums = _mm_add_ps(sums, _mm_movelh_ps(gain, g1));
            storePair(destination + 2 * i, _mm_mul_ps(in, gain));
        }
    };
    Chunk current = chunkAt(from);
    for (int32_t j = 0; j < current.count; ++j) rampAt(current, 0, j);
    int32_t set = 0;
    for (int32_t i = from; i < to;) {
        kneeGains<Knee, Link>(rampQuads[set], current.count, r.cap, r.scale, r.x, kneePairs);
        const Chunk next = chunkAt(i + current.count);
        const int32_t both = std::min(current.count, next.count);
        int32_t j = 0;
        for (; j < both; ++j) {
            rampAt(next, set ^ 1, j);
            applyAt(j, i + j);
        }
        for (int32_t k = j; k < next.count; ++k) rampAt(next, set ^ 1, k);
        for (; j < current.count; ++j) applyAt(j, i + j);
        i += current.count;
        current = next;
        set ^= 1;
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, chain);
    r.ramp[0] = lanes[0];
    r.ramp[1] = lanes[1];
    r.o[0] = lanes[2];
    r.o[1] = lanes[3];
    _mm_store_ps(lanes, applied);
    r.applied[0] = lanes[0];
    r.applied[1] = lanes[1];
    _mm_store_ps(lanes, peak);
    r.peak[0] = lanes[0];
    r.peak[1] = lanes[1];
    _mm_store_ps(lanes, sums);
    r.sumApplied[0] = lanes[0];
    r.sumApplied[1] = lanes[1];
    r.sumKnee[0] = lanes[2];
    r.sumKnee[1] = lanes[3];
}

template <class Knee, bool Fade>
void applySamples(SampleRun& r, int32_t from, int32_t to, bool link, bool hold)
{
    if (from >= to) return;
    if (link)
        hold ? applyRange<Knee, Fade, true, true>(r, from, to)
             : applyRange<Knee, Fade, true, false>(r, from, to);
    else
        hold ? applyRange<Knee, Fade, false, true>(r, from, to)
             : applyRange<Knee, Fade, false, false>(r, from, to);
}

}  // namespace

struct StftLimiter::Frame {
    int32_t row;
    int32_t n;
    int32_t segments;
    int32_t ahead;  // the look-ahead's count (0 below 256)
    int32_t m;
    int32_t counterBefore;
    float c;
    float offset;
    float (*seg)[2];
    float ratio[kSegments][2];
    float level[2];
    float levelGain[2];
    float start[2];
    float w;
    float target[2];
    float aw;
    float factor[2];
    float g[2];
    float sigma[2];
    bool releasing[2];
    bool slowReleasing[2];
    // The release due next (main, then slow).
    Release release;
};

// The release of `state` from `progress` with `boost`, towards its aim
// (from aimState with releaseToTarget), as the kernel's step 15 or 16 asks.
void StftLimiter::setUpRelease(Release& r, int32_t steps, const float* state, const float* progress,
                               const float* boost, const float* aimState, const float* target) const
{
    r.needed = true;
    r.steps = steps;
    r.rate = frameRelease;
    r.growth = releaseGrowth;
    for (int ch = 0; ch < 2; ++ch) {
        r.u[ch] = std::min(outputScale * state[ch], 1.0f);
        r.r[ch] = state[ch];
        r.progress[ch] = progress[ch];
        r.increment[ch] = boost[ch] * frameRelease;
        r.aim[ch] = releaseToTarget ? std::min(2.0f * aimState[ch], target[ch]) * 100.0f : 1.0f;
    }
}

float StftLimiter::releasedState(const Release& r, int ch, float target) const
{
    return std::min(std::max(r.u[ch] * outputCap, r.r[ch]), std::min(outputCap, target));
}

// Per lane, in order: p = min(p + increment, 1) (a runaway progress
// restarts at 1), kappa = rate p, u = (1 - kappa) u + kappa aim, r = r (1 +
// kappa growth); four lanes a vector, every release two lanes, up to eight
// lanes in flight at once.
void StftLimiter::runReleases(Release* const* releases, int32_t count)
{
    constexpr int32_t kLanes = 2 * kMaxSideBySide;
    alignas(16) float u[kLanes], r[kLanes], p[kLanes], inc[kLanes], aim[kLanes], rate[kLanes], growth[kLanes];
    int32_t steps = -1;
    int32_t lanes = 0;
    auto flush = [&] {
        if (lanes == 0) return;
        for (int32_t j = lanes; j < kLanes; ++j) {
            u[j] = r[j] = p[j] = aim[j] = 1.0f;
            inc[j] = rate[j] = growth[j] = 0.0f;
        }
        const __m128 one = _mm_set1_ps(1.0f);
        __m128 u0 = _mm_load_ps(u), u1 = _mm_load_ps(u + 4);
        __m128 r0 = _mm_load_ps(r), r1 = _mm_load_ps(r + 4);
        __m128 p0 = _mm_load_ps(p), p1 = _mm_load_ps(p + 4);
        const __m128 i0 = _mm_load_ps(inc), i1 = _mm_load_ps(inc + 4);
        const __m128 a0 = _mm_load_ps(aim), a1 = _mm_load_ps(aim + 4);
        const __m128 f0 = _mm_load_ps(rate), f1 = _mm_load_ps(rate + 4);
        const __m128 g0 = _mm_load_ps(growth), g1 = _mm_load_ps(growth + 4);
        if (lanes <= 4) {
            for (int32_t i = 0; i < steps; ++i) {
                p0 = _mm_min_ps(_mm_add_ps(p0, i0), one);
                const __m128 k0 = _mm_mul_ps(f0, p0);
                u0 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, k0), u0), _mm_mul_ps(k0, a0));
                r0 = _mm_mul_ps(r0, _mm_add_ps(one, _mm_mul_ps(k0, g0)));
            }
        } else {
            for (int32_t i = 0; i < steps; ++i) {
                p0 = _mm_min_ps(_mm_add_ps(p0, i0), one);
                p1 = _mm_min_ps(_mm_add_ps(p1, i1), one);
                const __m128 k0 = _mm_mul_ps(f0, p0);
                const __m128 k1 = _mm_mul_ps(f1, p1);
                u0 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, k0), u0), _mm_mul_ps(k0, a0));
                u1 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, k1), u1), _mm_mul_ps(k1, a1));
                r0 = _mm_mul_ps(r0, _mm_add_ps(one, _mm_mul_ps(k0, g0)));
                r1 = _mm_mul_ps(r1, _mm_add_ps(one, _mm_mul_ps(k1, g1)));
            }
        }
        _mm_store_ps(u, u0);
        _mm_store_ps(u + 4, u1);
        _mm_store_ps(r, r0);
        _mm_store_ps(r + 4, r1);
        _mm_store_ps(p, p0);
        _mm_store_ps(p + 4, p1);
    };
    // Releases of one step count go together, at most kMaxSideBySide at once.
    int32_t first = 0;
    while (first < count) {
        steps = releases[first]->steps;
        lanes = 0;
        int32_t last = first;
        for (; last < count && last - first < kMaxSideBySide && releases[last]->steps == steps; ++last) {
            const Release& x = *releases[last];
            for (int ch = 0; ch < 2; ++ch, ++lanes) {
                u[lanes] = x.u[ch];
                r[lanes] = x.r[ch];
                p[lanes] = x.progress[ch];
                inc[lanes] = x.increment[ch];
                aim[lanes] = x.aim[ch];
                rate[lanes] = x.rate;
                growth[lanes] = x.growth;
            }
        }
        flush();
        for (int32_t j = first, lane = 0; j < last; ++j) {
            Release& x = *releases[j];
            for (int ch = 0; ch < 2; ++ch, ++lane) {
                x.u[ch] = u[lane];
                x.r[ch] = r[lane];
                x.progress[ch] = p[lane];
            }
        }
        first = last;
    }
}

bool StftLimiter::frameStart(Frame& f, int32_t row, int32_t n, float (*seg)[2])
{
    f.release.needed = false;
    if (n < 1) return false;
    n = std::min(n, kMaxBlock);
    row = std::clamp(row, 0, kRows - 1);
    f.row = row;
    f.n = n;
    f.seg = seg;
    const int32_t segments = f.segments = std::clamp(n / kSegmentLength, 1, kSegments);
    f.ahead = std::min(n / kSegmentLength, kSegments);
    const int32_t m = f.m = std::min(n, kSegmentLength);
    const float c = f.c = 1.0f / static_cast<float>(m);
    const float k = kLevelFactor / std::sqrt(static_cast<float>(m));
    const int32_t counterBefore = f.counterBefore = frameCounter;
    f.offset = static_cast<float>(blockHop);

    // 1. Segment magnitudes.
    float power[2] = {1.0f, 1.0f};
    float amplitude[2] = {1.0f, 1.0f};
    for (int32_t s = 0; s < segments; ++s) {
        for (int ch = 0; ch < 2; ++ch) {
            const float e = seg[s][ch];
            power[ch] += e;
            const float a = std::sqrt(e);
            amplitude[ch] += a;
            seg[s][ch] = a;
        }
    }
    frameCounter = counterBefore + 1;

    // 3. Segment ratios, the overload meter and 4. the link.
    float(&ratio)[kSegments][2] = f.ratio;
    float overload[2] = {0.0f, 0.0f};
    for (int32_t s = 0; s < segments; ++s) {
        for (int ch = 0; ch < 2; ++ch) {
            const float r = effectiveCeiling[ch] * ceilingScale[ch] / (seg[s][ch] * k);
            rowSegmentRatio[row][s][ch] = r;
            ratio[s][ch] = r;
            overload[ch] = std::max(overload[ch], 1.0f / (r + kOverloadEpsilon));
        }
    }
    for (int ch = 0; ch < 2; ++ch)
        peakOverload[ch] = rearm[3] ? overload[ch] : std::max(peakOverload[ch], overload[ch]);
    rearm[3] = 0;
    if (linkEnable && rowLink[row]) {
        const SegmentRow& linked = *rowLink[row];
        for (int32_t s = 0; s < segments; ++s)
            for (int ch = 0; ch < 2; ++ch) ratio[s][ch] = std::min(ratio[s][ch], linked[s][ch] * linkFactor);
    }

    // 5. Normalised shape of the frame.
    for (int ch = 0; ch < 2; ++ch) {
        float peak = 1.0f;
        for (int32_t s = 0; s < segments; ++s) peak = std::max(peak, seg[s][ch]);
        float run = 0.0f;
        for (int32_t s = 0; s < segments; ++s) {
            const float before = run;
            run = std::max(run, seg[s][ch]);
            segmentShape[s][ch] = (run - before) * c / peak;
            seg[s][ch] = seg[s][ch] * c / amplitude[ch];
        }
    }

    // 6. Frame level, averaged over the last frames when they are short.
    float(&level)[2] = f.level;
    float averaged[2];
    for (int ch = 0; ch < 2; ++ch) level[ch] = kLevelFactor * std::sqrt(power[ch] / static_cast<float>(n));
    if (n < kMaxBlock) {
        const int32_t h = std::min(kMaxBlock / n, kLevelRing);
        const float boost = std::pow(static_cast<float>(h), 1.0f / 16.0f);
        const int32_t at = levelHistoryIndex & (kLevelRing - 1);
        for (int ch = 0; ch < 2; ++ch) {
            level[ch] *= boost;
            levelHistory[at][ch] = level[ch];
        }
        levelHistoryIndex = (at + 1) % h;
        for (int ch = 0; ch < 2; ++ch) {
            float sum = 0.0f;
            for (int32_t j = 0; j < h; ++j) sum += levelHistory[j][ch] * levelHistory[j][ch];
            averaged[ch] = std::sqrt(sum / static_cast<float>(h));
        }
    } else {
        averaged[0] = level[0];
        averaged[1] = level[1];
    }

    // 7. Level gains.
    const bool ratioKneeForm = ratioEnable && ratioKnee > 1.0001f;
    float(&levelGain)[2] = f.levelGain;
    for (int ch = 0; ch < 2; ++ch) {
        float lg = std::min(effectiveCeiling[ch] * ceilingScale[ch] / averaged[ch], 1.0f);
        if (linkEnable) lg = std::min(lg, rowLinkGain[row][ch] * linkFactor);
        if (ratioKneeForm) {
            const float over = std::max(rowReferenceGain[row][ch] * ceilingScale[ch] / std::max(lg, 1e-7f),
                                        1.0f);
            lg *= 1.0f + (ratioGain - 1.0f) * (over - 1.0f) / (ratioKnee - 1.0f);
        } else if (ratioEnable) {
            lg *= ratioGain;
        }
        levelGain[ch] = lg;
        rowLevelGain[row][ch] = lg;
    }

    // 8. Start of the look-ahead ramp and the weight of the segment ratios.
    float(&start)[2] = f.start;
    float& w = f.w;
    w = 1.0f;
    for (int ch = 0; ch < 2; ++ch) {
        if (firstSegmentLimit) {
            start[ch] = std::min(ratio[0][ch], levelGain[ch]);
        } else if (n > 512) {
            start[ch] = std::max(ratio[0][ch], levelGain[ch]);
        } else {
            start[ch] = std::max(levelGain[ch], 0.0f);
            w = 0.0f;
        }
    }

    // 9. and 10. Target of the state machines.
    float(&target)[2] = f.target;
    const float l = level[0];
    const float r = level[1];
    const float rms = std::sqrt((l * l + r * r) / 2.0f);
    for (int ch = 0; ch < 2; ++ch) {
        const float own = level[ch];
        const float mixed = std::max(channelLink * own + (1.0f - channelLink) * rms,
                                     2.0f * own / (ceilingScale[ch] + 1.0f));
        float t = effectiveCeiling[ch] / mixed;
        if (softKnee)
            t = t <= 2.0f ? (t / 2.0f) * (2.0f - t / 2.0f) : 1.0f;
        else
            t = std::min(t, 1.0f);
        target[ch] = t;
    }

    // 11. Release speed and the level history of the boosts.
    lastLevel[0] = l;
    lastLevel[1] = r;
    levelFactor = levelNormaliser != 0.0f ? std::min(std::max(l, r) / levelNormaliser, 1.0f) : 1.0f;
    frameRelease *= levelFactor * releaseScale;
    for (int32_t j = kLevelShift - 1; j > 0; --j) {
        levelShift[j][0] = levelShift[j - 1][0];
        levelShift[j][1] = levelShift[j - 1][1];
    }
    levelShift[0][0] = l;
    levelShift[0][1] = r;

    // 12. Release boosts on the frame after an attack.
    const float v = clampSse(kBoostScale / releaseRate, 0.5f, 2.0f) * 16.0f;
    for (int ch = 0; ch < 2; ++ch) {
        if (boostCountdown[ch] <= 0) continue;
        --boostCountdown[ch];
        const float cur = level[ch];
        const float q = std::max({levelShift[1][ch], levelShift[2][ch], cur}) /
                        std::max({levelShift[3][ch], levelShift[4][ch], cur});
        float b = q >= 1.5f ? 2.0f + (q - 1.5f) * v : 2.0f;
        b = std::min(b, v);
        releaseBoost[ch] = std::max(releaseBoost[ch], b);
        slowReleaseBoost[ch] = std::max(slowReleaseBoost[ch], b);
    }

    // 13. Attack threshold of the shape blend.
    const float y = static_cast<float>(n) * frameAttack;
    f.aw = std::max(1.0f, (y <= 16.666668f ? 1.0f + 0.03f * y : 1.5f) - 10.0f * frameAttack);

    // 14. Ratio factors on the targets.
    float(&factor)[2] = f.factor;
    factor[0] = factor[1] = 1.0f;
    for (int ch = 0; ch < 2; ++ch) {
        if (ratioKneeForm)
            factor[ch] = 1.0f + (ratioGain - 1.0f) *
                                    (std::max(rowReferenceGain[row][ch] / target[ch], 1.0f) - 1.0f) /
                                    (ratioKnee - 1.0f);
        else if (ratioEnable)
            factor[ch] = ratioGain;
        target[ch] *= factor[ch];
    }

    // 15. Main state: the attacks; the releases are set up for runReleases.
    float(&g)[2] = f.g;
    g[0] = gainState[0];
    g[1] = gainState[1];
    bool(&releasing)[2] = f.releasing;
    for (int ch = 0; ch < 2; ++ch) {
        releasing[ch] = !(target[ch] < g[ch]);
        if (releasing[ch]) continue;
        const float old = g[ch];
        g[ch] = attackStep(old, target[ch], old / target[ch] * static_cast<float>(n) * frameAttack);
        afterAttack(f, ch, releaseProgress, releaseBoost, old, g[ch]);
    }
    if (releasing[0] || releasing[1])
        setUpRelease(f.release, n / 2, g, releaseProgress, releaseBoost, gainState, target);
    return true;
}

// After a state's attack from `before` to `after`: its release starts
// afresh, the next frame may boost it, and the frame's segment weights blend
// towards its shape when the attack was deep.
void StftLimiter::afterAttack(Frame& f, int ch, float* progress, float* boost, float before, float after)
{
    progress[ch] = 0.0f;
    boostCountdown[ch] = 1;
    boost[ch] = 2.0f;
    const float e = std::max(before / after - f.aw, 0.0f);
    const float beta = e <= kBlendLimit ? 15.0f * e : 1.0f;
    for (int32_t s = 0; s < f.segments; ++s)
        f.seg[s][ch] = (1.0f - beta) * f.seg[s][ch] + beta * segmentShape[s][ch];
}

void StftLimiter::frameSlowState(Frame& f)
{
    // The main release's result, then 16. the slow state.
    float(&g)[2] = f.g;
    if (f.release.needed) {
        for (int ch = 0; ch < 2; ++ch) {
            if (f.releasing[ch]) {
                g[ch] = releasedState(f.release, ch, f.target[ch]);
                releaseProgress[ch] = f.release.progress[ch];
            }
        }
    }
    f.release.needed = false;
    const float* target = f.target;
    const float* level = f.level;
    const int32_t n = f.n;
    float(&sigma)[2] = f.sigma;
    sigma[0] = slowGainState[0];
    sigma[1] = slowGainState[1];
    if (!slowRelease) return;
    const float d = std::pow(0.95f, 21.533203f * f.offset / sampleRate);
    bool(&slowReleasing)[2] = f.slowReleasing;
    for (int ch = 0; ch < 2; ++ch) {
        slowDecay[ch] *= d;
        slowReleasing[ch] = !(target[ch] < sigma[ch]);
        if (slowReleasing[ch]) continue;
        const float old = sigma[ch];
        const float rho = old / target[ch];
        const float mix = clampSse((rho - slowThreshold) / slowRange, 0.0f, 1.0f);
        if (mix > 0.0f) {
            const float least = std::min(
                {levelShift[1][ch], levelShift[2][ch], levelShift[3][ch], levelShift[4][ch]});
            float vv = (least + 1.0f) / (level[ch] + 1.0f) * slowThreshold;
            vv = vv <= 0.75f ? std::max(2.0f * vv - 0.5f, 0.0f) : 1.0f;
            slowMix[ch] = slowMix[ch] * slowDecay[ch] + (1.0f - slowDecay[ch]) * vv;
            slowDecay[ch] = 1.0f;
        }
        const float stepped = attackStep(old, target[ch], rho * static_cast<float>(n) * frameAttack);
        sigma[ch] = (1.0f - mix) * stepped + mix * target[ch];
        afterAttack(f, ch, slowReleaseProgress, slowReleaseBoost, old, sigma[ch]);
    }
    if (slowReleasing[0] || slowReleasing[1])
        setUpRelease(f.release, n / 2, sigma, slowReleaseProgress, slowReleaseBoost, g, target);
}

template <class Knee>
void StftLimiter::frameFinish(Frame& f, const float* source, float* destination, float x)
{
    float(&sigma)[2] = f.sigma;
    if (f.release.needed) {
        for (int ch = 0; ch < 2; ++ch) {
            if (f.slowReleasing[ch]) {
                sigma[ch] = releasedState(f.release, ch, f.target[ch]);
                slowReleaseProgress[ch] = f.release.progress[ch];
            }
        }
    }
    f.release.needed = false;
    const int32_t row = f.row;
    const int32_t n = f.n;
    const int32_t segments = f.segments;
    const int32_t ahead = f.ahead;
    const int32_t m = f.m;
    const float c = f.c;
    const float offset = f.offset;
    const int32_t counterBefore = f.counterBefore;
    float(*seg)[2] = f.seg;
    const float(&ratio)[kSegments][2] = f.ratio;
    const float* levelGain = f.levelGain;
    const float* start = f.start;
    const float w = f.w;
    const float* target = f.target;
    const float* factor = f.factor;
    float(&g)[2] = f.g;

    // 17. Imports and the output gain.
    const float previous[2] = {outputGain[0], outputGain[1]};
    for (int ch = 0; ch < 2; ++ch) {
        if (importFloor) {
            g[ch] = std::max(g[ch], rowFloorState[row][ch]);
            sigma[ch] = std::max(sigma[ch], rowFloorSlowState[row][ch]);
        }
        if (importCap) {
            g[ch] = std::min(g[ch], rowCapState[row][ch]);
            sigma[ch] = std::min(sigma[ch], rowCapSlowState[row][ch]);
        }
        gainState[ch] = g[ch];
        slowGainState[ch] = sigma[ch];
        float out = g[ch];
        if (slowRelease)
            out = slowMix[ch] * g[ch] +
                  (1.0f - slowMix[ch]) * std::max(std::min(target[ch], g[ch]), sigma[ch]);
        if (riseLimit) {
            const float f = std::pow(1.00035f, offset / 2048.0f);
            riseFloor[ch] = sseMax(std::min(riseFloor[ch] * f, out), kRiseFloorMin);
            out = std::min(out, kRiseHeadroom * riseFloor[ch]);
        }
        outputGain[ch] = out;
    }

    // 18. Row records.
    float upper[2];
    for (int ch = 0; ch < 2; ++ch) {
        rowGainState[row][ch] = g[ch];
        rowSlowGainState[row][ch] = sigma[ch];
        rowOutputGain[row][ch] = outputGain[ch];
        rowPeakState[row][ch] = std::max(g[ch], previous[ch]);
        rowPeakSlowState[row][ch] = std::max(sigma[ch], previous[ch]);
        rowPeakOutput[row][ch] = std::max(outputGain[ch], previous[ch]);
        upper[ch] = std::max(g[ch], previous[ch]);
    }
    if (stereoLink) upper[0] = upper[1] = std::max(upper[0], upper[1]);
    frameCounter = counterBefore + 2;

    // 19. and 20. Look-ahead ramp of the level gain.
    const float rise = 1.0f + 0.0005f * static_cast<float>(m);
    // The smallest ratio from each segment to the last one the look-ahead sees.
    float suffixMin[kSegments + 1][2];
    suffixMin[ahead][0] = suffixMin[ahead][1] = INFINITY;
    for (int32_t s = ahead - 1; s >= 0; --s)
        for (int ch = 0; ch < 2; ++ch) suffixMin[s][ch] = std::min(ratio[s][ch], suffixMin[s + 1][ch]);
    float ramp[2];
    for (int ch = 0; ch < 2; ++ch) {
        const float cap = upper[ch];
        const float lgCapped = std::min(levelGain[ch], cap);
        float acc = std::min(start[ch], cap);
        ramp[ch] = acc * factor[ch];
        for (int32_t s = 0; s < segments; ++s) {
            const int32_t j = n < kSegmentLength ? 0 : std::min(s + 1, segments - 1);
            const float pairMin = std::min(ratio[s][ch], ratio[j][ch]);
            const float u = firstSegmentLimit ? std::min(lgCapped, w * pairMin)
                                              : std::min(cap, std::max(levelGain[ch], w * pairMin));
            const bool later = s + 2 <= ahead - 1;
            const float a = later ? suffixMin[s + 2][ch] : 1.0f;
            float t = std::min(u, std::max(rise * acc, a));
            if (!later && n == 1024) t = (t + lgCapped) / 2.0f;
            const float step = (std::min(t, cap) - std::min(cap, acc)) * c;
            acc += step * static_cast<float>(m);
            segmentGainStep[s][ch] = step * factor[ch];
            const int flag = 1 + ch;
            levelGainMin[ch] = rearm[flag] ? acc : std::min(levelGainMin[ch], acc);
            rearm[flag] = 0;
        }
    }

    if (!destination || !source) return;

    // 21. Output-gain ramp.
    float delta[2];
    float o[2];
    for (int ch = 0; ch < 2; ++ch) {
        delta[ch] = outputGain[ch] - previous[ch];
        if (delta[ch] < 0.0f) {
            o[ch] = previous[ch];
        } else {
            delta[ch] = 0.0f;
            o[ch] = outputGain[ch];
        }
        if (n >= 768) {
            o[ch] += seg[0][ch] * static_cast<float>(m) * delta[ch];
            for (int32_t s = 0; s + 1 < segments; ++s) seg[s][ch] = seg[s + 1][ch];
            seg[segments - 1][ch] = 0.0f;
        }
    }

    // 22. and 23. Crossfade window (the cap is the run's).
    const int32_t half = n / 2;
    if (n != fadeWindowLength) {
        fadeWindow[0] = 0.0f;
        for (int32_t i = 1; i < half; ++i)
            fadeWindow[i] = (1.0f - std::cos(std::numbers::pi_v<float> * static_cast<float>(i) /
                                             static_cast<float>(half))) /
                            2.0f;
        fadeWindowLength = n;
    }

    // 24. The samples: the first half of a later row fades in over what the
    // row before it left; the meters count from meterFrom on (0 or half, the
    // same split). Each range runs one loop specialised on the link, the
    // hold and the fade, so the per-sample arithmetic is branch-free.
    const int32_t meterFrom = row == 0 ? 0 : half;
    SampleRun run;
    run.source = source;
    run.destination = destination;
    run.fadeWindow = fadeWindow;
    run.segmentGainStep = segmentGainStep;
    run.seg = seg;
    run.segments = segments;
    run.cap = midSideLimit ? 0.5f : 1.0f;
    run.scale = outputScale;
    run.hold = hysteresis;
    run.x = x;
    for (int ch = 0; ch < 2; ++ch) {
        run.ramp[ch] = ramp[ch];
        run.o[ch] = o[ch];
        run.delta[ch] = delta[ch];
        run.applied[ch] = appliedGain[ch];
    }
    const bool holding = run.hold != 1.0f;
    if (row > 0) applySamples<Knee, true>(run, 0, std::min(half, n), stereoLink != 0, holding);
    applySamples<Knee, false>(run, row > 0 ? std::min(half, n) : 0, n, stereoLink != 0, holding);
    for (int ch = 0; ch < 2; ++ch) o[ch] = run.o[ch];
    const float* applied = run.applied;
    const float* peak = run.peak;
    const float* sumApplied = run.sumApplied;
    const float* sumKnee = run.sumKnee;

    // 25. Meters.
    for (int ch = 0; ch < 2; ++ch) {
        appliedGain[ch] = applied[ch];
        peakAppliedGain[ch] = peak[ch];
        smoothingRatio[ch] = meterFrom < n ? (0.001f + sumApplied[ch]) / (0.001f + sumKnee[ch]) : 1.0f;
        const float lr = levelGain[ch] / o[ch];
        levelRatioMin[ch] = rearm[0] ? lr : std::min(levelRatioMin[ch], lr);
        levelRatioMinAll[ch] = std::min(levelRatioMinAll[ch], lr);
    }
    rearm[0] = 0;
}

template <class Knee>
void StftLimiter::runFrame(int32_t row, const float* source, float* destination, int32_t n, float (*seg)[2],
                           float x)
{
    Frame f;
    if (!frameStart(f, row, n, seg)) return;
    Release* release = &f.release;
    if (f.release.needed) runReleases(&release, 1);
    frameSlowState(f);
    if (f.release.needed) runReleases(&release, 1);
    frameFinish<Knee>(f, source, destination, x);
}

template <class Knee>
void StftLimiter::runFramesSideBySide(StftLimiter* const* limiters, int32_t k, int32_t row,
                                      const float* const* source, float* const* destination, int32_t offset,
                                      int32_t n, bool subFrames, float x)
{
    Frame frames[kMaxSideBySide];
    bool live[kMaxSideBySide] = {};
    Release* pending[kMaxSideBySide];
    auto runPending = [&] {
        int32_t count = 0;
        for (int32_t i = 0; i < k; ++i)
            if (live[i] && frames[i].release.needed) pending[count++] = &frames[i].release;
        if (count > 0) runReleases(pending, count);
    };
    for (int32_t i = 0; i < k; ++i) {
        StftLimiter& l = *limiters[i];
        live[i] = l.frameStart(frames[i], row, n, subFrames ? l.frameSegment : l.blockSegmentEnergy);
    }
    runPending();
    for (int32_t i = 0; i < k; ++i)
        if (live[i]) limiters[i]->frameSlowState(frames[i]);
    runPending();
    for (int32_t i = 0; i < k; ++i) {
        if (live[i])
            limiters[i]->frameFinish<Knee>(frames[i], source[i] ? source[i] + 2 * offset : nullptr,
                                           destination[i] ? destination[i] + 2 * offset : nullptr, x);
    }
}

template void StftLimiter::runFrame<HardKnee>(int32_t, const float*, float*, int32_t, float (*)[2], float);
template void StftLimiter::runFrame<ReciprocalKnee>(int32_t, const float*, float*, int32_t, float (*)[2],
                                                    float);
template void StftLimiter::runFrame<LinearKnee>(int32_t, const float*, float*, int32_t, float (*)[2], float);
template void StftLimiter::runFramesSideBySide<HardKnee>(StftLimiter* const*, int32_t, int32_t,
                                                         const float* const*, float* const*, int32_t, int32_t,
                                                         bool, float);

void StftLimiter::limitFrame(int32_t row, const float* source, float* destination, int32_t n,
                             float (*segments)[2])
{
    runFrame<HardKnee>(row, source, destination, n, segments, 0.0f);
}

void StftLimiter::limitFrameReciprocalKnee(int32_t row, const float* source, float* destination, int32_t n,
                                           float (*segments)[2], float x)
{
    runFrame<ReciprocalKnee>(row, source, destination, n, segments, x);
}

void StftLimiter::limitFrameLinearKnee(int32_t row, const float* source, float* destination, int32_t n,
                                       float (*segments)[2], float x)
{
    runFrame<LinearKnee>(row, source, destination, n, segments, x);
}

}  // namespace velorin
