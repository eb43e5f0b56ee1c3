// The "Bass" page of the Advanced Clipper.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LOUDNESS_BASS, .viewMask = kMask8, .caption = "Bass",
     .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPBASSHIGHS, .viewMask = kMask8, .caption = "Bass and highs"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPBASS, .viewMask = kMask8, .caption = "Bass shape"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassShapeStrength>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bassshape_strength, .viewMask = kMask8,
         .caption = "Strength", .label = "Extra loudness - Bass shape - Strength",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassShapeMaxHarmonicHz>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bassshape_maxharmfreq, .viewMask = kMask8,
         .caption = "Allow harmonics up to",
         .label = "Extra loudness - Bass shape - Maximum harmonics frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassShapeBadness>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bassshape_badness, .viewMask = kMask8,
         .caption = "Bass shape: Badness (may cause knocking sound)",
         .label = "Extra loudness - Bass shape - Badness",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 100, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPBASSDC, .viewMask = kMask8, .caption = "DC offset"},
    {.cls = RowClass::Bool, .id = PARAM_LoudnessRemoveDC, .viewMask = kMask8,
     .caption = "Forcibly remove DC caused by Advanced Clipper (reduces quality)",
     .label = "Extra loudness - Forcibly remove DC component caused by Loudness", .key = "LdBsDc",
     .bound = processorField<&ProcessorFields::removeDc>()},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPBASSBOOST, .viewMask = kMask8,
     .caption = "Bass protection (deprecated)", .flags = kDeprecated},
    tableKeyed<&BassExciterSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_BassProtection_Enabled, .viewMask = kMask8,
         .caption = "Bass protection", .label = "Bass protection - Enabled", 
         .args = kSwitchArgs, .flags = kDeprecated}),
    tableKeyed<&BassExciterSettings::twoSteps>(
        {.cls = RowClass::Bool, .id = PARAM_BassProtection_2Steps, .viewMask = kMask8,
         .caption = "Bass protection: 2 steps", .label = "Bass protection - Two steps", 
         .flags = kDeprecated}),
    tableKeyed<&BassExciterSettings::drive>(
        {.cls = RowClass::Float, .id = PARAM_BassProtection_FilterLevel, .viewMask = kMask8,
         .caption = "Bass protection: Clip level", .label = "Bass protection - Clip level",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f%%"},
         .flags = kDeprecated}),
    tableKeyed<&BassExciterSettings::amount>(
        {.cls = RowClass::Float, .id = PARAM_BassProtection_BassBoost, .viewMask = kMask8,
         .caption = "Bass protection: Deep bass boost", .label = "Bass protection - Deep bass boost",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f%%"},
         .flags = kDeprecated}),
};

}  // namespace

RowTable advancedClipperBassRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
