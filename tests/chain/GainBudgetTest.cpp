// The gain budget of stage ICN1: which factors enter the budget, which also
// enter the bass mix gain at each bass group placement, and the side scale.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "AgcState.h"
#include "StageTestSupport.h"
#include "chain/GainBudget.h"
#include "chain/StageTable.h"
#include "chain/steps/DynamicsSteps.h"
#include "modules/stages/Agc.h"

namespace velorin {

TEST(GainBudget, StartsAtOnePointOneTwoFiveAndTheAgcReplacesIt)
{
    GainBudgetInputs in;
    GainBudget b = computeGainBudget(in);
    EXPECT_FLOAT_EQ(b.gainBudget, 1.125f);
    EXPECT_FLOAT_EQ(b.sideScale, 1.125f);
    EXPECT_FLOAT_EQ(b.bassMixGain, 1.0f);

    in.agcOn = true;
    in.agcGainPair[0] = 2.0f;
    in.agcGainPair[1] = 3.0f;
    b = computeGainBudget(in);
    EXPECT_FLOAT_EQ(b.gainBudget, 3.0f * 1.125f);

    in.agcAltOn = true;
    in.agcAltStageA = true;
    in.agcAltPairA[0] = 0.5f;
    in.agcAltPairA[1] = 0.25f;  // max 0.5, but at least 1.0 with only stage A
    EXPECT_FLOAT_EQ(computeGainBudget(in).gainBudget, 3.0f * 1.125f);
    in.agcAltStageB = true;
    in.agcAltPairB[0] = 0.75f;  // both stages: max(0.5, 0.75)
    in.agcAltPairB[1] = 0.5f;
    EXPECT_FLOAT_EQ(computeGainBudget(in).gainBudget, 3.0f * 1.125f * 0.75f);
}

// The factors of stages placed after the bass group also enter the bass mix gain.
TEST(GainBudget, LateFactorsByBassGroupPlacement)
{
    struct Case {
        int placement;
        int bassEqPlacement;
        int equalizerPlacement;
        int bassBoostPlacement;
        float mixGain;  // product of the late factors: Bass EQ 2, equaliser 3, MB1 5, MB2 7, Bass Boost q
    };
    const float q = 1.0f + 0.79911488f * 0.5f;
    const Case cases[] = {
        {0, 1, 2, 1, q * 3.0f * 5.0f * 7.0f * 2.0f},
        {0, 0, 1, 0, 5.0f * 7.0f},
        {1, 1, 3, 1, q * 3.0f * 7.0f},
        {1, 1, 2, 1, q * 7.0f},
        {2, 1, 4, 2, q},
        {2, 1, 4, 1, 1.0f},
        {3, 1, 4, 2, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.placement << " " << c.bassEqPlacement << " "
                                        << c.equalizerPlacement << " " << c.bassBoostPlacement);
        GainBudgetInputs in;
        in.bassGroupPlacement = c.placement;
        in.bassBoostOn = true;
        in.bassBoostAmount = 0.5f;
        in.bassBoostPlacement = c.bassBoostPlacement;
        in.equalizerOn = true;
        in.equalizerMaxGain = 3.0f;
        in.equalizerPlacement = c.equalizerPlacement;
        in.multiband1On = true;
        in.multiband1Factor = 5.0f;
        in.multiband2On = true;
        in.multiband2Factor = 7.0f;
        in.bassEqOn = true;
        in.bassEqBandCount = 3;
        in.bassEqMaxBand = 2.0f;
        in.bassEqPlacement = c.bassEqPlacement;
        const GainBudget b = computeGainBudget(in);
        EXPECT_FLOAT_EQ(b.gainBudget, 1.125f * q * 3.0f * 5.0f * 7.0f * 2.0f);
        EXPECT_FLOAT_EQ(b.bassMixGain, c.mixGain);
    }
}

TEST(GainBudget, LaterStagesScaleTheSideBufferOnly)
{
    GainBudgetInputs in;
    in.bandEngineOn = true;
    in.bandEngineFactor = 2.0f;  // side only
    in.postAgcOn = true;
    in.postAgcFactor = 3.0f;  // side only
    in.widebandEngineOn = true;
    in.widebandEngineFactor = 5.0f;  // side and mix gain
    in.levelHistoryBefore = true;
    in.levelHistoryFactor = 0.5f;  // side and mix gain
    in.cleanupAgcOn = true;
    in.cleanupAgcFactor = 1.5f;  // budget and mix gain
    GainBudget b = computeGainBudget(in);
    EXPECT_FLOAT_EQ(b.gainBudget, 1.125f * 1.5f);
    EXPECT_FLOAT_EQ(b.sideScale, 1.125f * 1.5f * 2.0f * 3.0f * 5.0f * 0.5f);
    EXPECT_FLOAT_EQ(b.bassMixGain, 1.5f * 5.0f * 0.5f);

    // The True Bass scale flag: the mix gain is G' / G.
    in.trueBassScale = true;
    b = computeGainBudget(in);
    EXPECT_FLOAT_EQ(b.bassMixGain, 2.0f * 3.0f * 5.0f * 0.5f);
}

TEST(GainBudget, BassExciterFactor)
{
    // a = 327.68 d, b = sqrt(0.01 s); u = 1 + 1.4 (max(1, 1e4 q sin(t')) - 1).
    const float drive = 1.0f;
    const float amount = 25.0f;
    const double a = 327.68 * drive;
    const double bb = std::sqrt(0.01 * amount);
    const double q = a / std::sin(M_PI / 2 * bb);
    const double t = std::min((M_PI / 2 * bb) / a * 1e-4, M_PI / 2);
    const double u = 1.0 + 1.4 * (std::max(1.0, 1e4 * q * std::sin(t)) - 1.0);
    EXPECT_NEAR(bassExciterBudgetFactor(drive, amount), u, 1e-4 * u);
    // No drive: the sine term vanishes and the factor is 1.
    EXPECT_FLOAT_EQ(bassExciterBudgetFactor(0.0f, amount), 1.0f);
}

// A Bass EQ without bands would zero the budget and, through the side
// buffer, the block at the clean-up clipping; it is left out instead.
TEST(GainBudget, BandlessBassEqIsIgnored)
{
    GainBudgetInputs in;
    in.bassEqOn = true;
    in.bassEqBandCount = 0;
    in.bassEqMaxBand = 0.0f;
    const GainBudget b = computeGainBudget(in);
    EXPECT_FLOAT_EQ(b.gainBudget, 1.125f);
    EXPECT_FLOAT_EQ(b.sideScale, 1.125f);
    // With bands, a negative largest band counts as 0.
    in.bassEqBandCount = 2;
    in.bassEqMaxBand = -1.0f;
    EXPECT_FLOAT_EQ(computeGainBudget(in).gainBudget, 0.0f);
}

// ICN1's inputs as the run flags, the block snapshot and the settings give
// them, for a table of switch combinations: which stages count, and the
// budget G, the side scale G' and the bass mix gain H they give.
TEST(GainBudget, GatheredFromRunFlagsSnapshotAndSettings)
{
    using stagetest::ChainHarness;
    const float drive = std::pow(10.0f, 3.0f / 20.0f);
    const float amplification = std::pow(10.0f, 2.0f / 20.0f);
    const float five = drive * amplification;  // 5 dB
    struct Case {
        const char* name;
        std::function<void(ChainHarness&)> set;
        std::function<bool(const GainBudgetInputs&)> counted;
        float g, sideScale, h;
    };
    const Case cases[] = {
        {"all off", [](ChainHarness&) {},
         [](const GainBudgetInputs& in) {
             return !in.agcOn && !in.agcAltOn && !in.multiband1On && !in.multiband2On &&
                    !in.widebandEngineOn && !in.levelHistoryBefore && !in.bassEqOn && !in.cleanupAgcOn;
         },
         1.125f, 1.125f, 1.0f},
        {"wideband band engine",
         [](ChainHarness& h) {
             h.controls().runWidebandEngine1 = 1;
             h.settings->widebandAgcSub.levelScale = 2.0f;
             h.settings->widebandAgcSub.bandOutputLevel = 1.5f;
             h.settings->widebandAgcSub.outputTrim = 0.5f;
         },
         [](const GainBudgetInputs& in) { return in.widebandEngineOn && !in.cleanupAgcOn; }, 1.125f,
         1.125f * 1.5f, 1.5f},
        {"Multiband 1, Drive 3 dB, Amplification 2 dB",
         [&](ChainHarness& h) {
             h.chain->snapshot.multiband1On = 1;
             h.settings->multiband1.drive = drive;
             h.settings->multiband1.amplification = amplification;
         },
         [](const GainBudgetInputs& in) { return in.multiband1On && !in.multiband2On; }, 1.125f * five,
         1.125f * five, five},
        {"Multiband 1 after the bass group",
         [&](ChainHarness& h) {
             h.chain->snapshot.multiband1On = 1;
             h.chain->snapshot.trueBassValue = 1;
             h.settings->multiband1.drive = drive;
             h.settings->multiband1.amplification = amplification;
         },
         [](const GainBudgetInputs& in) { return in.multiband1On && in.bassGroupPlacement == 1; },
         1.125f * five, 1.125f * five, 1.0f},
        {"Multiband 2, a band's output factor and gain factors",
         [](ChainHarness& h) {
             h.chain->snapshot.multiband2On = 1;
             h.settings->multiband2.outputFactor[2] = 2.0f;
             h.settings->multiband2.bandEngine[2]->levelScale = 1.5f;
         },
         [](const GainBudgetInputs& in) { return in.multiband2On && !in.multiband1On; }, 1.125f * 3.0f,
         1.125f * 3.0f, 3.0f},
        {"Multiband 1 without bands",
         [](ChainHarness& h) {
             h.chain->snapshot.multiband1On = 1;
             h.settings->multiband1.bandCount = 0;
         },
         [](const GainBudgetInputs& in) { return !in.multiband1On; }, 1.125f, 1.125f, 1.0f},
        // The AGC's meters: its largest applied gain, then the bass and the
        // high lifts of its separate stage.
        {"AGC",
         [](ChainHarness& h) {
             h.controls().runAgc = 1;
             AgcState::meter(*h.chain->agc)[0] = 2.0f;
             AgcState::meter(*h.chain->agc)[1] = 1.5f;
         },
         [](const GainBudgetInputs& in) { return in.agcOn && !in.agcAltOn; }, 1.125f * 2.0f, 1.125f * 2.0f,
         1.0f},
        {"AGC with its alternate path",
         [](ChainHarness& h) {
             h.controls().runAgc = h.controls().runAgcAlt = 1;
             h.settings->agc.separateBass = 1;
             h.settings->agc.separateHigh = 1;
             AgcState::meter(*h.chain->agc)[0] = AgcState::meter(*h.chain->agc)[1] = 1.0f;
             const float lifts[8] = {1.5f, 1.2f, 1.5f, 1.2f, 1.1f, 3.0f, 1.1f, 3.0f};
             std::copy(std::begin(lifts), std::end(lifts), AgcState::separateMeters(*h.chain->agc));
         },
         [](const GainBudgetInputs& in) {
             return in.agcOn && in.agcAltOn && in.agcAltStageA && in.agcAltStageB;
         },
         1.125f * 3.0f, 1.125f * 3.0f, 1.0f},
        {"level history before the final stages",
         [](ChainHarness& h) {
             h.chain->snapshot.bs412On = 1;
             h.chain->snapshot.bs412Placement = 0;
         },
         [](const GainBudgetInputs& in) { return in.levelHistoryBefore; }, 1.125f, 1.125f, 1.0f},
        {"level history after the final stages",
         [](ChainHarness& h) {
             h.chain->snapshot.bs412On = 1;
             h.chain->snapshot.bs412Placement = 1;
         },
         [](const GainBudgetInputs& in) { return !in.levelHistoryBefore; }, 1.125f, 1.125f, 1.0f},
        {"wideband engine, Multiband 1 and the cleanup AGC",
         [&](ChainHarness& h) {
             h.controls().runWidebandEngine1 = h.controls().runWidebandEngine2 = 1;
             h.settings->widebandAgcSub.levelScale = 2.0f;
             h.chain->snapshot.multiband1On = 1;
             h.settings->multiband1.drive = drive;
             h.settings->multiband1.amplification = amplification;
         },
         [](const GainBudgetInputs& in) { return in.widebandEngineOn && in.cleanupAgcOn && in.multiband1On; },
         1.125f * five * 2.0f, 1.125f * five * 4.0f, five * 4.0f},
    };
    ChainHarness h;
    for (const Case& c : cases) {
        h.settings->setDefaults();
        h.settings->widebandAgcSub.setDefaults();  // setDefaults keeps the detector records
        h.chain->control = ChainControl();
        h.chain->snapshot.multiband1On = h.chain->snapshot.multiband2On = 0;
        h.chain->snapshot.trueBassValue = 0;
        h.chain->snapshot.bs412On = 0;
        h.chain->snapshot.bs412Placement = 0;
        c.set(h);
        h.prepare(0);
        std::vector<float> block = h.testBlock();
        StageFrame f;
        ASSERT_TRUE(beginStageFrame(f, h.chain, 0, block.data(), nullptr)) << c.name;
        const GainBudgetInputs in = steps::gatherGainBudget(f);
        EXPECT_TRUE(c.counted(in)) << c.name;
        const GainBudget b = computeGainBudget(in);
        EXPECT_NEAR(b.gainBudget, c.g, 1e-5f * c.g) << c.name;
        EXPECT_NEAR(b.sideScale, c.sideScale, 1e-5f * c.sideScale) << c.name;
        EXPECT_NEAR(b.bassMixGain, c.h, 1e-5f * c.h) << c.name;
    }
}

}  // namespace velorin
