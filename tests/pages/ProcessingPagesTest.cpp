// The processing pages: their parameters and sections, the start states the
// builder computes from the settings record, and their settings files
// through the program (export, reload, factory presets).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../app/DriverTestSupport.h"
#include "RuleTestSupport.h"
#include "TreeTestSupport.h"
#include "pages/PageRules.h"
#include "pages/TreeBuilder.h"
#include "params/PBool.h"
#include "params/PDisplayText.h"
#include "params/PEnum.h"
#include "params/PFloat.h"
#include "params/ValueParameter.h"

namespace velorin {

namespace {

struct FactoryText {
    int category;
    const char* name;
    const char* text;
};

#define VELORIN_FACTORY_PRESET(category, name, text) {category, name, text},
constexpr FactoryText kFactoryTexts[] = {
#include "settings/FactoryPresetTexts.inc"
};
#undef VELORIN_FACTORY_PRESET

bool active(const BuiltTree& tree, int32_t id)
{
    const Parameter* p = tree.byId(id);
    EXPECT_NE(p, nullptr) << id;
    return p != nullptr && p->active != 0;
}

std::string sectionOf(const BuiltTree& tree, int32_t id)
{
    const Parameter* p = tree.byId(id);
    return p != nullptr && p->settingsSectionName() != nullptr ? p->settingsSectionName() : "";
}

}  // namespace

TEST(ProcessingPages, ParametersStandInTheirFileSections)
{
    BuiltTree tree;
    EXPECT_EQ(firstUnrecordedParameter(*tree.parSet), -1);
    for (int32_t id : {14110, 4524, 4803, 10464, 10472, 1535, 1543, 10806, 10824, 14797})
        EXPECT_GE(tree.indexOf(id), 0) << id;
    // Never created: the seventh parametric band, the left slope of band 1.
    for (int32_t id : {4525, 4802}) EXPECT_EQ(tree.indexOf(id), -1) << id;
    const struct {
        int32_t id;
        const char* section;
    } cases[] = {
        {PARAM_PhaseRotator_StartFreq, "Phase Rotator"},
        {PARAM_PhaseEqualizer_lookahead_quality, "Phase Equalizer"},
        {PARAM_HighpassFilterFrequency, "Output Filter"},
        {PARAM_lowpass_diff, "Output Filter"},
        {PARAM_equalizer_before_mb, "Equalizer"},
        {PARAM_EQ_PEQ_Q_LF_DOZUV, "Equalizer"},
        {PARAM_Multiband3_Drive, "Multiband Compressor 3"},
        {PARAM_Multiband5_Drive, "Multiband Compressor 5"},
        {PARAM_NCME_threshold_band0 + 8, "Spectrum Correction"},
        {PARAM_NATURALDYNAMICS_monitor_band0, "Natural Dynamics 2"},
        {PARAM_Llb_PEQ_Q_HF, "Low Level Boost"},
        {PARAM_AGC2_gate, "Pre Compressor"},
    };
    for (const auto& c : cases) EXPECT_EQ(sectionOf(tree, c.id), c.section) << c.id;
    // The six parametric bands are numbered from 1 in files.
    EXPECT_STREQ(tree.byId(PARAM_EQ_PEQ_Gain_0)->settingsKey(0), "Parametric equalizer gain 1");
    EXPECT_STREQ(tree.byId(PARAM_EQ_PEQ_Gain_5)->settingsKey(0), "Parametric equalizer gain 6");
    // The curves drawn over a spectrum have their keys like every other curve.
    const struct {
        int32_t id;
        const char* key;
    } curves[] = {
        {PARAM_equalizer_peq, "EqPeq"},
        {PARAM_phaseequalizer_peq, "PhEqPe"},
        {PARAM_reverb_equalizer_peq, "REqPeq"},
    };
    for (const auto& c : curves) EXPECT_STREQ(tree.byId(c.id)->shortKey(), c.key) << c.key;
}

// Every id is made once in the whole tree: a family numbered past the ids the
// table gives it takes the ids of other parameters, and values stored or set
// by id then land on the wrong one.
TEST(ProcessingPages, EveryIdIsMadeOnce)
{
    BuiltTree tree;
    std::set<int32_t> seen;
    const auto& order = tree.parSet->creationOrder;
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_TRUE(seen.insert(order[i]->id).second)
            << parameterIdName(order[i]->id) << " (" << order[i]->id << ") twice, position " << i;
}

// Every slider and integer row's start value from the default settings record
// lies inside the row's range: one outside would be clamped when the tree is
// built, and the settings record and its parameter would then disagree.
TEST(ProcessingPages, StartValuesLieInTheirRowsRanges)
{
    BuiltTree tree;
    ProcessorSettings* fresh = ProcessorSettings::create();
    fresh->setDefaults();
    PageSources sources = tree.sources;
    sources.settings = fresh;
    int checked = 0;
    for (const RowPosition& position : tree.parSet->rowPositions) {
        const ParameterRow& row = *position.row;
        const bool slider = row.cls == RowClass::Float || row.cls == RowClass::FloatDb ||
                            row.cls == RowClass::FloatRev || row.cls == RowClass::FloatInvDisp;
        if ((!slider && row.cls != RowClass::Int)) continue;
        const RowContext context{*tree.parSet,        sources, tree.parSet->conditions, position.index,
                                 position.outerIndex, nullptr};
        const BoundValue first = readBinding(row.bound, context);
        const int32_t id = rowId(row, position.index);
        if (slider) {
            // An end label may lie beyond the range: a limit's "off". A
            // record value past a high "off" label (the asymptotic clipper's
            // 4 against its label at 3.91) starts the slider at the label,
            // which the module reads as off as well.
            const RowArgs& a = row.args;
            const double low = a.lowLabel != nullptr ? std::min(a.minimum, a.lowLabelAt) : a.minimum;
            const bool pastOff = a.highLabel != nullptr && std::string(a.highLabel) == "off" &&
                                 first.number >= a.highLabelValue;
            const double high = a.highLabel != nullptr ? std::max(a.maximum, a.highLabelValue) : a.maximum;
            const float f = static_cast<float>(first.number);
            EXPECT_TRUE((f >= static_cast<float>(low) && f <= static_cast<float>(high)) || pastOff)
                << parameterIdName(id) << " (" << id << ") starts at " << f << ", range " << row.args.minimum
                << " .. " << row.args.maximum;
        } else {
            EXPECT_TRUE(first.wide >= static_cast<int64_t>(row.args.minimum) &&
                        first.wide <= static_cast<int64_t>(row.args.maximum))
                << parameterIdName(id) << " (" << id << ") starts at " << first.wide;
        }
        ++checked;
    }
    EXPECT_GT(checked, 1000);
    ProcessorSettings::destroy(fresh);
}

// The AGC's band behaviour page: which band's controls are active follows
// the AGC type and the number of current-AGC bands, and the adaptive type
// greys the speed limits. The rules run as the greying walker runs them.
TEST(ProcessingPages, AgcBandBehaviorFollowsTypeAndBands)
{
    struct Case {
        const char* name;
        int32_t type;
        int32_t bands;
        bool bass, main, band2, band3, speedLimits;
    } cases[] = {
        {"current, one band", 2, 1, false, true, false, false, true},
        {"current, three bands", 2, 3, true, true, true, false, true},
        {"adaptive, four bands", 3, 4, true, true, true, true, false},
        {"legacy", 1, 4, false, false, false, false, false},
    };
    BuiltTree tree;
    auto rowActive = [&](int32_t id) { return activeByRule(tree, id); };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynamic_cast<PEnum*>(tree.byId(PARAM_Agc_Type12))->setValue(k.type);
        dynamic_cast<PEnum*>(tree.byId(PARAM_AGC2_UseTwoBands))->setValue(k.bands);
        EXPECT_EQ(rowActive(ID_SUBLEVEL_AGC2_BANDS_BEHAVIOR), k.type != 1);
        EXPECT_EQ(rowActive(PARAM_AGC2BASS_downspeed), k.bass);
        EXPECT_EQ(rowActive(PARAM_AGC2BASS_link_1_0), k.bass);
        EXPECT_EQ(rowActive(PARAM_AGC2_downspeed), k.main);
        EXPECT_EQ(rowActive(PARAM_Dualband_Window), k.main);
        EXPECT_EQ(rowActive(PARAM_AGC2_monitor_band2), k.band2);
        EXPECT_EQ(rowActive(PARAM_Dualband_Window_band2), k.band2);
        EXPECT_EQ(rowActive(PARAM_AGC2_monitor_band3), k.band3);
        EXPECT_EQ(rowActive(PARAM_AGC2_sdp_threshold_band3), k.band3);
        EXPECT_EQ(rowActive(PARAM_AGC2_attackSpeedThreshold), k.main && k.speedLimits);
        EXPECT_EQ(rowActive(PARAM_AGC2_window_inside_halflife_band2), k.band2 && k.speedLimits);
        EXPECT_EQ(rowActive(PARAM_AGC2_sdp_speedup_band3), k.band3 && k.speedLimits);
    }
    // The maximum speeds show against their band's time: 7500 / a, and
    // 2,500,000 below 3 us.
    auto* attack = dynamic_cast<PFloat*>(tree.byId(PARAM_AGC2_downspeed3));
    auto* speed = dynamic_cast<PFloat*>(tree.byId(PARAM_AGC2_attackSpeedThreshold3));
    ASSERT_NE(attack, nullptr);
    ASSERT_NE(speed, nullptr);
    EXPECT_FLOAT_EQ(speed->displayMultiplier, static_cast<float>(7500.0 / attack->value(ValueCopy::Current)));
    attack->setValue(0.001f);
    const int at = tree.indexOf(PARAM_AGC2_attackSpeedThreshold3);
    const RowPosition& position = tree.parSet->rowPositions[static_cast<size_t>(at)];
    position.row->after(
        {*tree.parSet, tree.sources, tree.parSet->conditions, position.index, position.outerIndex, speed});
    EXPECT_FLOAT_EQ(speed->displayMultiplier, 2500000.0f);
    // Band 2's names: "Band 3" for its threshold, "band 4" for its window.
    EXPECT_STREQ(tree.byId(PARAM_AGC2_DualbandVol2)->settingsKey(0), "Relative threshold - Band 3");
    EXPECT_STREQ(tree.byId(PARAM_Dualband_Window_band2)->settingsKey(0), "Window - band 4");
    EXPECT_STREQ(tree.byId(PARAM_AGC2_channel_linking_band2)->settingsKey(0), "Channel linking - band 3");
}

