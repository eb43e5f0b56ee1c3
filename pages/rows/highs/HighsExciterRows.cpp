// The "Highs exciter" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::HighsExciter),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_HIGHS_EXCITER, .viewMask = kMask8,
     .caption = "Highs exciter", .args = {.level = 2, .groupName = "Highs exciter"}},
    {.cls = RowClass::Hr, .id = ID_HE_MAIN, .viewMask = kMask8, .caption = "Highs exciter"},
    tableKeyed<&HighsExciterSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_HE_on, .viewMask = kMask8, .caption = "Highs exciter",
         .label = "Highs Exciter On", .args = kSwitchArgs}),
    tableKeyed<&HighsExciterSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_HE_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_HE_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "HEHear"},
    tableKeyed<&HighsExciterSettings::place>(
        {.cls = RowClass::Enum, .id = PARAM_HE_place, .viewMask = kMask8, .caption = "Location",
         .label = "Place in chain", .args = {.scale = 16, .list = &highsExciterPlaceOptions},
         .flags = kActiveFollowsVisibility}),
    tableKeyed<&HighsExciterSettings::strength>(
        {.cls = RowClass::FloatDb, .id = PARAM_HE_effectStrength, .viewMask = kMask8,
         .caption = "Effect strength", .label = "Effect strength",
         .args = {.decimals = 1, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB (%.0f %%)"},
         .bound = constant(0.25)}),
    tableKeyed<&HighsExciterSettings::startHz>(
        {.cls = RowClass::Float, .id = PARAM_HE_start_freq, .viewMask = kMask8,
         .caption = "No effect below", .label = "Start frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"},
         .bound = constant(2000)}),
    tableKeyed<&HighsExciterSettings::fullHz>(
        {.cls = RowClass::Float, .id = PARAM_HE_end_freq, .viewMask = kMask8,
         .caption = "Full effect above", .label = "End frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"},
         .bound = constant(2000)}),
    tableKeyed<&HighsExciterSettings::invert>(
        {.cls = RowClass::Bool, .id = PARAM_HE_invert, .viewMask = kMask8,
         .caption = "Invert phase (reduces existing highs)", .label = "Invert"}),
    tableKeyed<&HighsExciterSettings::swapChannels>(
        {.cls = RowClass::Bool, .id = PARAM_HE_swap_channels, .viewMask = kMask8, .caption = "Swap channels",
         .label = "Swap channels"}),
    tableKeyed<&HighsExciterSettings::roughness>(
        {.cls = RowClass::Float, .id = PARAM_HE_percentage_of_peak, .viewMask = kMask8,
         .caption = "Roughness", .label = "Part of peak",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.1f%%"},
         .bound = constant(0.05)}),
    tableKeyed<&HighsExciterSettings::tightness>(
        {.cls = RowClass::Float, .id = PARAM_HE_percentage_of_adjustment, .viewMask = kMask8,
         .caption = "Tightness (follow dropping levels faster)", .label = "Adjustment speed",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.1f%%"},
         .bound = constant(0.001)}),
    tableKeyed<&HighsExciterSettings::climbingOffset>(
        {.cls = RowClass::Bool, .id = PARAM_HE_use_climbing_offset, .viewMask = kMask8,
         .caption = "Use climbing offset", .label = "Use climbing offset", 
         .flags = kNoSettingsEntry | kNotFromPresets}),
    blockField<&ProcessorSettings::highsCrossover, &HighsExciterSettings::oversampling>(
        {.cls = RowClass::Enum, .id = PARAM_HE_oversample, .viewMask = kMask8, .caption = "Oversampling",
         .label = "Oversampling", .args = {.scale = 16, .list = &highsExciterOversamplingOptions}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_HE_INSANE_SETTINGS, .viewMask = kMask8,
     .caption = "Advanced settings"},
};

}  // namespace

RowTable highsExciterRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
