// The "Phase rotation" page.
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
    {.cls = RowClass::Bool, .id = PARAM_PhaseRotator_Enabled, .viewMask = kMask8, .caption = "Phase rotation",
     .label = "Enabled", .key = "PrEnable", .args = {.style = kSwitch},
     .bound = settingsField<&PS::phaseRotation, &PhaseRotatorSettings::enabled>()},
    {.cls = RowClass::Bool, .id = PARAM_phaseRotator_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "PrHear", .args = {.style = kCheckBox}, .bound = constant(0)},
    {.cls = RowClass::Enum, .id = PARAM_PhaseRotator_EARLY, .viewMask = kMask8, .caption = "At start of processing", .label = "As early as possible", .key = "PrEarly",
     .args = {.scale = 5, .list = &phaseRotatorPlaceOptions, .hasDefault = 1, .defaultValue = 0},
     .bound = constant(0), .flags = kDeprecated | kActiveFollowsVisibility},
    heading(ID_OPEN_PR_BEHAV, kMask8, "Phase settings"),
    heading(ID_OPEN_PR_BEHAV_MORE, kMask8, "More phase rotator settings"),
    {.cls = RowClass::Float, .id = PARAM_PhaseRotator_StartFreq, .viewMask = kMask8, .caption = "Start frequency", .label = "Start frequency", .key = "PrFrq",
     .args = {.decimals = 0, .minimum = 0, .maximum = 5000, .scale = 44100, .curve = 1, .displayScale = 1, .format = "%4.f Hz"},
     .bound = settingsField<&PS::phaseRotation, &PhaseRotatorSettings::startFrequency>()},
    {.cls = RowClass::Float, .id = PARAM_PhaseRotator_StartSpeed, .viewMask = kMask8, .caption = "Initial speed", .label = "Start speed", .key = "PrSpd",
     .args = {.decimals = 0, .minimum = 0, .maximum = 5000, .scale = 44100, .curve = 1, .displayScale = 1, .format = "%4.f Hz"},
     .bound = settingsField<&PS::phaseRotation, &PhaseRotatorSettings::startSpeed>()},
    {.cls = RowClass::Float, .id = PARAM_PhaseRotator_Rotations, .viewMask = kMask8, .caption = "Rotations", .label = "Number of rotations", .key = "PrRot",
     .args = {.decimals = 2, .minimum = 0, .maximum = 8, .scale = 20, .curve = 1, .displayScale = 1, .format = "%.2f"},
     .bound = settingsField<&PS::phaseRotation, &PhaseRotatorSettings::rotations>()},
    {.cls = RowClass::Float, .id = PARAM_PhaseRotator_Smoothness, .viewMask = kMask8, .caption = "Smooth", .label = "Smoothness", .key = "PrSmoot",
     .args = {.decimals = 1, .minimum = 0.9, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%5.1f%%"},
     .bound = settingsField<&PS::phaseRotation, &PhaseRotatorSettings::smoothness>()},
    heading(ID_OPEN_PR_OUTPUT, kMask8, "Effect"),
    {.cls = RowClass::PhaseRotator, .id = OUTPUT_PHASEROTATOR, .viewMask = kMask8,
     .args = {.graph = GraphSource::PhaseRotationDisplay}, .active = phaseRotationOn, .flags = kFollowBypass},
    heading(ID_OPEN_PR_LL, kMask8, "Low processing latency"),
    {.cls = RowClass::Int, .id = PARAM_PhaseRotation_Impulse_History_LookBack, .viewMask = kMask8, .caption = "Look back", .label = "Low latency look back samples", .key = "MbIBack",
     .args = {.minimum = 0, .maximum = 400, .scale = 1000, .format = "%d samples"},
     .bound = settingsField<&PS::lowLatencyPhaseRotator, &LowLatencyPhaseRotatorSettings::lookBack>()},
    {.cls = RowClass::Int, .id = PARAM_PhaseRotation_Impulse_History_LookAhead, .viewMask = kMask8, .caption = "Look ahead (increases latency)", .label = "Low latency look ahead samples", .key = "MbIAhead",
     .args = {.minimum = 0, .maximum = 100, .scale = 1000, .format = "%d samples"},
     .bound = settingsField<&PS::lowLatencyPhaseRotator, &LowLatencyPhaseRotatorSettings::lookAhead>()},
};

}  // namespace

RowTable phaseRotationRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
