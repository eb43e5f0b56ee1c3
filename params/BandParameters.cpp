#include "params/BandParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/BandDefaults.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "params/PEnum.h"
#include "params/PFloat.h"
#include "params/ValueParameter.h"

namespace velorin {

namespace {

struct BandModule {
    int bandCountId;
    int firstFrequencyId;
    int firstRmsBlockSizeId;      // module 0 only, else -1
    int firstAttackDistortionId;  // module 0 only, else -1
};

constexpr BandModule kBandModules[kBandModuleCount] = {
    {PARAM_Multiband3_Bands, PARAM_Multiband3_Freq_band0, PARAM_Multiband3_RMS_block_size_band0,
     PARAM_Multiband3_limiter_attack_distortion_band0},
    {ID_NONE, ID_NONE, ID_NONE, ID_NONE},
    {PARAM_Multiband5_Bands, PARAM_Multiband5_Freq_band0, ID_NONE, ID_NONE},
    {PARAM_NATURALDYNAMICS_Bands, PARAM_NATURALDYNAMICS_Freq_band0, ID_NONE, ID_NONE},
    {PARAM_NCME_Bands, PARAM_NCME_Freq_band0, ID_NONE, ID_NONE},
    {PARAM_NCME_BASS_Bands, PARAM_NCME_BASS_Freq_band0, ID_NONE, ID_NONE},
};

constexpr float kFirstEdge = 50.0f;
constexpr float kLastEdge = 15000.0f;
constexpr float kTopFrequency = 24000.0f;

// ---- copy list ----

enum CopyType { COPY_FLOAT, COPY_BOOL, COPY_ENUM, COPY_INT };

struct CopyStep {
    CopyType type;
    int target;
    int source;
    int count;            // 1, or 9 for a band group
    int firstMember = 0;  // the first band copied
};

constexpr CopyStep kCopySteps[] = {
    {COPY_FLOAT, PARAM_Multiband5_DensityDrive, PARAM_Multiband3_DensityDrive, 1},
    {COPY_FLOAT, PARAM_Multiband5_TotalMultiplier, PARAM_Multiband3_TotalMultiplier, 1},
    {COPY_FLOAT, PARAM_Multiband5_Drive, PARAM_Multiband3_Drive, 1},
    {COPY_FLOAT, PARAM_Multiband5_Amplification, PARAM_Multiband3_Amplification, 1},
    {COPY_FLOAT, PARAM_Multiband5_AttackMultiplier, PARAM_Multiband3_AttackMultiplier, 1},
    {COPY_FLOAT, PARAM_Multiband5_ReleaseMultiplier, PARAM_Multiband3_ReleaseMultiplier, 1},
    {COPY_FLOAT, PARAM_Multiband5_Preemphasis, PARAM_Multiband3_Preemphasis, 1},
    {COPY_FLOAT, PARAM_Multiband5_Preemphasis_upto, PARAM_Multiband3_Preemphasis_upto, 1},
    {COPY_FLOAT, PARAM_Multiband5_flat_frequency_response, PARAM_Multiband3_flat_frequency_response, 1},
    {COPY_FLOAT, PARAM_Multiband5_flat_frequency_response_new, PARAM_Multiband3_flat_frequency_response_new,
     1},
    {COPY_FLOAT, PARAM_Multiband5_band_coupling, PARAM_Multiband3_band_coupling, 1},
    {COPY_FLOAT, PARAM_Multiband5_loosen_lowest, PARAM_Multiband3_loosen_lowest, 1},
    {COPY_FLOAT, PARAM_Multiband5_loosen_highest, PARAM_Multiband3_loosen_highest, 1},
    {COPY_FLOAT, PARAM_Multiband5_link_1_0, PARAM_Multiband3_link_1_0, 1},
    {COPY_FLOAT, PARAM_Multiband5_link_2_1, PARAM_Multiband3_link_2_1, 1},
    {COPY_FLOAT, PARAM_Multiband5_link_Nm2_Nm1, PARAM_Multiband3_link_Nm2_Nm1, 1},
    {COPY_FLOAT, PARAM_Multiband5_link_Nm1_N, PARAM_Multiband3_link_Nm1_N, 1},
    {COPY_FLOAT, PARAM_Multiband5_voice_link_1_0, PARAM_Multiband3_voice_link_1_0, 1},
    {COPY_FLOAT, PARAM_Multiband5_voice_link_2_1, PARAM_Multiband3_voice_link_2_1, 1},
    {COPY_FLOAT, PARAM_Multiband5_gate_threshold_hard, PARAM_Multiband4_gate_threshold_hard, 1},
    {COPY_FLOAT, PARAM_Multiband5_gate, PARAM_Multiband4_gate, 1},
    {COPY_FLOAT, PARAM_Multiband5_gate_speed, PARAM_Multiband4_gate_speed, 1},
    {COPY_FLOAT, PARAM_Multiband5A_dBlink_1_0, PARAM_Multiband4A_dBlink_1_0, 1},
    {COPY_FLOAT, PARAM_Multiband5A_dBlink_2_1, PARAM_Multiband4A_dBlink_2_1, 1},
    {COPY_FLOAT, PARAM_Multiband5A_dBlink_Nm5_Nm5, PARAM_Multiband4A_dBlink_Nm4_Nm3, 1},
    {COPY_FLOAT, PARAM_Multiband5A_dBlink_Nm5_Nm2, PARAM_Multiband4A_dBlink_Nm3_Nm2, 1},
    {COPY_FLOAT, PARAM_Multiband5A_dBlink_Nm2_Nm1, PARAM_Multiband4A_dBlink_Nm2_Nm1, 1},
    {COPY_FLOAT, PARAM_Multiband5A_dBlink_Nm1_N, PARAM_Multiband4A_dBlink_Nm1_N, 1},
    {COPY_FLOAT, PARAM_Multiband5A_dBlink_Nm5_Nm1, PARAM_Multiband4A_dBlink_Nm3_Nm1, 1},
    {COPY_FLOAT, PARAM_Multiband5A_dBlink_Nm2_N, PARAM_Multiband4A_dBlink_Nm2_N, 1},
    {COPY_FLOAT, PARAM_Multiband5A_dBlink_slow, PARAM_Multiband4A_dBlink_slow, 1},
    {COPY_BOOL, PARAM_Multiband5_wavessquared, PARAM_Multiband3_wavessquared, 1},
    {COPY_BOOL, PARAM_Multiband5_protect_weird_shapes, PARAM_Multiband3_protect_weird_shapes, 1},
    {COPY_BOOL, PARAM_Multiband5_band_coupling_only_pull_down, PARAM_Multiband3_band_coupling_only_pull_down,
     1},
    {COPY_BOOL, PARAM_Multiband5_link_method, PARAM_Multiband3_link_method, 1},
    {COPY_BOOL, PARAM_Multiband5_allow_SPEEDUP, PARAM_Multiband4_allow_SPEEDUP, 1},
    {COPY_BOOL, PARAM_Multiband5_symmetric_release_threshold_autopow2,
     PARAM_Multiband4_symmetric_release_threshold_autopow2, 1},
    {COPY_BOOL, PARAM_Multiband5__compatibility_skip_flat_frequency,
     PARAM_Multiband4__compatibility_skip_flat_frequency, 1},
    {COPY_BOOL, PARAM_Multiband5_compress2_spectral_balance_on,
     PARAM_Multiband4_compress2_spectral_balance_on, 1},
    {COPY_BOOL, PARAM_Multiband5_compress2_spectral_balance_smoothstart,
     PARAM_Multiband4_compress2_spectral_balance_smoothstart, 1},
    {COPY_ENUM, PARAM_Multiband5_Bands, PARAM_Multiband3_Bands, 1},
    {COPY_ENUM, PARAM_Multiband5A_dBlink_soft, PARAM_Multiband4A_dBlink_soft, 1},
    {COPY_FLOAT, PARAM_Multiband5_downspeed_band0, PARAM_Multiband3_downspeed_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_upspeed_band0, PARAM_Multiband3_upspeed_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_gate_threshold_soft_band0, PARAM_Multiband3_gate_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_threshold_band0, PARAM_Multiband3_threshold_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_threshold_stop_band0, PARAM_Multiband3_threshold_stop_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_knee_band0, PARAM_Multiband3_knee_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_amplification_out_band0, PARAM_Multiband3_amplification_out_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_clip_band0, PARAM_Multiband3_clip_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_feedback_band0, PARAM_Multiband3_feedback_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_lookahead_band0, PARAM_Multiband3_lookahead_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_ratio_band0, PARAM_Multiband3_ratio_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_ratio_band0_max, PARAM_Multiband3_ratio_band0_max, 9},
    {COPY_FLOAT, PARAM_Multiband5_ratio_band0_max_at, PARAM_Multiband3_ratio_band0_max_at, 9},
    {COPY_FLOAT, PARAM_Multiband5_max_release_speedup_band0, PARAM_Multiband3_max_release_speedup_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_channel_separation_band0, PARAM_Multiband3_channel_separation_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_Freq_band0, PARAM_Multiband3_Freq_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_wavessquaredvalue_band0, PARAM_Multiband3_wavessquaredvalue_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_attackSpeedThreshold_band0, PARAM_Multiband4_attackSpeedThreshold_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_peak_mode_attack_speedup_band0,
     PARAM_Multiband4_peak_mode_attack_speedup_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_attackResistance_band0, PARAM_Multiband4_attackResistance_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_attackSpeedLetThrough_band0, PARAM_Multiband4_attackSpeedLetThrough_band0,
     9},
    {COPY_FLOAT, PARAM_Multiband5_attack_oil_temperature_rise_speed_band0,
     PARAM_Multiband4_attack_oil_temperature_rise_speed_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_releaseSpeedThreshold_band0, PARAM_Multiband4_releaseSpeedThreshold_band0,
     9},
    {COPY_FLOAT, PARAM_Multiband5_release_hold_band0, PARAM_Multiband4_release_hold_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_releaseResistance_band0, PARAM_Multiband4_releaseResistance_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_releaseSpeedLetThrough_band0, PARAM_Multiband4_releaseSpeedLetThrough_band0,
     9},
    {COPY_FLOAT, PARAM_Multiband5_release_oil_temperature_rise_speed_band0,
     PARAM_Multiband4_release_oil_temperature_rise_speed_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_nonlinearRelease_band0, PARAM_Multiband4_nonlinearRelease_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0,
     PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_fast_band0,
     PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_fast_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_slow_band0,
     PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_slow_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_fast_band0,
     PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0,
     PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_gate_threshold_hard_band0, PARAM_Multiband4_gate_threshold_hard_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_gate_speed_band0, PARAM_Multiband4_gate_speed_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_DensityDrive_band0, PARAM_Multiband4_DensityDrive_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_limit_speed_band0, PARAM_Multiband4_limit_speed_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_clip_instead_band0, PARAM_Multiband4_clip_instead_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_peak_mode_band0, PARAM_Multiband4_peak_mode_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_covfefe_band0, PARAM_Multiband4_covfefe_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_rms_allow_fast_s_db_band0, PARAM_Multiband4_rms_allow_fast_s_db_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_window_band0, PARAM_Multiband4_window_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_channel_linking_band0, PARAM_Multiband4_channel_linking_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_keep_sum_of_channels_constant_band0,
     PARAM_Multiband4_keep_sum_of_channels_constant_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_lowpass_filter_start_band0, PARAM_Multiband4_lowpass_filter_start_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_sdp_threshold_band0, PARAM_Multiband4_sdp_threshold_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_sdp_threshold_end_band0, PARAM_Multiband4_sdp_threshold_end_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_sdp_speedup_band0, PARAM_Multiband4_sdp_speedup_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5_compress2_spectral_balance_threshold_0,
     PARAM_Multiband4_compress2_spectral_balance_threshold_0, 9},
    {COPY_FLOAT, PARAM_Multiband5_compress2_spectral_balance_slope_0,
     PARAM_Multiband4_compress2_spectral_balance_slope_0, 9},
    {COPY_FLOAT, PARAM_Multiband5_compress2_spectral_balance_power_0,
     PARAM_Multiband4_compress2_spectral_balance_power_0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_window_center_speed_band0,
     PARAM_Multiband4A_ADAPTIVE_window_center_speed_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_dynamic_release_speed_band0,
     PARAM_Multiband4A_ADAPTIVE_dynamic_release_speed_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_dynamic_threshold_max_boost_band0,
     PARAM_Multiband4A_ADAPTIVE_dynamic_threshold_max_boost_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_green_line_gate_band0,
     PARAM_Multiband4A_ADAPTIVE_green_line_gate_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_ravivi_escape_strength_band0,
     PARAM_Multiband4A_ADAPTIVE_ravivi_escape_strength_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_green_line_hard_gate_band0,
     PARAM_Multiband4A_ADAPTIVE_green_line_hard_gate_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0,
     PARAM_Multiband4A_ADAPTIVE_green_line_soft_gate_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_green_line_hold_time_band0,
     PARAM_Multiband4A_ADAPTIVE_green_line_hold_time_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_green_line_release_time_band0,
     PARAM_Multiband4A_ADAPTIVE_green_line_release_time_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_sdp_speedup_band0, PARAM_Multiband4A_sdp_speedup_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_iltellilimit_offset_band0,
     PARAM_Multiband4A_ADAPTIVE_iltellilimit_offset_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_iltellilimit_speedup_band0,
     PARAM_Multiband4A_ADAPTIVE_iltellilimit_speedup_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_limiter_band0, PARAM_Multiband4A_ADAPTIVE_limiter_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0,
     PARAM_Multiband4A_ADAPTIVE_limiter_attack_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_limiter_release_band0,
     PARAM_Multiband4A_ADAPTIVE_limiter_release_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_dynamic_control_band0,
     PARAM_Multiband4A_ADAPTIVE_dynamic_control_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_green_line_s_gap_protection_booster_band0,
     PARAM_Multiband4A_ADAPTIVE_green_line_s_gap_protection_booster_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_variance_time_sec_band0,
     PARAM_Multiband4A_ADAPTIVE_variance_time_sec_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_double_squared_variances_band0,
     PARAM_Multiband4A_ADAPTIVE_double_squared_variances_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_matrix_ratio_band0, PARAM_Multiband4A_ADAPTIVE_matrix_ratio_band0,
     9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_matrix_reducestereo_channelmix_band0,
     PARAM_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_matrix_lminr_boost_band0,
     PARAM_Multiband4A_ADAPTIVE_matrix_lminr_boost_band0, 9},
    {COPY_FLOAT, PARAM_Multiband5A_ADAPTIVE_matrix_threshold_band0,
     PARAM_Multiband4A_ADAPTIVE_matrix_threshold_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_limit_before_compress_band0, PARAM_Multiband3_limit_before_compress_band0,
     9},
    {COPY_BOOL, PARAM_Multiband5_ratio_progressive_band0, PARAM_Multiband3_ratio_progressive_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_ratio_progressive_UPDATED_band0,
     PARAM_Multiband3_ratio_progressive_UPDATED_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_attackResistance_AutoFix_band0,
     PARAM_Multiband4_attackResistance_AutoFix_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_releaseResistance_AutoFix_band0,
     PARAM_Multiband4_releaseResistance_AutoFix_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_dynamicattackrelease_immediate_attack_band0,
     PARAM_Multiband4_dynamicattackrelease_immediate_attack_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_max_gate_speed_band0, PARAM_Multiband4_max_gate_speed_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_clip_soft_band0, PARAM_Multiband4_clip_soft_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_feedback_pow2_band0, PARAM_Multiband4_feedback_pow2_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_itu1770_bass_band0, PARAM_Multiband4_itu1770_bass_band0, 9},
    {COPY_BOOL, PARAM_Multiband5_sudden_drop_protection_band0, PARAM_Multiband4_sudden_drop_protection_band0,
     9},
    {COPY_BOOL, PARAM_Multiband5A_ADAPTIVE_vavazadoruvo_peak_band0,
     PARAM_Multiband4A_ADAPTIVE_vavazadoruvo_peak_band0, 9},
    {COPY_BOOL, PARAM_Multiband5A_ADAPTIVE_progressiveRelease_band0,
     PARAM_Multiband4A_ADAPTIVE_progressiveRelease_band0, 9},
    {COPY_BOOL, PARAM_Multiband5A_ADAPTIVE_matrix_band0, PARAM_Multiband4A_ADAPTIVE_matrix_band0, 9},
    {COPY_ENUM, PARAM_Multiband5_DetectionType_band0, PARAM_Multiband3_DetectionType_band0, 9},
    {COPY_ENUM, PARAM_Multiband5_releaseSpeedThresholdIncreasesUpto_band0,
     PARAM_Multiband4_releaseSpeedThresholdIncreasesUpto_band0, 9},
    {COPY_ENUM, PARAM_Multiband5_legacy_limiter_band0, PARAM_Multiband4_legacy_limiter_band0, 9},
    {COPY_ENUM, PARAM_Multiband5A_ADAPTIVE_peak_band0, PARAM_Multiband4A_ADAPTIVE_peak_band0, 9},
    {COPY_ENUM, PARAM_Multiband5A_ADAPTIVE_square_window_band0,
     PARAM_Multiband4A_ADAPTIVE_square_window_band0, 9},
    {COPY_INT, PARAM_Multiband5_rms_size_band0, PARAM_Multiband3_rms_size_band0, 9},
    // Steepness: left of bands 1..8, right of bands 0..7.
    {COPY_FLOAT, PARAM_Multiband5_steepness_left_band0, PARAM_Multiband3_steepness_left_band0, 8, 1},
    {COPY_FLOAT, PARAM_Multiband5_steepness_right_band0, PARAM_Multiband3_steepness_right_band0, 8},
};

int parameterIdOrNone(int id, int offset)
{
    return id < 0 ? ID_NONE : familyMemberId(id, offset);
}

// The current value of a band count setting of any integer-like family.
bool readCount(Parameter* parameter, int64_t* count)
{
    if (auto* e = dynamic_cast<PEnumBase*>(parameter)) {
        *count = e->value(ValueCopy::Current);
        return true;
    }
    if (auto* i = dynamic_cast<PIntBase*>(parameter)) {
        *count = i->value(ValueCopy::Current);
        return true;
    }
    if (auto* f = dynamic_cast<PFloatBase*>(parameter)) {
        *count = static_cast<int64_t>(f->value(ValueCopy::Current));
        return true;
    }
    return false;
}

PFloatBase* floatParameter(ParSet& parSet, int id)
{
    return id < 0 ? nullptr : dynamic_cast<PFloatBase*>(parSet.parameterById(id));
}

// PFloat::setDefaultValue; other float settings get the same treatment: a
// changed default is stored and reported to the views like a value change.
void setFloatDefault(PFloatBase* parameter, float value)
{
    if (auto* slider = dynamic_cast<PFloat*>(parameter)) {
        slider->setDefaultValue(value);
        return;
    }
    if (parameter == nullptr || parameter->defaultValue() == value) return;
    const bool activeBefore = parameter->isActiveInView(-1);
    parameter->defaultValue_ = value;
    parameter->markAllChanged(1);
    if (parameter->isActiveInView(-1) != activeBefore) parameter->markRedraw(-1, 1);
}

// An enumeration copies through PEnum::setValue, except the unknown value:
// a target that admits it stores it (unless it holds it already), any other
// target refuses it; a target that is not changeable is left alone.
bool copyEnum(Parameter* target, Parameter* source)
{
    auto* from = dynamic_cast<PEnumBase*>(source);
    auto* to = dynamic_cast<PEnum*>(target);
    if (from == nullptr || to == nullptr) return false;
    const int32_t v = from->value(ValueCopy::Current);
    if (v != kEnumUnknown) {
        to->setValue(v);
    } else if (to->acceptsUnknown != 0 && to->changeable != 0 &&
               to->value(ValueCopy::Current) != kEnumUnknown) {
        to->storeValue(kEnumUnknown);
    }
    return true;
}

template <class Base>
bool copyValue(Parameter* target, Parameter* source)
{
    auto* to = dynamic_cast<Base*>(target);
    auto* from = dynamic_cast<Base*>(source);
    if (to == nullptr || from == nullptr) return false;
    to->setValue(from->value(ValueCopy::Current));
    return true;
}

void reportInvalid(int sourceId, bool sourceMissing, int targetId, bool targetMissing)
{
    std::fprintf(stderr, "Invalid parameters!");
    if (sourceMissing) std::fprintf(stderr, " Source #%d", sourceId);
    if (targetMissing) std::fprintf(stderr, " Target #%d", targetId);
    std::fprintf(stderr, "\n");
}

}  // namespace

void setDefaultBandFrequencies(ParSet& parSet, int module, bool reset)
{
    if (module < 0 || module >= kBandModuleCount || module == 1) return;
    const BandModule& bands = kBandModules[module];
    Parameter* countParameter = bands.bandCountId < 0 ? nullptr : parSet.parameterById(bands.bandCountId);
    int64_t count = 0;
    if (countParameter == nullptr || !readCount(countParameter, &count)) return;
    const int n = static_cast<int>(std::clamp<int64_t>(count, 1, kMaxBands));

    float f[kMaxBands] = {};
    float first = kFirstEdge;
    float last = kLastEdge;
    if (reset) {
        const float* row = factoryBandFrequencies(module, n);
        std::copy(row, row + n, f);
    } else {
        for (int i = 0; i < n; ++i) {
            PFloatBase* frequency = floatParameter(parSet, familyMemberId(bands.firstFrequencyId, i));
            f[i] = frequency != nullptr ? frequency->value(ValueCopy::Current) : 0.0f;
        }
        first = f[0];
        last = f[n - 1];
    }

    const float span = last / std::max(first, 1.0f);
    const float ratio = n >= 2 ? std::pow(span, 1.0f / static_cast<float>(n - 1)) : span;
    const float step = (kTopFrequency - last) / static_cast<float>(10 - n);

    float c = f[0];
    for (int i = 0; i < kMaxBands; ++i) {
        if (i < n) c = f[i];
        PFloatBase* frequency = floatParameter(parSet, familyMemberId(bands.firstFrequencyId, i));
        setFloatDefault(frequency, c);
        PFloatBase* rmsBlockSize = floatParameter(parSet, parameterIdOrNone(bands.firstRmsBlockSizeId, i));
        PFloatBase* attackDistortion = floatParameter(parSet,
                                                      parameterIdOrNone(bands.firstAttackDistortionId, i));
        if (module == 0) {
            const float x = 1000.0f / std::max(c / std::max(ratio, 0.00001f), 0.00001f);
            setFloatDefault(rmsBlockSize, x <= 38.0f ? x + 2.0f : 40.0f);
            if (i < n) {
                const float most = i == 0 ? 0.05f : 0.04f;
                setFloatDefault(attackDistortion, std::max(std::min(0.0000625f * f[i], most), 0.002f));
            }
        }
        if (i < n - 1) {
            c = c * ratio;
        } else {
            c = c + step;
        }
        if (reset) {
            if (frequency != nullptr) frequency->resetTo(-1, ValueCopy::Default, false);
            if (module == 0) {
                if (rmsBlockSize != nullptr) rmsBlockSize->resetTo(-1, ValueCopy::Default, false);
                if (attackDistortion != nullptr) attackDistortion->resetTo(-1, ValueCopy::Default, false);
            }
        }
    }
}

void resetAllBandFrequencies(ParSet& parSet, bool reset)
{
    for (int module : {0, 2, 3, 4, 5}) setDefaultBandFrequencies(parSet, module, reset);
    Model* model = parSet.model;
    if (model != nullptr && model->processor() != nullptr)
        model->services().restartStartupCounter(*model->processor());
}

void copyMultiband1To2(ParSet& parSet)
{
    int64_t sourceType = 0;
    Parameter* typeSource = parSet.parameterById(PARAM_Multiband34_Type12);
    Parameter* typeTarget = parSet.parameterById(PARAM_Multiband55_Type12);
    if (typeSource == nullptr || typeTarget == nullptr || !readCount(typeSource, &sourceType)) {
        reportInvalid(PARAM_Multiband34_Type12, typeSource == nullptr, PARAM_Multiband55_Type12,
                      typeTarget == nullptr);
    } else {
        const int32_t targetType = sourceType == 3 ? 7 : 2;
        if (auto* e = dynamic_cast<PEnumBase*>(typeTarget)) {
            e->setValue(targetType);
        } else if (auto* i = dynamic_cast<PIntBase*>(typeTarget)) {
            i->setValue(targetType);
        }
    }

    for (const CopyStep& step : kCopySteps) {
        for (int k = step.firstMember; k < step.firstMember + step.count; ++k) {
            const int sourceId = familyMemberId(step.source, k);
            const int targetId = familyMemberId(step.target, k);
            Parameter* source = parSet.parameterById(sourceId);
            Parameter* target = parSet.parameterById(targetId);
            bool copied = false;
            if (source != nullptr && target != nullptr) {
                switch (step.type) {
                case COPY_FLOAT: copied = copyValue<PFloatBase>(target, source); break;
                case COPY_BOOL: copied = copyValue<PBoolBase>(target, source); break;
                case COPY_ENUM:
                    copied = dynamic_cast<PEnum*>(target) != nullptr ? copyEnum(target, source)
                                                                     : copyValue<PEnumBase>(target, source);
                    break;
                case COPY_INT: copied = copyValue<PIntBase>(target, source); break;
                }
            }
            if (!copied) reportInvalid(sourceId, source == nullptr, targetId, target == nullptr);
        }
    }

    if (parSet.model != nullptr) parSet.model->updateModel();
}

}  // namespace velorin
