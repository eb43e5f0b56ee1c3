// Which rows of Multiband Compressor 1 are shown beyond the page's own rule
// (the compressor's switch shown and on): the main page's rows that follow
// the band count, the links and the flat-response switches, and the band
// pages of the "Analog" and "Adaptive" types, whose rows follow their band
// (below the band count, the type not "Digital") and the values they depend
// on. A row reads another band member's state as the walk left it so far:
// a later row as the previous walk left it. Every walk also repeats the
// build steps of the rows whose display follows other rows (display
// factors, the detection list, gate floors, the speed sliders' change
// marks), and the greying walk keeps the sudden-drop thresholds in order
// and marks progressive ratios a client switched.
#include "walkers/rules/Multiband1Rules.h"

#include <initializer_list>

#include "pages/PageRules.h"
#include "pages/rows/processing/MultibandBandPages.h"
#include "pages/rows/processing/MultibandDetailRows.h"
#include "params/PBool.h"
#include "walkers/ParameterWalkers.h"
#include "walkers/rules/MultibandMainConditions.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

namespace {

using multiband_detail::bandBetweenLabels;
using multiband_detail::bandParameter;
using multiband_detail::bandShownBetweenLabels;
using multiband_detail::bandValue;

// ---- the compressor, its type and its bands ----

// (The walk reads these for about a thousand rows: a value read, no cast.)
bool compressorOn(const RowContext& c) { return enabledAndOn(c, PARAM_multiband3_on); }
double bandCount(const RowContext& c) { return valueOf(c, PARAM_Multiband3_Bands); }
double compressorType(const RowContext& c) { return valueOf(c, PARAM_Multiband34_Type12); }

bool bandInUse(const RowContext& c, int32_t band) { return band >= 0 && band < bandCount(c); }
// The row's band: the compressor on and the band below the count; for the
// pages of the "Analog" and "Adaptive" types also a type other than
// "Digital".
bool bandShown(const RowContext& c) { return compressorOn(c) && bandInUse(c, c.index); }
bool typeBandShown(const RowContext& c) { return bandShown(c) && compressorType(c) != 1.0; }

using multiband_members::memberShown;
using multiband_members::memberShownBelow;
using multiband_members::memberShownOn;
using multiband_members::whileBetween;
using multiband_members::whileShownBelowOff;
using multiband_members::whileShownOn;

double detection(const RowContext& c) { return bandValue(c, PARAM_Multiband3_DetectionType_band0, c.index); }
double limitType(const RowContext& c) { return bandValue(c, PARAM_Multiband4_legacy_limiter_band0, c.index); }
bool detectionIs(const RowContext& c, std::initializer_list<double> types)
{
    const double d = detection(c);
    for (double t : types) {
        if (d == t) return true;
    }
    return false;
}

bool always(const RowContext&) { return true; }

// ---- main page ----

using MainConditions = MultibandMainConditions<Multiband1MainIds>;

// ---- band pages of the "Analog" and "Adaptive" types ----

bool attackStartShown(const RowContext& c) { return typeBandShown(c) && detection(c) != 10.0; }
bool adaptiveDropSpeedupShown(const RowContext& c)
{
    return typeBandShown(c) && memberShownOn(c, PARAM_Multiband4_sudden_drop_protection_band0);
}
bool adaptiveLimiterTimesShown(const RowContext& c)
{
    return limitType(c) == 3.0 && memberShownBelow(c, PARAM_Multiband4A_ADAPTIVE_limiter_band0, 1024.0);
}
// A band's input gate: its freeze or its slowdown above "off".
bool inputGateOpen(const RowContext& c)
{
    return typeBandShown(c) && (bandBetweenLabels(c, PARAM_Multiband4_gate_threshold_hard_band0, c.index) ||
                                bandBetweenLabels(c, PARAM_Multiband3_gate_band0, c.index));
}
bool autoGateSpeedShown(const RowContext& c)
{
    return inputGateOpen(c) && memberShown(c, PARAM_Multiband3_rms_size_band0) &&
           bandValue(c, PARAM_Multiband3_rms_size_band0, c.index) > 0.0;
}
bool gateSpeedBandShown(const RowContext& c)
{
    return inputGateOpen(c) && !memberShownOn(c, PARAM_Multiband4_max_gate_speed_band0);
}
bool gateTargetShown(const RowContext& c)
{
    return bandShownBetweenLabels(c, PARAM_Multiband4_gate_target_dynamic_speed_part_per_second_band0, c.index) &&
           bandShownBetweenLabels(c, PARAM_Multiband4_gate_target_max_speed_db_per_second_band0, c.index);
}
bool rmsSizeShown(const RowContext& c)
{
    return typeBandShown(c) && (detectionIs(c, {5.0, 6.0, 9.0}) || compressorType(c) == 3.0);
}
bool peakModeShown(const RowContext& c) { return typeBandShown(c) && !detectionIs(c, {0.0, 7.0, 10.0}); }
bool releaseDistanceShown(const RowContext& c) { return typeBandShown(c) && detectionIs(c, {8.0, 9.0, 10.0}); }
bool rmsValuesShown(const RowContext& c) { return typeBandShown(c) && detectionIs(c, {5.0, 6.0}); }
bool keepSumShown(const RowContext& c)
{
    return bandShownBetweenLabels(c, PARAM_Multiband3_channel_separation_band0, c.index) ||
           bandShownBetweenLabels(c, PARAM_Multiband4_channel_linking_band0, c.index);
}
bool rightSlopeShown(const RowContext& c) { return bandShown(c) && c.index < bandCount(c) - 1; }
bool flatTopValueShown(const RowContext& c) { return bandShown(c) && enabledAndOn(c, PARAM_Multiband3_wavessquared); }
bool balanceOn(const RowContext& c) { return enabledAndOn(c, PARAM_Multiband4_compress2_spectral_balance_on); }
bool balanceBandShown(const RowContext& c) { return typeBandShown(c) && balanceOn(c); }

constexpr WalkerRules bands(int32_t firstId, VisibilityRule rule)
{
    return shownWhen(firstId, rule, kMultibandMaxBands);
}

// Rows whose build step every walk repeats; the speed sliders' change marks
// belong to the walkers that show and grey.
constexpr uint8_t kSpeedMarkWalkers =
    walkerBit(Walker::Load) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);
