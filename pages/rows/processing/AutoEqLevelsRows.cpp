// The "Levels" page of Auto EQ.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AutoEqRowKit.h"

namespace velorin {

namespace {

using namespace auto_eq_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NCME_LEVELS, kMask8, 3, nullptr, "Levels"),
    heading(ID_NCME_LEVELS, kMask8, "Levels"),
    heading(ID_OPEN_NCME_BANDCONTROLS3, kMask8, "Levels"),
    loopRow(kMultibandMaxBands),
    {.cls = RowClass::FloatDb, .id = PARAM_NCME_threshold_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Relative target", .label = {"Relative target band %d", Numbering::IndexPlus1},
     .key = {"NCMTh%2d", Numbering::IndexPlus1},
     .args = {.decimals = 1, .minimum = 8192, .maximum = 131072, .scale = 524288, .curve = 5,
              .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB"},
     .bound = constant(32768.0), .active = bandInUse<PARAM_NCME_Bands>},
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::effectStrength>(
        {.cls = RowClass::Float, .id = PARAM_NCME_effect_strength_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Effect strength", .label = {"Effect strength band %d", Numbering::IndexPlus1},
         .args = rangeFromTableRow(kPercent), .bound = constant(0.0),
         .active = bandInUse<PARAM_NCME_Bands>}),
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::minimumLevel>(
        {.cls = RowClass::Float, .id = PARAM_NCME_minimum_level_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Max cut", .label = {"Max cut band %d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 96, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB"}, .bound = constant(0.0),
         .active = bandInUse<PARAM_NCME_Bands>}),
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::maximumLevel>(
        {.cls = RowClass::Float, .id = PARAM_NCME_maximum_level_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Max boost", .label = {"Max boost band %d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 96, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"}, .bound = constant(0.0), .active = bandInUse<PARAM_NCME_Bands>}),
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::speechReduction>(
        {.cls = RowClass::Float, .id = PARAM_NCME_voice_effect_band0, .idStep = 1, .viewMask = kMask8,
         .caption = {"Reduce Auto EQ band %d for speech by", Numbering::IndexPlus1},
         .label = {"Reduce on speech band %d", Numbering::IndexPlus1},
         .args = {.decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}, .bound = constant(0.0),
         .active = bandInUse<PARAM_NCME_Bands>}),
    {.cls = RowClass::FloatDb, .id = PARAM_NCME_amplification_out_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Band mix", .label = {"Output Level band %d", Numbering::IndexPlus1},
     .key = {"NCMAm%2d", Numbering::IndexPlus1},
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .curve = 1, .reference = 1,
              .displayScale = kShownInPercent, .format = "%+.1f dB"}, .bound = constant(1.0),
     .active = bandInUse<PARAM_NCME_Bands>, .after = bandDisplayFactor<&PS::autoEq>},
    loopEnd(),
};

}  // namespace

RowTable autoEqLevelsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
