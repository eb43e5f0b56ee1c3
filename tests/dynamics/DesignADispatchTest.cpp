// The design-A entry: the cleaning of the state record a call loads, the
// member a call reaches from the settings, the values the block set-up
// derives for the loop, and what the calls that have no loop write.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/BandGainKernelA.h"
#include "dynamics/kernels/DesignAKeys.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin {

using namespace enginetest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An engine of the whole-band AGC (the Direct byte set) after one set-up.
struct DispatchRig {
    DispatchRig() : rig(64, Switches{0, 1, 0, 0}) {}
    AgcEngineSettings& settings() { return *rig.settings; }
    ChoiceA choice()
    {
        rig.prepare();
        return designAChoice(*rig.engine);
    }
    EngineRig rig;
};

int32_t memberOf(AttackWindowA attack, bool releaseU, bool progressive, bool drift)
{
    return static_cast<int32_t>(attack) * 8 + (releaseU ? 0 : 4) + (progressive ? 0 : 2) + (drift ? 0 : 1);
}

}  // namespace

TEST(DesignADispatch, CleaningReplacesWhatIsNotUsableInTheRecordTheCallLoads)
{
    struct Case {
        int32_t index;
        float bad;
        float cleaned;
    };
    const Case cases[] = {
        {kMainGain, kNaN, 1.0f},
        {kSteadiness, kInf, 0.0f},
        {kDipRatio, -5e27f, 0.000001f},
        {kDipAvg, -3.95e27f, -3.9e27f},
        {kDipFloor, 3.95e27f, 3.95e27f},
        {kGainPeak, 4e27f, 1.0f},
        {kLevelAvg + 2, kNaN, 1.0f},
        {kDeviationAvg + 3, -kInf, 1.0f},
        {kPowerAvg + 1, -3.95e27f, -3.9e27f},
        {kAttackMargin, kNaN, 0.0f},
        {kTrackRatioAvg, -kInf, 1.0f},
        {kDriftRamp, kNaN, 1.0f},
        {kPeakGain, 0.0f, 1.0f},
        {kPeakGainAvg, -2.0f, 1.0f},
    };
    for (const int32_t start : {0, 1}) {
        DispatchRig d;
        d.rig.prepare();
        AgcEngine& e = *d.rig.engine;
        std::vector<float> gains(2 * kRow, -1.0f), levels(2 * kRow, 100.0f), side(kRow, 1.0f);
        AgcEngineState::bandGainBuffers(e)[0] = gains.data();
        AgcEngineState::decimationShift(e) = 0;
        float* loaded = start == 0 ? AgcEngineState::committedState(e)[0][0]
                                   : AgcEngineState::endState(e)[0][0];
        float* other = start == 0 ? AgcEngineState::endState(e)[0][0]
                                  : AgcEngineState::committedState(e)[0][0];
        for (const Case& c : cases) loaded[c.index] = other[c.index] = c.bad;
        other[0] = loaded[0] = 123.0f;                               // outside the cleaned values
        e.runKernelsA(levels.data(), 0, side.data(), start, start);  // an empty segment
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "start " << start << " index " << c.index);
            EXPECT_EQ(loaded[c.index], c.cleaned);
        }
        EXPECT_EQ(loaded[0], 123.0f);
        if (start == 1) {  // the committed copy is not the one loaded: left alone
            EXPECT_TRUE(std::isnan(AgcEngineState::committedState(e)[0][0][kMainGain]));
        }
        EXPECT_EQ(gains[0], -1.0f);  // an empty segment writes no gain
        EXPECT_EQ(AgcEngineState::limitMidRatio(e)[0], 1.0f);
    }
}

TEST(DesignADispatch, WindowShapeGivesAttackAndReleaseWindows)
{
    struct Case {
        int32_t shape;
        AttackWindowA attack;
        bool releaseU;
    };
    const Case cases[] = {
        {0, AttackWindowA::V, false},   {1, AttackWindowA::U, true},   {2, AttackWindowA::None, false},
        {3, AttackWindowA::None, true}, {5, AttackWindowA::V, true},   {4, AttackWindowA::V, false},
        {6, AttackWindowA::V, false},   {-2, AttackWindowA::V, false}, {7, AttackWindowA::V, true},
        {-1, AttackWindowA::V, true},
    };
    for (const Case& c : cases) {
        DispatchRig d;
        d.settings().windowShape = c.shape;
        const ChoiceA got = d.choice();
        EXPECT_EQ(got.block, BlockA::DirectPlain) << c.shape;
        EXPECT_EQ(got.member, memberOf(c.attack, c.releaseU, false, false)) << c.shape;
    }
}

