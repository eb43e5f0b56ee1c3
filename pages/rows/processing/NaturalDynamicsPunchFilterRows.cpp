// The "Punch filter" page of Natural Dynamics.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/NaturalDynamicsRowKit.h"

namespace velorin {

namespace {

using namespace natural_dynamics_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NATURALYDYNAMICS_FILTER, kMask8, 3, nullptr, "Punch filter"),
    heading(ID_SUBLEVEL_NATURALYDYNAMICS_FILTER_MORE, kMask8, "Punch filter"),
    heading(ID_OPEN_NATURALDYNAMICS_OVERVIEW_FILTER, kMask8, "Punch filter - Removes non-punch boosts from Initial boost"),
    loopRow(kMultibandMaxBands),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::punchOn>(
        {.cls = RowClass::Bool, .id = PARAM_Expander_PunchOn_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Filter Punch", .label = {"Use Punch detection - band %d", Numbering::IndexPlus1}, .args = kCheck,
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::punchOn>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::punchMultiply>(
        {.cls = RowClass::Float, .id = PARAM_Expander_PunchMultiply_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Multiply", .label = {"Punch Multiplier - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 2, .scale = 10, .curve = 1,
                  .displayScale = kShownAsIs, .format = "x%.2f"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::punchMultiply>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::punchSubtract>(
        {.cls = RowClass::Float, .id = PARAM_Expander_PunchSubtract_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Subtract", .label = {"Punch Subtract - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 2, .scale = 10, .curve = 2, .displayScale = kShownAsIs,
                  .format = "-%.2f"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::punchSubtract>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::punchRiseTime>(
        {.cls = RowClass::FloatInvDisp, .id = PARAM_Expander_PunchRiseTime_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Rise Time", .label = {"Punch rise time - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 4, .scale = 1, .curve = 1, .secondFactor = 0.5,
                  .displayScale = kShownAsIs, .format = "%.4f s (%.0f Hz)"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::punchRiseTime>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::punchSpread>(
        {.cls = RowClass::Float, .id = PARAM_Expander_PunchSpreadTime_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Spread Time", .label = {"Punch spread time multiplier - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "x%.1f s"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::punchSpread>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::punchSpikeDb>(
        {.cls = RowClass::FloatDb, .id = PARAM_Expander_BigSpikeRemoval_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Reduce for jump above",
         .label = {"Punch big spike removal - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 100, .curve = 1, .reference = 0,
                  .displayScale = kShownAsIs, .format = "%.1f dB (x%.1f)"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::punchSpikeDb>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    loopEnd(),
    {.cls = RowClass::DisplayText, .id = ID_Expander_PunchMultiply_label, .viewMask = kMask8,
     .caption = "Multiply", .args = {.maxLength = 0}},
    {.cls = RowClass::DisplayText, .id = ID_Expander_PunchSubtract_label, .viewMask = kMask8,
     .caption = "Subtract", .args = {.maxLength = 0}},
    {.cls = RowClass::DisplayText, .id = ID_Expander_PunchRiseTime_label, .viewMask = kMask8,
     .caption = "Rise Time", .args = {.maxLength = 0}},
    {.cls = RowClass::DisplayText, .id = ID_Expander_PunchSpreadTime_label, .viewMask = kMask8,
     .caption = "Spread Time", .args = {.maxLength = 0}},
    {.cls = RowClass::DisplayText, .id = ID_Expander_BigSpikeRemoval_label, .viewMask = kMask8,
     .caption = "Reduce for jump above", .args = {.maxLength = 0}},
};

}  // namespace

RowTable naturalDynamicsPunchFilterRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
