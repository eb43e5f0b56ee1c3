// The "AF B Regional" page: the method B flags of regional variants.
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

const char* afLocalLabel(const RowContext& c)
{
    return c.parSet.formatString("AF local %.1f", alternativeFrequencyMhz(c.index));
}
const char* afLocalKey(const RowContext& c)
{
    return c.parSet.formatString("AFBL%d", kAfFirstCode + c.index);
}

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_RDS_AF_B_LOCAL, .viewMask = kMaskSignal,
     .caption = "AF B Regional"},
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_AF_B_LOCAL, .viewMask = kMaskSignal,
     .caption = "RDS AF method B - Regional variants"},
    mappedLoop(kAfCodes, &afColumnMajor),
    {.cls = RowClass::Bool, .id = PARAM_RDS_AFB_LOCAL_875, .idStep = 1, .viewMask = kMaskSignal,
     .caption = RowText(&afCaption), .label = RowText(&afLocalLabel), .key = RowText(&afLocalKey)},
    loopEnd(),
};

}  // namespace

RowTable rdsAfBRegionalRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
