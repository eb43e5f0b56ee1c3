// The "Stereo Boost" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/StereoRowKit.h"

namespace velorin {

namespace {

using namespace stereo_rows;

using namespace compressor_rows;
constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Stereo),
    // Stereo Boost.
    page(ID_SUBLEVEL_STEREO_BOOST, kMask8, 2, "Stereo Boost", "Stereo Boost"),
    heading(ID_OPEN_STEREO_BOOST, kMask8, "Stereo Boost"),
    featureKeyed<kStereoImageControls, &StereoProcessorSettings::boostEnabled>(
        {.cls = RowClass::Bool, .id = PARAM_StereoBoost_Enabled, .viewMask = kMask8,
         .caption = "Multiband Stereo Enhancer", .label = "Stereo Boost Enabled",
         .args = kSwitchArgs, .bound = stereoImage<&StereoProcessorSettings::boostEnabled>()}),
    blockField<&PS::reverbProtection, &ReverbProtectionSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_StereoBoost_ExcessiveReverbProtection_Enabled, .viewMask = kMask8,
         .caption = "Protect against excessive reverb",
         .label = "Stereo Boost Excessive Reverb Protection Enabled", .args = kCheck}),
    blockField<&PS::oldMultiband, &OldMultibandSettings::stereoNotBelowOriginal>(
        {.cls = RowClass::Bool, .id = PARAM_StereoBoost_NotBelowOriginal, .viewMask = kMask8,
         .caption = "Never reduce stereo level below original",
         .label = "Stereo Boost - Never reduce below original level", .args = kCheck}),
    blockField<&PS::oldMultiband, &OldMultibandSettings::stereoStrength>(
        {.cls = RowClass::Float, .id = PARAM_StereoBoost_Strength, .viewMask = kMask8,
         .caption = "Effect strength", .label = "Stereo Boost strength",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f"}}),
    blockField<&PS::oldMultiband, &OldMultibandSettings::stereoMaxIncrease>(
        {.cls = RowClass::Float, .id = PARAM_StereoBoost_MaxIncrease, .viewMask = kMask8,
         .caption = "Maximum increase", .label = "Stereo Boost maximum amplification",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.2fx"}}),
    blockField<&PS::oldMultiband, &OldMultibandSettings::stereoMultiply>(
        {.cls = RowClass::Float, .id = PARAM_StereoBoost_Multiply, .viewMask = kMask8,
         .caption = "Reduce resulting stereo to", .label = "Stereo Boost multiplier",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.f%%"}}),
    // The side share at the Stereo Boost's input (the main meter too) and at its output.
    meterRow(ID_StereoBoost_Output, 7, 54, kFollowBypass | kFollows),
    meterRow(ID_StereoBoost_Output_IN, 7, 312, kFollowBypass),
    meterRow(ID_StereoBoost_Output_OUT, 7, 313, kFollowBypass),
};

}  // namespace

RowTable stereoBoostRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