// The AGC's bands page: the band layout follows the type and band count
// (the main band always, the bass band from two bands, the further bands
// while they exist), the adaptive rows only the adaptive type; a gate's
// slowdown is raised to its freeze; band 4 takes its out-of-line ids.
TEST(ProcessingPages, AgcBandsPageFollowsTypeAndBands)
{
    struct Case {
        const char* name;
        int32_t type;
        int32_t bands;
        bool split, band0, band3, adaptive;
    } cases[] = {
        {"current, one band", 2, 1, false, false, false, false},
        {"adaptive, four bands", 3, 4, true, true, true, true},
        {"legacy", 1, 4, false, false, false, false},
    };
    BuiltTree tree;
    auto rowActive = [&](int32_t id) { return activeByRule(tree, id); };
    dynamic_cast<PBool*>(tree.byId(PARAM_AGC2_wavessquared))->setValue(true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynamic_cast<PEnum*>(tree.byId(PARAM_Agc_Type12))->setValue(k.type);
        dynamic_cast<PEnum*>(tree.byId(PARAM_AGC2_UseTwoBands))->setValue(k.bands);
        EXPECT_EQ(rowActive(PARAM_AGC2_Freq_band1), k.split);
        EXPECT_EQ(rowActive(PARAM_AGC2_Freq_band0), k.band0);
        EXPECT_EQ(rowActive(PARAM_AGC2_Freq_band3), k.band3);
        // Band 2 (the main band) shows its flat top whenever the AGC is current.
        EXPECT_EQ(rowActive(PARAM_AGC2_wavessquaredvalue_band1), k.type != 1);
        EXPECT_EQ(rowActive(PARAM_AGC2_wavessquaredvalue_band3), k.band3);
        EXPECT_EQ(rowActive(PARAM_AGC2A_ADAPTIVE_square_window_band1), k.adaptive);
        EXPECT_EQ(rowActive(ID_AGC2_GRAPH), k.bands > 1);
    }
    // Band 4: its own ids, two-digit keys; no right slope past band 3 and no
    // left slope before band 2.
    EXPECT_STREQ(tree.byId(PARAM_AGC2_Freq_band3)->shortKey(), "AG2Frq04");
    EXPECT_STREQ(tree.byId(PARAM_AGC2_Freq_band3)->settingsKey(0), "Center frequency band 4");
    EXPECT_STREQ(tree.byId(PARAM_AGC2_steepness_left_band3)->caption(), "Slope from 3");
    EXPECT_STREQ(tree.byId(PARAM_AGC2_steepness_right_band2)->caption(), "Slope to 4");
    const int first = tree.indexOf(ID_SUBLEVEL_AGC2_BANDS);
    EXPECT_EQ(tree.indexOf(ID_AGC2_GRAPH) - first + 1, 104);
}

