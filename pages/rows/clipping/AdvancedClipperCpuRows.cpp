// The "CPU" page of the Advanced Clipper.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LOUDNESS_CPU, .viewMask = kMask8, .caption = "CPU",
     .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPCPU, .viewMask = kMask8, .caption = "CPU"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::clipReps>(
        {.cls = RowClass::Int, .id = PARAM_clipper_quality, .viewMask = kMask8,
         .caption = "Strictness (CPU)", .label = "Extra loudness - Clipping strictness",
         .args = {.kind = TYPE_INT, .scale = 50, .format = "%d"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_LOUDNESS_CPU_MORE, .viewMask = kMask8,
     .caption = "CPU usage settings"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::someShortcuts>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_small_overlap_lq_mode, .viewMask = kMask8,
         .caption = "Take some shortcuts (CPU, reduces quality)",
         .label = "Extra loudness - Take some shortcuts (CPU)"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::oversamplingShortcuts>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_oversample_lq_mode, .viewMask = kMask8,
         .caption = "Take oversampling shortcuts", .label = "Extra loudness - Take oversampling shortcuts"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::reflectionStrength>(
        {.cls = RowClass::Float, .id = PARAM_Loudness_reflection_strength, .viewMask = kMask8,
         .caption = "Stronger clipping", .label = "Extra loudness - Reflection strength",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    {.cls = RowClass::Int, .id = PARAM_clipper_quality_reps_medium_size, .viewMask = kMask8,
     .caption = "Medium stop (CPU)", .label = "Extra loudness - Medium filtering steps", .key = "LdMQual",
     .args = {.kind = TYPE_INT, .minimum = 0, .maximum = 20, .scale = 50, .format = "%d"},
     .flags = kNoSettingsEntry},
};

}  // namespace

RowTable advancedClipperCpuRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
