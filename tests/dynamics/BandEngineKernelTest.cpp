// The band engine's gain loop: member choice over the selector tuples and
// the numbers the loop's design fixes (look-ahead lengths, histogram bins,
// state repair, look-ahead taps, slew limit, continuous release); every
// built instance against a plain loop is in BandEngineKernelReferenceTest.cpp.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "BandEngineKernelRig.h"
#include "BandEngineState.h"
#include "dynamics/BandEngine.h"
#include "dynamics/kernels/BandEngineKernelLoop.h"
#include "dynamics/kernels/BandEngineKernelTable.h"

namespace velorin {
namespace {

using namespace bandkerneltest;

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
                ASSERT_NE(BandEngineState::member(rig.e()), nullptr);
                ASSERT_EQ(rig.e().path(), BandEngine::Path::Member);
                const int32_t label = rig.e().memberLabel();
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
            EXPECT_EQ(rig.e().memberLabel(), fb == 1.0f ? r.full : r.partial) << r.a << r.b << r.c << r.d;
            EXPECT_EQ(rig.e().lookaheadSamples(), 0);
        }
    }
    // A request byte of 256 arrives as 0: no request.
    rig.settings.lookaheadMs = 0.0f;
    rig.settings.fastAttackOn = 0;
    rig.settings.releaseCurveWeight = 1.0f;
    rig.sub.limitBeforeCompress = 0;
    rig.sub.feedback = 1.0f;
    rig.e().refresh(static_cast<uint8_t>(256));
    EXPECT_EQ(rig.e().memberLabel(), 65);
    // The ends of the feedback row (the walkers hold it there): 1 is full
    // feedback, 0 none.
    rig.settings.continuousRelease = 0.0f;
    rig.sub.feedback = 1.0f;
    rig.e().refresh(0);
    EXPECT_EQ(rig.e().memberLabel(), 56);
    EXPECT_EQ(rig.e().kernelArgs().feedbackAmount, 1.0f);
    rig.sub.feedback = 0.0f;
    rig.e().refresh(0);
    EXPECT_EQ(rig.e().memberLabel(), 14);
    EXPECT_EQ(rig.e().kernelArgs().feedbackAmount, 0.0f);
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
        EXPECT_EQ(rig.e().memberLabel(), c.on ? 37 : 39) << c.blend << " " << c.weight;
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
        EXPECT_EQ(rig.e().lookaheadSamples(), c.samples) << c.ms;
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
        EXPECT_EQ(rig.e().memberLabel(), c.label);
        EXPECT_EQ(rig.e().lookaheadSamples(), c.samples) << c.ms << " " << c.rate;
    }
}

