// Multiband Compressor 1's pages through the walkers: which rows of its main
// page and of the band pages of its "Analog" and "Adaptive" types are shown,
// and which rows are greyed, as the compressor's switch, type, band count
// and the rows' own values say.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "WalkersTestSupport.h"
#include "pages/PageRules.h"
#include "pages/options/OptionLists.h"

namespace velorin {

namespace {

// A page case: values to set, rows' shown and active states to expect.
struct PageCase {
    const char* name;
    std::vector<RowValue> settings;
    std::vector<RowState> shown;
    std::vector<RowState> active = {};
};

// Each case on a fresh tree: the start values, the case's values, two
// updates (a row may read a later one as the previous update left it),
// then the rows' shown and active bytes.
template <size_t N>
void expectRows(std::initializer_list<std::pair<int32_t, double>> start, const PageCase (&cases)[N])
{
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        WalkedTree t;
        for (const auto& [id, value] : start) setParameterValue(t.byId(id), value);
        for (const RowValue& s : c.settings)
            setParameterValue(t.byId(bandMemberId(s.firstId, s.band)), s.value);
        t.update();
        t.update();
        for (const RowState& e : c.shown)
            EXPECT_EQ(t.byId(bandMemberId(e.firstId, e.band))->enabled != 0, e.expected)
                << "shown: " << parameterIdName(e.firstId) << " band " << e.band + 1;
        for (const RowState& e : c.active)
            EXPECT_EQ(t.byId(bandMemberId(e.firstId, e.band))->active != 0, e.expected)
                << "active: " << parameterIdName(e.firstId) << " band " << e.band + 1;
    }
}

}  // namespace

