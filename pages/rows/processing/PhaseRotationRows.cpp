// The "Phase rotation" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/PhaseFrequencyRowKit.h"

namespace velorin {

namespace {

using namespace phase_frequency_rows;

bool phaseRotationOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_PhaseRotator_Enabled);
}

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_PHASEROTATION, kMask8, 2, "Phase rotation", "Phase rotation"),
    heading(ID_OPEN_PR_GEN, kMask8, "Phase Rotator"),
    blockField<&PS::phaseRotation, &PhaseRotatorSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_PhaseRotator_Enabled, .viewMask = kMask8,
         .caption = "Phase rotation", .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Bool, .id = PARAM_phaseRotator_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "PrHear", .args = kCheck, .bound = constant(0)},
    {.cls = RowClass::Enum, .id = PARAM_PhaseRotator_EARLY, .viewMask = kMask8,
     .caption = "At start of processing", .label = "As early as possible", .key = "PrEarly",
     .args = {.scale = 5, .list = &phaseRotatorPlaceOptions, .hasDefault = 1, .defaultValue = 0},
     .bound = constant(0), .flags = kDeprecated | kActiveFollowsVisibility},
    heading(ID_OPEN_PR_BEHAV, kMask8, "Phase settings"),
    heading(ID_OPEN_PR_BEHAV_MORE, kMask8, "More phase rotator settings"),
    blockField<&PS::phaseRotation, &PhaseRotatorSettings::startFrequency>(
        {.cls = RowClass::Float, .id = PARAM_PhaseRotator_StartFreq, .viewMask = kMask8,
         .caption = "Start frequency", .label = "Start frequency",
         .args = {.decimals = 0, .scale = 44100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%4.f Hz"}}),
    blockField<&PS::phaseRotation, &PhaseRotatorSettings::startSpeed>(
        {.cls = RowClass::Float, .id = PARAM_PhaseRotator_StartSpeed, .viewMask = kMask8,
         .caption = "Initial speed", .label = "Start speed",
         .args = {.decimals = 0, .scale = 44100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%4.f Hz"}}),
    blockField<&PS::phaseRotation, &PhaseRotatorSettings::rotations>(
        {.cls = RowClass::Float, .id = PARAM_PhaseRotator_Rotations, .viewMask = kMask8,
         .caption = "Rotations", .label = "Number of rotations",
         .args = {.decimals = 2, .scale = 20, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"}}),
    blockField<&PS::phaseRotation, &PhaseRotatorSettings::smoothness>(
        {.cls = RowClass::Float, .id = PARAM_PhaseRotator_Smoothness, .viewMask = kMask8,
         .caption = "Smooth", .label = "Smoothness",
         .args = {.decimals = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%5.1f%%"}}),
    heading(ID_OPEN_PR_OUTPUT, kMask8, "Effect"),
    {.cls = RowClass::PhaseRotator, .id = OUTPUT_PHASEROTATOR, .viewMask = kMask8,
     .args = {.graph = GraphSource::PhaseRotationDisplay}, .active = phaseRotationOn, .flags = kFollowBypass},
    heading(ID_OPEN_PR_LL, kMask8, "Low processing latency"),
    blockField<&PS::lowLatencyPhaseRotator, &LowLatencyPhaseRotatorSettings::lookBack>(
        {.cls = RowClass::Int, .id = PARAM_PhaseRotation_Impulse_History_LookBack, .viewMask = kMask8,
         .caption = "Look back", .label = "Low latency look back samples",
         .args = {.scale = 1000, .format = "%d samples"}}),
    blockField<&PS::lowLatencyPhaseRotator, &LowLatencyPhaseRotatorSettings::lookAhead>(
        {.cls = RowClass::Int, .id = PARAM_PhaseRotation_Impulse_History_LookAhead, .viewMask = kMask8,
         .caption = "Look ahead (increases latency)", .label = "Low latency look ahead samples",
         .args = {.scale = 1000, .format = "%d samples"}}),
};

}  // namespace

RowTable phaseRotationRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
