// The "UECP (Remote)" page of the RDS data: the remote inputs.
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

// Ports take 1 .. 65,535; until the UECP block exists every input starts on
// the lowest legal port.
constexpr double kFirstUecpPort = 1.0;
constexpr int32_t kUecpInputs = 4;
// The packet counters of the third and fourth UECP input have no names.
constexpr int32_t kUecpCountUnnamed = 11421;

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_GLOBAL_UECP, .viewMask = kMaskSignal,
     .caption = "UECP (Remote)", .args = {.groupName = "RDS data - UECP (Remote)"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP, .viewMask = kMaskSignal, .caption = "UECP (Remote)"},
    loopRow(kUecpInputs),
    {.cls = RowClass::Bool, .id = PARAM_UECP_Enable, .viewMask = kMaskSignal, .caption = "Enable UECP",
     .label = "Enable UECP", .key = "UECPEnab", .endIndex = 1},
    {.cls = RowClass::Bool, .id = PARAM_UECP_Enable_1 - 1, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "Enable UECP", .label = {"Enable UECP %d", Numbering::Index},
     .key = {"UECPEna%d", Numbering::Index}, .firstIndex = 1},
    loopEnd(),
    loopRow(kUecpInputs),
    {.cls = RowClass::Enum, .id = PARAM_UECP_Mode, .viewMask = kMaskSignal, .caption = "Mode",
     .label = "Mode", .key = "UECPMode", .args = {.scale = 16, .list = &uecpModeOptions}, .endIndex = 1},
    {.cls = RowClass::Enum, .id = PARAM_UECP_Mode_1 - 1, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "Mode", .label = {"Mode %d", Numbering::Index}, .key = {"UECPMod%d", Numbering::Index},
     .args = {.scale = 16, .list = &uecpModeOptions}, .firstIndex = 1},
    loopEnd(),
    loopRow(kUecpInputs),
    {.cls = RowClass::Enum, .id = PARAM_UECP_TCPUDP, .viewMask = kMaskSignal, .caption = "TCP/UDP",
     .label = "TCP/UDP", .key = "UECPTCP", .args = {.scale = 16, .list = &uecpTransportOptions},
     .endIndex = 1},
    {.cls = RowClass::Enum, .id = PARAM_UECP_TCPUDP_1 - 1, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "TCP/UDP", .label = {"UCP/UDP %d", Numbering::Index}, .key = {"UECPTCP%d", Numbering::Index},
     .args = {.scale = 16, .list = &uecpTransportOptions}, .firstIndex = 1},
    loopEnd(),
    loopRow(kUecpInputs),
    {.cls = RowClass::Dec, .id = PARAM_UECP_Port, .viewMask = kMaskSignal, .caption = "Port",
     .label = "UECP Port", .key = "UECPPort",
     .args = {.decimals = 5, .format = "%d", .setMinimum = 1, .setMaximum = 65535},
     .bound = constant(kFirstUecpPort), .endIndex = 1},
    {.cls = RowClass::Dec, .id = PARAM_UECP_Port_1 - 1, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "Port", .label = {"UECP Port %d", Numbering::Index}, .key = {"UECPPor%d", Numbering::Index},
     .args = {.decimals = 5, .format = "%d", .setMinimum = 1, .setMaximum = 65535},
     .bound = constant(kFirstUecpPort), .firstIndex = 1},
    loopEnd(),
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP_CONNECTED, .viewMask = kMaskSignal, .caption = "Connected?"},
    loopRow(kUecpInputs),
    {.cls = RowClass::Bool, .id = PARAM_UECP_HackProtection_0, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "Block access to text fields",
     .label = {"Protect UECP %d against text hacking", Numbering::IndexPlus1},
     .key = {"UECPHac%d", Numbering::Index}},
    loopEnd(),
    loopRow(kUecpInputs),
    {.cls = RowClass::Dec, .id = NOSAVEPARAM_UECP_COUNT, .viewMask = kMaskSignal, .caption = "Packets",
     .key = "", .args = {.decimals = 10, .format = "%d"}, .endIndex = 1,
     .flags = kNotEditable | kNoSettingsEntry},
    {.cls = RowClass::Dec, .id = NOSAVEPARAM_UECP_COUNT_1, .viewMask = kMaskSignal, .caption = "Packets",
     .key = "", .args = {.decimals = 10, .format = "%d"}, .firstIndex = 1, .endIndex = 2,
     .flags = kNotEditable | kNoSettingsEntry},
    {.cls = RowClass::Dec, .id = kUecpCountUnnamed - 2, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "Packets", .key = "", .args = {.decimals = 10, .format = "%d"}, .firstIndex = 2,
     .flags = kNotEditable | kNoSettingsEntry},
    loopEnd(),
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP_DORAZOD, .viewMask = kMaskSignal,
     .caption = "Customer specific features"},
    {.cls = RowClass::Bool, .id = PARAM_dorazod_block_access_to_slow_labeling_groups, .viewMask = kMaskSignal,
     .caption = "Block access to EWS and ECC", .label = "UECP block access to EWS and ECC (Dorazod)",
     .key = "DORAZOD", .flags = kNoSettingsEntry | kNotFromPresets | kInactive},
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP_SPECIFIC, .viewMask = kMaskSignal,
     .caption = "Specific address"},
    {.cls = RowClass::Bool, .id = PARAM_UECP_Specific, .viewMask = kMaskSignal, .caption = "Specific address",
     .label = "UECP listen on specific encoder address", .key = "UESpecOn"},
    {.cls = RowClass::Bool, .id = PARAM_UECP_SFilter0, .viewMask = kMaskSignal, .caption = "Filter",
     .label = "UECP filter on Site Address", .key = "UESpSO0"},
    {.cls = RowClass::Hex, .id = PARAM_UECP_SiteAddress, .viewMask = kMaskSignal,
     .caption = "Allow traffic for site ", .label = "UECP Site Address", .key = "UESpSiAd",
     .args = {.decimals = 4, .format = "0x%llX", .style = 5}},
    {.cls = RowClass::Bool, .id = PARAM_UECP_SFilter1, .viewMask = kMaskSignal, .caption = "Filter (or)",
     .label = "UECP filter on site 1", .key = "UESpSO1", .active = siteFilterActive<1>},
    {.cls = RowClass::Hex, .id = PARAM_UECP_SiteAddress1, .viewMask = kMaskSignal, .caption = "or",
     .label = "UECP Site Address 1", .key = "UESpSiA1",
     .args = {.decimals = 4, .format = "0x%llX", .style = 5}, .active = siteFilterActive<1>},
    {.cls = RowClass::Bool, .id = PARAM_UECP_SFilter2, .viewMask = kMaskSignal, .caption = "Filter (or)",
     .label = "UECP filter on site 2", .key = "UESpSO2", .active = siteFilterActive<2>},
    {.cls = RowClass::Hex, .id = PARAM_UECP_SiteAddress2, .viewMask = kMaskSignal, .caption = "or",
     .label = "UECP Site Address 2", .key = "UESpSiA2",
     .args = {.decimals = 4, .format = "0x%llX", .style = 5}, .active = siteFilterActive<2>},
    {.cls = RowClass::Bool, .id = PARAM_UECP_SFilter3, .viewMask = kMaskSignal, .caption = "Filter (or)",
     .label = "UECP filter on site 3", .key = "UESpSO3", .active = siteFilterActive<3>},
    {.cls = RowClass::Hex, .id = PARAM_UECP_SiteAddress3, .viewMask = kMaskSignal, .caption = "or",
     .label = "UECP Site Address 3", .key = "UESpSiA3",
     .args = {.decimals = 4, .format = "0x%llX", .style = 5}, .active = siteFilterActive<3>},
    {.cls = RowClass::Bool, .id = PARAM_UECP_EFilter0, .viewMask = kMaskSignal, .caption = "Filter",
     .label = "UECP filter on encoder", .key = "UESpEO0"},
    {.cls = RowClass::Hex, .id = PARAM_UECP_EncoderAddress, .viewMask = kMaskSignal,
     .caption = "Allow traffic for Encoder Address", .label = "UECP Encoder Address", .key = "UESpEnAd",
     .args = {.decimals = 2, .format = "0x%llX", .style = 5}},
    {.cls = RowClass::Bool, .id = PARAM_UECP_EFilter1, .viewMask = kMaskSignal, .caption = "Filter (or)",
     .label = "UECP filter on encoder 1", .key = "UESpEO1", .active = encoderFilterActive<1>},
    {.cls = RowClass::Hex, .id = PARAM_UECP_EncoderAddress1, .viewMask = kMaskSignal, .caption = "or",
     .label = "UECP Encoder Address 1", .key = "UESpEnA1",
     .args = {.decimals = 2, .format = "0x%llX", .style = 5}, .active = encoderFilterActive<1>},
    {.cls = RowClass::Bool, .id = PARAM_UECP_EFilter2, .viewMask = kMaskSignal, .caption = "Filter (or)",
     .label = "UECP filter on encoder 2", .key = "UESpEO2", .active = encoderFilterActive<2>},
    {.cls = RowClass::Hex, .id = PARAM_UECP_EncoderAddress2, .viewMask = kMaskSignal, .caption = "or",
     .label = "UECP Encoder Address 2", .key = "UESpEnA2",
     .args = {.decimals = 2, .format = "0x%llX", .style = 5}, .active = encoderFilterActive<2>},
    {.cls = RowClass::Bool, .id = PARAM_UECP_EFilter3, .viewMask = kMaskSignal, .caption = "Filter (or)",
     .label = "UECP filter on encoder 3", .key = "UESpEO3", .active = encoderFilterActive<3>},
    {.cls = RowClass::Hex, .id = PARAM_UECP_EncoderAddress3, .viewMask = kMaskSignal, .caption = "or",
     .label = "UECP Encoder Address 3", .key = "UESpEnA3",
     .args = {.decimals = 2, .format = "0x%llX", .style = 5}, .active = encoderFilterActive<3>},
    {.cls = RowClass::Hex, .id = PARAM_UECP_DSN, .viewMask = kMaskSignal, .caption = "DSN",
     .label = "UECP DSN", .key = "UESpDsn", .args = {.decimals = 3, .format = "0x%llX", .style = 5}},
    {.cls = RowClass::Hex, .id = PARAM_UECP_PSN, .viewMask = kMaskSignal, .caption = "PSN",
     .label = "UECP PSN", .key = "UESpPsn", .args = {.decimals = 3, .format = "0x%llX", .style = 5}},
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP_ERROR, .viewMask = kMaskSignal, .caption = "Error behavior"},
    {.cls = RowClass::Bool, .id = PARAM_UECP_UseStandardRdsSettingsWhenClosed, .viewMask = kMaskSignal,
     .caption = "Use standard RDS settings when connection closed",
     .label = "UECP use standard RDS settings when connection closed", .key = "UERevert"},
};

}  // namespace

RowTable rdsUecpRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