// The main page, four bands: links follow the band count, the flat-response
// and coupling rows the values they depend on; with the compressor off its
// rows are hidden, the soft-link speed still follows soft linking.
TEST(Multiband1Pages, MainRowsShownAsTheirValuesSay)
{
    const PageCase cases[] = {
        {"two bands",
         {{PARAM_Multiband3_Bands, -1, 2}},
         {{PARAM_Multiband3_link_1_0, -1, true},
          {PARAM_Multiband3_link_Nm1_N, -1, true},
          {PARAM_Multiband4A_dBlink_soft, -1, true},
          {PARAM_Multiband3_link_2_1, -1, false},
          {PARAM_Multiband3_link_Nm2_Nm1, -1, false},
          {PARAM_Multiband4A_dBlink_2_1, -1, false},
          {PARAM_Multiband4A_dBlink_Nm4_Nm3, -1, false},
          {PARAM_Multiband4A_dBlink_Nm2_N, -1, false}}},
        {"one band",
         {{PARAM_Multiband3_Bands, -1, 1}},
         {{PARAM_Multiband3_link_1_0, -1, false}, {PARAM_Multiband4A_dBlink_Nm1_N, -1, false}}},
        {"six bands, an extra link below its none end",
         {{PARAM_Multiband3_Bands, -1, 6},
          {PARAM_Multiband4A_dBlink_Nm2_Nm1, -1, 6},
          {PARAM_Multiband4A_dBlink_Nm1_N, -1, 32}},
         {{PARAM_Multiband3_link_2_1, -1, true},
          {PARAM_Multiband4A_dBlink_Nm4_Nm3, -1, true},
          {PARAM_Multiband4A_dBlink_Nm3_Nm2, -1, true},
          {PARAM_Multiband4A_dBlink_Nm3_Nm1, -1, true},
          {PARAM_Multiband4A_dBlink_Nm2_N, -1, false}}},
        {"an extra link at its none end",
         {{PARAM_Multiband3_Bands, -1, 6}, {PARAM_Multiband4A_dBlink_Nm2_Nm1, -1, 32}},
         {{PARAM_Multiband4A_dBlink_Nm3_Nm1, -1, false}, {PARAM_Multiband4A_dBlink_Nm2_N, -1, true}}},
        {"flat band tops and band coupling",
         {{PARAM_Multiband3_wavessquared, -1, 1}, {PARAM_Multiband3_band_coupling, -1, 0.5}},
         {{PARAM_Multiband3_protect_weird_shapes, -1, true},
          {PARAM_Multiband3_flat_frequency_response_new, -1, false},
          {PARAM_Multiband4__compatibility_skip_flat_frequency, -1, false},
          {PARAM_Multiband3_band_coupling_only_pull_down, -1, true},
          {PARAM_Multiband3_loosen_highest, -1, true}}},
        {"flat response without flat tops, no coupling",
         {{PARAM_Multiband3_flat_frequency_response_new, -1, 0.5}, {PARAM_Multiband3_band_coupling, -1, 0}},
         {{PARAM_Multiband3_protect_weird_shapes, -1, false},
          {PARAM_Multiband3_flat_frequency_response_new, -1, true},
          {PARAM_Multiband4__compatibility_skip_flat_frequency, -1, true},
          {PARAM_Multiband3_loosen_lowest, -1, false}}},
        {"pre-emphasis and both wideband gates off",
         {{PARAM_Multiband3_Preemphasis, -1, 0},
          {PARAM_Multiband4_gate_threshold_hard, -1, 0},
          {PARAM_Multiband4_gate, -1, 0}},
         {{PARAM_Multiband3_Preemphasis_upto, -1, false},
          {PARAM_Multiband4_gate_speed, -1, false},
          {PARAM_Multiband3_Preemphasis, -1, true}}},
        {"pre-emphasis and a wideband gate on",
         {{PARAM_Multiband3_Preemphasis, -1, 50},
          {PARAM_Multiband4_gate_threshold_hard, -1, 0},
          {PARAM_Multiband4_gate, -1, 4096}},
         {{PARAM_Multiband3_Preemphasis_upto, -1, true}, {PARAM_Multiband4_gate_speed, -1, true}}},
        {"compressor off",
         {{PARAM_multiband3_on, -1, 0}, {PARAM_Multiband4A_dBlink_soft, -1, 1}},
         {{PARAM_Multiband3_link_1_0, -1, false},
          {PARAM_Multiband4A_dBlink_soft, -1, false},
          {PARAM_Multiband4A_dBlink_slow, -1, true},
          {PARAM_Multiband3_Drive, -1, false},
          {ID_OPEN_MULTIBAND4_MORE_ATTACK, -1, false},
          {ID_Multiband3_OutBar_band0, 0, false},
          {PARAM_multiband3_on, -1, true}}},
        {"compressor on, soft linking off",
         {{PARAM_Multiband4A_dBlink_soft, -1, 0}},
         {{PARAM_Multiband4A_dBlink_slow, -1, false},
          {ID_OPEN_MULTIBAND4_MORE_ATTACK, -1, true},
          {ID_MULTIBAND3_GRAPH, -1, true}}},
    };
    expectRows({{PARAM_multiband3_on, 1}, {PARAM_Multiband3_Bands, 4}}, cases);
}

