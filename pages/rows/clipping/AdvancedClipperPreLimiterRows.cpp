// The "Pre-limiter" page of the Advanced Clipper.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LOUDNESS_PRELIMITER, .viewMask = kMask8,
     .caption = "Pre-limiter", .args = {.level = 3}, .flags = kDeprecated},
    {.cls = RowClass::Hr, .id = ID_OPEN_LOUDNESS_PRELIMITER, .viewMask = kMask8, .caption = "Pre-Limiter"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterOn>(
        {.cls = RowClass::Bool, .id = PARAM_Loudness_PreLimiter_On, .viewMask = kMask8,
         .caption = "Enable Pre-Limiter", .label = "Extra loudness - Pre-limiter enabled",
         .args = kSwitchArgs}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterDifference>(
        {.cls = RowClass::Bool, .id = PARAM_Loudness_PreLimiter_Diff, .viewMask = kMask8,
         .caption = "Difference", .label = "Extra loudness - Pre-limiter Difference",
         .flags = kActiveFollowsVisibility}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterMonitor>(
        {.cls = RowClass::Bool, .id = PARAM_Loudness_PreLimiter_Hear, .viewMask = kMask8,
         .caption = "Monitor Output", .label = "Extra loudness - Pre-limiter Monitor Output"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterBands>(
        {.cls = RowClass::Enum, .id = PARAM_Loudness_PreLimiter_Bands, .viewMask = kMask8,
         .caption = "Bands", .label = "Extra loudness - Pre-limiter bands",
         .args = {.scale = 32, .list = &preLimiterBandsOptions}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Loudness_PreLimiter_Level_Clip, .viewMask = kMask8,
         .caption = "Reference clipping level (0 dB to match clipper level)",
         .label = "Extra loudness - Pre-limiter level clipping",
         .args = {.decimals = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.2f dB (%.0f%%)"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterThreshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_Loudness_PreLimiter_Level_Clip_Threshold,
         .viewMask = kMask8, .caption = "Never limit bands below (relative)",
         .label = "Extra loudness - Pre-limiter level clipping threshold",
         .args = {.decimals = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.2f dB (%.0f%%)"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterSmother>(
        {.cls = RowClass::Float, .id = PARAM_Loudness_PreLimiter_Smother, .viewMask = kMask8,
         .caption = "Smothering (0 for normal, 1 for top half only)",
         .label = "Extra loudness - Pre-limiter smothering",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%4.2f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterTonesOnly>(
        {.cls = RowClass::Float, .id = PARAM_Loudness_PreLimiter_Tones_Only, .viewMask = kMask8,
         .caption = "Tones only (0 for any sound)", .label = "Extra loudness - Pre-limiter tones only",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterTonesThreshold>(
        {.cls = RowClass::Float, .id = PARAM_Loudness_PreLimiter_Tones_Only_Threshold, .viewMask = kMask8,
         .caption = "Tones threshold (100 for any sound)",
         .label = "Extra loudness - Pre-limiter tones only threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preLimiterAfterBassProtection>(
        {.cls = RowClass::Bool, .id = PARAM_Loudness_PreLimiter_After_ABDP, .viewMask = kMask8,
         .caption = "After ABDP", .label = "Extra loudness - Pre-limiter after ABDP"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_PRECLIP_OUTPUT, .viewMask = kMask8, .caption = "Pre-Limiter effect"},
    {.cls = RowClass::Preclip, .id = OUTPUT_PRECLIP, .viewMask = kMask8, .args = {.object = &preclipSource}},
};

}  // namespace

RowTable advancedClipperPreLimiterRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