TEST(DesignADispatch, SettingsChooseFamilyOverloadTestAndFlags)
{
    struct Case {
        const char* what;
        uint8_t direct;
        uint8_t family;
        int32_t peakMode;
        float offset;
        uint8_t offsetPeak;
        int32_t shape;
        uint8_t progressive;
        float driftRate;
        float driftLevel;
        ChoiceA expected;
    };
    const Case cases[] = {
        // An AGC band: window shape 0, Vavazadoruvo 6 dB, a move-to-target speed 0.
        {"agc band, overload on",
         1,
         1,
         0,
         1.995f,
         0,
         0,
         0,
         0.0f,
         0.5f,
         {BlockA::DirectLevel, memberOf(AttackWindowA::V, false, false, false)}},
        {"offset 1024 is off",
         1,
         1,
         0,
         1024.0f,
         0,
         0,
         0,
         0.0f,
         0.5f,
         {BlockA::DirectPlain, memberOf(AttackWindowA::V, false, false, false)}},
        {"NaN offset is off",
         1,
         1,
         0,
         kNaN,
         1,
         0,
         0,
         0.0f,
         0.5f,
         {BlockA::DirectPlain, memberOf(AttackWindowA::V, false, false, false)}},
        {"both overload switches on the Direct path",
         1,
         0,
         3,
         1.995f,
         1,
         0,
         0,
         0.0f,
         0.5f,
         {BlockA::Fam0Peak, memberOf(AttackWindowA::V, false, false, false)}},
        {"U shape with both flags clear: the reference member",
         0,
         1,
         0,
         1.995f,
         1,
         1,
         0,
         0.0f,
         0.5f,
         {BlockA::Fam0Peak, 3}},
        {"Fam0 with the level test",
         0,
         1,
         0,
         1.995f,
         0,
         3,
         1,
         0.0f,
         0.5f,
         {BlockA::Fam0Level, memberOf(AttackWindowA::None, true, true, false)}},
        {"move to target",
         0,
         1,
         0,
         1024.0f,
         0,
         5,
         0,
         2.0f,
         0.5f,
         {BlockA::Fam0Plain, memberOf(AttackWindowA::V, true, false, true)}},
        {"move to target towards 0 stays off",
         0,
         1,
         0,
         1024.0f,
         0,
         5,
         0,
         2.0f,
         0.0f,
         {BlockA::Fam0Plain, memberOf(AttackWindowA::V, true, false, false)}},
        {"peak mode no family takes", 0, 1, 3, 1024.0f, 0, 0, 0, 0.0f, 0.5f, {BlockA::NoFamily, 15}},
        {"negative peak mode", 0, 1, -1, 1024.0f, 0, 0, 0, 0.0f, 0.5f, {BlockA::NoFamily, 15}},
        // "Peak" at the defaults.
        {"Fam1 defaults", 0, 1, 1, 1024.0f, 0, 0, 0, 0.0f, 0.5f, {BlockA::Fam1Plain, 15}},
        {"Fam1 ignores the peak byte", 0, 1, 1, 1.995f, 1, 0, 0, 0.0f, 0.5f, {BlockA::Fam1Level, 15}},
        {"Fam1 U shape, progressive, move to target",
         0,
         1,
         1,
         1024.0f,
         0,
         1,
         1,
         2.0f,
         0.5f,
         {BlockA::Fam1Plain, 0}},
        {"Fam2 by peak mode 2 only",
         0,
         1,
         2,
         1.995f,
         1,
         2,
         0,
         0.0f,
         0.5f,
         {BlockA::Fam2Level, memberOf(AttackWindowA::None, false, false, false)}},
        // The family bytes clear: Fam4 for "RMS", Fam3 for any other mode.
        {"Fam4 defaults", 0, 0, 0, 1024.0f, 0, 0, 0, 0.0f, 0.5f, {BlockA::Fam4Plain, 15}},
        {"Fam4 shape 1 progressive", 0, 0, 0, 1024.0f, 0, 1, 1, 0.0f, 0.5f, {BlockA::Fam4Plain, 1}},
        {"Fam4 shape 5", 0, 0, 0, 1024.0f, 0, 5, 0, 0.0f, 0.5f, {BlockA::Fam4Plain, 11}},
        {"Fam4 peak test, shape 5, move to target",
         0,
         0,
         0,
         1.995f,
         1,
         5,
         0,
         2.0f,
         0.5f,
         {BlockA::Fam4Peak, 10}},
        {"Fam4 level test", 0, 0, 0, 1.995f, 0, 0, 0, 0.0f, 0.5f, {BlockA::Fam4Level, 15}},
        {"Fam3 by peak mode 1", 0, 0, 1, 1024.0f, 0, 3, 1, 0.0f, 0.5f, {BlockA::Fam3Plain, 17}},
        {"Fam3 by peak mode 2, shape 2", 0, 0, 2, 1024.0f, 0, 2, 0, 0.0f, 0.5f, {BlockA::Fam3Plain, 23}},
        {"Fam3 by peak mode 5, level test", 0, 0, 5, 1.995f, 1, 5, 1, 2.0f, 0.5f, {BlockA::Fam3Level, 8}},
        {"Fam3 by a negative peak mode", 0, 0, -4, 1024.0f, 0, 0, 0, 0.0f, 0.5f, {BlockA::Fam3Plain, 15}},
    };
    for (const Case& c : cases) {
        DispatchRig d;
        AgcEngineSettings& s = d.settings();
        s.symmetricAgc = c.direct;
        d.rig.engine->setBandSwitches(false, c.family != 0);
        s.adaptivePeakMode = c.peakMode;
        s.vavazadoruvoOffset = c.offset;
        s.vavazadoruvoPeakMode = c.offsetPeak;
        s.windowShape = c.shape;
        s.progressiveRelease = c.progressive;
        s.gateDriftRate = c.driftRate;
        s.gateDriftMaxRate = c.driftRate;
        s.gateDriftLevel = c.driftLevel;
        EXPECT_EQ(d.choice(), c.expected) << c.what;
    }
}