// A kernel value of the record that is not finite runs as its factory
// value (a finite one outside its control's range runs as it is): one such
// value would otherwise turn every gain of the band into a NaN.
TEST(BandEngineKernel, KernelValuesThatAreNotFiniteRunAsTheirFactoryValues)
{
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        float CompressorTypeSettings::*field;
        float BandEngine::Values::*value;
        float set, runs;
    };
    const Case cases[] = {
        {"attack gamma", &CompressorTypeSettings::attackGamma, &BandEngine::Values::attackGamma, kNan, 1.0f},
        {"release gamma", &CompressorTypeSettings::releaseGamma, &BandEngine::Values::releaseGamma, kInf,
         1.0f},
        {"limiter release", &CompressorTypeSettings::clipReleaseMs, &BandEngine::Values::clipReleaseMs, -kInf,
         70.0f},
        {"release speed-up", &CompressorTypeSettings::fastReleaseSpeedup,
         &BandEngine::Values::fastReleaseSpeedup, kNan, 1.0f},
        {"limiter distortion", &CompressorTypeSettings::limiterAttackDistortion,
         &BandEngine::Values::limiterAttackDistortion, kNan, 0.03f},
        {"release hold", &CompressorTypeSettings::releaseHoldMs, &BandEngine::Values::releaseHoldMs, kInf,
         25.0f},
        {"inertia past its control", &CompressorTypeSettings::releaseInertia,
         &BandEngine::Values::releaseInertia, 7.5f, 7.5f},
        {"look-ahead past the loop's reach", &CompressorTypeSettings::lookaheadMs,
         &BandEngine::Values::lookaheadMs, kInf, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.settings.*c.field = c.set;
        rig.e().setBlock(256, 0, 48000.0f);
        rig.e().refresh(0);
        EXPECT_EQ(rig.e().values().*c.value, c.runs);
        rig.e().runKernel(0);
        for (int32_t i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(rig.band[i])) << i;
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
    EXPECT_NEAR(BandEngineState::continuousReleaseStep(rig.e()), 0.25f * r, 1e-8f);
    EXPECT_NEAR(BandEngineState::releaseTable(rig.e())[64 + 64], 0.75f * r, 1e-8f);
    EXPECT_EQ(rig.e().memberLabel(), 80);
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
                e.detectorRow(0)[i] = 3000.0f + 2000.0f * std::sin(0.01f * i);
                e.heldRow(0)[i] = e.detectorRow(0)[i];
                rig.band[i] = std::sin(0.05f * i);
            }
            BandEngineState::channels(e)[0].gain = 0.95f;
            BandEngineState::channels(e)[0].fastGain = BandEngineState::channels(e)[0].fastGainAtEntry = 1.0f;
            e.runKernel(0);
            return std::make_pair(e.memberLabel(),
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
        BandEngineState::channels(e)[0].gain = 0.50390625f;
        e.resetGainHistograms();
        e.runKernel(0);
        EXPECT_EQ(BandEngineState::channels(e)[0].gainHistogram[want[call]], 1u) << call;
    }
    struct Case {
        float stored, after;
    };
    const Case cases[] = {{0.0f, 1.0f},         {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                          {1e5f, 1.0f},         {1e-12f, 1.0f},
                          {99999.0f, 99999.0f}, {1e-11f, 1e-11f}};
    for (const Case& c : cases) {
        BandEngineState::channels(e)[0].gain = c.stored;
        e.runKernel(0);
        EXPECT_EQ(BandEngineState::channels(e)[0].gain, c.after) << c.stored;
        EXPECT_EQ(BandEngineState::channels(e)[0].appliedGainMeter.load(), 1.0f);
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
        BandEngineState::rawGain(e)[i] = raw[i];
        BandEngineState::backwardEnvelope(e)[i] = e.heldRow(0)[i] = 1.0f;
        rig.band[i] = 1.0f;
    }
    BandEngineState::values(e).slewSmoothing = 0;
    e.smoothGainEnvelope(0, 2, 1.0f, true);
    const float taps[] = {1, 0.5f, 1, 0.5f, 1, 1, 1};
    for (int32_t i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(rig.band[i], taps[i]) << i;

    // Slew over [1, 1, 0.5, 1, 1]: 0.50752819, 0.50375003, 0.5 toward the dip.
    e.setBlock(5, 0, 48000.0f);
    const float dip[] = {1, 1, 0.5f, 1, 1};
    for (int32_t i = 0; i < 5; ++i) {
        BandEngineState::rawGain(e)[i] = dip[i];
        rig.band[i] = 1.0f;
    }
    BandEngineState::values(e).slewSmoothing = 1;
    e.smoothGainEnvelope(0, 0, 1.0f, true);
    EXPECT_NEAR(rig.band[0], 0.50752819f, 1e-7f);
    EXPECT_NEAR(rig.band[1], 0.50375003f, 1e-7f);
    EXPECT_NEAR(rig.band[2], 0.5f, 1e-7f);
    EXPECT_NEAR(rig.band[3], 0.50375003f, 1e-7f);
    EXPECT_NEAR(rig.band[4], 0.50752819f, 1e-7f);
}

TEST(BandEngineKernel, LookaheadLimiterKeepsTheSampleLoopsBits)
{
    // The look-ahead limiter against its sample-by-sample form, bit for bit:
    // lengths around its spans and lanes, look-aheads past the block's end,
    // commit points inside, at the end of and before the block, a restarted
    // and a running meter, into a kept gain row and into the band signal.
    Rig rig;
    BandEngine& e = rig.e();
    rig.sub.limitLevel = 2500.0f;
    uint32_t seed = 12345u;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    struct Case {
        int32_t n;
        int32_t overlap;
        int32_t lookahead;
        bool restart;
    };
    const Case cases[] = {{1, 0, 0, true},         {5, 2, 3, false},     {63, 10, 96, true},
                          {64, 64, 1, false},      {65, 0, 64, false},   {130, 61, 7, true},
                          {4096, 2048, 96, false}, {4099, 1, 4200, true}};
    for (const Case& c : cases) {
        for (const bool kept : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "n " << c.n << " look-ahead " << c.lookahead << " kept " << kept);
            e.setBlock(c.n, c.overlap, 48000.0f);
            e.refresh(kept ? 1 : 0);
            BandEngineState::values(e).slewSmoothing = 0;
            BandEngine::Channel& st = BandEngineState::channels(e)[0];
            st.limiterGain = 0.4f + next();
            st.limiterMeter.store(0.5f + next());
            float* raw = BandEngineState::rawGain(e);
            float* back = BandEngineState::backwardEnvelope(e);
            float* held = e.heldRow(0);
            for (int32_t i = 0; i < c.n; ++i) {
                raw[i] = 0.1f + 1.2f * next();
                back[i] = 500.0f + 4000.0f * next();
                held[i] = sseMax(back[i], 300.0f + 4000.0f * next());
                rig.band[i] = 2.0f * next() - 1.0f;
            }
            // The sample loop.
            const float ceiling = BandEngineState::limiterCeiling(e);
            const float rise = BandEngineState::limiterRiseFactor(e);
            const int32_t commit = c.n - c.overlap;
            float L = st.limiterGain;
            float meter = st.limiterMeter.load();
            float committed = L;
            std::vector<float> want(rig.band.begin(), rig.band.begin() + c.n);
            for (int32_t j = 0; j < c.n; ++j) {
                if (j == commit) committed = L;
                const float g = sseMin(raw[j], raw[std::min(j + c.lookahead, c.n - 1)]);
                L = bandkernel::limiterStep(L, g, back[j], held[j], ceiling, rise);
                meter = c.restart ? sseMin(L, 1.0f) : sseMin(meter, L);
                if (kept)
                    want[j] = g * L;
                else
                    want[j] *= 1.5f * (g * L);
            }
            if (commit >= c.n && commit > 0) committed = L;
            if (kept)
                e.lookaheadLimit(0, c.lookahead, c.restart);
            else
                e.smoothGainEnvelope(0, c.lookahead, 1.5f, c.restart);
            const float* got = kept ? e.finalGainRow(0) : rig.band.data();
            for (int32_t j = 0; j < c.n; ++j)
                ASSERT_EQ(std::bit_cast<uint32_t>(want[j]), std::bit_cast<uint32_t>(got[j])) << j;
            EXPECT_EQ(std::bit_cast<uint32_t>(committed), std::bit_cast<uint32_t>(st.limiterGain));
            EXPECT_EQ(std::bit_cast<uint32_t>(meter), std::bit_cast<uint32_t>(st.limiterMeter.load()));
        }
    }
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
    EXPECT_NEAR(BandEngineState::continuousReleaseStep(e), 2.3988e-4f, 1e-7f);
    EXPECT_EQ(e.memberLabel(), 23);
    for (int32_t i = 0; i < 4224; ++i) {
        e.detectorRow(0)[i] = e.heldRow(0)[i] = 0.0f;
        rig.band[i] = 1.0f;
    }
    BandEngineState::channels(e)[0].gain = 0.5f;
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
        e.detectorRow(0)[i] = e.heldRow(0)[i] = 1e9f;
        rig.band[i] = 1.0f;
    }
    e.runKernel(0);
    EXPECT_GT(BandEngineState::channels(e)[0].gain, 0.0f);
    for (int32_t i = 0; i < 64; ++i) {
        ASSERT_TRUE(std::isfinite(rig.band[i]));
        ASSERT_GT(rig.band[i], 0.0f);
    }
}