// A gate's slowdown below its freeze is raised to it when the tree is built;
// one above it stays.
TEST(ProcessingPages, AgcGateSlowdownStartsAtLeastAtItsFreeze)
{
    TreeOptions options;
    options.prepare = [](ProcessorSettings& s) {
        AgcEngineSettings* band1 = s.agcMultiband.bandAgc[1].get();
        AgcEngineSettings* band2 = s.agcMultiband.bandAgc[2].get();
        AgcEngineSubSettings* sub1 = s.agcMultiband.bandEngine[1].get();
        AgcEngineSubSettings* sub2 = s.agcMultiband.bandEngine[2].get();
        if (band1 == nullptr || band2 == nullptr || sub1 == nullptr || sub2 == nullptr) return;
        band1->gateFreeze = 2000.0f;
        sub1->gateLevel = 1000.0f;
        band2->gateFreeze = 2000.0f;
        sub2->gateLevel = 4000.0f;
    };
    BuiltTree tree(options);
    if (tree.settings->agcMultiband.bandAgc[2] == nullptr)
        GTEST_SKIP() << "the AGC block has one band record";
    auto value = [&](int32_t id) { return dynamic_cast<PFloat*>(tree.byId(id))->value(ValueCopy::Current); };
    EXPECT_FLOAT_EQ(value(familyMemberId(PARAM_AGC2A_ADAPTIVE_gate_threshold_soft_band0, 1)), 2000.0f);
    EXPECT_FLOAT_EQ(value(familyMemberId(PARAM_AGC2A_ADAPTIVE_gate_threshold_soft_band0, 2)), 4000.0f);
}