constexpr WalkerRules stepped(WalkerRules r, uint8_t walkers = kAllWalkers)
{
    return withDerived(r, multiband1_rules::rowBuildStep, walkers);
}

constexpr WalkerRules kRules[] = {
    // Main page.
    derivedIn(PARAM_Multiband3_DensityDrive, multiband1_rules::rowBuildStep, kAllWalkers),
    derivedIn(PARAM_Multiband3_AttackMultiplier, multiband1_rules::rowBuildStep, kAllWalkers),
    derivedIn(PARAM_Multiband3_ReleaseMultiplier, multiband1_rules::rowBuildStep, kAllWalkers),
    derivedIn(PARAM_Multiband3_ReleaseHoldMultiplier, multiband1_rules::rowBuildStep, kAllWalkers),
    shownWhen(PARAM_Multiband3_voice_link_1_0, &MainConditions::speechLinkShown),
    shownWhen(PARAM_Multiband3_voice_link_2_1, &MainConditions::speechLinkShown),
    shownWhen(PARAM_Multiband3_Preemphasis_upto, &MainConditions::emphasisEndShown),
    shownWhen(PARAM_Multiband3_flat_frequency_response_new, &MainConditions::flatResponseShown),
    shownWhen(PARAM_Multiband3_protect_weird_shapes, &MainConditions::weirdShapesShown),
    shownWhen(PARAM_Multiband4__compatibility_skip_flat_frequency, &MainConditions::flatCompatibilityShown),
    shownWhen(PARAM_Multiband4_gate_speed, &MainConditions::gateSpeedShown),
    shownWhen(PARAM_Multiband3_band_coupling_only_pull_down, &MainConditions::couplingValuesShown),
    shownWhen(PARAM_Multiband3_loosen_lowest, &MainConditions::couplingValuesShown),
    shownWhen(PARAM_Multiband3_loosen_highest, &MainConditions::couplingValuesShown),
    shownWhen(PARAM_Multiband3_link_1_0, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband3_link_Nm1_N, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband4A_dBlink_soft, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband4A_dBlink_1_0, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband4A_dBlink_Nm1_N, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband3_link_2_1, &MainConditions::linkShown<3>),
    shownWhen(PARAM_Multiband3_link_Nm2_Nm1, &MainConditions::linkShown<3>),
    shownWhen(PARAM_Multiband4A_dBlink_2_1, &MainConditions::linkShown<3>),
    shownWhen(PARAM_Multiband4A_dBlink_Nm2_Nm1, &MainConditions::linkShown<3>),
    shownWhen(PARAM_Multiband4A_dBlink_Nm4_Nm3, &MainConditions::linkShown<5>),
    shownWhen(PARAM_Multiband4A_dBlink_Nm3_Nm2, &MainConditions::linkShown<5>),
    shownWhen(PARAM_Multiband4A_dBlink_slow, &MainConditions::softLinkSpeedShown),
    shownWhen(PARAM_Multiband4A_dBlink_Nm3_Nm1, &MainConditions::extraLinkShown<5, PARAM_Multiband4A_dBlink_Nm2_Nm1>),
    shownWhen(PARAM_Multiband4A_dBlink_Nm2_N, &MainConditions::extraLinkShown<3, PARAM_Multiband4A_dBlink_Nm1_N>),
    // Speeds: the mark of a progressive ratio set by a client stays shown.
    bands(PARAM_Multiband3_ratio_progressive_UPDATED_band0, always),
    // Attack and release.
    stepped(bands(PARAM_Multiband4_attackSpeedThreshold_band0, typeBandShown)),
    bands(PARAM_Multiband4_peak_mode_attack_speedup_band0, attackStartShown),
    bands(PARAM_Multiband4_attackResistance_AutoFix_band0, typeBandShown),
    stepped(bands(PARAM_Multiband4_attackResistance_band0, typeBandShown)),
    bands(PARAM_Multiband4_attackSpeedLetThrough_band0, whileBetween<PARAM_Multiband4_attackSpeedThreshold_band0>),
    bands(PARAM_Multiband4_attack_oil_temperature_rise_speed_band0,
          whileBetween<PARAM_Multiband4_attackSpeedThreshold_band0>),
    stepped(bands(PARAM_Multiband4_releaseSpeedThreshold_band0, typeBandShown)),
    bands(PARAM_Multiband4_release_hold_band0, typeBandShown),
    bands(PARAM_Multiband4_releaseSpeedThresholdIncreasesUpto_band0, typeBandShown),
    bands(PARAM_Multiband4_releaseResistance_AutoFix_band0, typeBandShown),
    stepped(bands(PARAM_Multiband4_releaseResistance_band0, typeBandShown)),
    bands(PARAM_Multiband4_releaseSpeedLetThrough_band0, whileBetween<PARAM_Multiband4_releaseSpeedThreshold_band0>),
    bands(PARAM_Multiband4_release_oil_temperature_rise_speed_band0,
          whileBetween<PARAM_Multiband4_releaseSpeedThreshold_band0>),
    bands(PARAM_Multiband4_nonlinearRelease_band0, typeBandShown),
    // Dynamic speeds.
    bands(PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0, typeBandShown),
    bands(PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_fast_band0,
          whileBetween<PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0>),
    stepped(bands(PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_slow_band0,
                  whileBetween<PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0>),
            kSpeedMarkWalkers),
    withDerived(bands(PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0,
                      whileBetween<PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0>),
                markOverrideAfterSpeedChange, kSpeedMarkWalkers),
    withDerived(bands(PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0,
                      whileBetween<PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0>),
                markOverrideAfterSpeedChange, kSpeedMarkWalkers),
    bands(PARAM_Multiband4_dynamicattackrelease_immediate_attack_band0,
          whileBetween<PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0>),
    // Adaptive values.
    bands(PARAM_Multiband4A_ADAPTIVE_peak_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_square_window_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_window_center_speed_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_dynamic_release_speed_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_dynamic_threshold_max_boost_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_green_line_gate_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_ravivi_escape_strength_band0, typeBandShown),
    bands(ID_Multiband4A_ADAPTIVE_OUT_ravivi_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_green_line_hard_gate_band0, typeBandShown),
    stepped(bands(PARAM_Multiband4A_ADAPTIVE_green_line_soft_gate_band0, typeBandShown)),
    bands(PARAM_Multiband4A_ADAPTIVE_green_line_hold_time_band0,
          whileBetween<PARAM_Multiband4A_ADAPTIVE_green_line_soft_gate_band0>),
    bands(PARAM_Multiband4A_ADAPTIVE_green_line_release_time_band0,
          whileBetween<PARAM_Multiband4A_ADAPTIVE_green_line_hold_time_band0>),
    bands(PARAM_Multiband4A_sdp_speedup_band0, adaptiveDropSpeedupShown),
    bands(PARAM_Multiband4A_ADAPTIVE_iltellilimit_offset_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_vavazadoruvo_peak_band0,
          whileShownBelowOff<PARAM_Multiband4A_ADAPTIVE_iltellilimit_offset_band0>),
    bands(PARAM_Multiband4A_ADAPTIVE_iltellilimit_speedup_band0,
          whileShownBelowOff<PARAM_Multiband4A_ADAPTIVE_iltellilimit_offset_band0>),
    bands(ID_Multiband4A_ADAPTIVE_OUT_vavazadoruvo_band0,
          whileShownBelowOff<PARAM_Multiband4A_ADAPTIVE_iltellilimit_offset_band0>),
    bands(PARAM_Multiband4A_ADAPTIVE_limiter_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_limiter_attack_band0, adaptiveLimiterTimesShown),
    bands(PARAM_Multiband4A_ADAPTIVE_limiter_release_band0, adaptiveLimiterTimesShown),
    bands(PARAM_Multiband4A_ADAPTIVE_dynamic_control_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_green_line_s_gap_protection_booster_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_variance_time_sec_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_double_squared_variances_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_progressiveRelease_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_matrix_band0, typeBandShown),
    bands(PARAM_Multiband4A_ADAPTIVE_matrix_ratio_band0, whileShownOn<PARAM_Multiband4A_ADAPTIVE_matrix_band0>),
    bands(PARAM_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix_band0,
          whileShownOn<PARAM_Multiband4A_ADAPTIVE_matrix_band0>),
    bands(PARAM_Multiband4A_ADAPTIVE_matrix_lminr_boost_band0, whileShownOn<PARAM_Multiband4A_ADAPTIVE_matrix_band0>),
    bands(PARAM_Multiband4A_ADAPTIVE_matrix_threshold_band0, whileShownOn<PARAM_Multiband4A_ADAPTIVE_matrix_band0>),
    // Release gate.
    stepped(bands(PARAM_Multiband4_gate_threshold_hard_band0, typeBandShown)),
    bands(PARAM_Multiband4_max_gate_speed_band0, autoGateSpeedShown),
    bands(PARAM_Multiband4_gate_speed_band0, gateSpeedBandShown),
    bands(PARAM_Multiband4_gate_target_dynamic_speed_part_per_second_band0, typeBandShown),
    bands(PARAM_Multiband4_gate_target_max_speed_db_per_second_band0, typeBandShown),
    bands(PARAM_Multiband4_gate_target_level_band0, gateTargetShown),
    bands(PARAM_Multiband4_gate_move_to_target_hold_speed_seconds_band0, gateTargetShown),
    // Levels (with the band, whatever the type), limit and clip.
    stepped(bands(PARAM_Multiband4_DensityDrive_band0, bandShown)),
    stepped(bands(PARAM_Multiband3_threshold_stop_band0, bandShown)),
    bands(PARAM_Multiband4_legacy_limiter_band0, typeBandShown),
    bands(PARAM_Multiband4_clip_instead_band0, typeBandShown),
    bands(PARAM_Multiband4_clip_soft_band0, whileBetween<PARAM_Multiband4_clip_instead_band0>),
    // Detection and behaviour.
    bands(PARAM_Multiband4_feedback_pow2_band0, typeBandShown),
    bands(PARAM_Multiband3_rms_size_band0, rmsSizeShown),
    bands(PARAM_Multiband4_peak_mode_band0, peakModeShown),
    bands(PARAM_Multiband4_itu1770_bass_band0, typeBandShown),
    bands(PARAM_Multiband4_lookahead_band0, typeBandShown),
    bands(PARAM_Multiband3_max_release_speedup_band0, releaseDistanceShown),
    bands(PARAM_Multiband4_covfefe_band0, rmsValuesShown),
    bands(PARAM_Multiband4_rms_allow_fast_s_db_band0, rmsValuesShown),
    bands(PARAM_Multiband4_window_band0, typeBandShown),
    bands(PARAM_Multiband4_channel_linking_band0, typeBandShown),
    bands(PARAM_Multiband4_keep_sum_of_channels_constant_band0, keepSumShown),
    bands(PARAM_Multiband4_lowpass_filter_start_band0, typeBandShown),
    bands(ID_Multiband4_OUT_SDP_band0, whileShownOn<PARAM_Multiband4_sudden_drop_protection_band0>),
    // Bands and spectral balance.
    bands(ID_Multiband3_Label_band0, bandShown),
    bands(PARAM_Multiband3_steepness_left_band0, bandShown),
    bands(PARAM_Multiband3_steepness_right_band0, rightSlopeShown),
    bands(PARAM_Multiband3_wavessquaredvalue_band0, flatTopValueShown),
    shownWhen(ID_MULTIBAND4_MAIN_SPECTRALBALANCE2, balanceOn),
    shownWhen(PARAM_Multiband4_compress2_spectral_balance_on, typeBandShown),
    shownWhen(PARAM_Multiband4_compress2_spectral_balance_smoothstart, balanceOn),
    bands(PARAM_Multiband4_compress2_spectral_balance_threshold_0, balanceBandShown),
    bands(PARAM_Multiband4_compress2_spectral_balance_slope_0, balanceBandShown),
    bands(PARAM_Multiband4_compress2_spectral_balance_power_0, balanceBandShown),
};

}  // namespace

