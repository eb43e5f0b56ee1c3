// The "Highs" page of the Advanced Clipper.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr MeterArgs kMeter9 = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 0,
                               .byteB = 1, .colour = 15, .value64 = 0, .intValue = -1, .byteC = 0};

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LOUDNESS_HIGHS, .viewMask = kMask8, .caption = "Highs",
     .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPHIGHS, .viewMask = kMask8, .caption = "Highs de-esser"},
    blockField<&ProcessorSettings::limiterStage, &LimiterStageSettings::level>(
        {.cls = RowClass::FloatDb, .id = PARAM_MAIN_loudness_deesser, .viewMask = kMask8,
         .caption = "De-esser limit", .label = "Extra loudness - De-esser limit",
         .args = {.decimals = 2, .scale = 262144, .curve = 1, .reference = 87000, .displayScale = kShownAsIs,
                  .format = "%+.2f dB", .highLabel = "off", .highLabelValue = 199998}}),
    blockField<&ProcessorSettings::preemphasisLimiter, &PreemphasisLimiterSettings::blendKnee>(
        {.cls = RowClass::Float, .id = PARAM_deesser_slope, .viewMask = kMask8, .caption = "De-esser slope",
         .label = "Extra loudness - De-esser slope",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    {.cls = RowClass::DisplayOne, .id = ID_Loudness_DeEsser, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kMeter9, 59)}, .flags = kFollowBypass},
    {.cls = RowClass::Hr, .id = ID_OPEN_SMALLFILTER, .viewMask = kMask8,
     .caption = "Small filter (latency 1024)"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::smallFilter1024>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_smallfilter, .viewMask = kMask8,
         .caption = "Extra filtering at latency 1024", .label = "Extra loudness - Small Filter 1024"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIP_HOLE, .viewMask = kMask8,
     .caption = "Bass/Highs hole punch protection"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIP_HOLE_MORE, .viewMask = kMask8,
     .caption = "Bass/Highs hole punch protection settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIP_HOLE_MORE2, .viewMask = kMask8,
     .caption = "Highs clipping settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIP_HOLE_OLD, .viewMask = kMask8, .caption = "Deprecated settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPHIGHS_HOLE, .viewMask = kMask8,
     .caption = "Highs hole punch protection"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapMethod>(
        {.cls = RowClass::Enum, .id = PARAM_clipper_new_highs_gap_protection_LoudHighsGapProtectionMethod,
         .viewMask = kMask8, .caption = "Method", .label = "Orvo's protection Tivak/Hemro method",
         .args = {.scale = 8, .list = &highsGapProtectionMethodOptions}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapStages>(
        {.cls = RowClass::Int, .id = PARAM_clipper_new_highs_gap_protection, .viewMask = kMask8,
         .caption = "Orvo's highs gap protection stages (CPU)",
         .label = "Extra loudness - New highs gap protection",
         .args = {.kind = TYPE_INT, .scale = 10, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassGapOn>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_new_bass_gap_protection_on, .viewMask = kMask8,
         .caption = "Also reduce loud bass if affects other sounds",
         .label = "Extra loudness - Highs gap protection: Also do bass"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassGapFrequencyHz>(
        {.cls = RowClass::Float, .id = PARAM_clipper_new_bass_gap_protection_bassfreq, .viewMask = kMask8,
         .caption = "If it affects other sounds, also reduce loud bass below",
         .label = "Extra loudness - New bass gap protection bass frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassGapSeparateStages>(
        {.cls = RowClass::Int, .id = PARAM_clipper_new_bass_gap_protection_separate_stages,
         .viewMask = kMask8, .caption = "Dynamically drop lowest bass to make room for highs",
         .label = "Extra loudness - New bass gap protection extra stages",
         .args = {.kind = TYPE_INT, .scale = 10, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassGapTotalStages>(
        {.cls = RowClass::Int, .id = PARAM_clipper_new_bass_gap_protection_total_stages,
         .viewMask = kMask8, .caption = "Maximum hole punch protection bass reduction stages",
         .label = "Extra loudness - New bass gap protection total stages",
         .args = {.kind = TYPE_INT, .scale = 10, .format = "%d"}}),
    {.cls = RowClass::Float, .id = PARAM_new_highs_gap_protection_bass_priority, .viewMask = kMask8,
     .caption = "Bass priority", .label = "Extra loudness - New highs gap protection - Bass priority",
     .key = "LdGapBP",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = kShownInPercent, .format = "%.0f%%"}, .flags = kNoSettingsEntry},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapThreshold>(
        {.cls = RowClass::Float, .id = PARAM_new_highs_gap_protection_threshold, .viewMask = kMask8,
         .caption = "Highs/Rest Threshold",
         .label = "Extra loudness - New highs gap protection - Highs vs. Bass Threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 100, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsPriorityBalance>(
        {.cls = RowClass::Float, .id = PARAM_loudHighsGapProtection_high_frequency_priority,
         .viewMask = kMask8, .caption = "Highest vs lowest highs priority",
         .label = "Extra loudness - New highs gap protection - Highest highs vs lowest highs priority",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsPriorityLegacy>(
        {.cls = RowClass::Bool, .id = PARAM_loudHighsGapProtection_high_frequency_priority_legacy_on,
         .viewMask = kMask8, .caption = "Legacy highest vs lowest highs priority behavior",
         .label = "Extra loudness - New highs gap protection - Highest highs vs lowest highs priority legacy method",
         .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsCrossoverHz>(
        {.cls = RowClass::Float, .id = PARAM_loudHighsGapProtection_highs_offset, .viewMask = kMask8,
         .caption = "Highs crossover frequency",
         .label = "Extra loudness - New highs gap protection - Highest highs vs lowest highs priority - offset",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapPrefilterOn>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_new_highs_gap_protection_prefilter_on,
         .viewMask = kMask8, .caption = "Pre-filter bass against IMD",
         .label = "Extra loudness - New highs gap protection - Highest highs vs lowest highs pre-filter"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapPrefilterStrength>(
        {.cls = RowClass::Float, .id = PARAM_clipper_new_highs_gap_protection_prefilter_strength,
         .viewMask = kMask8, .caption = "Pre-filter bass to protect highs against IMD",
         .label = "Extra loudness - New highs gap protection - Highest highs vs lowest highs pre-filter strength",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapPreclipOn>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_new_highs_gap_protection_preclip_on,
         .viewMask = kMask8, .caption = "Pre-clip bass to protect highs IMD",
         .label = "Extra loudness - New highs gap protection - Highest highs vs lowest highs pre-clip"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapPreclipLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_clipper_new_highs_gap_protection_preclip_level,
         .viewMask = kMask8, .caption = "Pre-clip",
         .label = "Extra loudness - New highs gap protection - Highest highs vs lowest highs pre-clip level",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapAlways>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_highs_gap_protection_always, .viewMask = kMask8,
         .caption = "Highs gap protection: Always",
         .label = "Extra loudness - Highs gap protection: Always", .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapAlwaysHq>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_highs_gap_protection_always_hq, .viewMask = kMask8,
         .caption = "Highs gap protection: Always HQ",
         .label = "Extra loudness - Highs gap protection: Always HQ", .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapPreemphasized>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_highs_gap_protection_preemphasized, .viewMask = kMask8,
         .caption = "Highs gap protection: Preemphasized",
         .label = "Extra loudness - Highs gap protection: Preemphasized", .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsGapPreemphasizedHq>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_highs_gap_protection_preemphasized_hq,
         .viewMask = kMask8, .caption = "Highs gap protection: Preemphasized HQ",
         .label = "Extra loudness - Highs gap protection: Preemphasized HQ", .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::smootheHighsEarly>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_smoothe_highs_early, .viewMask = kMask8,
         .caption = "Smoothe highs early (potentially more distortion)",
         .label = "Extra loudness - Smoothe highs early", .flags = kDeprecated}),
};

}  // namespace

RowTable advancedClipperHighsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
