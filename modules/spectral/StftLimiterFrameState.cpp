// The limiter's frame state machines: the frame start (segment levels, the
// attack of the main gain state), the slow state and the releases of both,
// run side by side for up to kMaxSideBySide limiters.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/SseMath.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/spectral/StftLimiterFrame.h"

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

// Per lane, in order: p = min(p + increment, 1) (a runaway progress
// restarts at 1), kappa = rate p, u = (1 - kappa) u + kappa aim, r = r (1 +
// kappa growth); four lanes a vector, every release two lanes, up to
// kReleaseLanes lanes in flight at once.
constexpr int32_t kReleaseLanes = 16;

// Grows: whether r is stepped. With growth 0 and kappa finite at every step
// the factor 1 + kappa growth is exactly 1 and r keeps its value, so the
// loop may leave it.
template <int32_t V, bool Grows>
void releaseSteps(float* u, float* r, float* p, const float* inc, const float* aim, const float* rate,
                  const float* growth, int32_t steps)
{
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 uv[V], rv[V], pv[V], iv[V], av[V], fv[V], gv[V];
    for (int32_t v = 0; v < V; ++v) {
        uv[v] = _mm_load_ps(u + 4 * v);
        rv[v] = _mm_load_ps(r + 4 * v);
        pv[v] = _mm_load_ps(p + 4 * v);
        iv[v] = _mm_load_ps(inc + 4 * v);
        av[v] = _mm_load_ps(aim + 4 * v);
        fv[v] = _mm_load_ps(rate + 4 * v);
        gv[v] = _mm_load_ps(growth + 4 * v);
    }
    for (int32_t i = 0; i < steps; ++i) {
        for (int32_t v = 0; v < V; ++v) {
            pv[v] = _mm_min_ps(_mm_add_ps(pv[v], iv[v]), one);
            const __m128 k = _mm_mul_ps(fv[v], pv[v]);
            uv[v] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, k), uv[v]), _mm_mul_ps(k, av[v]));
            if constexpr (Grows) rv[v] = _mm_mul_ps(rv[v], _mm_add_ps(one, _mm_mul_ps(k, gv[v])));
        }
    }
    for (int32_t v = 0; v < V; ++v) {
        _mm_store_ps(u + 4 * v, uv[v]);
        _mm_store_ps(r + 4 * v, rv[v]);
        _mm_store_ps(p + 4 * v, pv[v]);
    }
}

}  // namespace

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

