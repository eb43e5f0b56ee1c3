// The stereo pages: the "Stereo" page with the master switches and the
// goniometers, "Stereo Boost", "Stereo Image", "Stereo Delay", the L-R
// "Stereo Reverb" with its room description and post-filter equalizer, and
// "Fake Stereo" (written as "Channel Delay"); the processing pages end with
// the goniometer of the processed stereo image, in the "Stereo" section.
#include <cstdio>

#include "pages/PageBuilders.h"
#include "pages/rows/CompressorRowKit.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;
using namespace compressor_rows;

// The stereo image and boost switches: the second stereo processor record.
template <auto Member>
auto* stereoImageAt(const RowContext& c)
{
    using Result = decltype(&(c.sources.settings->stereo[1].*Member));
    return c.sources.settings != nullptr ? &(c.sources.settings->stereo[1].*Member) : static_cast<Result>(nullptr);
}
template <auto Member>
constexpr Binding stereoImage()
{
    return field<&stereoImageAt<Member>>();
}
template <auto Member>
constexpr Binding stereoBoost()
{
    return settingsField<&PS::oldMultiband, Member>();
}
template <auto Member>
constexpr Binding stereoDelay()
{
    return settingsField<&PS::stereoDelay, Member>();
}
template <auto Member>
constexpr Binding reverb()
{
    return settingsField<&PS::stereoReverb, Member>();
}
// Axis `Axis` (x, y, z) of one of the reverb's position triples.
template <float (StereoReverbSettings::*Triple)[3], int Axis>
float* reverbAxisAt(const RowContext& c)
{
    return c.sources.settings != nullptr ? &(c.sources.settings->stereoReverb.*Triple)[Axis] : nullptr;
}
template <float (StereoReverbSettings::*Triple)[3], int Axis>
constexpr Binding reverbAxis()
{
    return field<&reverbAxisAt<Triple, Axis>>();
}

// The reverb's post-filter equalizer (its own equalizer block).
ParametricEq* reverbEqCurve(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->equalizer3.eq : nullptr;
}

// The reverb type read without the enabled test: 1 is a plate.
bool notPlate(const RowContext& c) { return valueOf(c, PARAM_StereoReverb_plate) != 1.0; }
bool flipActive(const RowContext& c) { return isBetweenLabels(c, PARAM_StereoDelay_Delay); }

// "Room, X x Y x Z meters", "Plate, X x Y meters" or "Error".
const char* roomDescription(const RowContext& c)
{
    static char text[64];
    const double x = valueOf(c, PARAM_StereoReverb_size_room_x);
    const double y = valueOf(c, PARAM_StereoReverb_size_room_y);
    const double z = valueOf(c, PARAM_StereoReverb_size_room_z);
    const double type = valueOf(c, PARAM_StereoReverb_plate);
    if (type == 0.0)
        std::snprintf(text, 63, "Room, %.1f x %.1f x %.1f meters", x, y, z);
    else if (type == 1.0)
        std::snprintf(text, 63, "Plate, %.1f x %.1f meters", x, y);
    else
        std::snprintf(text, 63, "Error");
    text[63] = '\0';
    return text;
}

constexpr uint32_t kFollows = kActiveFollowsVisibility;
constexpr RowArgs kPercentOfRoom = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.1f %%"};
constexpr RowArgs kRoomSize = {.decimals = 2, .minimum = 0.5, .maximum = 50, .scale = 1000, .curve = 1, .displayScale = 1, .format = "%.2f m"};
constexpr RowArgs kWidth = {.decimals = 0, .minimum = 0, .maximum = 8, .scale = 25, .curve = 1, .displayScale = 100, .format = "%4.f%%"};
constexpr RowArgs frequencyRange(double minimum, double maximum)
{
    return {.decimals = 0, .minimum = minimum, .maximum = maximum, .scale = 192000, .curve = 1, .displayScale = 1, .format = "%.0f Hz"};
}
constexpr RowArgs speed(double minimum, double maximum, double curve, int32_t decimals, const char* format)
{
    return {.decimals = decimals, .minimum = minimum, .maximum = maximum, .scale = 1, .curve = curve, .displayScale = 1, .format = format};
}
constexpr RowArgs kEqGain = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.2f dB"};
constexpr RowArgs kEqFrequency = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2, .displayScale = 1, .format = "%.0f Hz"};
constexpr RowArgs kEqQ = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2, .displayScale = 1, .format = "%.2f"};

