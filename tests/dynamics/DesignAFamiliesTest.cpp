// The design-A families beyond Fam0: the adaptive gain ceiling's figures,
// what the families share (with the second detector row equal to the
// levels, Fam2 is Fam0 and, while no main gain reaches its ceiling, Fam1 is
// Fam0 and Fam3 is Fam4 but for the ceiling's followers), the second row
// replaced by the levels without the RMS window, the detector gain of the
// families without one, and the ceiling's recovery after an infinite level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/BandGainKernelA.h"
#include "dynamics/kernels/DesignAKeys.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/DesignALoopRig.h"

namespace velorin {

using namespace enginetest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

BandKernelA memberOf(BlockA block, int32_t m)
{
    return blockMembersA(block)[m];
}

// Gains and both records of channel 0 after a run.
struct Outcome {
    std::vector<float> gains;
    std::vector<float> committed, end;
};

// Runs one member over 40 blocks of the test signal (with the second row
// equal to the levels when sameRows), from a state with the main and
// output gains at 0.3.
template <class Prepare>
Outcome runMember(BandKernelA member, bool sameRows, Prepare&& prepare)
{
    LoopRig r(0, 5);
    AgcEngine& e = r.engine();
    float* s = AgcEngineState::committedState(e)[0][0];
    s[kMainGain] = s[kOutputGain] = 0.3f;
    std::mt19937 rng(17);
    Outcome o;
    for (int32_t block = 0; block < 40; ++block) {
        fillBlock(r, block, 256, rng);
        prepare(r);
        if (sameRows) std::copy(r.levels.begin(), r.levels.end(), r.aux.begin());
        member(e, r.levels.data(), 0, r.side.data(), 0, 256);
        o.gains.insert(o.gains.end(), r.gains.begin(), r.gains.begin() + 256);
    }
    o.committed.assign(AgcEngineState::committedState(e)[0][0],
                       AgcEngineState::committedState(e)[0][0] + AgcEngine::kStateFloats);
    o.end.assign(AgcEngineState::endState(e)[0][0],
                 AgcEngineState::endState(e)[0][0] + AgcEngine::kStateFloats);
    return o;
}

void expectSameBits(const Outcome& a, const Outcome& b, bool skipCeilingFollowers)
{
    ASSERT_EQ(a.gains.size(), b.gains.size());
    EXPECT_EQ(std::memcmp(a.gains.data(), b.gains.data(), a.gains.size() * sizeof(float)), 0);
    for (int32_t i = 0; i < AgcEngine::kStateFloats; ++i) {
        if (skipCeilingFollowers && (i == kPeakGain || i == kPeakGainAvg)) continue;
        EXPECT_EQ(std::memcmp(&a.committed[i], &b.committed[i], sizeof(float)), 0) << "committed " << i;
        EXPECT_EQ(std::memcmp(&a.end[i], &b.end[i], sizeof(float)), 0) << "end " << i;
    }
}

void keepBelowThreshold(LoopRig& r)
{
    // Levels at most 0.9 of the loop threshold: the detector gain stays at
    // or above 1, so a main gain of at most 1 never reaches its ceiling.
    const AgcEngine& e = r.engine();
    const float g = AgcEngineState::bandThreshold(e)[0] / AgcEngineState::windowRatio(e)[0];
    for (float& x : r.levels) x = std::min(x, 0.9f * g) * 0.5f;
}

}  // namespace