void StftLimiter::runReleases(Release* const* releases, int32_t count)
{
    alignas(16) float u[kReleaseLanes], r[kReleaseLanes], p[kReleaseLanes], inc[kReleaseLanes],
        aim[kReleaseLanes], rate[kReleaseLanes], growth[kReleaseLanes];
    // Releases of one step count go together, at most kReleaseLanes / 2 at
    // once.
    int32_t first = 0;
    while (first < count) {
        const int32_t steps = releases[first]->steps;
        int32_t lanes = 0;
        int32_t last = first;
        for (; last < count && 2 * (last - first) < kReleaseLanes && releases[last]->steps == steps; ++last) {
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
        const int32_t vectors = (lanes + 3) / 4;
        for (int32_t j = lanes; j < 4 * vectors; ++j) {
            u[j] = r[j] = p[j] = aim[j] = 1.0f;
            inc[j] = rate[j] = growth[j] = 0.0f;
        }
        // kappa = rate p stays finite when the rate, the start of p and its
        // increment are finite and the increment is not negative (p then
        // stays between its start and 1).
        bool grows = false;
        for (int32_t j = 0; j < 4 * vectors; ++j)
            grows = grows || growth[j] != 0.0f || !std::isfinite(rate[j]) || !std::isfinite(p[j]) ||
                    !std::isfinite(inc[j]) || inc[j] < 0.0f;
        if (grows) {
            switch (vectors) {
            case 1: releaseSteps<1, true>(u, r, p, inc, aim, rate, growth, steps); break;
            case 2: releaseSteps<2, true>(u, r, p, inc, aim, rate, growth, steps); break;
            case 3: releaseSteps<3, true>(u, r, p, inc, aim, rate, growth, steps); break;
            default: releaseSteps<4, true>(u, r, p, inc, aim, rate, growth, steps); break;
            }
        } else {
            switch (vectors) {
            case 1: releaseSteps<1, false>(u, r, p, inc, aim, rate, growth, steps); break;
            case 2: releaseSteps<2, false>(u, r, p, inc, aim, rate, growth, steps); break;
            case 3: releaseSteps<3, false>(u, r, p, inc, aim, rate, growth, steps); break;
            default: releaseSteps<4, false>(u, r, p, inc, aim, rate, growth, steps); break;
            }
        }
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

// Segment ratios, the overload meter and the link.
void StftLimiter::frameRatios(Frame& f, float k)
{
    const int32_t row = f.row;
    const int32_t segments = f.segments;
    float(*seg)[2] = f.seg;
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
}

// The normalised shape of the frame.
void StftLimiter::frameShape(Frame& f, const float* amplitude)
{
    const int32_t segments = f.segments;
    float(*seg)[2] = f.seg;
    const float c = f.c;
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
}

// The frame level, and in averaged its average over the last frames when
// they are short.
void StftLimiter::frameLevel(Frame& f, const float* power, float* averaged)
{
    const int32_t n = f.n;
    float(&level)[2] = f.level;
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
}

// The level gains, the start of the look-ahead ramp and the weight of the
// segment ratios.
void StftLimiter::frameLevelGains(Frame& f, const float* averaged, bool ratioKneeForm)
{
    const int32_t row = f.row;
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

    const float(&ratio)[kSegments][2] = f.ratio;
    float(&start)[2] = f.start;
    float& w = f.w;
    w = 1.0f;
    for (int ch = 0; ch < 2; ++ch) {
        if (firstSegmentLimit) {
            start[ch] = std::min(ratio[0][ch], levelGain[ch]);
        } else if (f.n > 512) {
            start[ch] = std::max(ratio[0][ch], levelGain[ch]);
        } else {
            start[ch] = std::max(levelGain[ch], 0.0f);
            w = 0.0f;
        }
    }
}

// The target of the state machines.
void StftLimiter::frameTarget(Frame& f)
{
    const float(&level)[2] = f.level;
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
}

// The release speed, the level history of the boosts and the release
// boosts on the frame after an attack.
void StftLimiter::frameReleaseBoosts(const Frame& f)
{
    const float l = f.level[0];
    const float r = f.level[1];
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

    const float v = clampSse(kBoostScale / releaseRate, 0.5f, 2.0f) * 16.0f;
    for (int ch = 0; ch < 2; ++ch) {
        if (boostCountdown[ch] <= 0) continue;
        --boostCountdown[ch];
        const float cur = f.level[ch];
        const float q = std::max({levelShift[1][ch], levelShift[2][ch], cur}) /
                        std::max({levelShift[3][ch], levelShift[4][ch], cur});
        float b = q >= 1.5f ? 2.0f + (q - 1.5f) * v : 2.0f;
        b = std::min(b, v);
        releaseBoost[ch] = std::max(releaseBoost[ch], b);
        slowReleaseBoost[ch] = std::max(slowReleaseBoost[ch], b);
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
    f.c = 1.0f / static_cast<float>(m);
    const float k = kLevelFactor / std::sqrt(static_cast<float>(m));
    const int32_t counterBefore = f.counterBefore = frameCounter;
    f.offset = static_cast<float>(blockHop);

    // Segment magnitudes.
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

    frameRatios(f, k);
    frameShape(f, amplitude);
    float averaged[2];
    frameLevel(f, power, averaged);
    const bool ratioKneeForm = ratioEnable && ratioKnee > 1.0001f;
    frameLevelGains(f, averaged, ratioKneeForm);
    frameTarget(f);
    frameReleaseBoosts(f);

    // Attack threshold of the shape blend.
    const float y = static_cast<float>(n) * frameAttack;
    f.aw = std::max(1.0f, (y <= 16.666668f ? 1.0f + 0.03f * y : 1.5f) - 10.0f * frameAttack);

    // Ratio factors on the targets.
    float(&target)[2] = f.target;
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

    // Main state: the attacks; the releases are set up for runReleases.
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
    // 16. The slow state, its release aimed from the main state before its
    // release (frameMainResult checks the aim).
    f.slow.needed = false;
    float g[2] = {f.g[0], f.g[1]};
    if (f.release.needed) {
        for (int ch = 0; ch < 2; ++ch)
            if (f.releasing[ch]) g[ch] = releasedState(f.release, ch, f.target[ch]);
    }
    const float* target = f.target;
    const float* level = f.level;
    const int32_t n = f.n;
    float(&sigma)[2] = f.sigma;
    sigma[0] = slowGainState[0];
    sigma[1] = slowGainState[1];
    if (!slowRelease) return;
    const float d = std::pow(0.95f, 21.533203f * f.offset / sampleRate());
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
        setUpRelease(f.slow, n / 2, sigma, slowReleaseProgress, slowReleaseBoost, g, target);
}

bool StftLimiter::frameMainResult(Frame& f)
{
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
    if (!f.slow.needed || !releaseToTarget) return false;
    bool same = true;
    for (int ch = 0; ch < 2; ++ch) {
        const float aim = std::min(2.0f * g[ch], f.target[ch]) * 100.0f;
        if (f.slowReleasing[ch] && std::bit_cast<uint32_t>(aim) != std::bit_cast<uint32_t>(f.slow.aim[ch]))
            same = false;
    }
    if (same) return false;
    setUpRelease(f.slow, f.n / 2, f.sigma, slowReleaseProgress, slowReleaseBoost, g, f.target);
    return true;
}

}  // namespace velorin
