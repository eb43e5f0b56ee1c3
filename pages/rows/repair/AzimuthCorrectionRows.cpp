// The "Phase issues" menu and its "Azimuth correction" page.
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
    sectionRow(SettingsSection::Stereo),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_STEREO_PHASEERRORS, .viewMask = kMask8,
     .caption = "Phase issues", .args = {.level = 1, .groupName = "Phase issues"}},
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_STEREO_AZIMUTH, .viewMask = kMask8,
     .caption = "Azimuth correction", .args = {.level = 2, .groupName = "Azimuth correction"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_STEREO_AZIM, .viewMask = kMask8, .caption = "Azimuth"},
    tableKeyed<&StereoProcessorSettings::azimuthEnabled>(
        {.cls = RowClass::Bool, .id = PARAM_StereoAzimuth_Enabled, .viewMask = kMask8,
         .caption = "Auto-detect and fix Azimuth errors", .label = "Stereo AZIMUTH Enabled",
         .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_STEREO_AZIM_METERBAR, .viewMask = kMask8, .caption = "Azimuth"},
    instanceField<&ProcessorSettings::stereo, 0, &StereoProcessorSettings::azimuthLimit>(
        {.cls = RowClass::Float, .id = PARAM_StereoLimitAzimuth, .viewMask = kMask8,
         .caption = "Azimuth limit", .label = "AZIMUTH limit",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .format = "%.0f µm"}}),
    instanceField<&ProcessorSettings::stereo, 0, &StereoProcessorSettings::azimuthSpeed>(
        {.cls = RowClass::Float, .id = PARAM_StereoAzimuthChangeSpeed, .viewMask = kMask8,
         .caption = "Azimuth change speed", .label = "AZIMUTH change speed",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .format = "%.2f µm/s"}}),
    {.cls = RowClass::Azimuth, .id = OUTPUT_AZIMUTH, .viewMask = kMask8,
     .args = {.object = &azimuthDisplaySource}, .flags = kFollowBypass | kActiveFollowsVisibility},
};

}  // namespace

RowTable azimuthCorrectionRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
