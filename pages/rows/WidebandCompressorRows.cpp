// The "Wideband Compressor" page (written as "Singleband Compressor 2"):
// general switches and type, levels, limit, the Adaptive group, attack,
// release, release gate, dynamic attack/release, detection, behaviour,
// non-standard settings and the side chain; then the deprecated "Old
// wideband compressor" page (written as "Singleband Compressor") with its
// normal and RMS styles.
#include "pages/PageBuilders.h"
#include "pages/rows/CompressorRowKit.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;
using namespace compressor_rows;

using Blocks = CompressorBlocks<&PS::widebandAgcSub, &PS::widebandAgc, &PS::compressorType1>;
template <auto Member>
constexpr Binding oldCompressor()
{
    return settingsField<&PS::widebandCompressor, Member>();
}
template <auto Member>
constexpr Binding rmsStyle()
{
    return settingsField<&PS::stftLimiter, Member>();
}

// The compressor type (1 Digital, 2 Analog, 3 Adaptive), the limit type and
// the detection.
double type(const RowContext& c) { return valueOf(c, PARAM_Singleband2_Type12); }
double limitType(const RowContext& c) { return valueOf(c, PARAM_Singleband3_legacy_limiter); }
double detection(const RowContext& c) { return valueOf(c, PARAM_Singleband2_DetectionType); }
bool on(const RowContext& c) { return enabledAndOn(c, PARAM_Singleband2_on); }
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

// The old compressor: usable while the new one is off; its two styles.
bool newCompressorOff(const RowContext& c) { return valueOf(c, PARAM_Singleband2_on) == 0.0; }
bool notOn(const RowContext& c) { return !on(c); }
bool normalStyle(const RowContext& c) { return valueOf(c, PARAM_Singleband_AgcStyle) == 0.0; }
bool rmsStyleOn(const RowContext& c) { return valueOf(c, PARAM_Singleband_AgcStyle) == 1.0; }

constexpr uint32_t kFollows = kActiveFollowsVisibility;
constexpr RowArgs kAdaptiveGate = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = 1, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs adaptiveOffset()
{
    return {.decimals = 1, .minimum = 2, .maximum = 32, .scale = 512, .curve = 1, .reference = 1, .displayScale = 1, .format = "%.1f dB", .highLabel = "off", .highLabelValue = 1024};
}
constexpr RowArgs kAdaptiveSpeed = {.decimals = 2, .minimum = 0, .maximum = 50, .scale = 1024, .curve = 1, .displayScale = 1, .format = "%.2f$ ms"};
constexpr RowArgs kOldSpeedUp = {.decimals = -1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 20, .displayScale = 381735, .format = "%7.5f dB/sec/6 dB"};
constexpr RowArgs kOldSpeedDown = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 10, .displayScale = 37279.5625, .format = "%7.5f dB/sec/6 dB"};

constexpr int32_t kChange = PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change;

