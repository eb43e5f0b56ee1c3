// The stereo pages: the "Stereo" page with the master switches and the
// goniometers, "Stereo Boost", "Stereo Image", "Stereo Delay", the L-R
// "Stereo Reverb" with its room description and post-filter equalizer, and
// "Fake Stereo" (written as "Channel Delay"); the processing pages end with
// the goniometer of the processed stereo image, in the "Stereo" section.
#include <cstdio>

#include "pages/PageBuilders.h"
#include "pages/rows/processing/CompressorRowKit.h"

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
    {.cls = RowClass::Bool, .id = PARAM_StereoEnabled, .viewMask = kMask8,
     .caption = "Stereo enhancements", .label = "Enabled", .key = "StEnable",
     .args = kSwitchArgs,
     .bound = constant(1), .flags = kNoSettingsEntry},
    heading(ID_OPEN_STEREO_ALL, kMask8, "Stereo"),
    {.cls = RowClass::Bool, .id = PARAM_AllStereo_Enabled, .viewMask = kMask8,
     .caption = "Stereo enhancements", .label = "Enabled", .key = "StEnablA",
     .args = {.style = kSwitch, .hasDefault = 1, .defaultValue = 1},
     .bound = processorField<&ProcessorFields::allStereo>(), .flags = kNoSettingsEntry},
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
    {.cls = RowClass::Bool, .id = PARAM_StereoBoost_Enabled, .viewMask = kMask8,
     .caption = "Multiband Stereo Enhancer", .label = "Stereo Boost Enabled", .key = "StBoosEn",
     .args = kSwitchArgs,
     .bound = stereoImage<&StereoProcessorSettings::boostEnabled>()},
    {.cls = RowClass::Bool, .id = PARAM_StereoBoost_ExcessiveReverbProtection_Enabled, .viewMask = kMask8,
     .caption = "Protect against excessive reverb", .label = "Stereo Boost Excessive Reverb Protection Enabled", .key = "StBoRevb",
     .args = kCheck,
     .bound = settingsField<&PS::reverbProtection, &ReverbProtectionSettings::enabled>()},
    {.cls = RowClass::Bool, .id = PARAM_StereoBoost_NotBelowOriginal, .viewMask = kMask8,
     .caption = "Never reduce stereo level below original", .label = "Stereo Boost - Never reduce below original level", .key = "StBoAbov",
     .args = kCheck,
     .bound = stereoBoost<&OldMultibandSettings::stereoNotBelowOriginal>()},
    {.cls = RowClass::Float, .id = PARAM_StereoBoost_Strength, .viewMask = kMask8,
     .caption = "Effect strength", .label = "Stereo Boost strength", .key = "StBoStr",
     .args = {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f"},
     .bound = stereoBoost<&OldMultibandSettings::stereoStrength>()},
    {.cls = RowClass::Float, .id = PARAM_StereoBoost_MaxIncrease, .viewMask = kMask8,
     .caption = "Maximum increase", .label = "Stereo Boost maximum amplification", .key = "StBoMxIn",
     .args = {.decimals = 2, .minimum = 0, .maximum = 10, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.2fx"},
     .bound = stereoBoost<&OldMultibandSettings::stereoMaxIncrease>()},
    {.cls = RowClass::Float, .id = PARAM_StereoBoost_Multiply, .viewMask = kMask8,
     .caption = "Reduce resulting stereo to", .label = "Stereo Boost multiplier", .key = "StBoMul",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.f%%"},
     .bound = stereoBoost<&OldMultibandSettings::stereoMultiply>()},
    meterRow(ID_StereoBoost_Output, 7, kFollowBypass | kFollows),
    meterRow(ID_StereoBoost_Output_IN, 7, kFollowBypass),
    meterRow(ID_StereoBoost_Output_OUT, 7, kFollowBypass),
    // Stereo Image.
    page(ID_SUBLEVEL_STEREO_IMAGE, kMask8, 2, "Stereo Image", "Stereo Image"),
    heading(ID_SUBLEVEL_STEREO_REPAIR, kMask8, "Stereo phase repair filters"),
    heading(ID_OPEN_STEREO_IMAGE, kMask8, "Stereo Image"),
    {.cls = RowClass::Bool, .id = PARAM_StereoImage_Enabled, .viewMask = kMask8,
     .caption = "Stereo Image enabled", .label = "Stereo Image Enabled", .key = "StImagEn",
     .args = kSwitchArgs,
     .bound = stereoImage<&StereoProcessorSettings::enabled>()},
    {.cls = RowClass::Bool, .id = PARAM_StereoDiff, .viewMask = kMask8,
     .caption = "Stereo Image Difference", .label = "Stereo Image Difference", .key = "StImDiff",
     .args = kCheck,
     .bound = stereoImage<&StereoProcessorSettings::difference>(), .flags = kFollows},
    heading(ID_STEREOIMAGE_BASS, kMask8, "Bass"),
    heading(ID_STEREOIMAGE_PHASESHIFT, kMask8, "Phase shift"),
    heading(ID_STEREOIMAGE_DYNAMIC, kMask8, "Dynamic effects"),
    heading(ID_STEREOIMAGE_LIMIT, kMask8, "Limit phase differences"),
    heading(ID_STEREOIMAGE_RESULT, kMask8, "Result"),
    {.cls = RowClass::Bool, .id = PARAM_StereoCenterBass, .viewMask = kMask8,
     .caption = "Center bass", .label = "Center bass", .key = "StImCBas",
     .args = kCheck,
     .bound = stereoImage<&StereoProcessorSettings::centerBass>()},
    {.cls = RowClass::Float, .id = PARAM_StereoPhaseShift, .viewMask = kMask8,
     .caption = "Phase shift", .label = "Extra phase shift", .key = "StImPhas",
     .args = {.decimals = 0, .minimum = -1, .maximum = 1, .scale = 2, .curve = 1, .displayScale = 180, .format = "%+4.f deg"},
     .bound = stereoImage<&StereoProcessorSettings::phaseShift>()},
    {.cls = RowClass::Float, .id = PARAM_StereoPhaseAmplifier, .viewMask = kMask8,
     .caption = "Image phase amplifier", .label = "Image phase amplifier", .key = "StImWidt",
     .args = kWidth,
     .bound = stereoImage<&StereoProcessorSettings::phaseMultiplier>()},
    meterRow(ID_StereoImage_PhaseOutput, 8, kFollowBypass | kFollows),
    meterRow(ID_StereoImage_PhaseOutput_IN, 8, kFollowBypass),
    meterRow(ID_StereoImage_PhaseOutput_OUT, 8, kFollowBypass),
    {.cls = RowClass::Float, .id = PARAM_StereoPhaseWidth, .viewMask = kMask8,
     .caption = "Image width amplifier", .label = "Image width amplifier", .key = "StImSepa",
     .args = kWidth,
     .bound = stereoImage<&StereoProcessorSettings::separationMultiplier>()},
    meterRow(ID_StereoImage_WidthOutput, 8, kFollowBypass | kFollows),
    meterRow(ID_StereoImage_WidthOutput_IN, 8, kFollowBypass),
    meterRow(ID_StereoImage_WidthOutput_OUT, 8, kFollowBypass),
    {.cls = RowClass::Float, .id = PARAM_StereoPhaseMaxStrength, .viewMask = kMask8,
     .caption = "Image phase amplifier maximum separation strength", .label = "Image phase amplifier maximum separation strength (new)", .key = "StImMxPh",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%4.f%%"},
     .bound = constant(0.0), .flags = kNoSettingsEntry},
    {.cls = RowClass::Float, .id = PARAM_StereoPhaseMaxAngle, .viewMask = kMask8,
     .caption = "Limit phase difference", .label = "Image phase amplifier maximum angle (new)", .key = "StImLim",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 180, .format = "%+4.f deg"},
     .bound = stereoImage<&StereoProcessorSettings::maxAngle>()},
    {.cls = RowClass::Float, .id = PARAM_StereoStereoOnly, .viewMask = kMask8,
     .caption = "Keep only stereo sounds", .label = "Mono or stereo only", .key = "StImStSt",
     .args = {.decimals = 0, .minimum = -1, .maximum = 1, .scale = 2, .curve = 1, .displayScale = 100, .format = "%+3.f%%"},
     .bound = stereoImage<&StereoProcessorSettings::stereoOnly>()},
    heading(ID_OPEN_STEREO_LMINR, kMask8, "Stereo Phase"),
    {.cls = RowClass::Bool, .id = PARAM_StereoLminR_Enabled, .viewMask = kMask8,
     .caption = "Stereo L-R effects enabled", .label = "Stereo L-R effects enabled", .key = "StImLREn",
     .args = kSwitchArgs,
     .bound = stereoImage<&StereoProcessorSettings::lminREnabled>()},
    heading(ID_OPEN_STEREO_PHASE, kMask8, "Stereo Phase"),
    {.cls = RowClass::Float, .id = PARAM_StereoLminRPhase, .viewMask = kMask8,
     .caption = "L-R Phase", .label = "L-R Phase", .key = "StImLRDe",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 180, .format = "%+4.f deg"},
     .bound = stereoImage<&StereoProcessorSettings::lminRPhase>()},
    {.cls = RowClass::FloatDb, .id = PARAM_StereoLminRBoost, .viewMask = kMask8,
     .caption = "L-R Boost", .label = "L-R Boost", .key = "StImLRBo",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = 100, .format = "%+.1f dB"},
     .bound = stereoImage<&StereoProcessorSettings::lminRBoost>()},
    // Stereo Delay.
    sectionRow(SettingsSection::StereoDelay),
    page(ID_SUBLEVEL_STEREO_DELAY, kMask8, 2, "Stereo Delay", "Stereo Delay"),
    heading(ID_OPEN_STEREO_DELAY, kMask8, "ACR Stereo"),
    {.cls = RowClass::Bool, .id = PARAM_StereoDelay_Enabled, .viewMask = kMask8,
     .caption = "Wideband delayed stereo enhancer", .label = "Enabled", .key = "StDlOn",
     .args = kSwitchArgs,
     .bound = stereoDelay<&StereoDelaySettings::enabled>()},
    {.cls = RowClass::Bool, .id = PARAM_StereoDelay_Difference, .viewMask = kMask8,
     .caption = "Difference", .label = "Difference", .key = "StDlDiff",
     .args = kCheck,
     .bound = stereoDelay<&StereoDelaySettings::difference>(), .flags = kFollows},
    {.cls = RowClass::Bool, .id = PARAM_StereoDelay_hear, .viewMask = kMask8,
     .caption = "Hear", .label = "Hear", .key = "StDlHear",
     .args = kCheck,
     .bound = constant(0), .flags = kNoSettingsEntry},
    heading(ID_OPEN_ACR_BEHAVIOR, kMask8, "Behavior"),
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_Level, .viewMask = kMask8,
     .caption = "L-R enhancement", .label = "Boost", .key = "StDlLvl",
     .args = {.decimals = 0, .minimum = 0, .maximum = 3, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f %%"},
     .bound = stereoDelay<&StereoDelaySettings::boost>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_Delay, .viewMask = kMask8,
     .caption = "L-R Delay", .label = "Delay", .key = "StDlChan",
     .args = {.decimals = 1, .minimum = 0, .maximum = 20, .scale = 1000, .curve = 1, .displayScale = 1, .format = "%.1f msec", .lowLabel = "off", .lowLabelAt = 0},
     .bound = stereoDelay<&StereoDelaySettings::delayMs>()},
    {.cls = RowClass::FloatDb, .id = PARAM_StereoDelay_Maximum, .viewMask = kMask8,
     .caption = "Threshold", .label = "Limit below", .key = "StDlMax",
     .args = {.decimals = 1, .minimum = 0.01, .maximum = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = 100, .format = "%+.1f dB"},
     .bound = stereoDelay<&StereoDelaySettings::limit>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_Maximum_Zero, .viewMask = kMask8,
     .caption = "Stop all action if input is wider than", .label = "Do nothing if wider than", .key = "StDlMaxZ",
     .args = {.decimals = 0, .minimum = 0.01, .maximum = 2, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f %%"},
     .bound = stereoDelay<&StereoDelaySettings::wideStop>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_Minimum_Zero, .viewMask = kMask8,
     .caption = "Or smaller than", .label = "Do nothing if smaller than", .key = "StDlMinZ",
     .args = {.decimals = 0, .minimum = 0, .maximum = 0.1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f %%"},
     .bound = stereoDelay<&StereoDelaySettings::narrowStop>()},
    {.cls = RowClass::Bool, .id = PARAM_StereoDelay_flip_phase, .viewMask = kMask8,
     .caption = "Flip phase", .label = "Flip phase", .key = "StDlFlip",
     .args = kCheckStartingOff,
     .bound = stereoDelay<&StereoDelaySettings::flip>(), .active = flipActive},
    heading(ID_STEREODELAY_MORE, kMask8, "More Stereo Delay settings"),
    heading(ID_OPEN_STEREO_DELAY_DISPLAY, kMask8, "Input, Extra Stereo & Limiter"),
    meterRow(ID_StereoDelay_In, 7, kFollowBypass | kFollows),
    meterRow(ID_StereoDelay_Out, 7, kFollowBypass | kFollows),
    heading(ID_OPEN_STEREO_DELAY_BANDPASS, kMask8, "Frequency range"),
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_highpass_start, .viewMask = kMask8,
     .caption = "Highpass from", .label = "Highpass start frequency", .key = "StDlHipS",
     .args = frequencyRange(0, 5000),
     .bound = stereoDelay<&StereoDelaySettings::highpassStartHz>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_highpass_end, .viewMask = kMask8,
     .caption = "Highpass to", .label = "Highpass stop frequency", .key = "StDlHipE",
     .args = frequencyRange(0, 5000),
     .bound = stereoDelay<&StereoDelaySettings::highpassStopHz>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_lowpass_start, .viewMask = kMask8,
     .caption = "Lowpass from", .label = "Lowpass start frequency", .key = "StDlLopS",
     .args = frequencyRange(2500, 24000),
     .bound = stereoDelay<&StereoDelaySettings::lowpassStartHz>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_lowpass_end, .viewMask = kMask8,
     .caption = "Lowpass to", .label = "Lowpass stop frequency", .key = "StDlLopE",
     .args = frequencyRange(2500, 24000),
     .bound = stereoDelay<&StereoDelaySettings::lowpassStopHz>()},
    {.cls = RowClass::FloatDb, .id = PARAM_StereoDelay_lowpass_end_level, .viewMask = kMask8,
     .caption = "End level", .label = "Lowpass end level", .key = "StDlLopL",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = 100, .format = "%.0f dB (%.0f%%)"},
     .bound = stereoDelay<&StereoDelaySettings::lowpassEndLevel>()},
    heading(ID_OPEN_STEREO_DELAY_PUNCH_DETECTION, kMask8, "Punch detection"),
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_effect_strength, .viewMask = kMask8,
     .caption = "Volume effect", .label = "Peak detection volume effect strength", .key = "StDlPVES",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%"},
     .bound = stereoDelay<&StereoDelaySettings::volumeEffect>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_ZUDADIREV_release_speed, .viewMask = kMask8,
     .caption = "Fadeout", .label = "Peak detection method 1 release speed", .key = "StDlMETH",
     .args = speed(0.0000001f, 0.001f, 4, 6, "%.7f"),
     .bound = stereoDelay<&StereoDelaySettings::methodOneRelease>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_contrast_lplusr, .viewMask = kMask8,
     .caption = "L+R Contrast", .label = "Peak detection contrast L+R", .key = "StDlPDCM",
     .args = {.decimals = 0, .minimum = 1, .maximum = 1.5f, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f%%"},
     .bound = stereoDelay<&StereoDelaySettings::contrastSum>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_contrast_lminr, .viewMask = kMask8,
     .caption = "L-R Contrast", .label = "Peak detection contrast L-R", .key = "StDlPDCS",
     .args = {.decimals = 0, .minimum = 1, .maximum = 5, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f%%"},
     .bound = stereoDelay<&StereoDelaySettings::contrastDifference>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_attack_speed, .viewMask = kMask8,
     .caption = "Attack", .label = "Peak detection attack speed", .key = "StDlPDAS",
     .args = speed(0.0001f, 1, 3, 3, "%.5f"),
     .bound = stereoDelay<&StereoDelaySettings::detectionAttack>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_release_speed, .viewMask = kMask8,
     .caption = "Release", .label = "Peak detection release speed", .key = "StDlPDRS",
     .args = speed(0.000001f, 0.01f, 4, 5, "%.6f"),
     .bound = stereoDelay<&StereoDelaySettings::detectionRelease>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_release_speed_slow, .viewMask = kMask8,
     .caption = "Relative volume release", .label = "Peak detection relative release speed for volume", .key = "StDlPDR2",
     .args = {.decimals = 1, .minimum = 0.1f, .maximum = 0.9f, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.1f%%"},
     .bound = stereoDelay<&StereoDelaySettings::relativeVolumeRelease>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_follow_speed, .viewMask = kMask8,
     .caption = "Speedup drop speed", .label = "Peak detection drop speed", .key = "StDlPDFS",
     .args = speed(0.00001f, 0.1f, 2, 4, "%.5f"),
     .bound = stereoDelay<&StereoDelaySettings::dropSpeed>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_speedup_multiplier, .viewMask = kMask8,
     .caption = "Relative speedup", .label = "Peak detection response speedup multiplier", .key = "StDlPDSM",
     .args = {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 100, .curve = 1, .displayScale = 1, .format = "x%.1f"},
     .bound = stereoDelay<&StereoDelaySettings::speedupMultiplier>()},
    heading(ID_OPEN_STEREO_DELAY_SPEEDS, kMask8, "Response speeds"),
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_follow_attack_speed, .viewMask = kMask8,
     .caption = "Peak follow attack", .label = "Peak follow attack speed", .key = "StDlPFAS",
     .args = speed(0.0001f, 1, 4, 3, "%.7f"),
     .bound = stereoDelay<&StereoDelaySettings::peakAttack>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_follow_release_speed, .viewMask = kMask8,
     .caption = "Peak follow release", .label = "Peak follow release speed", .key = "StDlPFRS",
     .args = speed(0.0000001f, 0.001f, 4, 6, "%.7f"),
     .bound = stereoDelay<&StereoDelaySettings::peakRelease>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_secondary_speedup, .viewMask = kMask8,
     .caption = "Secondary tightness speedup", .label = "Secundary measurement speedup", .key = "StDl2nd",
     .args = {.decimals = 1, .minimum = 1, .maximum = 50, .scale = 1024, .curve = 1, .displayScale = 1, .format = "x%.1f"},
     .bound = stereoDelay<&StereoDelaySettings::secondarySpeedup>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_attenuation_attack_speed, .viewMask = kMask8,
     .caption = "Attenuation attack", .label = "Attenuation attack speed", .key = "StDlAtAS",
     .args = speed(0.0001f, 1, 4, 3, "%.7f"),
     .bound = stereoDelay<&StereoDelaySettings::attenuationAttack>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_attenuation_release_speed, .viewMask = kMask8,
     .caption = "Attenuation release", .label = "Attenuation release speed", .key = "StDlAtRS",
     .args = speed(0.000001f, 0.01f, 4, 5, "%.7f"),
     .bound = stereoDelay<&StereoDelaySettings::attenuationRelease>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_switch_off_if_too_much_stereo_speed, .viewMask = kMask8,
     .caption = "Switch off speed", .label = "Switch off if too much stereo speed", .key = "StDlSOIT",
     .args = speed(0.0000001f, 0.001f, 4, 6, "%.7f"),
     .bound = stereoDelay<&StereoDelaySettings::switchOffSpeed>()},
    {.cls = RowClass::Float, .id = PARAM_StereoDelay_lookahead, .viewMask = kMask8,
     .caption = "Lookahead time", .label = "Lookahead time", .key = "StDlLook",
     .args = kLookaheadDigital,
     .bound = stereoDelay<&StereoDelaySettings::lookaheadMs>()},
    // Stereo Reverb.
    sectionRow(SettingsSection::Stereo),
    sectionRow(SettingsSection::StereoReverb),
    stepRow(startCurvePage),
    page(ID_SUBLEVEL_STEREO_REVERB, kMask8, 2, "Stereo Reverb", "Stereo Reverb"),
    heading(ID_OPEN_STEREO_REVERB, kMask8, "L-R Stereo Reverb"),
    {.cls = RowClass::Bool, .id = PARAM_stereo_reverb_on, .viewMask = kMask8,
     .caption = "L-R Stereo Reverb enabled", .label = "Stereo Reverb Enabled", .key = "StRvOn",
     .args = kSwitchArgs,
     .bound = reverb<&StereoReverbSettings::enabled>()},
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_CONFIG, kMask8, "Room/plate details"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_SPEAKER, kMask8, "Speaker placement"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE_MICROPHONE, kMask8, "Microphone placement"),
    heading(ID_OPEN_STEREO_REVERB_BLOCKING, kMask8, "Blocking"),
    {.cls = RowClass::Bool, .id = PARAM_stereo_reverb_diff, .viewMask = kMask8,
     .caption = "Difference", .label = "Difference", .key = "StRvDiff",
     .args = kCheck,
     .bound = reverb<&StereoReverbSettings::difference>(), .flags = kFollows},
    {.cls = RowClass::Bool, .id = PARAM_stereo_reverb_hear, .viewMask = kMask8,
     .caption = "Hear", .label = "Hear", .key = "StRvHear",
     .args = kCheck,
     .bound = constant(0), .flags = kNoSettingsEntry},
    {.cls = RowClass::Bool, .id = PARAM_stereo_reverb_collect_immediately, .viewMask = kMask8,
     .caption = "Block on startup", .label = "Block during calculation of room shape", .key = "StRvBLOC",
     .args = kCheck,
     .bound = reverb<&StereoReverbSettings::blocking>(), .flags = kNotFromPresets | kNoSettingsEntry},
    {.cls = RowClass::FloatDb, .id = PARAM_stereo_reverb_wet, .viewMask = kMask8,
     .caption = "Effect strength", .label = "Wet", .key = "StRvWet",
     .args = {.decimals = 1, .minimum = 0.0625, .maximum = 1, .scale = 16, .curve = 1, .reference = 1, .displayScale = 100, .format = "%+.1f dB"},
     .bound = reverb<&StereoReverbSettings::wet>()},
    heading(ID_OPEN_STEREO_REVERB_SETTINGS, kMask8, "Settings"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_STRENGTH, kMask8, "Effect"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_ROOMSIZE, kMask8, "Room / Plate size"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR_DIMMING, kMask8, "Fading"),
    heading(ID_OPEN_STEREO_REVERB_BEHAVIOR, kMask8, "Room / Plate properties"),
    {.cls = RowClass::Enum, .id = PARAM_StereoReverb_plate, .viewMask = kMask8,
     .caption = "Type", .label = "Reverb type", .key = "StRvPlat",
     .args = {.scale = 16, .list = &reverbTypeOptions},
     .bound = reverb<&StereoReverbSettings::type>()},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_size_room_x, .viewMask = kMask8,
     .caption = "Room size X", .label = "Room size X", .key = "StRvSRX",
     .args = kRoomSize,
     .bound = reverbAxis<&StereoReverbSettings::size, 0>()},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_size_room_y, .viewMask = kMask8,
     .caption = "Room size Y", .label = "Room size Y", .key = "StRvSRY",
     .args = kRoomSize,
     .bound = reverbAxis<&StereoReverbSettings::size, 1>()},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_size_room_z, .viewMask = kMask8,
     .caption = "Room size Z", .label = "Room size Z", .key = "StRvSRZ",
     .args = kRoomSize,
     .bound = reverbAxis<&StereoReverbSettings::size, 2>(), .active = notPlate},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_source_room_x, .viewMask = kMask8,
     .caption = "Source X", .label = "Source X", .key = "StRvSoX",
     .args = kPercentOfRoom,
     .bound = reverbAxis<&StereoReverbSettings::source, 0>()},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_source_room_y, .viewMask = kMask8,
     .caption = "Source Y", .label = "Source Y", .key = "StRvSoY",
     .args = kPercentOfRoom,
     .bound = reverbAxis<&StereoReverbSettings::source, 1>()},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_source_room_z, .viewMask = kMask8,
     .caption = "Source Z", .label = "Source Z", .key = "StRvSoZ",
     .args = kPercentOfRoom,
     .bound = reverbAxis<&StereoReverbSettings::source, 2>(), .active = notPlate},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_pos_room_x, .viewMask = kMask8,
     .caption = "Microphone X", .label = "Microphone X", .key = "StRvMiX",
     .args = kPercentOfRoom,
     .bound = reverbAxis<&StereoReverbSettings::microphone, 0>()},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_pos_room_y, .viewMask = kMask8,
     .caption = "Microphone Y", .label = "Microphone Y", .key = "StRvMiY",
     .args = kPercentOfRoom,
     .bound = reverbAxis<&StereoReverbSettings::microphone, 1>()},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_pos_room_z, .viewMask = kMask8,
     .caption = "Microphone Z", .label = "Microphone Z", .key = "StRvMiZ",
     .args = kPercentOfRoom,
     .bound = reverbAxis<&StereoReverbSettings::microphone, 2>(), .active = notPlate},
    {.cls = RowClass::DisplayText, .id = ID_TEXT_ROOMINFO, .viewMask = kMask8, .caption = "%s", .args = {.maxLength = 63}, .bound = computedText(roomDescription)},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_distance_from_microphone, .viewMask = kMask8,
     .caption = "Microphone distance", .label = "Main microphone distance", .key = "StRvDMic",
     .args = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 16, .curve = 1, .displayScale = 100, .format = "%.1f %%"},
     .bound = reverb<&StereoReverbSettings::microphoneDistance>()},
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_wall_fade, .viewMask = kMask8,
     .caption = "Wall reflectiveness", .label = "Wall reflectiveness", .key = "StRvWFad",
     .args = {.decimals = 2, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.2f %%"},
     .bound = reverb<&StereoReverbSettings::reflectiveness>()},
    // The roughness shows against the reverb's path length, which the
    // module writes while it runs; the block has none yet: 0 until then.
    {.cls = RowClass::Float, .id = PARAM_StereoReverb_wall_smoothness_errors, .viewMask = kMask8,
     .caption = "Wall roughness/dispersion", .label = "Wall roughness", .key = "StRvWRou",
     .args = {.decimals = 5, .minimum = 0, .maximum = 0.005f, .scale = 1, .curve = 1, .displayScale = 1, .format = "%.1f mm"},
     .bound = reverb<&StereoReverbSettings::roughness>(), .after = fixedDisplay<0.0>},
    {.cls = RowClass::Peq, .id = PARAM_reverb_equalizer_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ", .key = "REqPeq",
     .args = {.curveRecord = &reverbEqCurve}, .flags = kFollowBypass | kFollows},
    heading(ID_REVERB_EQ_MAIN, kMask8, "Equalizer"),
    {.cls = RowClass::Bool, .id = PARAM_reverb_equalizer_on, .viewMask = kMask8,
     .caption = "Equalizer", .label = "Enabled", .key = "REqOn",
     .args = kSwitchArgs,
     .bound = settingsField<&PS::equalizer3, &EqualizerSettings::enabled>()},
    {.cls = RowClass::Enum, .id = PARAM_REVERB_EQ_PEQ_on, .viewMask = kMask8,
     .caption = "Parametric EQ", .label = "Use parametric equalizer", .key = "REqPOn",
     .args = {.scale = 10, .list = &parametricEqOptions},
     .bound = constant(0), .after = parametricModeSet<PARAM_reverb_equalizer_peq>},
    heading(ID_REVERB_EQ_POSTFILTER, kMask8, "Post filtering"),
    withFlags(kFollows, heading(ID_OPEN_REVERB_EQ_SETTINGS, kMask8, "Post filter settings")),
    heading(ID_REVERB_EQ, kMask8, "Parametric equalizer"),
    withActive(parametricHeading<PARAM_reverb_equalizer_on, PARAM_REVERB_EQ_PEQ_on>, heading(ID_REVERB_EQ_PEQ, kMask8, "Parametric equalizer")),
    peqLoopRow(),
    peqGainRow(PARAM_REVERB_EQ_PEQ_Gain_0, "RStPGai%d"),
    peqFrequencyRow(PARAM_REVERB_EQ_PEQ_Frequency_0, "RStPFr%d"),
    peqQRow(PARAM_REVERB_EQ_PEQ_Q_0, "RStPQ%d"),
    loopEnd(),
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Gain_LF, .viewMask = kMask8,
     .caption = "LF Gain", .label = "Parametric equalizer LF gain", .key = "RStLGain",
     .args = kEqGain,
     .bound = constant(0.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Frequency_LF, .viewMask = kMask8,
     .caption = "LF Frequency", .label = "Parametric equalizer LF frequency", .key = "RStLFrq",
     .args = kEqFrequency,
     .bound = constant(16.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Q_LF, .viewMask = kMask8,
     .caption = "LF Q", .label = "Parametric equalizer LF Q", .key = "RStLQ",
     .args = kEqQ,
     .bound = constant(0.5), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Gain_HF, .viewMask = kMask8,
     .caption = "HF Gain", .label = "Parametric equalizer HF gain", .key = "RStHGain",
     .args = kEqGain,
     .bound = constant(0.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Frequency_HF, .viewMask = kMask8,
     .caption = "HF Frequency", .label = "Parametric equalizer HF frequency", .key = "RStHFrq",
     .args = kEqFrequency,
     .bound = constant(16000.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Q_HF, .viewMask = kMask8,
     .caption = "HF Q", .label = "Parametric equalizer HF Q", .key = "RStHQ",
     .args = kEqQ,
     .bound = constant(0.5), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Gain_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Gain (slope)", .label = "Parametric equalizer LF slope gain", .key = "RStLGaiO",
     .args = kEqGain,
     .bound = constant(0.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Frequency_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Frequency", .label = "Parametric equalizer LF slope frequency", .key = "RStLFrqO",
     .args = kEqFrequency,
     .bound = constant(10.0), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_REVERB_EQ_PEQ_Q_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Slope", .label = "Parametric equalizer LF slope", .key = "RStLQOR",
     .args = {.decimals = 1, .minimum = 3, .maximum = 32, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f dB/oct"},
     .bound = constant(6.0), .after = finishCurvePage<PARAM_reverb_equalizer_peq>},
    // Fake Stereo, then the processed stereo image.
    sectionRow(SettingsSection::ChannelDelay),
    page(ID_SUBLEVEL_STEREO_FAKE, kMask8, 2, "Fake Stereo", "Fake Stereo"),
    heading(ID_OPEN_STEREO_FAKE, kMask8, "Fake Stereo"),
    {.cls = RowClass::Bool, .id = PARAM_stereo_channeldelay_on, .viewMask = kMask8,
     .caption = "Fake Stereo enabled", .label = "Fake Stereo Enabled", .key = "StAzFake",
     .args = kSwitchArgs,
     .bound = settingsField<&PS::sampleRing, &SampleRingSettings::enabled>()},
    {.cls = RowClass::Float, .id = PARAM_ChannelDelayLeftDelay, .viewMask = kMask8,
     .caption = "Delay right channel by", .label = "Left Delay", .key = "StAzChan",
     .args = {.decimals = 5, .minimum = -0.01f, .maximum = 0.01f, .scale = 10, .curve = 1, .displayScale = 1, .format = "%.2f ms"},
     .bound = settingsField<&PS::sampleRing, &SampleRingSettings::delaySeconds>(),
     .after = fixedDisplay<1000.0>},
    sectionRow(SettingsSection::Stereo),
    heading(ID_OPEN_GONIO2_2, kMask8, "Stereo after processing"),
    goniometer(OUTPUT_GONIO2_2, GraphSource::ProcessedStereoRings),};

}  // namespace

RowTable stereoRows()
{
    return rowTable(kStereoRows);
}

}  // namespace velorin
