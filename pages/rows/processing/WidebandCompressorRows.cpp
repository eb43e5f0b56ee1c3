// The "Wideband Compressor" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/WidebandCompressorRowKit.h"

namespace velorin {

namespace {

using namespace wideband_compressor_rows;

using namespace compressor_rows;

// The compressor type (1 Digital, 2 Analog, 3 Adaptive), the limit type and
// the detection.
double type(const RowContext& c) { return valueOf(c, PARAM_Singleband2_Type12); }
double limitType(const RowContext& c) { return valueOf(c, PARAM_Singleband3_legacy_limiter); }
double detection(const RowContext& c) { return valueOf(c, PARAM_Singleband2_DetectionType); }
bool analog(const RowContext& c) { return type(c) > 1.0 && type(c) != 3.0; }
bool digital(const RowContext& c) { return type(c) <= 1.0; }
bool beyondDigital(const RowContext& c) { return type(c) > 1.0; }
bool adaptive(const RowContext& c) { return type(c) == 3.0; }
bool notAdaptive(const RowContext& c) { return type(c) != 3.0; }
bool limiting(const RowContext& c) { return isBetweenLabels(c, PARAM_Singleband2_clip); }

bool digitalMeter(const RowContext& c) { return on(c) && digital(c); }
bool otherMeter(const RowContext& c) { return on(c) && beyondDigital(c); }
bool limitLevelActive(const RowContext& c) { return limitType(c) != 3.0; }
bool limitTimeActive(const RowContext& c) { return beyondDigital(c) && limitType(c) != 3.0; }
bool digitalLimiter(const RowContext& c) { return digital(c) && limitType(c) != 3.0; }
bool limitBeforeCompress(const RowContext& c) { return notAdaptive(c) && limitType(c) != 3.0 && limiting(c); }
bool traditionalLimiter(const RowContext& c) { return limitType(c) == 3.0; }
bool attackExceed(const RowContext& c) { return analog(c) && isBetweenLabels(c, PARAM_Singleband3_attackSpeedThreshold); }
bool releaseExceed(const RowContext& c) { return analog(c) && isBetweenLabels(c, PARAM_Singleband3_releaseSpeedThreshold); }
bool dynamicAnalog(const RowContext& c)
{
    return isBetweenLabels(c, PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change) && analog(c);
}
bool analogPeakMode(const RowContext& c) { return analog(c) && peakModeDetection(detection(c)); }
bool symmetricalBeyondDigital(const RowContext& c) { return beyondDigital(c) && symmetricalDetection(detection(c)); }
bool analogRealRms(const RowContext& c) { return analog(c) && realRmsDetection(detection(c)); }
bool constantSumActive(const RowContext& c)
{
    return beyondDigital(c) &&
           (valueOf(c, PARAM_Singleband2_channel_separation) < 1.0 || valueOf(c, PARAM_Singleband3_channel_linking) < 32.0);
}
bool burstActive(const RowContext& c) { return digital(c) && valueOf(c, PARAM_Singleband2_fast_attack_on) != 0.0; }
bool digitalRms(const RowContext& c) { return digital(c) && detection(c) > 0.0; }
bool digitalPeak(const RowContext& c) { return digital(c) && detection(c) == 0.0; }
constexpr RowArgs kAdaptiveGate = {.decimals = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs adaptiveOffset()
{
    return {.decimals = 1, .scale = 512, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "off", .highLabelValue = 1024};
}
constexpr RowArgs kAdaptiveSpeed = {.decimals = 2, .scale = 1024, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f$ ms"};

constexpr int32_t kChange = PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::SinglebandCompressor2),
    page(ID_SUBLEVEL_SINGLEBAND2, kMask8, 2, "Wideband Compressor", "Wideband Compressor"),
    heading(ID_OPEN_SINGLE_GEN2, kMask8, "General"),
    Fields::detector<&AgcEngineSubSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband2_on, .viewMask = kMask8,
         .caption = "Wideband compressor", .label = "Enabled", .args = kSwitchArgs}),
    Fields::detector<&AgcEngineSubSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband2_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .args = kCheck, .flags = kFollows}),
    {.cls = RowClass::Bool, .id = PARAM_Singleband2_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "Si2Hear", .args = kCheck, .bound = constant(0)},
    Fields::detector<&AgcEngineSubSettings::kind>(
        {.cls = RowClass::Enum, .id = PARAM_Singleband2_Type12, .viewMask = kMask8,
         .caption = "Compressor type", .label = "Compressor Type",
         .args = {.scale = 20, .list = &compressorTypeAdaptiveOptions, .hasDefault = 1, .defaultValue = 1}}),
    heading(ID_OPEN_SINGLEBAND_SPEEDS, kMask8, "Speeds"),
    heading(ID_OPEN_SINGLEBAND_OTHER, kMask8, "Other settings"),
    heading(ID_OPEN_SINGLEBAND3_MORE_COMPATIBILITY, kMask8, "Compatibility settings"),
    heading(ID_OPEN_SINGLEBAND2_QUICKADJUST, kMask8, "Quick adjust"),
    Fields::detector<&AgcEngineSubSettings::thresholdTrim>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_DensityDrive, .viewMask = kMask8,
         .caption = "Density", .label = "Density",
         .args = {.decimals = 1, .scale = 1024, .curve = 2.5, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"}}),
    Fields::detector<&AgcEngineSubSettings::releaseDivisor>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_TotalMultiplier, .viewMask = kMask8,
         .caption = "Hotter", .label = "Aggressiveness", .args = rangeFromTableRow(kHotter)}),
    shownRow({.cls = RowClass::DisplayTwo, .id = ID_Singleband2_OutBar, .viewMask = kMask8, .caption = "",
              .args = {.meter = atEntry(kOutputBars, 101, 102)}},
             digitalMeter, kFollowBypass),
    shownRow({.cls = RowClass::DisplayTwo, .id = ID_Singleband_OutBar3, .viewMask = kMask8, .caption = "",
              .args = {.meter = atEntry(kOutputBars, 101, 102)}},
             otherMeter, kFollowBypass),
    heading(ID_OPEN_Singleband3_SPEEDUP, kMask8, "Compatibility"),
    Fields::engine<&AgcEngineSettings::lowCpu>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_allow_SPEEDUP, .viewMask = kMask8,
         .caption = "Heavy CPU (compatibility)", .label = "Low CPU",
         .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0},
         .active = notAdaptive, .flags = kDeprecated}),
    Fields::engine<&AgcEngineSettings::fixSymmetry>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_symmetric_release_threshold_autopow2,
         .viewMask = kMask8, .caption = "Legacy relative release distance", .label = "Fix symmetry behavior",
         .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .active = analog,
         .flags = kDeprecated}),
    heading(ID_OPEN_SINGLE_SPEEDS3, kMask8, "Levels"),
    heading(ID_OPEN_SINGLEBAND3_MORE_THRESHOLD, kMask8, "More threshold settings"),
    Fields::detector<&AgcEngineSubSettings::levelScale>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_amplification, .viewMask = kMask8,
         .caption = "Drive", .label = "Singleband Drive",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"}}),
    Fields::detector<&AgcEngineSubSettings::bandOutputLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_amplification_out, .viewMask = kMask8,
         .caption = "Output Level", .label = "Output Level",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    Fields::detector<&AgcEngineSubSettings::threshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_threshold, .viewMask = kMask8,
         .caption = "Threshold", .label = "Threshold level",
         .args = {.decimals = 1, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"}}),
    Fields::engine<&AgcEngineSettings::thresholdStop>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband3_threshold_stop, .viewMask = kMask8,
         .caption = "Threshold stop", .label = "Threshold stop level",
         .args = {.decimals = 1, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = kShownAsIs,
                  .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 1.25}, .active = beyondDigital}),
    Fields::detector<&AgcEngineSubSettings::knee>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_knee, .viewMask = kMask8, .caption = "Knee",
         .label = "Knee", .args = rangeFromTableRow(kKnee)}),
    heading(ID_OPEN_SINGLE_LIMIT3, kMask8, "Limit"),
    Fields::engine<&AgcEngineSettings::limitType>(
        {.cls = RowClass::Enum, .id = PARAM_Singleband3_legacy_limiter, .viewMask = kMask8,
         .caption = "Limit type", .label = "Legacy limiter", .args = kLimitType, .active = beyondDigital}),
    Fields::detector<&AgcEngineSubSettings::limitLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_clip, .viewMask = kMask8, .caption = "Limiter",
         .label = "Limit level", .args = rangeFromTableRow(kLimitLevel), .active = limitLevelActive}),
    Fields::engine<&AgcEngineSettings::limitTimeMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_limit_speed, .viewMask = kMask8,
         .caption = "Limit time", .label = "Limit speed", .args = rangeFromTableRow(kLimitTime),
         .active = limitTimeActive}),
    Fields::engine<&AgcEngineSettings::limitTimeRight>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_limit_speed_right, .viewMask = kMask8,
         .caption = "Relative limit time to the right", .label = "Limit speed to the future",
         .args = {.decimals = 2, .scale = 1000, .curve = 2, .displayScale = kShownAsIs, .format = "x %.2f"},
         .active = neverActive}),
    Fields::kernel<&CompressorTypeSettings::limiterAttackDistortion>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_limiter_attack_distortion, .viewMask = kMask8,
         .caption = "Limiter distortion", .label = "Limiter attack distortion",
         .args = rangeFromTableRow(kLimiterDistortion), .active = digitalLimiter}),
    Fields::kernel<&CompressorTypeSettings::clipReleaseMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_clip_release, .viewMask = kMask8,
         .caption = "Override limiter release", .label = "Limiter Maximum Release (time to rise 10 dB in ms)",
         .args = rangeFromTableRow(kLimiterRelease), .active = digitalLimiter}),
    Fields::detector<&AgcEngineSubSettings::limitBeforeCompress>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_limit_before_compress, .viewMask = kMask8,
         .caption = "Limit before compress", .label = "Limit before compress", .args = kCheck,
         .active = limitBeforeCompress}),
    withActive(limiting, heading(ID_OPEN_SINGLEBAND3_MORE_LIMITER, kMask8, "More limiter settings")),
    withActive(adaptive, heading(ID_OPEN_SINGLEBAND3A_DYNAMIC_COMPRESSOR, kMask8, "Adaptive")),
    Fields::engine<&AgcEngineSettings::adaptivePeakMode>(
        {.cls = RowClass::Enum, .id = PARAM_Singleband3A_ADAPTIVE_peak, .viewMask = kMask8,
         .caption = "Peak mode", .label = "Adaptive - Peak mode",
         .args = {.scale = 16, .list = &adaptivePeakModeOptions}, .active = adaptive}),
    Fields::engine<&AgcEngineSettings::windowShape>(
        {.cls = RowClass::Enum, .id = PARAM_Singleband3A_ADAPTIVE_square_window, .viewMask = kMask8,
         .caption = "Window shape", .label = "Adaptive - Square window",
         .args = {.scale = 8, .list = &windowShapeOptions}, .active = adaptive}),
    Fields::engine<&AgcEngineSettings::windowCenterSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3A_ADAPTIVE_window_center_speed, .viewMask = kMask8,
         .caption = "Window center speed", .label = "Adaptive - Window center speed",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"},
         .active = adaptive}),
    Fields::engine<&AgcEngineSettings::dynamicReleaseSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3A_ADAPTIVE_dynamic_release_speed, .viewMask = kMask8,
         .caption = "Speed up release for dynamic audio", .label = "Adaptive - Dynamic release speed",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"},
         .active = adaptive}),
    Fields::engine<&AgcEngineSettings::denseBoost>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband3A_ADAPTIVE_dynamic_threshold_max_boost,
         .viewMask = kMask8, .caption = "Make dense audio louder",
         .label = "Adaptive - Dense audio level adjustment",
         .args = {.decimals = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB"}, .active = adaptive}),
    Fields::engine<&AgcEngineSettings::raviviGate>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband3A_ADAPTIVE_green_line_gate, .viewMask = kMask8,
         .caption = "Ravivi the friendly gate", .label = "Adaptive - Ravivi gate",
         .args = {.decimals = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB"}, .active = adaptive}),
    Fields::engine<&AgcEngineSettings::dynGateFreeze>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband3A_ADAPTIVE_green_line_hard_gate, .viewMask = kMask8,
         .caption = "Dynamic gate freeze", .label = "Adaptive - Green line hard gate", .args = kAdaptiveGate,
         .active = adaptive}),
    Fields::engine<&AgcEngineSettings::dynGateSlowdown>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband3A_ADAPTIVE_green_line_soft_gate, .viewMask = kMask8,
         .caption = "Dynamic gate slowdown", .label = "Adaptive - Green line soft gate",
         .args = kAdaptiveGate, .active = adaptive,
         .after = gateFloor<PARAM_Singleband3A_ADAPTIVE_green_line_hard_gate>}),
    Fields::engine<&AgcEngineSettings::vavazadoruvoOffset>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband3A_ADAPTIVE_iltellilimit_offset, .viewMask = kMask8,
         .caption = "Vavazadoruvo", .label = "Adaptive - Vavazadoruvo offset", .args = adaptiveOffset(),
         .active = adaptive}),
    Fields::engine<&AgcEngineSettings::vavazadoruvoPeakMode>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3A_ADAPTIVE_vavazadoruvo_peak, .viewMask = kMask8,
         .caption = "Vavazadoruvo peak mode", .label = "Adaptive - Vavazadoruvo peak mode", .args = kCheck,
         .active = adaptive}),
    Fields::engine<&AgcEngineSettings::vavazadoruvoSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3A_ADAPTIVE_iltellilimit_speedup, .viewMask = kMask8,
         .caption = "Vavazadoruvo attack speed", .label = "Adaptive - Vavazadoruvo speed",
         .args = kAdaptiveSpeed, .active = adaptive}),
    Fields::engine<&AgcEngineSettings::limitOffset>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband3A_ADAPTIVE_limiter, .viewMask = kMask8,
         .caption = "Limit", .label = "Adaptive - Limiter offset", .args = adaptiveOffset(),
         .active = traditionalLimiter}),
    Fields::engine<&AgcEngineSettings::limitAttackMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3A_ADAPTIVE_limiter_attack, .viewMask = kMask8,
         .caption = "Limit attack speed", .label = "Adaptive - Limiter attack speed", .args = kAdaptiveSpeed,
         .active = traditionalLimiter}),
    Fields::engine<&AgcEngineSettings::limitReleaseMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3A_ADAPTIVE_limiter_release, .viewMask = kMask8,
         .caption = "Limit release speed", .label = "Adaptive - Limiter release speed",
         .args = {.decimals = 1, .scale = 65536, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f$ ms"}, .active = traditionalLimiter}),
    Fields::engine<&AgcEngineSettings::levelAdjustSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3A_ADAPTIVE_dynamic_control, .viewMask = kMask8,
         .caption = "Level detection adjustment speed",
         .label = "Adaptive - Dynamics detection adjustment speed",
         .args = {.decimals = 2, .scale = 1024, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f$ x"},
         .active = adaptive}),
    Fields::engine<&AgcEngineSettings::gapFillerBoost>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3A_ADAPTIVE_green_line_s_gap_protection_booster,
         .viewMask = kMask8, .caption = "Fill gap after loud sounds strength",
         .label = "Adaptive - S gap filler boost",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f$"},
         .active = adaptive}),
    Fields::engine<&AgcEngineSettings::transitionTime>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3A_ADAPTIVE_variance_time_sec, .viewMask = kMask8,
         .caption = "Content transition detection time", .label = "Adaptive - Transition detection time",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "Approx. %.2f$ sec"}, .active = adaptive}),
    Fields::engine<&AgcEngineSettings::respondFaster>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3A_ADAPTIVE_double_squared_variances,
         .viewMask = kMask8, .caption = "Respond faster to new songs (might make S sounds worse)",
         .label = "Adaptive - Weird squaring",
         .args = {.decimals = -1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%",
                  .lowLabel = "off", .lowLabelAt = 0}, .active = adaptive}),
    Fields::engine<&AgcEngineSettings::progressiveRelease>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3A_ADAPTIVE_progressiveRelease, .viewMask = kMask8,
         .caption = "Progressive release", .label = "Adaptive - Progressive release", .args = kCheck,
         .active = adaptive}),
    // Attack.
    heading(ID_OPEN_SINGLE_ATTACK3, kMask8, "Attack"),
    Fields::detector<&AgcEngineSubSettings::attackMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_downspeed, .viewMask = kMask8,
         .caption = "Attack time", .label = "Attack (time to drop 86%% in ms)",
         .args = rangeFromTableRow(kAttackTime), .after = fixedDisplay<kAttackTimeFactor>}),
    Fields::engine<&AgcEngineSettings::maxAttackSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_attackSpeedThreshold, .viewMask = kMask8,
         .caption = "Max attack speed", .label = "Max Attack Speed", .args = rangeFromTableRow(kMaxSpeed),
         .active = analog, .after = speedDisplay<PARAM_Singleband2_downspeed, kAttackNumerator,
         kAttackMinimum>}),
    heading(ID_OPEN_SINGLEBAND3_MORE_ATTACK, kMask8, "More attack settings"),
    Fields::engine<&AgcEngineSettings::attackStartSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_peak_mode_attack_speedup, .viewMask = kMask8,
         .caption = "Start attack immediately", .label = "Speedup start of attack",
         .args = rangeFromTableRow(kStartAttack), .active = analog}),
    Fields::engine<&AgcEngineSettings::autoFixAttackShape>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_attackResistance_AutoFix, .viewMask = kMask8,
         .caption = "Auto compensate", .label = "Auto Fix Attack Shape", .args = kCheck, .active = analog,
         .flags = kDeprecated}),
    Fields::engine<&AgcEngineSettings::attackShape>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_attackResistance, .viewMask = kMask8,
         .caption = "Attack Shape", .label = "Attack Shape", .args = rangeFromTableRow(kShape),
         .active = analog, .after = shapeDisplay<PARAM_Singleband3_attackResistance_AutoFix, &PS::widebandAgc,
         true>}),
    Fields::engine<&AgcEngineSettings::exceedAttackPercent>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_attackSpeedLetThrough, .viewMask = kMask8,
         .caption = "Exceed Max Attack Speed", .label = "Attack Oil Temperature Effect",
         .args = rangeFromTableRow(kExceed), .active = attackExceed}),
    Fields::engine<&AgcEngineSettings::attackRiseSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_attack_oil_temperature_rise_speed,
         .viewMask = kMask8, .caption = "Exceed Attack Rise", .label = "Attack Oil Temperature Rise Speed",
         .args = rangeFromTableRow(kExceedRise), .active = attackExceed}),
    Fields::kernel<&CompressorTypeSettings::attackGamma>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_attack_gamma, .viewMask = kMask8,
         .caption = "Attack Gamma", .label = "Attack Gamma", .args = rangeFromTableRow(kAttackGamma),
         .active = digital}),
    {.cls = RowClass::Bool, .id = PARAM_Singleband2_attack_compatibility_mode, .viewMask = kMask8,
     .caption = "7.31 Attack compatibility", .label = "Attack compatibility mode", .key = "Si2AtCo",
     .args = kCheck, .bound = constant(0), .active = digital, .flags = kUntranslated | kNoSettingsEntry},
    // Release.
    heading(ID_OPEN_SINGLE_RELEASE3, kMask8, "Release"),
    Fields::detector<&AgcEngineSubSettings::releaseMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_upspeed, .viewMask = kMask8,
         .caption = "Release time", .label = "Release (time to rise 10 dB in ms)",
         .args = rangeFromTableRow(kReleaseTime),
         .after = releaseTimeDisplay<PARAM_Singleband2_TotalMultiplier>}),
    Fields::engine<&AgcEngineSettings::maxReleaseSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_releaseSpeedThreshold, .viewMask = kMask8,
         .caption = "Max release speed", .label = "Max Release Speed", .args = rangeFromTableRow(kMaxSpeed),
         .active = analog, .after = speedDisplay<PARAM_Singleband2_upspeed, kReleaseNumerator,
         kReleaseMinimum>}),
    heading(ID_OPEN_SINGLEBAND3_MORE_RELEASE, kMask8, "More release settings"),
    Fields::engine<&AgcEngineSettings::autoFixReleaseShape>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_releaseResistance_AutoFix, .viewMask = kMask8,
         .caption = "Auto compensate", .label = "Auto Fix Release Shape", .args = kCheck, .active = analog,
         .flags = kDeprecated}),
    Fields::engine<&AgcEngineSettings::releaseShape>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_releaseResistance, .viewMask = kMask8,
         .caption = "Release Shape", .label = "Release Shape", .args = rangeFromTableRow(kShape),
         .active = analog, .after = shapeDisplay<PARAM_Singleband3_releaseResistance_AutoFix,
         &PS::widebandAgc, false>}),
    Fields::engine<&AgcEngineSettings::exceedReleasePercent>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_releaseSpeedLetThrough, .viewMask = kMask8,
         .caption = "Exceed Max Release Speed", .label = "Release Oil Temperature Effect",
         .args = rangeFromTableRow(kExceed), .active = releaseExceed}),
    Fields::engine<&AgcEngineSettings::releaseRiseSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_release_oil_temperature_rise_speed,
         .viewMask = kMask8, .caption = "Exceed Release Rise", .label = "Release Oil Temperature Rise Speed",
         .args = rangeFromTableRow(kExceedRise), .active = releaseExceed}),
    Fields::engine<&AgcEngineSettings::exponentialRelease>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_nonlinearRelease, .viewMask = kMask8,
         .caption = "Exponential Release", .label = "Exponential Release",
         .args = rangeFromTableRow(kExponentialRelease), .active = beyondDigital}),
    Fields::kernel<&CompressorTypeSettings::releaseHoldMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_brake, .viewMask = kMask8, .caption = "Release hold",
         .label = "Soft release start", .args = rangeFromTableRow(kReleaseHold), .active = digital,
         .after = releaseHoldDisplay<PARAM_Singleband2_TotalMultiplier>}),
    Fields::kernel<&CompressorTypeSettings::releaseGamma>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_release_gamma, .viewMask = kMask8,
         .caption = "Release Gamma", .label = "Release Gamma", .args = rangeFromTableRow(kReleaseGamma),
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::releaseInertia>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_up_travel_factor, .viewMask = kMask8,
         .caption = "Release Inertia", .label = "Inertia", .args = rangeFromTableRow(kInertia),
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::continuousRelease>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_continuous_release, .viewMask = kMask8,
         .caption = "Continuous Release", .label = "Gass mode", .args = rangeFromTableRow(kPercent),
         .active = digital}),
    // Release gate.
    heading(ID_OPEN_SINGLE_GATE3, kMask8, "Release Gate"),
    heading(ID_OPEN_SINGLE_GATE4, kMask8, "Hold"),
    withActive(notAdaptive, heading(ID_OPEN_SINGLEBAND3_GATE_SPEED, kMask8, "More gate settings")),
    Fields::engine<&AgcEngineSettings::gateSpeedFollowsRms>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_max_gate_speed, .viewMask = kMask8,
         .caption = "Auto gate speed", .label = "Release Gate Speed follow RMS", .args = kCheckStartingOff,
         .active = neverActive}),
    Fields::engine<&AgcEngineSettings::gateSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_gate_speed, .viewMask = kMask8,
         .caption = "Gate speed", .label = "Release Gate Speed", .args = rangeFromTableRow(kGateSpeed),
         .active = neverActive}),
    Fields::engine<&AgcEngineSettings::gateFreeze>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband3_gate_threshold_hard, .viewMask = kMask8,
         .caption = "Input gate freeze", .label = "Release Gate Stop",
         .args = rangeFromTableRow(gateLevel(33554432)), .active = beyondDigital}),
    Fields::detector<&AgcEngineSubSettings::gateLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_gate, .viewMask = kMask8,
         .caption = "Input gate slowdown", .label = "Gate level",
         .args = rangeFromTableRow(gateLevel(33554432)),
         .after = gateFloor<PARAM_Singleband3_gate_threshold_hard>}),
    // Dynamic attack/release.
    withActive(analog, heading(ID_OPEN_SINGLE3_DYNAMIC, kMask8, "Dynamic attack/release")),
    withActive(analog, heading(ID_OPEN_SINGLEBAND3_MORE_DYNAMIC, kMask8, "More dynamic attack/release settings")),
    withActive(analog, heading(ID_OPEN_SINGLEBAND3_MORE_DYNAMIC_SLOWER, kMask8, "When moving slower")),
    withActive(analog, heading(ID_OPEN_SINGLEBAND3_MORE_DYNAMIC_FASTER, kMask8, "When moving faster")),
    Fields::engine<&AgcEngineSettings::maxDynamicAdjust>(
        {.cls = RowClass::Float, .id = kChange, .viewMask = kMask8, .caption = "Max dynamic adjustment",
         .label = "Maximum dynamic attack/release speed adjustment",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.2fx",
                  .lowLabel = "off", .lowLabelAt = 1}, .active = analog}),
    Fields::engine<&AgcEngineSettings::reduceFastMoves>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_dynamicattackrelease_dynamic_threshold_fast,
         .viewMask = kMask8, .caption = "Reduce fast movements",
         .label = "Dynamic attack/release speed prefer slow moving", .args = rangeFromTableRow(kMovements),
         .active = dynamicAnalog}),
    Fields::engine<&AgcEngineSettings::reduceSlowMoves>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_dynamicattackrelease_dynamic_threshold_slow,
         .viewMask = kMask8, .caption = "Reduce slow movements",
         .label = "Dynamic attack/release speed dislike slow moving", .args = rangeFromTableRow(kMovements),
         .active = dynamicAnalog, .after = takeDynamicChanges<kChange, PARAM_Singleband2_downspeed,
         PARAM_Singleband2_upspeed>}),
    Fields::engine<&AgcEngineSettings::maxSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_fast,
         .viewMask = kMask8, .caption = "Max speedup", .label = "Override relative attack/release speedup",
         .args = rangeFromTableRow(kMaxSpeedup), .active = dynamicAnalog,
         .after = linkDynamicSlider<PARAM_Singleband2_downspeed, PARAM_Singleband2_upspeed, kChange, true>}),
    Fields::engine<&AgcEngineSettings::maxSlowdown>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_slow,
         .viewMask = kMask8, .caption = "Max slowdown", .label = "Override relative attack/release slowdown",
         .args = rangeFromTableRow(kMaxSlowdown), .active = dynamicAnalog,
         .after = linkDynamicSlider<PARAM_Singleband2_downspeed, PARAM_Singleband2_upspeed, kChange, false>}),
    Fields::engine<&AgcEngineSettings::fastSpeedForAttack>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_dynamicattackrelease_immediate_attack,
         .viewMask = kMask8, .caption = "Use fast speed for attack",
         .label = "Override fast attack for relative attack/release", .args = kCheck,
         .active = dynamicAnalog}),
    // Detection and behaviour.
    withActive(notAdaptive, heading(ID_OPEN_SINGLE_FEEDBACK3, kMask8, "Detection")),
    withActive(adaptive, heading(ID_OPEN_SINGLE_ADAPTIVE_DETECTION, kMask8, "Detection")),
    heading(ID_OPEN_SINGLE2_MORE_DETECTION, kMask8, "More detection settings"),
    heading(ID_OPEN_SINGLE2_MORE_BEHAVIOR, kMask8, "More behavior settings"),
    Fields::detector<&AgcEngineSubSettings::detectionType>(
        {.cls = RowClass::Enum, .id = PARAM_Singleband2_DetectionType, .viewMask = kMask8,
         .caption = "Detection type", .label = "Detection type", .args = kDetection, .active = notAdaptive,
         .after = digitalDetectionListFor1<PARAM_Singleband2_Type12>}),
    Fields::engine<&AgcEngineSettings::peakMode>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_peak_mode, .viewMask = kMask8,
         .caption = "Peak mode", .label = "Peak mode", .args = rangeFromTableRow(kPeakMode),
         .active = analogPeakMode}),
    Fields::detector<&AgcEngineSubSettings::bs1770Bass>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband2_itu1770_bass, .viewMask = kMask8,
         .caption = "ITU-BS.1770 Bass", .label = "ITU-BS.1770 Bass", .args = kCheck}),
    Fields::detector<&AgcEngineSubSettings::bs1770Head>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband2_itu1770_head, .viewMask = kMask8,
         .caption = "ITU-BS.1770 Head", .label = "ITU-BS.1770 Head", .args = kCheck}),
    Fields::engine<&AgcEngineSettings::feedbackSquared>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_feedback_pow2, .viewMask = kMask8,
         .caption = "Feedback\xC2\xB2", .label = "Feedback^2", .args = kCheckStartingOff, .active = analog}),
    Fields::detector<&AgcEngineSubSettings::feedback>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_feedback, .viewMask = kMask8, .caption = "Feedback",
         .label = "Feedback", .args = rangeFromTableRow(kPercent), .active = adaptive}),
    Fields::engine<&AgcEngineSettings::lookaheadMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_lookahead, .viewMask = kMask8,
         .caption = "Lookahead", .label = "Lookahead (ms)", .args = rangeFromTableRow(kLookaheadAnalog),
         .active = beyondDigital}),
    Fields::kernel<&CompressorTypeSettings::lookaheadMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_lookahead, .viewMask = kMask8,
         .caption = "Look-ahead", .label = "Look-ahead time", .args = rangeFromTableRow(kLookaheadDigital),
         .active = digital}),
    Fields::engine<&AgcEngineSettings::rmsSizeMs>(
        {.cls = RowClass::Int, .id = PARAM_Singleband3_rms_size, .viewMask = kMask8, .caption = "RMS size",
         .label = "RMS size (ms)", .args = rangeFromTableRow(kRmsSize), .active = neverActive}),
    heading(ID_OPEN_SINGLE_RATIO4, kMask8, "Ratio"),
    heading(ID_OPEN_SINGLE_RATIO3, kMask8, "Behavior"),
    heading(ID_OPEN_SINGLE_CHANNELS, kMask8, "Channels"),
    Fields::detector<&AgcEngineSubSettings::ratio>(
        {.cls = RowClass::FloatRev, .id = PARAM_Singleband2_ratio, .viewMask = kMask8, .caption = "Ratio",
         .label = "Ratio", .args = rangeFromTableRow(kRatio)}),
    Fields::engine<&AgcEngineSettings::ratioProgressive>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_ratio_progressive, .viewMask = kMask8,
         .caption = "Progressive ratio", .label = "Ratio progressive", .args = kCheck,
         .active = neverActive}),
    Fields::engine<&AgcEngineSettings::ratioProgressiveUpdated>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband3_ratio_progressive_UPDATED, .viewMask = kMask8,
         .caption = "Progressive ratio __UPDATED__", .label = "Ratio progressive __UPDATED__",
         .args = kCheckStartingOff, .active = neverActive}),
    Fields::engine<&AgcEngineSettings::ratioMax>(
        {.cls = RowClass::FloatRev, .id = PARAM_Singleband3_ratio_max, .viewMask = kMask8,
         .caption = "Max Ratio", .label = "Ratio Max", .args = rangeFromTableRow(kRatioMax),
         .active = beyondDigital}),
    Fields::engine<&AgcEngineSettings::ratioMaxPosition>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_ratio_max_at, .viewMask = kMask8,
         .caption = "Max ratio at", .label = "Ratio max position", .args = rangeFromTableRow(kRatioMaxAt),
         .active = neverActive}),
    Fields::engine<&AgcEngineSettings::relativeReleaseDistance>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband3_max_release_speedup, .viewMask = kMask8,
         .caption = "Relative release distance", .label = "Symmetry: Relative release distance",
         .args = rangeFromTableRow(kReleaseDistance), .active = symmetricalBeyondDigital}),
    Fields::engine<&AgcEngineSettings::releaseCompensation>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_covfefe, .viewMask = kMask8,
         .caption = "Big release acceleration", .label = "RMS^2 release compensation",
         .args = rangeFromTableRow(kReleaseCompensation), .active = analogRealRms}),
    Fields::engine<&AgcEngineSettings::attackSlowdownAbove>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_rms_allow_fast_s_db_band0, .viewMask = kMask8,
         .caption = "Sudden attack slowdown threshold", .label = "RMS^2 attack slowdown above",
         .args = rangeFromTableRow(kAttackSlowdown), .active = analogRealRms}),
    heading(ID_OPEN_SINGLEBAND3_WINDOW, kMask8, "Window"),
    Fields::detector<&AgcEngineSubSettings::window>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_window, .viewMask = kMask8, .caption = "Window",
         .label = "Window", .args = rangeFromTableRow(kWindow), .active = beyondDigital}),
    Fields::detector<&AgcEngineSubSettings::channelSeparation>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_channel_separation, .viewMask = kMask8,
         .caption = "Channel separation", .label = "Channel separation",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%",
                  .highLabel = "max", .highLabelValue = 1}}),
    Fields::engine<&AgcEngineSettings::channelLinking>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_channel_linking, .viewMask = kMask8,
         .caption = "Channel linking", .label = "Channel linking", .args = rangeFromTableRow(kChannelLinking),
         .active = beyondDigital}),
    Fields::engine<&AgcEngineSettings::constantSum>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_keep_sum_of_channels_constant, .viewMask = kMask8,
         .caption = "Constant sum", .label = "Keep sum of channels constant",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%",
                  .highLabel = "max", .lowLabel = "off", .lowLabelAt = 0, .highLabelValue = 1},
         .active = constantSumActive}),
    Fields::engine<&AgcEngineSettings::lowpassBelowHz>(
        {.cls = RowClass::Float, .id = PARAM_Singleband3_lowpass_filter_start, .viewMask = kMask8,
         .caption = "Lowpass below", .label = "Lowpass Filter frequency", .args = rangeFromTableRow(kLowpass),
         .active = beyondDigital}),
    // Non-standard attack, release and tweaks (Digital).
    withActive(digital, heading(ID_OPEN_SINGLE_NONSTANDARDATTACK, kMask8, "Non-standard attack")),
    Fields::kernel<&CompressorTypeSettings::fastAttackOn>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband2_fast_attack_on, .viewMask = kMask8,
         .caption = "Loud burst protection", .label = "Fast Attack enabled", .args = kCheck,
         .active = digital}),
    Fields::kernel<&CompressorTypeSettings::fastAttackRatio>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_fast_attack_ratio, .viewMask = kMask8,
         .caption = "Level difference", .label = "Fast Attack Ratio", .args = rangeFromTableRow(kBurstRatio),
         .active = burstActive}),
    Fields::kernel<&CompressorTypeSettings::fastMinimumDrop>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband2_fast_enable_minimum_drop, .viewMask = kMask8,
         .caption = "Minimum drop", .label = "Loud burst minimum drop band 10",
         .args = rangeFromTableRow(kMinimumDrop), .active = burstActive}),
    Fields::kernel<&CompressorTypeSettings::fastAttackMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_fast_attack_faster, .viewMask = kMask8,
         .caption = "Fast Attack", .label = "Fast Attack", .args = rangeFromTableRow(fastAttack("%.2f ms")),
         .active = burstActive}),
    Fields::kernel<&CompressorTypeSettings::fastReleaseSpeedup>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_fast_release_faster, .viewMask = kMask8,
         .caption = "Release speedup", .label = "Fast Release speedup",
         .args = rangeFromTableRow(kFastRelease), .active = burstActive}),
    withActive(digital, heading(ID_OPEN_SINGLE_SPEEDS2A, kMask8, "Non-standard release")),
    Fields::kernel<&CompressorTypeSettings::releaseCurveWeight>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_dynamic_rise, .viewMask = kMask8,
         .caption = "Dynamic release", .label = "Dynamic release speed",
         .args = rangeFromTableRow(kDynamicRelease), .active = digital}),
    Fields::kernel<&CompressorTypeSettings::releaseTargetBlend>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_constant_to_1, .viewMask = kMask8,
         .caption = "Dynamic release to 0 dB", .label = "Dynamic release to 0 dB",
         .args = rangeFromTableRow(kDynamicRelease), .active = digital}),
    heading(ID_OPEN_SINGLE_TRADITIONAL, kMask8, "Non-standard tweaks"),
    Fields::kernel<&CompressorTypeSettings::rmsBlockMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_RMS_block_size, .viewMask = kMask8,
         .caption = "RMS block size", .label = "RMS block size", .args = rangeFromTableRow(kRmsBlock),
         .active = digitalRms}),
    Fields::kernel<&CompressorTypeSettings::peakSmoothingMs>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_PEAK_base_value, .viewMask = kMask8,
         .caption = "Peak smoothing", .label = "Peak smoothing", .args = rangeFromTableRow(kPeakSmoothing),
         .active = digitalPeak}),
    Fields::kernel<&CompressorTypeSettings::peakBassHz>(
        {.cls = RowClass::Float, .id = PARAM_Singleband2_PEAK_bass_sensitivity, .viewMask = kMask8,
         .caption = "Bass detection", .label = "Peak bass detection", .args = rangeFromTableRow(kBassDetection),
         .active = digitalPeak}),
    Fields::kernel<&CompressorTypeSettings::peakBassPower>(
        {.cls = RowClass::Int, .id = PARAM_Singleband2_PEAK_bass_pow, .viewMask = kMask8,
         .caption = "Smooth Bass power", .label = "Smoothing bass power", .args = rangeFromTableRow(kBassPower),
         .active = digitalPeak}),
};

}  // namespace

RowTable widebandCompressorRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
