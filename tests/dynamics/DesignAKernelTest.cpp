// The design-A members against a reference written step by step from the
// loop's description (every Direct and Fam0 member, decimated and not), the
// same gains and state whether a block runs in one call, in 64-position
// chunks or split at the commit position, single-step figures of the loop,
// and random settings and states that must run clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/BandGainKernelA.h"
#include "dynamics/kernels/DesignAKeys.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/DesignALoopRig.h"
#include "tests/dynamics/DesignAReference.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin {

using namespace enginetest;

namespace {

const BandKernelA* builtBlock(int32_t b)
{
    return blockMembersA(static_cast<BlockA>(b));
}

double dbApart(double a, double b)
{
    return std::fabs(20.0 * std::log10(std::max(a, 1e-30) / std::max(b, 1e-30)));
}

template <class T>
void compareMember(const KeyA& key, BandKernelA member, int32_t shift, bool approx)
{
    SCOPED_TRACE(testing::Message() << "family " << int(key.family) << " overload " << int(key.overload)
                                    << " attack " << int(key.attack) << " U release " << key.releaseU
                                    << " progressive " << key.progressive << " drift " << key.drift
                                    << " shift " << shift);
    LoopRig r(shift);
    AgcEngine& e = r.engine();
    DesignARef<T> ref;
    ref.approx = approx;
    ref.key = key;
    ref.takeFrom(e, 1);
    std::mt19937 rng(99);
    std::vector<T> expected(kRow);
    const int32_t n = 256;
    const int32_t last = n << shift;
    for (int32_t block = 0; block < 50; ++block) {
        fillBlock(r, block, n, rng);
        const float* lv = r.levels.data() + kRow;
        const float* ax = r.aux.data() + kRow;
        if (block % 2) {
            // Two calls, the second continuing from the end copy.
            const int32_t split = ((37 + 11 * block) % n) << shift;
            member(e, r.levels.data(), 1, r.side.data(), 0, split);
            member(e, r.levels.data(), 1, r.side.data(), split, last);
            ref.call(e, lv, ax, r.side.data(), 0, split, expected);
            ref.call(e, lv, ax, r.side.data(), split, last, expected);
        } else {
            member(e, r.levels.data(), 1, r.side.data(), 0, last);
            ref.call(e, lv, ax, r.side.data(), 0, last, expected);
        }
        for (int32_t i = 0; i < n; ++i) {
            const double got = r.gains[kRow + i];
            const double want = static_cast<double>(expected[i]);
            if (approx)
                ASSERT_NEAR(got, want, 1e-4 * std::fabs(want)) << "block " << block << " position " << i;
            else
                ASSERT_LT(dbApart(got, want), 0.1) << "block " << block << " position " << i;
        }
        const double main = AgcEngineState::committedState(e)[0][1][kMainGain];
        ASSERT_NEAR(main, static_cast<double>(ref.committed.f[kMainGain]), 1e-3 * std::fabs(main)) << block;
    }
    EXPECT_EQ(r.gains[0], -1.0f);  // the other channel's row is not touched
    EXPECT_EQ(AgcEngineState::limitMidRatio(e)[1], 1.0f);
    EXPECT_NEAR(AgcEngineState::lowLevelFactor(e)[1], static_cast<double>(ref.lowLevelFactor), 1e-3);
    EXPECT_NEAR(AgcEngineState::meterGateMin(e)[1], static_cast<double>(ref.meterGateMin), 1e-4);
    EXPECT_NEAR(AgcEngineState::meterOverloadMax(e)[1], static_cast<double>(ref.meterOverloadMax),
                1e-3 * std::max(1.0, static_cast<double>(ref.meterOverloadMax)));
    EXPECT_NEAR(AgcEngineState::meterTrackFloor(e)[1], static_cast<double>(ref.meterTrackFloor), 1e-3);
    float lowest = 1.0f, highest = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        lowest = std::min(lowest, r.gains[kRow + i]);
        highest = std::max(highest, r.gains[kRow + i]);
    }
    EXPECT_LT(lowest, highest * 0.9f);  // the gain did move
}

}  // namespace

