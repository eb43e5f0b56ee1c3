// The "Levels" page of Bass EQ: the bands' levels.
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"
#include "pages/rows/processing/AutoEqRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;
using auto_eq_rows::bandElementsKeyed;

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_NCME_BASS_LEVELS, .viewMask = kMask8, .caption = "Levels",
     .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_LEVELS, .viewMask = kMask8, .caption = "Levels"},
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_BANDCONTROLS3, .viewMask = kMask8, .caption = "Levels"},
    {.cls = RowClass::Hr, .id = ID_OPEN_NCME_BASS_BANDCONTROLS, .viewMask = kMask8,
     .caption = "Band controls"},
    loopRow(kBassEqBands),
    {.cls = RowClass::FloatDb, .id = PARAM_NCME_BASS_threshold_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Relative target", .label = {"Relative target band %d", Numbering::IndexPlus1},
     .key = {"NCBThr%02d", Numbering::IndexPlus1},
     .args = {.decimals = 1, .minimum = 8192, .maximum = 131072, .scale = 524288, .curve = 5,
              .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB"}, .bound = constant(8192),
     .active = bassBandActive<BassBandRule::TargetBand>},
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::effectStrength>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_effect_strength_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Effect strength", .label = {"Effect strength band %d", Numbering::IndexPlus1},
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"},
         .active = bassBandActive<BassBandRule::BelowLast>}),
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::minimumLevel>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_minimum_level_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Max cut", .label = {"Max cut band %d", Numbering::IndexPlus1},
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 96, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB"},
         .active = bassBandActive<BassBandRule::BelowLast>}),
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::maximumLevel>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_maximum_level_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Max boost", .label = {"Max boost band %d", Numbering::IndexPlus1},
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 96, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB"},
         .active = bassBandActive<BassBandRule::BelowLast>}),
    {.cls = RowClass::FloatDb, .id = PARAM_NCME_BASS_amplification_out_band0, .idStep = 1, .viewMask = kMask8,
     .caption = "Band mix", .label = {"Output Level band %d", Numbering::IndexPlus1},
     .key = {"NCMAmO%02d", Numbering::IndexPlus1},
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 100, .curve = 1, .reference = 1,
              .displayScale = kShownInPercent, .format = "%+.1f dB"}, .bound = constant(0.5),
     .active = bassBandActive<BassBandRule::BelowLast>},
    loopEnd(),
};

}  // namespace

RowTable bassEqLevelsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