// ---------------------------------------------------------------------
// Rows taken before the gain loop

TEST(BandEngineKernel, CurveAndGateRowsGiveTheScalarBits)
{
    // Tables of distinct entries, so that a wrong index or branch shows.
    std::vector<float> above(160), knee(160);
    for (size_t k = 0; k < above.size(); ++k) {
        above[k] = 0.9f - 0.004f * static_cast<float>(k) + 1e-5f * static_cast<float>(k * k % 7);
        knee[k] = 1.1f - 0.003f * static_cast<float>(k) - 1e-5f * static_cast<float>(k * k % 5);
    }
    const float kneeLow = 700.0f;
    const float kneeHigh = 1400.0f;
    const bandkernel::Curve curve{above.data(), knee.data(),         kneeLow,
                                  kneeHigh,     approxRcp(kneeHigh), 128.0f * 1000.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Below 1 and NaN (floored at 1), the knee's bounds and their
    // neighbours (just under the upper one the scaled position passes 128,
    // where the masked and the clamped index part), the knee, above it.
    std::vector<float> x = {-5.0f,
                            -0.0f,
                            nan,
                            0.5f,
                            1.0f,
                            kneeLow,
                            std::nextafter(kneeLow, 0.0f),
                            std::nextafter(kneeLow, inf),
                            kneeHigh,
                            std::nextafter(kneeHigh, 0.0f),
                            std::nextafter(std::nextafter(kneeHigh, 0.0f), 0.0f),
                            std::nextafter(kneeHigh, inf),
                            1000.0f,
                            1e6f,
                            3e38f,
                            inf};
    for (int32_t k = 0; k < 200; ++k) x.push_back(600.0f * std::exp(0.02f * static_cast<float>(k)));
    // Held levels: four equal to the last one taken reuse its value (the
    // fourth lane's, not the first's), then a change inside four.
    ASSERT_EQ(x.size() % 4, 0u);
    x.insert(x.end(), {2000.0f, 2100.0f, 2200.0f, 2300.0f, 2300.0f, 2300.0f, 2300.0f, 2300.0f, 900.0f, 900.0f,
                       900.0f,  900.0f,  900.0f,  900.0f,  900.0f,  300.0f,  0.0f,    0.0f,    0.0f,   0.0f});
    x.push_back(1234.5f);  // a tail of three after the last four
    x.push_back(800.0f);
    const int32_t n = static_cast<int32_t>(x.size());
    ASSERT_NE(n % 4, 0);
    std::vector<float> masked(n), clamped(n), gate(n);
    bandkernel::curveRow<true>(curve, x.data(), masked.data(), n);
    bandkernel::curveRow<false>(curve, x.data(), clamped.data(), n);
    bandkernel::gateRow(1.0f / 300.0f, x.data(), gate.data(), n);
    int32_t masksDiffer = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float v = sseMax(x[i], 1.0f);
        EXPECT_EQ(std::bit_cast<uint32_t>(curve.at<true>(v)), std::bit_cast<uint32_t>(masked[i])) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(curve.at<false>(v)), std::bit_cast<uint32_t>(clamped[i])) << i;
        EXPECT_EQ(std::bit_cast<uint32_t>(bandkernel::gateFactorOf(1.0f / 300.0f, x[i])),
                  std::bit_cast<uint32_t>(gate[i]))
            << i;
        masksDiffer += masked[i] != clamped[i];
    }
    EXPECT_GT(masksDiffer, 0);  // the two index forms were both reached
}

