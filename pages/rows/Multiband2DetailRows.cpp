// The band pages of Multiband Compressor 2 after its dynamic speeds: release
// gate, levels, limit / clip, detection, behaviour, level drops (with the
// closing greying pass), bands, spectral balance and band coupling. Every
// page loops over the nine bands; the band count and the type only grey.
// Settings stay in "Multiband Compressor 2" (written "Multiband Compressor 5").
#include "pages/PageBuilders.h"
#include "pages/rows/MultibandDetailRows.h"

namespace velorin {

namespace {

using namespace multiband_detail;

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
        .dropSwitch = "M5RSDPn%d", .dropThreshold = "M52SDPh%d", .dropThresholdEnd = "M52SDPe%d",
        .dropSpeedup = "M52SDPR%d", .frequency = "Mb5Frq%02d", .leftSlope = "Mb5StL%d", .rightSlope = "Mb5StR%d",
        .flatTop = "Mb5FlV%d", .balanceOn = "Mb5SBO%d", .balanceSmoothStart = "Mb5SBS%d",
        .balanceThreshold = "Mb5SBT%d", .balanceSlope = "Mb5SBl%d", .balancePower = "Mb5SBP%d",
        .coupling = {"Mb5Cp%d-1", "Mb5Cp%d-2", "Mb5Cp%d-3", "Mb5Cp%d-4", "Mb5Cp%d-5", "Mb5Cp%d-6", "Mb5Cp%d-7",
                     "Mb5Cp%d-8", "Mb5Cp%d-9"},
        .couplingAuto = "Mb5CpA%d", .couplingNorm = "Mb5CpN%d",
    };
};
using M = Multiband2;

constexpr RowArgs kThreshold = {.decimals = 1, .minimum = 1024, .maximum = 65536, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = 1, .format = "%+.1f dB"};
constexpr RowArgs kKnee = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f dB"};
constexpr RowArgs kBandMix = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .curve = 1, .reference = 1, .displayScale = 100, .format = "%+.1f dB"};
constexpr RowArgs kLimitLevel = {.decimals = 2, .minimum = 1024, .maximum = 2097152, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = 1, .format = "%+.2f dB", .highLabel = "off", .highLabelValue = 2050000};
// Precision mode 2 with no decimals.
constexpr int32_t kRatioDecimals = 0x11000000;
constexpr RowArgs ratioArgs(const char* format)
{
    return {.decimals = kRatioDecimals, .minimum = 1, .maximum = 1000, .scale = 10000, .curve = 5, .displayScale = 1, .format = format, .highLabel = "INF", .highLabelValue = 1000};
}
constexpr RowArgs kRatioPosition = {.decimals = 1, .minimum = 0, .maximum = 24, .scale = 96, .curve = 1, .displayScale = 1, .format = "-%.1f dB"};

// A progressive-ratio switch: keys with the band number in two digits.
constexpr ParameterRow progressiveRow(int32_t firstId, const char* caption, const char* label, const char* key,
                                      Binding bound, RowArgs args, RowRule active)
{
    return bandRow(RowClass::Bool, firstId, caption, label, key, args, bound, active);
}

