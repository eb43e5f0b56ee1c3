// Which rows of the processing pages are shown and which are greyed, as
// tables of (row, settings, expected state). Greying is checked after the
// greying walk and again after the visibility walk: both must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"

namespace velorin {

namespace {

// A row of a band family (band -1: the parameter itself).
struct RowCase {
    const char* name;
    std::vector<RowValue> settings;
    std::vector<RowState> expects;
};

enum class Byte { Shown, Active };

void expectStates(WalkedTree& t, const std::vector<RowState>& expects, Byte byte, const char* walk)
{
    for (const RowState& e : expects) {
        const Parameter* p = t.byId(bandMemberId(e.firstId, e.band));
        ASSERT_NE(p, nullptr) << parameterIdName(e.firstId);
        const uint8_t state = byte == Byte::Shown ? p->enabled : p->active;
        EXPECT_EQ(state != 0, e.expected)
            << parameterIdName(bandMemberId(e.firstId, e.band)) << " after " << walk;
    }
}

// Each case on a fresh tree: the start values, the case's values, two
// updates; then the greying walk, the visibility walk and (for greying) the
// store walk must each leave the expected states.
template <size_t N>
void expectRows(std::initializer_list<RowValue> start, const RowCase (&cases)[N], Byte byte)
{
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        for (const RowValue& s : start) setParameterValue(t.byId(bandMemberId(s.firstId, s.band)), s.value);
        for (const RowValue& s : c.settings)
            setParameterValue(t.byId(bandMemberId(s.firstId, s.band)), s.value);
        t.update();
        t.update();
        t.walkers.updateGreying(false);
        if (byte == Byte::Active) expectStates(t, c.expects, byte, "greying");
        t.walkers.updateVisibility();
        expectStates(t, c.expects, byte, "visibility");
        if (byte != Byte::Active) continue;
        t.walkers.storeParametersInSettings();
        expectStates(t, c.expects, byte, "store");
    }
}

}  // namespace

// Multiband 2, three bands: every band row follows the switch and the band
// count, headings the switch alone; the spectral balance heading follows
// the balance switch.
TEST(ProcessingMultiband2Pages, RowsShownOnlyForBandsInUse)
{
    const RowCase cases[] = {
        {"analog, on",
         {},
         {{PARAM_Multiband5_downspeed_band0, 2, true},
          {PARAM_Multiband5_downspeed_band0, 3, false},
          {PARAM_Multiband5_attackResistance_band0, 8, false},
          {PARAM_Multiband5_upspeed_band0, 3, false},
          {PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0, 1, true},
          {PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0, 4, false},
          {PARAM_Multiband5A_ADAPTIVE_peak_band0, 3, false},
          {PARAM_Multiband5_gate_threshold_hard_band0, 5, false},
          {PARAM_Multiband5_threshold_band0, 2, true},
          {PARAM_Multiband5_threshold_band0, 3, false},
          {PARAM_Multiband5_legacy_limiter_band0, 3, false},
          {PARAM_Multiband5_ratio_band0, 6, false},
          {PARAM_Multiband5_Freq_band0, 3, false},
          {ID_Multiband5_Label_band0, 3, false},
          {PARAM_Multiband5_steepness_left_band0, 3, false},
          {PARAM_Multiband5_lowpass_filter_start_band0, 8, false},
          {ID_MULTIBAND5_GATE, -1, true},
          {ID_MULTIBAND5_GRAPH, -1, true},
          {ID_MULTIBAND5_MAIN_SPECTRALBALANCE2, -1, false},
          // A shown ratio maximum is in use.
          {PARAM_Multiband5_ratio_band0_max, 0, true}}},
        {"compressor off",
         {{PARAM_multiband5_on, -1, 0}},
         {{PARAM_Multiband5_downspeed_band0, 0, false},
          {PARAM_Multiband5_threshold_band0, 0, false},
          {ID_MULTIBAND5_GATE, -1, false},
          {ID_MULTIBAND5_MAIN_BANDS_GRAPH, -1, false},
          {ID_MULTIBAND5_GRAPH, -1, false},
          {PARAM_Multiband5_ratio_progressive_UPDATED_band0, 4, true},
          {ID_MULTIBAND5_COPY_FROM, -1, true}}},
        {"adaptive: the sudden-drop switches stay whatever the switch",
         {{PARAM_multiband5_on, -1, 0}, {PARAM_Multiband55_Type12, -1, 3}},
         {{PARAM_Multiband5_sudden_drop_protection_band0, 7, true},
          {PARAM_Multiband5A_ADAPTIVE_peak_band0, 0, false}}},
        {"spectral balance on",
         {{PARAM_Multiband5_compress2_spectral_balance_on, -1, 1}},
         {{ID_MULTIBAND5_MAIN_SPECTRALBALANCE2, -1, true}, {ID_MULTIBAND5_MAIN_SPECTRALBALANCE, -1, true}}},
    };
    expectRows(
        {{PARAM_multiband5_on, -1, 1}, {PARAM_Multiband5_Bands, -1, 3}, {PARAM_Multiband55_Type12, -1, 2}},
        cases, Byte::Shown);
    // The ratio maximum's greying where it is shown.
    WalkedTree t;
    setParameterValue(t.byId(PARAM_multiband5_on), 1);
    setParameterValue(t.byId(PARAM_Multiband5_Bands), 3);
    t.update();
    t.update();
    for (int32_t b = 0; b < 3; ++b) {
        const Parameter* maximum = t.byId(PARAM_Multiband5_ratio_band0_max + b);
        if (maximum->enabled != 0) {
            EXPECT_NE(maximum->active, 0) << b;
        }
    }
}

