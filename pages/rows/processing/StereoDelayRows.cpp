// The "Stereo Delay" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/StereoRowKit.h"

namespace velorin {

namespace {

using namespace stereo_rows;

using namespace compressor_rows;
// The row of one of the stereo delay's switches: its key from the field's
// row of the switches' table, bound to the field.
template <auto Member>
consteval ParameterRow stereoDelaySwitch(ParameterRow row)
{
    return featureField<&PS::stereoDelay, kStereoDelaySwitchRows, Member>(row);
}
bool flipActive(const RowContext& c) { return isBetweenLabels(c, PARAM_StereoDelay_Delay); }
constexpr RowArgs kFrequencyArgs = {.decimals = 0, .scale = 192000, .curve = 1,
                                     .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs speed(double curve, int32_t decimals, const char* format)
{
    return {.decimals = decimals, .scale = 1, .curve = curve, .displayScale = kShownAsIs, .format = format};
}

constexpr ParameterRow kRows[] = {
    // Stereo Delay.
    sectionRow(SettingsSection::StereoDelay),
    page(ID_SUBLEVEL_STEREO_DELAY, kMask8, 2, "Stereo Delay", "Stereo Delay"),
    heading(ID_OPEN_STEREO_DELAY, kMask8, "ACR Stereo"),
    stereoDelaySwitch<&StereoDelaySettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_StereoDelay_Enabled, .viewMask = kMask8,
         .caption = "Wideband delayed stereo enhancer", .label = "Enabled", .args = kSwitchArgs}),
    stereoDelaySwitch<&StereoDelaySettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_StereoDelay_Difference, .viewMask = kMask8,
         .caption = "Difference", .label = "Difference", .args = kCheck, .flags = kFollows}),
    {.cls = RowClass::Bool, .id = PARAM_StereoDelay_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "StDlHear", .args = kCheck, .bound = constant(0), .flags = kNoSettingsEntry},
    heading(ID_OPEN_ACR_BEHAVIOR, kMask8, "Behavior"),
    blockField<&PS::stereoDelay, &StereoDelaySettings::boost>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_Level, .viewMask = kMask8,
         .caption = "L-R enhancement", .label = "Boost",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f %%"}}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::delayMs>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_Delay, .viewMask = kMask8, .caption = "L-R Delay",
         .label = "Delay",
         .args = {.decimals = 1, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f msec", .lowLabel = "off", .lowLabelAt = 0}}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::limit>(
        {.cls = RowClass::FloatDb, .id = PARAM_StereoDelay_Maximum, .viewMask = kMask8,
         .caption = "Threshold", .label = "Limit below",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::wideStop>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_Maximum_Zero, .viewMask = kMask8,
         .caption = "Stop all action if input is wider than", .label = "Do nothing if wider than",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f %%"}}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::narrowStop>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_Minimum_Zero, .viewMask = kMask8,
         .caption = "Or smaller than", .label = "Do nothing if smaller than",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f %%"}}),
    stereoDelaySwitch<&StereoDelaySettings::flip>(
        {.cls = RowClass::Bool, .id = PARAM_StereoDelay_flip_phase, .viewMask = kMask8,
         .caption = "Flip phase", .label = "Flip phase", .args = kCheckStartingOff, .active = flipActive}),
    heading(ID_STEREODELAY_MORE, kMask8, "More Stereo Delay settings"),
    heading(ID_OPEN_STEREO_DELAY_DISPLAY, kMask8, "Input, Extra Stereo & Limiter"),
    // The input's width and the extra stereo added after the limiter.
    meterRow(ID_StereoDelay_In, 7, 332, kFollowBypass | kFollows),
    meterRow(ID_StereoDelay_Out, 7, 333, kFollowBypass | kFollows),
    heading(ID_OPEN_STEREO_DELAY_BANDPASS, kMask8, "Frequency range"),
    blockField<&PS::stereoDelay, &StereoDelaySettings::highpassStartHz>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_highpass_start, .viewMask = kMask8,
         .caption = "Highpass from", .label = "Highpass start frequency", .args = kFrequencyArgs}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::highpassStopHz>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_highpass_end, .viewMask = kMask8,
         .caption = "Highpass to", .label = "Highpass stop frequency", .args = kFrequencyArgs}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::lowpassStartHz>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_lowpass_start, .viewMask = kMask8,
         .caption = "Lowpass from", .label = "Lowpass start frequency",
         .args = kFrequencyArgs}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::lowpassStopHz>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_lowpass_end, .viewMask = kMask8,
         .caption = "Lowpass to", .label = "Lowpass stop frequency", .args = kFrequencyArgs}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::lowpassEndLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_StereoDelay_lowpass_end_level, .viewMask = kMask8,
         .caption = "End level", .label = "Lowpass end level",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.0f dB (%.0f%%)"}}),
    heading(ID_OPEN_STEREO_DELAY_PUNCH_DETECTION, kMask8, "Punch detection"),
    blockField<&PS::stereoDelay, &StereoDelaySettings::volumeEffect>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_effect_strength,
         .viewMask = kMask8, .caption = "Volume effect", .label = "Peak detection volume effect strength",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::methodOneRelease>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_ZUDADIREV_release_speed, .viewMask = kMask8,
         .caption = "Fadeout", .label = "Peak detection method 1 release speed",
         .args = speed(4, 6, "%.7f")}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::contrastSum>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_contrast_lplusr,
         .viewMask = kMask8, .caption = "L+R Contrast", .label = "Peak detection contrast L+R",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::contrastDifference>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_contrast_lminr, .viewMask = kMask8,
         .caption = "L-R Contrast", .label = "Peak detection contrast L-R",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::detectionAttack>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_attack_speed, .viewMask = kMask8,
         .caption = "Attack", .label = "Peak detection attack speed",
         .args = speed(3, 3, "%.5f")}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::detectionRelease>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_release_speed, .viewMask = kMask8,
         .caption = "Release", .label = "Peak detection release speed",
         .args = speed(4, 5, "%.6f")}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::relativeVolumeRelease>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_release_speed_slow,
         .viewMask = kMask8, .caption = "Relative volume release",
         .label = "Peak detection relative release speed for volume",
         .args = {.decimals = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.1f%%"}}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::dropSpeed>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_follow_speed, .viewMask = kMask8,
         .caption = "Speedup drop speed", .label = "Peak detection drop speed",
         .args = speed(2, 4, "%.5f")}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::speedupMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_detection_speedup_multiplier,
         .viewMask = kMask8, .caption = "Relative speedup",
         .label = "Peak detection response speedup multiplier",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x%.1f"}}),
    heading(ID_OPEN_STEREO_DELAY_SPEEDS, kMask8, "Response speeds"),
    blockField<&PS::stereoDelay, &StereoDelaySettings::peakAttack>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_follow_attack_speed, .viewMask = kMask8,
         .caption = "Peak follow attack", .label = "Peak follow attack speed",
         .args = speed(4, 3, "%.7f")}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::peakRelease>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_peak_follow_release_speed, .viewMask = kMask8,
         .caption = "Peak follow release", .label = "Peak follow release speed",
         .args = speed(4, 6, "%.7f")}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::secondarySpeedup>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_secondary_speedup, .viewMask = kMask8,
         .caption = "Secondary tightness speedup", .label = "Secundary measurement speedup",
         .args = {.decimals = 1, .scale = 1024, .curve = 1, .displayScale = kShownAsIs, .format = "x%.1f"}}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::attenuationAttack>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_attenuation_attack_speed, .viewMask = kMask8,
         .caption = "Attenuation attack", .label = "Attenuation attack speed",
         .args = speed(4, 3, "%.7f")}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::attenuationRelease>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_attenuation_release_speed, .viewMask = kMask8,
         .caption = "Attenuation release", .label = "Attenuation release speed",
         .args = speed(4, 5, "%.7f")}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::switchOffSpeed>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_switch_off_if_too_much_stereo_speed,
         .viewMask = kMask8, .caption = "Switch off speed", .label = "Switch off if too much stereo speed",
         .args = speed(4, 6, "%.7f")}),
    blockField<&PS::stereoDelay, &StereoDelaySettings::lookaheadMs>(
        {.cls = RowClass::Float, .id = PARAM_StereoDelay_lookahead, .viewMask = kMask8,
         .caption = "Lookahead time", .label = "Lookahead time", .args = rangeFromTableRow(kLookaheadDigital)}),
    // Stereo Reverb.
    sectionRow(SettingsSection::Stereo),
    sectionRow(SettingsSection::StereoReverb),
    stepRow(startCurvePage),
};

}  // namespace

RowTable stereoDelayRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