constexpr ParameterRow kWidebandCompressorRows[] = {
    sectionRow(SettingsSection::SinglebandCompressor2),
    page(ID_SUBLEVEL_SINGLEBAND2, kMask8, 2, "Wideband Compressor", "Wideband Compressor"),
    heading(ID_OPEN_SINGLE_GEN2, kMask8, "General"),
    settingRow(RowClass::Bool, PARAM_Singleband2_on, "Wideband compressor", "Enabled", "Si2Enab", kSwitchArgs, Blocks::detector<&AgcEngineSubSettings::enabled>()),
    settingRow(RowClass::Bool, PARAM_Singleband2_diff, "Difference", "Difference", "Si2Diff", kCheck, Blocks::detector<&AgcEngineSubSettings::difference>(), nullptr, kFollows),
    settingRow(RowClass::Bool, PARAM_Singleband2_hear, "Hear", "Hear", "Si2Hear", kCheck, constant(0)),
    settingRow(RowClass::Enum, PARAM_Singleband2_Type12, "Compressor type", "Compressor Type", "Sb12",
               {.scale = 20, .list = &compressorTypeAdaptiveOptions, .hasDefault = 1, .defaultValue = 1},
               Blocks::detector<&AgcEngineSubSettings::kind>()),
    heading(ID_OPEN_SINGLEBAND_SPEEDS, kMask8, "Speeds"),
    heading(ID_OPEN_SINGLEBAND_OTHER, kMask8, "Other settings"),
    heading(ID_OPEN_SINGLEBAND3_MORE_COMPATIBILITY, kMask8, "Compatibility settings"),
    heading(ID_OPEN_SINGLEBAND2_QUICKADJUST, kMask8, "Quick adjust"),
    settingRow(RowClass::FloatDb, PARAM_Singleband2_DensityDrive, "Density", "Density", "Si2Dens",
               {.decimals = 1, .minimum = 0.25, .maximum = 4, .scale = 1024, .curve = 2.5, .reference = 1, .displayScale = 1, .format = "%+.1f dB"},
               Blocks::detector<&AgcEngineSubSettings::thresholdTrim>()),
    settingRow(RowClass::Float, PARAM_Singleband2_TotalMultiplier, "Hotter", "Aggressiveness", "Si2Aggr", kHotter,
               Blocks::detector<&AgcEngineSubSettings::releaseDivisor>()),
    shownRow({.cls = RowClass::DisplayTwo, .id = ID_Singleband2_OutBar, .viewMask = kMask8, .caption = "", .args = {.meter = kOutputBars}},
             digitalMeter, kFollowBypass),
    shownRow({.cls = RowClass::DisplayTwo, .id = ID_Singleband_OutBar3, .viewMask = kMask8, .caption = "", .args = {.meter = kOutputBars}},
             otherMeter, kFollowBypass),
    heading(ID_OPEN_Singleband3_SPEEDUP, kMask8, "Compatibility"),
    settingRow(RowClass::Bool, PARAM_Singleband3_allow_SPEEDUP, "Heavy CPU (compatibility)", "Low CPU", "Sb3Fast",
               {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, Blocks::engine<&AgcEngineSettings::lowCpu>(), notAdaptive, kDeprecated),
    settingRow(RowClass::Bool, PARAM_Singleband3_symmetric_release_threshold_autopow2, "Legacy relative release distance", "Fix symmetry behavior", "Sb3SRTA",
               {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, Blocks::engine<&AgcEngineSettings::fixSymmetry>(), analog, kDeprecated),
    heading(ID_OPEN_SINGLE_SPEEDS3, kMask8, "Levels"),
    heading(ID_OPEN_SINGLEBAND3_MORE_THRESHOLD, kMask8, "More threshold settings"),
    settingRow(RowClass::FloatDb, PARAM_Singleband2_amplification, "Drive", "Singleband Drive", "Si2Amp",
               {.decimals = 1, .minimum = 0.5, .maximum = 8, .scale = 100, .curve = 1, .reference = 1, .displayScale = 1, .format = "%+.1f dB"},
               Blocks::detector<&AgcEngineSubSettings::levelScale>()),
    settingRow(RowClass::FloatDb, PARAM_Singleband2_amplification_out, "Output Level", "Output Level", "Si2AmpO",
               {.decimals = 1, .minimum = 0.125, .maximum = 1, .scale = 100, .curve = 1, .reference = 1, .displayScale = 100, .format = "%+.1f dB"},
               Blocks::detector<&AgcEngineSubSettings::bandOutputLevel>()),
    settingRow(RowClass::FloatDb, PARAM_Singleband2_threshold, "Threshold", "Threshold level", "Si2Thre",
               {.decimals = 1, .minimum = 4096, .maximum = 32768, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = 1, .format = "%+.1f dB"},
               Blocks::detector<&AgcEngineSubSettings::threshold>()),
    settingRow(RowClass::FloatDb, PARAM_Singleband3_threshold_stop, "Threshold stop", "Threshold stop level", "Si2ThreS",
               {.decimals = 1, .minimum = 1024, .maximum = 131072, .scale = 524288, .curve = 5, .reference = 32768, .displayScale = 1, .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 1.25},
               Blocks::engine<&AgcEngineSettings::thresholdStop>(), beyondDigital),
    settingRow(RowClass::Float, PARAM_Singleband2_knee, "Knee", "Knee", "Si2Knee", kKnee, Blocks::detector<&AgcEngineSubSettings::knee>()),
    heading(ID_OPEN_SINGLE_LIMIT3, kMask8, "Limit"),
    settingRow(RowClass::Enum, PARAM_Singleband3_legacy_limiter, "Limit type", "Legacy limiter", "S3LEGLIM", kLimitType,
               Blocks::engine<&AgcEngineSettings::limitType>(), beyondDigital),
    settingRow(RowClass::FloatDb, PARAM_Singleband2_clip, "Limiter", "Limit level", "Si2Lim", kLimitLevel,
               Blocks::detector<&AgcEngineSubSettings::limitLevel>(), limitLevelActive),
    settingRow(RowClass::Float, PARAM_Singleband3_limit_speed, "Limit time", "Limit speed", "S3LTIME", kLimitTime,
               Blocks::engine<&AgcEngineSettings::limitTimeMs>(), limitTimeActive),
    settingRow(RowClass::Float, PARAM_Singleband3_limit_speed_right, "Relative limit time to the right", "Limit speed to the future", "S3LIRS",
               {.decimals = 2, .minimum = 1, .maximum = 50, .scale = 1000, .curve = 2, .displayScale = 1, .format = "x %.2f"},
               Blocks::engine<&AgcEngineSettings::limitTimeRight>(), neverActive),
    settingRow(RowClass::Float, PARAM_Singleband2_limiter_attack_distortion, "Limiter distortion", "Limiter attack distortion", "Si2LimD", kLimiterDistortion,
               Blocks::kernel<&CompressorTypeSettings::limiterAttackDistortion>(), digitalLimiter),
    settingRow(RowClass::Float, PARAM_Singleband2_clip_release, "Override limiter release", "Limiter Maximum Release (time to rise 10 dB in ms)", "Si2LimRl",
               kLimiterRelease, Blocks::kernel<&CompressorTypeSettings::clipReleaseMs>(), digitalLimiter),
    settingRow(RowClass::Bool, PARAM_Singleband3_limit_before_compress, "Limit before compress", "Limit before compress", "S3LBC", kCheck,
               Blocks::detector<&AgcEngineSubSettings::limitBeforeCompress>(), limitBeforeCompress),
    withActive(limiting, heading(ID_OPEN_SINGLEBAND3_MORE_LIMITER, kMask8, "More limiter settings")),
    withActive(adaptive, heading(ID_OPEN_SINGLEBAND3A_DYNAMIC_COMPRESSOR, kMask8, "Adaptive")),
    settingRow(RowClass::Enum, PARAM_Singleband3A_ADAPTIVE_peak, "Peak mode", "Adaptive - Peak mode", "S2WowNP",
               {.scale = 16, .list = &adaptivePeakModeOptions}, Blocks::engine<&AgcEngineSettings::adaptivePeakMode>(), adaptive),
    settingRow(RowClass::Enum, PARAM_Singleband3A_ADAPTIVE_square_window, "Window shape", "Adaptive - Square window", "S2WowSW",
               {.scale = 8, .list = &windowShapeOptions}, Blocks::engine<&AgcEngineSettings::windowShape>(), adaptive),
    settingRow(RowClass::Float, PARAM_Singleband3A_ADAPTIVE_window_center_speed, "Window center speed", "Adaptive - Window center speed", "S2WowCW",
               {.decimals = 0, .minimum = 0, .maximum = 0.5, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%"},
               Blocks::engine<&AgcEngineSettings::windowCenterSpeed>(), adaptive),
    settingRow(RowClass::Float, PARAM_Singleband3A_ADAPTIVE_dynamic_release_speed, "Speed up release for dynamic audio", "Adaptive - Dynamic release speed", "S2WowDS",
               {.decimals = 1, .minimum = 0, .maximum = 6, .scale = 100, .curve = 1, .displayScale = 1, .format = "x %.1f"},
               Blocks::engine<&AgcEngineSettings::dynamicReleaseSpeedup>(), adaptive),
    settingRow(RowClass::FloatDb, PARAM_Singleband3A_ADAPTIVE_dynamic_threshold_max_boost, "Make dense audio louder", "Adaptive - Dense audio level adjustment", "S2WowMB",
               {.decimals = 1, .minimum = 1, .maximum = 2, .scale = 32, .curve = 1, .reference = 1, .displayScale = 1, .format = "%.1f dB"},
               Blocks::engine<&AgcEngineSettings::denseBoost>(), adaptive),
    settingRow(RowClass::FloatDb, PARAM_Singleband3A_ADAPTIVE_green_line_gate, "Ravivi the friendly gate", "Adaptive - Ravivi gate", "S2WowGG",
               {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = 1, .format = "%.1f dB"},
               Blocks::engine<&AgcEngineSettings::raviviGate>(), adaptive),
    settingRow(RowClass::FloatDb, PARAM_Singleband3A_ADAPTIVE_green_line_hard_gate, "Dynamic gate freeze", "Adaptive - Green line hard gate", "S2WowGH",
               kAdaptiveGate, Blocks::engine<&AgcEngineSettings::dynGateFreeze>(), adaptive),
    settingRow(RowClass::FloatDb, PARAM_Singleband3A_ADAPTIVE_green_line_soft_gate, "Dynamic gate slowdown", "Adaptive - Green line soft gate", "S2WowGS",
               kAdaptiveGate, Blocks::engine<&AgcEngineSettings::dynGateSlowdown>(), adaptive, 0,
               gateFloor<PARAM_Singleband3A_ADAPTIVE_green_line_hard_gate>),
    settingRow(RowClass::FloatDb, PARAM_Singleband3A_ADAPTIVE_iltellilimit_offset, "Vavazadoruvo", "Adaptive - Vavazadoruvo offset", "S2WowIO",
               adaptiveOffset(), Blocks::engine<&AgcEngineSettings::vavazadoruvoOffset>(), adaptive),
    settingRow(RowClass::Bool, PARAM_Singleband3A_ADAPTIVE_vavazadoruvo_peak, "Vavazadoruvo peak mode", "Adaptive - Vavazadoruvo peak mode", "S2WowIP", kCheck,
               Blocks::engine<&AgcEngineSettings::vavazadoruvoPeakMode>(), adaptive),
    settingRow(RowClass::Float, PARAM_Singleband3A_ADAPTIVE_iltellilimit_speedup, "Vavazadoruvo attack speed", "Adaptive - Vavazadoruvo speed", "S2WowIS",
               kAdaptiveSpeed, Blocks::engine<&AgcEngineSettings::vavazadoruvoSpeed>(), adaptive),
    settingRow(RowClass::FloatDb, PARAM_Singleband3A_ADAPTIVE_limiter, "Limit", "Adaptive - Limiter offset", "S2WowLO",
               adaptiveOffset(), Blocks::engine<&AgcEngineSettings::limitOffset>(), traditionalLimiter),
    settingRow(RowClass::Float, PARAM_Singleband3A_ADAPTIVE_limiter_attack, "Limit attack speed", "Adaptive - Limiter attack speed", "S2WowLA",
               kAdaptiveSpeed, Blocks::engine<&AgcEngineSettings::limitAttackMs>(), traditionalLimiter),
    settingRow(RowClass::Float, PARAM_Singleband3A_ADAPTIVE_limiter_release, "Limit release speed", "Adaptive - Limiter release speed", "S2WowLR",
               {.decimals = 1, .minimum = 0.1, .maximum = 1000, .scale = 65536, .curve = 1, .displayScale = 1, .format = "%.2f$ ms"},
               Blocks::engine<&AgcEngineSettings::limitReleaseMs>(), traditionalLimiter),
    settingRow(RowClass::Float, PARAM_Singleband3A_ADAPTIVE_dynamic_control, "Level detection adjustment speed", "Adaptive - Dynamics detection adjustment speed", "S2WowDC",
               {.decimals = 2, .minimum = 0.25, .maximum = 5, .scale = 1024, .curve = 1, .displayScale = 1, .format = "%.2f$ x"},
               Blocks::engine<&AgcEngineSettings::levelAdjustSpeed>(), adaptive),
    settingRow(RowClass::Float, PARAM_Singleband3A_ADAPTIVE_green_line_s_gap_protection_booster, "Fill gap after loud sounds strength", "Adaptive - S gap filler boost", "S2WowSG",
               {.decimals = 1, .minimum = 0, .maximum = 5, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f$"},
               Blocks::engine<&AgcEngineSettings::gapFillerBoost>(), adaptive),
    settingRow(RowClass::Float, PARAM_Singleband3A_ADAPTIVE_variance_time_sec, "Content transition detection time", "Adaptive - Transition detection time", "S2WowVT",
               {.decimals = 1, .minimum = 1.5, .maximum = 5, .scale = 100, .curve = 1, .displayScale = 1, .format = "Approx. %.2f$ sec"},
               Blocks::engine<&AgcEngineSettings::transitionTime>(), adaptive),
    settingRow(RowClass::Float, PARAM_Singleband3A_ADAPTIVE_double_squared_variances, "Respond faster to new songs (might make S sounds worse)", "Adaptive - Weird squaring", "S2WowVC",
               {.decimals = -1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%", .lowLabel = "off", .lowLabelAt = 0},
               Blocks::engine<&AgcEngineSettings::respondFaster>(), adaptive),
    settingRow(RowClass::Bool, PARAM_Singleband3A_ADAPTIVE_progressiveRelease, "Progressive release", "Adaptive - Progressive release", "S2WowPR", kCheck,
               Blocks::engine<&AgcEngineSettings::progressiveRelease>(), adaptive),
    // Attack.
    heading(ID_OPEN_SINGLE_ATTACK3, kMask8, "Attack"),
    settingRow(RowClass::Float, PARAM_Singleband2_downspeed, "Attack time", "Attack (time to drop 86%% in ms)", "Si2Dwn", kAttackTime,
               Blocks::detector<&AgcEngineSubSettings::attackMs>(), nullptr, 0, fixedDisplay<0.25>),
    settingRow(RowClass::Float, PARAM_Singleband3_attackSpeedThreshold, "Max attack speed", "Max Attack Speed", "S3AThres", kMaxSpeed,
               Blocks::engine<&AgcEngineSettings::maxAttackSpeed>(), analog, 0, speedDisplay<PARAM_Singleband2_downspeed, 7500.0, 0.003>),
    heading(ID_OPEN_SINGLEBAND3_MORE_ATTACK, kMask8, "More attack settings"),
    settingRow(RowClass::Float, PARAM_Singleband3_peak_mode_attack_speedup, "Start attack immediately", "Speedup start of attack", "S3AFasA", kStartAttack,
               Blocks::engine<&AgcEngineSettings::attackStartSpeedup>(), analog),
    settingRow(RowClass::Bool, PARAM_Singleband3_attackResistance_AutoFix, "Auto compensate", "Auto Fix Attack Shape", "S3NSlAuA", kCheck,
               Blocks::engine<&AgcEngineSettings::autoFixAttackShape>(), analog, kDeprecated),
    settingRow(RowClass::Float, PARAM_Singleband3_attackResistance, "Attack Shape", "Attack Shape", "S3NSlowA", kShape,
               Blocks::engine<&AgcEngineSettings::attackShape>(), analog, 0,
               shapeDisplay<PARAM_Singleband3_attackResistance_AutoFix, &PS::widebandAgc, true>),
    settingRow(RowClass::Float, PARAM_Singleband3_attackSpeedLetThrough, "Exceed Max Attack Speed", "Attack Oil Temperature Effect", "S3ASlow", kExceed,
               Blocks::engine<&AgcEngineSettings::exceedAttackPercent>(), attackExceed),
    settingRow(RowClass::Float, PARAM_Singleband3_attack_oil_temperature_rise_speed, "Exceed Attack Rise", "Attack Oil Temperature Rise Speed", "S3ATSpd", kExceedRise,
               Blocks::engine<&AgcEngineSettings::attackRiseSpeed>(), attackExceed),
    settingRow(RowClass::Float, PARAM_Singleband2_attack_gamma, "Attack Gamma", "Attack Gamma", "Si2AtGa", kAttackGamma,
               Blocks::kernel<&CompressorTypeSettings::attackGamma>(), digital),
    settingRow(RowClass::Bool, PARAM_Singleband2_attack_compatibility_mode, "7.31 Attack compatibility", "Attack compatibility mode", "Si2AtCo", kCheck,
               constant(0), digital, kUntranslated | kNoSettingsEntry),
    // Release.
    heading(ID_OPEN_SINGLE_RELEASE3, kMask8, "Release"),
    settingRow(RowClass::Float, PARAM_Singleband2_upspeed, "Release time", "Release (time to rise 10 dB in ms)", "Si2Ups", kReleaseTime,
               Blocks::detector<&AgcEngineSubSettings::releaseMs>(), nullptr, 0, releaseTimeDisplay<PARAM_Singleband2_TotalMultiplier>),
    settingRow(RowClass::Float, PARAM_Singleband3_releaseSpeedThreshold, "Max release speed", "Max Release Speed", "S3RThres", kMaxSpeed,
               Blocks::engine<&AgcEngineSettings::maxReleaseSpeed>(), analog, 0, speedDisplay<PARAM_Singleband2_upspeed, 1260.0, 0.0018>),
    heading(ID_OPEN_SINGLEBAND3_MORE_RELEASE, kMask8, "More release settings"),
    settingRow(RowClass::Bool, PARAM_Singleband3_releaseResistance_AutoFix, "Auto compensate", "Auto Fix Release Shape", "S3NSlAuR", kCheck,
               Blocks::engine<&AgcEngineSettings::autoFixReleaseShape>(), analog, kDeprecated),
    settingRow(RowClass::Float, PARAM_Singleband3_releaseResistance, "Release Shape", "Release Shape", "S3NSlowR", kShape,
               Blocks::engine<&AgcEngineSettings::releaseShape>(), analog, 0,
               shapeDisplay<PARAM_Singleband3_releaseResistance_AutoFix, &PS::widebandAgc, false>),
    settingRow(RowClass::Float, PARAM_Singleband3_releaseSpeedLetThrough, "Exceed Max Release Speed", "Release Oil Temperature Effect", "S3RSlow", kExceed,
               Blocks::engine<&AgcEngineSettings::exceedReleasePercent>(), releaseExceed),
    settingRow(RowClass::Float, PARAM_Singleband3_release_oil_temperature_rise_speed, "Exceed Release Rise", "Release Oil Temperature Rise Speed", "S3RTSpd", kExceedRise,
               Blocks::engine<&AgcEngineSettings::releaseRiseSpeed>(), releaseExceed),
    settingRow(RowClass::Float, PARAM_Singleband3_nonlinearRelease, "Exponential Release", "Exponential Release", "S3RNonL", kExponentialRelease,
               Blocks::engine<&AgcEngineSettings::exponentialRelease>(), beyondDigital),
    settingRow(RowClass::Float, PARAM_Singleband2_brake, "Release hold", "Soft release start", "Si2Brak", kReleaseHold,
               Blocks::kernel<&CompressorTypeSettings::releaseHoldMs>(), digital, 0, releaseHoldDisplay<PARAM_Singleband2_TotalMultiplier>),
    settingRow(RowClass::Float, PARAM_Singleband2_release_gamma, "Release Gamma", "Release Gamma", "Si2RlGa", kReleaseGamma,
               Blocks::kernel<&CompressorTypeSettings::releaseGamma>(), digital),
    settingRow(RowClass::Float, PARAM_Singleband2_up_travel_factor, "Release Inertia", "Inertia", "Si2UpTr", kInertia,
               Blocks::kernel<&CompressorTypeSettings::releaseInertia>(), digital),
    settingRow(RowClass::Float, PARAM_Singleband2_continuous_release, "Continuous Release", "Gass mode", "Si2Spri", kPercent,
               Blocks::kernel<&CompressorTypeSettings::continuousRelease>(), digital),
    // Release gate.
    heading(ID_OPEN_SINGLE_GATE3, kMask8, "Release Gate"),
    heading(ID_OPEN_SINGLE_GATE4, kMask8, "Hold"),
    withActive(notAdaptive, heading(ID_OPEN_SINGLEBAND3_GATE_SPEED, kMask8, "More gate settings")),
    settingRow(RowClass::Bool, PARAM_Singleband3_max_gate_speed, "Auto gate speed", "Release Gate Speed follow RMS", "Si2GSpM", kCheckStartingOff,
               Blocks::engine<&AgcEngineSettings::gateSpeedFollowsRms>(), neverActive),
    settingRow(RowClass::Float, PARAM_Singleband3_gate_speed, "Gate speed", "Release Gate Speed", "Si2GSpd", kGateSpeed,
               Blocks::engine<&AgcEngineSettings::gateSpeed>(), neverActive),
    settingRow(RowClass::FloatDb, PARAM_Singleband3_gate_threshold_hard, "Input gate freeze", "Release Gate Stop", "Si2GStp", gateLevel(33554432),
               Blocks::engine<&AgcEngineSettings::gateFreeze>(), beyondDigital),
    settingRow(RowClass::FloatDb, PARAM_Singleband2_gate, "Input gate slowdown", "Gate level", "Si2Gat", gateLevel(33554432),
               Blocks::detector<&AgcEngineSubSettings::gateLevel>(), nullptr, 0, gateFloor<PARAM_Singleband3_gate_threshold_hard>),
    // Dynamic attack/release.
    withActive(analog, heading(ID_OPEN_SINGLE3_DYNAMIC, kMask8, "Dynamic attack/release")),
    withActive(analog, heading(ID_OPEN_SINGLEBAND3_MORE_DYNAMIC, kMask8, "More dynamic attack/release settings")),
    withActive(analog, heading(ID_OPEN_SINGLEBAND3_MORE_DYNAMIC_SLOWER, kMask8, "When moving slower")),
    withActive(analog, heading(ID_OPEN_SINGLEBAND3_MORE_DYNAMIC_FASTER, kMask8, "When moving faster")),
    settingRow(RowClass::Float, kChange, "Max dynamic adjustment", "Maximum dynamic attack/release speed adjustment", "S3ADwnDy",
               {.decimals = 2, .minimum = 1, .maximum = 10, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.2fx", .lowLabel = "off", .lowLabelAt = 1},
               Blocks::engine<&AgcEngineSettings::maxDynamicAdjust>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband3_dynamicattackrelease_dynamic_threshold_fast, "Reduce fast movements",
               "Dynamic attack/release speed prefer slow moving", "S3ADF", kMovements, Blocks::engine<&AgcEngineSettings::reduceFastMoves>(), dynamicAnalog),
    settingRow(RowClass::Float, PARAM_Singleband3_dynamicattackrelease_dynamic_threshold_slow, "Reduce slow movements",
               "Dynamic attack/release speed dislike slow moving", "S3ADS", kMovements, Blocks::engine<&AgcEngineSettings::reduceSlowMoves>(), dynamicAnalog, 0,
               takeDynamicChanges<kChange, PARAM_Singleband2_downspeed, PARAM_Singleband2_upspeed>),
    settingRow(RowClass::Float, PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_fast, "Max speedup",
               "Override relative attack/release speedup", "S32ARF", kMaxSpeedup, Blocks::engine<&AgcEngineSettings::maxSpeedup>(), dynamicAnalog, 0,
               linkDynamicSlider<PARAM_Singleband2_downspeed, PARAM_Singleband2_upspeed, kChange, true>),
    settingRow(RowClass::Float, PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_slow, "Max slowdown",
               "Override relative attack/release slowdown", "S3ARS", kMaxSlowdown, Blocks::engine<&AgcEngineSettings::maxSlowdown>(), dynamicAnalog, 0,
               linkDynamicSlider<PARAM_Singleband2_downspeed, PARAM_Singleband2_upspeed, kChange, false>),
    settingRow(RowClass::Bool, PARAM_Singleband3_dynamicattackrelease_immediate_attack, "Use fast speed for attack",
               "Override fast attack for relative attack/release", "S3GSpI", kCheck, Blocks::engine<&AgcEngineSettings::fastSpeedForAttack>(), dynamicAnalog),
    // Detection and behaviour.
    withActive(notAdaptive, heading(ID_OPEN_SINGLE_FEEDBACK3, kMask8, "Detection")),
    withActive(adaptive, heading(ID_OPEN_SINGLE_ADAPTIVE_DETECTION, kMask8, "Detection")),
    heading(ID_OPEN_SINGLE2_MORE_DETECTION, kMask8, "More detection settings"),
    heading(ID_OPEN_SINGLE2_MORE_BEHAVIOR, kMask8, "More behavior settings"),
    settingRow(RowClass::Enum, PARAM_Singleband2_DetectionType, "Detection type", "Detection type", "Si2Dete", kDetection,
               Blocks::detector<&AgcEngineSubSettings::detectionType>(), notAdaptive, 0, digitalDetectionListFor1<PARAM_Singleband2_Type12>),
    settingRow(RowClass::Float, PARAM_Singleband3_peak_mode, "Peak mode", "Peak mode", "S3Peak", kPeakMode,
               Blocks::engine<&AgcEngineSettings::peakMode>(), analogPeakMode),
    settingRow(RowClass::Bool, PARAM_Singleband2_itu1770_bass, "ITU-BS.1770 Bass", "ITU-BS.1770 Bass", "Si2B177B", kCheck,
               Blocks::detector<&AgcEngineSubSettings::bs1770Bass>()),
    settingRow(RowClass::Bool, PARAM_Singleband2_itu1770_head, "ITU-BS.1770 Head", "ITU-BS.1770 Head", "Si2B177H", kCheck,
               Blocks::detector<&AgcEngineSubSettings::bs1770Head>()),
    settingRow(RowClass::Bool, PARAM_Singleband3_feedback_pow2, "Feedback\xC2\xB2", "Feedback^2", "Si2FB2", kCheckStartingOff,
               Blocks::engine<&AgcEngineSettings::feedbackSquared>(), analog),
    settingRow(RowClass::Float, PARAM_Singleband2_feedback, "Feedback", "Feedback", "Si2FB", kPercent,
               Blocks::detector<&AgcEngineSubSettings::feedback>(), adaptive),
    settingRow(RowClass::Float, PARAM_Singleband3_lookahead, "Lookahead", "Lookahead (ms)", "S3Ahead", kLookaheadAnalog,
               Blocks::engine<&AgcEngineSettings::lookaheadMs>(), beyondDigital),
    settingRow(RowClass::Float, PARAM_Singleband2_lookahead, "Look-ahead", "Look-ahead time", "Si2Look", kLookaheadDigital,
               Blocks::kernel<&CompressorTypeSettings::lookaheadMs>(), digital),
    settingRow(RowClass::Int, PARAM_Singleband3_rms_size, "RMS size", "RMS size (ms)", "Si2RMSsi", kRmsSize,
               Blocks::engine<&AgcEngineSettings::rmsSizeMs>(), neverActive),
    heading(ID_OPEN_SINGLE_RATIO4, kMask8, "Ratio"),
    heading(ID_OPEN_SINGLE_RATIO3, kMask8, "Behavior"),
    heading(ID_OPEN_SINGLE_CHANNELS, kMask8, "Channels"),
    settingRow(RowClass::FloatRev, PARAM_Singleband2_ratio, "Ratio", "Ratio", "Si2Rat", kRatio, Blocks::detector<&AgcEngineSubSettings::ratio>()),
    settingRow(RowClass::Bool, PARAM_Singleband3_ratio_progressive, "Progressive ratio", "Ratio progressive", "Si2RatPr", kCheck,
               Blocks::engine<&AgcEngineSettings::ratioProgressive>(), neverActive),
    settingRow(RowClass::Bool, PARAM_Singleband3_ratio_progressive_UPDATED, "Progressive ratio __UPDATED__", "Ratio progressive __UPDATED__", "Si2RarUp",
               kCheckStartingOff, Blocks::engine<&AgcEngineSettings::ratioProgressiveUpdated>(), neverActive),
    settingRow(RowClass::FloatRev, PARAM_Singleband3_ratio_max, "Max Ratio", "Ratio Max", "Si2RatM", kRatioMax,
               Blocks::engine<&AgcEngineSettings::ratioMax>(), beyondDigital),
    settingRow(RowClass::Float, PARAM_Singleband3_ratio_max_at, "Max ratio at", "Ratio max position", "Si2RatMA", kRatioMaxAt,
               Blocks::engine<&AgcEngineSettings::ratioMaxPosition>(), neverActive),
    settingRow(RowClass::FloatDb, PARAM_Singleband3_max_release_speedup, "Relative release distance", "Symmetry: Relative release distance", "Si2MRS",
               kReleaseDistance, Blocks::engine<&AgcEngineSettings::relativeReleaseDistance>(), symmetricalBeyondDigital),
    settingRow(RowClass::Float, PARAM_Singleband3_covfefe, "Big release acceleration", "RMS^2 release compensation", "S3Covfef",
               kReleaseCompensation, Blocks::engine<&AgcEngineSettings::releaseCompensation>(), analogRealRms),
    settingRow(RowClass::Float, PARAM_Singleband3_rms_allow_fast_s_db_band0, "Sudden attack slowdown threshold", "RMS^2 attack slowdown above", "Si2AS",
               kAttackSlowdown, Blocks::engine<&AgcEngineSettings::attackSlowdownAbove>(), analogRealRms),
    heading(ID_OPEN_SINGLEBAND3_WINDOW, kMask8, "Window"),
    settingRow(RowClass::Float, PARAM_Singleband3_window, "Window", "Window", "Si2Win", kWindow,
               Blocks::detector<&AgcEngineSubSettings::window>(), beyondDigital),
    settingRow(RowClass::Float, PARAM_Singleband2_channel_separation, "Channel separation", "Channel separation", "Si2ChSe",
               {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%", .highLabel = "max", .highLabelValue = 1},
               Blocks::detector<&AgcEngineSubSettings::channelSeparation>()),
    settingRow(RowClass::Float, PARAM_Singleband3_channel_linking, "Channel linking", "Channel linking", "S3ChLi", kChannelLinking,
               Blocks::engine<&AgcEngineSettings::channelLinking>(), beyondDigital),
    settingRow(RowClass::Float, PARAM_Singleband3_keep_sum_of_channels_constant, "Constant sum", "Keep sum of channels constant", "S3ChCons",
               {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%", .highLabel = "max", .lowLabel = "off", .lowLabelAt = 0, .highLabelValue = 1},
               Blocks::engine<&AgcEngineSettings::constantSum>(), constantSumActive),
    settingRow(RowClass::Float, PARAM_Singleband3_lowpass_filter_start, "Lowpass below", "Lowpass Filter frequency", "S3LPFS", kLowpass,
               Blocks::engine<&AgcEngineSettings::lowpassBelowHz>(), beyondDigital),
    // Non-standard attack, release and tweaks (Digital).
    withActive(digital, heading(ID_OPEN_SINGLE_NONSTANDARDATTACK, kMask8, "Non-standard attack")),
    settingRow(RowClass::Bool, PARAM_Singleband2_fast_attack_on, "Loud burst protection", "Fast Attack enabled", "Si2FAOn", kCheck,
               Blocks::kernel<&CompressorTypeSettings::fastAttackOn>(), digital),
    settingRow(RowClass::Float, PARAM_Singleband2_fast_attack_ratio, "Level difference", "Fast Attack Ratio", "Si2FARat", kBurstRatio,
               Blocks::kernel<&CompressorTypeSettings::fastAttackRatio>(), burstActive),
    settingRow(RowClass::FloatDb, PARAM_Singleband2_fast_enable_minimum_drop, "Minimum drop", "Loud burst minimum drop band 10", "Si2FMin", kMinimumDrop,
               Blocks::kernel<&CompressorTypeSettings::fastMinimumDrop>(), burstActive),
    settingRow(RowClass::Float, PARAM_Singleband2_fast_attack_faster, "Fast Attack", "Fast Attack", "Si2FAttF", fastAttack("%.2f ms"),
               Blocks::kernel<&CompressorTypeSettings::fastAttackMs>(), burstActive),
    settingRow(RowClass::Float, PARAM_Singleband2_fast_release_faster, "Release speedup", "Fast Release speedup", "Si2FRelF", kFastRelease,
               Blocks::kernel<&CompressorTypeSettings::fastReleaseSpeedup>(), burstActive),
    withActive(digital, heading(ID_OPEN_SINGLE_SPEEDS2A, kMask8, "Non-standard release")),
    settingRow(RowClass::Float, PARAM_Singleband2_dynamic_rise, "Dynamic release", "Dynamic release speed", "Si2DyRi", kDynamicRelease,
               Blocks::kernel<&CompressorTypeSettings::releaseCurveWeight>(), digital),
    settingRow(RowClass::Float, PARAM_Singleband2_constant_to_1, "Dynamic release to 0 dB", "Dynamic release to 0 dB", "Si2Cons1", kDynamicRelease,
               Blocks::kernel<&CompressorTypeSettings::releaseTargetBlend>(), digital),
    heading(ID_OPEN_SINGLE_TRADITIONAL, kMask8, "Non-standard tweaks"),
    settingRow(RowClass::Float, PARAM_Singleband2_RMS_block_size, "RMS block size", "RMS block size", "Si2RmsBS", kRmsBlock, constant(10.0), digitalRms),
    settingRow(RowClass::Float, PARAM_Singleband2_PEAK_base_value, "Peak smoothing", "Peak smoothing", "Si2PkBV", kPeakSmoothing, constant(1.0), digitalPeak),
    settingRow(RowClass::Float, PARAM_Singleband2_PEAK_bass_sensitivity, "Bass detection", "Peak bass detection", "Si2PkBS", kBassDetection, constant(100.0), digitalPeak),
    settingRow(RowClass::Int, PARAM_Singleband2_PEAK_bass_pow, "Smooth Bass power", "Smoothing bass power", "Si2PkBP", kBassPower, constant(0), digitalPeak),
    // Side chain.
    page(ID_SUBLEVEL_SINGLEBAND2_SIDECHAIN, kMask8, 3, nullptr, "Side chain"),
    heading(ID_OPEN_SINGLE2_SIDECHAIN, kMask8, "Side chain"),
    settingRow(RowClass::Bool, PARAM_Singleband2_peq_on, "Configurable sidechain", "Peq On", "Si2PeqOn", kCheck,
               Blocks::detector<&AgcEngineSubSettings::sidechainEqOn>()),
    {.cls = RowClass::Peq, .id = PARAM_Singleband2_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ", .key = "Si2PEQ",
     .args = {.curveRecord = &Blocks::sideChainCurve}, .flags = kFollowBypass},
    // The old wideband compressor.
    sectionRow(SettingsSection::SinglebandCompressor),
    withActive(newCompressorOff, withFlags(kDeprecated, page(ID_SUBLEVEL_SINGLEBAND, kMask8, 3, nullptr, "Old wideband compressor"))),
    heading(ID_OPEN_SINGLE_GEN, kMask8, "General (DEPRECATED)"),
    settingRow(RowClass::Bool, PARAM_Singleband_on, "Old wideband compressor", "Enabled", "SiEnab", kSwitchArgs,
               oldCompressor<&WidebandCompressorSettings::enabled>(), newCompressorOff, kDeprecated),
    settingRow(RowClass::Bool, PARAM_Singleband_diff, "Difference", "Difference", "SiDiff", kCheck,
               oldCompressor<&WidebandCompressorSettings::difference>(), nullptr, kFollows),
    heading(ID_OPEN_SINGLE_STYLE, kMask8, "Style settings"),
    settingRow(RowClass::Bool, PARAM_Singleband_AgcStyle, "RMS style", "AGC RMS style Enabled", "SiAgc", kCheck,
               processorField<&ProcessorFields::widebandAgcStyle>()),
    heading(ID_OPEN_SINGLE_AMP, kMask8, "Amplification"),
    shownRow({.cls = RowClass::DisplayTwo, .id = ID_Singleband_OutBar2, .viewMask = kMask8, .caption = "",
              .args = {.meter = {.style = 1, .range = -12, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0, .byteB = 0, .colour = 11}}},
             notOn, kFollowBypass),
    withActive(normalStyle, heading(ID_OPEN_SINGLE_SPEEDS, kMask8, "Normal style settings")),
    settingRow(RowClass::Float, PARAM_Singleband_compr_maxvol, "Maximum volume", "Maximum volume", "SiMaxVol",
               {.decimals = 2, .minimum = 0, .maximum = 10, .scale = 20, .curve = 1, .displayScale = 1, .format = "%.2f"},
               oldCompressor<&WidebandCompressorSettings::maximumVolume>(), normalStyle),
    settingRow(RowClass::Float, PARAM_Singleband_compr_upspeed, "Upspeed", "Attack speed", "SiUpSp", kOldSpeedUp,
               oldCompressor<&WidebandCompressorSettings::upSpeed>(), normalStyle),
    settingRow(RowClass::Float, PARAM_Singleband_compr_downspeed, "Downspeed", "Decay speed", "SiDownSp", kOldSpeedDown,
               oldCompressor<&WidebandCompressorSettings::downSpeed>(), normalStyle),
    settingRow(RowClass::Float, PARAM_Singleband_compr_limiter, "Compress/Limit", "Above Top Limiter", "SiCoLi",
               {.decimals = 2, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 1, .format = "%4.2f"},
               oldCompressor<&WidebandCompressorSettings::limiterAmount>(), normalStyle),
    withActive(rmsStyleOn, heading(ID_OPEN_SINGLE_AGCSPEEDS, kMask8, "AGC style settings")),
    settingRow(RowClass::FloatDb, PARAM_Singleband_AgcStyle_target_level, "RMS style target level", "AGC RMS style Target RMS level", "SiAgMaxV",
               {.decimals = 0, .minimum = 0, .maximum = 100000, .scale = 200000, .curve = 2, .reference = 87100, .displayScale = 1, .format = "%.2f dB"},
               rmsStyle<&StftLimiterModuleSettings::targetLevel>(), rmsStyleOn),
    settingRow(RowClass::Float, PARAM_singlebandFinalAgc_compr_upspeed, "RMS style upspeed", "AGC RMS style Attack speed", "SiAgUpSp", kOldSpeedUp,
               rmsStyle<&StftLimiterModuleSettings::upSpeed>(), rmsStyleOn),
    settingRow(RowClass::Float, PARAM_singlebandFinalAgc_compr_downspeed, "RMS style downspeed", "AGC RMS style Decay speed", "SiAgDnSp", kOldSpeedDown,
               rmsStyle<&StftLimiterModuleSettings::downSpeed>(), rmsStyleOn),
    settingRow(RowClass::Float, PARAM_Singleband_AgcStyle_remove_remaining_peaks_above, "RMS style remove remaining peaks above",
               "AGC RMS style Remove remaining peaks above", "SiRmPA1",
               {.decimals = 0, .minimum = 1, .maximum = 5, .scale = 10, .curve = 1, .displayScale = 100, .format = "%3.f%%"},
               rmsStyle<&StftLimiterModuleSettings::removePeaksAbove>(), rmsStyleOn),
};

}  // namespace

RowTable widebandCompressorRows()
{
    return rowTable(kWidebandCompressorRows);
}

}  // namespace velorin
