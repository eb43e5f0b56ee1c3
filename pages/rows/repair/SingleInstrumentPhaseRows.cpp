// The "Single instrument phase errors" page.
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
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_STEREO_IMAGE_ANTIPHASE, .viewMask = kMask8,
     .caption = "Single instrument phase errors",
     .args = {.level = 2, .groupName = "Single instrument phase errors"}},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_STEREO_IMAGE_ANTIPHASE2, .viewMask = kMask8,
     .caption = "Single instrument phase errors"},
    instanceField<&ProcessorSettings::stereo, 0, &StereoProcessorSettings::phaseLimitEnabled>(
        {.cls = RowClass::Bool, .id = PARAM_StereoFixPhase_on, .viewMask = kMask8,
         .caption = "Limit maximum phase offset", .label = "Limit Phase Enabled",
         .args = kSwitchArgs}),
    instanceField<&ProcessorSettings::stereo, 0, &StereoProcessorSettings::maxAngle>(
        {.cls = RowClass::Float, .id = PARAM_StereoFixPhase_MaxPhase, .viewMask = kMask8,
         .caption = "Limit maximum phase offset below", .label = "Limit Phase Maximum angle",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInDegrees,
                  .format = "%+4.f deg"}}),
    instanceField<&ProcessorSettings::stereo, 0, &StereoProcessorSettings::centerAngle>(
        {.cls = RowClass::Float, .id = PARAM_StereoFixPhase_MaxPhase_to_0, .viewMask = kMask8,
         .caption = "Fully move to center if above", .label = "Remove phase difference above angle",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInDegrees,
                  .format = "%+4.f deg"}}),
};

}  // namespace

RowTable singleInstrumentPhaseRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
