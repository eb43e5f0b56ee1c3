// The design-B loops of the peak and default cells against a reference
// written step by step from the loop's description (double precision,
// plain code, no specialisation), the frame's commit and save rules, and the dispatch
// table: which slot a call reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "dynamics/EngineMath.h"
#include "dynamics/kernels/BandGainKernelB.h"
#include "dynamics/kernels/KernelDispatch.h"
#include "dynamics/kernels/KernelSlotTable.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/BandKernelReference.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin {

using namespace enginetest;

namespace {

template <KeyB K>
void compareWithReference(bool depthScaled, bool pull)
{
    SCOPED_TRACE(testing::Message() << (K.d == DetectionCell::Peak ? "peak" : "default") << " shaping "
                                    << K.shaping << " gate " << K.gate << " cap " << K.levelCap << " depth "
                                    << depthScaled << " pull " << pull);
    EngineRig rig(64);
    rig.sub->ratio = 4.0f;
    rig.settings->feedbackSquared = 1;  // the two curve tables differ
    rig.prepare();
    AgcEngine& e = *rig.engine;
    std::mt19937 rng(1234);
    liven(e, rng);
    AgcEngineState::releaseOptionCopy(e) = depthScaled ? 1 : 0;
    AgcEngineState::gateRatesActive(e) = pull ? 1 : 0;
    std::vector<float> gains(2 * kRow, -1.0f);
    AgcEngineState::bandGainBuffers(e)[0] = gains.data();

    const RefOptions o{K, depthScaled, pull};
    Reference ref;
    ref.committed.gain = AgcEngineState::gainState(e)[0][1];
    for (int32_t s = 0; s < kDesignBSlots; ++s)
        ref.committed.slot[s] = AgcEngineState::committedState(e)[0][1][s];
    ref.running = ref.committed;

    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> levels(2 * kRow);
    std::vector<float> side(kRow);
    std::vector<double> expected(kRow);
    const int32_t n = 256;
    for (int32_t block = 0; block < 8; ++block) {
        // Loud and quiet stretches, a side input that sometimes stops the release.
        const float loud = block % 2 ? 6000.0f : 1500.0f;
        for (int32_t i = 0; i < n; ++i) {
            levels[kRow + i] = loud * (0.2f + u(rng)) * (i % 50 < 25 ? 1.0f : 0.1f);
            side[i] = u(rng) < 0.1f ? 0.0f : 1.0f;
        }
        BandGainKernelB<K, ExactKernelMath>::run(e, levels.data(), 1, side.data(), 0, n, 0.7f, 0, 0);
        ref.call(e, o, levels.data() + kRow, side.data(), 0, n, 0.7, 0, 0, expected);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_NEAR(gains[kRow + i], expected[i], 1e-5 * std::max(1.0, std::fabs(expected[i])))
                << block << " " << i;
        EXPECT_NEAR(AgcEngineState::gainState(e)[0][1], ref.committed.gain, 1e-4 * ref.committed.gain);
        EXPECT_NEAR(AgcEngineState::gainStateEnd(e)[0][1], ref.running.gain, 1e-4 * ref.running.gain);
        EXPECT_NEAR(AgcEngineState::unityFactor(e)[0][1], ref.unity, 1e-6);
    }
    EXPECT_EQ(gains[0], -1.0f);  // the other channel's half is not touched
    float lowest = 1.0f;
    for (int32_t i = 0; i < n; ++i) lowest = std::min(lowest, gains[kRow + i]);
    EXPECT_LT(lowest, 0.999f);  // the loop did move the gain
}

template <DetectionCell D, bool Shaping, bool Gate, bool Cap>
void compareAllOptions()
{
    constexpr KeyB k = optionKey<D, Shaping, Gate, Cap>();
    for (bool depth : {false, true})
        for (bool pull : {false, true}) compareWithReference<k>(depth, pull);
}

}  // namespace

