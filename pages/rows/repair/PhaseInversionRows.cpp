// The "Phase inversion" page.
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
    {.cls = RowClass::Sublevel, .id = ID_OPEN_STEREO_IMAGE_PHASEFIX, .viewMask = kMask8,
     .caption = "Phase inversion", .args = {.level = 2, .groupName = "Phase inversion"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_STEREO_IMAGE_PHASEFIX2, .viewMask = kMask8,
     .caption = "Phase inversion"},
    tableKeyed<&StereoProcessorSettings::phaseFixEnabled>(
        {.cls = RowClass::Bool, .id = PARAM_StereoImage_PhaseFix_Enabled, .viewMask = kMask8,
         .caption = "Auto-detect and fix input phase inversion",
         .label = "Auto-detect and fix phase inversion", .args = kSwitchArgs}),
    instanceField<&ProcessorSettings::stereo, 0, &StereoProcessorSettings::phaseFixBadThreshold>(
        {.cls = RowClass::Float, .id = PARAM_StereoImage_PhaseFix_BadThreshold, .viewMask = kMask8,
         .caption = "Flip if phase offset stays above",
         .label = "Auto detect and fix phase inversion - sensitivity",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 180, .format = "%.0f for 5 seconds"}}),
    {.cls = RowClass::String, .id = NOSAVEPARAM_stereo_phase_inversion, .viewMask = kMask8,
     .caption = "Status", .key = "", .args = {.format = "%s", .maxLength = 128},
     .flags = kNoSettingsEntry | kNotEditable, .after = setPhaseInversionStatus},
    {.cls = RowClass::Hr, .id = ID_OPEN_STEREO_PHASE_DIFF, .viewMask = kMask8, .caption = "Difference"},
    instanceField<&ProcessorSettings::stereo, 0, &StereoProcessorSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_StereoPhaseFilters_diff, .viewMask = kMask8,
         .caption = "Difference (combined)", .label = "Limit Phase Difference",
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_StereoAzimuth_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "StAzHear", .flags = kNoSettingsEntry},
    {.cls = RowClass::Begin, .id = ID_BEGIN_REPAIR_END, .viewMask = kMask2, .caption = "---REPAIR END---"},
    {.cls = RowClass::Begin, .id = ID_BEGIN_PROCESSING_START, .viewMask = kMask2,
     .caption = "---PROCESSING START---"},
};

}  // namespace

RowTable phaseInversionRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
