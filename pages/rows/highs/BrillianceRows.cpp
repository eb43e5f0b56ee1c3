// The "Brilliance" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Brightness),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_HBRIGHTNESS, .viewMask = kMask8, .caption = "Brilliance",
     .args = {.level = 2, .groupName = "Brilliance"}},
    {.cls = RowClass::Hr, .id = ID_HBRIGHTNESS_MAIN, .viewMask = kMask8, .caption = "Brilliance"},
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_HBRIGHTNESS_on, .viewMask = kMask8, .caption = "Brilliance",
         .label = "Brilliance On", .args = kSwitchArgs}),
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_HBRIGHTNESS_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_HBRIGHTNESS_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "HBHear"},
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::effectStrength>(
        {.cls = RowClass::FloatDb, .id = PARAM_HBRIGHTNESS_effectStrength, .viewMask = kMask8,
         .caption = "Effect strength", .label = "Effect strength",
         .args = {.decimals = 1, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB (%.0f %%)"}}),
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::filterStrength>(
        {.cls = RowClass::Float, .id = PARAM_HBRIGHTNESS_filterStrength, .viewMask = kMask8,
         .caption = "Prevent boosting already audible sounds", .label = "Filter strength",
         .args = {.kind = TYPE_FLOAT, .decimals = -1, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "(%.0f %%)"}}),
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::filterLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_HBRIGHTNESS_filterLevel, .viewMask = kMask8,
         .caption = "Tone filter level", .label = "Tone filter level",
         .args = {.decimals = 2, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB (%.0f %%)"}}),
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::hpfStartHz>(
        {.cls = RowClass::Float, .id = PARAM_HBRIGHTNESS_hpf_start_freq, .viewMask = kMask8,
         .caption = "No effect below", .label = "HPF start frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::hpfEndHz>(
        {.cls = RowClass::Float, .id = PARAM_HBRIGHTNESS_hpf_end_freq, .viewMask = kMask8,
         .caption = "Full effect above", .label = "HPF end frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::stopAboveHz>(
        {.cls = RowClass::Float, .id = PARAM_HBRIGHTNESS_top_stop_freq, .viewMask = kMask8,
         .caption = "No brilliance above", .label = "Stop above frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::measureStartHz>(
        {.cls = RowClass::Float, .id = PARAM_HBRIGHTNESS_measure_start_freq, .viewMask = kMask8,
         .caption = "Measure highs from", .label = "Measure start frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereoClip, 0, &BrillianceSettings::measureEndHz>(
        {.cls = RowClass::Float, .id = PARAM_HBRIGHTNESS_measure_end_freq, .viewMask = kMask8,
         .caption = "Measure highs up to", .label = "Measure end frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_HBRIGHTNESS_INSANE_SETTINGS, .viewMask = kMask8,
     .caption = "Advanced settings"},
};

}  // namespace

RowTable brillianceRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
