// The head of the audio pages: the product heading, the low-latency notes and
// the DC wave displays.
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
    sectionRow(SettingsSection::GlobalProcessing),
    {.cls = RowClass::Hr, .id = ID_OPEN_VNK_HOME_NAME, .viewMask = kMask8, .caption = "Quandor Velorin",
     .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_OPEN_VNK_LOW_LATENCY_MODE, .viewMask = kMask8,
     .caption = "Quandor Velorin - Extreme low latency mode activated", .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_OPEN_VNK_LOW_LATENCY_MODE_GLITCHES, .viewMask = kMask8,
     .caption = "Meter displays are disabled to protect against possible audio glitches",
     .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_OPEN_VNK_HOME_NAME_ENABLEDISABLE, .viewMask = kMask8,
     .caption = "Extreme low latency, show meters anyway", .flags = kActiveFollowsVisibility},
    {.cls = RowClass::DcWave, .id = PARAM_DCWAVE_IN, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::DcWave, .id = PARAM_DCWAVE_VEIL, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::DcWave, .id = PARAM_DCWAVE_OUT, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
};

}  // namespace

RowTable audioHeadRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