TEST(BandGainKernelB, PeakAndDefaultMatchTheReference)
{
    compareAllOptions<DetectionCell::Peak, true, true, true>();
    compareAllOptions<DetectionCell::Peak, true, true, false>();
    compareAllOptions<DetectionCell::Peak, true, false, true>();
    compareAllOptions<DetectionCell::Peak, true, false, false>();
    compareAllOptions<DetectionCell::Peak, false, true, true>();
    compareAllOptions<DetectionCell::Peak, false, true, false>();
    compareAllOptions<DetectionCell::Peak, false, false, true>();
    compareAllOptions<DetectionCell::Peak, false, false, false>();
    compareAllOptions<DetectionCell::Default, true, true, true>();
    compareAllOptions<DetectionCell::Default, true, true, false>();
    compareAllOptions<DetectionCell::Default, true, false, true>();
    compareAllOptions<DetectionCell::Default, true, false, false>();
    compareAllOptions<DetectionCell::Default, false, true, true>();
    compareAllOptions<DetectionCell::Default, false, true, false>();
    compareAllOptions<DetectionCell::Default, false, false, true>();
    compareAllOptions<DetectionCell::Default, false, false, false>();
}

namespace {

constexpr KeyB kPeakGate = [] {
    KeyB k;
    k.d = DetectionCell::Peak;
    k.shaping = true;
    k.gate = true;
    return k;
}();

using PeakKernel = BandGainKernelB<kPeakGate>;

struct KernelRig {
    KernelRig()
    {
        rig.prepare();
        std::mt19937 rng(99);
        liven(*rig.engine, rng);
        AgcEngineState::bandGainBuffers(*rig.engine)[0] = gains.data();
        for (int32_t i = 0; i < kRow; ++i) {
            levels[i] = 3000.0f * (1.0f + std::sin(0.05f * static_cast<float>(i)));
            side[i] = 1.0f;
        }
    }
    void call(int32_t a, int32_t b)
    {
        PeakKernel::run(*rig.engine, levels.data(), 0, side.data(), a, b, 1.0f, 0, 0);
    }
    std::vector<float> record(bool committed) const
    {
        const float* r = committed ? AgcEngineState::committedState(*rig.engine)[0][0]
                                   : AgcEngineState::endState(*rig.engine)[0][0];
        return std::vector<float>(r, r + kDesignBSlots);
    }

    EngineRig rig{64};
    std::vector<float> gains = std::vector<float>(2 * kRow, -1.0f);
    std::vector<float> levels = std::vector<float>(2 * kRow);
    std::vector<float> side = std::vector<float>(kRow);
};

}  // namespace

TEST(BandGainKernelB, ASplitCallEqualsOneCall)
{
    KernelRig one;
    KernelRig two;
    for (int32_t cut : {100, 160, 200}) {
        SCOPED_TRACE(cut);
        one.call(0, 256);
        two.call(0, cut);
        two.call(cut, 256);
        for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(one.gains[i], two.gains[i]) << i;
        EXPECT_EQ(one.record(true), two.record(true));
        EXPECT_EQ(one.record(false), two.record(false));
        EXPECT_EQ(AgcEngineState::gainState(*one.rig.engine)[0][0],
                  AgcEngineState::gainState(*two.rig.engine)[0][0]);
        EXPECT_EQ(AgcEngineState::gainStateEnd(*one.rig.engine)[0][0],
                  AgcEngineState::gainStateEnd(*two.rig.engine)[0][0]);
    }
}

TEST(BandGainKernelB, APairCallEqualsTwoChannelCalls)
{
    KernelRig single;
    KernelRig pair;
    for (KernelRig* k : {&single, &pair}) {
        for (int32_t i = 0; i < kRow; ++i)
            k->levels[kRow + i] = 5000.0f * (1.0f + std::cos(0.031f * static_cast<float>(i)));
        AgcEngineState::gainState(*k->rig.engine)[0][1] = 2500.0f;
    }
    for (int32_t block = 0; block < 3; ++block) {
        single.call(0, 256);
        PeakKernel::run(*single.rig.engine, single.levels.data(), 1, single.side.data(), 0, 256, 1.0f, 0, 0);
        PeakKernel::runPair(*pair.rig.engine, pair.levels.data(), pair.side.data(), 0, 256, 1.0f, 0, 0);
        EXPECT_EQ(single.gains, pair.gains);
        for (int32_t c = 0; c < 2; ++c) {
            const AgcEngine& a = *single.rig.engine;
            const AgcEngine& b = *pair.rig.engine;
            EXPECT_EQ(AgcEngineState::gainState(a)[0][c], AgcEngineState::gainState(b)[0][c]);
            EXPECT_EQ(AgcEngineState::gainStateEnd(a)[0][c], AgcEngineState::gainStateEnd(b)[0][c]);
            EXPECT_EQ(AgcEngineState::unityFactor(a)[0][c], AgcEngineState::unityFactor(b)[0][c]);
            EXPECT_EQ(std::memcmp(AgcEngineState::committedState(a)[0][c],
                                  AgcEngineState::committedState(b)[0][c],
                                  sizeof AgcEngineState::committedState(a)[0][c]),
                      0);
            EXPECT_EQ(std::memcmp(AgcEngineState::endState(a)[0][c], AgcEngineState::endState(b)[0][c],
                                  sizeof AgcEngineState::endState(a)[0][c]),
                      0);
        }
    }
}

