// Rows of the Natural Dynamics, Auto EQ, phase delay and Low Level Boost
// pages that stand for a field of the processor's settings: a value read from
// a settings line reaches the field through the store walker, and the row
// starts from the field's factory value (so the exported factory file says
// what the processor runs with).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WalkersTestSupport.h"
#include "model/ParameterIds.h"
#include "pages/PageRules.h"
#include "params/PGraphDisplays.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;

// The field's value as a number.
using FieldRead = double (*)(const ProcessorSettings&);

template <auto Block, auto Member>
double fieldOf(const ProcessorSettings& s)
{
    return static_cast<double>((s.*Block).*Member);
}

struct FieldCase {
    int32_t id;
    const char* text;  // the settings line's value
    double stored;     // what the field holds afterwards
    double factory;    // the field's (and the row's) factory value
    FieldRead field;
};

const std::vector<FieldCase>& fieldCases()
{
    static const std::vector<FieldCase> cases = {
        // Natural Dynamics.
        {PARAM_NATURALDYNAMICS_voice_effect_allbands, "0.25", 0.25, 0.0,
         fieldOf<&PS::naturalDynamics, &MultibandSettings::speechReductionAllBands>},
        {PARAM_NATURALDYNAMICS_wavessquared, "1", 1.0, 0.0,
         fieldOf<&PS::naturalDynamics, &MultibandSettings::flatBandTops>},
        {PARAM_NATURALDYNAMICS_flat_frequency_response, "0.5", 0.5, 0.0,
         fieldOf<&PS::naturalDynamics, &MultibandSettings::flatness>},
        {PARAM_NATURALDYNAMICS_protect_weird_shapes, "1", 1.0, 0.0,
         fieldOf<&PS::naturalDynamics, &MultibandSettings::protectOddShapes>},
        // Auto EQ.
        {PARAM_NCME_rms_size, "12", 12.0, 0.0, fieldOf<&PS::autoEq, &MultibandSettings::rmsSizeMs>},
        {PARAM_NCME_sudden_jump_protection_on, "1", 1.0, 0.0,
         fieldOf<&PS::autoEq, &MultibandSettings::abruptChangeProtection>},
        {PARAM_NCME_sudden_jump_level_boost, "3", 3.0, 0.0,
         fieldOf<&PS::autoEq, &MultibandSettings::abruptChangeReductionDb>},
        {PARAM_NCME_wavessquared, "1", 1.0, 0.0, fieldOf<&PS::autoEq, &MultibandSettings::flatBandTops>},
        {PARAM_NCME_flat_frequency_response_new, "0.75", 0.75, 0.0,
         fieldOf<&PS::autoEq, &MultibandSettings::flatness>},
        {PARAM_NCME_protect_weird_shapes, "1", 1.0, 0.0,
         fieldOf<&PS::autoEq, &MultibandSettings::protectOddShapes>},
        {PARAM_AUTOEQ_immediate_attack, "1", 1.0, 0.0,
         fieldOf<&PS::autoEq, &MultibandSettings::immediateAttack>},
        // Phase delay: the factory look-ahead is the whole delay spread with
        // half of it faded.
        {PARAM_PhaseEqualizer_lookahead_quality, "1.5", 1.5, 1.0,
         fieldOf<&PS::phaseDelay, &PhaseDelaySettings::lookahead>},
        {PARAM_PhaseEqualizer_lookahead_slope, "0.25", 0.25, 0.5,
         fieldOf<&PS::phaseDelay, &PhaseDelaySettings::lookaheadSlope>},
        {PARAM_PhaseEqualizer_force_traditional_method, "1", 1.0, 0.0,
         fieldOf<&PS::phaseDelay, &PhaseDelaySettings::slowFir>},
    };
    return cases;
}

}  // namespace

TEST(ProcessingRowFields, RowsStartFromTheirFieldsFactoryValue)
{
    WalkedTree t;
    t.update();
    for (const FieldCase& c : fieldCases()) {
        SCOPED_TRACE(parameterIdName(c.id));
        Parameter* p = t.byId(c.id);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(c.field(*t.tree.settings), c.factory);
        EXPECT_FLOAT_EQ(parameterValue(p), c.factory);
    }
}

