// The "Simple Clipper" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::FinalLimiter),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_FINALLIMITER, .viewMask = kMask8,
     .caption = "Simple Clipper", .args = {.level = 2, .groupName = "Simple Clipper"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_FINALCLIP_GEN, .viewMask = kMask8, .caption = "General"},
    tableKeyed<&FinalLimiterSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_FinalLimiterEnabled, .viewMask = kMask8, .caption = "Simple clipper",
         .label = "Enabled", .args = kSwitchArgs}),
    tableKeyed<&FinalLimiterSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_FinalLimiterDiff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Hr, .id = ID_OPEN_FINALCLIP_AMP, .viewMask = kMask8, .caption = "Loudness"},
    tableKeyed<&FinalLimiterSettings::preAmp>(
        {.cls = RowClass::Float, .id = PARAM_FinalLimiterPreAmp, .viewMask = kMask8,
         .caption = "Simple clipper drive", .label = "Pre-amp",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 25, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"},
         .bound = constant(0.1)}),
    {.cls = RowClass::Hr, .id = ID_OPEN_FINALCLIP_CPU, .viewMask = kMask8, .caption = "CPU usage"},
    tableKeyed<&FinalLimiterSettings::limiterMode>(
        {.cls = RowClass::Bool, .id = PARAM_FinalLimiterLowCpu, .viewMask = kMask8,
         .caption = "Reduced CPU usage", .label = "Reduced CPU processing"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_FINALCLIP_PRELIMIT, .viewMask = kMask8, .caption = "Pre Limiter"},
    tableKeyed<&FinalLimiterSettings::preLimit>(
        {.cls = RowClass::Bool, .id = PARAM_FinalLimiterPreLimit, .viewMask = kMask8,
         .caption = "Pre-limiter enabled (avoids distortion)", .label = "Pre-limiter enabled", 
         .args = kSwitchArgs}),
    tableKeyed<&FinalLimiterSettings::preLimitVolume>(
        {.cls = RowClass::Float, .id = PARAM_FinalLimiterPreLimitVolume, .viewMask = kMask8,
         .caption = "Pre-limiter volume", .label = "Pre-limiter relative volume",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%3.f%%"},
         .bound = constant(1)}),
};

}  // namespace

RowTable simpleClipperRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
