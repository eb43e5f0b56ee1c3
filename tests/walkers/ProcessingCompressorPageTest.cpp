// The single-band compressor pages through the real walkers: the wideband
// compressor page and the deprecated old wideband compressor page follow the
// engine type, the limit type, the detection, the gate, the ratio rows and
// the two switches; both compressors refresh their display factors and
// detection lists in every walk, mark their override sliders changed after
// a speed change, and grey the gate-speed rows as the engine allows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"
#include "pages/options/OptionLists.h"
#include "params/PEnum.h"
#include "params/PFloat.h"

namespace velorin {

namespace {

struct CompressorTree : WalkedTree {
    CompressorTree()
    {
        update();
        update();
    }
    void set(int32_t id, double value) { setParameterValue(byId(id), value); }
    float factor(int32_t id) { return dynamic_cast<PFloat*>(byId(id))->displayMultiplier; }
    const OptionList* list(int32_t id) { return dynamic_cast<PEnum*>(byId(id))->optionList(); }
};

enum class Is { Shown, Hidden, Active, Greyed };

struct Setting {
    int32_t id;
    double value;
};
struct Expect {
    int32_t id;
    Is is;
};
struct Case {
    const char* name;
    std::vector<Setting> settings;
    std::vector<Expect> expects;
};

// One tree for the table: each case's values are set, walked and put back
// (with the progressive ratio's "updated" mark, which a walk may set).
void runCases(const std::vector<Setting>& base, const std::vector<Case>& cases)
{
    CompressorTree t;
    for (const Setting& s : base) t.set(s.id, s.value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Setting> before = {{PARAM_Singleband3_ratio_progressive_UPDATED, 0}};
        for (const Setting& s : c.settings) before.push_back({s.id, parameterValue(t.byId(s.id))});
        for (const Setting& s : c.settings) t.set(s.id, s.value);
        t.update();
        t.update();
        for (const Expect& e : c.expects) {
            const Parameter* p = t.byId(e.id);
            ASSERT_NE(p, nullptr) << parameterIdName(e.id);
            switch (e.is) {
            case Is::Shown: EXPECT_TRUE(p->enabled != 0) << parameterIdName(e.id) << " shown"; break;
            case Is::Hidden: EXPECT_FALSE(p->enabled != 0) << parameterIdName(e.id) << " hidden"; break;
            case Is::Active: EXPECT_TRUE(p->active != 0) << parameterIdName(e.id) << " active"; break;
            case Is::Greyed: EXPECT_FALSE(p->active != 0) << parameterIdName(e.id) << " greyed"; break;
            }
        }
        for (auto s = before.rbegin(); s != before.rend(); ++s) t.set(s->id, s->value);
    }
}

}  // namespace

TEST(ProcessingWidebandPage, RowsFollowTypeLimiterDetectionAndSwitches)
{
    const std::vector<Case> cases = {
        {"Digital",
         {{PARAM_Singleband2_Type12, 1}},
         {{ID_Singleband2_OutBar, Is::Active},
          {ID_Singleband_OutBar3, Is::Greyed},
          {ID_Singleband_OutBar2, Is::Greyed},
          {PARAM_Singleband2_attack_gamma, Is::Active},
          {PARAM_Singleband3_threshold_stop, Is::Greyed},
          {PARAM_Singleband3_legacy_limiter, Is::Greyed},
          {PARAM_Singleband3A_ADAPTIVE_peak, Is::Greyed},
          {PARAM_Singleband2_fast_attack_on, Is::Active},
          {PARAM_Singleband2_Type12, Is::Shown}}},
        {"Analog",
         {{PARAM_Singleband2_Type12, 2}},
         {{ID_Singleband2_OutBar, Is::Greyed},
          {ID_Singleband_OutBar3, Is::Active},
          {PARAM_Singleband3_attackSpeedThreshold, Is::Active},
          {PARAM_Singleband3_threshold_stop, Is::Active},
          {PARAM_Singleband2_fast_attack_on, Is::Greyed},
          {PARAM_Singleband2_feedback, Is::Greyed}}},
        {"Adaptive",
         {{PARAM_Singleband2_Type12, 3}},
         {{PARAM_Singleband3A_ADAPTIVE_peak, Is::Active},
          {PARAM_Singleband2_DetectionType, Is::Greyed},
          {PARAM_Singleband2_feedback, Is::Active},
          {PARAM_Singleband3_allow_SPEEDUP, Is::Greyed}}},
        {"traditional limiter",
         {{PARAM_Singleband2_Type12, 3},
          {PARAM_Singleband3_legacy_limiter, 3},
          {PARAM_Singleband2_clip, 40000}},
         {{PARAM_Singleband2_clip, Is::Greyed},
          {PARAM_Singleband3_limit_speed, Is::Greyed},
          {PARAM_Singleband3_limit_speed_right, Is::Greyed},
          {PARAM_Singleband3_limit_before_compress, Is::Greyed},
          {PARAM_Singleband3A_ADAPTIVE_limiter, Is::Active},
          {PARAM_Singleband3A_ADAPTIVE_limiter_attack, Is::Active},
          {PARAM_Singleband3A_ADAPTIVE_limiter_release, Is::Active}}},
        {"legacy limiter has no right-hand speed",
         {{PARAM_Singleband2_Type12, 2},
          {PARAM_Singleband3_legacy_limiter, 1},
          {PARAM_Singleband2_clip, 40000}},
         {{PARAM_Singleband3_limit_speed_right, Is::Hidden},
          {PARAM_Singleband3_limit_speed_right, Is::Greyed},
          {PARAM_Singleband3_limit_speed, Is::Shown},
          {ID_OPEN_SINGLEBAND3_MORE_LIMITER, Is::Active}}},
        {"normal limiter",
         {{PARAM_Singleband2_Type12, 2},
          {PARAM_Singleband3_legacy_limiter, 0},
          {PARAM_Singleband2_clip, 40000}},
         {{PARAM_Singleband3_limit_speed_right, Is::Shown},
          {PARAM_Singleband3_limit_speed_right, Is::Active}}},
        {"limit level off",
         {{PARAM_Singleband2_clip, 2050000}},
         {{PARAM_Singleband3_limit_speed, Is::Hidden},
          {ID_OPEN_SINGLEBAND3_MORE_LIMITER, Is::Hidden},
          {ID_OPEN_SINGLEBAND3_MORE_LIMITER, Is::Greyed},
          {PARAM_Singleband3_limit_before_compress, Is::Greyed}}},
        {"adaptive limiter at its off position",
         {{PARAM_Singleband2_Type12, 3},
          {PARAM_Singleband3A_ADAPTIVE_limiter, 1024},
          {PARAM_Singleband3A_ADAPTIVE_iltellilimit_offset, 8}},
         {{PARAM_Singleband3A_ADAPTIVE_limiter_attack, Is::Hidden},
          {PARAM_Singleband3A_ADAPTIVE_limiter_release, Is::Hidden},
          {PARAM_Singleband3A_ADAPTIVE_vavazadoruvo_peak, Is::Shown}}},
        {"peak detection, Digital",
         {{PARAM_Singleband2_Type12, 1}, {PARAM_Singleband2_DetectionType, 0}},
         {{PARAM_Singleband2_RMS_block_size, Is::Hidden},
          {PARAM_Singleband2_PEAK_base_value, Is::Shown},
          {PARAM_Singleband2_PEAK_bass_pow, Is::Active},
          {PARAM_Singleband3_peak_mode, Is::Hidden},
          {PARAM_Singleband3_rms_size, Is::Hidden}}},
        {"RMS detection, Analog",
         {{PARAM_Singleband2_Type12, 2}, {PARAM_Singleband2_DetectionType, 5}},
         {{PARAM_Singleband2_RMS_block_size, Is::Shown},
          {PARAM_Singleband2_PEAK_base_value, Is::Hidden},
          {PARAM_Singleband3_rms_size, Is::Shown},
          {PARAM_Singleband3_rms_size, Is::Active},
          {PARAM_Singleband3_covfefe, Is::Shown},
          {PARAM_Singleband3_covfefe, Is::Active},
          {PARAM_Singleband3_max_release_speedup, Is::Hidden}}},
        {"gate following the RMS detector",
         {{PARAM_Singleband2_Type12, 2},
          {PARAM_Singleband2_DetectionType, 5},
          {PARAM_Singleband3_rms_size, 10},
          {PARAM_Singleband3_gate_threshold_hard, 1000},
          {PARAM_Singleband3_max_gate_speed, 1}},
         {{PARAM_Singleband3_max_gate_speed, Is::Shown},
          {PARAM_Singleband3_max_gate_speed, Is::Active},
          {PARAM_Singleband3_gate_speed, Is::Hidden},
          {PARAM_Singleband3_gate_speed, Is::Greyed}}},
        {"gate with its own speed",
         {{PARAM_Singleband2_Type12, 2},
          {PARAM_Singleband2_DetectionType, 5},
          {PARAM_Singleband3_rms_size, 10},
          {PARAM_Singleband3_gate_threshold_hard, 1000},
          {PARAM_Singleband3_max_gate_speed, 0}},
         {{PARAM_Singleband3_gate_speed, Is::Shown}, {PARAM_Singleband3_gate_speed, Is::Active}}},
        {"maximum ratio above the ratio",
         {{PARAM_Singleband2_Type12, 2},
          {PARAM_Singleband2_ratio, 4},
          {PARAM_Singleband3_ratio_max, 8},
          {PARAM_Singleband3_ratio_progressive, 0}},
         {{PARAM_Singleband3_ratio_progressive, Is::Shown},
          {PARAM_Singleband3_ratio_progressive, Is::Active},
          {PARAM_Singleband3_ratio_max_at, Is::Shown},
          {PARAM_Singleband3_ratio_max_at, Is::Active},
          {PARAM_Singleband3_ratio_max, Is::Active},
          {PARAM_Singleband3_ratio_progressive_UPDATED, Is::Shown},
          {PARAM_Singleband3_ratio_progressive_UPDATED, Is::Greyed}}},
        {"maximum ratio at the ratio",
         {{PARAM_Singleband2_Type12, 2},
          {PARAM_Singleband2_ratio, 4},
          {PARAM_Singleband3_ratio_max, 4},
          {PARAM_Singleband3_ratio_progressive, 1}},
         {{PARAM_Singleband3_ratio_progressive, Is::Hidden},
          {PARAM_Singleband3_ratio_progressive, Is::Greyed},
          {PARAM_Singleband3_ratio_max, Is::Shown},
          {PARAM_Singleband3_ratio_max_at, Is::Hidden}}},
        {"dynamic speed off",
         {{PARAM_Singleband2_Type12, 2}, {PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change, 1}},
         {{PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_fast, Is::Hidden},
          {PARAM_Singleband3_dynamicattackrelease_immediate_attack, Is::Hidden}}},
        {"dynamic speed on",
         {{PARAM_Singleband2_Type12, 2}, {PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change, 2}},
         {{PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_fast, Is::Shown},
          {PARAM_Singleband3_dynamicattackrelease_immediate_attack, Is::Shown}}},
        {"feedback squared hides the feedback",
         {{PARAM_Singleband2_Type12, 2}, {PARAM_Singleband3_feedback_pow2, 1}},
         {{PARAM_Singleband2_feedback, Is::Hidden}}},
        {"constant sum at full separation and no linking",
         {{PARAM_Singleband2_Type12, 2},
          {PARAM_Singleband2_channel_separation, 1},
          {PARAM_Singleband3_channel_linking, 40}},
         {{PARAM_Singleband3_keep_sum_of_channels_constant, Is::Greyed},
          {PARAM_Singleband3_keep_sum_of_channels_constant, Is::Hidden}}},
        {"constant sum with half separation",
         {{PARAM_Singleband2_Type12, 2},
          {PARAM_Singleband2_channel_separation, 0.5},
          {PARAM_Singleband3_channel_linking, 40}},
         {{PARAM_Singleband3_keep_sum_of_channels_constant, Is::Active},
          {PARAM_Singleband3_keep_sum_of_channels_constant, Is::Shown}}},
        {"side chain", {{PARAM_Singleband2_peq_on, 1}}, {{PARAM_Singleband2_peq, Is::Shown}}},
        {"compressor on: the old compressor is put away",
         {{PARAM_Singleband_on, 1}},
         {{PARAM_Singleband_on, Is::Hidden},
          {PARAM_Singleband_on, Is::Greyed},
          {ID_SUBLEVEL_SINGLEBAND, Is::Greyed},
          {PARAM_Singleband_compr_maxvol, Is::Hidden}}},
        {"compressor off",
         {{PARAM_Singleband2_on, 0}, {PARAM_Singleband2_peq_on, 1}, {PARAM_Singleband2_fast_attack_on, 1}},
         {{PARAM_Singleband2_Type12, Is::Hidden},
          {PARAM_Singleband2_threshold, Is::Hidden},
          {ID_Singleband2_OutBar, Is::Hidden},
          {ID_Singleband2_OutBar, Is::Greyed},
          {ID_Singleband_OutBar3, Is::Greyed},
          {ID_Singleband_OutBar2, Is::Active},
          {PARAM_Singleband2_peq, Is::Hidden},
          {PARAM_Singleband2_fast_attack_ratio, Is::Hidden},
          {PARAM_Singleband3_ratio_progressive_UPDATED, Is::Shown},
          {ID_OPEN_SINGLE_GEN2, Is::Shown},
          {PARAM_Singleband_on, Is::Shown},
          {PARAM_Singleband_on, Is::Active},
          {ID_SUBLEVEL_SINGLEBAND, Is::Active}}},
        {"old compressor in its normal style",
         {{PARAM_Singleband2_on, 0}, {PARAM_Singleband_on, 1}, {PARAM_Singleband_AgcStyle, 0}},
         {{ID_OPEN_SINGLE_GEN, Is::Shown},
          {PARAM_Singleband_AgcStyle, Is::Shown},
          {ID_Singleband_OutBar2, Is::Shown},
          {PARAM_Singleband_compr_maxvol, Is::Shown},
          {PARAM_Singleband_compr_maxvol, Is::Active},
          {PARAM_Singleband_AgcStyle_target_level, Is::Hidden},
          {PARAM_Singleband_AgcStyle_target_level, Is::Greyed}}},
        {"old compressor in its RMS style",
         {{PARAM_Singleband2_on, 0}, {PARAM_Singleband_on, 1}, {PARAM_Singleband_AgcStyle, 1}},
         {{PARAM_Singleband_compr_maxvol, Is::Hidden},
          {PARAM_Singleband_compr_maxvol, Is::Greyed},
          {ID_OPEN_SINGLE_AGCSPEEDS, Is::Shown},
          {PARAM_Singleband_AgcStyle_target_level, Is::Shown},
          {PARAM_Singleband_AgcStyle_target_level, Is::Active}}},
        {"old compressor off",
         {{PARAM_Singleband2_on, 0}, {PARAM_Singleband_on, 0}},
         {{PARAM_Singleband_AgcStyle, Is::Hidden}, {ID_Singleband_OutBar2, Is::Hidden}}},
    };
    runCases({{PARAM_Singleband2_on, 1}}, cases);
}

// A progressive ratio loaded from a settings text locks the maximum ratio
// until the switch is moved; then the maximum is marked updated and usable.
TEST(ProcessingWidebandPage, ProgressiveRatioLocksTheMaximumUntilMoved)
{
    CompressorTree t;
    t.set(PARAM_Singleband2_on, 1);
    t.set(PARAM_Singleband2_Type12, 2);
    t.set(PARAM_Singleband2_ratio, 4);
    t.set(PARAM_Singleband3_ratio_max, 8);
    t.set(PARAM_Singleband3_ratio_progressive_UPDATED, 0);
    t.byId(PARAM_Singleband3_ratio_progressive)->setFromSettingsText(0, "1");
    t.update();
    t.update();
    EXPECT_EQ(parameterValue(t.byId(PARAM_Singleband3_ratio_progressive_UPDATED)), 0.0);
    EXPECT_FALSE(t.byId(PARAM_Singleband3_ratio_max)->active != 0);
    EXPECT_FALSE(t.byId(PARAM_Singleband3_ratio_max_at)->active != 0);
    EXPECT_FALSE(t.byId(PARAM_Singleband3_ratio_max_at)->enabled != 0);

    t.set(PARAM_Singleband3_ratio_progressive, 0);
    t.update();
    EXPECT_EQ(parameterValue(t.byId(PARAM_Singleband3_ratio_progressive_UPDATED)), 1.0);
    EXPECT_TRUE(t.byId(PARAM_Singleband3_ratio_max)->active != 0);
    EXPECT_TRUE(t.byId(PARAM_Singleband3_ratio_max_at)->active != 0);
}

// The deprecated old compressor's page stays in use (shown with deprecated
// settings hidden) while its switch is on.
TEST(ProcessingWidebandPage, OldCompressorStaysInUseWhileOn)
{
    for (const double on : {0.0, 1.0}) {
        CompressorTree t;
        t.set(PARAM_Singleband2_on, 0);
        t.set(PARAM_Singleband_on, on);
        t.update();
        t.update();
        for (int32_t id : {ID_SUBLEVEL_SINGLEBAND, PARAM_Singleband_on}) {
            const Parameter* p = t.byId(id);
            EXPECT_EQ(p->deprecated != 0 && p->showDeprecated == 0, on == 0.0)
                << parameterIdName(id) << " on " << on;
        }
    }
}

TEST(ProcessingPostAgcPage, GateSpeedRowsFollowTheRmsGate)
{
    const std::vector<Setting> base = {{PARAM_DualbandEnabled, 1},
                                       {PARAM_Agc_Type12, 1},
                                       {PARAM_Singleband1_on, 1},
                                       {PARAM_Singleband1_Type12, 2},
                                       {PARAM_Singleband1_DetectionType, 5},
                                       {PARAM_Singleband1A_rms_size, 10},
                                       {PARAM_Singleband1A_gate_threshold_hard, 1000}};
    const std::vector<Case> cases = {
        {"following the RMS detector",
         {{PARAM_Singleband1A_max_gate_speed, 1}},
         {{PARAM_Singleband1A_max_gate_speed, Is::Active}, {PARAM_Singleband1A_gate_speed, Is::Active}}},
        {"not following",
         {{PARAM_Singleband1A_max_gate_speed, 0}},
         {{PARAM_Singleband1A_max_gate_speed, Is::Active}, {PARAM_Singleband1A_gate_speed, Is::Greyed}}},
        {"peak detection",
         {{PARAM_Singleband1A_max_gate_speed, 1}, {PARAM_Singleband1_DetectionType, 0}},
         {{PARAM_Singleband1A_max_gate_speed, Is::Greyed}, {PARAM_Singleband1A_gate_speed, Is::Greyed}}},
        {"Digital engine",
         {{PARAM_Singleband1A_max_gate_speed, 1}, {PARAM_Singleband1_Type12, 1}},
         {{PARAM_Singleband1A_max_gate_speed, Is::Greyed}, {PARAM_Singleband1A_gate_speed, Is::Greyed}}},
    };
    runCases(base, cases);
}

// Release time x 0.4 / Hotter and release hold x 1 / Hotter (100 below
// 0.01), the shapes against the engine's factors while compensated, and the
// detection list of the type: in every walk, for both compressors.
TEST(ProcessingCompressorPages, DisplayFactorsAndDetectionListsFollowInEveryWalk)
{
    struct Compressor {
        const char* name;
        int32_t hotter, release, hold, autoFix, shape, type, detection;
        AgcEngineSettings ProcessorSettings::*engine;
        double digitalType, analogType;
    };
    const Compressor compressors[] = {
        {"after the AGC", PARAM_Singleband1_TotalMultiplier, PARAM_Singleband1_upspeed,
         PARAM_Singleband1_brake, PARAM_Singleband1A_attackResistance_AutoFix,
         PARAM_Singleband1A_attackResistance, PARAM_Singleband1_Type12, PARAM_Singleband1_DetectionType,
         &ProcessorSettings::postAgcCompressor, 1, 2},
        {"wideband", PARAM_Singleband2_TotalMultiplier, PARAM_Singleband2_upspeed, PARAM_Singleband2_brake,
         PARAM_Singleband3_attackResistance_AutoFix, PARAM_Singleband3_attackResistance,
         PARAM_Singleband2_Type12, PARAM_Singleband2_DetectionType, &ProcessorSettings::widebandAgc, 1, 2},
    };
    struct Hotter {
        double value, release, hold;
    };
    const Hotter hotters[] = {{0.005, 40.0, 100.0}, {0.01, 40.0, 100.0}, {2.0, 0.2, 0.5}};
    for (const Compressor& k : compressors) {
        SCOPED_TRACE(k.name);
        CompressorTree t;
        for (const Hotter& h : hotters) {
            t.set(k.hotter, h.value);
            t.walkers.updateGreying(true);
            EXPECT_NEAR(t.factor(k.release), h.release, 1e-4 * h.release) << h.value;
            EXPECT_NEAR(t.factor(k.hold), h.hold, 1e-4 * h.hold) << h.value;
        }
        (t.tree.settings->*k.engine).shapeDisplay->attack = 3.5f;
        t.set(k.autoFix, 1);
        t.walkers.updateVisibility();
        EXPECT_FLOAT_EQ(t.factor(k.shape), 3.5f);
        t.set(k.autoFix, 0);
        t.update();
        EXPECT_FLOAT_EQ(t.factor(k.shape), 1.0f);
        t.walkers.setParametersFromSettings();
        EXPECT_FLOAT_EQ(t.factor(k.shape), 1.0f);

        t.set(k.type, k.digitalType);
        t.walkers.updateGreying(true);
        EXPECT_EQ(t.list(k.detection), &digitalDetectionTypeOptions);
        t.set(k.type, k.analogType);
        t.walkers.updateGreying(true);
        EXPECT_EQ(t.list(k.detection), &detectionTypeOptions);
    }
}

TEST(ProcessingCompressorPages, SpeedChangesMarkTheOverrideSliders)
{
    struct Compressor {
        const char* name;
        int32_t fast, slow;
        std::vector<int32_t> speeds;
    };
    const Compressor compressors[] = {
        {"after the AGC",
         PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_fast,
         PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_slow,
         {PARAM_Singleband1_downspeed, PARAM_Singleband1_upspeed,
          PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change}},
        {"wideband",
         PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_fast,
         PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_slow,
         {PARAM_Singleband2_downspeed, PARAM_Singleband2_upspeed,
          PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change}},
    };
    auto takeAll = [](Parameter* p) {
        bool any = false;
        for (int view = 0; view <= kSummaryIndex; ++view) any = p->takeChangeFlag(view) != 0 || any;
        return any;
    };
    for (const Compressor& k : compressors) {
        SCOPED_TRACE(k.name);
        CompressorTree t;
        Parameter* fast = t.byId(k.fast);
        Parameter* slow = t.byId(k.slow);
        for (int32_t id : k.speeds) {
            SCOPED_TRACE(parameterIdName(id));
            t.walkers.updateVisibility();
            takeAll(fast);
            takeAll(slow);
            t.byId(id)->markChanged(1, 1);
            t.walkers.updateGreying(false);
            EXPECT_TRUE(takeAll(fast));
            EXPECT_TRUE(takeAll(slow));
            t.walkers.updateVisibility();
            EXPECT_FALSE(takeAll(fast)) << "the change is taken once";
        }
    }
}

// The old wideband compressor's RMS style switch reaches the processor's
// byte and comes back from it (it was bound to a constant, so a file could
// never select the style).
TEST(ProcessingWidebandPage, RmsStyleReachesTheProcessor)
{
    CompressorTree t;
    uint8_t style = 0;
    t.tree.sources.processor.widebandAgcStyle = &style;
    t.set(PARAM_Singleband_AgcStyle, 1);
    t.update();
    EXPECT_EQ(style, 1);
    style = 0;
    t.walkers.setParametersFromSettings();
    EXPECT_EQ(parameterValue(t.byId(PARAM_Singleband_AgcStyle)), 0.0);
}

}  // namespace velorin
