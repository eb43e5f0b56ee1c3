// The "AF B Same" page: the method B flags of the same programme.
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

const char* afSameLabel(const RowContext& c)
{
    return c.parSet.formatString("AF same %.1f", alternativeFrequencyMhz(c.index));
}
const char* afSameKey(const RowContext& c) { return c.parSet.formatString("AFBS%d", kAfFirstCode + c.index); }

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_RDS_AF_B_SAME, .viewMask = kMaskSignal,
     .caption = "AF B Same"},
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_AF_B_SAME, .viewMask = kMaskSignal,
     .caption = "RDS AF method B - Same program"},
    mappedLoop(kAfCodes, &afColumnMajor),
    {.cls = RowClass::Bool, .id = PARAM_RDS_AFB_SAME_875, .idStep = 1, .viewMask = kMaskSignal,
     .caption = RowText(&afCaption), .label = RowText(&afSameLabel), .key = RowText(&afSameKey)},
    loopEnd(),
};

}  // namespace

RowTable rdsAfBSameRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