// The single meters of the stereo measurements.
constexpr MeterArgs meter(int32_t colour)
{
    return {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 1, .byteB = 1, .colour = colour, .intValue = -1, .byteC = 0};
}
constexpr ParameterRow meterRow(int32_t id, int32_t colour, uint32_t flags)
{
    ParameterRow row;
    row.cls = RowClass::DisplayOne;
    row.id = id;
    row.viewMask = kMask8;
    row.caption = "";
    row.args.meter = meter(colour);
    row.flags = flags;
    return row;
}
constexpr ParameterRow goniometer(int32_t id, GraphSource rings, uint32_t flags = 0)
{
    ParameterRow row;
    row.cls = RowClass::Gonio;
    row.id = id;
    row.viewMask = kMask8;
    row.args.graph = rings;
    row.flags = flags;
    return row;
}

constexpr ParameterRow kStereoRows[] = {
    sectionRow(SettingsSection::Stereo),
    page(ID_SUBLEVEL_STEREO, kMask8, 1, "Stereo", "Stereo"),
    withFlags(kFollows, heading(ID_OPEN_PAGE_AGC_STEREO, kMask8, "AGC stereo effects")),
    settingRow(RowClass::Bool, PARAM_StereoEnabled, "Stereo enhancements", "Enabled", "StEnable", kSwitchArgs, constant(1), nullptr, kNoSettingsEntry),
    heading(ID_OPEN_STEREO_ALL, kMask8, "Stereo"),
    settingRow(RowClass::Bool, PARAM_AllStereo_Enabled, "Stereo enhancements", "Enabled", "StEnablA",
               {.style = kSwitch, .hasDefault = 1, .defaultValue = 1}, processorField<&ProcessorFields::allStereo>(), nullptr,
               kNoSettingsEntry),
    heading(ID_OPEN_GONIO1, kMask8, "Original stereo"),
    goniometer(OUTPUT_GONIO1, GraphSource::OriginalStereoRings),
    heading(ID_OPEN_STEREO_AZIMUTHOVERVIEW, kMask8, "Azimuth"),
    heading(ID_OPEN_STEREO_BOOST_SHORT, kMask8, "Boost"),
    heading(ID_OPEN_STEREO_IMAGEOVERVIEW_SHORT, kMask8, "Stereo phase and width"),
    heading(ID_OPEN_STEREO_DELAY_SHORT, kMask8, "Delay"),
    sectionRow(SettingsSection::StereoDelay),
    sectionRow(SettingsSection::Stereo),
    heading(ID_OPEN_GONIO2, kMask8, "Stereo after repair"),
    goniometer(OUTPUT_GONIO2, GraphSource::RepairedStereoRings, kFollowBypass),
    sectionRow(SettingsSection::Stereo),
    // Stereo Boost.
    page(ID_SUBLEVEL_STEREO_BOOST, kMask8, 2, "Stereo Boost", "Stereo Boost"),
    heading(ID_OPEN_STEREO_BOOST, kMask8, "Stereo Boost"),
    settingRow(RowClass::Bool, PARAM_StereoBoost_Enabled, "Multiband Stereo Enhancer", "Stereo Boost Enabled", "StBoosEn", kSwitchArgs,
               stereoImage<&StereoProcessorSettings::boostEnabled>()),
    settingRow(RowClass::Bool, PARAM_StereoBoost_ExcessiveReverbProtection_Enabled, "Protect against excessive reverb",
               "Stereo Boost Excessive Reverb Protection Enabled", "StBoRevb", kCheck, settingsField<&PS::reverbProtection, &ReverbProtectionSettings::enabled>()),
    settingRow(RowClass::Bool, PARAM_StereoBoost_NotBelowOriginal, "Never reduce stereo level below original",
               "Stereo Boost - Never reduce below original level", "StBoAbov", kCheck, stereoBoost<&OldMultibandSettings::stereoNotBelowOriginal>()),
    settingRow(RowClass::Float, PARAM_StereoBoost_Strength, "Effect strength", "Stereo Boost strength", "StBoStr",
               {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f"},
               stereoBoost<&OldMultibandSettings::stereoStrength>()),
    settingRow(RowClass::Float, PARAM_StereoBoost_MaxIncrease, "Maximum increase", "Stereo Boost maximum amplification", "StBoMxIn",
               {.decimals = 2, .minimum = 0, .maximum = 10, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.2fx"},
               stereoBoost<&OldMultibandSettings::stereoMaxIncrease>()),
    settingRow(RowClass::Float, PARAM_StereoBoost_Multiply, "Reduce resulting stereo to", "Stereo Boost multiplier", "StBoMul",
               {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.f%%"},
               stereoBoost<&OldMultibandSettings::stereoMultiply>()),
    meterRow(ID_StereoBoost_Output, 7, kFollowBypass | kFollows),
    meterRow(ID_StereoBoost_Output_IN, 7, kFollowBypass),
    meterRow(ID_StereoBoost_Output_OUT, 7, kFollowBypass),
    // Stereo Image.
    page(ID_SUBLEVEL_STEREO_IMAGE, kMask8, 2, "Stereo Image", "Stereo Image"),
    heading(ID_SUBLEVEL_STEREO_REPAIR, kMask8, "Stereo phase repair filters"),
    heading(ID_OPEN_STEREO_IMAGE, kMask8, "Stereo Image"),
    settingRow(RowClass::Bool, PARAM_StereoImage_Enabled, "Stereo Image enabled", "Stereo Image Enabled", "StImagEn", kSwitchArgs,
               stereoImage<&StereoProcessorSettings::enabled>()),
    settingRow(RowClass::Bool, PARAM_StereoDiff, "Stereo Image Difference", "Stereo Image Difference", "StImDiff", kCheck,
               stereoImage<&StereoProcessorSettings::difference>(), nullptr, kFollows),
    heading(ID_STEREOIMAGE_BASS, kMask8, "Bass"),
    heading(ID_STEREOIMAGE_PHASESHIFT, kMask8, "Phase shift"),
    heading(ID_STEREOIMAGE_DYNAMIC, kMask8, "Dynamic effects"),
    heading(ID_STEREOIMAGE_LIMIT, kMask8, "Limit phase differences"),
    heading(ID_STEREOIMAGE_RESULT, kMask8, "Result"),
    settingRow(RowClass::Bool, PARAM_StereoCenterBass, "Center bass", "Center bass", "StImCBas", kCheck,
               stereoImage<&StereoProcessorSettings::centerBass>()),
    settingRow(RowClass::Float, PARAM_StereoPhaseShift, "Phase shift", "Extra phase shift", "StImPhas",
               {.decimals = 0, .minimum = -1, .maximum = 1, .scale = 2, .curve = 1, .displayScale = 180, .format = "%+4.f deg"},
               stereoImage<&StereoProcessorSettings::phaseShift>()),
    settingRow(RowClass::Float, PARAM_StereoPhaseAmplifier, "Image phase amplifier", "Image phase amplifier", "StImWidt", kWidth,
               stereoImage<&StereoProcessorSettings::phaseMultiplier>()),
    meterRow(ID_StereoImage_PhaseOutput, 8, kFollowBypass | kFollows),
    meterRow(ID_StereoImage_PhaseOutput_IN, 8, kFollowBypass),
    meterRow(ID_StereoImage_PhaseOutput_OUT, 8, kFollowBypass),
    settingRow(RowClass::Float, PARAM_StereoPhaseWidth, "Image width amplifier", "Image width amplifier", "StImSepa", kWidth,
               stereoImage<&StereoProcessorSettings::separationMultiplier>()),
    meterRow(ID_StereoImage_WidthOutput, 8, kFollowBypass | kFollows),
    meterRow(ID_StereoImage_WidthOutput_IN, 8, kFollowBypass),
    meterRow(ID_StereoImage_WidthOutput_OUT, 8, kFollowBypass),
    settingRow(RowClass::Float, PARAM_StereoPhaseMaxStrength, "Image phase amplifier maximum separation strength",
               "Image phase amplifier maximum separation strength (new)", "StImMxPh",
               {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%4.f%%"},
               constant(0.0), nullptr, kNoSettingsEntry),
    settingRow(RowClass::Float, PARAM_StereoPhaseMaxAngle, "Limit phase difference", "Image phase amplifier maximum angle (new)", "StImLim",
               {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 180, .format = "%+4.f deg"},
               stereoImage<&StereoProcessorSettings::maxAngle>()),
    settingRow(RowClass::Float, PARAM_StereoStereoOnly, "Keep only stereo sounds", "Mono or stereo only", "StImStSt",
               {.decimals = 0, .minimum = -1, .maximum = 1, .scale = 2, .curve = 1, .displayScale = 100, .format = "%+3.f%%"},
               stereoImage<&StereoProcessorSettings::stereoOnly>()),
    heading(ID_OPEN_STEREO_LMINR, kMask8, "Stereo Phase"),
    settingRow(RowClass::Bool, PARAM_StereoLminR_Enabled, "Stereo L-R effects enabled", "Stereo L-R effects enabled", "StImLREn", kSwitchArgs,
               stereoImage<&StereoProcessorSettings::lminREnabled>()),
    heading(ID_OPEN_STEREO_PHASE, kMask8, "Stereo Phase"),
    settingRow(RowClass::Float, PARAM_StereoLminRPhase, "L-R Phase", "L-R Phase", "StImLRDe",
               {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 180, .format = "%+4.f deg"},
               stereoImage<&StereoProcessorSettings::lminRPhase>()),
    settingRow(RowClass::FloatDb, PARAM_StereoLminRBoost, "L-R Boost", "L-R Boost", "StImLRBo",
               {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = 100, .format = "%+.1f dB"},
               stereoImage<&StereoProcessorSettings::lminRBoost>()),
    // Stereo Delay.
    sectionRow(SettingsSection::StereoDelay),
    page(ID_SUBLEVEL_STEREO_DELAY, kMask8, 2, "Stereo Delay", "Stereo Delay"),
    heading(ID_OPEN_STEREO_DELAY, kMask8, "ACR Stereo"),
    settingRow(RowClass::Bool, PARAM_StereoDelay_Enabled, "Wideband delayed stereo enhancer", "Enabled", "StDlOn", kSwitchArgs,
               stereoDelay<&StereoDelaySettings::enabled>()),
    settingRow(RowClass::Bool, PARAM_StereoDelay_Difference, "Difference", "Difference", "StDlDiff", kCheck,
               stereoDelay<&StereoDelaySettings::difference>(), nullptr, kFollows),
    settingRow(RowClass::Bool, PARAM_StereoDelay_hear, "Hear", "Hear", "StDlHear", kCheck, constant(0), nullptr, kNoSettingsEntry),
    heading(ID_OPEN_ACR_BEHAVIOR, kMask8, "Behavior"),
    settingRow(RowClass::Float, PARAM_StereoDelay_Level, "L-R enhancement", "Boost", "StDlLvl",
               {.decimals = 0, .minimum = 0, .maximum = 3, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f %%"},
               stereoDelay<&StereoDelaySettings::boost>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_Delay, "L-R Delay", "Delay", "StDlChan",
               {.decimals = 1, .minimum = 0, .maximum = 20, .scale = 1000, .curve = 1, .displayScale = 1, .format = "%.1f msec", .lowLabel = "off", .lowLabelAt = 0},
               stereoDelay<&StereoDelaySettings::delayMs>()),
    settingRow(RowClass::FloatDb, PARAM_StereoDelay_Maximum, "Threshold", "Limit below", "StDlMax",
               {.decimals = 1, .minimum = 0.01, .maximum = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = 100, .format = "%+.1f dB"},
               stereoDelay<&StereoDelaySettings::limit>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_Maximum_Zero, "Stop all action if input is wider than", "Do nothing if wider than", "StDlMaxZ",
               {.decimals = 0, .minimum = 0.01, .maximum = 2, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f %%"},
               stereoDelay<&StereoDelaySettings::wideStop>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_Minimum_Zero, "Or smaller than", "Do nothing if smaller than", "StDlMinZ",
               {.decimals = 0, .minimum = 0, .maximum = 0.1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f %%"},
               stereoDelay<&StereoDelaySettings::narrowStop>()),
    settingRow(RowClass::Bool, PARAM_StereoDelay_flip_phase, "Flip phase", "Flip phase", "StDlFlip", kCheckStartingOff,
               stereoDelay<&StereoDelaySettings::flip>(), flipActive),
    heading(ID_STEREODELAY_MORE, kMask8, "More Stereo Delay settings"),
    heading(ID_OPEN_STEREO_DELAY_DISPLAY, kMask8, "Input, Extra Stereo & Limiter"),
    meterRow(ID_StereoDelay_In, 7, kFollowBypass | kFollows),
    meterRow(ID_StereoDelay_Out, 7, kFollowBypass | kFollows),
    heading(ID_OPEN_STEREO_DELAY_BANDPASS, kMask8, "Frequency range"),
    settingRow(RowClass::Float, PARAM_StereoDelay_highpass_start, "Highpass from", "Highpass start frequency", "StDlHipS", frequencyRange(0, 5000),
               stereoDelay<&StereoDelaySettings::highpassStartHz>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_highpass_end, "Highpass to", "Highpass stop frequency", "StDlHipE", frequencyRange(0, 5000),
               stereoDelay<&StereoDelaySettings::highpassStopHz>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_lowpass_start, "Lowpass from", "Lowpass start frequency", "StDlLopS", frequencyRange(2500, 24000),
               stereoDelay<&StereoDelaySettings::lowpassStartHz>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_lowpass_end, "Lowpass to", "Lowpass stop frequency", "StDlLopE", frequencyRange(2500, 24000),
               stereoDelay<&StereoDelaySettings::lowpassStopHz>()),
    settingRow(RowClass::FloatDb, PARAM_StereoDelay_lowpass_end_level, "End level", "Lowpass end level", "StDlLopL",
               {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = 100, .format = "%.0f dB (%.0f%%)"},
               stereoDelay<&StereoDelaySettings::lowpassEndLevel>()),
    heading(ID_OPEN_STEREO_DELAY_PUNCH_DETECTION, kMask8, "Punch detection"),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_detection_effect_strength, "Volume effect", "Peak detection volume effect strength", "StDlPVES",
               {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%"},
               stereoDelay<&StereoDelaySettings::volumeEffect>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_ZUDADIREV_release_speed, "Fadeout", "Peak detection method 1 release speed", "StDlMETH",
               speed(0.0000001f, 0.001f, 4, 6, "%.7f"), stereoDelay<&StereoDelaySettings::methodOneRelease>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_detection_contrast_lplusr, "L+R Contrast", "Peak detection contrast L+R", "StDlPDCM",
               {.decimals = 0, .minimum = 1, .maximum = 1.5f, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f%%"},
               stereoDelay<&StereoDelaySettings::contrastSum>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_detection_contrast_lminr, "L-R Contrast", "Peak detection contrast L-R", "StDlPDCS",
               {.decimals = 0, .minimum = 1, .maximum = 5, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f%%"},
               stereoDelay<&StereoDelaySettings::contrastDifference>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_detection_attack_speed, "Attack", "Peak detection attack speed", "StDlPDAS",
               speed(0.0001f, 1, 3, 3, "%.5f"), stereoDelay<&StereoDelaySettings::detectionAttack>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_detection_release_speed, "Release", "Peak detection release speed", "StDlPDRS",
               speed(0.000001f, 0.01f, 4, 5, "%.6f"), stereoDelay<&StereoDelaySettings::detectionRelease>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_detection_release_speed_slow, "Relative volume release",
               "Peak detection relative release speed for volume", "StDlPDR2",
               {.decimals = 1, .minimum = 0.1f, .maximum = 0.9f, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.1f%%"},
               stereoDelay<&StereoDelaySettings::relativeVolumeRelease>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_detection_follow_speed, "Speedup drop speed", "Peak detection drop speed", "StDlPDFS",
               speed(0.00001f, 0.1f, 2, 4, "%.5f"), stereoDelay<&StereoDelaySettings::dropSpeed>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_detection_speedup_multiplier, "Relative speedup", "Peak detection response speedup multiplier", "StDlPDSM",
               {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 100, .curve = 1, .displayScale = 1, .format = "x%.1f"},
               stereoDelay<&StereoDelaySettings::speedupMultiplier>()),
    heading(ID_OPEN_STEREO_DELAY_SPEEDS, kMask8, "Response speeds"),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_follow_attack_speed, "Peak follow attack", "Peak follow attack speed", "StDlPFAS",
               speed(0.0001f, 1, 4, 3, "%.7f"), stereoDelay<&StereoDelaySettings::peakAttack>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_peak_follow_release_speed, "Peak follow release", "Peak follow release speed", "StDlPFRS",
               speed(0.0000001f, 0.001f, 4, 6, "%.7f"), stereoDelay<&StereoDelaySettings::peakRelease>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_secondary_speedup, "Secondary tightness speedup", "Secundary measurement speedup", "StDl2nd",
               {.decimals = 1, .minimum = 1, .maximum = 50, .scale = 1024, .curve = 1, .displayScale = 1, .format = "x%.1f"},
               stereoDelay<&StereoDelaySettings::secondarySpeedup>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_attenuation_attack_speed, "Attenuation attack", "Attenuation attack speed", "StDlAtAS",
               speed(0.0001f, 1, 4, 3, "%.7f"), stereoDelay<&StereoDelaySettings::attenuationAttack>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_attenuation_release_speed, "Attenuation release", "Attenuation release speed", "StDlAtRS",
               speed(0.000001f, 0.01f, 4, 5, "%.7f"), stereoDelay<&StereoDelaySettings::attenuationRelease>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_switch_off_if_too_much_stereo_speed, "Switch off speed", "Switch off if too much stereo speed", "StDlSOIT",
               speed(0.0000001f, 0.001f, 4, 6, "%.7f"), stereoDelay<&StereoDelaySettings::switchOffSpeed>()),
    settingRow(RowClass::Float, PARAM_StereoDelay_lookahead, "Lookahead time", "Lookahead time", "StDlLook", kLookaheadDigital,
               stereoDelay<&StereoDelaySettings::lookaheadMs>()),
    // Stereo Reverb.
    sectionRow(SettingsSection::Stereo),
    sectionRow(SettingsSection::StereoReverb),
    stepRow(startCurvePage),
    page(ID_SUBLEVEL_STEREO_REVERB, kMask8, 2, "Stereo Reverb", "Stereo Reverb"),
    heading(ID_OPEN_STEREO_REVERB, kMask8, "L-R Stereo Reverb"),
    settingRow(RowClass::Bool, PARAM_stereo_reverb_on, "L-R Stereo Reverb enabled", "Stereo Reverb Enabled", "StRvOn", kSwitchArgs,
               reverb<&StereoReverbSettings::enabled>()),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_CONFIG, kMask8, "Room/plate details"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_SPEAKER, kMask8, "Speaker placement"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_MICROPHONE, kMask8, "Microphone placement"),
    heading(ID_OPEN_STEREO_REVERB_BLOCKING, kMask8, "Blocking"),
    settingRow(RowClass::Bool, PARAM_stereo_reverb_diff, "Difference", "Difference", "StRvDiff", kCheck,
               reverb<&StereoReverbSettings::difference>(), nullptr, kFollows),
    settingRow(RowClass::Bool, PARAM_stereo_reverb_hear, "Hear", "Hear", "StRvHear", kCheck, constant(0), nullptr, kNoSettingsEntry),
    settingRow(RowClass::Bool, PARAM_stereo_reverb_collect_immediately, "Block on startup", "Block during calculation of room shape", "StRvBLOC", kCheck,
               reverb<&StereoReverbSettings::blocking>(), nullptr, kNotFromPresets | kNoSettingsEntry),
    settingRow(RowClass::FloatDb, PARAM_stereo_reverb_wet, "Effect strength", "Wet", "StRvWet",
               {.decimals = 1, .minimum = 0.0625, .maximum = 1, .scale = 16, .curve = 1, .reference = 1, .displayScale = 100, .format = "%+.1f dB"},
               reverb<&StereoReverbSettings::wet>()),
    heading(ID_OPEN_STEREO_REVERB_SETTINGS, kMask8, "Settings"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_STRENGTH, kMask8, "Effect"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE, kMask8, "Room / Plate size"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_DIMMING, kMask8, "Fading"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR, kMask8, "Room / Plate properties"),
    settingRow(RowClass::Enum, PARAM_StereoReverb_plate, "Type", "Reverb type", "StRvPlat", {.scale = 16, .list = &reverbTypeOptions},
               reverb<&StereoReverbSettings::type>()),
    settingRow(RowClass::Float, PARAM_StereoReverb_size_room_x, "Room size X", "Room size X", "StRvSRX", kRoomSize, reverbAxis<&StereoReverbSettings::size, 0>()),
    settingRow(RowClass::Float, PARAM_StereoReverb_size_room_y, "Room size Y", "Room size Y", "StRvSRY", kRoomSize, reverbAxis<&StereoReverbSettings::size, 1>()),
    settingRow(RowClass::Float, PARAM_StereoReverb_size_room_z, "Room size Z", "Room size Z", "StRvSRZ", kRoomSize, reverbAxis<&StereoReverbSettings::size, 2>(), notPlate),
    settingRow(RowClass::Float, PARAM_StereoReverb_source_room_x, "Source X", "Source X", "StRvSoX", kPercentOfRoom, reverbAxis<&StereoReverbSettings::source, 0>()),
    settingRow(RowClass::Float, PARAM_StereoReverb_source_room_y, "Source Y", "Source Y", "StRvSoY", kPercentOfRoom, reverbAxis<&StereoReverbSettings::source, 1>()),
    settingRow(RowClass::Float, PARAM_StereoReverb_source_room_z, "Source Z", "Source Z", "StRvSoZ", kPercentOfRoom, reverbAxis<&StereoReverbSettings::source, 2>(), notPlate),
    settingRow(RowClass::Float, PARAM_StereoReverb_pos_room_x, "Microphone X", "Microphone X", "StRvMiX", kPercentOfRoom, reverbAxis<&StereoReverbSettings::microphone, 0>()),
    settingRow(RowClass::Float, PARAM_StereoReverb_pos_room_y, "Microphone Y", "Microphone Y", "StRvMiY", kPercentOfRoom, reverbAxis<&StereoReverbSettings::microphone, 1>()),
    settingRow(RowClass::Float, PARAM_StereoReverb_pos_room_z, "Microphone Z", "Microphone Z", "StRvMiZ", kPercentOfRoom, reverbAxis<&StereoReverbSettings::microphone, 2>(), notPlate),
    {.cls = RowClass::DisplayText, .id = ID_TEXT_ROOMINFO, .viewMask = kMask8, .caption = "%s", .args = {.maxLength = 63}, .bound = computedText(roomDescription)},
    settingRow(RowClass::Float, PARAM_StereoReverb_distance_from_microphone, "Microphone distance", "Main microphone distance", "StRvDMic",
               {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 16, .curve = 1, .displayScale = 100, .format = "%.1f %%"},
               reverb<&StereoReverbSettings::microphoneDistance>()),
    settingRow(RowClass::Float, PARAM_StereoReverb_wall_fade, "Wall reflectiveness", "Wall reflectiveness", "StRvWFad",
               {.decimals = 2, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.2f %%"},
               reverb<&StereoReverbSettings::reflectiveness>()),
    // The roughness shows against the reverb's path length, which the
    // module writes while it runs; the block has none yet: 0 until then.
    settingRow(RowClass::Float, PARAM_StereoReverb_wall_smoothness_errors, "Wall roughness/dispersion", "Wall roughness", "StRvWRou",
               {.decimals = 5, .minimum = 0, .maximum = 0.005f, .scale = 1, .curve = 1, .displayScale = 1, .format = "%.1f mm"},
               reverb<&StereoReverbSettings::roughness>(), nullptr, 0, fixedDisplay<0.0>),
    {.cls = RowClass::Peq, .id = PARAM_reverb_equalizer_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ", .key = "REqPeq",
     .args = {.curveRecord = &reverbEqCurve}, .flags = kFollowBypass | kFollows},
    heading(ID_REVERB_EQ_MAIN, kMask8, "Equalizer"),
    settingRow(RowClass::Bool, PARAM_reverb_equalizer_on, "Equalizer", "Enabled", "REqOn", kSwitchArgs,
               settingsField<&PS::equalizer3, &EqualizerSettings::enabled>()),
    settingRow(RowClass::Enum, PARAM_REVERB_EQ_PEQ_on, "Parametric EQ", "Use parametric equalizer", "REqPOn",
               {.scale = 10, .list = &parametricEqOptions}, constant(0), nullptr, 0, parametricModeSet<PARAM_reverb_equalizer_peq>),
    heading(ID_REVERB_EQ_POSTFILTER, kMask8, "Post filtering"),
    withFlags(kFollows, heading(ID_OPEN_REVERB_EQ_SETTINGS, kMask8, "Post filter settings")),
    heading(ID_REVERB_EQ, kMask8, "Parametric equalizer"),
    withActive(parametricHeading<PARAM_reverb_equalizer_on, PARAM_REVERB_EQ_PEQ_on>, heading(ID_REVERB_EQ_PEQ, kMask8, "Parametric equalizer")),
    peqLoopRow(),
    peqGainRow(PARAM_REVERB_EQ_PEQ_Gain_0, "RStPGai%d"),
    peqFrequencyRow(PARAM_REVERB_EQ_PEQ_Frequency_0, "RStPFr%d"),
    peqQRow(PARAM_REVERB_EQ_PEQ_Q_0, "RStPQ%d"),
    loopEnd(),
    settingRow(RowClass::Float, PARAM_REVERB_EQ_PEQ_Gain_LF, "LF Gain", "Parametric equalizer LF gain", "RStLGain", kEqGain, constant(0.0), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_REVERB_EQ_PEQ_Frequency_LF, "LF Frequency", "Parametric equalizer LF frequency", "RStLFrq", kEqFrequency, constant(16.0), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_REVERB_EQ_PEQ_Q_LF, "LF Q", "Parametric equalizer LF Q", "RStLQ", kEqQ, constant(0.5), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_REVERB_EQ_PEQ_Gain_HF, "HF Gain", "Parametric equalizer HF gain", "RStHGain", kEqGain, constant(0.0), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_REVERB_EQ_PEQ_Frequency_HF, "HF Frequency", "Parametric equalizer HF frequency", "RStHFrq", kEqFrequency, constant(16000.0), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_REVERB_EQ_PEQ_Q_HF, "HF Q", "Parametric equalizer HF Q", "RStHQ", kEqQ, constant(0.5), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_REVERB_EQ_PEQ_Gain_LF_DOZUV, "LF Gain (slope)", "Parametric equalizer LF slope gain", "RStLGaiO", kEqGain, constant(0.0), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_REVERB_EQ_PEQ_Frequency_LF_DOZUV, "LF Frequency", "Parametric equalizer LF slope frequency", "RStLFrqO", kEqFrequency, constant(10.0), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_REVERB_EQ_PEQ_Q_LF_DOZUV, "LF Slope", "Parametric equalizer LF slope", "RStLQOR",
               {.decimals = 1, .minimum = 3, .maximum = 32, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f dB/oct"},
               constant(6.0), nullptr, 0, finishCurvePage<PARAM_reverb_equalizer_peq>),
    // Fake Stereo, then the processed stereo image.
    sectionRow(SettingsSection::ChannelDelay),
    page(ID_SUBLEVEL_STEREO_FAKE, kMask8, 2, "Fake Stereo", "Fake Stereo"),
    heading(ID_OPEN_STEREO_FAKE, kMask8, "Fake Stereo"),
    settingRow(RowClass::Bool, PARAM_stereo_channeldelay_on, "Fake Stereo enabled", "Fake Stereo Enabled", "StAzFake", kSwitchArgs,
               settingsField<&PS::sampleRing, &SampleRingSettings::enabled>()),
    settingRow(RowClass::Float, PARAM_ChannelDelayLeftDelay, "Delay right channel by", "Left Delay", "StAzChan",
               {.decimals = 5, .minimum = -0.01f, .maximum = 0.01f, .scale = 10, .curve = 1, .displayScale = 1, .format = "%.2f ms"},
               settingsField<&PS::sampleRing, &SampleRingSettings::delaySeconds>(), nullptr, 0, fixedDisplay<1000.0>),
    sectionRow(SettingsSection::Stereo),
    heading(ID_OPEN_GONIO2_2, kMask8, "Stereo after processing"),
    goniometer(OUTPUT_GONIO2_2, GraphSource::ProcessedStereoRings),
};

}  // namespace

RowTable stereoRows()
{
    return rowTable(kStereoRows);
}

}  // namespace velorin
