// The "Silence" page of Auto EQ.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AutoEqRowKit.h"

namespace velorin {

namespace {

using namespace auto_eq_rows;

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_NCME_GATE, kMask8, 3, nullptr, "Silence"),
    heading(ID_NCME_GATE, kMask8, "Silence"),
    loopRow(kMultibandMaxBands),
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::gateThreshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_NCME_gate_threshold_hard_band0, .idStep = 1, .viewMask = kMask8,
         .caption = "Move to center for input below",
         .label = {"Silence threshold band %d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 4, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.016},
         .bound = constant(0.5), .active = bandInUse<PARAM_NCME_Bands>}),
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::gateTargetSpeed>(
        {.cls = RowClass::Float, .id = PARAM_NCME_gate_target_max_speed_db_per_second_band0, .idStep = 1,
         .viewMask = kMask8, .caption = "Reduce level by at most",
         .label = {"Silence maximum move to target speed band %d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 128, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB/s"}, .bound = constant(0.0),
         .active = bandInUse<PARAM_NCME_Bands>}),
    bandElementsKeyed<kAutoEqBandRows, &MultibandSettings::gateRecoverySpeed>(
        {.cls = RowClass::Float, .id = PARAM_NCME_gate_recovery_max_speed_db_per_second_band0, .idStep = 1,
         .viewMask = kMask8, .caption = "Increase level by at most",
         .label = {"Silence maximum recovery speed band %d", Numbering::IndexPlus1},
         .args = {.decimals = 1, .scale = 128, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB/s"}, .bound = constant(0.0),
         .active = bandInUse<PARAM_NCME_Bands>}),
    loopEnd(),
};

}  // namespace

RowTable autoEqSilenceRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