TEST(DesignAFamilies, CeilingCapsTheMainGainWithAKnee)
{
    struct Case {
        float factor, v, C, capped;
    };
    const Case cases[] = {
        {4.0f, 1.0f, 4.3f, 4.3f},  {4.0f, 1.0f, 5.0f, 4.1642f}, {4.0f, 1.0f, 5.6f, 4.0142f},
        {4.0f, 1.0f, 6.0f, 4.0f},  {4.0f, 1.0f, 4.0f, 4.0f},    {1.0f, 1.0f, 1.3f, 1.1142f},
        {1.0f, 1.0f, 1.5f, 1.0f},  {1.0f, 1.0f, 1.1f, 1.1f},    {4.0f, 0.5f, 2.5f, 2.0821f},
        {2.0f, 0.25f, 0.4f, 0.4f}, {2.0f, 0.25f, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(capByCeiling(c.C, c.factor, c.v), c.capped, 1e-5f)
            << c.factor << " " << c.v << " " << c.C;
    EXPECT_TRUE(std::isnan(capByCeiling(kNaN, 4.0f, 1.0f)));  // an undefined gain is left alone

    const std::pair<float, float> factors[] = {{1.0f, 4.0f}, {2.0f, 3.5f}, {3.0f, 3.0f}, {5.0f, 2.0f},
                                               {7.0f, 1.0f}, {7.5f, 1.0f}, {kNaN, 1.0f}};
    for (const auto& [rho, factor] : factors) EXPECT_EQ(ceilingFactor(rho), factor) << rho;
}

TEST(DesignAFamilies, CeilingFollowersAfterAFallToHalfGain)
{
    // Followers at 1, z2 0.5, a threshold gain of 0.5: the gain follows at
    // once, the average moves 1.875 % of the way.
    float gain = 1.0f, avg = 1.0f;
    EXPECT_NEAR(followCeiling(gain, avg, 0.5f, 0.5f), 3.509375f, 1e-6f);
    EXPECT_EQ(gain, 0.5f);
    EXPECT_NEAR(avg, 0.990625f, 1e-6f);
    // A rise is limited to 7.5 % x z2; a level at the threshold gives 1.
    gain = avg = 0.5f;
    followCeiling(gain, avg, 2.0f, 1.0f);
    EXPECT_NEAR(gain, 0.5375f, 1e-6f);
    // The average is held to 12 times the gain.
    gain = 1.0f;
    avg = 1.0f;
    EXPECT_EQ(followCeiling(gain, avg, 0.01f, 0.0f), 1.0f);
    EXPECT_NEAR(avg, 0.12f, 1e-7f);

    // The same step inside a Fam1 member: one position at twice the loop
    // threshold with a release multiplier of 0.5.
    LoopRig r(0);
    AgcEngine& e = r.engine();
    AgcEngineState::commitPos(e) = 1;
    AgcEngineState::bandCoupling(e)[0] = 0.0f;  // z2 is the release rate alone
    AgcEngineState::releaseRate(e)[0] = 0.5f;
    float* s = AgcEngineState::committedState(e)[0][0];
    s[kPeakGain] = s[kPeakGainAvg] = 1.0f;
    r.levels[0] = 2.0f * AgcEngineState::bandThreshold(e)[0] / AgcEngineState::windowRatio(e)[0];
    memberOf(BlockA::Fam1Plain, 15)(e, r.levels.data(), 0, r.side.data(), 0, 1);
    EXPECT_NEAR(s[kPeakGain], 0.5f, 1e-6f);
    EXPECT_NEAR(s[kPeakGainAvg], 0.990625f, 1e-6f);
}

TEST(DesignAFamilies, WithTheSecondRowEqualToTheLevelsTheFamiliesMeet)
{
    const auto lively = [](LoopRig&) {};
    for (const int32_t m : {0, 5, 10, 15, 17, 23}) {
        SCOPED_TRACE(testing::Message() << "member " << m);
        // Fam2 is Fam0 read through the second row.
        expectSameBits(runMember(memberOf(BlockA::Fam2Plain, m), true, lively),
                       runMember(memberOf(BlockA::Fam0Plain, m), true, lively), false);
        expectSameBits(runMember(memberOf(BlockA::Fam2Level, m), true, lively),
                       runMember(memberOf(BlockA::Fam0Level, m), true, lively), false);
        // Fam3 is Fam4 plus the ceiling, which a main gain of at most 1
        // never reaches without a detector gain.
        expectSameBits(runMember(memberOf(BlockA::Fam3Level, m), true, lively),
                       runMember(memberOf(BlockA::Fam4Level, m), true, lively), true);
        // Fam1 is Fam0 plus the ceiling while the detector gain stays at 1
        // or above.
        expectSameBits(runMember(memberOf(BlockA::Fam1Plain, m), true, keepBelowThreshold),
                       runMember(memberOf(BlockA::Fam0Plain, m), true, keepBelowThreshold), true);
    }
    // With a second row of its own the level bound differs.
    const Outcome own = runMember(memberOf(BlockA::Fam2Plain, 15), false, lively);
    const Outcome fam0 = runMember(memberOf(BlockA::Fam0Plain, 15), false, lively);
    EXPECT_NE(own.gains, fam0.gains);
}

TEST(DesignAFamilies, WithoutTheRmsWindowTheSecondRowIsTheLevels)
{
    // The second row then holds whatever the scratch buffer held (a NaN
    // marker here): the families read the levels instead.
    for (const BlockA block : {BlockA::Fam1Level, BlockA::Fam2Plain, BlockA::Fam3Plain}) {
        const auto marked = [](LoopRig& r) {
            AgcEngineState::rmsWindowActive(r.engine()) = 0;
            std::fill(r.aux.begin(), r.aux.end(), kNaN);
        };
        const Outcome off = runMember(memberOf(block, 8), false, marked);
        const Outcome same = runMember(memberOf(block, 8), true, [](LoopRig&) {});
        expectSameBits(off, same, false);
        EXPECT_TRUE(
            std::all_of(off.gains.begin(), off.gains.end(), [](float g) { return std::isfinite(g); }));
    }
}

TEST(DesignAFamilies, WithoutADetectorGainItsSlotReadsOneOnceAPositionRan)
{
    for (const BlockA block : {BlockA::Fam3Plain, BlockA::Fam4Peak}) {
        LoopRig r(0);
        AgcEngine& e = r.engine();
        AgcEngineState::commitPos(e) = 10;
        std::mt19937 rng(3);
        fillBlock(r, 1, 64, rng);
        AgcEngineState::settings(e)->symmetricAgc = 0;
        e.setBandSwitches(false, false);
        AgcEngineState::adaptivePeakMode(e) = block == BlockA::Fam3Plain ? 1 : 0;
        AgcEngineState::kernel(e).vavazadoruvoOn = block == BlockA::Fam4Peak ? 1 : 0;
        AgcEngineState::vavazadoruvoPeakMode(e) = 1;
        ASSERT_EQ(designAChoice(e).block, block);
        // An empty call stores the record as loaded.
        AgcEngineState::committedState(e)[0][0][kDetectorGain] = 0.25f;
        e.runKernelsA(r.levels.data(), 0, r.side.data(), 0, 0);
        EXPECT_EQ(AgcEngineState::endState(e)[0][0][kDetectorGain], 0.25f);
        e.runKernelsA(r.levels.data(), 0, r.side.data(), 0, 64);
        EXPECT_EQ(AgcEngineState::committedState(e)[0][0][kDetectorGain], 1.0f);
        EXPECT_EQ(AgcEngineState::endState(e)[0][0][kDetectorGain], 1.0f);
    }
}

TEST(DesignAFamilies, CeilingFollowersRestartAfterAnInfiniteLevel)
{
    // An infinite level gives a threshold gain of 0: both followers fall to
    // 0 and, being relative, could never rise again. The next call's
    // cleaning starts them again at 1.
    LoopRig r(0);
    AgcEngine& e = r.engine();
    AgcEngineState::settings(e)->symmetricAgc = 0;
    e.setBandSwitches(false, true);
    AgcEngineState::adaptivePeakMode(e) = 1;
    AgcEngineState::kernel(e).vavazadoruvoOn = 0;
    std::mt19937 rng(4);
    fillBlock(r, 0, 256, rng);
    r.levels[100] = kInf;
    r.aux[100] = kInf;
    e.runKernelsA(r.levels.data(), 0, r.side.data(), 0, 256);
    EXPECT_FALSE(AgcEngineState::endState(e)[0][0][kPeakGain] > 0.0f);
    e.runKernelsA(r.levels.data(), 0, r.side.data(), 256, 256);  // loads and cleans the end copy
    EXPECT_EQ(AgcEngineState::endState(e)[0][0][kPeakGain], 1.0f);
    EXPECT_EQ(AgcEngineState::endState(e)[0][0][kPeakGainAvg], 1.0f);
    fillBlock(r, 0, 256, rng);
    e.runKernelsA(r.levels.data(), 0, r.side.data(), 0, 256);
    e.runKernelsA(r.levels.data(), 0, r.side.data(), 0, 256);
    EXPECT_GT(AgcEngineState::endState(e)[0][0][kPeakGain], 0.0f);
    EXPECT_TRUE(
        std::all_of(r.gains.begin(), r.gains.begin() + 256, [](float g) { return std::isfinite(g); }));
}

}  // namespace velorin