// The band pages of the "Analog" type, three bands: a band's rows are shown
// while the compressor is on, the band below the count and the type not
// "Digital", and some only with the values they depend on.
TEST(Multiband1Pages, AnalogAndAdaptiveBandRowsShownAsTheirValuesSay)
{
    const PageCase cases[] = {
        {"bands below the count",
         {},
         {{PARAM_Multiband4_attackSpeedThreshold_band0, 2, true},
          {PARAM_Multiband4_attackSpeedThreshold_band0, 3, false},
          {PARAM_Multiband4A_ADAPTIVE_peak_band0, 2, true},
          {PARAM_Multiband4A_ADAPTIVE_peak_band0, 3, false},
          {PARAM_Multiband4_lowpass_filter_start_band0, 3, false},
          {PARAM_Multiband4_DensityDrive_band0, 2, true},
          {PARAM_Multiband3_threshold_stop_band0, 3, false},
          {ID_Multiband3_Label_band0, 3, false},
          {PARAM_Multiband3_steepness_left_band0, 2, true},
          {PARAM_Multiband3_steepness_right_band0, 1, true},
          {PARAM_Multiband3_steepness_right_band0, 2, false},
          {PARAM_Multiband3_ratio_progressive_UPDATED_band0, 8, true}}},
        {"the Digital type keeps the levels of its bands only",
         {{PARAM_Multiband34_Type12, -1, 1}},
         {{PARAM_Multiband4_attackSpeedThreshold_band0, 0, false},
          {PARAM_Multiband4_legacy_limiter_band0, 0, false},
          {PARAM_Multiband4_compress2_spectral_balance_on, -1, false},
          {PARAM_Multiband4_DensityDrive_band0, 0, true},
          {PARAM_Multiband3_threshold_stop_band0, 0, true}}},
        {"detection types",
         {{PARAM_Multiband3_DetectionType_band0, 0, 5},
          {PARAM_Multiband3_DetectionType_band0, 1, 10},
          {PARAM_Multiband3_DetectionType_band0, 2, 0}},
         {{PARAM_Multiband4_covfefe_band0, 0, true},
          {PARAM_Multiband4_rms_allow_fast_s_db_band0, 0, true},
          {PARAM_Multiband4_peak_mode_band0, 0, true},
          {PARAM_Multiband3_rms_size_band0, 0, true},
          {PARAM_Multiband3_max_release_speedup_band0, 0, false},
          {PARAM_Multiband4_covfefe_band0, 1, false},
          {PARAM_Multiband4_peak_mode_band0, 1, false},
          {PARAM_Multiband3_max_release_speedup_band0, 1, true},
          {PARAM_Multiband4_peak_mode_attack_speedup_band0, 1, false},
          {PARAM_Multiband4_peak_mode_attack_speedup_band0, 2, true},
          {PARAM_Multiband4_peak_mode_band0, 2, false},
          {PARAM_Multiband3_rms_size_band0, 2, false}}},
        {"speed limits and the dynamic speed change",
         {{PARAM_Multiband4_attackSpeedThreshold_band0, 0, 10},
          {PARAM_Multiband4_attackSpeedThreshold_band0, 1, 50},
          {PARAM_Multiband4_releaseSpeedThreshold_band0, 0, 10},
          {PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0, 0, 2},
          {PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0, 0, 0.5},
          {PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0, 0, 0},
          {PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0, 1, 1}},
         {{PARAM_Multiband4_attackSpeedLetThrough_band0, 0, true},
          {PARAM_Multiband4_attackSpeedLetThrough_band0, 1, false},
          {PARAM_Multiband4_release_oil_temperature_rise_speed_band0, 0, true},
          {PARAM_Multiband4_dynamicattackrelease_immediate_attack_band0, 0, true},
          {PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_slow_band0, 0, true},
          {PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_fast_band0, 0, false},
          {PARAM_Multiband4_dynamicattackrelease_immediate_attack_band0, 1, false},
          {PARAM_Multiband4_sudden_drop_protection_band0, 0, true},
          {PARAM_Multiband4_sudden_drop_protection_band0, 1, false}}},
        {"sudden drop protection with the adaptive type",
         {{PARAM_Multiband34_Type12, -1, 3},
          {PARAM_Multiband4_sudden_drop_protection_band0, 0, 1},
          {PARAM_Multiband4_sudden_drop_protection_band0, 1, 0},
          {PARAM_Multiband3_DetectionType_band0, 0, 0}},
         {{PARAM_Multiband4_sudden_drop_protection_band0, 1, true},
          {PARAM_Multiband4_sdp_threshold_band0, 0, true},
          {PARAM_Multiband4_sdp_speedup_band0, 0, true},
          {ID_Multiband4_OUT_SDP_band0, 0, true},
          {PARAM_Multiband4A_sdp_speedup_band0, 0, true},
          {PARAM_Multiband4_sdp_threshold_band0, 1, false},
          {PARAM_Multiband4A_sdp_speedup_band0, 1, false},
          {PARAM_Multiband3_rms_size_band0, 0, true}}},
        {"squared feedback",
         {{PARAM_Multiband4_feedback_pow2_band0, 1, 1}},
         {{PARAM_Multiband3_feedback_band0, 0, true}, {PARAM_Multiband3_feedback_band0, 1, false}}},
        {"limits, clips and the matrix mode",
         {{PARAM_Multiband4_legacy_limiter_band0, 0, 3},
          {PARAM_Multiband4A_ADAPTIVE_limiter_band0, 0, 8},
          {PARAM_Multiband4_legacy_limiter_band0, 1, 0},
          {PARAM_Multiband4_clip_instead_band0, 1, 2050000},
          {PARAM_Multiband4_clip_instead_band0, 2, 8192},
          {PARAM_Multiband4A_ADAPTIVE_matrix_band0, 0, 1},
          {PARAM_Multiband4A_ADAPTIVE_matrix_band0, 1, 0},
          {PARAM_Multiband4A_ADAPTIVE_iltellilimit_offset_band0, 0, 8}},
         {{PARAM_Multiband4A_ADAPTIVE_limiter_attack_band0, 0, true},
          {PARAM_Multiband4A_ADAPTIVE_limiter_release_band0, 1, false},
          {PARAM_Multiband4_clip_soft_band0, 2, true},
          {PARAM_Multiband4_clip_soft_band0, 1, false},
          {PARAM_Multiband4A_ADAPTIVE_matrix_ratio_band0, 0, true},
          {PARAM_Multiband4A_ADAPTIVE_matrix_threshold_band0, 1, false},
          {PARAM_Multiband4A_ADAPTIVE_vavazadoruvo_peak_band0, 0, true}}},
        {"input gates and their targets",
         {{PARAM_Multiband3_DetectionType_band0, 0, 5},
          {PARAM_Multiband3_rms_size_band0, 0, 10},
          {PARAM_Multiband4_gate_threshold_hard_band0, 0, 4096},
          {PARAM_Multiband4_max_gate_speed_band0, 0, 0},
          {PARAM_Multiband4_gate_threshold_hard_band0, 1, 0},
          {PARAM_Multiband3_gate_band0, 1, 0},
          {PARAM_Multiband4_gate_threshold_hard_band0, 2, 4096},
          {PARAM_Multiband4_max_gate_speed_band0, 2, 1},
          {PARAM_Multiband3_DetectionType_band0, 2, 5},
          {PARAM_Multiband3_rms_size_band0, 2, 10},
          {PARAM_Multiband4_gate_target_dynamic_speed_part_per_second_band0, 0, 0.5},
          {PARAM_Multiband4_gate_target_max_speed_db_per_second_band0, 0, 6},
          {PARAM_Multiband4_gate_target_dynamic_speed_part_per_second_band0, 1, 0}},
         {{PARAM_Multiband4_max_gate_speed_band0, 0, true},
          {PARAM_Multiband4_gate_speed_band0, 0, true},
          {PARAM_Multiband4_max_gate_speed_band0, 1, false},
          {PARAM_Multiband4_gate_speed_band0, 1, false},
          {PARAM_Multiband4_gate_speed_band0, 2, false},
          {PARAM_Multiband4_gate_target_level_band0, 0, true},
          {PARAM_Multiband4_gate_move_to_target_hold_speed_seconds_band0, 1, false}}},
        {"spectral balance on",
         {{PARAM_Multiband4_compress2_spectral_balance_on, -1, 1}},
         {{ID_MULTIBAND4_MAIN_SPECTRALBALANCE2, -1, true},
          {PARAM_Multiband4_compress2_spectral_balance_smoothstart, -1, true},
          {PARAM_Multiband4_compress2_spectral_balance_slope_0, 2, true},
          {PARAM_Multiband4_compress2_spectral_balance_power_0, 3, false}}},
        {"spectral balance off",
         {{PARAM_Multiband4_compress2_spectral_balance_on, -1, 0}},
         {{PARAM_Multiband4_compress2_spectral_balance_on, -1, true},
          {ID_MULTIBAND4_MAIN_SPECTRALBALANCE2, -1, false},
          {PARAM_Multiband4_compress2_spectral_balance_smoothstart, -1, false},
          {PARAM_Multiband4_compress2_spectral_balance_threshold_0, 0, false}}},
        {"coupling rows: columns within the count, automatic rows hide their cells",
         {{PARAM_Multiband3_BandCouplingMatrix_Auto_1, 1, 1}},
         {{PARAM_Multiband3_BandCouplingMatrix_1_1 + 2, 0, true},
          {PARAM_Multiband3_BandCouplingMatrix_1_1 + 3, 0, false},
          {PARAM_Multiband3_BandCouplingMatrix_1_1 + 10, -1, false},
          {PARAM_Multiband3_BandCouplingMatrix_Auto_1, 2, true},
          {PARAM_Multiband3_BandCouplingMatrix_Auto_1, 3, false},
          {PARAM_Multiband3_BandCouplingMatrix_Norm_1, 1, false},
          {PARAM_Multiband3_BandCouplingMatrix_Norm_1, 0, true}}},
        {"compressor off, adaptive type",
         {{PARAM_multiband3_on, -1, 0},
          {PARAM_Multiband34_Type12, -1, 3},
          {PARAM_Multiband4_sudden_drop_protection_band0, 0, 1}},
         {{PARAM_Multiband4_attackSpeedThreshold_band0, 0, false},
          {PARAM_Multiband3_threshold_stop_band0, 0, false},
          {PARAM_Multiband3_BandCouplingMatrix_Auto_1, 0, false},
          {ID_MULTIBAND3_GRAPH, -1, false},
          {PARAM_Multiband3_ratio_progressive_UPDATED_band0, 0, true},
          {PARAM_Multiband4_sudden_drop_protection_band0, 4, true},
          {PARAM_Multiband4_sdp_threshold_band0, 0, true}}},
    };
    expectRows({{PARAM_multiband3_on, 1}, {PARAM_Multiband34_Type12, 2}, {PARAM_Multiband3_Bands, 3}}, cases);
}

