// The "General" page of the legacy AGC.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcGeneralRowKit.h"

namespace velorin {

namespace {

using namespace agc_general_rows;

// The BS412 limiter's switch is made by a later builder: while it does not
// exist it counts as off.
bool prepareForBs412(const RowContext& c)
{
    return legacyAgc(c) && isShownAndOn(c, PARAM_bs412_on) && !matrixOn(c);
}

constexpr ParameterRow kRows[] = {
    // General (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_AGC_BEHAVIOR, kMask8, 3, "General", "General")),
    withActive(legacyAgc, heading(ID_OPEN_AGCGATE, kMask8, "Gate")),
    agcSwitch<&AgcSettings::gateFollowsBlockFactor>(
        {.cls = RowClass::Bool, .id = PARAM_Agc_gating_no_preamp, .viewMask = kMask8,
         .caption = "Gating based on volume before Pre Amp", .label = "Gating based on volume before Pre Amp",
         .args = kCheck, .active = legacyAgc}),
    blockField<&PS::agc, &AgcSettings::gateLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Dualband_GatingLevel, .viewMask = kMask8,
         .caption = "Gate slowdown", .label = "Gating level",
         .args = {.decimals = 2, .scale = 1000000, .curve = 2, .reference = 87100,
                  .displayScale = kShownAsIs, .format = "%5.1f dB"},
         .active = legacyAgc}),
    withActive(legacyAgc, heading(ID_OPEN_AGCSPIKES, kMask8, "Sudden jump protection")),
    blockField<&PS::agc, &AgcSettings::slowThreshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_agc_rms_jump_threshold, .viewMask = kMask8,
         .caption = "Threshold", .label = "Level jump protection threshold",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 0, .displayScale = kShownAsIs,
                  .format = "%.1f dB"},
         .active = legacyAgc}),
    blockField<&PS::agc, &AgcSettings::slowRange>(
        {.cls = RowClass::FloatDb, .id = PARAM_agc_rms_jump_steepness, .viewMask = kMask8,
         .caption = "Slope", .label = "Level jump protection threshold width",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 0, .displayScale = kShownAsIs,
                  .format = "%.1f dB"},
         .active = legacyAgc}),
    withActive(legacyAgc, heading(ID_OPEN_AGCSETT, kMask8, "Behavior")),
    blockField<&PS::agc, &AgcSettings::sideChainPeakStrength>(
        {.cls = RowClass::FloatDb, .id = PARAM_agc_reduce_loud_freqs, .viewMask = kMask8,
         .caption = "Allow louder female voices", .label = "Allow louder female voices",
         .args = {.decimals = 2, .scale = 1, .curve = 1, .reference = 0, .displayScale = kShownAsIs,
                  .format = "%4.2f dB"},
         .active = legacyAgc}),
    withActive(legacyAgc, heading(ID_OPEN_AGCBS412, kMask8, "BS412")),
    agcSwitch<&AgcSettings::bs412Prepare>(
        {.cls = RowClass::Bool, .id = PARAM_agc_bs412_prepare_on, .viewMask = kMask8,
         .caption = "Prepare for BS412 if BS412 limiter enabled", .label = "Prepare for BS412",
         .args = kCheck, .active = prepareForBs412}),
    withActive(legacyAgc, heading(ID_OPEN_AGCSTART, kMask8, "Misc")),
    blockField<&PS::agc, &AgcSettings::startupInputLevel>(
        {.cls = RowClass::Float, .id = PARAM_agc_startup_input_level, .viewMask = kMask8,
         .caption = "Startup input level", .label = "Startup input level",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%+3.f%%"},
         .active = legacyAgc}),
    blockField<&PS::agc, &AgcSettings::releaseGrowth>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_UpPush, .viewMask = kMask8,
         .caption = "Minimum attack speed when not compressing", .label = "Minimum attack speed near top",
         .args = {.decimals = 1, .scale = 1, .curve = 1, .displayScale = kShownAsIs, .format = "x%3.1f"},
         .active = legacyAgc}),
};

}  // namespace

RowTable agcGeneralRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