// The limiter envelopes of a row of held levels (a block peak) give the
// general loops' bits: back and peak rows over levels of one value with
// peak rows below, above and equal to it, zeros of both signs, decays that
// the short form must refuse (NaN, negative, infinite), a level that moves
// at either end, lengths with and without a tail of four, and a pair whose
// second run is not held.
TEST(BandEngineKernel, HeldLevelEnvelopesGiveTheGeneralLoopsBits)
{
    struct Run {
        int32_t n;
        const float* level;
        float* back;
        float* peak;
        float decay;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float level;
        float decay;
        int32_t n;
        int32_t moved;  // the index of a level 1.5 times the others (-1: none)
    };
    const Case cases[] = {{900.0f, 0.25f, 4096, -1},   {900.0f, 0.0f, 13, -1},      {0.0f, 0.25f, 64, -1},
                          {-0.0f, 0.25f, 64, -1},      {900.0f, nan, 64, -1},       {900.0f, -0.5f, 64, -1},
                          {900.0f, inf, 64, -1},       {900.0f, 0.25f, 1, -1},      {900.0f, 0.25f, 4096, 0},
                          {900.0f, 0.25f, 4096, 4095}, {900.0f, 0.25f, 4095, 4094}, {inf, 0.25f, 64, -1},
                          {3e38f, 1.0f, 7, -1}};
    for (const Case& k : cases) {
        std::vector<float> level(k.n, k.level);
        if (k.moved >= 0) level[k.moved] = 1.5f * k.level;
        std::vector<float> other(k.n);
        for (int32_t i = 0; i < k.n; ++i)
            other[i] = 500.0f + 400.0f * std::sin(0.01f * static_cast<float>(i));
        for (const bool pair : {false, true}) {
            // Back and peak rows: [0] [1] of the general loops, [2] [3] of
            // the passes; [4] to [7] the same for the pair's second run.
            std::vector<std::vector<float>> rows(8, std::vector<float>(k.n, -1.0f));
            for (int32_t i = 0; i < k.n; ++i) {
                rows[1][i] = rows[3][i] = (i % 3 == 0)   ? 1.2f * k.level
                                          : (i % 3 == 1) ? 0.8f * k.level
                                                         : k.level;
                rows[5][i] = rows[7][i] = 0.9f * other[i];
            }
            auto runOf = [&](const std::vector<float>& l, int32_t r) {
                return Run{k.n, l.data(), rows[r].data(), rows[r + 1].data(), k.decay};
            };
            Run a = runOf(level, 0), b = runOf(level, 2), c = runOf(other, 4), d = runOf(other, 6);
            if (pair) {
                bandkernel::envelopeLoops(a, c);
                bandkernel::envelopePasses(b, d);
            } else {
                bandkernel::envelopeLoops(a);
                bandkernel::envelopePasses(b);
            }
            for (const int32_t r : {0, 1, 4, 5})
                for (int32_t i = 0; i < k.n; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(rows[r][i]), std::bit_cast<uint32_t>(rows[r + 2][i]))
                        << k.level << " " << k.decay << " " << k.n << " " << k.moved << " pair " << pair
                        << " row " << r << " " << i;
        }
    }
}