// Greying of the band controls that follow from all bands in use and from
// the type: the peak modes follow the detection types, the RMS values their
// RMS detections, the adaptive limiter the traditional limiter type, the
// release distance is the Analog type's.
TEST(Multiband1Pages, BandRowsGreyedAsTheirValuesSay)
{
    const PageCase cases[] = {
        {"analog, no band with a peak mode or an RMS detection",
         {{PARAM_Multiband3_DetectionType_band0, 0, 0},
          {PARAM_Multiband3_DetectionType_band0, 1, 10},
          {PARAM_Multiband3_DetectionType_band0, 2, 0},
          {PARAM_Multiband3_DetectionType_band0, 3, 9}},
         {},
         {{PARAM_Multiband4_peak_mode_band0, 0, false},
          {PARAM_Multiband4_peak_mode_band0, 2, false},
          {ID_OPEN_MULTIBAND4_MORE_DETECTION_PEAK, -1, false},
          {PARAM_Multiband4_covfefe_band0, 0, false},
          {PARAM_Multiband4_rms_allow_fast_s_db_band0, 1, false},
          {ID_OPEN_MULTIBAND4_MORE_DEPRECATED, -1, false},
          {PARAM_Multiband3_max_release_speedup_band0, 0, true}}},
        {"analog, one band with an RMS detection",
         {{PARAM_Multiband3_DetectionType_band0, 0, 0},
          {PARAM_Multiband3_DetectionType_band0, 1, 5},
          {PARAM_Multiband3_DetectionType_band0, 2, 0}},
         {},
         {{PARAM_Multiband4_peak_mode_band0, 0, true},
          {PARAM_Multiband4_peak_mode_band0, 2, true},
          {PARAM_Multiband4_peak_mode_band0, 3, false},
          {ID_OPEN_MULTIBAND4_MORE_DETECTION_PEAK, -1, true},
          {PARAM_Multiband4_covfefe_band0, 0, true},
          {PARAM_Multiband4_rms_allow_fast_s_db_band0, 2, true},
          {PARAM_Multiband4_covfefe_band0, 3, false},
          {ID_OPEN_MULTIBAND4_MORE_DEPRECATED, -1, true}}},
        {"adaptive, one band with an RMS detection",
         {{PARAM_Multiband34_Type12, -1, 3}, {PARAM_Multiband3_DetectionType_band0, 1, 5}},
         {},
         {{PARAM_Multiband4_peak_mode_band0, 1, false},
          {PARAM_Multiband4_covfefe_band0, 1, false},
          {ID_OPEN_MULTIBAND4_MORE_DEPRECATED, -1, false},
          {PARAM_Multiband3_max_release_speedup_band0, 0, false}}},
        {"adaptive, one band with the traditional limiter",
         {{PARAM_Multiband34_Type12, -1, 3},
          {PARAM_Multiband4_legacy_limiter_band0, 0, 0},
          {PARAM_Multiband4_legacy_limiter_band0, 1, 3},
          {PARAM_Multiband4_legacy_limiter_band0, 2, 0}},
         {},
         {{PARAM_Multiband4A_ADAPTIVE_limiter_band0, 1, true},
          {PARAM_Multiband4A_ADAPTIVE_limiter_band0, 0, false},
          {PARAM_Multiband4A_ADAPTIVE_limiter_attack_band0, 0, true},
          {PARAM_Multiband4A_ADAPTIVE_limiter_release_band0, 2, true},
          {PARAM_Multiband4A_ADAPTIVE_limiter_release_band0, 3, false}}},
        {"adaptive, no band with the traditional limiter",
         {{PARAM_Multiband34_Type12, -1, 3},
          {PARAM_Multiband4_legacy_limiter_band0, 0, 0},
          {PARAM_Multiband4_legacy_limiter_band0, 1, 1},
          {PARAM_Multiband4_legacy_limiter_band0, 2, 2},
          {PARAM_Multiband4_legacy_limiter_band0, 3, 3}},
         {},
         {{PARAM_Multiband4A_ADAPTIVE_limiter_band0, 0, false},
          {PARAM_Multiband4A_ADAPTIVE_limiter_attack_band0, 0, false},
          {PARAM_Multiband4A_ADAPTIVE_limiter_release_band0, 1, false}}},
    };
    expectRows({{PARAM_multiband3_on, 1}, {PARAM_Multiband34_Type12, 2}, {PARAM_Multiband3_Bands, 3}}, cases);
}

