// The "EON" page of the RDS data.
#include "pages/PageActions.h"
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

constexpr int32_t kEonItems = 9;

constexpr ListEntryCallbacks kEonCallbacks{clearEonItem, moveEonItem, setEonItemPresent, nullptr};

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_GLOBAL_EON, .viewMask = kMaskSignal, .caption = "EON",
     .args = {.groupName = "RDS data - EON"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP_EONPSNSELECT, .viewMask = kMaskSignal,
     .caption = "Enhanced Other Networks (EON)"},
    {.cls = RowClass::Bool, .id = PARAM_UECP_EonPsnSelection_on, .viewMask = kMaskSignal,
     .caption = "Transmit EON data", .label = "Enable EON", .key = "EonOn"},
    {.cls = RowClass::Bool, .id = PARAM_UECP_EonFilterOnPSN, .viewMask = kMaskSignal,
     .caption = "Filter UECP PSN", .label = "Filter EON PSN", .key = "EonFPsn"},
    {.cls = RowClass::Hr, .id = ID_OPEN_EON, .viewMask = kMaskSignal, .caption = "EON settings"},
    {.cls = RowClass::ListManager, .id = PARAM_LISTMANAGER_EON, .viewMask = kMaskSignal,
     .caption = "Enhanced other networks (EON)", .label = "Number of active EON items", .key = "EonNAct",
     .args = {.minimum = 1, .maximum = 9, .scale = 127, .callbacks = kEonCallbacks}, .bound = constant(1)},
    loopRow(kEonItems),
    {.cls = RowClass::Bool, .id = PARAM_UECP_EonOn_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "Enable", .label = {"EON Enable %3d", Numbering::Index},
     .key = {"EON%03d", Numbering::Index}},
    {.cls = RowClass::Enum, .id = PARAM_UECP_EonPsnSelection_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "PSN", .label = {"PSN %3d", Numbering::Index}, .key = {"UEEP%03d", Numbering::Index},
     .args = {.scale = 260, .list = &uecpPsnOptions}, .bound = constant(-1)},
    {.cls = RowClass::Hex, .id = PARAM_UECP_EonPsnPi_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "PI", .label = {"EON PI %3d", Numbering::Index}, .key = {"EONPi%03d", Numbering::Index},
     .args = {.decimals = 4, .format = "%llX", .style = 5}},
    {.cls = RowClass::String, .id = PARAM_UECP_EonPsnPs_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "PS", .label = {"EON PS %3d", Numbering::Index}, .key = {"EONPs%03d", Numbering::Index},
     .args = {.maxLength = 8}},
    {.cls = RowClass::Enum, .id = PARAM_UECP_EonPsnPty_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "PTY", .label = {"EON PTY %3d", Numbering::Index}, .key = {"EONPt%03d", Numbering::Index},
     .args = {.scale = 64, .list = &rdsPtyOptions}},
    {.cls = RowClass::Bool, .id = PARAM_PSN_SendPIN_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "Send PIN", .label = {"EON PIN on %3d", Numbering::Index},
     .key = {"EONPO%03d", Numbering::Index}},
    {.cls = RowClass::Hex, .id = PARAM_UECP_EonPsnPin_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "PIN", .label = {"EON PIN %3d", Numbering::Index}, .key = {"EONPn%03d", Numbering::Index},
     .args = {.decimals = 4, .format = "%llX", .style = 5}},
    {.cls = RowClass::Bool, .id = PARAM_UECP_EonPsnTp_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "TP", .label = {"EON TP %3d", Numbering::Index}, .key = {"EONTp%03d", Numbering::Index}},
    {.cls = RowClass::Bool, .id = PARAM_UECP_EonPsnTa_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "TA", .label = {"EON TA %3d", Numbering::Index}, .key = {"EONTa%03d", Numbering::Index}},
    {.cls = RowClass::Bool, .id = PARAM_PSN_SendLinkage_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "Send link", .label = {"EON Linkage on %3d", Numbering::Index},
     .key = {"EONLO%03d", Numbering::Index}},
    {.cls = RowClass::Hex, .id = PARAM_UECP_EonPsnLink_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "Link", .label = {"EON Linkage %3d", Numbering::Index},
     .key = {"EONLn%03d", Numbering::Index}, .args = {.decimals = 4, .format = "%llX", .style = 5}},
    {.cls = RowClass::String, .id = PARAM_UECP_EonPsnAf_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "AF", .label = {"EON AF %3d", Numbering::Index}, .key = {"EONAf%03d", Numbering::Index},
     .args = {.maxLength = 3072}},
    {.cls = RowClass::Bool, .id = PARAM_PSN_SendBurst14B_S000, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "14B burst", .label = {"EON 14B burst on %3d", Numbering::Index},
     .key = {"EON14%03d", Numbering::Index}},
    loopEnd(),
    {.cls = RowClass::Hr, .id = ID_OPEN_GLOBAL_RDS_REMOTE_MONITOR, .viewMask = kMaskSignal,
     .caption = "RDS remote control and monitoring"},
};

}  // namespace

RowTable rdsEonRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
