// The traits of the two multiband compressors that share their detail
// pages (Multiband1, Multiband2): the type and band-count parameters, the
// first ids of the per-band families the rules read, their pages' ids and
// keys, and their settings block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chain/ProcessorSettings.h"
#include "model/ParameterIds.h"
#include "pages/PageRows.h"

namespace velorin {

namespace multiband_detail {

// The keys of the pages both compressors have alike that their rows carry
// (patterns printed with the band number); the rows of the container's band
// arrays take theirs from its table (dynamics/MultibandFieldRows.h).
struct DetailKeys {
    const char* balanceOn;
    const char* balanceSmoothStart;
};

// The "more settings" headings of a compressor.
inline constexpr size_t kMoreHeadings = 26;

// ---- the two compressors ----

struct Multiband1 {
    static constexpr auto block = &ProcessorSettings::multiband1;
    static constexpr int32_t type = PARAM_Multiband34_Type12;
    static constexpr int32_t bands = PARAM_Multiband3_Bands;
    static constexpr int32_t flatTops = PARAM_Multiband3_wavessquared;
    // Behaviour of the rules that differ from Multiband 2.
    static constexpr bool limitTimeFollowsType = true;
    static constexpr bool stopThresholdWidens = true;
    static constexpr int32_t detectionType = PARAM_Multiband3_DetectionType_band0;
    // Families the rules read.
    static constexpr int32_t gateFreeze = PARAM_Multiband4_gate_threshold_hard_band0;
    static constexpr int32_t gateSlowdown = PARAM_Multiband3_gate_band0;
    static constexpr int32_t limitType = PARAM_Multiband4_legacy_limiter_band0;
    static constexpr int32_t maxAttackSpeed = PARAM_Multiband4_attackSpeedThreshold_band0;
    static constexpr int32_t attackAutoFix = PARAM_Multiband4_attackResistance_AutoFix_band0;
    static constexpr int32_t maxReleaseSpeed = PARAM_Multiband4_releaseSpeedThreshold_band0;
    static constexpr int32_t releaseAutoFix = PARAM_Multiband4_releaseResistance_AutoFix_band0;
    static constexpr int32_t dynamicChange = PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0;
    static constexpr int32_t maxSlowdown = PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0;
    static constexpr int32_t matrixMix = PARAM_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix_band0;
    static constexpr int32_t suddenDropSwitch = PARAM_Multiband4_sudden_drop_protection_band0;
    // The closing greying pass.
    static constexpr int32_t attackLetThrough = PARAM_Multiband4_attackSpeedLetThrough_band0;
    static constexpr int32_t attackRise = PARAM_Multiband4_attack_oil_temperature_rise_speed_band0;
    static constexpr int32_t releaseLetThrough = PARAM_Multiband4_releaseSpeedLetThrough_band0;
    static constexpr int32_t releaseRise = PARAM_Multiband4_release_oil_temperature_rise_speed_band0;
    static constexpr int32_t peakMode = PARAM_Multiband4_peak_mode_band0;
    static constexpr int32_t limitSpeed = PARAM_Multiband4_limit_speed_band0;
    static constexpr int32_t limitBeforeCompress = PARAM_Multiband3_limit_before_compress_band0;
    static constexpr int32_t limitLevel = PARAM_Multiband3_clip_band0;
    static constexpr int32_t limiterAttack = PARAM_Multiband4A_ADAPTIVE_limiter_attack_band0;
    static constexpr int32_t limiterRelease = PARAM_Multiband4A_ADAPTIVE_limiter_release_band0;
    static constexpr int32_t thresholdFast = PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_fast_band0;
    static constexpr int32_t thresholdSlow = PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_slow_band0;
    static constexpr int32_t speedupFast = PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0;
    static constexpr int32_t immediateAttack = PARAM_Multiband4_dynamicattackrelease_immediate_attack_band0;
    static constexpr int32_t releaseCompensation = PARAM_Multiband4_covfefe_band0;
    static constexpr int32_t attackSlowdown = PARAM_Multiband4_rms_allow_fast_s_db_band0;
    static constexpr int32_t dropThreshold = PARAM_Multiband4_sdp_threshold_band0;
    static constexpr int32_t dropThresholdEnd = PARAM_Multiband4_sdp_threshold_end_band0;
    static constexpr int32_t dropSpeedup = PARAM_Multiband4_sdp_speedup_band0;
    static constexpr int32_t dropMeter = ID_Multiband4_OUT_SDP_band0;
    static constexpr int32_t autoGateSpeed = PARAM_Multiband4_max_gate_speed_band0;
    static constexpr int32_t gateSpeed = PARAM_Multiband4_gate_speed_band0;
    static constexpr int32_t deprecatedHeading = ID_OPEN_MULTIBAND4_MORE_DEPRECATED;
    static constexpr int32_t attackOilHeading = ID_OPEN_MULTIBAND4_MORE_ATTACK_OIL;
    static constexpr int32_t releaseSpeedupHeading = ID_OPEN_MULTIBAND4_MORE_RELEASE_SPEEDUP;
    static constexpr int32_t peakHeading = ID_OPEN_MULTIBAND4_MORE_DETECTION_PEAK;
    // The headings of the "more settings" groups, in page order.
    static constexpr int32_t moreHeadings[kMoreHeadings] = {
        ID_OPEN_MULTIBAND4_MORE_ATTACK, ID_OPEN_MULTIBAND4_MORE_ATTACK_START, ID_OPEN_MULTIBAND4_MORE_ATTACK_SHAPE,
        ID_OPEN_MULTIBAND4_MORE_ATTACK_OIL, ID_OPEN_MULTIBAND4_MORE_RELEASE,
        ID_OPEN_MULTIBAND4_MORE_RELEASE_DETECTION, ID_OPEN_MULTIBAND4_MORE_RELEASE_SHAPE,
        ID_OPEN_MULTIBAND4_MORE_RELEASE_SPEEDUP, ID_OPEN_MULTIBAND4_MORE_THRESHOLD, ID_OPEN_MULTIBAND4_MORE_LIMITER,
        ID_OPEN_MULTIBAND4_MORE_CLIPPER, ID_OPEN_MULTIBAND4_MORE_CLIPPER_SOFT, ID_OPEN_MULTIBAND4_MORE_GATE,
        ID_OPEN_MULTIBAND4_MORE_GATE_SPEED, ID_OPEN_MULTIBAND4_MORE_SIDECHAIN,
        ID_OPEN_MULTIBAND4_MORE_SIDECHAIN_SHORT, ID_OPEN_MULTIBAND4_MORE_DEPRECATED, ID_OPEN_MULTIBAND4_MORE_DYNAMICS,
        ID_OPEN_MULTIBAND4_MORE_DYNAMICS_SLOWER, ID_OPEN_MULTIBAND4_MORE_DYNAMICS_FASTER,
        ID_OPEN_MULTIBAND4_MORE_DETECTION, ID_OPEN_MULTIBAND4_MORE_DETECTION_FEEDBACK,
        ID_OPEN_MULTIBAND4_MORE_DETECTION_PEAK, ID_OPEN_MULTIBAND4_MORE_DETECTION_LOOKAHEAD,
        ID_OPEN_MULTIBAND4_MORE_BEHAVIOR, ID_OPEN_MULTIBAND4_MATRIX};
    // The pages both compressors have.
    static constexpr int32_t levelDropsPage = ID_SUBLEVEL_MULTIBAND4_SDR;
    static constexpr int32_t levelDropsHeading = ID_MULTIBAND4_SDR;
    static constexpr int32_t levelDropsMore = ID_SUBLEVEL_MULTIBAND4_SDR_MORE;
    static constexpr int32_t bandsPage = ID_SUBLEVEL_MULTIBAND3_BANDS;
    static constexpr int32_t bandsHeadings[5] = {ID_MULTIBAND3_MAIN_BANDS_DETAILS, ID_MULTIBAND3_MAIN_BANDS_DETAILS2,
                                                 ID_MULTIBAND3_MAIN_BANDS_DETAILS3, PARAM_MULTIBAND3_slope_left,
                                                 PARAM_MULTIBAND3_slope_right};
    static constexpr int32_t frequency = PARAM_Multiband3_Freq_band0;
    static constexpr int32_t frequencyText = ID_Multiband3_Label_band0;
    static constexpr int32_t leftSlope = PARAM_Multiband3_steepness_left_band0;
    static constexpr int32_t rightSlope = PARAM_Multiband3_steepness_right_band0;
    static constexpr int32_t flatTop = PARAM_Multiband3_wavessquaredvalue_band0;
    static constexpr int32_t graphHeading = ID_MULTIBAND3_MAIN_BANDS_GRAPH;
    static constexpr int32_t graph = ID_MULTIBAND3_GRAPH;
    static constexpr GraphSource graphSource = GraphSource::Multiband1Bands;
    static constexpr int32_t balancePage = ID_SUBLEVEL_MULTIBAND4_SPECTRALBALANCE;
    static constexpr int32_t balanceHeadings[2] = {ID_MULTIBAND4_MAIN_SPECTRALBALANCE,
                                                   ID_MULTIBAND4_MAIN_SPECTRALBALANCE2};
    static constexpr int32_t balanceOn = PARAM_Multiband4_compress2_spectral_balance_on;
    static constexpr int32_t balanceSmoothStart = PARAM_Multiband4_compress2_spectral_balance_smoothstart;
    static constexpr int32_t balanceThreshold = PARAM_Multiband4_compress2_spectral_balance_threshold_0;
    static constexpr int32_t balanceSlope = PARAM_Multiband4_compress2_spectral_balance_slope_0;
    static constexpr int32_t balancePower = PARAM_Multiband4_compress2_spectral_balance_power_0;
    static constexpr int32_t couplingPage = ID_SUBLEVEL_MULTIBAND3_BANDCOUPLING;
    static constexpr int32_t couplingHeading = ID_MULTIBAND3_MAIN_BANDCOUPLING_DETAILS;
    static constexpr int32_t coupling = PARAM_Multiband3_BandCouplingMatrix_1_1;
    static constexpr int32_t couplingAuto = PARAM_Multiband3_BandCouplingMatrix_Auto_1;
    static constexpr int32_t couplingNorm = PARAM_Multiband3_BandCouplingMatrix_Norm_1;
    static constexpr DetailKeys keys = {
        .balanceOn = "Mb4SOn%d", .balanceSmoothStart = "Mb5SSm%d",
    };
};

struct Multiband2 {
    static constexpr auto block = &ProcessorSettings::multiband2;
    static constexpr int32_t type = PARAM_Multiband55_Type12;
    static constexpr int32_t bands = PARAM_Multiband5_Bands;
    static constexpr int32_t flatTops = PARAM_Multiband5_wavessquared;
    // Behaviour of the rules that differ from Multiband 1.
    static constexpr bool limitTimeFollowsType = false;
    static constexpr bool stopThresholdWidens = false;
    static constexpr int32_t detectionType = PARAM_Multiband5_DetectionType_band0;
    // Families the rules read.
    static constexpr int32_t gateFreeze = PARAM_Multiband5_gate_threshold_hard_band0;
    static constexpr int32_t gateSlowdown = PARAM_Multiband5_gate_threshold_soft_band0;
    static constexpr int32_t limitType = PARAM_Multiband5_legacy_limiter_band0;
    static constexpr int32_t maxAttackSpeed = PARAM_Multiband5_attackSpeedThreshold_band0;
    static constexpr int32_t attackAutoFix = PARAM_Multiband5_attackResistance_AutoFix_band0;
    static constexpr int32_t maxReleaseSpeed = PARAM_Multiband5_releaseSpeedThreshold_band0;
    static constexpr int32_t releaseAutoFix = PARAM_Multiband5_releaseResistance_AutoFix_band0;
    static constexpr int32_t dynamicChange = PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0;
    static constexpr int32_t maxSlowdown = PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0;
    static constexpr int32_t matrixMix = PARAM_Multiband5A_ADAPTIVE_matrix_reducestereo_channelmix_band0;
    static constexpr int32_t suddenDropSwitch = PARAM_Multiband5_sudden_drop_protection_band0;
    // The closing greying pass.
    static constexpr int32_t attackLetThrough = PARAM_Multiband5_attackSpeedLetThrough_band0;
    static constexpr int32_t attackRise = PARAM_Multiband5_attack_oil_temperature_rise_speed_band0;
    static constexpr int32_t releaseLetThrough = PARAM_Multiband5_releaseSpeedLetThrough_band0;
    static constexpr int32_t releaseRise = PARAM_Multiband5_release_oil_temperature_rise_speed_band0;
    static constexpr int32_t peakMode = PARAM_Multiband5_peak_mode_band0;
    static constexpr int32_t limitSpeed = PARAM_Multiband5_limit_speed_band0;
    static constexpr int32_t limitBeforeCompress = PARAM_Multiband5_limit_before_compress_band0;
    static constexpr int32_t limitLevel = PARAM_Multiband5_clip_band0;
    static constexpr int32_t limiterAttack = PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0;
    static constexpr int32_t limiterRelease = PARAM_Multiband5A_ADAPTIVE_limiter_release_band0;
    static constexpr int32_t thresholdFast = PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_fast_band0;
    static constexpr int32_t thresholdSlow = PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_slow_band0;
    static constexpr int32_t speedupFast = PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_fast_band0;
    static constexpr int32_t immediateAttack = PARAM_Multiband5_dynamicattackrelease_immediate_attack_band0;
    static constexpr int32_t releaseCompensation = PARAM_Multiband5_covfefe_band0;
    static constexpr int32_t attackSlowdown = PARAM_Multiband5_rms_allow_fast_s_db_band0;
    static constexpr int32_t dropThreshold = PARAM_Multiband5_sdp_threshold_band0;
    static constexpr int32_t dropThresholdEnd = PARAM_Multiband5_sdp_threshold_end_band0;
    static constexpr int32_t dropSpeedup = PARAM_Multiband5_sdp_speedup_band0;
    static constexpr int32_t dropMeter = ID_Multiband5_OUT_SDP_band0;
    static constexpr int32_t autoGateSpeed = PARAM_Multiband5_max_gate_speed_band0;
    static constexpr int32_t gateSpeed = PARAM_Multiband5_gate_speed_band0;
    static constexpr int32_t deprecatedHeading = ID_OPEN_MULTIBAND5_MORE_DEPRECATED;
    static constexpr int32_t attackOilHeading = ID_OPEN_MULTIBAND5_MORE_ATTACK_OIL;
    static constexpr int32_t releaseSpeedupHeading = ID_NONE;   // the pass leaves it as the main page made it
    static constexpr int32_t peakHeading = ID_OPEN_MULTIBAND5_MORE_DETECTION_PEAK;
    // The headings of the "more settings" groups, in page order.
    static constexpr int32_t moreHeadings[kMoreHeadings] = {
        ID_OPEN_MULTIBAND5_MORE_ATTACK, ID_OPEN_MULTIBAND5_MORE_ATTACK_START, ID_OPEN_MULTIBAND5_MORE_ATTACK_SHAPE,
        ID_OPEN_MULTIBAND5_MORE_ATTACK_OIL, ID_OPEN_MULTIBAND5_MORE_RELEASE,
        ID_OPEN_MULTIBAND5_MORE_RELEASE_DETECTION, ID_OPEN_MULTIBAND5_MORE_RELEASE_SHAPE,
        ID_OPEN_MULTIBAND5_MORE_RELEASE_SPEEDUP, ID_OPEN_MULTIBAND5_MORE_THRESHOLD, ID_OPEN_MULTIBAND5_MORE_LIMITER,
        ID_OPEN_MULTIBAND5_MORE_CLIPPER, ID_OPEN_MULTIBAND5_MORE_CLIPPER_SOFT, ID_OPEN_MULTIBAND5_MORE_GATE,
        ID_OPEN_MULTIBAND5_MORE_GATE_SPEED, ID_OPEN_MULTIBAND5_MORE_SIDECHAIN,
        ID_OPEN_MULTIBAND5_MORE_SIDECHAIN_SHORT, ID_OPEN_MULTIBAND5_MORE_DEPRECATED, ID_OPEN_MULTIBAND5_MORE_DYNAMICS,
        ID_OPEN_MULTIBAND5_MORE_DYNAMICS_SLOWER, ID_OPEN_MULTIBAND5_MORE_DYNAMICS_FASTER,
        ID_OPEN_MULTIBAND5_MORE_DETECTION, ID_OPEN_MULTIBAND5_MORE_DETECTION_FEEDBACK,
        ID_OPEN_MULTIBAND5_MORE_DETECTION_PEAK, ID_OPEN_MULTIBAND5_MORE_DETECTION_LOOKAHEAD,
        ID_OPEN_MULTIBAND5_MORE_BEHAVIOR, ID_OPEN_MULTIBAND5_MATRIX};
    // The pages both compressors have.
    static constexpr int32_t levelDropsPage = ID_SUBLEVEL_MULTIBAND5_SDR;
    static constexpr int32_t levelDropsHeading = ID_MULTIBAND5_SDR;
    static constexpr int32_t levelDropsMore = ID_SUBLEVEL_MULTIBAND5_SDR_MORE;
    static constexpr int32_t bandsPage = ID_SUBLEVEL_MULTIBAND5_BANDS;
    static constexpr int32_t bandsHeadings[5] = {ID_MULTIBAND5_MAIN_BANDS_DETAILS, ID_MULTIBAND5_MAIN_BANDS_DETAILS2,
                                                 ID_MULTIBAND5_MAIN_BANDS_DETAILS5, PARAM_MULTIBAND5_slope_left,
                                                 PARAM_MULTIBAND5_slope_right};
    static constexpr int32_t frequency = PARAM_Multiband5_Freq_band0;
    static constexpr int32_t frequencyText = ID_Multiband5_Label_band0;
    static constexpr int32_t leftSlope = PARAM_Multiband5_steepness_left_band0;
    static constexpr int32_t rightSlope = PARAM_Multiband5_steepness_right_band0;
    static constexpr int32_t flatTop = PARAM_Multiband5_wavessquaredvalue_band0;
    static constexpr int32_t graphHeading = ID_MULTIBAND5_MAIN_BANDS_GRAPH;
    static constexpr int32_t graph = ID_MULTIBAND5_GRAPH;
    static constexpr GraphSource graphSource = GraphSource::Multiband2Bands;
    static constexpr int32_t balancePage = ID_SUBLEVEL_MULTIBAND5_SPECTRALBALANCE;
    static constexpr int32_t balanceHeadings[2] = {ID_MULTIBAND5_MAIN_SPECTRALBALANCE,
                                                   ID_MULTIBAND5_MAIN_SPECTRALBALANCE2};
    static constexpr int32_t balanceOn = PARAM_Multiband5_compress2_spectral_balance_on;
    static constexpr int32_t balanceSmoothStart = PARAM_Multiband5_compress2_spectral_balance_smoothstart;
    static constexpr int32_t balanceThreshold = PARAM_Multiband5_compress2_spectral_balance_threshold_0;
    static constexpr int32_t balanceSlope = PARAM_Multiband5_compress2_spectral_balance_slope_0;
    static constexpr int32_t balancePower = PARAM_Multiband5_compress2_spectral_balance_power_0;
    static constexpr int32_t couplingPage = ID_SUBLEVEL_MULTIBAND5_BANDCOUPLING;
    static constexpr int32_t couplingHeading = ID_MULTIBAND5_MAIN_BANDCOUPLING_DETAILS;
    static constexpr int32_t coupling = PARAM_Multiband5_BandCouplingMatrix_1_1;
    static constexpr int32_t couplingAuto = PARAM_Multiband5_BandCouplingMatrix_Auto_1;
    static constexpr int32_t couplingNorm = PARAM_Multiband5_BandCouplingMatrix_Norm_1;
    static constexpr DetailKeys keys = {
        .balanceOn = "Mb5SBO%d", .balanceSmoothStart = "Mb5SBS%d",
    };
};

}  // namespace multiband_detail

}  // namespace velorin
