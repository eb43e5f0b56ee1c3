// The page of the compressor after the AGC.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/PostAgcCompressorRowKit.h"

namespace velorin {

namespace {

using namespace post_agc_compressor_rows;

using namespace compressor_rows;
double type(const RowContext& c) { return valueOf(c, PARAM_Singleband1_Type12); }
double detection(const RowContext& c) { return valueOf(c, PARAM_Singleband1_DetectionType); }
bool analog(const RowContext& c) { return legacyAgc(c) && type(c) == 2.0; }
bool digital(const RowContext& c) { return legacyAgc(c) && type(c) != 2.0; }
bool limiting(const RowContext& c) { return isBetweenLabels(c, PARAM_Singleband1_clip) && legacyAgc(c); }
bool dynamicAnalog(const RowContext& c)
{
    return isBetweenLabels(c, PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change) && analog(c);
}
bool attackExceed(const RowContext& c)
{
    const Parameter* speed = c.parSet.parameterById(PARAM_Singleband1A_attackSpeedThreshold);
    return analog(c) && speed != nullptr && speed->enabled != 0;
}
bool releaseExceed(const RowContext& c)
{
    return analog(c) && isBetweenLabels(c, PARAM_Singleband1A_releaseSpeedThreshold);
}
bool analogPeakMode(const RowContext& c) { return analog(c) && peakModeDetection(detection(c)); }
bool analogSymmetrical(const RowContext& c) { return analog(c) && symmetricalDetection(detection(c)); }
bool analogRealRms(const RowContext& c) { return analog(c) && realRmsDetection(detection(c)); }
bool legacyRealRms(const RowContext& c) { return legacyAgc(c) && realRmsDetection(detection(c)); }

constexpr uint32_t kFollows = kActiveFollowsVisibility;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::PostAgcCompressor),
    withActive(legacyAgc, page(ID_SUBLEVEL_SINGLEBAND1, kMask8, 3, nullptr, "Compressor")),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_GEN1, kMask8, "Post Agc Compressor")),
    Fields::detector<&AgcEngineSubSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1_on, .viewMask = kMask8, .caption = "Compressor",
         .label = "Enabled", .args = kSwitchArgs}),
    Fields::detector<&AgcEngineSubSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .args = kCheck, .flags = kFollows}),
    {.cls = RowClass::Bool, .id = PARAM_Singleband1_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "PACHear", .args = kCheck, .bound = constant(0)},
    Fields::detector<&AgcEngineSubSettings::kind>(
        {.cls = RowClass::Enum, .id = PARAM_Singleband1_Type12, .viewMask = kMask8,
         .caption = "Compressor type", .label = "Compressor Type",
         .args = {.scale = 20, .list = &compressorTypeOptions, .hasDefault = 1, .defaultValue = 1},
         .flags = kDeprecated}),
    heading(ID_OPEN_SINGLEBAND1A_MORE_ATTACK, kMask8, "More attack settings"),
    heading(ID_OPEN_SINGLEBAND1A_MORE_RELEASE, kMask8, "More release settings"),
    heading(ID_OPEN_SINGLEBAND1A_MORE_THRESHOLD, kMask8, "More threshold settings"),
    heading(ID_OPEN_SINGLEBAND1A_MORE_DYNAMIC, kMask8, "More dynamic attack/release settings"),
    heading(ID_OPEN_SINGLEBAND1A_MORE_COMPATIBILITY, kMask8, "More gate settings"),
    heading(ID_OPEN_SINGLEBAND1A_GATE_SPEED, kMask8, "More gate settings"),
    heading(ID_OPEN_SINGLE1_MORE_DETECTION, kMask8, "More behavior settings"),
    withActive(legacyAgc, heading(ID_OPEN_SINGLEBAND1_QUICKADJUST, kMask8, "Quick adjust")),
    Fields::detector<&AgcEngineSubSettings::releaseDivisor>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_TotalMultiplier, .viewMask = kMask8,
         .caption = "Hotter", .label = "Aggressiveness", .args = rangeFromTableRow(kHotter),
         .active = legacyAgc}),
    // Both show the compressor's gain, whichever engine runs it.
    {.cls = RowClass::DisplayTwo, .id = ID_Singleband1_OutBar, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kOutputBars, 48, 49)}, .flags = kFollows | kFollowBypass},
    {.cls = RowClass::DisplayTwo, .id = ID_Singleband1_OutBar2, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kOutputBars, 48, 49)}, .flags = kFollows | kFollowBypass},
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_GEN1_SETTINGS, kMask8, "Compressor settings")),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_SPEEDS1, kMask8, "Levels")),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_OTHER, kMask8, "Other settings")),
    Fields::detector<&AgcEngineSubSettings::threshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband1_threshold, .viewMask = kMask8,
         .caption = "Relative threshold level", .label = "Relative threshold level",
         .args = {.decimals = 1, .scale = 16, .curve = 2, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB"},
         .active = legacyAgc, .after = fixedDisplay<kRelativeThresholdFactor>}),
    Fields::engine<&AgcEngineSettings::thresholdStop>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband1A_threshold_stop, .viewMask = kMask8,
         .caption = "Relative stop threshold", .label = "Relative stop threshold level",
         .args = {.decimals = 1, .scale = 16, .curve = 2, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 1.25},
         .active = analog, .after = fixedDisplay<kRelativeThresholdFactor>}),
    Fields::detector<&AgcEngineSubSettings::knee>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_knee, .viewMask = kMask8, .caption = "Knee",
         .label = "Knee", .args = rangeFromTableRow(kKnee), .active = legacyAgc}),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_ATTACK1A, kMask8, "Attack")),
    Fields::detector<&AgcEngineSubSettings::attackMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_downspeed, .viewMask = kMask8,
         .caption = "Attack time", .label = "Attack (time to drop 86%% in ms)",
         .args = rangeFromTableRow(kAttackTime), .active = legacyAgc,
         .after = fixedDisplay<kAttackTimeFactor>}),
    Fields::engine<&AgcEngineSettings::maxAttackSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_attackSpeedThreshold, .viewMask = kMask8,
         .caption = "Max attack speed", .label = "Max Attack Speed", .args = rangeFromTableRow(kMaxSpeed),
         .active = analog,
         .after = speedDisplay<PARAM_Singleband1_downspeed, kAttackNumerator, kAttackMinimum>}),
    Fields::engine<&AgcEngineSettings::autoFixAttackShape>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1A_attackResistance_AutoFix, .viewMask = kMask8,
         .caption = "Auto compensate", .label = "Auto Fix Attack Shape", .args = kCheck, .active = analog,
         .flags = kDeprecated}),
    Fields::engine<&AgcEngineSettings::attackShape>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_attackResistance, .viewMask = kMask8,
         .caption = "Attack Shape", .label = "Attack Shape", .args = rangeFromTableRow(kShape),
         .active = analog,
         .after = shapeDisplay<PARAM_Singleband1A_attackResistance_AutoFix, &PS::postAgcCompressor, true>}),
    Fields::engine<&AgcEngineSettings::exceedAttackPercent>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_attackSpeedLetThrough, .viewMask = kMask8,
         .caption = "Exceed Max Attack Speed", .label = "Attack Oil Temperature Effect",
         .args = rangeFromTableRow(kExceed), .active = attackExceed}),
    Fields::engine<&AgcEngineSettings::attackRiseSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_attack_oil_temperature_rise_speed,
         .viewMask = kMask8, .caption = "Exceed Attack Rise", .label = "Attack Oil Temperature Rise Speed",
         .args = rangeFromTableRow(kExceedRise), .active = attackExceed}),
    Fields::kernel<&CompressorTypeSettings::attackGamma>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_attack_gamma, .viewMask = kMask8,
         .caption = "Attack Gamma", .label = "Attack Gamma", .args = rangeFromTableRow(kAttackGamma),
         .active = digital}),
    {.cls = RowClass::Bool, .id = PARAM_Singleband1_attack_compatibility_mode, .viewMask = kMask8,
     .caption = "7.31 Attack compatibility", .label = "Attack compatibility mode", .key = "PACAtCo",
     .args = kCheck, .bound = constant(0), .flags = kInactive | kUntranslated | kNoSettingsEntry},
    Fields::engine<&AgcEngineSettings::attackStartSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_peak_mode_attack_speedup, .viewMask = kMask8,
         .caption = "Start attack immediately", .label = "Speedup start of attack",
         .args = rangeFromTableRow(kStartAttack), .active = analog}),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_LIMIT1A, kMask8, "Limit")),
    Fields::detector<&AgcEngineSubSettings::limitLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband1_clip, .viewMask = kMask8, .caption = "Limiter",
         .label = "Limit level", .args = rangeFromTableRow(kLimitLevel), .active = legacyAgc}),
    Fields::engine<&AgcEngineSettings::limitTimeMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_limit_speed, .viewMask = kMask8,
         .caption = "Limit time", .label = "Limit speed", .args = rangeFromTableRow(kLimitTime),
         .active = analog}),
    Fields::kernel<&CompressorTypeSettings::limiterAttackDistortion>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_limiter_attack_distortion, .viewMask = kMask8,
         .caption = "Limiter distortion", .label = "Limiter attack distortion",
         .args = rangeFromTableRow(kLimiterDistortion),
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::clipReleaseMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_clip_release, .viewMask = kMask8,
         .caption = "Override limiter release",
         .label = "Limiter Maximum Release (time to rise 10 dB in ms)",
         .args = rangeFromTableRow(kLimiterRelease),
         .active = digital}),
    Fields::detector<&AgcEngineSubSettings::limitBeforeCompress>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1A_limit_before_compress, .viewMask = kMask8,
         .caption = "Limit before compress", .label = "Limit before compress", .args = kCheck,
         .active = limiting}),
    withActive(limiting, heading(ID_OPEN_SINGLEBAND1A_MORE_LIMITER, kMask8, "More limiter settings")),
    Fields::engine<&AgcEngineSettings::limitType>(
        {.cls = RowClass::Enum, .id = PARAM_Singleband1A_legacy_limiter, .viewMask = kMask8,
         .caption = "Limit type", .label = "Legacy limiter", .args = kLimitType, .active = analog}),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_RELEASE1A, kMask8, "Release")),
    Fields::detector<&AgcEngineSubSettings::releaseMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_upspeed, .viewMask = kMask8,
         .caption = "Release time", .label = "Release (time to rise 10 dB in ms)",
         .args = rangeFromTableRow(kReleaseTime), .active = legacyAgc,
         .after = releaseTimeDisplay<PARAM_Singleband1_TotalMultiplier>}),
    Fields::engine<&AgcEngineSettings::maxReleaseSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_releaseSpeedThreshold, .viewMask = kMask8,
         .caption = "Max release speed", .label = "Max Release Speed", .args = rangeFromTableRow(kMaxSpeed),
         .active = analog,
         .after = speedDisplay<PARAM_Singleband1_upspeed, kReleaseNumerator, kReleaseMinimum>}),
    Fields::engine<&AgcEngineSettings::autoFixReleaseShape>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1A_releaseResistance_AutoFix, .viewMask = kMask8,
         .caption = "Auto compensate", .label = "Auto Fix Release Shape", .args = kCheck, .active = analog,
         .flags = kDeprecated}),
    Fields::engine<&AgcEngineSettings::releaseShape>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_releaseResistance, .viewMask = kMask8,
         .caption = "Release Shape", .label = "Release Shape", .args = rangeFromTableRow(kShape),
         .active = analog,
         .after = shapeDisplay<PARAM_Singleband1A_releaseResistance_AutoFix, &PS::postAgcCompressor, false>}),
    Fields::engine<&AgcEngineSettings::exceedReleasePercent>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_releaseSpeedLetThrough, .viewMask = kMask8,
         .caption = "Exceed Max Release Speed", .label = "Release Oil Temperature Effect",
         .args = rangeFromTableRow(kExceed), .active = releaseExceed}),
    Fields::engine<&AgcEngineSettings::releaseRiseSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_release_oil_temperature_rise_speed,
         .viewMask = kMask8, .caption = "Exceed Release Rise", .label = "Release Oil Temperature Rise Speed",
         .args = rangeFromTableRow(kExceedRise), .active = releaseExceed}),
    Fields::engine<&AgcEngineSettings::exponentialRelease>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_nonlinearRelease, .viewMask = kMask8,
         .caption = "Exponential Release", .label = "Exponential Release",
         .args = rangeFromTableRow(kExponentialRelease), .active = analog}),
    Fields::kernel<&CompressorTypeSettings::releaseHoldMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_brake, .viewMask = kMask8, .caption = "Release hold",
         .label = "Soft release start", .args = rangeFromTableRow(kReleaseHold),
         .active = digital,
         .after = releaseHoldDisplay<PARAM_Singleband1_TotalMultiplier>}),
    Fields::kernel<&CompressorTypeSettings::releaseGamma>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_release_gamma, .viewMask = kMask8,
         .caption = "Release Gamma", .label = "Release Gamma", .args = rangeFromTableRow(kReleaseGamma),
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::releaseInertia>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_up_travel_factor, .viewMask = kMask8,
         .caption = "Release Inertia", .label = "Inertia", .args = rangeFromTableRow(kInertia),
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::continuousRelease>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_continuous_release, .viewMask = kMask8,
         .caption = "Continuous Release", .label = "Gass mode", .args = rangeFromTableRow(kPercent),
         .active = digital}),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_GATE1A, kMask8, "Release Gate")),
    Fields::engine<&AgcEngineSettings::gateSpeedFollowsRms>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1A_max_gate_speed, .viewMask = kMask8,
         .caption = "Auto gate speed", .label = "Release Gate Speed follow RMS", .args = kCheckStartingOff,
         .flags = kInactive}),
    Fields::engine<&AgcEngineSettings::gateSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_gate_speed, .viewMask = kMask8,
         .caption = "Gate speed", .label = "Release Gate Speed", .args = rangeFromTableRow(kGateSpeed),
         .flags = kInactive}),
    Fields::engine<&AgcEngineSettings::gateFreeze>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband1A_gate_threshold_hard, .viewMask = kMask8,
         .caption = "Gate freeze", .label = "Release Gate Stop",
         .args = rangeFromTableRow(gateLevel(33554432)), .active = analog}),
    Fields::detector<&AgcEngineSubSettings::gateLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband1_gate, .viewMask = kMask8,
         .caption = "Gate slowdown", .label = "Gate level", .args = rangeFromTableRow(gateLevel(524288)),
         .active = legacyAgc}),
    withActive(analog, heading(ID_OPEN_SINGLE1A_DYNAMIC, kMask8, "Dynamic attack/release")),
    Fields::engine<&AgcEngineSettings::maxDynamicAdjust>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change,
         .viewMask = kMask8, .caption = "Max dynamic attack/release adjustment",
         .label = "Maximum dynamic attack/release speed adjustment",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "factor %.2f", .lowLabel = "off", .lowLabelAt = 1},
         .active = analog}),
    Fields::engine<&AgcEngineSettings::reduceFastMoves>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_dynamicattackrelease_dynamic_threshold_fast,
         .viewMask = kMask8, .caption = "Reduce fast movements",
         .label = "Dynamic attack/release speed prefer slow moving", .args = rangeFromTableRow(kMovements),
         .active = dynamicAnalog}),
    Fields::engine<&AgcEngineSettings::reduceSlowMoves>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_dynamicattackrelease_dynamic_threshold_slow,
         .viewMask = kMask8, .caption = "Reduce slow movements",
         .label = "Dynamic attack/release speed dislike slow moving", .args = rangeFromTableRow(kMovements),
         .active = dynamicAnalog,
         .after = takeDynamicChanges<PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change, PARAM_Singleband1_downspeed, PARAM_Singleband1_upspeed>}),
    Fields::engine<&AgcEngineSettings::maxSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_fast,
         .viewMask = kMask8, .caption = "Max speedup", .label = "Override relative attack/release speedup",
         .args = rangeFromTableRow(kMaxSpeedup), .active = dynamicAnalog,
         .after = linkDynamicSlider<PARAM_Singleband1_downspeed, PARAM_Singleband1_upspeed, PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change, true>}),
    Fields::engine<&AgcEngineSettings::maxSlowdown>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_slow,
         .viewMask = kMask8, .caption = "Max slowdown", .label = "Override relative attack/release slowdown",
         .args = rangeFromTableRow(kMaxSlowdown), .active = dynamicAnalog,
         .after = linkDynamicSlider<PARAM_Singleband1_downspeed, PARAM_Singleband1_upspeed, PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change, false>}),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_FEEDBACK1A, kMask8, "Detection")),
    Fields::detector<&AgcEngineSubSettings::detectionType>(
        {.cls = RowClass::Enum, .id = PARAM_Singleband1_DetectionType, .viewMask = kMask8,
         .caption = "Detection type", .label = "Detection type", .args = kDetection, .active = legacyAgc,
         .after = analogDetectionListFor2<PARAM_Singleband1_Type12>}),
    Fields::engine<&AgcEngineSettings::peakMode>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_peak_mode, .viewMask = kMask8,
         .caption = "Peak mode", .label = "Peak mode", .args = rangeFromTableRow(kPeakMode),
         .active = analogPeakMode}),
    Fields::detector<&AgcEngineSubSettings::bs1770Bass>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1_itu1770_bass, .viewMask = kMask8,
         .caption = "ITU-BS.1770 Bass", .label = "ITU-BS.1770 Bass", .args = kCheck, .active = legacyAgc}),
    Fields::detector<&AgcEngineSubSettings::bs1770Head>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1_itu1770_head, .viewMask = kMask8,
         .caption = "ITU-BS.1770 Head", .label = "ITU-BS.1770 Head", .args = kCheck, .active = legacyAgc}),
    Fields::engine<&AgcEngineSettings::feedbackSquared>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1A_feedback_pow2, .viewMask = kMask8,
         .caption = "Feedback\xC2\xB2", .label = "Feedback^2", .args = kCheckStartingOff, .active = analog}),
    Fields::detector<&AgcEngineSubSettings::feedback>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_feedback, .viewMask = kMask8, .caption = "Feedback",
         .label = "Feedback", .args = rangeFromTableRow(kPercent), .active = legacyAgc}),
    Fields::engine<&AgcEngineSettings::lowpassBelowHz>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_lowpass_filter_start, .viewMask = kMask8,
         .caption = "Lowpass below", .label = "Lowpass Filter frequency", .args = rangeFromTableRow(kLowpass),
         .active = analog}),
    Fields::engine<&AgcEngineSettings::lookaheadMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_lookahead, .viewMask = kMask8,
         .caption = "Lookahead", .label = "Lookahead (ms)", .args = rangeFromTableRow(kLookaheadAnalog),
         .active = analog}),
    Fields::engine<&AgcEngineSettings::rmsSizeMs>(
        {.cls = RowClass::Int, .id = PARAM_Singleband1A_rms_size, .viewMask = kMask8, .caption = "RMS size",
         .label = "RMS size (ms)", .args = rangeFromTableRow(kRmsSize), .active = analog}),
    Fields::kernel<&CompressorTypeSettings::lookaheadMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_lookahead, .viewMask = kMask8, .caption = "Look-ahead",
         .label = "Look-ahead time", .args = rangeFromTableRow(kLookaheadDigital),
         .active = digital}),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE1_RATIO, kMask8, "Behavior")),
    heading(ID_OPEN_SINGLE_RATIO, kMask8, "Ratio"),
    Fields::detector<&AgcEngineSubSettings::ratio>(
        {.cls = RowClass::FloatRev, .id = PARAM_Singleband1_ratio, .viewMask = kMask8, .caption = "Ratio",
         .label = "Ratio", .args = rangeFromTableRow(kRatio), .active = legacyAgc}),
    Fields::engine<&AgcEngineSettings::ratioMax>(
        {.cls = RowClass::FloatRev, .id = PARAM_Singleband1A_ratio_max, .viewMask = kMask8,
         .caption = "Max ratio", .label = "Ratio Max", .args = rangeFromTableRow(kRatioMax),
         .active = analog}),
    Fields::engine<&AgcEngineSettings::ratioMaxPosition>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_ratio_max_at, .viewMask = kMask8,
         .caption = "Max ratio at", .label = "Ratio Max position", .args = rangeFromTableRow(kRatioMaxAt),
         .active = analog}),
    Fields::engine<&AgcEngineSettings::relativeReleaseDistance>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband1A_max_release_speedup, .viewMask = kMask8,
         .caption = "Relative release distance", .label = "Symmetry: Relative release distance",
         .args = rangeFromTableRow(kReleaseDistance), .active = analogSymmetrical}),
    Fields::engine<&AgcEngineSettings::releaseCompensation>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_covfefe, .viewMask = kMask8,
         .caption = "Big release acceleration", .label = "RMS^2 release compensation",
         .args = rangeFromTableRow(kReleaseCompensation), .active = analogRealRms}),
    Fields::engine<&AgcEngineSettings::attackSlowdownAbove>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_rms_allow_fast_s_db_band0, .viewMask = kMask8,
         .caption = "Sudden attack slowdown threshold", .label = "RMS^2 attack slowdown above",
         .args = rangeFromTableRow(kAttackSlowdown), .active = legacyRealRms}),
    Fields::detector<&AgcEngineSubSettings::window>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_window, .viewMask = kMask8, .caption = "Window",
         .label = "Window", .args = rangeFromTableRow(kWindow), .active = analog}),
    Fields::detector<&AgcEngineSubSettings::channelSeparation>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_channel_separation, .viewMask = kMask8,
         .caption = "Channel separation", .label = "Channel separation", .args = rangeFromTableRow(kPercent),
         .active = legacyAgc}),
    Fields::engine<&AgcEngineSettings::channelLinking>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1A_channel_linking, .viewMask = kMask8,
         .caption = "Channel linking", .label = "Channel linking", .args = rangeFromTableRow(kChannelLinking),
         .active = analog}),
    withActive(digital, heading(ID_OPEN_SINGLE1_NONSTANDARDATTACK, kMask8, "Non-standard attack")),
    Fields::kernel<&CompressorTypeSettings::fastAttackOn>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband1_fast_attack_on, .viewMask = kMask8,
         .caption = "Loud burst protection", .label = "Fast Attack enabled", .args = kCheck,
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::fastAttackRatio>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_fast_attack_ratio, .viewMask = kMask8,
         .caption = "Level difference", .label = "Fast Attack Ratio", .args = rangeFromTableRow(kBurstRatio),
         .flags = kFollows}),
    Fields::kernel<&CompressorTypeSettings::fastMinimumDrop>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband1_fast_enable_minimum_drop, .viewMask = kMask8,
         .caption = "Minimum drop", .label = "Loud burst minimum drop band 10",
         .args = rangeFromTableRow(kMinimumDrop),
         .flags = kFollows}),
    Fields::kernel<&CompressorTypeSettings::fastAttackMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_fast_attack_faster, .viewMask = kMask8,
         .caption = "Fast Attack", .label = "Fast Attack", .args = rangeFromTableRow(fastAttack("x%.2f ms")),
         .flags = kFollows}),
    Fields::kernel<&CompressorTypeSettings::fastReleaseSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_fast_release_faster, .viewMask = kMask8,
         .caption = "Release speedup", .label = "Fast Release speedup", .args = rangeFromTableRow(kFastRelease),
         .flags = kFollows}),
    withActive(digital, heading(ID_OPEN_SINGLE_SPEEDS1A, kMask8, "Non-standard release")),
    Fields::kernel<&CompressorTypeSettings::releaseCurveWeight>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_dynamic_rise, .viewMask = kMask8,
         .caption = "Dynamic release", .label = "Dynamic release speed",
         .args = rangeFromTableRow(kDynamicRelease),
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::releaseTargetBlend>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_constant_to_1, .viewMask = kMask8,
         .caption = "Dynamic release to 0 dB", .label = "Dynamic release to 0 dB",
         .args = rangeFromTableRow(kDynamicRelease),
         .active = digital}),
    withActive(digital, heading(ID_OPEN_SINGLE_TRADITIONAL1, kMask8, "Non-standard tweaks")),
    Fields::kernel<&CompressorTypeSettings::rmsBlockMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_RMS_block_size, .viewMask = kMask8,
         .caption = "RMS block size", .label = "RMS block size", .args = rangeFromTableRow(kRmsBlock),
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::peakSmoothingMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_PEAK_base_value, .viewMask = kMask8,
         .caption = "Peak smoothing", .label = "Peak smoothing", .args = rangeFromTableRow(kPeakSmoothing),
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::peakBassHz>(
        {.cls = RowClass::Float, .id = PARAM_Singleband1_PEAK_bass_sensitivity, .viewMask = kMask8,
         .caption = "Bass detection", .label = "Peak bass detection", .args = rangeFromTableRow(kBassDetection),
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::peakBassPower>(
        {.cls = RowClass::Int, .id = PARAM_Singleband1_PEAK_bass_pow, .viewMask = kMask8,
         .caption = "Smooth Bass power", .label = "Smoothing bass power", .args = rangeFromTableRow(kBassPower),
         .active = digital}),
};

}  // namespace

RowTable compressorRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
