// The "Phase delay" page with its curve.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/PhaseFrequencyRowKit.h"

namespace velorin {

namespace {

using namespace phase_frequency_rows;

ParametricEq* phaseDelayCurve(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->phaseDelay.curve.eq : nullptr;
}

uint8_t* phaseDelayEnabled(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->phaseDelay.curve.enabled : nullptr;
}

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::PhaseEqualizer),
    page(ID_SUBLEVEL_PHEQ, kMask8, 2, "Phase delay", "Phase delay"),
    heading(ID_PHEQ_MAIN, kMask8, "Phase delay equalizer"),
    featureKeyed<kPhaseDelayControls, &PhaseDelaySettings::curve, &EqualizerSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_phaseequalizer_on, .viewMask = kMask8, .caption = "Phase delay",
         .label = "Enabled", .args = kSwitchArgs, .bound = field<&phaseDelayEnabled>()}),
    {.cls = RowClass::Bool, .id = PARAM_phaseEqualizer_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "PdHear", .args = kCheck, .bound = constant(0)},
    heading(ID_MORE_PHASE_EQ_SETTINGS, kMask8, "Delay settings"),
    blockField<&PS::phaseDelay, &PhaseDelaySettings::lookahead>(
        {.cls = RowClass::Float, .id = PARAM_PhaseEqualizer_lookahead_quality, .viewMask = kMask8,
         .caption = "Lookahead (better quality, more latency)", .label = "Lookahead",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    blockField<&PS::phaseDelay, &PhaseDelaySettings::lookaheadSlope>(
        {.cls = RowClass::Float, .id = PARAM_PhaseEqualizer_lookahead_slope, .viewMask = kMask8,
         .caption = "Lookahead Slope", .label = "Lookahead Slope",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    blockField<&PS::phaseDelay, &PhaseDelaySettings::slowFir>(
        {.cls = RowClass::Bool, .id = PARAM_PhaseEqualizer_force_traditional_method, .viewMask = kMask8,
         .caption = "Slow FIR (testing)", .label = "Slow FIR (testing)", .args = kCheck,
         .flags = kNoSettingsEntry | kNotFromPresets | kInactive}),
    {.cls = RowClass::Peq, .id = PARAM_phaseequalizer_peq, .viewMask = kMask8, .caption = "Equalizer",
     .label = "PEQ", .key = "PhEqPe",
     .args = {.curveRecord = &phaseDelayCurve, .graph = GraphSource::PhaseDelayCurve, .responseMode = 1},
     .flags = kFollowBypass, .after = updateCurveOnce},
};

}  // namespace

RowTable phaseDelayRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
