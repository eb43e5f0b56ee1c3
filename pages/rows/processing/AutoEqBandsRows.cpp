// The "Bands" page of Auto EQ.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AutoEqRowKit.h"

namespace velorin {

namespace {

using namespace auto_eq_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NCME_BANDS, kMask8, 3, nullptr, "Bands"),
    heading(ID_NCME_MAIN_BANDS_DETAILS, kMask8, "Bands"),
    heading(ID_NCME_MAIN_BANDS_DETAILS2, kMask8, "Band frequencies"),
    heading(ID_NCME_MAIN_BANDS_DETAILS3, kMask8, "Band frequencies"),
    heading(PARAM_NCME_slope_left, kMask8, "Left slope"),
    heading(PARAM_NCME_slope_right, kMask8, "Right slope"),
    loopRow(kMultibandMaxBands),
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::lowerEdge>(
        {.cls = RowClass::Float, .id = PARAM_NCME_Freq_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Frequency", .label = {"Center frequency band %d", Numbering::IndexPlus1},
         .args = {.decimals = -1, .scale = 44100, .curve = -3,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"},
         .bound = settingsArray<&PS::autoEq, &MultibandSettings::lowerEdge>(),
         .active = bandInUse<PARAM_NCME_Bands>}),
    {.cls = RowClass::DisplayText, .id = PARAM_NCME_Label_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "%s", .args = {.maxLength = 31}, .bound = computedText(frequencyLabel<PARAM_NCME_Freq_band0>),
     .active = bandInUse<PARAM_NCME_Bands>},
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::leftSlope, 1, 9>(
        {.cls = RowClass::Float, .id = PARAM_NCME_steepness_left_band1 - 1, .idStep = 1, .viewMask = kMask8,
         .caption = {"Slope from %d", Numbering::Index},
         .label = {"Steepness left band %d", Numbering::IndexPlus1}, .args = {.decimals = 0, .scale = 256, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f dB/oct"},
         .bound = settingsArray<&PS::autoEq, &MultibandSettings::leftSlope>(), .firstIndex = 1, .endIndex = 9,
         .active = bandInUse<PARAM_NCME_Bands>}),
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::rightSlope, 0, 8>(
        {.cls = RowClass::Float, .id = PARAM_NCME_steepness_right_band0, .idStep = 1, .viewMask = kMask8,
         .caption = {"Slope to %d", Numbering::IndexPlus2},
         .label = {"Steepness right band %d", Numbering::IndexPlus1}, .args = {.decimals = 0, .scale = 256, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f dB/oct"},
         .bound = settingsArray<&PS::autoEq, &MultibandSettings::rightSlope>(), .firstIndex = 0, .endIndex = 8,
         .active = bandBelowLast<PARAM_NCME_Bands>}),
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::flatTop>(
        {.cls = RowClass::Float, .id = PARAM_NCME_wavessquaredvalue_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Flat tops", .label = {"Flat band tops value band %d", Numbering::IndexPlus1},
         .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"},
         .bound = settingsArray<&PS::autoEq, &MultibandSettings::flatTop>(),
         .active = bandInUseAndOn<PARAM_NCME_Bands, PARAM_NCME_wavessquared>}),
    loopEnd(),
    heading(ID_NCME_MAIN_BANDS_GRAPH, kMask8, "Graph"),
    {.cls = RowClass::MbBands, .id = ID_NCME_GRAPH, .viewMask = kMask8,
     .args = {.graph = GraphSource::AutoEqBands}, .active = severalBands<PARAM_NCME_Bands>,
     .flags = kFollowBypass},
};

}  // namespace

RowTable autoEqBandsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