TEST(DesignADispatch, EveryTupleReachesItsOwnMemberOnly)
{
    // The engine's selection fields for every row of the member table, run
    // through the entry: the row's own member counts one call, no other
    // member counts any. Fam1 to Fam3 rows with the level test are reached
    // with either peak byte, Fam3 rows by several non-zero peak modes.
    DispatchRig d;
    d.rig.prepare();
    AgcEngine& e = *d.rig.engine;
    std::vector<float> gains(2 * kRow, -1.0f), levels(2 * kRow, 900.0f), side(kRow, 1.0f);
    AgcEngineState::bandGainBuffers(e)[0] = gains.data();
    AgcEngineState::kernel(e).gateDriftTarget = 0.5f;
    constexpr int32_t kRows = kBuiltBlocks * kMembersPerBlock;
    int32_t reached = 0;
    for (int32_t row = 0; row < kRows; ++row) {
        const KeyA k = kMemberRowsA[row];
        AgcEngineSettings& s = d.settings();
        s.symmetricAgc = k.family == FamilyA::Direct ? 1 : 0;
        e.setBandSwitches(false, k.family != FamilyA::Fam3 && k.family != FamilyA::Fam4);
        static const int32_t kFam3Modes[] = {1, 2, 5, -3};
        const int32_t modes[] = {0, 0, 1, 2, kFam3Modes[row % 4], 0};
        AgcEngineState::adaptivePeakMode(e) = modes[static_cast<int32_t>(k.family)];
        AgcEngineState::kernel(e).vavazadoruvoOn = k.overload == OverloadA::None ? 0 : 1;
        const bool peakIgnored = k.family == FamilyA::Fam1 || k.family == FamilyA::Fam2 ||
                                 k.family == FamilyA::Fam3;
        AgcEngineState::vavazadoruvoPeakMode(e) = k.overload == OverloadA::Peak ? 1
                                                                                : (peakIgnored ? row % 2 : 0);
        AgcEngineState::kernel(e).windowShapeClass = k.attack == AttackWindowA::U   ? 1
                                                     : k.attack == AttackWindowA::V ? 0
                                                                                    : -1;
        AgcEngineState::kernel(e).windowShapeOdd = k.releaseU ? 1 + row % 2 : 0;  // any non-zero byte is set
        AgcEngineState::kernel(e).progressiveRelease = k.progressive ? 1 : 0;
        AgcEngineState::gateRatesActive(e) = k.drift ? 1 : 0;
        const auto before = designAMemberCalls;
        e.runKernelsA(levels.data(), 0, side.data(), 0, 64);
        for (int32_t other = 0; other < kRows; ++other)
            ASSERT_EQ(designAMemberCalls[other] - before[other], other == row ? 1u : 0u)
                << "row " << row << " reached row " << other;
        ++reached;
    }
    EXPECT_EQ(reached, 336);
}

