// The "RDS data" page: the RDS settings and the current data.
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

void programmeTypeList(const RowContext& c)
{
    if (auto* list = dynamic_cast<PEnum*>(c.parameter))
        list->setOptionList(seventyFiveMicroseconds(c) ? &rbdsPtyOptions : &rdsPtyOptions);
}

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_FM_RDS, .viewMask = kMaskSignal, .caption = "RDS data",
     .args = {.groupName = "RDS data"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMRDS, .viewMask = kMaskSignal, .caption = "RDS"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMRDS_VISIBLE, .viewMask = kMaskSignal,
     .caption = "Basic visible data"},
    {.cls = RowClass::Hex, .id = PARAM_FM_RDS_PI, .viewMask = kMaskSignal, .caption = "PI code",
     .label = "RDS PI", .key = "FmRdsPi", .args = {.decimals = 4, .format = "%llX", .style = 5},
     .bound = constant(0xFFFF),  // the generator's PI until a file sets one
     .saveMode = 3},
    {.cls = RowClass::String, .id = NOSAVEPARAM_RdsPS, .viewMask = kMaskSignal, .caption = "PS text",
     .label = "RDS PS text", .key = "FmRdsPS", .args = {.format = "%s", .maxLength = 8192}, .saveMode = 3},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_LongPSEnabled, .viewMask = kMaskSignal,
     .caption = "Long PS on", .label = "RDS Long PS Enabled", .key = "FmRdsLPE", .saveMode = 3},
    {.cls = RowClass::String, .id = PARAM_RdsLongPS, .viewMask = kMaskSignal, .caption = "Long PS text",
     .label = "RDS Long PS text", .key = "FmRdsLPS", .args = {.maxLength = 32}, .saveMode = 3},
    {.cls = RowClass::Enum, .id = PARAM_FM_RDS_DecodeLatin, .viewMask = kMaskSignal,
     .caption = "Input character encoding", .label = "RDS decode Windows-1252", .key = "FmRdsLat",
     .args = {.scale = 16, .list = &rdsTextEncodingOptions}},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_RadioTextEnabled, .viewMask = kMaskSignal,
     .caption = "RDS RadioText on", .label = "RDS RadioText Enabled", .key = "FmRdsRad", .saveMode = 3},
    {.cls = RowClass::String, .id = NOSAVEPARAM_RdsRadioText, .viewMask = kMaskSignal, .caption = "RadioText",
     .label = "RDS RadioText text", .key = "FmRdsRT", .args = {.maxLength = 8192}, .saveMode = 3},
    {.cls = RowClass::Enum, .id = PARAM_FM_RDS_PTY, .viewMask = kMaskSignal, .caption = "PTY",
     .label = "RDS PTY", .key = "FmRdsPty", .args = {.scale = 64, .list = &rdsPtyOptions}, .saveMode = 3,
     .after = programmeTypeList},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_DynamicPTY, .viewMask = kMaskSignal, .caption = "Dynamic PTY",
     .label = "RDS Dynamic PTY", .key = "FmRdsDPt", .saveMode = 3},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_PTYNEnabled, .viewMask = kMaskSignal, .caption = "Send PTYN",
     .label = "RDS PTYN Enabled", .key = "FmRdsPNE"},
    {.cls = RowClass::String, .id = NOSAVEPARAM_RdsPtynText, .viewMask = kMaskSignal,
     .caption = "Send PTYN text", .label = "RDS PTYN text", .key = "FmRdsPNT", .args = {.maxLength = 8192},
     .saveMode = 3},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMRDS_TRAFFIC, .viewMask = kMaskSignal,
     .caption = "Traffic info (TA/TP)"},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_TP, .viewMask = kMaskSignal,
     .caption = "Traffic Protocol (TP)", .label = "RDS TP", .key = "FmRdsTp"},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_TA, .viewMask = kMaskSignal,
     .caption = "Traffic Announcement (TA)", .label = "RDS TA", .key = "FmRdsTa", .flags = kNoSettingsEntry},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_TA_TIMEOUT_ON, .viewMask = kMaskSignal,
     .caption = "Use TA timeout", .label = "RDS TA timeout on", .key = "FmRdsTaT"},
    {.cls = RowClass::Float, .id = PARAM_FM_RDS_TA_TIMEOUT_VALUE, .viewMask = kMaskSignal,
     .caption = "Turn off TA after", .label = "RDS TA timeout", .key = "FmRdsTaV",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 0, .maximum = 300, .scale = 3600, .curve = 1,
              .displayScale = 1, .format = "%.0f sec"}},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_TA_DISPLAY, .viewMask = kMaskSignal,
     .caption = "Sending TA now", .key = "FmRdsTaO", .args = {.style = kStatusLamp}, .bound = constant(1)},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMRDS_METADATA, .viewMask = kMaskSignal, .caption = "Basic metadata"},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_Music, .viewMask = kMaskSignal, .caption = "Music",
     .label = "RDS Music", .key = "FmRdsMus"},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_ArtificialHead, .viewMask = kMaskSignal,
     .caption = "Artificial Head", .label = "RDS Artificial Head", .key = "FmRdsArt"},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_Compressed, .viewMask = kMaskSignal, .caption = "Compressed",
     .label = "RDS Compressed", .key = "FmRdsCom"},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_ClockTimeEnabled, .viewMask = kMaskSignal,
     .caption = "Transmit ClockTime", .label = "RDS ClockTime Enabled", .key = "FmRdsClo"},
    loopRow(4),
    {.cls = RowClass::Bool, .id = NOSAVEPARAM_UECP_CONNECTED, .viewMask = kMaskSignal,
     .caption = "UECP is connected", .key = "", .args = {.style = kStatusLamp}, .endIndex = 1,
     .flags = kNotEditable | kNoSettingsEntry},
    {.cls = RowClass::Bool, .id = NOSAVEPARAM_UECP_CONNECTED_1 - 1, .idStep = 1, .viewMask = kMaskSignal,
     .caption = "UECP is connected", .key = "", .args = {.style = kStatusLamp}, .firstIndex = 1,
     .flags = kNotEditable | kNoSettingsEntry},
    loopEnd(),
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP_MORE_PORTS, .viewMask = kMaskSignal,
     .caption = "Additional remote inputs"},
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP_MORE_PORTS_1, .viewMask = kMaskSignal,
     .caption = "2nd UECP input"},
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP_MORE_PORTS_2, .viewMask = kMaskSignal,
     .caption = "3rd UECP input"},
    {.cls = RowClass::Hr, .id = ID_OPEN_UECP_MORE_PORTS_3, .viewMask = kMaskSignal,
     .caption = "4th UECP input"},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_ECC_ON, .viewMask = kMaskSignal, .caption = "ECC on",
     .label = "Transmit ECC", .key = "FmRdsECO"},
    {.cls = RowClass::Hex, .id = PARAM_FM_RDS_ECC, .viewMask = kMaskSignal,
     .caption = "Extended Country Code (ECC)", .label = "ECC value", .key = "FmRdsECC",
     .args = {.decimals = 2, .format = "%llX", .style = 5}},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_LAN_ON, .viewMask = kMaskSignal, .caption = "Language code on",
     .label = "Transmit Language code", .key = "FmRdsLAO"},
    {.cls = RowClass::Hex, .id = PARAM_FM_RDS_LAN, .viewMask = kMaskSignal, .caption = "Language code",
     .label = "Language code value", .key = "FmRdsLAN",
     .args = {.decimals = 2, .format = "%llX", .style = 5}},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMRDS_METADATA_ADVANCED, .viewMask = kMaskSignal,
     .caption = "Advanced metadata"},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_EWS_ON, .viewMask = kMaskSignal, .caption = "EWS on",
     .label = "Transmit EWS", .key = "FmRdsEWO"},
    {.cls = RowClass::Hex, .id = PARAM_FM_RDS_EWS, .viewMask = kMaskSignal,
     .caption = "Emergency Warning System (EWS) value", .label = "EWS value", .key = "FmRdsEWS",
     .args = {.decimals = 2, .format = "%llX", .style = 5}},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_PIN_ON, .viewMask = kMaskSignal,
     .caption = "Program Item Number (PIN)", .label = "Transmit PIN", .key = "FmRdsPiO"},
    {.cls = RowClass::Enum, .id = PARAM_FM_RDS_PIN_DAY, .viewMask = kMaskSignal, .caption = "Day",
     .label = "PIN day", .key = "FmRdAPiD", .args = {.scale = 32, .list = &rdsPinDayOptions},
     .bound = constant(1), .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Enum, .id = PARAM_FM_RDS_PIN_HOUR, .viewMask = kMaskSignal, .caption = "Hour",
     .label = "PIN hour", .key = "FmRdAPiH", .args = {.scale = 24, .list = &rdsPinHourOptions},
     .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Enum, .id = PARAM_FM_RDS_PIN_MINUTE, .viewMask = kMaskSignal, .caption = "Minute",
     .label = "PIN minute", .key = "FmRdAPiM", .args = {.scale = 60, .list = &rdsPinMinuteOptions},
     .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMRDS_PACKET_ORDER, .viewMask = kMaskSignal,
     .caption = "Group Sequence"},
    {.cls = RowClass::Bool, .id = PARAM_FM_RDS_GS_ON, .viewMask = kMaskSignal,
     .caption = "Enable Group Sequence", .label = "Enable Group Sequence", .key = "FmRdsGSO"},
    {.cls = RowClass::String, .id = PARAM_FM_RDS_GS, .viewMask = kMaskSignal, .caption = "Group sequence",
     .label = "Group sequence", .key = "FmRdsGS", .args = {.maxLength = 1024}},
    {.cls = RowClass::String, .id = PARAM_FM_RDS_EXGS, .viewMask = kMaskSignal,
     .caption = "Extended group sequence", .label = "Extended group sequence", .key = "FmRdsEGS",
     .args = {.maxLength = 1024}},
};

}  // namespace

RowTable rdsDataRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
