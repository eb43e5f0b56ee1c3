// The "FM hiss" page.
#include "pages/BlockFieldRow.h"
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
    sectionRow(SettingsSection::FmHiss),
    {.cls = RowClass::Sublevel, .id = ID_OPEN_FMNOISE, .viewMask = kMask8, .caption = "FM hiss",
     .args = {.level = 1, .groupName = "FM hiss"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMHISSMAIN, .viewMask = kMask8,
     .caption = "FM Hiss (removes FM hiss in the INPUT signal)"},
    tableKeyed<&FmHissRemoverSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_FmHiss_on, .viewMask = kMask8, .caption = "FM Stereo hiss removal",
         .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_FMNOISE_METERBAR, .viewMask = kMask8, .caption = "FM"},
    tableKeyed<&FmHissRemoverSettings::hear>(
        {.cls = RowClass::Bool, .id = PARAM_FmHiss_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::FmHiss, .id = OUTPUT_FMHISS, .viewMask = kMask8},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMHISSSETTINGS, .viewMask = kMask8, .caption = "Settings"},
    tableKeyed<&FmHissRemoverSettings::medianPos>(
        {.cls = RowClass::Float, .id = PARAM_FmHiss_measure_median_pos, .viewMask = kMask8,
         .caption = "FM median pos: Ordered histogram position that determines noise level",
         .label = "FM median pos",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .format = "%.0f%%"}}),
    tableKeyed<&FmHissRemoverSettings::maxMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_FmHiss_measure_max_multiplier, .viewMask = kMask8,
         .caption = "Multiply median at most with", .label = "FM measure max multiplier",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .format = "%.2fx"}}),
    tableKeyed<&FmHissRemoverSettings::reduce>(
        {.cls = RowClass::Float, .id = PARAM_FmHiss_fm_reduce, .viewMask = kMask8,
         .caption = "Reduction strength of estimated FM hiss level", .label = "FM reduce",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .format = "%.0f%%"}}),
    tableKeyed<&FmHissRemoverSettings::historySeconds>(
        {.cls = RowClass::Float, .id = PARAM_FmHiss_fm_delay, .viewMask = kMask8,
         .caption = "History size (Response speed)", .label = "FM delay",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 60, .format = "%.1f sec"}}),
    tableKeyed<&FmHissRemoverSettings::historyPos>(
        {.cls = RowClass::Float, .id = PARAM_FmHiss_fm_delay_median, .viewMask = kMask8,
         .caption = "Rough/smooth: Median position in ordered history histogram",
         .label = "FM delay median",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 100, .format = "%.0f%%"}}),
};

}  // namespace

RowTable fmHissRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