constexpr auto kGateLevelsLimitRows = std::array{
    subPage(ID_SUBLEVEL_MULTIBAND5_GATE, "Release Gate"),
    heading(ID_MULTIBAND5_GATE, kMask8, "Release Gate"),
    loopRow(kMultibandMaxBands),
    gateFreezeRow<M>("M5GStp%d", nullptr),
    bandRow(RowClass::FloatDb, PARAM_Multiband5_gate_threshold_soft_band0, "Input gate slowdown",
            "Release Gate Slowdown band %d", "M5GSlw%d", kInputGate,
            engineBand<M::block, &AgcEngineSubSettings::gateLevel>(512.0), inUse<M>, raiseToGateFreeze<M>),
    autoGateSpeedRow<M>("M5GSpM%d"),
    gateSpeedRow<M>("M5GSpd%d"),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND5_LEVELS, "Levels"),
    heading(ID_MULTIBAND5_LEVELS, kMask8, "Levels"),
    loopRow(kMultibandMaxBands),
    densityRow<M>(PARAM_Multiband5_DensityDrive_band0, "Mb5Den%d"),
    bandRow(RowClass::FloatDb, PARAM_Multiband5_threshold_band0, "Threshold", "Threshold level band %d", "Mb5Thr%d",
            kThreshold, engineBand<M::block, &AgcEngineSubSettings::threshold>(8192.0), inUse<M>),
    stopThresholdRow<M>(PARAM_Multiband5_threshold_stop_band0, "Mb5ST%d"),
    bandRow(RowClass::Float, PARAM_Multiband5_knee_band0, "Knee", "Knee band %d", "Mb5Kne%d", kKnee,
            engineBand<M::block, &AgcEngineSubSettings::knee>(0.5), inUse<M>),
    bandRow(RowClass::FloatDb, PARAM_Multiband5_amplification_out_band0, "Band mix", "Output Level band %d",
            "Mb5AmO%d", kBandMix, engineBand<M::block, &AgcEngineSubSettings::bandOutputLevel>(1.0), inUse<M>,
            levelDisplayFactor<M>),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND5_LIMIT, "Limit / Clip"),
    heading(ID_OPEN_MULTIBAND5_LIMIT, kMask8, "Limit"),
    heading(ID_MULTIBAND5_LIMIT, kMask8, "Limiters and clippers"),
    heading(ID_OPEN_MULTIBAND5_CLIP, kMask8, "Clipping"),
    loopRow(kMultibandMaxBands),
    withFlags(kInactive, bandRow(RowClass::FloatDb, PARAM_Multiband5_clip_band0, "Limit", "Limit level band %d",
                                 "Mb5Lim%d", kLimitLevel,
                                 engineBand<M::block, &AgcEngineSubSettings::limitLevel>(2050000.0))),
    limitTimeRow<M>("M5LTIM%d", 2),
    bandRow(RowClass::Bool, PARAM_Multiband5_limit_before_compress_band0, "Limit before compress",
            "Limit before compress band %d", "M5LBC%d", kCheck,
            engineBand<M::block, &AgcEngineSubSettings::limitBeforeCompress>(1), limitBeforeCompressActive<M>),
    limitTypeRow<M>("Limit type", "M5LEGL%d"),
    clipRow<M>(PARAM_Multiband5_clip_instead_band0, "Clip", "M5CLP%d", 2, "%+.2f dB"),
    softClipRow<M>(PARAM_Multiband5_clip_soft_band0, "M5CLS%d"),
    loopEnd(),
};