// The block peak four or eight lanes at a time gives the sample loop's bits: the
// peak in each lane and in the tail, NaNs before and after it, levels all
// zeros of either sign or below 0 (+0 then), infinity, and short rows.
TEST(BandEngineKernel, BlockPeakGivesTheSampleLoopsBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<std::vector<float>> rows = {
        {},
        {-0.0f},
        {-0.0f, -0.0f, -0.0f, -0.0f, -0.0f},
        {-3.0f, -1.0f, -2.0f, -5.0f, -4.0f, -6.0f},
        {nan, 2.0f, nan, 1.0f, 3.0f, nan, 0.5f},
        {1.0f, nan, nan, nan, nan, nan},
        {0.0f, -0.0f, inf, 7.0f, nan},
        {5.0f, 4.0f, 3.0f},
    };
    for (int32_t at = 0; at < 11; ++at) {  // the peak in each lane, and in a tail of three
        std::vector<float> x(11);
        for (int32_t i = 0; i < 11; ++i) x[i] = 100.0f + static_cast<float>(i % 4);
        x[at] = 1000.0f;
        rows.push_back(x);
    }
    // Rows long enough for eight lanes: the peak at each place of 39 values
    // (four lanes of eight and a tail), and NaNs, signed zeros and negative
    // values spread over 4,096.
    for (int32_t at = 0; at < 39; ++at) {
        std::vector<float> x(39);
        for (int32_t i = 0; i < 39; ++i) x[i] = 100.0f + static_cast<float>(i % 8);
        x[at] = 1000.0f;
        rows.push_back(x);
    }
    for (const float fill : {-0.0f, 0.0f, -1.0f, 2.0f}) {
        std::vector<float> x(4096, fill);
        for (int32_t i = 3; i < 4096; i += 97) x[i] = nan;
        for (int32_t i = 5; i < 4096; i += 61) x[i] = -0.0f;
        rows.push_back(x);
        x[4095] = 3.0f;
        rows.push_back(x);
    }
    // A NaN after the peak in its lane, smaller values after that (a lane
    // fold that let the NaN in would lose the peak).
    std::vector<float> late(4096, 1.0f);
    late[10] = 9.0f;
    late[18] = nan;
    rows.push_back(late);
    for (const std::vector<float>& x : rows) {
        float peak = 0.0f;
        for (const float v : x) peak = sseMax(v, peak);
        const float got = BandEngine::blockPeakOf(x.data(), static_cast<int32_t>(x.size()));
        EXPECT_EQ(std::bit_cast<uint32_t>(peak), std::bit_cast<uint32_t>(got)) << x.size();
    }
}

// The channels' level link, four and eight samples a step, gives sseMax's
// bits in all four rows: NaN in either channel, zeros of both signs in
// either order, infinities, subnormals, lengths around the lanes' edges.
TEST(BandEngineKernel, LevelLinkGivesSseMaxBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float awkward[] = {nan, -0.0f, 0.0f, inf, -inf, 1e-42f, 3.0f, -2.0f};
    for (const bool wide : {false, true}) {
        for (int32_t n : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 4096}) {
            SCOPED_TRACE(testing::Message() << (wide ? "wide " : "four ") << n);
            std::vector<float> a(n + 1), b(n + 1);
            for (int32_t i = 0; i <= n; ++i) {
                a[i] = awkward[i % 8];
                b[i] = awkward[(i / 8 + 3 * i) % 8];
            }
            std::vector<float> want(n + 1);
            for (int32_t i = 0; i < n; ++i) want[i] = sseMax(a[i], b[i]);
            want[n] = a[n];
            const float bn = b[n];
            std::vector<float> pa(n + 1, 5.0f), pb(n + 1, 5.0f);
            BandEngine::linkLevelRows(a.data(), b.data(), pa.data(), pb.data(), n, wide);
            for (const std::vector<float>* row : {&a, &b, &pa, &pb})
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(want[i]), std::bit_cast<uint32_t>((*row)[i])) << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(want[n]), std::bit_cast<uint32_t>(a[n]));  // past the end: kept
            EXPECT_EQ(std::bit_cast<uint32_t>(bn), std::bit_cast<uint32_t>(b[n]));
            EXPECT_EQ(5.0f, pa[n]);
        }
    }
}