// Multiband 2, three bands: the limit, adaptive limiter and deprecated RMS
// rows are in use as the band's and the other bands' limit and detection
// types say.
TEST(ProcessingMultiband2Pages, LimitAndRmsRowsGreyedAsTheTypesSay)
{
    const RowCase cases[] = {
        {"analog, every band limiting with the compressor",
         {},
         {{PARAM_Multiband5_limit_speed_band0, 0, true},
          {PARAM_Multiband5_limit_speed_band0, 2, true},
          {PARAM_Multiband5_limit_speed_band0, 3, false},
          {PARAM_Multiband5_limit_before_compress_band0, 1, true},
          {PARAM_Multiband5_limit_before_compress_band0, 3, false},
          {PARAM_Multiband5A_ADAPTIVE_limiter_band0, 0, false},
          {PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0, 0, false},
          {PARAM_Multiband5A_ADAPTIVE_limiter_release_band0, 1, false}}},
        {"adaptive, band 2 the traditional limiter",
         {{PARAM_Multiband55_Type12, -1, 3}, {PARAM_Multiband5_legacy_limiter_band0, 1, 3}},
         {{PARAM_Multiband5A_ADAPTIVE_limiter_band0, 1, true},
          {PARAM_Multiband5A_ADAPTIVE_limiter_band0, 0, false},
          {PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0, 0, true},
          {PARAM_Multiband5A_ADAPTIVE_limiter_release_band0, 2, true},
          {PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0, 3, false},
          {PARAM_Multiband5_limit_speed_band0, 1, true},
          {PARAM_Multiband5_limit_before_compress_band0, 0, false}}},
        {"every band in use the traditional limiter",
         {{PARAM_Multiband5_legacy_limiter_band0, 0, 3},
          {PARAM_Multiband5_legacy_limiter_band0, 1, 3},
          {PARAM_Multiband5_legacy_limiter_band0, 2, 3}},
         {{PARAM_Multiband5_limit_speed_band0, 0, false},
          {PARAM_Multiband5_limit_before_compress_band0, 2, false},
          {PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0, 1, true}}},
        {"analog, RMS detection in band 2",
         {{PARAM_Multiband5_DetectionType_band0, 1, 5}},
         {{PARAM_Multiband5_covfefe_band0, 0, true},
          {PARAM_Multiband5_rms_allow_fast_s_db_band0, 2, true},
          {PARAM_Multiband5_covfefe_band0, 3, false},
          {ID_OPEN_MULTIBAND5_MORE_DEPRECATED, -1, true}}},
        {"fully adaptive, RMS detection in band 2",
         {{PARAM_Multiband55_Type12, -1, 7}, {PARAM_Multiband5_DetectionType_band0, 1, 6}},
         {{PARAM_Multiband5_covfefe_band0, 1, false}, {ID_OPEN_MULTIBAND5_MORE_DEPRECATED, -1, false}}},
        {"analog, RMS detection only beyond the band count",
         {{PARAM_Multiband5_DetectionType_band0, 4, 6}},
         {{PARAM_Multiband5_covfefe_band0, 0, false},
          {PARAM_Multiband5_rms_allow_fast_s_db_band0, 0, false},
          {ID_OPEN_MULTIBAND5_MORE_DEPRECATED, -1, false}}},
    };
    expectRows(
        {{PARAM_multiband5_on, -1, 1}, {PARAM_Multiband5_Bands, -1, 3}, {PARAM_Multiband55_Type12, -1, 2}},
        cases, Byte::Active);
}

