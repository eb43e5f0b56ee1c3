// The "Bands" page of Natural Dynamics: per-band settings over the nine bands.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/NaturalDynamicsRowKit.h"

namespace velorin {

namespace {

using namespace natural_dynamics_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NATURALDYNAMICS_BANDS3, kMask8, 3, nullptr, "Bands"),
    heading(ID_NATURALDYNAMICS_MAIN_BANDS_DETAILS, kMask8, "Bands"),
    heading(PARAM_NATURALDYNAMICS_slope_left, kMask8, "Left slope"),
    heading(PARAM_NATURALDYNAMICS_slope_right, kMask8, "Right slope"),
    loopRow(kMultibandMaxBands),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::lowerEdge>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_Freq_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Frequency", .label = {"Center frequency band %d", Numbering::IndexPlus1},
         .args = {.decimals = -1, .scale = 44100, .curve = -3,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::lowerEdge>(),
         .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    {.cls = RowClass::DisplayText, .id = PARAM_NATURALDYNAMICS_Label_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "%s", .args = {.maxLength = 31},
     .bound = computedText(frequencyLabel<PARAM_NATURALDYNAMICS_Freq_band0>),
     .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>},
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::leftSlope, 1, 9>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_steepness_left_band1 - 1, .idStep = 1,
         .viewMask = kMask8, .caption = {"Slope from %d", Numbering::Index},
         .label = {"Steepness left band %d", Numbering::IndexPlus1},
         .args = {.decimals = 0, .scale = 256, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f dB/oct"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::leftSlope>(), .firstIndex = 1,
         .endIndex = 9, .active = bandInUse<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::rightSlope, 0, 8>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_steepness_right_band0, .idStep = 1,
         .viewMask = kMask8, .caption = {"Slope to %d", Numbering::IndexPlus2},
         .label = {"Steepness right band %d", Numbering::IndexPlus1},
         .args = {.decimals = 0, .scale = 256, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f dB/oct"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::rightSlope>(), .firstIndex = 0,
         .endIndex = 8, .active = bandBelowLast<PARAM_NATURALDYNAMICS_Bands>}),
    bandElementsKeyed<kNaturalDynamicsBandRows, &MultibandSettings::flatTop>(
        {.cls = RowClass::Float, .id = PARAM_NATURALDYNAMICS_wavessquaredvalue_band0, .idStep = 1,
         .viewMask = kMask8, .caption = "Flat tops",
         .label = {"Flat band tops value band %d", Numbering::IndexPlus1},
         .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"},
         .bound = settingsArray<&PS::naturalDynamics, &MultibandSettings::flatTop>(),
         .active = bandInUseAndOn<PARAM_NATURALDYNAMICS_Bands, PARAM_NATURALDYNAMICS_wavessquared>}),
    loopEnd(),
    heading(ID_NATURALDYNAMICS_MAIN_BANDS_GRAPH, kMask8, "Graph"),
    {.cls = RowClass::MbBands, .id = ID_NATURALDYNAMICS_GRAPH, .viewMask = kMask8, .caption = "",
     .args = {.graph = GraphSource::NaturalDynamicsBands},
     .active = severalBands<PARAM_NATURALDYNAMICS_Bands>, .flags = kFollowBypass},
};

}  // namespace

RowTable naturalDynamicsBandsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
