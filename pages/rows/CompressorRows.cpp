// The "Compressor" page (the single-band compressor after the AGC, written
// as "Post Agc Compressor") and its "Side chain" page. The whole page is the
// legacy AGC's (type 1); its Digital (1) and Analog (2) types each grey the
// other's controls.
#include "pages/PageBuilders.h"
#include "pages/rows/CompressorRowKit.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;
using namespace compressor_rows;

using Blocks = CompressorBlocks<&PS::postAgcSub, &PS::postAgcCompressor, &PS::compressorType2>;

bool legacyAgc(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12) == 1.0; }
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

constexpr ParameterRow kCompressorRows[] = {
    sectionRow(SettingsSection::PostAgcCompressor),
    withActive(legacyAgc, page(ID_SUBLEVEL_SINGLEBAND1, kMask8, 3, nullptr, "Compressor")),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_GEN1, kMask8, "Post Agc Compressor")),
    settingRow(RowClass::Bool, PARAM_Singleband1_on, "Compressor", "Enabled", "PACEnab", kSwitchArgs, Blocks::detector<&AgcEngineSubSettings::enabled>()),
    settingRow(RowClass::Bool, PARAM_Singleband1_diff, "Difference", "Difference", "PACDiff", kCheck, Blocks::detector<&AgcEngineSubSettings::difference>(), nullptr, kFollows),
    settingRow(RowClass::Bool, PARAM_Singleband1_hear, "Hear", "Hear", "PACHear", kCheck, constant(0)),
    settingRow(RowClass::Enum, PARAM_Singleband1_Type12, "Compressor type", "Compressor Type", "PA12",
               {.scale = 20, .list = &compressorTypeOptions, .hasDefault = 1, .defaultValue = 1},
               Blocks::detector<&AgcEngineSubSettings::kind>(), nullptr, kDeprecated),
    heading(ID_OPEN_SINGLEBAND1A_MORE_ATTACK, kMask8, "More attack settings"),
    heading(ID_OPEN_SINGLEBAND1A_MORE_RELEASE, kMask8, "More release settings"),
    heading(ID_OPEN_SINGLEBAND1A_MORE_THRESHOLD, kMask8, "More threshold settings"),
    heading(ID_OPEN_SINGLEBAND1A_MORE_DYNAMIC, kMask8, "More dynamic attack/release settings"),
    heading(ID_OPEN_SINGLEBAND1A_MORE_COMPATIBILITY, kMask8, "More gate settings"),
    heading(ID_OPEN_SINGLEBAND1A_GATE_SPEED, kMask8, "More gate settings"),
    heading(ID_OPEN_SINGLE1_MORE_DETECTION, kMask8, "More behavior settings"),
    withActive(legacyAgc, heading(ID_OPEN_SINGLEBAND1_QUICKADJUST, kMask8, "Quick adjust")),
    settingRow(RowClass::Float, PARAM_Singleband1_TotalMultiplier, "Hotter", "Aggressiveness", "Si1Aggr", kHotter,
               Blocks::detector<&AgcEngineSubSettings::releaseDivisor>(), legacyAgc),
    {.cls = RowClass::DisplayTwo, .id = ID_Singleband1_OutBar, .viewMask = kMask8, .caption = "",
     .args = {.meter = kOutputBars}, .flags = kFollows | kFollowBypass},
    {.cls = RowClass::DisplayTwo, .id = ID_Singleband1_OutBar2, .viewMask = kMask8, .caption = "",
     .args = {.meter = kOutputBars}, .flags = kFollows | kFollowBypass},
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_GEN1_SETTINGS, kMask8, "Compressor settings")),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_SPEEDS1, kMask8, "Levels")),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_OTHER, kMask8, "Other settings")),
    settingRow(RowClass::FloatDb, PARAM_Singleband1_threshold, "Relative threshold level", "Relative threshold level", "PACThre",
               {.decimals = 1, .minimum = 0.088388346, .maximum = 6, .scale = 16, .curve = 2, .reference = 1, .displayScale = 1, .format = "%.1f dB"},
               Blocks::detector<&AgcEngineSubSettings::threshold>(), legacyAgc, 0, fixedDisplay<2.825>),
    settingRow(RowClass::FloatDb, PARAM_Singleband1A_threshold_stop, "Relative stop threshold", "Relative stop threshold level", "PACThrS",
               {.decimals = 1, .minimum = 0, .maximum = 131072, .scale = 16, .curve = 2, .reference = 1, .displayScale = 1, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 1.25},
               Blocks::engine<&AgcEngineSettings::thresholdStop>(), analog, 0, fixedDisplay<2.825>),
    settingRow(RowClass::Float, PARAM_Singleband1_knee, "Knee", "Knee", "PACKnee", kKnee, Blocks::detector<&AgcEngineSubSettings::knee>(), legacyAgc),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_ATTACK1A, kMask8, "Attack")),
    settingRow(RowClass::Float, PARAM_Singleband1_downspeed, "Attack time", "Attack (time to drop 86%% in ms)", "PACDwn", kAttackTime,
               Blocks::detector<&AgcEngineSubSettings::attackMs>(), legacyAgc, 0, fixedDisplay<0.25>),
    settingRow(RowClass::Float, PARAM_Singleband1A_attackSpeedThreshold, "Max attack speed", "Max Attack Speed", "PACMAS", kMaxSpeed,
               Blocks::engine<&AgcEngineSettings::maxAttackSpeed>(), analog, 0, speedDisplay<PARAM_Singleband1_downspeed, 7500.0, 0.003>),
    settingRow(RowClass::Bool, PARAM_Singleband1A_attackResistance_AutoFix, "Auto compensate", "Auto Fix Attack Shape", "PACSlAuA", kCheck,
               Blocks::engine<&AgcEngineSettings::autoFixAttackShape>(), analog, kDeprecated),
    settingRow(RowClass::Float, PARAM_Singleband1A_attackResistance, "Attack Shape", "Attack Shape", "PACNSloA", kShape,
               Blocks::engine<&AgcEngineSettings::attackShape>(), analog, 0,
               shapeDisplay<PARAM_Singleband1A_attackResistance_AutoFix, &PS::postAgcCompressor, true>),
    settingRow(RowClass::Float, PARAM_Singleband1A_attackSpeedLetThrough, "Exceed Max Attack Speed", "Attack Oil Temperature Effect", "S1ASlow", kExceed,
               Blocks::engine<&AgcEngineSettings::exceedAttackPercent>(), attackExceed),
    settingRow(RowClass::Float, PARAM_Singleband1A_attack_oil_temperature_rise_speed, "Exceed Attack Rise", "Attack Oil Temperature Rise Speed", "PACATSpd", kExceedRise,
               Blocks::engine<&AgcEngineSettings::attackRiseSpeed>(), attackExceed),
    settingRow(RowClass::Float, PARAM_Singleband1_attack_gamma, "Attack Gamma", "Attack Gamma", "PACAtGa", kAttackGamma,
               Blocks::kernel<&CompressorTypeSettings::attackGamma>(), digital),
    settingRow(RowClass::Bool, PARAM_Singleband1_attack_compatibility_mode, "7.31 Attack compatibility", "Attack compatibility mode", "PACAtCo", kCheck,
               constant(0), nullptr, kInactive | kUntranslated | kNoSettingsEntry),
    settingRow(RowClass::Float, PARAM_Singleband1A_peak_mode_attack_speedup, "Start attack immediately", "Speedup start of attack", "PACFastA", kStartAttack,
               Blocks::engine<&AgcEngineSettings::attackStartSpeedup>(), analog),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_LIMIT1A, kMask8, "Limit")),
    settingRow(RowClass::FloatDb, PARAM_Singleband1_clip, "Limiter", "Limit level", "PACLim", kLimitLevel,
               Blocks::detector<&AgcEngineSubSettings::limitLevel>(), legacyAgc),
    settingRow(RowClass::Float, PARAM_Singleband1A_limit_speed, "Limit time", "Limit speed", "S1LTIME", kLimitTime,
               Blocks::engine<&AgcEngineSettings::limitTimeMs>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband1_limiter_attack_distortion, "Limiter distortion", "Limiter attack distortion", "Si1LimD", kLimiterDistortion,
               Blocks::kernel<&CompressorTypeSettings::limiterAttackDistortion>(), digital),
    settingRow(RowClass::Float, PARAM_Singleband1_clip_release, "Override limiter release", "Limiter Maximum Release (time to rise 10 dB in ms)", "PACLimRl", kLimiterRelease,
               Blocks::kernel<&CompressorTypeSettings::clipReleaseMs>(), digital),
    settingRow(RowClass::Bool, PARAM_Singleband1A_limit_before_compress, "Limit before compress", "Limit before compress", "S1LBC", kCheck,
               Blocks::detector<&AgcEngineSubSettings::limitBeforeCompress>(), limiting),
    withActive(limiting, heading(ID_OPEN_SINGLEBAND1A_MORE_LIMITER, kMask8, "More limiter settings")),
    settingRow(RowClass::Enum, PARAM_Singleband1A_legacy_limiter, "Limit type", "Legacy limiter", "S1LEGLIM", kLimitType,
               Blocks::engine<&AgcEngineSettings::limitType>(), analog),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_RELEASE1A, kMask8, "Release")),
    settingRow(RowClass::Float, PARAM_Singleband1_upspeed, "Release time", "Release (time to rise 10 dB in ms)", "PACUps", kReleaseTime,
               Blocks::detector<&AgcEngineSubSettings::releaseMs>(), legacyAgc, 0, releaseTimeDisplay<PARAM_Singleband1_TotalMultiplier>),
    settingRow(RowClass::Float, PARAM_Singleband1A_releaseSpeedThreshold, "Max release speed", "Max Release Speed", "S1RThres", kMaxSpeed,
               Blocks::engine<&AgcEngineSettings::maxReleaseSpeed>(), analog, 0, speedDisplay<PARAM_Singleband1_upspeed, 1260.0, 0.0018>),
    settingRow(RowClass::Bool, PARAM_Singleband1A_releaseResistance_AutoFix, "Auto compensate", "Auto Fix Release Shape", "PACSlAuR", kCheck,
               Blocks::engine<&AgcEngineSettings::autoFixReleaseShape>(), analog, kDeprecated),
    settingRow(RowClass::Float, PARAM_Singleband1A_releaseResistance, "Release Shape", "Release Shape", "S1NSlowR", kShape,
               Blocks::engine<&AgcEngineSettings::releaseShape>(), analog, 0,
               shapeDisplay<PARAM_Singleband1A_releaseResistance_AutoFix, &PS::postAgcCompressor, false>),
    settingRow(RowClass::Float, PARAM_Singleband1A_releaseSpeedLetThrough, "Exceed Max Release Speed", "Release Oil Temperature Effect", "S1RSlow", kExceed,
               Blocks::engine<&AgcEngineSettings::exceedReleasePercent>(), releaseExceed),
    settingRow(RowClass::Float, PARAM_Singleband1A_release_oil_temperature_rise_speed, "Exceed Release Rise", "Release Oil Temperature Rise Speed", "S1RTSpd", kExceedRise,
               Blocks::engine<&AgcEngineSettings::releaseRiseSpeed>(), releaseExceed),
    settingRow(RowClass::Float, PARAM_Singleband1A_nonlinearRelease, "Exponential Release", "Exponential Release", "S1RNonL", kExponentialRelease,
               Blocks::engine<&AgcEngineSettings::exponentialRelease>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband1_brake, "Release hold", "Soft release start", "PACBrak", kReleaseHold,
               Blocks::kernel<&CompressorTypeSettings::releaseHoldMs>(), digital, 0, releaseHoldDisplay<PARAM_Singleband1_TotalMultiplier>),
    settingRow(RowClass::Float, PARAM_Singleband1_release_gamma, "Release Gamma", "Release Gamma", "PACRlGa", kReleaseGamma,
               Blocks::kernel<&CompressorTypeSettings::releaseGamma>(), digital),
    settingRow(RowClass::Float, PARAM_Singleband1_up_travel_factor, "Release Inertia", "Inertia", "PACUpTr", kInertia,
               Blocks::kernel<&CompressorTypeSettings::releaseInertia>(), digital),
    settingRow(RowClass::Float, PARAM_Singleband1_continuous_release, "Continuous Release", "Gass mode", "PACSpri", kPercent,
               Blocks::kernel<&CompressorTypeSettings::continuousRelease>(), digital),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_GATE1A, kMask8, "Release Gate")),
    settingRow(RowClass::Bool, PARAM_Singleband1A_max_gate_speed, "Auto gate speed", "Release Gate Speed follow RMS", "PACGSpM", kCheckStartingOff,
               Blocks::engine<&AgcEngineSettings::gateSpeedFollowsRms>(), nullptr, kInactive),
    settingRow(RowClass::Float, PARAM_Singleband1A_gate_speed, "Gate speed", "Release Gate Speed", "PACGSpd", kGateSpeed,
               Blocks::engine<&AgcEngineSettings::gateSpeed>(), nullptr, kInactive),
    settingRow(RowClass::FloatDb, PARAM_Singleband1A_gate_threshold_hard, "Gate freeze", "Release Gate Stop", "PACGStp", gateLevel(33554432),
               Blocks::engine<&AgcEngineSettings::gateFreeze>(), analog),
    settingRow(RowClass::FloatDb, PARAM_Singleband1_gate, "Gate slowdown", "Gate level", "PACGat", gateLevel(524288),
               Blocks::detector<&AgcEngineSubSettings::gateLevel>(), legacyAgc),
    withActive(analog, heading(ID_OPEN_SINGLE1A_DYNAMIC, kMask8, "Dynamic attack/release")),
    settingRow(RowClass::Float, PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change, "Max dynamic attack/release adjustment",
               "Maximum dynamic attack/release speed adjustment", "PACDwnDy",
               {.decimals = 2, .minimum = 1, .maximum = 8, .scale = 100, .curve = 1, .displayScale = 1, .format = "factor %.2f", .lowLabel = "off", .lowLabelAt = 1},
               Blocks::engine<&AgcEngineSettings::maxDynamicAdjust>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband1A_dynamicattackrelease_dynamic_threshold_fast, "Reduce fast movements",
               "Dynamic attack/release speed prefer slow moving", "PACADF", kMovements, Blocks::engine<&AgcEngineSettings::reduceFastMoves>(), dynamicAnalog),
    settingRow(RowClass::Float, PARAM_Singleband1A_dynamicattackrelease_dynamic_threshold_slow, "Reduce slow movements",
               "Dynamic attack/release speed dislike slow moving", "PACADS", kMovements, Blocks::engine<&AgcEngineSettings::reduceSlowMoves>(), dynamicAnalog, 0,
               takeDynamicChanges<PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change, PARAM_Singleband1_downspeed, PARAM_Singleband1_upspeed>),
    settingRow(RowClass::Float, PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_fast, "Max speedup",
               "Override relative attack/release speedup", "PACARF", kMaxSpeedup, Blocks::engine<&AgcEngineSettings::maxSpeedup>(), dynamicAnalog, 0,
               linkDynamicSlider<PARAM_Singleband1_downspeed, PARAM_Singleband1_upspeed, PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change, true>),
    settingRow(RowClass::Float, PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_slow, "Max slowdown",
               "Override relative attack/release slowdown", "PACARS", kMaxSlowdown, Blocks::engine<&AgcEngineSettings::maxSlowdown>(), dynamicAnalog, 0,
               linkDynamicSlider<PARAM_Singleband1_downspeed, PARAM_Singleband1_upspeed, PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change, false>),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE_FEEDBACK1A, kMask8, "Detection")),
    settingRow(RowClass::Enum, PARAM_Singleband1_DetectionType, "Detection type", "Detection type", "PACDete", kDetection,
               Blocks::detector<&AgcEngineSubSettings::detectionType>(), legacyAgc, 0, analogDetectionListFor2<PARAM_Singleband1_Type12>),
    settingRow(RowClass::Float, PARAM_Singleband1A_peak_mode, "Peak mode", "Peak mode", "PACPeak", kPeakMode,
               Blocks::engine<&AgcEngineSettings::peakMode>(), analogPeakMode),
    settingRow(RowClass::Bool, PARAM_Singleband1_itu1770_bass, "ITU-BS.1770 Bass", "ITU-BS.1770 Bass", "PACB177B", kCheck,
               Blocks::detector<&AgcEngineSubSettings::bs1770Bass>(), legacyAgc),
    settingRow(RowClass::Bool, PARAM_Singleband1_itu1770_head, "ITU-BS.1770 Head", "ITU-BS.1770 Head", "PACB177H", kCheck,
               Blocks::detector<&AgcEngineSubSettings::bs1770Head>(), legacyAgc),
    settingRow(RowClass::Bool, PARAM_Singleband1A_feedback_pow2, "Feedback\xC2\xB2", "Feedback^2", "PACFB2", kCheckStartingOff,
               Blocks::engine<&AgcEngineSettings::feedbackSquared>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband1_feedback, "Feedback", "Feedback", "PACFB", kPercent,
               Blocks::detector<&AgcEngineSubSettings::feedback>(), legacyAgc),
    settingRow(RowClass::Float, PARAM_Singleband1A_lowpass_filter_start, "Lowpass below", "Lowpass Filter frequency", "PACLPFS", kLowpass,
               Blocks::engine<&AgcEngineSettings::lowpassBelowHz>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband1A_lookahead, "Lookahead", "Lookahead (ms)", "PACAhead", kLookaheadAnalog,
               Blocks::engine<&AgcEngineSettings::lookaheadMs>(), analog),
    settingRow(RowClass::Int, PARAM_Singleband1A_rms_size, "RMS size", "RMS size (ms)", "PACRMSsi", kRmsSize,
               Blocks::engine<&AgcEngineSettings::rmsSizeMs>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband1_lookahead, "Look-ahead", "Look-ahead time", "PACLook", kLookaheadDigital,
               Blocks::kernel<&CompressorTypeSettings::lookaheadMs>(), digital),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE1_RATIO, kMask8, "Behavior")),
    heading(ID_OPEN_SINGLE_RATIO, kMask8, "Ratio"),
    settingRow(RowClass::FloatRev, PARAM_Singleband1_ratio, "Ratio", "Ratio", "PACRat", kRatio,
               Blocks::detector<&AgcEngineSubSettings::ratio>(), legacyAgc),
    settingRow(RowClass::FloatRev, PARAM_Singleband1A_ratio_max, "Max ratio", "Ratio Max", "PACRatM", kRatioMax,
               Blocks::engine<&AgcEngineSettings::ratioMax>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband1A_ratio_max_at, "Max ratio at", "Ratio Max position", "PACRaMP", kRatioMaxAt,
               Blocks::engine<&AgcEngineSettings::ratioMaxPosition>(), analog),
    settingRow(RowClass::FloatDb, PARAM_Singleband1A_max_release_speedup, "Relative release distance", "Symmetry: Relative release distance", "PACMRS",
               kReleaseDistance, Blocks::engine<&AgcEngineSettings::relativeReleaseDistance>(), analogSymmetrical),
    settingRow(RowClass::Float, PARAM_Singleband1A_covfefe, "Big release acceleration", "RMS^2 release compensation", "S1Covfef",
               kReleaseCompensation, Blocks::engine<&AgcEngineSettings::releaseCompensation>(), analogRealRms),
    settingRow(RowClass::Float, PARAM_Singleband1A_rms_allow_fast_s_db_band0, "Sudden attack slowdown threshold", "RMS^2 attack slowdown above", "S3AS",
               kAttackSlowdown, Blocks::engine<&AgcEngineSettings::attackSlowdownAbove>(), legacyRealRms),
    settingRow(RowClass::Float, PARAM_Singleband1A_window, "Window", "Window", "PACWin", kWindow,
               Blocks::detector<&AgcEngineSubSettings::window>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband1_channel_separation, "Channel separation", "Channel separation", "PACChSe", kPercent,
               Blocks::detector<&AgcEngineSubSettings::channelSeparation>(), legacyAgc),
    settingRow(RowClass::Float, PARAM_Singleband1A_channel_linking, "Channel linking", "Channel linking", "PACChLi", kChannelLinking,
               Blocks::engine<&AgcEngineSettings::channelLinking>(), analog),
    withActive(digital, heading(ID_OPEN_SINGLE1_NONSTANDARDATTACK, kMask8, "Non-standard attack")),
    settingRow(RowClass::Bool, PARAM_Singleband1_fast_attack_on, "Loud burst protection", "Fast Attack enabled", "PACFAOn", kCheck,
               Blocks::kernel<&CompressorTypeSettings::fastAttackOn>(), digital),
    settingRow(RowClass::Float, PARAM_Singleband1_fast_attack_ratio, "Level difference", "Fast Attack Ratio", "PACFARat", kBurstRatio,
               Blocks::kernel<&CompressorTypeSettings::fastAttackRatio>(), nullptr, kFollows),
    settingRow(RowClass::FloatDb, PARAM_Singleband1_fast_enable_minimum_drop, "Minimum drop", "Loud burst minimum drop band 10", "PACFMin", kMinimumDrop,
               Blocks::kernel<&CompressorTypeSettings::fastMinimumDrop>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_Singleband1_fast_attack_faster, "Fast Attack", "Fast Attack", "PACFAttF", fastAttack("x%.2f ms"),
               Blocks::kernel<&CompressorTypeSettings::fastAttackMs>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_Singleband1_fast_release_faster, "Release speedup", "Fast Release speedup", "PACFRelF", kFastRelease,
               Blocks::kernel<&CompressorTypeSettings::fastReleaseSpeedup>(), nullptr, kFollows),
    withActive(digital, heading(ID_OPEN_SINGLE_SPEEDS1A, kMask8, "Non-standard release")),
    settingRow(RowClass::Float, PARAM_Singleband1_dynamic_rise, "Dynamic release", "Dynamic release speed", "PACDyRi", kDynamicRelease,
               Blocks::kernel<&CompressorTypeSettings::releaseCurveWeight>(), digital),
    settingRow(RowClass::Float, PARAM_Singleband1_constant_to_1, "Dynamic release to 0 dB", "Dynamic release to 0 dB", "PACDyR1", kDynamicRelease,
               Blocks::kernel<&CompressorTypeSettings::releaseTargetBlend>(), digital),
    withActive(digital, heading(ID_OPEN_SINGLE_TRADITIONAL1, kMask8, "Non-standard tweaks")),
    settingRow(RowClass::Float, PARAM_Singleband1_RMS_block_size, "RMS block size", "RMS block size", "PACRmsBS", kRmsBlock, constant(10.0), digital),
    settingRow(RowClass::Float, PARAM_Singleband1_PEAK_base_value, "Peak smoothing", "Peak smoothing", "PACPkBV", kPeakSmoothing, constant(1.0), digital),
    settingRow(RowClass::Float, PARAM_Singleband1_PEAK_bass_sensitivity, "Bass detection", "Peak bass detection", "PACPkBS", kBassDetection, constant(100.0), digital),
    settingRow(RowClass::Int, PARAM_Singleband1_PEAK_bass_pow, "Smooth Bass power", "Smoothing bass power", "PACPkBP", kBassPower, constant(0), digital),
    withActive(legacyAgc, page(ID_SUBLEVEL_SINGLEBAND1_SIDECHAIN, kMask8, 4, nullptr, "Side chain")),
    withActive(legacyAgc, heading(ID_OPEN_SINGLE1_SIDECHAIN, kMask8, "Side chain")),
    settingRow(RowClass::Bool, PARAM_Singleband1_peq_on, "Configurable sidechain", "Peq On", "PACPeqOn", kCheck,
               Blocks::detector<&AgcEngineSubSettings::sidechainEqOn>(), legacyAgc),
    {.cls = RowClass::Peq, .id = PARAM_Singleband1_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ", .key = "PACPEQ",
     .args = {.curveRecord = &Blocks::sideChainCurve}, .flags = kFollowBypass},
};

}  // namespace

RowTable compressorRows()
{
    return rowTable(kCompressorRows);
}

}  // namespace velorin