// Every member that can take its rows before the loop (no feedback, a
// release target), alone and beside a second band, gives the per-sample
// look-ups' bits over blocks that carry their state.
TEST(BandEngineKernel, GainLoopTablesKeepTheSampleLoopsBits)
{
    auto run = [](const BandKernelRow& row, int32_t trial, bool tables, bool pair) {
        const bool before = bandkernel::useGainLoopTables(tables);
        Rig rigs[2];
        for (int32_t r = 0; r < 2; ++r) {
            Rig& rig = rigs[r];
            rig.sub.threshold = r == 0 ? 1000.0f : 1600.0f;
            rig.settings.continuousRelease = row.release == SelectorClass::Zero ? 0.0f : 0.4f;
            rig.settings.fastAttackOn = row.fastAttack;
            rig.settings.releaseTargetBlend = row.releaseBlend ? 0.3f : 0.0f;
            rig.settings.releaseCurveWeight = row.releaseBlend ? 0.7f : 1.0f;
            rig.sub.limitBeforeCompress = row.limitBeforeCompress;
            rig.settings.lookaheadMs = row.deferGain && trial == 0 ? 1.0f : 0.0f;
            rig.settings.slewSmoothing = row.deferGain && trial == 2;
        }
        std::vector<float> out;
        for (int32_t k = 0; k < 3; ++k) {
            for (int32_t r = 0; r < 2; ++r) {
                BandEngine& e = rigs[r].e();
                e.setBlock(4224 - 7 * k, 1000, 48000.0f);
                e.refresh(row.deferGain && trial == 1 ? 1 : 0);
                for (int32_t i = 0; i < 4224; ++i) {
                    const int32_t t = i + 977 * k + 131 * r;
                    const float burst = (t / 300) % 3 == 0 ? 8000.0f : 400.0f;
                    e.detectorRow(0)[i] = burst * (0.5f + 0.5f * std::sin(0.013f * static_cast<float>(t)));
                    e.heldRow(0)[i] = 0.6f * e.detectorRow(0)[i];
                    rigs[r].band[i] = std::sin(0.05f * static_cast<float>(t));
                }
            }
            if (pair)
                rigs[0].e().runKernelWith(rigs[1].e(), 0);
            else
                rigs[0].e().runKernel(0);
            for (int32_t r = 0; r < (pair ? 2 : 1); ++r) {
                BandEngine& e = rigs[r].e();
                out.insert(out.end(), rigs[r].band.begin(), rigs[r].band.begin() + 4224);
                out.insert(out.end(), e.finalGainRow(0), e.finalGainRow(0) + 4224);
                const auto& st = BandEngineState::channels(e)[0];
                out.insert(out.end(), {st.gain, st.fastGain, st.releaseRamp, st.releaseIntegral,
                                       st.fastReleaseRamp, st.fastReleaseIntegral, st.limiterGain,
                                       st.burstHold, st.limiterMeter.load(), st.appliedGainMeter.load()});
            }
        }
        bandkernel::useGainLoopTables(before);
        return out;
    };
    int32_t members = 0;
    for (const BandKernelRow& row : kBandKernelTable) {
        if (!row.built || row.feedback != SelectorClass::Zero || row.release == SelectorClass::One) continue;
        ++members;
        for (int32_t trial = 0; trial < (row.deferGain ? 3 : 1); ++trial) {
            for (const bool pair : {false, true}) {
                const std::vector<float> a = run(row, trial, true, pair);
                const std::vector<float> b = run(row, trial, false, pair);
                ASSERT_EQ(a.size(), b.size());
                for (size_t i = 0; i < a.size(); ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(a[i]), std::bit_cast<uint32_t>(b[i]))
                        << "k" << row.label << " trial " << trial << " pair " << pair << " at " << i;
            }
        }
    }
    EXPECT_GT(members, 8);
}

}  // namespace
}  // namespace velorin