constexpr auto kDetectionBehaviorRows = std::array{
    subPage(ID_SUBLEVEL_MULTIBAND5_SOUND, "Detection"),
    heading(ID_MULTIBAND5_SOUND, kMask8, "Detection"),
    heading(ID_MULTIBAND5_CHANNELS, kMask8, "Channels"),
    heading(ID_SUBLEVEL_MULTIBAND5_SIDECHAIN, kMask8, "Side chain"),
    loopRow(kMultibandMaxBands),
    feedbackSquaredRow<M>(PARAM_Multiband5_feedback_pow2_band0, "Mb5FB2%d"),
    bandRow(RowClass::Float, PARAM_Multiband5_feedback_band0, "Feedback", "Feedback band %d", "Mb5FB%d", kFeedback,
            engineBand<M::block, &AgcEngineSubSettings::feedback>(0.0), inUseAnalog<M>),
    bandRow(RowClass::Enum, PARAM_Multiband5_DetectionType_band0, "Detection type", "Detection type band %d",
            "Mb5Det%d", kDetectionType, engineBand<M::block, &AgcEngineSubSettings::detectionType>(0),
            inUseAnalog<M>),
    rmsSizeRow<M>(PARAM_Multiband5_rms_size_band0, "bM5RS%2d"),
    peakModeRow<M>("M5Peak%d"),
    bs1770Row<M>(PARAM_Multiband5_itu1770_bass_band0, "M5B177%d"),
    lookaheadRow<M>(PARAM_Multiband5_lookahead_band0, "M5Ahe%d"),
    loopEnd(),
    subPage(ID_SUBLEVEL_MULTIBAND5_BEHAVIOR, "Behavior"),
    heading(ID_SUBLEVEL_MULTIBAND5_RATIO, kMask8, "Ratio"),
    heading(ID_SUBLEVEL_MULTIBAND5_HOLD, kMask8, "Gating"),
    heading(ID_MULTIBAND5_BEHAVIOR, kMask8, "Behavior"),
    heading(ID_OPEN_MULTIBAND5_LINKING2, kMask8, "Channel linking"),
    heading(ID_OPEN_MULTIBAND5_WINDOW, kMask8, "Window"),
    loopRow(kMultibandMaxBands),
    bandRow(RowClass::FloatRev, PARAM_Multiband5_ratio_band0, "Ratio", "Ratio band %d", "Mb5Rat%d",
            ratioArgs("%.1f$ : 1"), engineBand<M::block, &AgcEngineSubSettings::ratio>(1000.0), inUse<M>),
    progressiveRow(PARAM_Multiband5_ratio_progressive_band0, "Progressive ratio", "Ratio progressive band %d",
                   "Mb5RaP%02d", agcBand<M::block, &AgcEngineSettings::ratioProgressive>(0), kCheck, inUse<M>),
    withFlags(kInactive, progressiveRow(PARAM_Multiband5_ratio_progressive_UPDATED_band0,
                                        "Progressive ratio __UPDATED__", "Ratio progressive band %d __UPDATED__",
                                        "MB5RaU%02d",
                                        agcBand<M::block, &AgcEngineSettings::ratioProgressiveUpdated>(1),
                                        kCheckStartingOff, nullptr)),
    bandRow(RowClass::FloatRev, PARAM_Multiband5_ratio_band0_max, "Max Ratio", "Ratio max band %d", "Mb5RaM%d",
            ratioArgs("%.1f : 1"), agcBand<M::block, &AgcEngineSettings::ratioMax>(1.0), inUse<M>),
    bandRow(RowClass::Float, PARAM_Multiband5_ratio_band0_max_at, "Max ratio at", "Ratio max position band %d",
            "Mb5RAA%d", kRatioPosition, agcBand<M::block, &AgcEngineSettings::ratioMaxPosition>(12.0), inUse<M>),
    releaseDistanceRow<M>(PARAM_Multiband5_max_release_speedup_band0, "Mb5MRS%d", inUseAnalog<M>),
    releaseCompensationRow<M>("M5Covf%d"),
    attackSlowdownRow<M>("M5AS%d"),
    windowRow<M>(PARAM_Multiband5_window_band0, "Mb5Win%d"),
    bandRow(RowClass::Float, PARAM_Multiband5_channel_separation_band0, "Channel separation",
            "Channel separation band %d", "Mb5ChS%d", kChannelSeparation,
            engineBand<M::block, &AgcEngineSubSettings::channelSeparation>(1.0), inUse<M>),
    channelLinkingRow<M>(PARAM_Multiband5_channel_linking_band0, "M5ChL%d"),
    constantSumRow<M>(PARAM_Multiband5_keep_sum_of_channels_constant_band0, "M5ChCon%d"),
    lowpassRow<M>(PARAM_Multiband5_lowpass_filter_start_band0, "M5LPFS%d"),
    loopEnd(),
};

constexpr auto kMultiband2DetailRows = joinRows(kGateLevelsLimitRows, kDetectionBehaviorRows, levelDropsRows<M>(),
                                                bandsRows<M>(), spectralBalanceRows<M>(), bandCouplingRows<M>());

}  // namespace

RowTable multiband2DetailRows()
{
    return {kMultiband2DetailRows.data(), static_cast<int>(kMultiband2DetailRows.size())};
}

}  // namespace velorin
