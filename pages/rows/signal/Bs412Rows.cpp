// The "BS412" page of the FM signal.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::FmTransmitterBs412),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_FM_BS412, .viewMask = kMaskSignal, .caption = "BS412",
     .args = {.level = 3, .groupName = "FM transmitter - FM signal - BS412"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_412_GEN, .viewMask = kMaskSignal, .caption = "BS412"},
    blockField<&ProcessorSettings::fm, &FmOutputSettings::bs412On>(
        {.cls = RowClass::Bool, .id = PARAM_bs412_on, .viewMask = kMaskSignal, .caption = "BS412",
         .label = "BS412 Enabled", .labelAlt = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_412_GEN_AUDIO, .viewMask = kMaskSignal,
     .caption = "BS412 limiter audio settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_412_TARGET, .viewMask = kMaskSignal, .caption = "Target level"},
    {.cls = RowClass::DisplayText, .id = ID_GOTO_BS412_FM, .viewMask = kMaskSignal,
     .caption = "More under Broadcasting > FM signal settings > BS412",
     .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0}},
    {.cls = RowClass::DisplayText, .id = ID_GOTO_BS412_AUDIO, .viewMask = kMaskSignal,
     .caption = "More under Processing > Limiting & Clipping > BS412 Limiter",
     .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0}},
    blockField<&ProcessorSettings::levelHistory, &LevelHistoryValues::targetLevelDb>(
        {.cls = RowClass::Float, .id = PARAM_bs412_target_level, .viewMask = kMaskSignal,
         .caption = "Target maximum level (60 s)", .label = "Target maximum level (dB)",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 20,
                  .format = "%+.1f dBr"}}),
    blockField<&ProcessorSettings::levelHistory, &LevelHistoryValues::maxDeviationKhz>(
        {.cls = RowClass::Float, .id = PARAM_bs412_maxdev, .viewMask = kMaskSignal,
         .caption = "Max MPX deviation", .label = "Max MPX deviation",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 100, .format = "%.0f kHz"}}),
};

}  // namespace

RowTable bs412Rows()
{
    return rowTable(kRows);
}

}  // namespace velorin
