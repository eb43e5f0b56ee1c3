// The "Monitoring" page of the RDS data: the group counters.
#include "pages/PageActions.h"
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

// Group counters: "0" for none, else the count and its share. The counts
// come from the RDS generator once it is bound; until then every counter
// reads "0".
const char* groupCountText(const RowContext& c)
{
    const uint64_t count = 0;
    return count == 0 ? "0" : c.parSet.formatString("%llu", static_cast<unsigned long long>(count));
}

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_RDS_GROUPCOUNT, .viewMask = kMaskSignal,
     .caption = "Monitoring", .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_GROUPCOUNT_A, .viewMask = kMaskSignal, .caption = "Monitoring"},
    mappedLoop(kGroupTypes, &groupTypeOrder),
    {.cls = RowClass::DisplayText, .id = NOSAVEPARAM_RDS_COUNT_0A, .idStep = 1, .viewMask = kMaskSignal,
     .caption = {"%2dA", Numbering::Index},
     .args = {.kind = TYPE_DISPLAYTEXT, .format = "%s", .maxLength = 24},
     .bound = computedText(&groupCountText)},
    loopEnd(),
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_GROUPCOUNT_B, .viewMask = kMaskSignal, .caption = "Monitoring"},
    mappedLoop(kGroupTypes, &groupTypeOrder),
    {.cls = RowClass::DisplayText, .id = NOSAVEPARAM_RDS_COUNT_0B, .idStep = 1, .viewMask = kMaskSignal,
     .caption = {"%2dB", Numbering::Index},
     .args = {.kind = TYPE_DISPLAYTEXT, .format = "%s", .maxLength = 24},
     .bound = computedText(&groupCountText)},
    loopEnd(),
    {.cls = RowClass::Hr, .id = ID_OPEN_FMOUTPUT3, .viewMask = kMaskSignal,
     .caption = "Control & Current output"},
    {.cls = RowClass::Button, .id = PARAM_RDS_RESET_COUNTERS, .viewMask = kMaskSignal,
     .caption = "RESET COUNTERS",
     .args = {.kind = TYPE_BUTTON, .action = resetRdsCounters, .context = ActionContext::Sources}},
};

}  // namespace

RowTable rdsMonitoringRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