TEST(DesignAKernel, EveryMemberMatchesTheStepByStepLoop)
{
    for (int32_t shift : {0, 4})
        for (int32_t row = 0; row < static_cast<int32_t>(kMemberRowsA.size()); ++row)
            compareMember<float>(kMemberRowsA[row],
                                 builtBlock(row / kMembersPerBlock)[row % kMembersPerBlock], shift, true);
}

namespace {

// The blocks run with true roots: every attack window of Direct and Fam0,
// the V window of one block of each later family.
constexpr int32_t kExactAllWindows = 5;
constexpr BlockA kExactVOnly[] = {BlockA::Fam1Plain, BlockA::Fam2Level, BlockA::Fam3Level, BlockA::Fam4Peak};

template <size_t... I>
void compareExact(std::index_sequence<I...>)
{
    // Per block and attack window: the members with every flag set and with
    // every flag clear, run with true roots against the double reference.
    constexpr auto key = [](size_t j) {
        const bool allWindows = j < kExactAllWindows * 6;
        const size_t v = j - kExactAllWindows * 6;
        const BlockRowA block = kBuiltBlockRows[allWindows ? j / 6 : static_cast<size_t>(kExactVOnly[v / 2])];
        const AttackWindowA attack = allWindows ? static_cast<AttackWindowA>((j % 6) / 2) : AttackWindowA::V;
        KeyA k = memberKey(block, static_cast<int32_t>(attack) * 8);
        if (j % 2) k.releaseU = k.progressive = k.drift = false;
        return k;
    };
    for (int32_t shift : {0, 4})
        (compareMember<double>(key(I), &BandGainKernelA<key(I), ExactKernelMath>::run, shift, false), ...);
}

}  // namespace

TEST(DesignAKernel, ExactRootsStayWithinATenthOfADecibelOfTheDoubleLoop)
{
    compareExact(std::make_index_sequence<kExactAllWindows * 6 + std::size(kExactVOnly) * 2>{});
}

namespace {

// Everything a call changes, to compare runs bit for bit.
struct Snapshot {
    std::vector<float> gains;
    float committed[AgcEngine::kStateFloats], end[AgcEngine::kStateFloats];
    AgcEngine::DesignAChannel channel;
    float meters[8];

    static Snapshot of(const LoopRig& r, int32_t ch)
    {
        const AgcEngine& e = *r.rig.engine;
        Snapshot s;
        s.gains = r.gains;
        std::memcpy(s.committed, AgcEngineState::committedState(e)[0][ch], sizeof s.committed);
        std::memcpy(s.end, AgcEngineState::endState(e)[0][ch], sizeof s.end);
        s.channel = AgcEngineState::designA(e)[ch];
        const float m[8] = {
            AgcEngineState::lowLevelFactor(e)[ch],     AgcEngineState::meterGateMin(e)[ch],
            AgcEngineState::meterTrackMin(e)[ch],      AgcEngineState::meterTrackFloor(e)[ch],
            AgcEngineState::meterOverloadMax(e)[ch],   AgcEngineState::meterLowLevelMax(e)[ch],
            AgcEngineState::meterLowCoupledMax(e)[ch], AgcEngineState::limitMidRatio(e)[ch]};
        std::memcpy(s.meters, m, sizeof m);
        return s;
    }
    bool operator==(const Snapshot& o) const
    {
        return gains == o.gains && !std::memcmp(committed, o.committed, sizeof committed) &&
               !std::memcmp(end, o.end, sizeof end) && channel.slowCounter == o.channel.slowCounter &&
               channel.dipMin == o.channel.dipMin && channel.dipBoost == o.channel.dipBoost &&
               channel.attackWindowSlope == o.channel.attackWindowSlope &&
               !std::memcmp(meters, o.meters, sizeof meters);
    }
};

}  // namespace

