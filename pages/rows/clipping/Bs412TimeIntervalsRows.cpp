// The "Time intervals" page of the BS412 limiter.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr int32_t kBs412Intervals = 8;
constexpr MeterArgs kMeter7 = {.style = 1, .range = -12, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0,
                               .byteB = 0, .colour = 4, .value64 = 0, .intValue = -1, .byteC = 0};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Bs412),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_TIME_LEVELS_412, .viewMask = kMask8,
     .caption = "Time intervals", .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_TIME_LEVELS_412, .viewMask = kMask8,
     .caption = "Level per time interval"},
    loopRow(kBs412Intervals),
    {.cls = RowClass::DisplayOne, .id = ID_bs412_interval_level_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "1 sec", .args = {.meter = atEntry(kMeter7, 338, -1, 1)}, .flags = kFollowBypass},
    elementsKeyed<&LevelHistoryValues::windowWeight>(
        {.cls = RowClass::FloatDb, .id = PARAM_bs412_interval_level_band0, .idStep = 1, .viewMask = kMask8,
         .caption = RowText(&bs412IntervalCaption), .label = RowText(&bs412IntervalLabel),
         .args = {.decimals = 1, .scale = 2, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "by %+.1f dB"},
         .bound = constant(0.5)},
        std::make_index_sequence<kBs412Intervals>()),
    {.cls = RowClass::DisplayOne, .id = ID_bs412_interval_level_multiplied_band0, .idStep = 1,
     .viewMask = kMask8, .caption = "1 sec", .args = {.meter = atEntry(kMeter7, 348, -1, 1)},
     .flags = kFollowBypass},
    loopEnd(),
    {.cls = RowClass::DisplayText, .id = ID_BS412_PEAK, .viewMask = kMask8, .caption = "Weighed peak",
     .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0}},
    {.cls = RowClass::DisplayText, .id = ID_BS412_PREDICTED, .viewMask = kMask8, .caption = "Predicted level",
     .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0}},
    {.cls = RowClass::DisplayOne, .id = ID_bs412_interval_level_multiplied_total, .viewMask = kMask8,
     .caption = "Peak", .args = {.meter = atEntry(kMeter7, 358)}, .flags = kFollowBypass},
    {.cls = RowClass::DisplayOne, .id = ID_bs412_interval_level_multiplied_total_out, .viewMask = kMask8,
     .caption = "Predicted output", .args = {.meter = atEntry(kMeter7, 359)}, .flags = kFollowBypass},
    {.cls = RowClass::Hr, .id = ID_OPEN_BS412_DROP, .viewMask = kMask8,
     .caption = "Time interval measurement effect"},
    tableKeyed<&LevelHistoryValues::dropMix>(
        {.cls = RowClass::Float, .id = PARAM_bs412_drop_mix_strength, .viewMask = kMask8,
         .caption = "Mix in time interval behavior", .label = "Mix in Drop result",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    tableKeyed<&LevelHistoryValues::dropDownSpeed>(
        {.cls = RowClass::Float, .id = PARAM_bs412_drop_down_multiplier, .viewMask = kMask8,
         .caption = "Drop Down speed", .label = "Drop down speed",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 32, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    tableKeyed<&LevelHistoryValues::dropUpSpeed>(
        {.cls = RowClass::Float, .id = PARAM_bs412_drop_up_multiplier, .viewMask = kMask8,
         .caption = "Drop Up speed", .label = "Drop up speed",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 32, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
};

}  // namespace

RowTable bs412TimeIntervalsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