// What the greying walker does after a client's change: a sudden-drop
// threshold moved below its end is raised to it, an end moved above its
// threshold lowered to it; a progressive ratio switched away from its
// loaded value marks the band's ratio as updated, and switching back keeps
// the mark.
TEST(Multiband1Pages, GreyingKeepsDropThresholdsInOrderAndMarksProgressiveRatios)
{
    WalkedTree t;
    setParameterValue(t.byId(PARAM_multiband3_on), 1);
    setParameterValue(t.byId(PARAM_Multiband34_Type12), 3);
    t.update();
    auto value = [&](int32_t firstId, int32_t band) {
        return parameterValue(t.byId(familyMemberId(firstId, band)));
    };
    auto set = [&](int32_t firstId, int32_t band, double v) {
        setParameterValue(t.byId(familyMemberId(firstId, band)), v);
    };

    set(PARAM_Multiband4_sdp_threshold_end_band0, 1, 0.25);
    set(PARAM_Multiband4_sdp_threshold_band0, 1, 0.5);
    t.update();
    set(PARAM_Multiband4_sdp_threshold_band0, 1, 0.125);     // below its end
    set(PARAM_Multiband4_sdp_threshold_end_band0, 2, 0.75);  // above band 3's threshold (0.5)
    t.update();
    EXPECT_FLOAT_EQ(value(PARAM_Multiband4_sdp_threshold_band0, 1), 0.25);
    EXPECT_FLOAT_EQ(value(PARAM_Multiband4_sdp_threshold_end_band0, 1), 0.25);
    EXPECT_FLOAT_EQ(value(PARAM_Multiband4_sdp_threshold_end_band0, 2),
                    value(PARAM_Multiband4_sdp_threshold_band0, 2));
    EXPECT_FLOAT_EQ(value(PARAM_Multiband4_sdp_threshold_band0, 2), 0.5);

    // As a settings text that leaves the ratios not updated.
    for (int32_t band : {0, 1}) set(PARAM_Multiband3_ratio_progressive_UPDATED_band0, band, 0);
    t.update();
    const double progressive = value(PARAM_Multiband3_ratio_progressive_band0, 1);
    EXPECT_EQ(value(PARAM_Multiband3_ratio_progressive_UPDATED_band0, 1), 0.0);
    set(PARAM_Multiband3_ratio_progressive_band0, 1, progressive != 0.0 ? 0 : 1);
    t.update();
    EXPECT_EQ(value(PARAM_Multiband3_ratio_progressive_UPDATED_band0, 1), 1.0);
    EXPECT_EQ(value(PARAM_Multiband3_ratio_progressive_UPDATED_band0, 0), 0.0);
    set(PARAM_Multiband3_ratio_progressive_band0, 1, progressive);
    t.update();
    EXPECT_EQ(value(PARAM_Multiband3_ratio_progressive_UPDATED_band0, 1), 1.0);
}