// A band's progressive ratio loaded from a settings text locks its maximum
// ratio until the switch is moved; then that band's maximum is marked
// updated, shown and usable, and moving the switch back keeps the mark.
TEST(ProcessingMultiband2Pages, MovedProgressiveRatioMarksItsBandUpdated)
{
    WalkedTree t;
    setParameterValue(t.byId(PARAM_multiband5_on), 1);
    setParameterValue(t.byId(PARAM_Multiband5_Bands), 3);
    for (int32_t b = 0; b < 3; ++b) {
        setParameterValue(t.byId(PARAM_Multiband5_ratio_band0 + b), 4);
        setParameterValue(t.byId(PARAM_Multiband5_ratio_band0_max + b), 8);
        setParameterValue(t.byId(PARAM_Multiband5_ratio_progressive_UPDATED_band0 + b), 0);
        t.byId(PARAM_Multiband5_ratio_progressive_band0 + b)->setFromSettingsText(0, "1");
    }
    t.update();
    t.update();
    const int32_t updated1 = PARAM_Multiband5_ratio_progressive_UPDATED_band0 + 1;
    // Locked, and it stays so (the progressive switch and the maximum do not
    // take turns from one update to the next).
    for (int update = 0; update < 2; ++update) {
        EXPECT_EQ(parameterValue(t.byId(updated1)), 0.0);
        EXPECT_EQ(t.byId(PARAM_Multiband5_ratio_band0_max + 1)->enabled, 0) << update;
        EXPECT_NE(t.byId(PARAM_Multiband5_ratio_progressive_band0 + 1)->enabled, 0) << update;
        t.update();
    }

    setParameterValue(t.byId(PARAM_Multiband5_ratio_progressive_band0 + 1), 0);
    t.update();
    EXPECT_EQ(parameterValue(t.byId(updated1)), 1.0);
    EXPECT_EQ(parameterValue(t.byId(PARAM_Multiband5_ratio_progressive_UPDATED_band0)), 0.0);
    t.update();
    EXPECT_NE(t.byId(PARAM_Multiband5_ratio_band0_max + 1)->enabled, 0);
    EXPECT_NE(t.byId(PARAM_Multiband5_ratio_band0_max + 1)->active, 0);
    EXPECT_EQ(t.byId(PARAM_Multiband5_ratio_band0_max)->enabled, 0);

    setParameterValue(t.byId(PARAM_Multiband5_ratio_progressive_band0 + 1), 1);
    t.update();
    EXPECT_EQ(parameterValue(t.byId(updated1)), 1.0);
}

