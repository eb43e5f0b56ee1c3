// The "Declipper" page.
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

// Meter arguments (style, range, offset, grid, sub-step, bytes, colour).
constexpr MeterArgs kMeter1
    = {.style = 1, .range = 12, .offset = -12, .grid = 6, .subStep = 1, .byteA = 1, .byteB = 1, .colour = 5};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Declipper),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_DECLIPPER, .viewMask = kMask8, .caption = "Declipper",
     .args = {.level = 1, .groupName = "Declipper"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPMAIN, .viewMask = kMask8, .caption = "General"},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_declipper_on, .viewMask = kMask8, .caption = "Declipper",
         .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Bool, .id = PARAM_declipper_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "DcHear"},
    {.cls = RowClass::DisplayTwo, .id = OUTPUT_DECLIPPER, .viewMask = kMask8,
     .args = {.meter = atEntry(kMeter1, 74, 75)}, .flags = kFollowBypass | kActiveFollowsVisibility},
};

}  // namespace

RowTable declipperRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