namespace {

// Both channels of a pair call (the linear members without speed limits or
// exponential release run them as SSE lanes) against the two
// channels called one after the other, bit for bit: gains, both state
// records, envelopes and unity factors, over blocks split at the commit
// position, with levels that reach zero, the table's end, infinity and NaN.
// curveScale, when given, replaces the band's curve scale (the table
// position is curveScale / envelope).
// unitSide: the side input is the engines' neutral row of ones itself.
// beforeBlock, when given, changes both engines before each block's calls.
template <KeyB K>
void pairEqualsSingles(bool depthScaled, bool pull, std::optional<float> curveScale = std::nullopt,
                       bool unitSide = false, const std::function<void(AgcEngine&)>& beforeBlock = {})
{
    SCOPED_TRACE(testing::Message() << (K.d == DetectionCell::Peak ? "peak" : "default") << " shaping "
                                    << K.shaping << " gate " << K.gate << " cap " << K.levelCap << " depth "
                                    << depthScaled << " pull " << pull << " curve scale "
                                    << curveScale.value_or(0.0f) << " unit side " << unitSide);
    struct Side {
        EngineRig rig{64};
        std::vector<float> gains = std::vector<float>(2 * kRow, -1.0f);
    } single, pair;
    for (Side* s : {&single, &pair}) {
        s->rig.prepare();
        std::mt19937 rng(7);
        liven(*s->rig.engine, rng);
        AgcEngine& e = *s->rig.engine;
        AgcEngineState::releaseOptionCopy(e) = depthScaled ? 1 : 0;
        AgcEngineState::gateRatesActive(e) = pull ? 1 : 0;
        AgcEngineState::bandGainBuffers(e)[0] = s->gains.data();
        AgcEngineState::gainState(e)[0][1] = 2500.0f;
        AgcEngineState::commitPos(e) = 97;
        if (curveScale) AgcEngineState::thresholdTimesN(e)[0] = *curveScale;
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> levels(2 * kRow);
    std::vector<float> side(kRow);
    const float odd[] = {0.0f, 1e-30f, 3e9f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    using Kernel = BandGainKernelB<K>;
    for (int32_t block = 0; block < 6; ++block) {
        const float loud = block % 2 ? 8000.0f : 1200.0f;
        for (int32_t i = 0; i < 2 * kRow; ++i)
            levels[i] = loud * (0.1f + u(rng)) * (i % 40 < 20 ? 1.0f : 0.05f);
        for (int32_t i = 0; i < kRow; ++i) side[i] = u(rng) < 0.1f ? 0.0f : 1.0f;
        // The odd levels only in the last block: a NaN stays in the state.
        if (block == 5)
            for (int32_t i = 0; i < 5; ++i) levels[kRow + 150 + 9 * i] = odd[i];
        const int32_t a = block % 3 == 2 ? 64 : 0;
        const int32_t b = 256;
        const float* sideRow = unitSide ? engine::kUnitSideInput.data() : side.data();
        if (beforeBlock) {
            beforeBlock(*single.rig.engine);
            beforeBlock(*pair.rig.engine);
        }
        for (int32_t c = 0; c < 2; ++c)
            Kernel::run(*single.rig.engine, levels.data(), c, sideRow, a, b, 1.0f, 0, 0);
        Kernel::runPair(*pair.rig.engine, levels.data(), sideRow, a, b, 1.0f, 0, 0);
        ASSERT_TRUE(sameRows(single.gains.data(), pair.gains.data(), 2 * kRow)) << block;
        const AgcEngine& x = *single.rig.engine;
        const AgcEngine& y = *pair.rig.engine;
        for (int32_t c = 0; c < 2; ++c) {
            EXPECT_TRUE(sameValue(AgcEngineState::gainState(x)[0][c], AgcEngineState::gainState(y)[0][c]));
            EXPECT_TRUE(
                sameValue(AgcEngineState::gainStateEnd(x)[0][c], AgcEngineState::gainStateEnd(y)[0][c]));
            EXPECT_TRUE(
                sameValue(AgcEngineState::unityFactor(x)[0][c], AgcEngineState::unityFactor(y)[0][c]));
            EXPECT_TRUE(sameRows(AgcEngineState::committedState(x)[0][c],
                                 AgcEngineState::committedState(y)[0][c], AgcEngine::kStateFloats))
                << block << c;
            EXPECT_TRUE(sameRows(AgcEngineState::endState(x)[0][c], AgcEngineState::endState(y)[0][c],
                                 AgcEngine::kStateFloats))
                << block << c;
        }
    }
}

template <DetectionCell D, bool Shaping, bool Gate, bool Cap>
void pairEqualsSinglesAllOptions()
{
    constexpr KeyB k = optionKey<D, Shaping, Gate, Cap>();
    static_assert(BandGainKernelB<k>::kLanes);
    for (bool depth : {false, true})
        for (bool pull : {false, true})
            for (bool unitSide : {false, true}) pairEqualsSingles<k>(depth, pull, std::nullopt, unitSide);
}

template <DetectionCell D, bool Shaping>
void pairEqualsSinglesGateAndCap()
{
    pairEqualsSinglesAllOptions<D, Shaping, true, false>();
    pairEqualsSinglesAllOptions<D, Shaping, true, true>();
    pairEqualsSinglesAllOptions<D, Shaping, false, false>();
    pairEqualsSinglesAllOptions<D, Shaping, false, true>();
}

}  // namespace

// Runs a check with the lane loop's VEX-encoded build (where the processor
// has AVX) and then with its plain SSE build, and switches the VEX build
// back on after it.
template <class Check>
void inBothLaneBuilds(Check check)
{
    for (bool vex : {true, false}) {
        SCOPED_TRACE(vex ? "VEX build" : "SSE build");
        designBVexLanesOn = vex;
        check();
    }
    designBVexLanesOn = true;
}

TEST(BandGainKernelB, TheLanePairEqualsTwoChannelCallsBitForBit)
{
    inBothLaneBuilds([] {
        pairEqualsSinglesGateAndCap<DetectionCell::Peak, false>();
        pairEqualsSinglesGateAndCap<DetectionCell::Peak, true>();
        pairEqualsSinglesGateAndCap<DetectionCell::Default, false>();
        pairEqualsSinglesGateAndCap<DetectionCell::Default, true>();
    });
}

TEST(BandGainKernelB, TheLanePairReadsTheCurveEdgesAsTwoChannelCalls)
{
    // Table positions that sweep across entry 2048 and across 2^31, and
    // ones that are negative, -0, NaN or infinite throughout.
    constexpr KeyB gate = optionKey<DetectionCell::Default, false, true, false>();
    constexpr KeyB shaped = optionKey<DetectionCell::Peak, true, false, true>();
    const float inf = std::numeric_limits<float>::infinity();
    inBothLaneBuilds([&] {
        for (float scale :
             {2048.0f * 1500.0f, 3e12f, -1e6f, -0.0f, std::numeric_limits<float>::quiet_NaN(), inf}) {
            pairEqualsSingles<gate>(false, false, scale);
            pairEqualsSingles<shaped>(true, false, scale);
        }
    });
}

TEST(BandGainKernelB, TheLanePairTakesUncheckedTablePositionsOnlyWhereTheyStayInRange)
{
    // Level floors, curve scales and envelopes at the start of the calls
    // (the ones at 64 start from the saved end envelope as it is) on either
    // side of what lets the lane loop leave out the table position's
    // select: a position outside [0, 2^31) must still count as 2049.
    struct Case {
        const char* what;
        float floor, scale, start;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"in range at the edges", 1.0f, 1073741824.0f, 1.0f},
        {"scale above floor x 2^30", 1.0f, 3e9f, 1.0f},
        {"negative scale", 900.0f, -1e6f, 2500.0f},
        {"start below the floor", 900.0f, 64.0f * 2000.0f, -100.0f},
        {"start at zero", 900.0f, 64.0f * 2000.0f, 0.0f},
        {"floor zero", 0.0f, 64.0f * 2000.0f, 0.0f},
        {"subnormal floor", 1e-40f, 64.0f * 2000.0f, 1e-40f},
        {"negative floor", -5.0f, 64.0f * 2000.0f, -5.0f},
        {"NaN floor", nan, 64.0f * 2000.0f, 2500.0f},
    };
    constexpr KeyB gate = optionKey<DetectionCell::Default, false, true, false>();
    constexpr KeyB shaped = optionKey<DetectionCell::Peak, true, false, true>();
    inBothLaneBuilds([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            auto set = [&](AgcEngine& e) {
                AgcEngineState::bandThreshold(e)[0] = c.floor;
                AgcEngineState::thresholdTimesN(e)[0] = c.scale;
                for (int32_t ch = 0; ch < 2; ++ch)
                    AgcEngineState::gainState(e)[0][ch] = AgcEngineState::gainStateEnd(e)[0][ch] = c.start;
            };
            for (bool unitSide : {false, true}) {
                pairEqualsSingles<gate>(false, false, std::nullopt, unitSide, set);
                pairEqualsSingles<shaped>(true, false, std::nullopt, unitSide, set);
            }
        }
    });
}