// Band frequencies of the multiband pages: a moved band is put back between
// its neighbours at the next greying walk, and so is a band that comes into
// use out of order (its shown state changed, not its value).
TEST(ProcessingBandFrequencies, KeptInOrderWhenMovedOrComingIntoUse)
{
    struct Family {
        const char* name;
        int32_t switchId;
        int32_t countId;
        int32_t frequencyId;
    };
    const Family families[] = {
        {"Auto EQ", PARAM_NCME_on, PARAM_NCME_Bands, PARAM_NCME_Freq_band0},
        {"Natural Dynamics", PARAM_NATURALDYNAMICS_On, PARAM_NATURALDYNAMICS_Bands,
         PARAM_NATURALDYNAMICS_Freq_band0},
        {"Multiband 2", PARAM_multiband5_on, PARAM_Multiband5_Bands, PARAM_Multiband5_Freq_band0},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        WalkedTree t;
        auto frequency = [&](int32_t band) { return parameterValue(t.byId(f.frequencyId + band)); };
        setParameterValue(t.byId(f.switchId), 1);
        setParameterValue(t.byId(f.countId), 3);
        t.update();
        t.update();
        // Band 3, the last in use, has no upper limit: it may pass band 4.
        const double above = frequency(3) + 100.0;
        setParameterValue(t.byId(f.frequencyId + 2), above);
        t.update();
        t.update();
        EXPECT_FLOAT_EQ(frequency(2), above);
        EXPECT_LT(frequency(3), above);
        // Band 4 comes into use below band 3: raised to it.
        setParameterValue(t.byId(f.countId), 5);
        t.update();
        t.update();
        EXPECT_FLOAT_EQ(frequency(3), above);
        // A band moved above its upper neighbour goes back to it.
        const double fifth = frequency(4);
        setParameterValue(t.byId(f.frequencyId + 3), fifth + 200.0);
        t.update();
        EXPECT_FLOAT_EQ(frequency(3), fifth);
    }
}

// What the page builder sets once, the walkers that show the pages set
// again: gate slowdowns raised to their freeze levels by the load, display
// factors following the master times by the load and the greying walk, the
// sudden-drop thresholds kept in order and the override sliders marked
// after a band's speed changed.
TEST(ProcessingMultiband2Pages, WalkersRepeatTheBuildersFactorsOrdersAndMarks)
{
    WalkedTree t;
    setParameterValue(t.byId(PARAM_multiband5_on), 1);
    setParameterValue(t.byId(PARAM_Multiband5_Bands), 3);
    t.update();
    t.update();
    auto slider = [&](int32_t id) { return dynamic_cast<PFloat*>(t.byId(id)); };
    // Gates whose slowdown the settings hold below the freeze level.
    const int32_t gates[][2] = {
        {PARAM_Multiband5_gate_threshold_hard_band0 + 1, PARAM_Multiband5_gate_threshold_soft_band0 + 1},
        {PARAM_Multiband5A_ADAPTIVE_green_line_hard_gate_band0 + 1,
         PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0 + 1},
    };
    for (const auto& [freeze, slowdown] : gates) {
        setParameterValue(t.byId(freeze), slider(freeze)->maximum() * 0.5);
        setParameterValue(t.byId(slowdown), slider(freeze)->maximum() * 0.1);
    }
    setParameterValue(t.byId(PARAM_Multiband5_AttackMultiplier), 2.0);
    t.walkers.storeParametersInSettings();
    t.walkers.setParametersFromSettings();
    for (const auto& [freeze, slowdown] : gates)
        EXPECT_EQ(parameterValue(t.byId(slowdown)), parameterValue(t.byId(freeze)))
            << parameterIdName(slowdown);
    const double aggressiveness = parameterValue(t.byId(PARAM_QUICK_Aggressiveness));
    const double attack = parameterValue(t.byId(PARAM_Multiband5_downspeed_band0));
    EXPECT_FLOAT_EQ(slider(PARAM_Multiband5_downspeed_band0)->displayMultiplier, 0.5 / aggressiveness);
    EXPECT_FLOAT_EQ(slider(PARAM_Multiband5_attackSpeedThreshold_band0)->displayMultiplier,
                    750.0 / (attack * 0.5 / aggressiveness));
    EXPECT_FLOAT_EQ(slider(PARAM_Multiband5_AttackMultiplier)->displayMultiplier, 1.0 / aggressiveness);

    // A client change: the greying walk brings the factors up to date.
    setParameterValue(t.byId(PARAM_Multiband5_AttackMultiplier), 4.0);
    t.walkers.updateGreying(false);
    EXPECT_FLOAT_EQ(slider(PARAM_Multiband5_downspeed_band0)->displayMultiplier, 1.0 / aggressiveness);

    // Sudden-drop thresholds: a threshold moved below its end goes back to
    // the end, an end moved above its threshold goes back to the threshold.
    const double end = parameterValue(t.byId(PARAM_Multiband5_sdp_threshold_end_band0));
    setParameterValue(t.byId(PARAM_Multiband5_sdp_threshold_band0), end * 0.5);
    const double threshold2 = parameterValue(t.byId(PARAM_Multiband5_sdp_threshold_band0 + 2));
    setParameterValue(t.byId(PARAM_Multiband5_sdp_threshold_end_band0 + 2), std::min(1.0, threshold2 * 1.5));
    t.walkers.updateGreying(false);
    EXPECT_FLOAT_EQ(parameterValue(t.byId(PARAM_Multiband5_sdp_threshold_band0)), end);
    EXPECT_FLOAT_EQ(parameterValue(t.byId(PARAM_Multiband5_sdp_threshold_end_band0 + 2)), threshold2);

    // Band 2's attack time changed: its two override sliders are marked
    // changed once, band 1's not.
    const int32_t overrides[] = {PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_fast_band0,
                                 PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0};
    for (int32_t id : overrides) {
        for (int32_t b = 0; b < 2; ++b) t.byId(id + b)->takeChangeFlag(0);
    }
    setParameterValue(t.byId(PARAM_Multiband5_downspeed_band0 + 1), 80.0);
    t.walkers.updateGreying(false);
    for (int32_t id : overrides) {
        EXPECT_NE(t.byId(id + 1)->takeChangeFlag(0), 0) << parameterIdName(id + 1);
        EXPECT_EQ(t.byId(id)->takeChangeFlag(0), 0) << parameterIdName(id);
    }
    t.walkers.updateGreying(false);
    for (int32_t id : overrides) EXPECT_EQ(t.byId(id + 1)->takeChangeFlag(0), 0) << parameterIdName(id + 1);
}