// The legacy AGC's pages: its two band passes (bands 1 and 2 together, then
// band 3) are made whatever the band count and greyed beyond it; the
// current AGC greys them and shows the pre-AGC; matrix mode greys the stereo
// controls. Built with the legacy type, "Prepare for BS412" reads the BS412
// switch before it exists: it counts as off.
TEST(ProcessingPages, LegacyAgcPagesFollowTypeBandsAndMatrix)
{
    TreeOptions options;
    options.prepare = [](ProcessorSettings& s) {
        if (AgcEngineSubSettings* e = s.agcMultiband.bandEngine[1].get()) e->kind = 1;
        s.agc.bandCount = 1;
    };
    BuiltTree tree(options);
    ASSERT_EQ(parameterValue(tree.byId(PARAM_Agc_Type12)), 1.0);
    EXPECT_FALSE(active(tree, PARAM_agc_bs412_prepare_on));
    EXPECT_STREQ(dynamic_cast<PDisplayText*>(tree.byId(PARAM_DUALBAND_BANDLABEL12))->text(), "Band 1");
    EXPECT_STREQ(tree.byId(PARAM_Dualband_RemoveRemainingPeaksAbove2)->settingsKey(0),
                 "Remove remaining peaks above (relative to maximum volume) - band 2");
    EXPECT_STREQ(tree.byId(PARAM_DualbandAtt2)->settingsKey(0), "Attack speed - Band 3");
    EXPECT_STREQ(tree.byId(PARAM_DualbandAtt1)->caption(), "Band 1+2 upspeed");
    EXPECT_STREQ(tree.byId(PARAM_DualbandHear_PRE)->settingsKey(0), "Pre-AGC Hear");
    EXPECT_STREQ(tree.byId(PARAM_DualbandHear)->settingsKey(0), "Hear");

    struct Case {
        const char* name;
        int32_t type, bands;
        bool matrix;
        bool general, preAgc, pass2, separation;
    } cases[] = {
        {"legacy, one band", 1, 1, false, true, false, false, true},
        {"legacy, three bands, matrix", 1, 3, true, true, false, true, false},
        {"current", 2, 3, false, false, true, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dynamic_cast<PEnum*>(tree.byId(PARAM_Agc_Type12))->setValue(k.type);
        dynamic_cast<PEnum*>(tree.byId(PARAM_Dualband_UseTwoBands))->setValue(k.bands);
        dynamic_cast<PBool*>(tree.byId(PARAM_multibandAgc_matrix))->setValue(k.matrix);
        EXPECT_EQ(activeByRule(tree, ID_SUBLEVEL_AGC_BEHAVIOR), k.general);
        EXPECT_EQ(activeByRule(tree, PARAM_Dualband_UpPush), k.general);
        EXPECT_EQ(activeByRule(tree, PARAM_DualbandVol1_PRE), k.preAgc);
        EXPECT_EQ(activeByRule(tree, PARAM_DualbandDec2), k.pass2);
        EXPECT_EQ(activeByRule(tree, PARAM_Dualband_ChannelSeparation), k.separation);
    }
}

TEST(ProcessingPages, StartStatesFollowTheSettings)
{
    TreeOptions options;
    options.prepare = [](ProcessorSettings& s) {
        s.multiband1.bandCount = 4;
        s.multiband1.engineKind = 1;  // Digital
        s.multiband2.bandCount = 3;
        s.multiband2.engineKind = 2;
        s.mainEqualizer.eq.bandSettings()->enabled = 1;
    };
    BuiltTree tree(options);
    for (int b = 0; b < 9; ++b) {
        EXPECT_EQ(active(tree, ID_Multiband3_OutBar_band0 + b), b < 4) << b;
        EXPECT_EQ(active(tree, PARAM_Multiband3_monitor_band0 + b), b < 4) << b;
        EXPECT_EQ(active(tree, ID_Multiband5_OutBar_band0 + b), b < 3) << b;
    }
    // Digital: the gate and adaptive controls greyed, band linking and the
    // release hold active.
    EXPECT_FALSE(active(tree, ID_OPEN_MULTIBAND4_WIDEBAND_GATE));
    EXPECT_FALSE(active(tree, PARAM_Multiband4_gate_threshold_hard));
    EXPECT_FALSE(active(tree, PARAM_Multiband4A_dBlink_1_0));
    EXPECT_TRUE(active(tree, PARAM_Multiband3_ReleaseHoldMultiplier));
    EXPECT_TRUE(active(tree, PARAM_Multiband3_link_1_0));
    // Multiband 2 analog: linking active, adaptive controls greyed; the
    // parallel switch needs both compressors on.
    EXPECT_TRUE(active(tree, PARAM_Multiband5_link_1_0));
    EXPECT_FALSE(active(tree, PARAM_Multiband5A_dBlink_1_0));
    EXPECT_FALSE(active(tree, PARAM_Multiband5A_parallel_with_mb1));
    // Parametric equalizer mode: the drawn curve is locked, its heading active.
    EXPECT_TRUE(active(tree, ID_EQ_PEQ));
    auto* curve = dynamic_cast<ValueParameter<FloatFamily>*>(tree.byId(PARAM_equalizer_peq));
    EXPECT_EQ(curve, nullptr);  // a graph, not a value
    EXPECT_FALSE(tree.byId(PARAM_equalizer_peq)->isEditableInView(-1));
    // Never saved, never active.
    EXPECT_FALSE(active(tree, PARAM_PhaseEqualizer_force_traditional_method));
    EXPECT_FALSE(active(tree, PARAM_multiband5_combine_with_previous_filter));
}

TEST(ProcessingPages, DefaultTypesAndBandCountsGreyTheirControls)
{
    TreeOptions options;
    options.prepare = [](ProcessorSettings& s) {
        s.multiband1.engineKind = 3;  // Adaptive
        s.multiband2.engineKind = 7;
        s.multiband1.enabled = 1;
        s.multiband2.enabled = 1;
    };
    BuiltTree tree(options);
    EXPECT_FALSE(active(tree, PARAM_Multiband3_ReleaseHoldMultiplier));
    EXPECT_FALSE(active(tree, PARAM_Multiband3_link_1_0));
    EXPECT_TRUE(active(tree, PARAM_Multiband4A_dBlink_1_0));
    EXPECT_TRUE(active(tree, PARAM_Multiband4_ADAPTIVE_allow_bands_to_move_independently));
    EXPECT_TRUE(active(tree, PARAM_Multiband5A_dBlink_1_0));
    EXPECT_FALSE(active(tree, PARAM_Multiband5_link_1_0));
    EXPECT_TRUE(active(tree, PARAM_Multiband5A_parallel_with_mb1));  // both on, type 7
    EXPECT_FALSE(tree.byId(PARAM_EQ_PEQ_Gain_0) == nullptr);
}

// The Low Level Boost: the gate slowdown is raised to the gate freeze, and
// the maximum speeds show against their times.
TEST(ProcessingPages, BuildTimeValuesOfTheLowLevelBoost)
{
    struct Case {
        float slowdown, freeze, expected;
    };
    for (const Case& k : {Case{0.1f, 0.5f, 0.5f}, Case{0.7f, 0.5f, 0.7f}}) {
        static Case current;
        current = k;
        TreeOptions options;
        options.prepare = [](ProcessorSettings& s) {
            s.lowLevelBoostSub.gateLevel = current.slowdown;
            s.lowLevelBoost.gateFreeze = current.freeze;
            s.lowLevelBoostSub.attackMs = 187.5f;
            s.lowLevelBoostSub.releaseMs = 31.5f;
        };
        BuiltTree tree(options);
        auto* slowdown = dynamic_cast<PFloat*>(tree.byId(PARAM_Llb_gate));
        ASSERT_NE(slowdown, nullptr);
        EXPECT_FLOAT_EQ(slowdown->currentValue(), k.expected) << k.slowdown;
        EXPECT_FLOAT_EQ(dynamic_cast<PFloat*>(tree.byId(PARAM_Llb_attackSpeedThreshold))->displayMultiplier,
                        40.0f);
        EXPECT_FLOAT_EQ(dynamic_cast<PFloat*>(tree.byId(PARAM_Llb_releaseSpeedThreshold))->displayMultiplier,
                        40.0f);
        EXPECT_FLOAT_EQ(dynamic_cast<PFloat*>(tree.byId(PARAM_Llb_downspeed))->displayMultiplier, 0.25f);
    }
}

// The AGC's current-level bars follow the type and the band counts.
TEST(ProcessingPages, AgcBarsFollowTypeAndBands)
{
    struct Case {
        int32_t kind, legacyBands;
        bool pre, bar1, bar2, bar3, bar4;
    };
    // Type 2 with its two bands (a bass band): bars 1 and 2.
    for (const Case& k :
         {Case{1, 3, true, true, true, false, false}, Case{2, 2, false, true, true, false, false}}) {
        static Case current;
        current = k;
        TreeOptions options;
        options.prepare = [](ProcessorSettings& s) {
            s.agcMultiband.bandEngine[1]->kind = current.kind;
            s.agc.bandCount = current.legacyBands;
            s.agcMultiband.bandCount = 2;
        };
        BuiltTree tree(options);
        EXPECT_EQ(active(tree, ID_Agc_OutBarX_Pre), k.pre) << k.kind;
        EXPECT_EQ(active(tree, ID_Agc_OutBarX_1), k.bar1) << k.kind;
        EXPECT_EQ(active(tree, ID_Agc_OutBarX_2), k.bar2) << k.kind;
        EXPECT_EQ(active(tree, ID_Agc_OutBarX_3), k.bar3) << k.kind;
        EXPECT_EQ(active(tree, ID_Agc_OutBarX_4), k.bar4) << k.kind;
        EXPECT_FALSE(active(tree, ID_Agc_OutBar_S));
        EXPECT_EQ(active(tree, PARAM_Dualband_UseTwoBands), k.kind == 1);
    }
}

// Typed text on a slider whose display factor is 0 or not finite leaves the
// value as it is; an ordinary factor converts the typed number back.
TEST(ProcessingPages, TypedTextNeedsAUsableDisplayFactor)
{
    BuiltTree tree;
    auto* slider = dynamic_cast<PFloat*>(tree.byId(PARAM_PhaseEqualizer_lookahead_quality));
    ASSERT_NE(slider, nullptr);
    slider->setAllValues(0.5f);
    slider->setFromClientText(-1, "150");  // shown x100
    EXPECT_FLOAT_EQ(slider->currentValue(), 1.5f);
    for (float factor : {0.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        slider->setDisplayMultiplier(factor);
        slider->setFromClientText(-1, "-2.5");
        EXPECT_FLOAT_EQ(slider->currentValue(), 1.5f) << factor;
        EXPECT_TRUE(std::isfinite(slider->currentValue()));
    }
    slider->setDisplayMultiplier(1.0f);
    slider->setFromClientText(-1, "off");  // no label: not a number, nothing changes
    EXPECT_FLOAT_EQ(slider->currentValue(), 1.5f);
}

// Through the program: the processing sections are written under their file
// names, a written file reads back to the same text, and every factory
// preset text loads without an unknown key and reads back.
TEST(ProcessingPagesProgram, SettingsFilesRoundTrip)
{
    using namespace driver_test;
    unlink("proc-a.vnx");
    const RunResult exported = velorin({"-x", "proc-a.vnx"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    std::string a = readText("proc-a.vnx");
    for (const char* section : {"[Phase Rotator]", "[Phase Equalizer]", "[Output Filter]", "[Equalizer]",
                                "[Spectrum Correction]", "[Natural Dynamics 2]", "[Low Level Boost]",
                                "[Pre Compressor]", "[Multiband Compressor 3]", "[Multiband Compressor 5]"})
        EXPECT_TRUE(contains(a, section)) << section;
    for (const char* absent : {"[Bandpass Filter]", "[AGC]", "[Multiband Compressor 1]",
                               "Hide median=", "Slow FIR (testing)", "\nMonitor="})
        EXPECT_FALSE(contains(a, absent)) << absent;
    EXPECT_EQ(valueIn(a, "Equalizer", "Parametric equalizer gain 6"), "0");
    EXPECT_EQ(valueIn(a, "Equalizer", "Parametric equalizer gain 7"), "");
    // Values changed in the file come back after a reload, and a second
    // round gives the same text.
    const std::string original = "\nDrive=" + valueIn(a, "Multiband Compressor 3", "Drive") + "\n";
    const size_t at = a.find(original, a.find("[Multiband Compressor 3]"));
    ASSERT_NE(at, std::string::npos);
    a.replace(at, original.size(), "\nDrive=2.5\n");
    writeFile("proc-b.vnx", Bytes(a.begin(), a.end()));
    unlink("proc-c.vnx");
    unlink("proc-d.vnx");
    ASSERT_EQ(velorin({"-s", "proc-b.vnx", "-x", "proc-c.vnx"}).exitCode, 0);
    ASSERT_EQ(velorin({"-s", "proc-c.vnx", "-x", "proc-d.vnx"}).exitCode, 0);
    const std::string c = readText("proc-c.vnx");
    EXPECT_EQ(valueIn(c, "Multiband Compressor 3", "Drive"), "2.5");
    EXPECT_EQ(c, readText("proc-d.vnx"));

    constexpr int kProcessingCategory = 3;
    for (const FactoryText& preset : kFactoryTexts) {
        if (preset.category != kProcessingCategory) continue;
        SCOPED_TRACE(preset.name);
        const std::string text = preset.text;
        writeFile("proc-preset.vnx", Bytes(text.begin(), text.end()));
        // As a settings file, and by name from the preset library.
        const std::string byName = std::string("processing/") + preset.name;
        for (const std::vector<std::string>& load :
             {std::vector<std::string>{"-s", "proc-preset.vnx"}, std::vector<std::string>{"-p", byName}}) {
            SCOPED_TRACE(load[0]);
            unlink("proc-preset-out.vnx");
            const RunResult r = velorin({load[0], load[1], "-x", "proc-preset-out.vnx"});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_FALSE(contains(r.err, "unknown key")) << r.err;
            const std::string out = readText("proc-preset-out.vnx");
            for (const char* key :
                 {"Number of bands", "Compressor Type", "Aggressiveness", "Drive", "Output level"}) {
                const std::string given = valueIn(text, "Multiband Compressor 3", key);
                if (given.empty()) continue;
                const std::string read = valueIn(out, "Multiband Compressor 3", key);
                char* end = nullptr;
                const double number = std::strtod(given.c_str(), &end);
                if (end != given.c_str() && *end == '\0')
                    EXPECT_NEAR(std::strtod(read.c_str(), nullptr), number, 1e-6 * std::fabs(number)) << key;
                else
                    EXPECT_EQ(read, given) << key;
            }
        }
    }
}

}  // namespace velorin
