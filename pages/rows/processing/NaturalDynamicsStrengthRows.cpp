// The "Strength" page of Natural Dynamics.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/NaturalDynamicsRowKit.h"

namespace velorin {

namespace {

using namespace natural_dynamics_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NATURALYDYNAMICS_FIRST, kMask8, 3, nullptr, "Strength"),
    heading(ID_OPEN_NATURALDYNAMICS_OVERVIEW_FIRST, kMask8, "Strength"),
    loopRow(kMultibandMaxBands),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::bandExpansionStrength>(
        {.cls = RowClass::Float, .id = PARAM_Expander_Multiplier_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Effect strength", .label = {"Multiplier - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 2, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "x%.2f"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::bandExpansionStrength>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::dynamicsDetection>(
        {.cls = RowClass::Float, .id = PARAM_Expander_DynamicsDetection_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Dynamics Detection", .label = {"Dynamics Detection - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 2, .scale = 2, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.2f"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::dynamicsDetection>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    loopEnd(),
};

}  // namespace

RowTable naturalDynamicsStrengthRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
