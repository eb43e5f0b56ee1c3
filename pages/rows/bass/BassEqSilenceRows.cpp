// The "Silence" page of Bass EQ.
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"
#include "pages/rows/processing/AutoEqRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;
using auto_eq_rows::bandElementsKeyed;

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_NCME_BASS_GATE, .viewMask = kMask8, .caption = "Silence",
     .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_NCME_BASS_GATE, .viewMask = kMask8, .caption = "Silence"},
    loopRow(kBassEqBands),
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::gateThreshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_NCME_BASS_gate_threshold_hard_band0, .idStep = 1,
         .viewMask = kMask8, .caption = "Move to center for input below",
         .label = {"Silence threshold band %d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 4, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB"}, .bound = constant(0.015625),
         .active = bassBandActive<BassBandRule::Used>}),
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::gateTargetSpeed>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_gate_target_max_speed_db_per_second_band0, .idStep = 1,
         .viewMask = kMask8, .caption = "Reduce level by at most",
         .label = {"Silence maximum move to target speed band %d", Numbering::IndexPlus1},
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 128, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB/s"},
         .active = bassBandActive<BassBandRule::Used>}),
    bandElementsKeyed<kBassEqBandRows, &MultibandSettings::gateRecoverySpeed>(
        {.cls = RowClass::Float, .id = PARAM_NCME_BASS_gate_recovery_max_speed_db_per_second_band0, .idStep = 1,
         .viewMask = kMask8, .caption = "Increase level by at most",
         .label = {"Silence maximum recovery speed band %d", Numbering::IndexPlus1},
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 128, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB/s"},
         .active = bassBandActive<BassBandRule::Used>}),
    loopEnd(),
};

}  // namespace

RowTable bassEqSilenceRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
