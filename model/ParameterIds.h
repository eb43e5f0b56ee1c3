// Parameter ids: every page, section, setting, display, button and dialog of
// the parameter tree has an integer id from 0 to 15,065.
//
// This list holds the ids that the model code itself names; the rest of the
// table joins it as the page builders arrive. The list is data: one
// X(name, number) line per id, in id order, expanded into the enumeration
// and into the id-name table.
#pragma once

#include <cstdint>

namespace velorin {

// Number of ids (0 .. 15,065).
constexpr int32_t ID_IDCOUNT = 15066;
// The id of nothing.
constexpr int32_t ID_NONE = -1;

#define VELORIN_PARAMETER_IDS(X) \
    X(PARAM_Multiband3_Bands, 829) \
    X(PARAM_Multiband3_Drive, 830) \
    X(PARAM_Multiband3_Amplification, 831) \
    X(PARAM_Multiband3_Freq_band0, 833) \
    X(PARAM_Multiband3_channel_separation_band0, 853) \
    X(PARAM_Multiband3_amplification_out_band0, 863) \
    X(PARAM_Multiband3_DetectionType_band0, 873) \
    X(PARAM_Multiband3_feedback_band0, 883) \
    X(PARAM_Multiband3_threshold_band0, 893) \
    X(PARAM_Multiband3_ratio_band0, 903) \
    X(PARAM_Multiband3_downspeed_band0, 913) \
    X(PARAM_Multiband3_upspeed_band0, 923) \
    X(PARAM_Multiband3_knee_band0, 943) \
    X(PARAM_Multiband3_gate_band0, 953) \
    X(PARAM_Multiband3_clip_band0, 963) \
    X(PARAM_Multiband3_steepness_left_band0, 983) \
    X(PARAM_Multiband3_steepness_right_band0, 993) \
    X(PARAM_Multiband3_AttackMultiplier, 1804) \
    X(PARAM_Multiband3_ReleaseMultiplier, 1805) \
    X(PARAM_Multiband3_flat_frequency_response, 1866) \
    X(PARAM_Multiband3_lookahead_band0, 1867) \
    X(PARAM_Multiband3_band_coupling, 1879) \
    X(PARAM_Multiband3_loosen_lowest, 1880) \
    X(PARAM_Multiband3_loosen_highest, 1881) \
    X(PARAM_Multiband3_DensityDrive, 1890) \
    X(PARAM_Multiband3_TotalMultiplier, 1891) \
    X(PARAM_NATURALDYNAMICS_Bands, 2178) \
    X(PARAM_NATURALDYNAMICS_Freq_band0, 2204) \
    X(PARAM_Multiband3_flat_frequency_response_new, 2480) \
    X(PARAM_Multiband3_limiter_attack_distortion_band0, 2507) \
    X(PARAM_Multiband3_RMS_block_size_band0, 2661) \
    X(PARAM_Multiband3_wavessquared, 2770) \
    X(PARAM_Multiband3_wavessquaredvalue_band0, 2771) \
    X(PARAM_Multiband3_protect_weird_shapes, 2781) \
    X(PARAM_Multiband3_link_1_0, 3011) \
    X(PARAM_Multiband3_link_2_1, 3012) \
    X(PARAM_Multiband3_link_Nm2_Nm1, 3013) \
    X(PARAM_Multiband3_link_Nm1_N, 3014) \
    X(PARAM_Multiband3_band_coupling_only_pull_down, 3015) \
    X(PARAM_Multiband3_link_method, 3019) \
    X(PARAM_Multiband4_attackSpeedThreshold_band0, 3041) \
    X(PARAM_Multiband4_attackResistance_band0, 3051) \
    X(PARAM_Multiband4_attackSpeedLetThrough_band0, 3061) \
    X(PARAM_Multiband4_attack_oil_temperature_rise_speed_band0, 3071) \
    X(PARAM_Multiband4_releaseSpeedThreshold_band0, 3081) \
    X(PARAM_Multiband4_releaseResistance_band0, 3091) \
    X(PARAM_Multiband4_releaseSpeedLetThrough_band0, 3101) \
    X(PARAM_Multiband4_release_oil_temperature_rise_speed_band0, 3111) \
    X(PARAM_Multiband4_nonlinearRelease_band0, 3121) \
    X(PARAM_Multiband4_itu1770_bass_band0, 3131) \
    X(PARAM_Multiband4_peak_mode_band0, 3151) \
    X(PARAM_Multiband4_lowpass_filter_start_band0, 3161) \
    X(PARAM_Multiband34_Type12, 3181) \
    X(PARAM_Multiband5_DensityDrive, 3183) \
    X(PARAM_Multiband5_TotalMultiplier, 3184) \
    X(PARAM_Multiband5_Drive, 3185) \
    X(PARAM_Multiband5_Amplification, 3186) \
    X(PARAM_Multiband5_AttackMultiplier, 3187) \
    X(PARAM_Multiband5_ReleaseMultiplier, 3188) \
    X(PARAM_Multiband5_Bands, 3193) \
    X(PARAM_Multiband5_flat_frequency_response, 3194) \
    X(PARAM_Multiband5_wavessquared, 3195) \
    X(PARAM_Multiband5_flat_frequency_response_new, 3196) \
    X(PARAM_Multiband5_protect_weird_shapes, 3197) \
    X(PARAM_Multiband5_band_coupling, 3198) \
    X(PARAM_Multiband5_band_coupling_only_pull_down, 3199) \
    X(PARAM_Multiband5_loosen_lowest, 3200) \
    X(PARAM_Multiband5_loosen_highest, 3201) \
    X(PARAM_Multiband5_link_method, 3202) \
    X(PARAM_Multiband5_link_1_0, 3203) \
    X(PARAM_Multiband5_link_2_1, 3204) \
    X(PARAM_Multiband5_link_Nm2_Nm1, 3205) \
    X(PARAM_Multiband5_link_Nm1_N, 3206) \
    X(PARAM_Multiband5_Freq_band0, 3207) \
    X(PARAM_Multiband5_downspeed_band0, 3217) \
    X(PARAM_Multiband5_attackSpeedThreshold_band0, 3227) \
    X(PARAM_Multiband5_attackResistance_band0, 3237) \
    X(PARAM_Multiband5_attackSpeedLetThrough_band0, 3247) \
    X(PARAM_Multiband5_attack_oil_temperature_rise_speed_band0, 3257) \
    X(PARAM_Multiband5_upspeed_band0, 3267) \
    X(PARAM_Multiband5_releaseSpeedThreshold_band0, 3277) \
    X(PARAM_Multiband5_releaseResistance_band0, 3287) \
    X(PARAM_Multiband5_releaseSpeedLetThrough_band0, 3297) \
    X(PARAM_Multiband5_release_oil_temperature_rise_speed_band0, 3307) \
    X(PARAM_Multiband5_nonlinearRelease_band0, 3317) \
    X(PARAM_Multiband5_threshold_band0, 3327) \
    X(PARAM_Multiband5_knee_band0, 3337) \
    X(PARAM_Multiband5_channel_separation_band0, 3347) \
    X(PARAM_Multiband5_DetectionType_band0, 3357) \
    X(PARAM_Multiband5_peak_mode_band0, 3367) \
    X(PARAM_Multiband5_itu1770_bass_band0, 3377) \
    X(PARAM_Multiband5_amplification_out_band0, 3387) \
    X(PARAM_Multiband5_feedback_band0, 3397) \
    X(PARAM_Multiband5_ratio_band0, 3407) \
    X(PARAM_Multiband5_lowpass_filter_start_band0, 3417) \
    X(PARAM_Multiband5_lookahead_band0, 3427) \
    X(PARAM_Multiband5_steepness_left_band0, 3437) \
    X(PARAM_Multiband5_steepness_right_band0, 3447) \
    X(PARAM_Multiband5_wavessquaredvalue_band0, 3457) \
    X(PARAM_Multiband4_limit_speed_band0, 3597) \
    X(PARAM_Multiband5_limit_speed_band0, 3607) \
    X(PARAM_Multiband5_clip_band0, 3617) \
    X(PARAM_Multiband4_gate_speed_band0, 3627) \
    X(PARAM_Multiband4_gate_threshold_hard_band0, 3637) \
    X(PARAM_Multiband3_limit_before_compress_band0, 3647) \
    X(PARAM_Multiband5_gate_speed_band0, 3657) \
    X(PARAM_Multiband5_gate_threshold_hard_band0, 3667) \
    X(PARAM_Multiband5_gate_threshold_soft_band0, 3677) \
    X(PARAM_Multiband5_limit_before_compress_band0, 3687) \
    X(PARAM_Multiband4_DensityDrive_band0, 3726) \
    X(PARAM_Multiband5_DensityDrive_band0, 3736) \
    X(PARAM_Multiband4_attackResistance_AutoFix_band0, 3746) \
    X(PARAM_Multiband4_releaseResistance_AutoFix_band0, 3756) \
    X(PARAM_Multiband5_attackResistance_AutoFix_band0, 3766) \
    X(PARAM_Multiband5_releaseResistance_AutoFix_band0, 3776) \
    X(PARAM_Multiband4_gate_speed, 3790) \
    X(PARAM_Multiband4_gate_threshold_hard, 3791) \
    X(PARAM_Multiband4_gate, 3792) \
    X(PARAM_Multiband5_gate_speed, 3793) \
    X(PARAM_Multiband5_gate_threshold_hard, 3794) \
    X(PARAM_Multiband5_gate, 3795) \
    X(PARAM_Multiband4__compatibility_skip_flat_frequency, 3811) \
    X(PARAM_Multiband5__compatibility_skip_flat_frequency, 3812) \
    X(PARAM_Multiband4_compress2_spectral_balance_on, 3848) \
    X(PARAM_Multiband4_compress2_spectral_balance_smoothstart, 3849) \
    X(PARAM_Multiband4_compress2_spectral_balance_threshold_0, 3850) \
    X(PARAM_Multiband4_compress2_spectral_balance_slope_0, 3860) \
    X(PARAM_Multiband4_compress2_spectral_balance_power_0, 3870) \
    X(PARAM_Multiband5_compress2_spectral_balance_on, 3880) \
    X(PARAM_Multiband5_compress2_spectral_balance_smoothstart, 3881) \
    X(PARAM_Multiband5_compress2_spectral_balance_threshold_0, 3882) \
    X(PARAM_Multiband5_compress2_spectral_balance_slope_0, 3892) \
    X(PARAM_Multiband5_compress2_spectral_balance_power_0, 3902) \
    X(PARAM_Multiband4_window_band0, 4022) \
    X(PARAM_Multiband5_window_band0, 4032) \
    X(PARAM_Multiband3_ratio_band0_max, 4126) \
    X(PARAM_Multiband5_ratio_band0_max, 4136) \
    X(PARAM_Multiband4_feedback_pow2_band0, 4148) \
    X(PARAM_Multiband5_feedback_pow2_band0, 4158) \
    X(PARAM_Multiband4_legacy_limiter_band0, 4559) \
    X(PARAM_Multiband5_legacy_limiter_band0, 4569) \
    X(PARAM_Multiband4_channel_linking_band0, 4604) \
    X(PARAM_Multiband5_channel_linking_band0, 4614) \
    X(PARAM_Multiband4_covfefe_band0, 4626) \
    X(PARAM_Multiband5_covfefe_band0, 4636) \
    X(PARAM_NCME_Bands, 4757) \
    X(PARAM_NCME_Freq_band0, 4762) \
    X(PARAM_Multiband3_ratio_band0_max_at, 4893) \
    X(PARAM_Multiband5_ratio_band0_max_at, 4903) \
    X(PARAM_Multiband4_rms_allow_fast_s_db_band0, 4962) \
    X(PARAM_Multiband5_rms_allow_fast_s_db_band0, 4972) \
    X(PARAM_Multiband4_allow_SPEEDUP, 5063) \
    X(PARAM_Multiband5_allow_SPEEDUP, 5064) \
    X(PARAM_Multiband3_max_release_speedup_band0, 5232) \
    X(PARAM_Multiband5_max_release_speedup_band0, 5242) \
    X(PARAM_Multiband3_threshold_stop_band0, 5258) \
    X(PARAM_Multiband5_threshold_stop_band0, 5268) \
    X(PARAM_Multiband4_clip_instead_band0, 5329) \
    X(PARAM_Multiband5_clip_instead_band0, 5339) \
    X(PARAM_Multiband3_rms_size_band0, 6557) \
    X(PARAM_Multiband5_rms_size_band0, 6567) \
    X(PARAM_Multiband3_Preemphasis, 6703) \
    X(PARAM_Multiband5_Preemphasis, 6704) \
    X(PARAM_Multiband4_symmetric_release_threshold_autopow2, 6707) \
    X(PARAM_Multiband5_symmetric_release_threshold_autopow2, 6708) \
    X(PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0, 6934) \
    X(PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0, 6944) \
    X(PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_fast_band0, 6954) \
    X(PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_slow_band0, 6964) \
    X(PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_fast_band0, 6974) \
    X(PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_slow_band0, 6984) \
    X(PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0, 7027) \
    X(PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0, 7037) \
    X(PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_fast_band0, 7047) \
    X(PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0, 7057) \
    X(PARAM_Multiband4_releaseSpeedThresholdIncreasesUpto_band0, 7137) \
    X(PARAM_Multiband4_release_hold_band0, 7149) \
    X(PARAM_Multiband5_releaseSpeedThresholdIncreasesUpto_band0, 7200) \
    X(PARAM_Multiband5_release_hold_band0, 7210) \
    X(PARAM_Multiband4_clip_soft_band0, 7220) \
    X(PARAM_Multiband5_clip_soft_band0, 7230) \
    X(PARAM_Multiband4_peak_mode_attack_speedup_band0, 7246) \
    X(PARAM_Multiband5_peak_mode_attack_speedup_band0, 7256) \
    X(PARAM_Multiband3_ratio_progressive_band0, 7753) \
    X(PARAM_Multiband5_ratio_progressive_band0, 7763) \
    X(PARAM_Multiband4_keep_sum_of_channels_constant_band0, 7974) \
    X(PARAM_Multiband5_keep_sum_of_channels_constant_band0, 7984) \
    X(PARAM_Multiband4_max_gate_speed_band0, 8020) \
    X(PARAM_Multiband5_max_gate_speed_band0, 8030) \
    X(PARAM_Multiband4_sudden_drop_protection_band0, 8145) \
    X(PARAM_Multiband4_sdp_threshold_band0, 8155) \
    X(PARAM_Multiband4_sdp_speedup_band0, 8165) \
    X(PARAM_Multiband4_sdp_threshold_end_band0, 8175) \
    X(PARAM_Multiband3_Preemphasis_upto, 8402) \
    X(PARAM_Multiband5_Preemphasis_upto, 8403) \
    X(PARAM_Multiband3_voice_link_1_0, 8407) \
    X(PARAM_Multiband3_ratio_progressive_UPDATED_band0, 8408) \
    X(PARAM_Multiband5_ratio_progressive_UPDATED_band0, 8418) \
    X(PARAM_Multiband4_dynamicattackrelease_immediate_attack_band0, 8561) \
    X(PARAM_Multiband5_dynamicattackrelease_immediate_attack_band0, 8571) \
    X(PARAM_Multiband5A_ADAPTIVE_dynamic_release_speed_band0, 8598) \
    X(PARAM_Multiband5A_ADAPTIVE_peak_band0, 8608) \
    X(PARAM_Multiband4A_ADAPTIVE_dynamic_release_speed_band0, 8618) \
    X(PARAM_Multiband5A_ADAPTIVE_iltellilimit_offset_band0, 8628) \
    X(PARAM_Multiband4A_ADAPTIVE_dynamic_threshold_max_boost_band0, 8638) \
    X(PARAM_Multiband4A_ADAPTIVE_peak_band0, 8648) \
    X(PARAM_Multiband4A_ADAPTIVE_square_window_band0, 8658) \
    X(PARAM_Multiband5A_ADAPTIVE_iltellilimit_speedup_band0, 8668) \
    X(PARAM_Multiband4A_ADAPTIVE_green_line_gate_band0, 8678) \
    X(PARAM_Multiband4A_ADAPTIVE_green_line_hard_gate_band0, 8688) \
    X(PARAM_Multiband4A_ADAPTIVE_green_line_soft_gate_band0, 8698) \
    X(PARAM_Multiband4A_sdp_speedup_band0, 8708) \
    X(PARAM_Multiband4A_ADAPTIVE_iltellilimit_offset_band0, 8718) \
    X(PARAM_Multiband4A_ADAPTIVE_iltellilimit_speedup_band0, 8728) \
    X(PARAM_Multiband4A_ADAPTIVE_vavazadoruvo_peak_band0, 8738) \
    X(PARAM_Multiband4A_ADAPTIVE_limiter_band0, 8748) \
    X(PARAM_Multiband4A_ADAPTIVE_limiter_attack_band0, 8758) \
    X(PARAM_Multiband4A_ADAPTIVE_limiter_release_band0, 8768) \
    X(PARAM_Multiband4A_dBlink_1_0, 8778) \
    X(PARAM_Multiband4A_dBlink_2_1, 8779) \
    X(PARAM_Multiband4A_dBlink_Nm3_Nm2, 8780) \
    X(PARAM_Multiband4A_dBlink_Nm2_Nm1, 8781) \
    X(PARAM_Multiband4A_dBlink_Nm1_N, 8782) \
    X(PARAM_Multiband4A_ADAPTIVE_dynamic_control_band0, 8793) \
    X(PARAM_Multiband5A_ADAPTIVE_vavazadoruvo_peak_band0, 8803) \
    X(PARAM_Multiband5A_ADAPTIVE_limiter_band0, 8813) \
    X(PARAM_Multiband4A_ADAPTIVE_variance_time_sec_band0, 8836) \
    X(PARAM_Multiband4A_ADAPTIVE_double_squared_variances_band0, 8846) \
    X(PARAM_Multiband4A_ADAPTIVE_progressiveRelease_band0, 8856) \
    X(PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0, 8866) \
    X(PARAM_Multiband5A_ADAPTIVE_limiter_release_band0, 8876) \
    X(PARAM_Multiband5A_ADAPTIVE_variance_time_sec_band0, 8886) \
    X(PARAM_Multiband5A_ADAPTIVE_progressiveRelease_band0, 8896) \
    X(PARAM_Multiband5A_ADAPTIVE_dynamic_threshold_max_boost_band0, 8906) \
    X(PARAM_Multiband5A_dBlink_1_0, 8916) \
    X(PARAM_Multiband5A_dBlink_2_1, 8917) \
    X(PARAM_Multiband5A_dBlink_Nm5_Nm2, 8918) \
    X(PARAM_Multiband5A_dBlink_Nm2_Nm1, 8919) \
    X(PARAM_Multiband5A_dBlink_Nm1_N, 8920) \
    X(PARAM_Multiband55_Type12, 8921) \
    X(PARAM_Multiband4A_ADAPTIVE_matrix_band0, 8997) \
    X(PARAM_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix_band0, 9007) \
    X(PARAM_Multiband4A_ADAPTIVE_matrix_lminr_boost_band0, 9017) \
    X(PARAM_Multiband4A_ADAPTIVE_matrix_threshold_band0, 9027) \
    X(PARAM_Multiband4A_ADAPTIVE_green_line_s_gap_protection_booster_band0, 9060) \
    X(PARAM_Multiband4A_ADAPTIVE_window_center_speed_band0, 9077) \
    X(PARAM_Multiband4A_ADAPTIVE_green_line_hold_time_band0, 9148) \
    X(PARAM_Multiband4A_ADAPTIVE_green_line_release_time_band0, 9158) \
    X(PARAM_Multiband3_voice_link_2_1, 9176) \
    X(PARAM_Multiband5A_ADAPTIVE_square_window_band0, 9314) \
    X(PARAM_Multiband5A_ADAPTIVE_window_center_speed_band0, 9324) \
    X(PARAM_Multiband5A_ADAPTIVE_green_line_gate_band0, 9334) \
    X(PARAM_Multiband5A_ADAPTIVE_green_line_hard_gate_band0, 9344) \
    X(PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0, 9354) \
    X(PARAM_Multiband5A_ADAPTIVE_green_line_hold_time_band0, 9364) \
    X(PARAM_Multiband5A_ADAPTIVE_green_line_release_time_band0, 9374) \
    X(PARAM_Multiband5A_sdp_speedup_band0, 9384) \
    X(PARAM_Multiband5A_ADAPTIVE_dynamic_control_band0, 9394) \
    X(PARAM_Multiband5A_ADAPTIVE_green_line_s_gap_protection_booster_band0, 9404) \
    X(PARAM_Multiband5A_ADAPTIVE_double_squared_variances_band0, 9414) \
    X(PARAM_Multiband5A_ADAPTIVE_matrix_band0, 9424) \
    X(PARAM_Multiband5A_ADAPTIVE_matrix_reducestereo_channelmix_band0, 9434) \
    X(PARAM_Multiband5A_ADAPTIVE_matrix_lminr_boost_band0, 9444) \
    X(PARAM_Multiband5A_ADAPTIVE_matrix_threshold_band0, 9454) \
    X(PARAM_Multiband5_sudden_drop_protection_band0, 9464) \
    X(PARAM_Multiband5_sdp_threshold_band0, 9474) \
    X(PARAM_Multiband5_sdp_threshold_end_band0, 9484) \
    X(PARAM_Multiband5_sdp_speedup_band0, 9494) \
    X(PARAM_Multiband5_voice_link_1_0, 9504) \
    X(PARAM_Multiband5_voice_link_2_1, 9505) \
    X(PARAM_Multiband4A_ADAPTIVE_matrix_ratio_band0, 9861) \
    X(PARAM_Multiband5A_ADAPTIVE_matrix_ratio_band0, 9871) \
    X(PARAM_Multiband4A_dBlink_Nm4_Nm3, 9883) \
    X(PARAM_Multiband5A_dBlink_Nm5_Nm5, 9884) \
    X(PARAM_Multiband4A_dBlink_soft, 9885) \
    X(PARAM_Multiband5A_dBlink_soft, 9886) \
    X(PARAM_Multiband4A_ADAPTIVE_ravivi_escape_strength_band0, 9889) \
    X(PARAM_Multiband5A_ADAPTIVE_ravivi_escape_strength_band0, 9899) \
    X(PARAM_Multiband4A_dBlink_Nm2_N, 9942) \
    X(PARAM_Multiband5A_dBlink_Nm2_N, 9943) \
    X(PARAM_Multiband4A_dBlink_slow, 9944) \
    X(PARAM_Multiband5A_dBlink_slow, 9945) \
    X(PARAM_Multiband4A_dBlink_Nm3_Nm1, 9950) \
    X(PARAM_Multiband5A_dBlink_Nm5_Nm1, 9951) \
    X(ID_SUBLEVEL_TOP1, 10177) \
    X(ID_SUBLEVEL_GLOBAL, 10178) \
    X(ID_SUBLEVEL_DECLIPPER, 10194) \
    X(ID_SUBLEVEL_NOISE, 10206) \
    X(ID_SUBLEVEL_AGC, 10212) \
    X(ID_SUBLEVEL_STEREO, 10218) \
    X(ID_SUBLEVEL_STEREO_AZIMUTH, 10219) \
    X(ID_SUBLEVEL_MULTIBAND, 10223) \
    X(ID_SUBLEVEL_BANDPASS, 10228) \
    X(ID_SUBLEVEL_PHASEROTATION, 10231) \
    X(ID_SUBLEVEL_LIMITINGCLIPPING, 10234) \
    X(ID_BEGIN_AUDIO_START, 10378) \
    X(ID_BEGIN_AUDIO_END, 10379) \
    X(ID_BEGIN_AUDIOFM_START, 10380) \
    X(ID_BEGIN_AUDIOFM_END, 10381) \
    X(ID_BEGIN_ALLSETTINGS_START, 10382) \
    X(ID_BEGIN_ALLSETTINGS_END, 10383) \
    X(ID_SAVE_AUDIO, 10384) \
    X(ID_SAVE_AUDIOFM, 10385) \
    X(ID_SAVE_ALLSETTINGS, 10386) \
    X(ID_SAVE_TOTALINI, 10387) \
    X(ID_SUBLEVEL_SINGLEBAND2, 10442) \
    X(ID_SUBLEVEL_MULTIBAND3, 10461) \
    X(ID_SUBLEVEL_EQ, 10480) \
    X(ID_SUBLEVEL_NATURALYDYNAMICS3, 10555) \
    X(ID_SUBLEVEL_DELOSSIFIER, 10642) \
    X(ID_SUBLEVEL_PNR, 10699) \
    X(ID_SUBLEVEL_TOP2, 10707) \
    X(ID_SAVE_REPAIR, 10708) \
    X(ID_SAVE_PROCESSING, 10709) \
    X(ID_BEGIN_REPAIR_START, 10710) \
    X(ID_BEGIN_REPAIR_END, 10711) \
    X(ID_BEGIN_PROCESSING_START, 10712) \
    X(ID_BEGIN_PROCESSING_END, 10713) \
    X(ID_SUBLEVEL_MULTIBAND5, 10781) \
    X(ID_SAVE_REPAIR_NOPNR, 11069) \
    X(ID_SUBLEVEL_NCME, 11097) \
    X(ID_SUBLEVEL_BIMP, 11295) \
    X(PARAM_WARNING_AUTODEP, 13202) \
    X(ID_OPEN_FMNOISE, 14159) \
    X(ID_SAVE_SELECTED_SUBLEVELS, 14584) \
    X(ID_SUBLEVEL_SIGNAL, 14604) \

enum ParameterId : int32_t {
#define VELORIN_ID_ENUMERATOR(name, number) name = number,
    VELORIN_PARAMETER_IDS(VELORIN_ID_ENUMERATOR)
#undef VELORIN_ID_ENUMERATOR
};

// Ids whose numbers arrive with the complete id table. Until then they name
// no parameter: lookups give null and the operations that use them skip them.
constexpr int32_t ID_NOT_NUMBERED = ID_NONE;
constexpr int32_t ID_SUBLEVEL_GLOBAL_CPU = ID_NOT_NUMBERED;
constexpr int32_t ID_SUBLEVEL_NCME_BASS = ID_NOT_NUMBERED;
constexpr int32_t PARAM_NCME_BASS_Bands = ID_NOT_NUMBERED;
constexpr int32_t PARAM_NCME_BASS_Freq_band0 = ID_NOT_NUMBERED;
constexpr int32_t PARAM_CRVX_Version = ID_NOT_NUMBERED;

// The name of an id: "ID_NONE" for -1, "ID_IDCOUNT" for 15,066 and
// "Unknown ID" for anything outside -1 .. 15,066 and for ids the table does
// not name yet.
const char* parameterIdName(int id);

}  // namespace velorin
