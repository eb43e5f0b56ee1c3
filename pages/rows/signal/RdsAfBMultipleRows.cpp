// The "AF B multiple" page: the method B lists.
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_RDS_AF_B_MULTIPLE, .viewMask = kMaskSignal,
     .caption = "AF B multiple"},
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_AF_B_MULTIPLE, .viewMask = kMaskSignal,
     .caption = "RDS AF method B - Multiple lists (Advanced RDS)"},
    loopRow(5),
    {.cls = RowClass::String, .id = NOSAVEPARAM_Rds_AFBMULTIPLE_STRING_MAIN_0, .idStep = 1,
     .viewMask = kMaskSignal, .caption = "Main",
     .label = {"RDS AF B Multiple %d Main", Numbering::IndexPlus1}, .key = {"FmRABM%d", Numbering::Index},
     .args = {.format = "%s", .maxLength = 1440}, .active = alternativeFrequencyMethodB},
    {.cls = RowClass::String, .id = NOSAVEPARAM_Rds_AFBMULTIPLE_STRING_SAME_0, .idStep = 1,
     .viewMask = kMaskSignal, .caption = "Same",
     .label = {"RDS AF B Multiple %d Same", Numbering::IndexPlus1}, .key = {"FmRABS%d", Numbering::Index},
     .args = {.format = "%s", .maxLength = 1440}, .active = alternativeFrequencyMethodB},
    {.cls = RowClass::String, .id = NOSAVEPARAM_Rds_AFBMULTIPLE_STRING_REGIONAL_0, .idStep = 1,
     .viewMask = kMaskSignal, .caption = "Regional",
     .label = {"RDS AF B Multiple %d Regional", Numbering::IndexPlus1}, .key = {"FmRABR%d", Numbering::Index},
     .args = {.format = "%s", .maxLength = 1440}, .active = alternativeFrequencyMethodB},
    loopEnd(),
};

}  // namespace

RowTable rdsAfBMultipleRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
