// The "Smoothing" page of Natural Dynamics.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/NaturalDynamicsRowKit.h"

namespace velorin {

namespace {

using namespace natural_dynamics_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NATURALYDYNAMICS_SMOOTH, kMask8, 3, nullptr, "Smoothing"),
    heading(ID_SUBLEVEL_NATURALYDYNAMICS_SMOOTH_MORE, kMask8, "Smoothing"),
    heading(ID_OPEN_NATURALDYNAMICS_OVERVIEW_SMOOTH, kMask8, "Filter smoothing"),
    loopRow(kMultibandMaxBands),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::expansionRise>(
        {.cls = RowClass::Float, .id = PARAM_Expander_SmoothLeft_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Rise speed", .label = {"Smooth time Left (dB/ms) - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 2, .scale = 10, .curve = 1.25,
                  .displayScale = kShownAsIs, .format = "x%.2f dB/ms"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::expansionRise>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::expansionFade>(
        {.cls = RowClass::Float, .id = PARAM_Expander_SmoothRight_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Fadeout speed", .label = {"Smooth time Right (dB/ms) - band %d", Numbering::IndexPlus1},
         .args = {.decimals = 2, .scale = 10, .curve = 1.5,
                  .displayScale = kShownAsIs, .format = "x%.2f dB/ms"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::expansionFade>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    loopEnd(),
};

}  // namespace

RowTable naturalDynamicsSmoothingRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
