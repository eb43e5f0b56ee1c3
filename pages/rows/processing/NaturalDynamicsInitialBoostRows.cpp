// The initial boost page of Natural Dynamics.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/NaturalDynamicsRowKit.h"

namespace velorin {

namespace {

using namespace natural_dynamics_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NATURALDYNAMICS_FIRST_DETECTION, kMask8, 3, nullptr, "Initial boost"),
    heading(ID_OPEN_NATURALDYNAMICS_OVERVIEW_FIRST_DETECTION, kMask8, "Initial detection - Boosts sounds above average level"),
    heading(ID_SUBLEVEL_NATURALDYNAMICS_FIRST_DETECTION_MORE, kMask8, "Initial boost"),
    loopRow(kMultibandMaxBands),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::expansionFollow>(
        {.cls = RowClass::Float, .id = PARAM_Expander_FollowSpeed_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Follow speed", .label = {"Follow speed - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 6, .scale = 1, .curve = 3,
                  .displayScale = kShownAsIs, .format = "%.6f"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::expansionFollow>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::expansionMultiply>(
        {.cls = RowClass::Float, .id = PARAM_Expander_NewMul_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Multiply", .label = {"New method Multiply - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 2, .scale = 10, .curve = 1.25,
                  .displayScale = kShownAsIs, .format = "x%.2f"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::expansionMultiply>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::expansionSubtract>(
        {.cls = RowClass::Float, .id = PARAM_Expander_NewSub_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Subtract", .label = {"New method Subtract - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 2, .scale = 10, .curve = 2, .displayScale = kShownAsIs,
                  .format = "-%.2f"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::expansionSubtract>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::expansionMaxBoost>(
        {.cls = RowClass::Float, .id = PARAM_Expander_NewMax_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Maximum boost", .label = {"New method Max - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::expansionMaxBoost>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    loopEnd(),
};

}  // namespace

RowTable naturalDynamicsInitialBoostRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