TEST(DesignADispatch, BlockSetUpDerivesCutAndTarget)
{
    for (const auto& [speed, cut] :
         {std::pair{0.0f, 0.6f}, std::pair{0.25f, 0.4242641f}, std::pair{0.5f, 0.0f}}) {
        DispatchRig d;
        d.settings().windowCenterSpeed = speed;
        d.rig.prepare();
        EXPECT_NEAR(AgcEngineState::kernel(*d.rig.engine).windowCenterCut, cut, 1e-6f) << speed;
    }
    DispatchRig d;
    d.settings().subSettings->knee = 13.0f;  // above the knee factor's cap of 4
    d.settings().gateDriftLevel = 0.5f;
    d.rig.prepare();
    EXPECT_FLOAT_EQ(AgcEngineState::kernel(*d.rig.engine).gateDriftTarget, 0.125f);
}

TEST(DesignADispatch, CallsWithoutALoopWriteUnityAndCarryTheState)
{
    for (const int32_t peakMode : {3, 7}) {
        DispatchRig d;
        d.settings().symmetricAgc = 0;
        d.settings().adaptivePeakMode = peakMode;
        d.rig.prepare();
        AgcEngine& e = *d.rig.engine;
        std::vector<float> gains(2 * kRow, -1.0f), levels(2 * kRow, 5000.0f), side(kRow, 1.0f);
        AgcEngineState::bandGainBuffers(e)[0] = gains.data();
        AgcEngineState::committedState(e)[0][1][kMainGain] = 0.25f;
        AgcEngineState::endState(e)[0][1][kMainGain] = 0.75f;
        AgcEngineState::limitMidRatio(e)[1] = 0.5f;
        e.runKernelsA(levels.data(), 1, side.data(), 0, 512);
        const int32_t n = 512 >> AgcEngineState::decimationShift(e);
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(gains[kRow + i], 1.0f) << peakMode << " " << i;
        EXPECT_EQ(gains[kRow + n], -1.0f);
        EXPECT_EQ(AgcEngineState::endState(e)[0][1][kMainGain], 0.25f);  // the loaded record, stored
        EXPECT_EQ(AgcEngineState::limitMidRatio(e)[1], 1.0f);
    }
}

TEST(DesignADispatch, ResetWritesTheWholeBandZeroRecordAndClearsTheCoupling)
{
    DispatchRig d;
    AgcEngine& e = *d.rig.engine;
    AgcEngineState::committedState(e)[0][0][kDipRatio] = 5.0f;
    AgcEngineState::bandCoupling(e)[0] = 0.5f;
    AgcEngineState::meterOverloadMax(e)[0] = 3.0f;
    e.reset();
    const float* r = AgcEngineState::committedState(e)[0][0];
    EXPECT_EQ(r[kReleaseWeight], 1.0f);
    EXPECT_EQ(r[kDriftRamp], 1.0f);
    EXPECT_EQ(r[kSteadiness], 0.0f);
    EXPECT_EQ(r[kDipRatio], 1e-6f);
    EXPECT_EQ(r[kAttackMargin], 0.0f);
    EXPECT_EQ(r[kTrackRatioAvg], 1.0f);
    EXPECT_EQ(AgcEngineState::bandCoupling(e)[0], 0.0f);
    EXPECT_EQ(AgcEngineState::meterOverloadMax(e)[0], 0.0f);
}

}  // namespace velorin