TEST(DesignAKernel, OneCallChunksAndACommitSplitGiveTheSameBits)
{
    const int32_t members[] = {0, 3, 9, 15, 17, 23};
    for (int32_t shift : {0, 2}) {
        for (int32_t b = 0; b < kBuiltBlocks; ++b) {
            for (int32_t m : members) {
                SCOPED_TRACE(testing::Message() << "block " << b << " member " << m << " shift " << shift);
                const BandKernelA run = builtBlock(b)[m];
                const int32_t n = 320;
                const int32_t last = n << shift;
                Snapshot results[3];
                for (int32_t way = 0; way < 3; ++way) {
                    LoopRig r(shift, 3);
                    AgcEngine& e = r.engine();
                    AgcEngineState::commitPos(e) = 200;
                    std::mt19937 rng(5);
                    for (int32_t block = 0; block < 6; ++block) {
                        fillBlock(r, block * 9, n, rng);
                        if (way == 0) {
                            run(e, r.levels.data(), 0, r.side.data(), 0, last);
                        } else if (way == 1) {
                            for (int32_t a = 0; a < n; a += 64)
                                run(e, r.levels.data(), 0, r.side.data(), a << shift,
                                    std::min(a + 64, n) << shift);
                        } else {
                            run(e, r.levels.data(), 0, r.side.data(), 0,
                                AgcEngineState::commitPos(e) << shift);
                            run(e, r.levels.data(), 0, r.side.data(), AgcEngineState::commitPos(e) << shift,
                                last);
                        }
                    }
                    results[way] = Snapshot::of(r, 0);
                }
                // A call counts the overloads of its own part of the first
                // segment: only that meter may differ between chunkings.
                results[1].meters[4] = results[0].meters[4];
                EXPECT_TRUE(results[0] == results[1]) << "64-position chunks";
                EXPECT_TRUE(results[0] == results[2]) << "split at the commit position";
            }
        }
    }
}

TEST(DesignAKernel, RandomSettingsAndStatesRunClean)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              3.95e27f,
                              -3.95e27f,
                              0.0f,
                              -1.0f,
                              1e-30f};
    auto wild = [&](float normal) {
        const float pick = u(rng);
        if (pick < 0.15f) return specials[static_cast<int32_t>(u(rng) * 8.0f) % 8];
        if (pick < 0.25f) return normal * 1e6f;
        return normal * (0.5f + u(rng));
    };
    for (int32_t round = 0; round < 60; ++round) {
        LoopRig r(round % 5, static_cast<uint32_t>(round));
        AgcEngine& e = r.engine();
        AgcEngine::KernelBlock& kb = AgcEngineState::kernel(e);
        AgcEngineState::windowRatio(e)[0] = wild(2.0f);
        AgcEngineState::bandThreshold(e)[0] = wild(1500.0f);
        AgcEngineState::attackRate(e)[0] = wild(0.05f);
        AgcEngineState::releaseRate(e)[0] = wild(0.001f);
        AgcEngineState::kneeSpan(e) = wild(2048.0f);
        AgcEngineState::commitPos(e) = static_cast<int32_t>(u(rng) * 300.0f) - 20;
        AgcEngineState::bandCoupling(e)[0] = wild(0.5f);
        kb.gateDriftTarget = wild(0.5f);
        kb.vavazadoruvoOffset = wild(2.0f);
        kb.exponentialRelease = wild(0.2f);
        kb.windowCenterCut = wild(0.5f);
        kb.gateLow = wild(0.1f);
        kb.gateHigh = wild(0.4f);
        kb.windowShapeClass = static_cast<int32_t>(u(rng) * 7.0f) - 3;
        kb.windowShapeOdd = static_cast<uint8_t>(u(rng) * 3.0f);
        kb.progressiveRelease = static_cast<uint8_t>(u(rng) * 2.0f);
        kb.vavazadoruvoOn = static_cast<uint8_t>(u(rng) * 2.0f);
        AgcEngineState::vavazadoruvoPeakMode(e) = static_cast<uint8_t>(u(rng) * 2.0f);
        AgcEngineState::adaptivePeakMode(e) = static_cast<int32_t>(u(rng) * 5.0f) - 1;
        e.setBandSwitches(false, u(rng) * 2.0f >= 1.0f);
        AgcEngineState::settings(e)->symmetricAgc = static_cast<uint8_t>(u(rng) * 2.0f);
        AgcEngineState::gateRatesActive(e) = 1;
        for (float* record : {AgcEngineState::committedState(e)[0][0], AgcEngineState::endState(e)[0][0]})
            for (int32_t i = 10; i < 52; ++i) record[i] = wild(1.0f);
        for (int32_t i = 0; i < kRow; ++i) r.levels[i] = wild(1000.0f);
        const int32_t last = static_cast<int32_t>(u(rng) * 5000.0f) - 200;
        const int32_t start = static_cast<int32_t>(u(rng) * 1.2f * static_cast<float>(std::max(last, 1)));
        e.runKernelsA(r.levels.data(), 0, r.side.data(), 0, last);
        e.runKernelsA(r.levels.data(), 0, r.side.data(), start, last);
        // The state a later call loads is always cleaned again; the gains
        // written stay inside the rows.
        EXPECT_EQ(r.gains[kRow], -1.0f);
    }
}