TEST(BandGainKernelB, CommitAndSaveRules)
{
    struct Case {
        int32_t a;
        int32_t b;
        bool commits;
        bool saves;  // the record goes to the end state
    };
    const Case cases[] = {
        {0, 256, true, true},     // the commit position inside the stretch
        {0, 160, true, true},     // the stretch ends at the commit position
        {160, 160, true, true},   // an empty stretch at the commit position
        {0, 100, false, true},    // does not reach it
        {170, 256, false, true},  // starts behind it
        {0, 0, false, false},     // an empty stretch at 0: only the envelope is saved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ".." << c.b);
        KernelRig k;
        AgcEngine& e = *k.rig.engine;
        k.call(0, 256);  // something in both state sets
        const std::vector<float> committedBefore = k.record(true);
        const float committedGain = AgcEngineState::gainState(e)[0][0];
        std::fill(AgcEngineState::endState(e)[0][0], AgcEngineState::endState(e)[0][0] + kDesignBSlots, 7.0f);
        AgcEngineState::gainStateEnd(e)[0][0] = 1234.0f;
        if (c.a > 0)
            std::copy(committedBefore.begin(), committedBefore.end(), AgcEngineState::endState(e)[0][0]);
        k.gains[0] = -1.0f;
        k.call(c.a, c.b);
        if (c.a == c.b) {
            EXPECT_EQ(k.gains[0], -1.0f);
        }
        EXPECT_EQ(k.record(true) != committedBefore || AgcEngineState::gainState(e)[0][0] != committedGain,
                  c.commits);
        if (c.saves)
            EXPECT_NE(k.record(false), std::vector<float>(kDesignBSlots, 7.0f));
        else
            EXPECT_EQ(k.record(false), std::vector<float>(kDesignBSlots, 7.0f));
        if (c.a < c.b || c.a == 0) {
            EXPECT_NE(AgcEngineState::gainStateEnd(e)[0][0], 1234.0f);
        }
        if (c.b == AgcEngineState::commitPos(e) && c.a < c.b) {
            EXPECT_EQ(k.record(true), k.record(false));
            EXPECT_EQ(AgcEngineState::gainState(e)[0][0], AgcEngineState::gainStateEnd(e)[0][0]);
        }
    }
}

