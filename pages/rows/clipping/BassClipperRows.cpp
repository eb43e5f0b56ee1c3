// The "Bass Clipper" page with its harmonic levels.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr int32_t kClipperHarmonics = 9;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::BassClipper),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_BASSCLIPPER, .viewMask = kMask8, .caption = "Bass Clipper",
     .args = {.level = 2, .groupName = "Bass Clipper"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSCLIPPER2, .viewMask = kMask8, .caption = "Settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSCLIPPER, .viewMask = kMask8, .caption = "General"},
    tableKeyed<&BassClipperSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_BassClipper_Enabled, .viewMask = kMask8, .caption = "Bass clipper",
         .label = "Enabled", .args = kSwitchArgs}),
    tableKeyed<&BassClipperSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_BassClipper_Difference, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_BassClipper_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "BcHear"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSCLIPPER_PLACE, .viewMask = kMask8, .caption = "Place in chain"},
    tableKeyed<&BassClipperSettings::location>(
        {.cls = RowClass::Enum, .id = PARAM_BassClipper_Location, .viewMask = kMask8, .caption = "Location",
         .label = "Location", .args = {.scale = 16, .list = &bassClipperPlaceOptions},
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_CLIPPERMODE, .viewMask = kMask8, .caption = "Clipper type"},
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_INPUT, .viewMask = kMask8, .caption = "Lowpass input"},
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_OUTPUT, .viewMask = kMask8, .caption = "Lowpass output"},
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_LEVELS, .viewMask = kMask8, .caption = "Levels"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSCLIPPER_INSANE_SETTINGS, .viewMask = kMask8,
     .caption = "More bass clipper settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSFILTER_INSANE_SETTINGS, .viewMask = kMask8,
     .caption = "Unwanted harmonics settings"},
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_CLIPPERFILTER, .viewMask = kMask8,
     .caption = "Harmonics levels"},
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_FREQS_1, .viewMask = kMask8, .caption = "Frequency response"},
    tableKeyed<&BassClipperSettings::inLowpassHz>(
        {.cls = RowClass::Float, .id = PARAM_BASSCLIPPER_lowpass_freq, .viewMask = kMask8,
         .caption = "Input lowpass frequency", .label = "Input lowpass frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    tableKeyed<&BassClipperSettings::inLowpassSlope>(
        {.cls = RowClass::Float, .id = PARAM_BASSCLIPPER_lowpass_slope, .viewMask = kMask8,
         .caption = "Input lowpass slope", .label = "Input lowpass slope",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB/oct"},
         .bound = constant(6)}),
    tableKeyed<&BassClipperSettings::outLowpassHz>(
        {.cls = RowClass::Float, .id = PARAM_BASSCLIPPER_output_lowpass_freq, .viewMask = kMask8,
         .caption = "Output lowpass frequency", .label = "Output lowpass frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    tableKeyed<&BassClipperSettings::outLowpassSlope>(
        {.cls = RowClass::Float, .id = PARAM_BASSCLIPPER_output_lowpass_slope, .viewMask = kMask8,
         .caption = "Output lowpass slope", .label = "Output lowpass slope",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB/oct"},
         .bound = constant(6)}),
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_FREQS, .viewMask = kMask8, .caption = "Stage 1"},
    tableKeyed<&BassClipperSettings::shape>(
        {.cls = RowClass::Enum, .id = PARAM_BASSCLIPPER_clipper_mode, .viewMask = kMask8, .caption = "Shape",
         .label = "Mode", .args = {.scale = 32, .list = &bassClipperShapeOptions}}),
    tableKeyed<&BassClipperSettings::overshootSoftness>(
        {.cls = RowClass::Float, .id = PARAM_BASSCLIPPER_extra_soft_mode, .viewMask = kMask8,
         .caption = "Overshoot softness", .label = "Extra soft",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f"}}),
    tableKeyed<&BassClipperSettings::reduceValleys>(
        {.cls = RowClass::Bool, .id = PARAM_BASSCLIPPER_reduce_valleys, .viewMask = kMask8,
         .caption = "Create flat top areas instead of valleys", .label = "Reduce valleys"}),
    tableKeyed<&BassClipperSettings::drive>(
        {.cls = RowClass::FloatDb, .id = PARAM_BASSCLIPPER_drive, .viewMask = kMask8, .caption = "Drive",
         .label = "Drive",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB"},
         .bound = constant(1)}),
    tableKeyed<&BassClipperSettings::threshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_BASSCLIPPER_threshold, .viewMask = kMask8,
         .caption = "Threshold", .label = "Threshold",
         .args = {.decimals = 2, .scale = 100, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB"},
         .bound = constant(0.125)}),
    tableKeyed<&BassClipperSettings::deformFactor>(
        {.cls = RowClass::Float, .id = PARAM_BASSCLIPPER_mode_3_deform_factor, .viewMask = kMask8,
         .caption = "Asymptotic mode deform factor (strictness)", .label = "Deform factor",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"},
         .bound = constant(0.75)}),
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_FREQS_2, .viewMask = kMask8,
     .caption = "Stage 2 - overshoot protection"},
    tableKeyed<&BassClipperSettings::postClip>(
        {.cls = RowClass::Bool, .id = PARAM_BASSCLIPPER_extra_soft_mode_post_clip_on, .viewMask = kMask8,
         .caption = "Post clipper", .label = "Extra soft - post clipper"}),
    tableKeyed<&BassClipperSettings::postClipLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_BASSCLIPPER_extra_soft_mode_post_clip_level,
         .viewMask = kMask8, .caption = "Post clipper (relative)",
         .label = "Extra soft - post clipper level",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"},
         .bound = constant(1)}),
    tableKeyed<&BassClipperSettings::postClipAfterFilter>(
        {.cls = RowClass::Bool, .id = PARAM_BASSCLIPPER_post_clipper_after_harmonics_filter, .viewMask = kMask8,
         .caption = "Perform post clipping after harmonics filter",
         .label = "Extra soft - post clipper after harmonics filter"}),
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_CLEANUP, .viewMask = kMask8, .caption = "Harmonics filtering"},
    tableKeyed<&BassClipperSettings::removeHarmonics>(
        {.cls = RowClass::Float, .id = PARAM_BASSCLIPPER_remove_harmonics, .viewMask = kMask8,
         .caption = "Cleanup unwanted harmonics", .label = "Remove harmonics",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    tableKeyed<&BassClipperSettings::harmonicsType>(
        {.cls = RowClass::Enum, .id = PARAM_BASSCLIPPER_remove_harmonics_type_experimental, .viewMask = kMask8,
         .caption = "Configurable levels", .label = "Remove harmonics type", 
         .args = {.scale = 32, .list = &harmonicsRemovalOptions}}),
    tableKeyed<&BassClipperSettings::harmonicOffset>(
        {.cls = RowClass::Float, .id = PARAM_BASSCLIPPER_remove_all_harmonics_offset, .viewMask = kMask8,
         .caption = "Apply offset on all these values", .label = "Maximum harmonic global offset",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 64, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"}}),
    {.cls = RowClass::Bool, .id = PARAM_BASSCLIPPER_bypass_artifact_cleanup_filter, .viewMask = kMask8,
     .caption = "Bypass artifact cleanup filter (debugging)", .label = "Bypass remove harmonics artifacts",
     .key = "BcClFilt", .args = kSwitchArgs, .flags = kNoSettingsEntry | kNotFromPresets},
    {.cls = RowClass::Hr, .id = ID_BASSCLIPPER_CLEANUP_MAXLEVELS, .viewMask = kMask8,
     .caption = "Harmonics maximum levels"},
    loopRow(kClipperHarmonics),
    harmonicLevels<kBassClipperFloatRows, &BassClipperSettings::harmonicMaxLevel, kClipperHarmonics, 3, 2>(
        {.cls = RowClass::Float, .id = PARAM_BASSCLIPPER_remove_specific_harmonic_x3, .idStep = 1,
         .viewMask = kMask8, .caption = RowText(&loopNumber<kMaximumLevel, 2, 3>),
         .label = RowText(&loopNumber<kMaximumHarmonic, 2, 3>),
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB"}}),
    loopEnd(),
};

}  // namespace

RowTable bassClipperRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