// ---- Single steps of the loop ----

namespace {

// One position of a member from a hand-made state; returns the record it
// commits (commitPos 1).
struct OneStep {
    explicit OneStep(FamilyA family = FamilyA::Fam0, AttackWindowA attack = AttackWindowA::V,
                     bool releaseU = false, bool progressive = false)
        : r(0)
    {
        AgcEngine& e = r.engine();
        AgcEngineState::commitPos(e) = 1;
        key = KeyA{family, OverloadA::None, attack, releaseU, progressive, false};
        AgcEngineState::kernel(e).windowCenterBase = 0.5f;
        AgcEngineState::kernel(e).exponentialRelease = 0.0f;
        AgcEngineState::kernel(e).vavazadoruvoOffset = 1.024e9f;  // off
        AgcEngineState::windowRatio(e)[0] = 2.0f;
        AgcEngineState::bandThreshold(e)[0] = 2000.0f;  // g = 1000
        float* s = AgcEngineState::committedState(e)[0][0];
        s[kMainGain] = s[kOutputGain] = 0.3f;
        s[kAttackMargin] = 0.0f;
        s[kSteadiness] = 1.0f;
    }
    float* state() { return AgcEngineState::committedState(r.engine())[0][0]; }
    const float* run(float level)
    {
        r.levels[0] = level;
        const int32_t b = (key.family == FamilyA::Direct ? 0 : 2);
        builtBlock(
            b)[static_cast<int32_t>(key.attack) * 8 + (key.releaseU ? 0 : 4) + (key.progressive ? 0 : 2) + 1](
            r.engine(), r.levels.data(), 0, r.side.data(), 0, 1);
        return state();
    }
    LoopRig r;
    KeyA key;
};

}  // namespace

TEST(DesignAKernel, DetectorAttackOfARatioOfThreeAtRateOneHalf)
{
    // Level 3 g against a detector gain of 1: z = 3. Direct: u = 0.75, Fam0:
    // u = 1.125, held at 1.
    for (const auto& [family, divisor] :
         {std::pair{FamilyA::Direct, 1.75f}, std::pair{FamilyA::Fam0, 2.0f}}) {
        OneStep step(family);
        AgcEngineState::attackRate(step.r.engine())[0] = 0.5f;
        step.state()[kDetectorGain] = 1.0f;
        EXPECT_FLOAT_EQ(step.run(3000.0f)[kDetectorGain], 1.0f / divisor);
    }
}

TEST(DesignAKernel, SilenceLetsTheDetectorRiseToSixteen)
{
    OneStep step;
    AgcEngine& e = step.r.engine();
    AgcEngineState::releaseRate(e)[0] = 100.0f;
    AgcEngineState::kernel(e).gateLow = -1.0f;  // the gate stays open at level 0
    AgcEngineState::kernel(e).gateHigh = -0.5f;
    step.state()[kDetectorGain] = 1.0f;
    EXPECT_EQ(step.run(0.0f)[kDetectorGain], 16.0f);
}

TEST(DesignAKernel, RatioOneKeepsTheOutputGainAtTheMainGainUpToUnity)
{
    LoopRig r(0);
    AgcEngine& e = r.engine();
    AgcEngineState::windowRatio(e)[0] = 1.0f;
    std::mt19937 rng(1);
    for (int32_t block = 0; block < 24; ++block) {
        fillBlock(r, block, 256, rng);
        builtBlock(2)[16 + 7](e, r.levels.data(), 0, r.side.data(), 0, 256);
        const float* s = AgcEngineState::endState(e)[0][0];
        ASSERT_EQ(s[kOutputGain], std::min(s[kMainGain], 1.0f)) << block;
    }
}