TEST(BandGainKernelB, SavedEnvelopeStart)
{
    struct Case {
        float saved;
        bool continuing;
        float start;  // NAN: the band's threshold
    };
    const float floor = 900.0f;
    const Case cases[] = {
        {5e27f, false, 4096.0f}, {INFINITY, false, 4096.0f},  {NAN, false, 4096.0f},
        {NAN, true, 4096.0f},    {-3.95e27f, true, -3.9e27f}, {-3.95e27f, false, floor},
        {100.0f, false, floor},  {100.0f, true, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saved << (c.continuing ? " continuing" : " starting"));
        KernelRig k;
        AgcEngine& e = *k.rig.engine;
        // An empty stretch stores the envelope it started from.
        const int32_t at = c.continuing ? 5 : 0;
        (c.continuing ? AgcEngineState::gainStateEnd(e) : AgcEngineState::gainState(e))[0][0] = c.saved;
        k.call(at, at);
        EXPECT_EQ(AgcEngineState::gainStateEnd(e)[0][0], c.start);
    }
}

TEST(BandGainKernelB, CurvePositionAboveTheTable)
{
    struct Case {
        float position;
        float weight2048;  // weights of entries 2048 and 2049
    };
    // A quarter above 2048; 2050.5 and 1e9 keep the fraction with entry 2048;
    // a position beyond 2^31 counts as 2049.
    for (const Case& c : {Case{2048.25f, 0.75f}, Case{2050.5f, 0.5f}, Case{3e9f, 1.0f}}) {
        SCOPED_TRACE(c.position);
        KernelRig k;
        AgcEngine& e = *k.rig.engine;
        AgcEngineState::curvePowTable(e)[2048] = 0.5f;
        AgcEngineState::curvePowTable(e)[2049] = 0.25f;
        AgcEngineState::windowRatio(e)[0] = AgcEngineState::windowRatioInv(e)[0] = 1.0f;
        AgcEngineState::bandThreshold(e)[0] = 1024.0f;
        AgcEngineState::gainState(e)[0][0] = 1024.0f;
        AgcEngineState::thresholdTimesN(e)[0] = c.position * 1024.0f;
        AgcEngineState::committedState(e)[0][0][kSmoothGain] = 1.0f;
        std::fill(k.levels.begin(), k.levels.end(), 0.0f);
        std::fill(k.side.begin(), k.side.end(), 0.0f);
        BandGainKernelB<kPeakGate, ExactKernelMath>::run(e, k.levels.data(), 0, k.side.data(), 0, 1, 1.0f, 0,
                                                         0);
        EXPECT_FLOAT_EQ(k.gains[0], 0.5f * c.weight2048 + 0.25f * (1.0f - c.weight2048));
    }
}