// The release gate's move to its target is the band's own gain-engine
// fields: a band's row goes into its record, and a record's value comes
// back into the row.
TEST(Multiband1Pages, MoveToTargetRowsAreTheirBandsFields)
{
    // The same four rows on Multiband 1's band pages and on the AGC's
    // (band 2 set, band 1 keeps its own).
    struct Rows {
        const char* name;
        MultibandSettings ProcessorSettings::*block;
        int32_t dynamicSpeed, maxSpeed, level, holdTime;
    };
    const Rows compressors[] = {
        {"Multiband 1", &ProcessorSettings::multiband1,
         PARAM_Multiband4_gate_target_dynamic_speed_part_per_second_band0,
         PARAM_Multiband4_gate_target_max_speed_db_per_second_band0, PARAM_Multiband4_gate_target_level_band0,
         PARAM_Multiband4_gate_move_to_target_hold_speed_seconds_band0},
        {"AGC", &ProcessorSettings::agcMultiband,
         PARAM_AGC2A_ADAPTIVE_gate_target_dynamic_speed_part_per_second_band0,
         PARAM_AGC2A_ADAPTIVE_gate_target_max_speed_db_per_second_band0,
         PARAM_AGC2A_ADAPTIVE_gate_target_level_band0,
         PARAM_AGC2A_ADAPTIVE_gate_move_to_target_hold_speed_seconds_band0},
    };
    struct Row {
        int32_t firstId;
        double value;
        float AgcEngineSettings::*field;
    };
    for (const Rows& m : compressors) {
        SCOPED_TRACE(m.name);
        const Row rows[] = {
            {m.dynamicSpeed, 0.25, &AgcEngineSettings::gateDriftRate},
            {m.maxSpeed, 6.0, &AgcEngineSettings::gateDriftMaxRate},
            {m.level, 0.25, &AgcEngineSettings::gateDriftLevel},
            {m.holdTime, 2.5, &AgcEngineSettings::gateDriftRampTime},
        };
        WalkedTree t;
        MultibandSettings& block = (*t.tree.settings).*m.block;
        for (const Row& r : rows) setParameterValue(t.byId(familyMemberId(r.firstId, 2)), r.value);
        t.update();
        for (const Row& r : rows) {
            SCOPED_TRACE(parameterIdName(r.firstId));
            const double set = parameterValue(t.byId(familyMemberId(r.firstId, 2)));
            EXPECT_NEAR(set, r.value, 0.02 * r.value);
            EXPECT_FLOAT_EQ((*block.bandAgc[2]).*r.field, set);
            EXPECT_NE((*block.bandAgc[1]).*r.field, set);  // band 1 keeps its own
        }
        // From the records back into the rows (band 2's values onto band 1).
        for (const Row& r : rows) (*block.bandAgc[1]).*r.field = (*block.bandAgc[2]).*r.field;
        t.walkers.setParametersFromSettings();
        for (const Row& r : rows)
            EXPECT_EQ(parameterValue(t.byId(familyMemberId(r.firstId, 1))),
                      parameterValue(t.byId(familyMemberId(r.firstId, 2))))
                << parameterIdName(r.firstId);
    }
}