TEST(DesignAKernel, RisingStepTakesTheSquareOrTheWindowFactor)
{
    // mainGain = outputGain and a centre speed of 0.5: factor 0.5 on a rise.
    for (const auto& [releaseU, share] : {std::pair{true, 0.25f}, std::pair{false, 0.5f}}) {
        OneStep step(FamilyA::Fam0, AttackWindowA::V, releaseU);
        const float* s = step.run(500.0f);
        const float dC = s[kMainGain] - 0.3f;
        ASSERT_GT(dC, 0.0f);
        EXPECT_NEAR((s[kOutputGain] - 0.3f) / dC, share, 1e-4f);
    }
}

TEST(DesignAKernel, WithoutAttackWindowAFallTakesTheWholeMainGainRatio)
{
    OneStep step(FamilyA::Fam0, AttackWindowA::None);
    AgcEngineState::kernel(step.r.engine()).windowCenterBase = 0.25f;
    step.state()[kMainGain] = step.state()[kOutputGain] = 0.4f;
    const float* s = step.run(20000.0f);
    ASSERT_LT(s[kMainGain], 0.4f);
    EXPECT_NEAR(s[kOutputGain], 0.4f * s[kMainGain] / 0.4f, 1e-6f);
}

TEST(DesignAKernel, ProgressiveReleaseHalvesBothIncrementsAtHalfGain)
{
    float rises[2][2];
    for (bool progressive : {false, true}) {
        OneStep step(FamilyA::Fam0, AttackWindowA::V, false, progressive);
        step.state()[kMainGain] = step.state()[kOutputGain] = 0.5f;
        step.state()[kDetectorGain] = 0.5f;
        const float* s = step.run(500.0f);
        rises[progressive][0] = s[kMainGain] - 0.5f;
        rises[progressive][1] = s[kDetectorGain] - 0.5f;
    }
    ASSERT_GT(rises[0][0], 0.0f);
    ASSERT_GT(rises[0][1], 0.0f);
    EXPECT_NEAR(rises[1][0] / rises[0][0], 0.5f, 1e-4f);
    EXPECT_NEAR(rises[1][1] / rises[0][1], 0.5f, 1e-4f);
}

TEST(DesignAKernel, CurveTableIsInterpolatedUpToItsLastSegment)
{
    std::vector<float> table(2050);
    for (int32_t i = 0; i < 2050; ++i) table[i] = static_cast<float>(i * i);
    EXPECT_NEAR(curveAt(table.data(), 2.9999f), 0.0001f * 4.0f + 0.9999f * 9.0f, 1e-3f);
    // Position 2048 reads entry 2048, not entry 0.
    EXPECT_EQ(curveAt(table.data(), 2048.0f), table[2048]);
    EXPECT_EQ(curveAt(table.data(), 0.0f), table[0]);
}

}  // namespace velorin

namespace velorin {

TEST(DesignAKernel, PeakTestReadsTheDetectorRowWhenTheSecondRowIsNotWritten)
{
    // Without the RMS window the second detector row holds whatever the
    // scratch buffer held: the peak test must read the detector row instead.
    std::vector<float> results[2];
    for (int32_t way = 0; way < 2; ++way) {
        LoopRig r(0);
        AgcEngine& e = r.engine();
        std::mt19937 rng(8);
        fillBlock(r, 1, 256, rng);
        if (way == 0) {
            AgcEngineState::rmsWindowActive(e) = 0;
            std::fill(r.aux.begin(), r.aux.end(), std::numeric_limits<float>::quiet_NaN());
        } else {
            r.aux = r.levels;
            AgcEngineState::auxLevels(e) = r.aux.data();
        }
        builtBlock(4)[16 + 7](e, r.levels.data(), 0, r.side.data(), 0, 256);
        results[way].assign(r.gains.begin(), r.gains.begin() + 256);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_TRUE(std::all_of(results[0].begin(), results[0].end(), [](float g) { return std::isfinite(g); }));
}

}  // namespace velorin