TEST(BandGainKernelB, MomentumRulesOfThePeakAndDefaultCells)
{
    // A rising level while the carried step is negative: the peak cell drops
    // the negative momentum, the default cell carries it on.
    constexpr KeyB peak = [] {
        KeyB k;
        k.d = DetectionCell::Peak;
        return k;
    }();
    constexpr KeyB fallback = [] {
        KeyB k;
        k.d = DetectionCell::Default;
        return k;
    }();
    for (bool isPeak : {true, false}) {
        SCOPED_TRACE(isPeak);
        KernelRig k;
        AgcEngine& e = *k.rig.engine;
        AgcEngineState::feedbackAmount(e) = 0.0f;
        AgcEngineState::gainState(e)[0][0] = 2000.0f;
        AgcEngineState::committedState(e)[0][0][kLastStep] = -400.0f;
        k.levels[0] = 2500.0f;
        if (isPeak)
            BandGainKernelB<peak, ExactKernelMath>::run(e, k.levels.data(), 0, k.side.data(), 0, 1, 1.0f, 0,
                                                        0);
        else
            BandGainKernelB<fallback, ExactKernelMath>::run(e, k.levels.data(), 0, k.side.data(), 0, 1, 1.0f,
                                                            0, 0);
        const float expected = isPeak ? 500.0f : 500.0f - 400.0f * AgcEngineState::releaseDecay(e)[0];
        EXPECT_FLOAT_EQ(AgcEngineState::endState(e)[0][0][kLastStep], expected);
    }
    // A fall with no momentum behind it and a hold blend of 0.5 is halved.
    KernelRig k;
    AgcEngine& e = *k.rig.engine;
    AgcEngineState::feedbackAmount(e) = 0.0f;
    AgcEngineState::peakPair(e)[0] = AgcEngineState::peakPair(e)[1] = 0.0f;
    AgcEngineState::attackStartFactor(e) = 0.0f;
    AgcEngineState::holdCoefWork(e)[0] = 0.5f;
    AgcEngineState::gainState(e)[0][0] = 2000.0f;
    AgcEngineState::committedState(e)[0][0][kLastStep] = 0.0f;
    k.levels[0] = 1000.0f;
    PeakKernel::run(e, k.levels.data(), 0, k.side.data(), 0, 1, 1.0f, 0, 0);
    EXPECT_FLOAT_EQ(AgcEngineState::endState(e)[0][0][kLastStep], -500.0f);
    // With side input 0 there is no release at all.
    std::fill(k.side.begin(), k.side.end(), 0.0f);
    AgcEngineState::gainState(e)[0][0] = 2000.0f;
    PeakKernel::run(e, k.levels.data(), 0, k.side.data(), 0, 64, 1.0f, 0, 0);
    EXPECT_GE(AgcEngineState::gainStateEnd(e)[0][0], 2000.0f);
}

