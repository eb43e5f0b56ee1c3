// The "Input" page of the Declipper.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "chain/ProcessorSettings.h"
#include "dsp/DisplayHistory.h"
#include "pages/AudioPageRules.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"

namespace velorin {

namespace {


constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_DECLIPPER_TYPE, .viewMask = kMask8, .caption = "Input",
     .args = {.level = 2}},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPANALOG, .viewMask = kMask8, .caption = "Input signal"},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::analogInput>(
        {.cls = RowClass::Bool, .id = PARAM_declipper_analog_input, .viewMask = kMask8,
         .caption = "Input is analog or resampled", .label = "Analog input"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPMP3, .viewMask = kMask8, .caption = "Input MP3"},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::lossyInput>(
        {.cls = RowClass::Bool, .id = PARAM_declipper_mp3, .viewMask = kMask8,
         .caption = "Input might be lossy (MP3, AAC etc.)", .label = "MP3 input"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPANALOG_MORE, .viewMask = kMask8,
     .caption = "Lossy input settings", .flags = kActiveFollowsVisibility},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::lossySmearing>(
        {.cls = RowClass::Int, .id = PARAM_declipper_mp3_margin_samples, .viewMask = kMask8,
         .caption = "Smearing by lossy codec", .label = "MP3 number of samples",
         .args = {.kind = TYPE_INT, .scale = 100, .format = "%d samples"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::lossyMargin>(
        {.cls = RowClass::FloatDb, .id = PARAM_declipper_mp3_margin, .viewMask = kMask8,
         .caption = "Expect lossy overshoots up to", .label = "MP3 margin",
         .args = {.decimals = 2, .scale = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.2f dB (%.0f%%)"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPTILT, .viewMask = kMask8, .caption = "Input tilt"},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::tiltDetection>(
        {.cls = RowClass::Bool, .id = PARAM_tilt_level_detection, .viewMask = kMask8,
         .caption = "Input might be tilted", .label = "Tilt level detection enabled"}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::tiltRequired>(
        {.cls = RowClass::Bool, .id = PARAM_only_declip_if_tilt_found, .viewMask = kMask8,
         .caption = "Stop declipping if no tilt level (including 0) can be detected",
         .label = "Only declip if tilt can be determined"}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::tiltDefault>(
        {.cls = RowClass::Float, .id = PARAM_default_center_tilt, .viewMask = kMask8,
         .caption = "Default tilt", .label = "Tilt default level",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 2, .displayScale = kShownInDegrees,
                  .format = "%.1f deg"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::tiltMinimum>(
        {.cls = RowClass::Float, .id = PARAM_tilt_minimum_level, .viewMask = kMask8,
         .caption = "Lowest possible tilt", .label = "Tilt minimum level",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 2, .displayScale = kShownInDegrees,
                  .format = "%.1f deg"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::tiltMaximum>(
        {.cls = RowClass::Float, .id = PARAM_tilt_maximum_level, .viewMask = kMask8,
         .caption = "Highest possible tilt", .label = "Tilt maximum level",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 2, .displayScale = kShownInDegrees,
                  .format = "%.1f deg"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::tiltMaxMove>(
        {.cls = RowClass::Float, .id = PARAM_tilt_maximum_motion, .viewMask = kMask8,
         .caption = "Max tilt adjustment per measurement",
         .label = "Tilt maximum adjustment per measurement",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 1, .displayScale = kShownInDegrees,
                  .format = "%.1f deg"}}),
};

}  // namespace

RowTable declipperInputRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