namespace multiband1_rules {

bool dropSwitchShown(const RowContext& c)
{
    if (compressorType(c) == 3.0) return true;
    return bandShownBetweenLabels(c, PARAM_Multiband4_releaseSpeedThreshold_band0, c.index) &&
           bandShownBetweenLabels(c, PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0, c.index) &&
           memberShown(c, PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0) &&
           bandValue(c, PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0, c.index) > 0.0;
}

bool dropValueShown(const RowContext& c) { return memberShownOn(c, PARAM_Multiband4_sudden_drop_protection_band0); }

bool couplingAutoShown(const RowContext& c) { return bandShown(c); }

bool couplingNormalizeShown(const RowContext& c)
{
    return bandShown(c) && bandValue(c, PARAM_Multiband3_BandCouplingMatrix_Auto_1, c.index) == 0.0;
}

bool couplingCellShown(const RowContext& c, int32_t column)
{
    return bandShown(c) && bandInUse(c, column) && !memberShownOn(c, PARAM_Multiband3_BandCouplingMatrix_Auto_1);
}

void markProgressiveUpdated(const RowContext& c)
{
    const auto* progressive = dynamic_cast<const PBool*>(c.parameter);
    if (progressive == nullptr || progressive->value(ValueCopy::Current) == progressive->value(ValueCopy::Stored)) return;
    if (Parameter* updated = c.parSet.parameterById(
            familyMemberId(PARAM_Multiband3_ratio_progressive_UPDATED_band0, c.index)))
        setParameterValue(updated, 1);
}

void rowBuildStep(const RowContext& c)
{
    const int index = c.parSet.indexOfId(c.parameter->id);
    if (index < 0 || static_cast<size_t>(index) >= c.parSet.rowPositions.size()) return;
    const ParameterRow* row = c.parSet.rowPositions[static_cast<size_t>(index)].row;
    if (row != nullptr && row->after != nullptr) row->after(c);
}

}  // namespace multiband1_rules

WalkerRuleTable multiband1WalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