TEST(BandGainKernelB, DepthScaledReleaseAboveUnityGain)
{
    // A curve gain above 1 leaves no release to scale (and no NaN).
    KernelRig k;
    AgcEngine& e = *k.rig.engine;
    AgcEngineState::releaseOptionCopy(e) = 1;
    std::fill(AgcEngineState::curvePowTable(e), AgcEngineState::curvePowTable(e) + AgcEngine::kCurveSlots,
              1.5f);
    AgcEngineState::committedState(e)[0][0][kLastCurvePow] = 1.5f;
    AgcEngineState::gainState(e)[0][0] = 4000.0f;
    std::fill(k.levels.begin(), k.levels.end(), 1000.0f);  // far below the envelope
    k.call(0, 64);
    EXPECT_EQ(AgcEngineState::gainStateEnd(e)[0][0], 4000.0f);
    for (float v : k.record(false)) EXPECT_FALSE(std::isnan(v));
}

TEST(BandGainKernelB, OutputCap)
{
    for (uint8_t unity : {1, 0}) {
        SCOPED_TRACE(int(unity));
        KernelRig k;
        AgcEngine& e = *k.rig.engine;
        AgcEngineState::settings(e)->windowPerBand = unity;
        AgcEngineState::windowRatio(e)[0] = 2.0f;
        AgcEngineState::windowRatioInv(e)[0] = 0.5f;
        std::fill(AgcEngineState::curvePowTable(e), AgcEngineState::curvePowTable(e) + AgcEngine::kCurveSlots,
                  3.0f);
        k.call(0, 256);
        const float cap = unity ? 1.0f : 2.0f;
        for (int32_t i = 0; i < 256; ++i) ASSERT_LE(k.gains[i], cap);
        EXPECT_EQ(k.gains[255], cap);
    }
}

// ---- The dispatch table ----

namespace {

int32_t slotOf(AgcEngine& e, int32_t band = 0, float speed = 1.0f)
{
    return dispatchSlot(e, band, band, speed);
}

}  // namespace

