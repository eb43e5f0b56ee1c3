// The "Repair" top page.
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
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_TOP1, .viewMask = kMask8, .caption = "Repair",
     .args = {.level = 0, .groupName = "Repair"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPMAIN_OVERVIEW, .viewMask = kMask8, .caption = "Declipper"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIER, .viewMask = kMask8, .caption = "Settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DELOSSIFIERMAIN_OVERVIEW, .viewMask = kMask8,
     .caption = "Delossifier (MP3/MPEG2 repair)"},
    {.cls = RowClass::Spectrum, .id = INPUT_MP3HOLE_2, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::Spectrum, .id = OUTPUT_MP3HOLE_2, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::Begin, .id = ID_BEGIN_AUDIOFM_START, .viewMask = kMask2,
     .caption = "---AUDIO/FM START---"},
    {.cls = RowClass::Begin, .id = ID_BEGIN_AUDIO_START, .viewMask = kMask2, .caption = "---AUDIO START---"},
    {.cls = RowClass::Begin, .id = ID_BEGIN_REPAIR_START, .viewMask = kMask2,
     .caption = "---REPAIR START---"},
};

}  // namespace

RowTable repairTopRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
