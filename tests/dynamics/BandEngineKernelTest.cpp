// The band engine's gain loop: member choice over the selector tuples, every
// built instance against a plain loop that tests its options at run time,
// and the numbers the loop's design fixes (look-ahead lengths, histogram
// bins, state repair, look-ahead taps, slew limit, continuous release).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/SseMath.h"
#include "dynamics/BandEngine.h"
#include "dynamics/kernels/BandEngineKernelLoop.h"
#include "dynamics/kernels/BandEngineKernelTable.h"

namespace velorin {
namespace {

constexpr int32_t kRow = BandEngine::kRow;

struct Rig {
    AgcEngineSubSettings sub;
    CompressorTypeSettings settings;
    AlignedPtr<BandEngine> engine;
    std::vector<float> band = std::vector<float>(2 * kRow, 1.0f);

    Rig()
    {
        settings.engine = &sub;
        sub.feedback = 0.0f;
        sub.threshold = 1000.0f;
        sub.ratio = 4.0f;
        sub.knee = 3.0f;
        sub.attackMs = 20.0f;
        sub.releaseMs = 50.0f;
        sub.gateLevel = 300.0f;
        sub.limitLevel = 4000.0f;
        settings.slewSmoothing = 0;
        settings.releaseHoldMs = 10.0f;
        settings.releaseInertia = 0.5f;
        settings.fastAttackMs = 0.5f;
        settings.fastMinimumDrop = 1.2f;
        settings.fastAttackRatio = 0.5f;
        engine = makeBandEngine(&settings);
        engine->bandSignal = band.data();
    }
    BandEngine& e() { return *engine; }
};

// ---------------------------------------------------------------------
// Member choice

BandKernelMember memberOfLabel(int16_t label)
{
    for (const BandKernelRow& row : kBandKernelTable)
        if (row.label == label) return bandKernelMember(row);
    return BandKernelMember{};
}

TEST(BandEngineKernelTable, SelectionReachesEveryMember)
{
    Rig rig;
    std::set<int32_t> labels;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float feedbacks[] = {0.0f, 1.0f, 0.5f, 0.99f, nan};
    const float releases[] = {0.0f, 1.0f, 0.5f, nan};
    for (float feedback : feedbacks) {
        for (float release : releases) {
            for (int32_t bits = 0; bits < 16; ++bits) {
                rig.sub.feedback = feedback;
                rig.settings.continuousRelease = release;
                rig.settings.lookaheadMs = (bits & 8) ? 1.0f : 0.0f;
                rig.settings.fastAttackOn = (bits & 4) ? 1 : 0;
                rig.settings.releaseTargetBlend = (bits & 2) ? 0.3f : 0.0f;
                rig.sub.limitBeforeCompress = (bits & 1) ? 1 : 0;
                rig.e().setBlock(64, 0, 48000.0f);
                rig.e().refresh(0);
                ASSERT_NE(rig.e().member, nullptr);
                ASSERT_EQ(rig.e().path, BandEngine::Path::Member);
                const int32_t label = rig.e().memberLabel;
                labels.insert(label);
                SCOPED_TRACE(testing::Message() << "feedback " << feedback << " release " << release
                                                << " bits " << bits << " k" << label);
                const bool noFeedback = !(feedback > 0.0f);
                const int32_t offset = (bits & 8 ? 0 : 8) + (bits & 4 ? 0 : 4) + (bits & 2 ? 0 : 2) +
                                       (bits & 1 ? 0 : 1);
                if (noFeedback) {
                    EXPECT_LE(label, 40);
                }
                if (feedback == 0.99f || release == 0.5f) {
                    EXPECT_FALSE(label >= 41 && label <= 65);
                }
                if (feedback == 1.0f && release == 0.5f) {
                    EXPECT_EQ(label, 66 + offset);
                }
                if (feedback == 0.5f && !(release > 0.0f)) {
                    EXPECT_EQ(label, 82 + offset);
                }
                if (feedback == 0.99f && release == 0.5f) {
                    EXPECT_EQ(label, 110 + offset);
                }
            }
        }
    }
    for (int32_t k = 1; k <= 125; ++k) EXPECT_TRUE(labels.count(k)) << "k" << k;
    // Rows the Parts call identical share their instance.
    const std::pair<int16_t, int16_t> shared[] = {{17, 19},   {21, 22},   {59, 61},  {98, 100},
                                                  {101, 103}, {102, 104}, {105, 107}};
    for (const auto& [x, y] : shared) EXPECT_EQ(memberOfLabel(x), memberOfLabel(y)) << x << " " << y;
    EXPECT_NE(memberOfLabel(37), memberOfLabel(39));
    for (const BandKernelRow& row : kBandKernelTable)
        EXPECT_TRUE(row.built && bandKernelMember(row) != nullptr) << "k" << row.label;
}

TEST(BandEngineKernelTable, IrregularRowsAndThresholds)
{
    Rig rig;
    // Feedback 1 with continuous release 1 (k57-k65) and partial feedback
    // with it (k98-k109), row by row: look-ahead, fast, blend, cap.
    struct Row {
        bool a, b, c, d;
        int32_t full, partial;
    };
    const Row rows[] = {
        {1, 1, 1, 1, 57, 98},  {1, 1, 1, 0, 58, 99},  {1, 1, 0, 1, 57, 100}, {1, 1, 0, 0, 58, 99},
        {1, 0, 1, 1, 59, 101}, {1, 0, 1, 0, 60, 102}, {1, 0, 0, 1, 61, 103}, {1, 0, 0, 0, 60, 104},
        {0, 1, 1, 1, 62, 105}, {0, 1, 1, 0, 63, 106}, {0, 1, 0, 1, 62, 107}, {0, 1, 0, 0, 63, 106},
        {0, 0, 1, 1, 64, 108}, {0, 0, 1, 0, 65, 109}, {0, 0, 0, 1, 64, 108}, {0, 0, 0, 0, 65, 109}};
    rig.settings.continuousRelease = 1.0f;
    for (const Row& r : rows) {
        rig.settings.lookaheadMs = r.a ? 0.01f : 0.0f;  // 0.01 ms: 0 samples, still a look-ahead member
        rig.settings.fastAttackOn = r.b;
        rig.settings.releaseCurveWeight = r.c ? 0.5f : 1.0f;
        rig.sub.limitBeforeCompress = r.d;
        for (float fb : {1.0f, 0.25f}) {
            rig.sub.feedback = fb;
            rig.e().setBlock(64, 0, 48000.0f);
            rig.e().refresh(0);
            EXPECT_EQ(rig.e().memberLabel, fb == 1.0f ? r.full : r.partial) << r.a << r.b << r.c << r.d;
            EXPECT_EQ(rig.e().lookaheadSamples, 0);
        }
    }
    // A request byte of 256 arrives as 0: no request.
    rig.settings.lookaheadMs = 0.0f;
    rig.settings.fastAttackOn = 0;
    rig.settings.releaseCurveWeight = 1.0f;
    rig.sub.limitBeforeCompress = 0;
    rig.sub.feedback = 1.0f;
    rig.e().refresh(static_cast<uint8_t>(256));
    EXPECT_EQ(rig.e().memberLabel, 65);
    // Out-of-range feedback clamps: 1.5 is full feedback, -1 none.
    rig.settings.continuousRelease = 0.0f;
    rig.sub.feedback = 1.5f;
    rig.e().refresh(0);
    EXPECT_EQ(rig.e().memberLabel, 56);
    EXPECT_EQ(rig.e().args.feedbackAmount, 1.0f);
    rig.sub.feedback = -1.0f;
    rig.e().refresh(0);
    EXPECT_EQ(rig.e().memberLabel, 14);
    EXPECT_EQ(rig.e().args.feedbackAmount, 0.0f);
    // The release blend thresholds.
    rig.settings.continuousRelease = 0.5f;
    rig.sub.limitBeforeCompress = 1;
    struct Case {
        float blend, weight;
        bool on;
    };
    const Case cases[] = {
        {0.02f, 0.98f, false}, {0.021f, 0.98f, true}, {0.02f, 0.979f, true}, {0.0f, 1.0f, false}};
    for (const Case& c : cases) {
        rig.settings.releaseTargetBlend = c.blend;
        rig.settings.releaseCurveWeight = c.weight;
        rig.e().refresh(0);
        EXPECT_EQ(rig.e().memberLabel, c.on ? 37 : 39) << c.blend << " " << c.weight;
    }
}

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
        return e.curveAbove[k] + (x - k) * (e.curveAbove[k + 1] - e.curveAbove[k]);
    }
    if (v <= a.kneeLow) return e.curveAbove[128];
    const float x = 128.0f * v * approxRcp(a.kneeHigh);
    int32_t k = static_cast<int32_t>(x);
    k = mask ? (k & 127) : std::min(k, 128);
    return e.curveKnee[k] + (x - k) * (e.curveKnee[k + 1] - e.curveKnee[k]);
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
    const int32_t n = e.blockLength;
    const int32_t commit = n - e.overlapLength;
    auto fix = [](float g) { return (g >= 1e-11f && g < 1e5f) ? g : 1.0f; };
    const float g0 = fix(s.gain);
    float h = fix(s.fastGain);
    const float hPrev = fix(s.fastGainAtEntry);
    s.fastGainAtEntry = h;
    // Envelopes.
    std::vector<float> back(n);
    const float d = e.envelopeDecay;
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
    const float ceiling = e.limiterCeiling;
    const float w1 = e.releaseBlend[0];
    const float b1 = e.releaseBlend[1];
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
                                     (e.values.releaseInertia * u + 1.0f) * w1 * gate * gate +
                                 (1.0f - w1) * blendStep);
                } else {
                    sStep = (e.values.releaseInertia * u + 1.0f) * t * lerpRef(rt, 64.0f * m * approxRcp(g)) *
                            gate * gate;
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
            step(h, t, u, y, m, P, e.fastAttackTable, e.fastReleaseTable, a.fastBlendReleaseStep,
                 e.fastContinuousReleaseStep);
            const float K = hPrev * approxRcp(e.values.fastMinimumDrop * h);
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
        const int32_t start = n - e.overlapLength / 100 - 2;
        if (start >= 0) {
            float v = first[start + 1];
            for (int32_t k = start; k >= 0; --k) {
                v = sseMax(v * 0.9996f, first[k]);
                first[k] = v;
            }
        }
    }
    const int32_t la = fl.defer ? e.lookaheadSamples : 0;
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
        step(g, t, u, y, m, P, e.attackTable, e.releaseTable, a.blendReleaseStep, e.continuousReleaseStep);
        float z = g;
        if (fl.fast) z = sseMin(second[i] * first[i] * e.values.fastAttackRatio + (1.0f - first[i]) * g, g);
        lastZ = z;
        if (la > 0) {
            raw[i] = z;
            continue;
        }
        L = sseMax(
            sseMin(L * e.limiterRiseFactor, sseMin(ceiling * approxRcp(sseMax(back[i] * z, 1.0f)), 1.0f)),
            ceiling * approxRcp(sseMax(P * z, ceiling)));
        meter = meterReset ? sseMin(L, 1.0f) : sseMin(meter, L);
        fin[i] = z * L;
    }
    if (!committed) commitNow();
    const bool slew = e.values.slewSmoothing != 0;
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
            L = sseMax(
                sseMin(L * e.limiterRiseFactor, sseMin(ceiling * approxRcp(sseMax(back[j] * G, 1.0f)), 1.0f)),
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
                ASSERT_EQ(e.memberLabel, row.label);
                // Random state and levels: bursts over a floor.
                for (int c = 0; c < 2; ++c) {
                    auto& st = e.channels[c];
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
                    e.detectorLevel[i] = level[i];
                    e.peakEnvelope[i] = peak[i];
                    rig.band[i] = band[i];
                }
                const auto& st = e.channels[0];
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
                const std::vector<float> want = referenceLoop(e, fl, e.args, level, peak, band, s, reset,
                                                              first, second);
                e.runKernel(0);
                SCOPED_TRACE(testing::Message() << "k" << row.label << " n " << n << " overlap " << overlap
                                                << " trial " << trial);
                for (int32_t i = 0; i < n; ++i) expectNear(want[i], rig.band[i], "band", i);
                if (keep) {
                    for (int32_t i = 0; i < n; ++i) expectNear(second[i], e.finalGain[i], "final gain", i);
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

// ---------------------------------------------------------------------
// Numbers

TEST(BandEngineKernel, LookaheadLengths)
{
    Rig rig;
    struct Case {
        float ms, rate;
        int32_t samples;
    };
    const Case cases[] = {{1.0f, 44100.0f, 44},
                          {1.0f, 48000.0f, 48},
                          {0.005f, 48000.0f, 0},
                          {-3.0f, 48000.0f, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 48000.0f, 0},
                          {1e9f, 48000.0f, 192}};
    for (const Case& c : cases) {
        rig.settings.lookaheadMs = c.ms;
        rig.e().setBlock(256, 0, c.rate);
        rig.e().refresh(0);
        EXPECT_EQ(rig.e().lookaheadSamples, c.samples) << c.ms;
    }
    // The feedback members: most form (0.001 x ms) x rate, k66-k69 (fast
    // attack) (0.001 x rate) x ms, which differ for rare times.
    struct FeedbackCase {
        float ms, rate;
        bool fast;
        int32_t label, samples;
    };
    const FeedbackCase feedbackCases[] = {{0.4f, 48000.0f, false, 72, 19},
                                          {4.0f, 48000.0f, false, 72, 192},
                                          {4.0f, 44100.0f, true, 68, 176},
                                          {2.39229f, 44100.0f, false, 72, 105},
                                          {2.39229f, 44100.0f, true, 68, 106}};
    rig.sub.feedback = 1.0f;
    rig.settings.continuousRelease = 0.5f;
    for (const FeedbackCase& c : feedbackCases) {
        rig.settings.lookaheadMs = c.ms;
        rig.settings.fastAttackOn = c.fast;
        rig.e().setBlock(256, 0, c.rate);
        rig.e().refresh(0);
        EXPECT_EQ(rig.e().memberLabel, c.label);
        EXPECT_EQ(rig.e().lookaheadSamples, c.samples) << c.ms << " " << c.rate;
    }
}

TEST(BandEngineKernel, FeedbackScaleAndReleaseSplit)
{
    // A 0.5 at g 0.5 scales the levels by 0.75; A 0 and 1 give 1 and g exactly.
    EXPECT_EQ(bandkernel::feedbackScale(0.5f, 0.5f), 0.75f);
    EXPECT_EQ(bandkernel::feedbackScale(0.3f, 0.0f), 1.0f);
    EXPECT_EQ(bandkernel::feedbackScale(0.3f, 1.0f), 0.3f);
    // x - 1, times A, plus 1 (g A + 1 - A would give 0.370000035 here).
    EXPECT_EQ(bandkernel::feedbackScale(0.3f, 0.9f), 0.370000005f);
    // Release 75 ms at 48 kHz: r = 3.1985e-4; continuous release 0.25
    // creeps by r / 4 and leaves 3 r / 4 to the table.
    Rig rig;
    rig.sub.releaseMs = 75.0f;
    rig.sub.feedback = 1.0f;
    rig.settings.continuousRelease = 0.25f;
    rig.e().setBlock(64, 0, 48000.0f);
    rig.e().refresh(0);
    const float r = 3.1985e-4f;
    EXPECT_NEAR(rig.e().continuousReleaseStep, 0.25f * r, 1e-8f);
    EXPECT_NEAR(rig.e().releaseTable[64 + 64], 0.75f * r, 1e-8f);
    EXPECT_EQ(rig.e().memberLabel, 80);
}

TEST(BandEngineKernel, BurstWeightsSpreadBackward)
{
    // Drops of 1, 1.25 and 1.5 trigger 0, 0.5 and 1; a drive of 0.55 weighs
    // 0.50000006, of 1 exactly 1.
    EXPECT_EQ(bandkernel::burstTrigger(1.0f), 0.0f);
    EXPECT_EQ(bandkernel::burstTrigger(1.25f), 0.5f);
    EXPECT_EQ(bandkernel::burstTrigger(1.5f), 1.0f);
    EXPECT_EQ(bandkernel::burstTrigger(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(bandkernel::burstWeight(0.55f), 0.50000006f);
    EXPECT_EQ(bandkernel::burstWeight(1.0f), 1.0f);
    EXPECT_EQ(bandkernel::burstWeight(0.09f), 0.0f);
    // From the last weight backward by 0.9996 per sample; an overlap of 250
    // starts the decay at N - 3.
    float w[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bandkernel::spreadBurstWeights(w, 4, 0);
    EXPECT_EQ(w[2], 0.9996f);
    EXPECT_FLOAT_EQ(w[1], 0.9992002f);
    EXPECT_FLOAT_EQ(w[0], 0.99880046f);
    float v[8] = {0, 0, 0, 0, 0, 1, 0.5f, 0.5f};
    bandkernel::spreadBurstWeights(v, 8, 250);
    EXPECT_EQ(v[4], 0.9996f);
    EXPECT_EQ(v[6], 0.5f);
    EXPECT_EQ(v[7], 0.5f);
}

// Twins: with every burst weight 0 (the fast gain never falls below the
// entry gain / 1.1) a fast-attack member equals its twin bit for bit; a
// look-ahead member of 0 samples without rise limit or request equals its
// direct twin.
TEST(BandEngineKernel, TwinsAgreeBitForBit)
{
    struct Case {
        float feedback, release;
        bool fastA, fastB;
        float lookaheadA, lookaheadB;
        bool blendAndCap;
        int32_t labelA, labelB;
    };
    const Case cases[] = {{0.0f, 0.4f, true, false, 0.0f, 0.0f, false, 36, 40},
                          {0.5f, 0.5f, true, false, 0.0f, 0.0f, false, 121, 125},
                          {0.5f, 0.5f, true, false, 1.0f, 1.0f, true, 110, 114},
                          {0.5f, 0.5f, false, false, 0.001f, 0.0f, false, 117, 125}};
    for (const Case& c : cases) {
        auto run = [&c](bool fast, float lookahead) {
            Rig rig;
            rig.sub.feedback = c.feedback;
            rig.settings.continuousRelease = c.release;
            rig.settings.fastAttackOn = fast;
            rig.settings.fastAttackMs = 1e5f;  // the fast computer barely moves: no burst
            rig.settings.lookaheadMs = lookahead;
            rig.settings.releaseTargetBlend = c.blendAndCap ? 0.3f : 0.0f;
            rig.sub.limitBeforeCompress = c.blendAndCap;
            BandEngine& e = rig.e();
            e.setBlock(4224, 300, 48000.0f);
            e.refresh(0);
            for (int32_t i = 0; i < 4224; ++i) {
                e.detectorLevel[i] = 3000.0f + 2000.0f * std::sin(0.01f * i);
                e.peakEnvelope[i] = e.detectorLevel[i];
                rig.band[i] = std::sin(0.05f * i);
            }
            e.channels[0].gain = 0.95f;
            e.channels[0].fastGain = e.channels[0].fastGainAtEntry = 1.0f;
            e.runKernel(0);
            return std::make_pair(e.memberLabel,
                                  std::vector<float>(rig.band.begin(), rig.band.begin() + 4224));
        };
        const auto a = run(c.fastA, c.lookaheadA);
        const auto b = run(c.fastB, c.lookaheadB);
        EXPECT_EQ(a.first, c.labelA);
        EXPECT_EQ(b.first, c.labelB);
        for (int32_t i = 0; i < 4224; ++i) ASSERT_EQ(a.second[i], b.second[i]) << "k" << c.labelA << " " << i;
    }
}

TEST(BandEngineKernel, HistogramBinsAndStateRepair)
{
    // A fresh engine at gain 0.50390625, six empty blocks: bins 64, 64, 65, 64, 64, 64.
    Rig rig;
    BandEngine& e = rig.e();
    e.setBlock(0, 0, 48000.0f);
    e.refresh(0);
    const int32_t want[] = {64, 64, 65, 64, 64, 64};
    for (int32_t call = 0; call < 6; ++call) {
        e.channels[0].gain = 0.50390625f;
        e.resetGainHistograms();
        e.runKernel(0);
        EXPECT_EQ(e.channels[0].gainHistogram[want[call]], 1u) << call;
    }
    struct Case {
        float stored, after;
    };
    const Case cases[] = {{0.0f, 1.0f},         {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                          {1e5f, 1.0f},         {1e-12f, 1.0f},
                          {99999.0f, 99999.0f}, {1e-11f, 1e-11f}};
    for (const Case& c : cases) {
        e.channels[0].gain = c.stored;
        e.runKernel(0);
        EXPECT_EQ(e.channels[0].gain, c.after) << c.stored;
        EXPECT_EQ(e.channels[0].appliedGainMeter.load(), 1.0f);
    }
}

// Runs a deferred member on a prepared rawGain through smoothGainEnvelope.
TEST(BandEngineKernel, LookaheadTapsAndSlewLimit)
{
    Rig rig;
    BandEngine& e = rig.e();
    rig.sub.limitLevel = 1e9f;  // limiter open
    e.setBlock(7, 0, 48000.0f);
    e.refresh(0);
    const float raw[] = {1, 1, 1, 0.5f, 1, 1, 1};
    for (int32_t i = 0; i < 7; ++i) {
        e.rawGain[i] = raw[i];
        e.backwardEnvelope[i] = e.peakEnvelope[i] = 1.0f;
        rig.band[i] = 1.0f;
    }
    e.values.slewSmoothing = 0;
    e.smoothGainEnvelope(0, 2, 1.0f, true);
    const float taps[] = {1, 0.5f, 1, 0.5f, 1, 1, 1};
    for (int32_t i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(rig.band[i], taps[i]) << i;

    // Slew over [1, 1, 0.5, 1, 1]: 0.50752819, 0.50375003, 0.5 toward the dip.
    e.setBlock(5, 0, 48000.0f);
    const float dip[] = {1, 1, 0.5f, 1, 1};
    for (int32_t i = 0; i < 5; ++i) {
        e.rawGain[i] = dip[i];
        rig.band[i] = 1.0f;
    }
    e.values.slewSmoothing = 1;
    e.smoothGainEnvelope(0, 0, 1.0f, true);
    EXPECT_NEAR(rig.band[0], 0.50752819f, 1e-7f);
    EXPECT_NEAR(rig.band[1], 0.50375003f, 1e-7f);
    EXPECT_NEAR(rig.band[2], 0.5f, 1e-7f);
    EXPECT_NEAR(rig.band[3], 0.50375003f, 1e-7f);
    EXPECT_NEAR(rig.band[4], 0.50752819f, 1e-7f);
}

TEST(BandEngineKernel, ContinuousReleaseRisesAtItsStep)
{
    // 100 ms at 48 kHz: step 2.3988e-4; 0.5 to 1.0 in about 2,890 samples.
    Rig rig;
    rig.settings.continuousRelease = 1.0f;
    rig.sub.releaseMs = 100.0f;
    rig.sub.limitLevel = 1e9f;
    BandEngine& e = rig.e();
    e.setBlock(4224, 0, 48000.0f);
    e.refresh(0);
    EXPECT_NEAR(e.continuousReleaseStep, 2.3988e-4f, 1e-7f);
    EXPECT_EQ(e.memberLabel, 23);
    for (int32_t i = 0; i < 4224; ++i) {
        e.detectorLevel[i] = e.peakEnvelope[i] = 0.0f;
        rig.band[i] = 1.0f;
    }
    e.channels[0].gain = 0.5f;
    e.runKernel(0);
    int32_t reached = -1;
    for (int32_t i = 0; i < 4224; ++i) {
        if (rig.band[i] >= 1.0f) {
            reached = i;
            break;
        }
    }
    EXPECT_NEAR(reached, 2890, 10);
}

TEST(BandEngineKernel, ExtremeRatiosKeepTheGainPositive)
{
    // A steep attack table at ratios far beyond its end: clamped at the
    // last entry, the gain stays above 0 and finite.
    Rig rig;
    rig.sub.attackMs = 0.0f;
    rig.sub.limitLevel = 1e9f;
    BandEngine& e = rig.e();
    e.setBlock(64, 0, 48000.0f);
    e.refresh(0);
    for (int32_t i = 0; i < 64; ++i) {
        e.detectorLevel[i] = e.peakEnvelope[i] = 1e9f;
        rig.band[i] = 1.0f;
    }
    e.runKernel(0);
    EXPECT_GT(e.channels[0].gain, 0.0f);
    for (int32_t i = 0; i < 64; ++i) {
        ASSERT_TRUE(std::isfinite(rig.band[i]));
        ASSERT_GT(rig.band[i], 0.0f);
    }
}

}  // namespace
}  // namespace velorin