// Every walk follows the values a row's display depends on: the band
// times' factors follow the master times, the stop threshold's scale and
// range the type, the detection list the type; a band's input gate stays at
// or above its freeze; a client's change of a band's attack time marks that
// band's two speed sliders changed, once.
TEST(Multiband1Pages, EveryWalkFollowsFactorsListsGatesAndSpeedChanges)
{
    WalkedTree t;
    setParameterValue(t.byId(PARAM_multiband3_on), 1);
    setParameterValue(t.byId(PARAM_Multiband34_Type12), 2);
    t.update();
    auto slider = [&](int32_t firstId, int32_t band) {
        return dynamic_cast<PFloat*>(t.byId(familyMemberId(firstId, band)));
    };
    const float attackFactor = slider(PARAM_Multiband3_downspeed_band0, 1)->displayMultiplier;
    setParameterValue(t.byId(PARAM_Multiband3_AttackMultiplier),
                      2 * parameterValue(t.byId(PARAM_Multiband3_AttackMultiplier)));
    setParameterValue(t.byId(familyMemberId(PARAM_Multiband3_gate_band0, 1)), 1024);
    setParameterValue(t.byId(familyMemberId(PARAM_Multiband4_gate_threshold_hard_band0, 1)), 8192);
    t.update();
    EXPECT_FLOAT_EQ(slider(PARAM_Multiband3_downspeed_band0, 1)->displayMultiplier, 2 * attackFactor);
    EXPECT_FLOAT_EQ(slider(PARAM_Multiband3_threshold_stop_band0, 0)->displayMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(slider(PARAM_Multiband3_threshold_stop_band0, 0)->maximum(), 524288.0f);
    EXPECT_FLOAT_EQ(parameterValue(t.byId(familyMemberId(PARAM_Multiband3_gate_band0, 1))), 8192.0);
    auto list = [&](int32_t band) {
        return dynamic_cast<PEnum*>(t.byId(familyMemberId(PARAM_Multiband3_DetectionType_band0, band)))
            ->optionList();
    };
    EXPECT_EQ(list(0), &detectionTypeOptions);

    setParameterValue(t.byId(PARAM_Multiband34_Type12), 3);
    t.update();
    EXPECT_FLOAT_EQ(slider(PARAM_Multiband3_threshold_stop_band0, 0)->displayMultiplier, 0.2512f);
    EXPECT_FLOAT_EQ(slider(PARAM_Multiband3_threshold_stop_band0, 0)->maximum(), 131072.0f);
    setParameterValue(t.byId(PARAM_Multiband34_Type12), 1);
    t.update();
    EXPECT_EQ(list(8), &digitalDetectionTypeOptions);

    auto takeAll = [](Parameter* p) {
        bool any = false;
        for (int view = 0; view <= kSummaryIndex; ++view) any = p->takeChangeFlag(view) != 0 || any;
        return any;
    };
    Parameter* speedup = t.byId(
        familyMemberId(PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0, 2));
    Parameter* slowdown = t.byId(
        familyMemberId(PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0, 2));
    Parameter* other = t.byId(
        familyMemberId(PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0, 1));
    for (Parameter* p : {speedup, slowdown, other}) takeAll(p);
    t.byId(familyMemberId(PARAM_Multiband3_downspeed_band0, 2))->markChanged(1, 1);
    t.walkers.setParametersFromSettings();
    EXPECT_TRUE(takeAll(speedup));
    EXPECT_TRUE(takeAll(slowdown));
    EXPECT_FALSE(takeAll(other));
    t.walkers.updateVisibility();
    EXPECT_FALSE(takeAll(speedup)) << "the change is taken once";
}

}  // namespace velorin