// Auto EQ and Natural Dynamics: every heading follows the module's switch
// (the detection and non-standard pages' too), band rows also the band
// count.
TEST(ProcessingSpectrumPages, RowsShownAsSwitchesAndBandCountsSay)
{
    const RowCase cases[] = {
        {"both on, three bands",
         {},
         {{ID_NATURALDYNAMICS_MAIN_BANDS_DETECTION, -1, true},
          {ID_OPEN_NATURALDYNAMICS_TRADITIONAL, -1, true},
          {PARAM_NATURALDYNAMICS_DetectionType_band0, 2, true},
          {PARAM_NATURALDYNAMICS_DetectionType_band0, 3, false},
          {PARAM_NATURALDYNAMICS_steepness_right_band0, 1, true},
          {PARAM_NATURALDYNAMICS_steepness_right_band0, 2, false},
          {PARAM_NCME_threshold_band0, 2, true},
          {PARAM_NCME_threshold_band0, 3, false},
          {PARAM_NCME_steepness_right_band0, 2, false},
          {ID_NCME_GRAPH, -1, true}}},
        {"both off",
         {{PARAM_NATURALDYNAMICS_On, -1, 0}, {PARAM_NCME_on, -1, 0}},
         {{ID_NATURALDYNAMICS_MAIN_BANDS_DETECTION, -1, false},
          {ID_OPEN_NATURALDYNAMICS_TRADITIONAL, -1, false},
          {PARAM_NATURALDYNAMICS_lookahead_band0, 0, false},
          {ID_NATURALDYNAMICS_GRAPH, -1, false},
          {ID_OPEN_NATURALDYNAMICS_OVERVIEW_BANDS, -1, true},
          {ID_NCME_GRAPH, -1, false},
          {PARAM_NCME_Freq_band0, 0, false},
          {PARAM_NATURALDYNAMICS_On, -1, true}}},
    };
    expectRows({{PARAM_NATURALDYNAMICS_On, -1, 1},
                {PARAM_NATURALDYNAMICS_Bands, -1, 3},
                {PARAM_NCME_on, -1, 1},
                {PARAM_NCME_Bands, -1, 3}},
               cases, Byte::Shown);
}

}  // namespace velorin