TEST(ProcessingRowFields, SettingsLinesReachTheirFields)
{
    WalkedTree t;
    t.update();
    for (const FieldCase& c : fieldCases()) {
        SCOPED_TRACE(parameterIdName(c.id));
        Parameter* p = t.byId(c.id);
        ASSERT_NE(p, nullptr);
        p->setFromSettingsText(0, c.text);
        t.update();
        EXPECT_FLOAT_EQ(c.field(*t.tree.settings), c.stored);
        // And back: the load walker shows a field the processor changed.
        t.walkers.setParametersFromSettings();
        EXPECT_FLOAT_EQ(parameterValue(p), c.stored);
    }
}

// The Low Level Boost's side-chain equalizer: its parametric bands and the
// curve drawn by hand reach the detector record the engine filters with.
TEST(ProcessingRowFields, LowLevelBoostSideChainReachesTheDetector)
{
    WalkedTree t;
    t.update();
    AgcEngineSubSettings& detector = t.tree.settings->lowLevelBoostSub;
    ASSERT_NE(detector.sidechainEq.bandSettings(), nullptr);

    auto* drawn = dynamic_cast<PPeq*>(t.byId(PARAM_Llb_peq));
    ASSERT_NE(drawn, nullptr);
    for (int entry : {20, 60, 100}) ASSERT_TRUE(drawn->setFromSettingsText(entry, "4"));
    t.update();
    const ParametricEq* shown = drawn->currentValue();
    ASSERT_NE(shown, nullptr);
    int raised = 0;
    for (int k = 0; k < kPeqPoints; ++k) {
        EXPECT_FLOAT_EQ(detector.sidechainEq.curve()[k], shown->curve()[k]) << k;
        raised += detector.sidechainEq.curve()[k] > 1.0f ? 1 : 0;
    }
    EXPECT_GT(raised, 0);

    const int32_t gain3 = familyMemberId(PARAM_Llb_PEQ_Gain_0, 2);
    setParameterValue(t.byId(PARAM_Llb_peq_on), 1);
    setParameterValue(t.byId(PARAM_Llb_PEQ_on), 1);
    setParameterValue(t.byId(gain3), 6);
    setParameterValue(t.byId(PARAM_Llb_PEQ_Frequency_HF), 8000);
    t.update();
    EXPECT_EQ(detector.sidechainEqOn, 1);
    EXPECT_EQ(detector.sidechainEq.bandSettings()->enabled, 1);
    EXPECT_FLOAT_EQ(detector.sidechainEq.bandSettings()->gain[2], 6.0f);
    EXPECT_FLOAT_EQ(detector.sidechainEq.bandSettings()->frequency[11], 8000.0f);
}

// The equalizer's six parametric bands are the table's bands 0 to 5, band
// 1 in files being band 0: the rows start from the bands the walkers copy
// to, not from the band above.
TEST(ProcessingRowFields, EqualizerBandsStartFromTheBandsTheWalkersCopy)
{
    TreeOptions options;
    options.prepare = [](ProcessorSettings& s) {
        PeqBandSettings* bands = s.mainEqualizer.eq.bandSettings();
        if (bands == nullptr) return;
        for (int b = 0; b < 7; ++b) {
            bands->gain[b] = static_cast<float>(b + 1);
            bands->frequency[b] = 100.0f * static_cast<float>(b + 1);
        }
    };
    WalkedTree t(options);
    ASSERT_NE(t.tree.settings->mainEqualizer.eq.bandSettings(), nullptr);
    for (int band = 0; band < 6; ++band) {
        SCOPED_TRACE(band);
        EXPECT_DOUBLE_EQ(parameterValue(t.byId(familyMemberId(PARAM_EQ_PEQ_Gain_0, band))), band + 1.0);
        EXPECT_DOUBLE_EQ(parameterValue(t.byId(familyMemberId(PARAM_EQ_PEQ_Frequency_0, band))),
                         100.0 * (band + 1));
    }
    // A load walk leaves them as they are.
    t.walkers.setParametersFromSettings();
    EXPECT_DOUBLE_EQ(parameterValue(t.byId(PARAM_EQ_PEQ_Gain_0)), 1.0);
    EXPECT_DOUBLE_EQ(parameterValue(t.byId(familyMemberId(PARAM_EQ_PEQ_Gain_0, 5))), 6.0);
}

}  // namespace velorin
