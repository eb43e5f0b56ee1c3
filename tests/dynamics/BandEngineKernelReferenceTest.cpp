// The band engine's gain loop: every built instance against a plain loop
// written from the loop's steps, which tests its options at run time.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "BandEngineKernelRig.h"
#include "BandEngineState.h"
#include "dsp/SseMath.h"
#include "dynamics/BandEngine.h"
#include "dynamics/kernels/BandEngineKernelTable.h"

namespace velorin {
namespace {

using namespace bandkerneltest;

// ---------------------------------------------------------------------
// The loop against a plain reference written from the loop's steps, with
// the options tested per sample.

struct RefState {
    float gain, fastGain, fastGainAtEntry, ramp, fastRamp, integral, fastIntegral, limiter, burstHold;
    float gainMeter, appliedMeter, limiterMeter;
};

float lerpRef(const float* t, float x)
{
    if (!(x <= 639.0f)) x = 639.0f;
    int32_t k = static_cast<int32_t>(x);
    if (k > 638) k = 638;
    return t[k] + (x - k) * (t[k + 1] - t[k]);
}

float curveRef(const BandEngine& e, const BandKernelArgs& a, float v, bool mask)
{
    if (v >= a.kneeHigh) {
        const float x = 128.0f * a.thresholdLevel * approxRcp(v);
        int32_t k = std::min(static_cast<int32_t>(x), 128);
        return BandEngineState::curveAbove(e)[k] +
               (x - k) * (BandEngineState::curveAbove(e)[k + 1] - BandEngineState::curveAbove(e)[k]);
    }
    if (v <= a.kneeLow) return BandEngineState::curveAbove(e)[128];
    const float x = 128.0f * v * approxRcp(a.kneeHigh);
    int32_t k = static_cast<int32_t>(x);
    k = mask ? (k & 127) : std::min(k, 128);
    return BandEngineState::curveKnee(e)[k] +
           (x - k) * (BandEngineState::curveKnee(e)[k + 1] - BandEngineState::curveKnee(e)[k]);
}

// The cap's arithmetic as each member's steps write it.
enum class Cap { GainScaled, Minimum, Ratio, Feedback, Partial, Mixed };

struct Flags {
    int family;  // 0 curve, 1 continuous, 2 blended
    bool defer, fast, blend, cap;
    float feedback = 0.0f;  // A
    Cap form = Cap::GainScaled;
};

Cap capOfLabel(int32_t k)
{
    if (k <= 40) return Cap::GainScaled;
    if (k >= 45 && k <= 48) return Cap::Ratio;
    if (k <= 65) return Cap::Minimum;
    if (k <= 81) return Cap::Feedback;
    return k <= 97 ? Cap::Partial : Cap::Mixed;
}

// The detector scale: the level after the gain at full feedback, (g - 1) A + 1 otherwise.
float scaleRef(float g, float A)
{
    return A == 1.0f ? g : (g - 1.0f) * A + 1.0f;
}

float capRef(Cap form, float av, float g, float A, float v)
{
    const float F = scaleRef(g, A);
    const float b = av * F;
    const float P = av * g;
    switch (form) {
    case Cap::GainScaled: return sseMin(P, v) * approxRcp(P) * av;
    case Cap::Minimum: return sseMin(b, v);
    case Cap::Ratio: return b * sseMin(1.0f, v / b);
    case Cap::Feedback: return sseMin(b, v) * (b * approxRcp(b));
    case Cap::Partial: return (sseMin(P, v) * F) * (approxRcp(P) * av);
    case Cap::Mixed: return (sseMin(P, v) * F) * (av / P);
    }
    return b;
}

// One channel of one block; returns the band signal, fills the state and
// the two buffers.
std::vector<float> referenceLoop(const BandEngine& e, const Flags& fl, const BandKernelArgs& a,
                                 std::vector<float> level, std::vector<float> peak, std::vector<float> band,
                                 RefState& s, bool meterReset, std::vector<float>& first,
                                 std::vector<float>& second)
{
    const int32_t n = e.blockLength();
    const int32_t commit = n - e.blockOverlap();
    auto fix = [](float g) { return (g >= 1e-11f && g < 1e5f) ? g : 1.0f; };
    const float g0 = fix(s.gain);
    float h = fix(s.fastGain);
    const float hPrev = fix(s.fastGainAtEntry);
    s.fastGainAtEntry = h;
    // Envelopes.
    std::vector<float> back(n);
    const float d = BandEngineState::envelopeDecay(e);
    float c = 0.0f;
    for (int32_t i = n - 1; i >= 0; --i) {
        c = sseMax(level[i], c - sseMax(c - level[i], 0.0f) * d);
        back[i] = c;
        peak[i] = sseMax(peak[i], level[i]);
    }
    for (int32_t i = 0; i < n; ++i) {
        c = sseMax(level[i], c - sseMax(c - level[i], 0.0f) * d);
        peak[i] = sseMax(peak[i], c);
    }
    const float ceiling = BandEngineState::limiterCeiling(e);
    const float w1 = BandEngineState::releaseBlend(e)[0];
    const float b1 = BandEngineState::releaseBlend(e)[1];
    // Gain computer step (both computers).
    auto step = [&](float& g, float& t, float& u, float y, float m, float P, const float* at, const float* rt,
                    float blendStep, float contStep) {
        float r;
        if (g > y) {
            g = g * lerpRef(at, 64.0f * g * approxRcp(y));
            r = a.rampStep;
            u = 0.0f;
        } else {
            r = a.rampStep + t;
            if (fl.family != 1 && m > g) {
                const float gate = sseMin(a.gateInverse * P, 1.0f);
                float sStep;
                if (fl.blend) {
                    const float mm = approxRcp((1.0f - b1) * approxRcp(m) + b1);
                    sStep = t * (lerpRef(rt, 64.0f * mm * approxRcp(g)) *
                                     (e.values().releaseInertia * u + 1.0f) * w1 * gate * gate +
                                 (1.0f - w1) * blendStep);
                } else {
                    sStep = (e.values().releaseInertia * u + 1.0f) * t *
                            lerpRef(rt, 64.0f * m * approxRcp(g)) * gate * gate;
                }
                u += sStep;
                g = sseMin((1.0f + sStep) * g, m);
            }
        }
        if (fl.family != 0) g = sseMin(g * (1.0f + contStep), 1.0f);
        t = sseMin(r, 1.0f);
    };
    first.assign(n, 0.0f);
    second.assign(n, 0.0f);
    if (fl.fast) {
        float t = s.fastRamp, u = s.fastIntegral, o = s.burstHold;
        for (int32_t i = 0; i < n; ++i) {
            if (i == commit) {
                s.fastGain = h;
                s.fastRamp = t;
                s.fastIntegral = u;
                s.burstHold = o;
            }
            const float P = peak[i];
            const float F = scaleRef(h, fl.feedback);
            const float y = curveRef(e, a, sseMax(level[i], 1.0f) * F, false);
            const float m = curveRef(e, a, sseMax(P, 1.0f) * F, true);
            step(h, t, u, y, m, P, BandEngineState::fastAttackTable(e), BandEngineState::fastReleaseTable(e),
                 a.fastBlendReleaseStep, BandEngineState::fastContinuousReleaseStep(e));
            const float K = hPrev * approxRcp(e.values().fastMinimumDrop * h);
            const float burst = !(K >= 1.0f) ? 0.0f : (K <= 1.5f ? 2.0f * (K - 1.0f) : 1.0f);
            o = sseMin(g0 * approxRcp(h) - 1.0f, sseMax(burst, o));
            float w = 0.0f;
            if (!(o >= 0.0f))
                o = 0.0f;
            else if (o >= 0.1f)
                w = (o - 0.1f) * 1.1111112f;
            first[i] = w;
            second[i] = h;
        }
        if (commit >= n) {
            s.fastGain = h;
            s.fastRamp = t;
            s.fastIntegral = u;
            s.burstHold = o;
        }
        const int32_t start = n - e.blockOverlap() / 100 - 2;
        if (start >= 0) {
            float v = first[start + 1];
            for (int32_t k = start; k >= 0; --k) {
                v = sseMax(v * 0.9996f, first[k]);
                first[k] = v;
            }
        }
    }
    const int32_t la = fl.defer ? e.lookaheadSamples() : 0;
    std::vector<float> raw(n), fin(n);
    float g = g0, t = s.ramp, u = s.integral, L = s.limiter, meter = s.limiterMeter, lastZ = 1.0f;
    auto commitNow = [&] {
        s.gain = g;
        s.gainMeter = g;
        s.appliedMeter = lastZ;
        s.ramp = t;
        s.integral = u;
        if (la == 0) s.limiter = L;
    };
    bool committed = false;
    for (int32_t i = 0; i < n; ++i) {
        if (i == commit) {
            commitNow();
            committed = true;
        }
        const float P = peak[i];
        const float av = sseMax(level[i], 1.0f);
        const float F = scaleRef(g, fl.feedback);
        const float attackLevel = fl.cap ? capRef(fl.form, av, g, fl.feedback, ceiling) : av * F;
        const float y = curveRef(e, a, attackLevel, true);
        const float m = curveRef(e, a, sseMax(P, 1.0f) * F, true);
        step(g, t, u, y, m, P, BandEngineState::attackTable(e), BandEngineState::releaseTable(e),
             a.blendReleaseStep, BandEngineState::continuousReleaseStep(e));
        float z = g;
        if (fl.fast) z = sseMin(second[i] * first[i] * e.values().fastAttackRatio + (1.0f - first[i]) * g, g);
        lastZ = z;
        if (la > 0) {
            raw[i] = z;
            continue;
        }
        L = sseMax(sseMin(L * BandEngineState::limiterRiseFactor(e),
                          sseMin(ceiling * approxRcp(sseMax(back[i] * z, 1.0f)), 1.0f)),
                   ceiling * approxRcp(sseMax(P * z, ceiling)));
        meter = meterReset ? sseMin(L, 1.0f) : sseMin(meter, L);
        fin[i] = z * L;
    }
    if (!committed) commitNow();
    const bool slew = e.values().slewSmoothing != 0;
    auto slewPasses = [&](std::vector<float>& x, bool apply) {
        if (n < 1) return;
        float v = x[n - 1];
        for (int32_t i = n - 1; i >= 0; --i) {
            v = sseMin(v * 1.0075f, x[i]);
            x[i] = v;
        }
        for (int32_t i = 0; i < n; ++i) {
            v = sseMin(v * 1.0075f, x[i]);
            if (apply)
                band[i] *= a.outputGain * v;
            else
                x[i] = v;
        }
    };
    if (!fl.defer) {
        for (int32_t i = 0; i < n; ++i) band[i] *= a.outputGain * fin[i];
    } else if (la == 0) {
        if (a.keepGain) {
            if (slew) slewPasses(fin, false);
        } else if (slew) {
            slewPasses(fin, true);
        } else {
            for (int32_t i = 0; i < n; ++i) band[i] *= a.outputGain * fin[i];
        }
        second = fin;
    } else {
        std::vector<float> out(n);
        for (int32_t j = 0; j < n; ++j) {
            if (j == commit) s.limiter = L;
            const int32_t k = j + la < n ? j + la : n - 1;
            const float G = sseMin(raw[j], raw[k]);
            L = sseMax(sseMin(L * BandEngineState::limiterRiseFactor(e),
                              sseMin(ceiling * approxRcp(sseMax(back[j] * G, 1.0f)), 1.0f)),
                       ceiling * approxRcp(sseMax(peak[j] * G, ceiling)));
            meter = meterReset ? sseMin(L, 1.0f) : sseMin(meter, L);
            out[j] = G * L;
        }
        if (commit >= n && commit > 0) s.limiter = L;
        if (a.keepGain) {
            second = out;
        } else if (slew) {
            slewPasses(out, true);
        } else {
            for (int32_t i = 0; i < n; ++i) band[i] *= a.outputGain * out[i];
        }
    }
    s.limiterMeter = meter;
    return band;
}

void expectNear(float want, float got, const char* what, int32_t i)
{
    const float tol = std::ldexp(1.0f, -11) * std::max(1.0f, std::fabs(want));
    ASSERT_NEAR(want, got, tol) << what << " at " << i;
}

TEST(BandEngineKernel, EveryInstanceMatchesThePlainLoop)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t index = 0; index < kBandKernelRows; ++index) {
        const BandKernelRow& row = kBandKernelTable[index];
        ASSERT_TRUE(row.built);
        const float feedback = row.feedback == SelectorClass::Zero  ? 0.0f
                               : row.feedback == SelectorClass::One ? 1.0f
                                                                    : 0.6f;
        for (int32_t n : {0, 1, 4224}) {
            for (int trial = 0; trial < 2; ++trial) {
                Rig rig;
                BandEngine& e = rig.e();
                rig.sub.feedback = feedback;
                rig.settings.continuousRelease = row.release == SelectorClass::Zero  ? 0.0f
                                                 : row.release == SelectorClass::One ? 1.0f
                                                                                     : 0.4f;
                rig.settings.fastAttackOn = row.fastAttack;
                rig.settings.releaseTargetBlend = row.releaseBlend ? 0.3f : 0.0f;
                rig.settings.releaseCurveWeight = row.releaseBlend ? 0.7f : 1.0f;
                rig.sub.limitBeforeCompress = row.limitBeforeCompress;
                const bool keep = row.deferGain && trial == 1;
                rig.settings.lookaheadMs = row.deferGain && trial == 0 ? 1.0f : 0.0f;
                rig.settings.slewSmoothing = row.deferGain && (index & 1);
                const int32_t overlap = n == 0 ? 0 : static_cast<int32_t>(unit(rng) * n);
                e.setBlock(n, overlap, 48000.0f);
                e.refresh(keep ? 1 : 0);
                ASSERT_EQ(e.memberLabel(), row.label);
                // Random state and levels: bursts over a floor.
                for (int c = 0; c < 2; ++c) {
                    auto& st = BandEngineState::channels(e)[c];
                    st.gain = 0.3f + unit(rng);
                    st.fastGain = 0.2f + unit(rng);
                    st.fastGainAtEntry = 0.5f + unit(rng);
                    st.releaseRamp = unit(rng);
                    st.limiterGain = 0.5f + 0.5f * unit(rng);
                    st.burstHold = 0.3f * unit(rng);
                }
                std::vector<float> level(n), peak(n), band(n);
                for (int32_t i = 0; i < n; ++i) {
                    const float burst = (i / 300) % 3 == 0 ? 8000.0f : 500.0f;
                    level[i] = burst * unit(rng);
                    peak[i] = level[i] * 0.5f;
                    band[i] = 2.0f * unit(rng) - 1.0f;
                }
                for (int32_t i = 0; i < n; ++i) {
                    e.detectorRow(0)[i] = level[i];
                    e.heldRow(0)[i] = peak[i];
                    rig.band[i] = band[i];
                }
                const auto& st = BandEngineState::channels(e)[0];
                RefState s{st.gain,
                           st.fastGain,
                           st.fastGainAtEntry,
                           st.releaseRamp,
                           st.fastReleaseRamp,
                           st.releaseIntegral,
                           st.fastReleaseIntegral,
                           st.limiterGain,
                           st.burstHold,
                           1.0f,
                           1.0f,
                           st.limiterMeter.load()};
                const bool reset = st.meterReset.load() != 0;
                // Release 0: the curve release (group 1's deferred rows without fast
                // attack or blend run the blended loop with a continuous step of 0).
                const int family = row.release == SelectorClass::One ? 1
                                   : row.release == SelectorClass::Other
                                       ? 2
                                       : (row.label == 31 || row.label == 32 ? 2 : 0);
                const Flags fl{family,
                               row.deferGain,
                               row.fastAttack,
                               row.releaseBlend && family != 1,
                               row.limitBeforeCompress,
                               feedback,
                               capOfLabel(row.label)};
                std::vector<float> first, second;
                const std::vector<float> want = referenceLoop(e, fl, e.kernelArgs(), level, peak, band, s,
                                                              reset, first, second);
                e.runKernel(0);
                SCOPED_TRACE(testing::Message() << "k" << row.label << " n " << n << " overlap " << overlap
                                                << " trial " << trial);
                for (int32_t i = 0; i < n; ++i) expectNear(want[i], rig.band[i], "band", i);
                if (keep) {
                    for (int32_t i = 0; i < n; ++i)
                        expectNear(second[i], e.finalGainRow(0)[i], "final gain", i);
                }
                expectNear(s.gain, st.gain, "gain", 0);
                expectNear(s.ramp, st.releaseRamp, "ramp", 0);
                expectNear(s.integral, st.releaseIntegral, "integral", 0);
                expectNear(s.limiter, st.limiterGain, "limiter", 0);
                expectNear(s.limiterMeter, st.limiterMeter.load(), "limiter meter", 0);
                expectNear(s.fastGain, st.fastGain, "fast gain", 0);
                expectNear(s.burstHold, st.burstHold, "burst hold", 0);
                if (n > 0) {
                    expectNear(s.appliedMeter, st.appliedGainMeter.load(), "applied meter", 0);
                }
                EXPECT_EQ(st.gainHistogramTotal, 1u);
                EXPECT_EQ(st.meterReset.load(), 0);
            }
        }
    }
}

}  // namespace
}  // namespace velorin