TEST(KernelDispatch, SlotSelection)
{
    EngineRig rig;
    rig.prepare();
    AgcEngine& e = *rig.engine;
    AgcEngineState::peakModeFactor(e) = 1.0f;
    AgcEngineState::attackStartFactor(e) = 0.0f;
    std::fill(std::begin(AgcEngineState::holdCoefWork(e)), std::end(AgcEngineState::holdCoefWork(e)), 1.0f);
    auto entry = [&](int32_t band = 0, float speed = 1.0f) -> const SlotEntry& {
        return kSlotTable[dispatcherIndex(ExpMode::ExpOff, AttackMode::AtkFree) * kSlotsPerDispatcher +
                          static_cast<int32_t>(releaseModeOf(e)) * kSlotsPerHalf + slotOf(e, band, speed)];
    };

    // "Max release speed" 49.0 is unlimited; 48.9 and NaN are limited.
    for (float speed : {49.0f, 48.9f, NAN}) {
        AgcEngineState::settings(e)->maxReleaseSpeed = speed;
        EXPECT_EQ(entry().r, speed >= 49.0f ? ReleaseMode::RelFree : ReleaseMode::RelLimited) << speed;
    }
    AgcEngineState::settings(e)->maxReleaseSpeed = 50.0f;

    // Types that share a cell reach the same slot.
    struct Same {
        int32_t a;
        int32_t b;
        uint8_t symmetricRelease;
    };
    for (const Same& s : {Same{9, 5, 0}, Same{7, 0, 0}, Same{8, 1, 0}, Same{12, 1, 0}, Same{-4, 2, 0}}) {
        AgcEngineState::symmetricRelease(e) = s.symmetricRelease;
        AgcEngineState::detectionMode(e) = s.a;
        const int32_t first = slotOf(e);
        AgcEngineState::detectionMode(e) = s.b;
        EXPECT_EQ(first, slotOf(e)) << s.a << " and " << s.b;
    }
    AgcEngineState::symmetricRelease(e) = 1;
    AgcEngineState::detectionMode(e) = 9;
    EXPECT_EQ(entry().d, DetectionCell::SymRms);
    AgcEngineState::detectionMode(e) = 0;

    // With the gate configured: a speed variant off the centre gets no side
    // input and runs gateless; the centre band keeps the gate.
    AgcEngineState::kernel(e).gateAnyOn = 1;
    AgcEngineState::sideChainPresent(e) = 0;
    AgcEngineState::dynamicSpeedOn(e) = 1;
    AgcEngineState::bandCount(e) = 3;
    EXPECT_FALSE(entry(0).key.gate);
    EXPECT_TRUE(entry(1).key.gate);
    EXPECT_FALSE(entry(2).key.gate);
    // With a side input and no bypass request every band has the gate.
    AgcEngineState::sideChainPresent(e) = 1;
    for (int32_t band : {0, 1, 2}) EXPECT_TRUE(entry(band).key.gate) << band;
    AgcEngineState::inGateOff2(e) = 1;
    EXPECT_FALSE(entry(1).key.gate);
    AgcEngineState::inGateOff2(e) = 0;

    // Shaping off: the idle member, whatever the gate and the level cap.
    EXPECT_EQ(slotLabel(entry()), "idle");
    AgcEngineState::sideChainPresent(e) = 0;
    AgcEngineState::kernel(e).gateAnyOn = 0;
    EXPECT_EQ(slotLabel(entry()), "idle");
    AgcEngineState::peakModeFactor(e) = 2.0f;
    EXPECT_EQ(slotLabel(entry()), "k4");
    EXPECT_TRUE(entry().key.shaping);

    // Symmetrical peak: with exponential release off, speed 1.0 and 0.5 are
    // different members; with it on, the same one.
    AgcEngineState::detectionMode(e) = 10;
    EXPECT_NE(slotLabel(entry(0, 1.0f)), slotLabel(entry(0, 0.5f)));
    const int32_t on = dispatcherIndex(ExpMode::ExpOn, AttackMode::AtkFree) * kSlotsPerDispatcher;
    EXPECT_EQ(kSlotTable[on + slotOf(e, 0, 1.0f)].key, kSlotTable[on + slotOf(e, 0, 0.5f)].key);
    EXPECT_EQ(slotLabel(kSlotTable[on + slotOf(e, 0, 1.0f)]), slotLabel(kSlotTable[on + slotOf(e, 0, 0.5f)]));

    // Types 6 and 9 without the symmetrical release, release factors,
    // "Peak mode" and the window rate.
    AgcEngineState::peakModeFactor(e) = 1.0f;
    AgcEngineState::rmsSize(e) = 0;
    AgcEngineState::windowRate(e) = 0.0f;
    auto keyOf = [&](float speed) { return kSlotTable[dispatchSlot(e, 0, 0, speed)].key; };
    AgcEngineState::settings(e)->maxReleaseSpeed = 50.0f;

    // Types 6 and 9 without the symmetrical release run type 5's keys.
    AgcEngineState::symmetricRelease(e) = 0;
    AgcEngineState::detectionMode(e) = 5;
    const KeyB five = keyOf(1.0f);
    for (int32_t mode : {6, 9}) {
        AgcEngineState::detectionMode(e) = mode;
        EXPECT_EQ(keyOf(1.0f), five) << mode;
    }
    // Release factors 1.0 and NaN take the unit keys; the next floats either side do not.
    AgcEngineState::detectionMode(e) = 10;
    struct Case {
        float speed;
        bool unit;
    };
    for (const Case& c :
         {Case{1.0f, true}, Case{NAN, true}, Case{0.99999994f, false}, Case{1.0000001f, false}})
        EXPECT_EQ(keyOf(c.speed).unitSpeed, c.unit) << c.speed;
    // "Peak mode" below 0.99 keeps the shaping members; 0.995 and NaN do not.
    AgcEngineState::detectionMode(e) = 0;
    for (const auto& [mode, shaping] :
         {std::pair{0.5f, true}, std::pair{0.995f, false}, std::pair{NAN, false}}) {
        AgcEngineState::peakModeFactor(e) = mode;
        EXPECT_EQ(keyOf(1.0f).shaping, shaping) << mode;
    }
    AgcEngineState::peakModeFactor(e) = 1.0f;
    // A window rate that is not finite switches the gain window off.
    AgcEngineState::detectionMode(e) = 5;
    AgcEngineState::rmsSize(e) = 10;
    for (const auto& [rate, moving] :
         {std::pair{0.01f, true}, std::pair{INFINITY, false}, std::pair{NAN, false}}) {
        AgcEngineState::windowRate(e) = rate;
        EXPECT_EQ(keyOf(1.0f).gainWindow, moving) << rate;
    }
}

}  // namespace velorin
