// The "Stereo Image" page: phase shift, image width and the L-R effects.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/StereoRowKit.h"

namespace velorin {

namespace {

using namespace stereo_rows;

using namespace compressor_rows;
constexpr RowArgs kWidth = {.decimals = 0, .minimum = 0, .maximum = 8, .scale = 25, .curve = 1, .displayScale = kShownInPercent, .format = "%4.f%%"};

constexpr ParameterRow kRows[] = {
    // Stereo Image.
    page(ID_SUBLEVEL_STEREO_IMAGE, kMask8, 2, "Stereo Image", "Stereo Image"),
    heading(ID_SUBLEVEL_STEREO_REPAIR, kMask8, "Stereo phase repair filters"),
    heading(ID_OPEN_STEREO_IMAGE, kMask8, "Stereo Image"),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_StereoImage_Enabled, .viewMask = kMask8,
         .caption = "Stereo Image enabled", .label = "Stereo Image Enabled",
         .args = kSwitchArgs, .bound = stereoImage<&StereoProcessorSettings::enabled>()}),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_StereoDiff, .viewMask = kMask8, .caption = "Stereo Image Difference",
         .label = "Stereo Image Difference", .args = kCheck,
         .bound = stereoImage<&StereoProcessorSettings::difference>(), .flags = kFollows}),
    heading(ID_STEREOIMAGE_BASS, kMask8, "Bass"),
    heading(ID_STEREOIMAGE_PHASESHIFT, kMask8, "Phase shift"),
    heading(ID_STEREOIMAGE_DYNAMIC, kMask8, "Dynamic effects"),
    heading(ID_STEREOIMAGE_LIMIT, kMask8, "Limit phase differences"),
    heading(ID_STEREOIMAGE_RESULT, kMask8, "Result"),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::centerBass>(
        {.cls = RowClass::Bool, .id = PARAM_StereoCenterBass, .viewMask = kMask8, .caption = "Center bass",
         .label = "Center bass", .args = kCheck,
         .bound = stereoImage<&StereoProcessorSettings::centerBass>()}),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::phaseShift>(
        {.cls = RowClass::Float, .id = PARAM_StereoPhaseShift, .viewMask = kMask8, .caption = "Phase shift",
         .label = "Extra phase shift",
         .args = {.decimals = 0, .scale = 2, .curve = 1,
                  .displayScale = kShownInDegrees, .format = "%+4.f deg"},
         .bound = stereoImage<&StereoProcessorSettings::phaseShift>()}),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::phaseMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_StereoPhaseAmplifier, .viewMask = kMask8,
         .caption = "Image phase amplifier", .label = "Image phase amplifier", .args = rangeFromTableRow(kWidth),
         .bound = stereoImage<&StereoProcessorSettings::phaseMultiplier>()}),
    // The channels' phase difference at the Stereo Image's input (the main
    // meter too) and at its output.
    meterRow(ID_StereoImage_PhaseOutput, 8, 55, kFollowBypass | kFollows),
    meterRow(ID_StereoImage_PhaseOutput_IN, 8, 314, kFollowBypass),
    meterRow(ID_StereoImage_PhaseOutput_OUT, 8, 315, kFollowBypass),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::separationMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_StereoPhaseWidth, .viewMask = kMask8,
         .caption = "Image width amplifier", .label = "Image width amplifier", .args = rangeFromTableRow(kWidth),
         .bound = stereoImage<&StereoProcessorSettings::separationMultiplier>()}),
    // Their level difference at the input (the main meter too) and at the output.
    meterRow(ID_StereoImage_WidthOutput, 8, 56, kFollowBypass | kFollows),
    meterRow(ID_StereoImage_WidthOutput_IN, 8, 316, kFollowBypass),
    meterRow(ID_StereoImage_WidthOutput_OUT, 8, 317, kFollowBypass),
    {.cls = RowClass::Float, .id = PARAM_StereoPhaseMaxStrength, .viewMask = kMask8,
     .caption = "Image phase amplifier maximum separation strength",
     .label = "Image phase amplifier maximum separation strength (new)", .key = "StImMxPh",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = kShownInPercent, .format = "%4.f%%"}, .bound = constant(0.0),
     .flags = kNoSettingsEntry},
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::maxAngle>(
        {.cls = RowClass::Float, .id = PARAM_StereoPhaseMaxAngle, .viewMask = kMask8,
         .caption = "Limit phase difference", .label = "Image phase amplifier maximum angle (new)",
         .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInDegrees, .format = "%+4.f deg"},
         .bound = stereoImage<&StereoProcessorSettings::maxAngle>()}),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::stereoOnly>(
        {.cls = RowClass::Float, .id = PARAM_StereoStereoOnly, .viewMask = kMask8,
         .caption = "Keep only stereo sounds", .label = "Mono or stereo only",
         .args = {.decimals = 0, .scale = 2, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%+3.f%%"},
         .bound = stereoImage<&StereoProcessorSettings::stereoOnly>()}),
    heading(ID_OPEN_STEREO_LMINR, kMask8, "Stereo Phase"),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::lminREnabled>(
        {.cls = RowClass::Bool, .id = PARAM_StereoLminR_Enabled, .viewMask = kMask8,
         .caption = "Stereo L-R effects enabled", .label = "Stereo L-R effects enabled",
         .args = kSwitchArgs, .bound = stereoImage<&StereoProcessorSettings::lminREnabled>()}),
    heading(ID_OPEN_STEREO_PHASE, kMask8, "Stereo Phase"),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::lminRPhase>(
        {.cls = RowClass::Float, .id = PARAM_StereoLminRPhase, .viewMask = kMask8, .caption = "L-R Phase",
         .label = "L-R Phase",
         .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInDegrees, .format = "%+4.f deg"},
         .bound = stereoImage<&StereoProcessorSettings::lminRPhase>()}),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::lminRBoost>(
        {.cls = RowClass::FloatDb, .id = PARAM_StereoLminRBoost, .viewMask = kMask8, .caption = "L-R Boost",
         .label = "L-R Boost",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1,
                  .displayScale = kShownInPercent, .format = "%+.1f dB"},
         .bound = stereoImage<&StereoProcessorSettings::lminRBoost>()}),
};

}  // namespace

RowTable stereoImageRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
