// The "Bands" page of Bass EQ: the band frequencies.
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"
#include "pages/rows/processing/AutoEqRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;
using auto_eq_rows::bandElementsKeyed;

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_NCME_BASS_BANDS, .viewMask = kMask8, .caption = "Bands",
     .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_MAIN_BANDS_DETAILS, .viewMask = kMask8, .caption = "Bands"},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_MAIN_BANDS_DETAILS2, .viewMask = kMask8,
     .caption = "Band frequencies"},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_MAIN_BANDS_DETAILS3, .viewMask = kMask8,
     .caption = "Band frequencies"},
    {.cls = RowClass::Hr, .id = PARAM_NCME_BASS_slope_left, .viewMask = kMask8, .caption = "Left slope"},
    {.cls = RowClass::Hr, .id = PARAM_NCME_BASS_slope_right, .viewMask = kMask8, .caption = "Right slope"},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_MAIN_BANDS_GRAPH, .viewMask = kMask8, .caption = "Graph"},
    {.cls = RowClass::MbBands, .id = ID_NCME_BASS_GRAPH, .viewMask = kMask8,
     .args = {.object = &bassEqContainer}, .active = bassEqGraphActive, .flags = kFollowBypass},
    loopRow(kBassEqBands),
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::lowerEdge>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_Freq_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Frequency", .label = {"Center frequency band %d", Numbering::IndexPlus1},
         .args = {.kind = TYPE_FLOAT, .decimals = -1, .scale = 44100, .curve = -3,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}, .active = bassBandActive<BassBandRule::Used>}),
    {.cls = RowClass::DisplayText, .id = PARAM_NCME_BASS_Label_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "%s", .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 31},
     .active = bassBandActive<BassBandRule::TargetBand>},
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::leftSlope, 1, 9>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_steepness_left_band0, .idStep = 1, .viewMask = kMask8,
         .caption = {"Slope from %d", Numbering::Index},
         .label = {"Steepness left band %d", Numbering::IndexPlus1}, .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 256, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f dB/oct"}, .bound = constant(3), .firstIndex = 1,
         .active = bassBandActive<BassBandRule::Used>}),
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::rightSlope, 0, 8>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_steepness_right_band0, .idStep = 1, .viewMask = kMask8,
         .caption = RowText(&slopeToCaption), .label = {"Steepness right band %d", Numbering::IndexPlus1},
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 256, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f dB/oct"}, .bound = constant(3), .endIndex = 8,
         .active = bassBandActive<BassBandRule::BelowLast>}),
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::flatTop>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_wavessquaredvalue_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Flat tops", .label = {"Flat band tops value band %d", Numbering::IndexPlus1},
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}, .bound = constant(0.5),
         .active = bassBandActive<BassBandRule::FlatTops>}),
    loopEnd(),
};

}  // namespace

RowTable bassEqBandsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
