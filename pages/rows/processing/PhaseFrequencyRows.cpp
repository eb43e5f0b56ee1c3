// The phase effects pages (phase rotation, phase delay) and the first pages
// of frequency control: the bandpass filter and the main equalizer with its
// parametric mode.
#include "chain/ProcessorSettings.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"
#include "params/PBandpassMini.h"
#include "params/PGraphDisplays.h"

namespace velorin {

namespace {

// The equalizer's and the phase delay's curves show their pages' display
// rings; the store walk publishes them to the modules' curve records.
ParametricEq* mainEqualizerCurve(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->mainEqualizer.eq : nullptr;
}

ParametricEq* phaseDelayCurve(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->phaseDelay.curve.eq : nullptr;
}

using PS = ProcessorSettings;

uint8_t* phaseDelayEnabled(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->phaseDelay.curve.enabled : nullptr;
}

float* highPassFrequency(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->bandpass.filter[0].highPassHz : nullptr;
}

float* lowPassFrequency(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->bandpass.filter[0].lowPassHz : nullptr;
}

// The main equalizer's parametric band table.
PeqBandSettings* mainEqBands(const RowContext& c)
{
    return c.sources.settings != nullptr ? c.sources.settings->mainEqualizer.eq.settings : nullptr;
}

int32_t* mainEqMode(const RowContext& c)
{
    PeqBandSettings* bands = mainEqBands(c);
    return bands != nullptr ? &bands->enabled : nullptr;
}

uint8_t* mainEqShape(const RowContext& c)
{
    PeqBandSettings* bands = mainEqBands(c);
    return bands != nullptr ? &bands->shape : nullptr;
}

template <int Band>
float* mainEqGain(const RowContext& c)
{
    PeqBandSettings* bands = mainEqBands(c);
    return bands != nullptr ? &bands->gain[Band] : nullptr;
}

template <int Band>
float* mainEqFrequency(const RowContext& c)
{
    PeqBandSettings* bands = mainEqBands(c);
    return bands != nullptr ? &bands->frequency[Band] : nullptr;
}

template <int Band>
float* mainEqQ(const RowContext& c)
{
    PeqBandSettings* bands = mainEqBands(c);
    return bands != nullptr ? &bands->q[Band] : nullptr;
}

// The slope shelf's steepness has a field of its own.
float* mainEqSlope(const RowContext& c)
{
    PeqBandSettings* bands = mainEqBands(c);
    return bands != nullptr ? &bands->extraShelfFactor : nullptr;
}

// The loop's pass k (1..6) is band k - 1 of the table.
float* mainEqBandGain(const RowContext& c)
{
    PeqBandSettings* bands = mainEqBands(c);
    return bands != nullptr && c.index >= 1 && c.index <= kPeqBands ? &bands->gain[c.index - 1] : nullptr;
}

float* mainEqBandFrequency(const RowContext& c)
{
    PeqBandSettings* bands = mainEqBands(c);
    return bands != nullptr && c.index >= 1 && c.index <= kPeqBands ? &bands->frequency[c.index - 1] : nullptr;
}

float* mainEqBandQ(const RowContext& c)
{
    PeqBandSettings* bands = mainEqBands(c);
    return bands != nullptr && c.index >= 1 && c.index <= kPeqBands ? &bands->q[c.index - 1] : nullptr;
}

const char* bandpassNote(const RowContext& c)
{
    auto* mini = dynamic_cast<PBandpassMini*>(c.parSet.parameterById(ID_BANDPASSMINI_HPF));
    return mini != nullptr ? mini->noteText() : "";
}

bool phaseRotationOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_PhaseRotator_Enabled);
}

template <int Mode>
bool linearModeNot(const RowContext& c)
{
    return valueOf(c, PARAM_HighpassFilterPhaseLinearMode) != Mode;
}

bool sideChainOffsetActive(const RowContext& c)
{
    return linearModeNot<2>(c) && valueOf(c, PARAM_highpass_in_side_chains) != 0.0;
}

bool postFilterOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_highpass_force_post_filter);
}

bool parametricMode(const RowContext& c)
{
    return valueOf(c, PARAM_EQ_PEQ_on) == 1.0;
}

constexpr ParameterRow kPhaseFrequencyRows[] = {
    page(ID_OPEN_PHASE_EFFECTS, kMask8, 1, "Phase effects", "Phase"),
    sectionRow(SettingsSection::PhaseRotator),
    heading(ID_OPEN_PHASE_ALL, kMask8, "General"),
    {.cls = RowClass::Bool, .id = PARAM_AllPhase_Enabled, .viewMask = kMask8, .caption = "All phase effects", .label = "All Phase effects Enabled", .key = "PhEnable",
     .args = {.style = kSwitch, .hasDefault = 1, .defaultValue = 1},
     .bound = constant(1), .flags = kNoSettingsEntry},
    page(ID_SUBLEVEL_PHASEROTATION, kMask8, 2, "Phase rotation", "Phase rotation"),
    heading(ID_OPEN_PR_GEN, kMask8, "Phase Rotator"),
    {.cls = RowClass::Bool, .id = PARAM_PhaseRotator_Enabled, .viewMask = kMask8, .caption = "Phase rotation", .label = "Enabled", .key = "PrEnable",
     .args = {.style = kSwitch},
     .bound = settingsField<&PS::phaseRotation, &PhaseRotatorSettings::enabled>()},
    {.cls = RowClass::Bool, .id = PARAM_phaseRotator_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear", .key = "PrHear",
     .args = {.style = kCheckBox},
     .bound = constant(0)},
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
    sectionRow(SettingsSection::PhaseEqualizer),
    page(ID_SUBLEVEL_PHEQ, kMask8, 2, "Phase delay", "Phase delay"),
    heading(ID_PHEQ_MAIN, kMask8, "Phase delay equalizer"),
    {.cls = RowClass::Bool, .id = PARAM_phaseequalizer_on, .viewMask = kMask8, .caption = "Phase delay", .label = "Enabled", .key = "PhEqOn",
     .args = {.style = kSwitch},
     .bound = field<&phaseDelayEnabled>()},
    {.cls = RowClass::Bool, .id = PARAM_phaseEqualizer_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear", .key = "PdHear",
     .args = {.style = kCheckBox},
     .bound = constant(0)},
    heading(ID_MORE_PHASE_EQ_SETTINGS, kMask8, "Delay settings"),
    {.cls = RowClass::Float, .id = PARAM_PhaseEqualizer_lookahead_quality, .viewMask = kMask8, .caption = "Lookahead (better quality, more latency)", .label = "Lookahead", .key = "PhLookA",
     .args = {.decimals = 0, .minimum = 0, .maximum = 2, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f%%"},
     .bound = settingsField<&PS::phaseDelay, &PhaseDelaySettings::lookahead>()},
    {.cls = RowClass::Float, .id = PARAM_PhaseEqualizer_lookahead_slope, .viewMask = kMask8, .caption = "Lookahead Slope", .label = "Lookahead Slope", .key = "PhLooAS",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f%%"},
     .bound = settingsField<&PS::phaseDelay, &PhaseDelaySettings::lookaheadSlope>()},
    {.cls = RowClass::Bool, .id = PARAM_PhaseEqualizer_force_traditional_method, .viewMask = kMask8, .caption = "Slow FIR (testing)", .label = "Slow FIR (testing)", .key = "PhSlow",
     .args = {.style = kCheckBox},
     .bound = settingsField<&PS::phaseDelay, &PhaseDelaySettings::slowFir>(), .flags = kNoSettingsEntry | kNotFromPresets | kInactive},
    {.cls = RowClass::Peq, .id = PARAM_phaseequalizer_peq, .viewMask = kMask8, .caption = "Equalizer", .label = "PEQ",
     .key = "PhEqPe", .args = {.curveRecord = &phaseDelayCurve, .graph = GraphSource::PhaseDelayCurve, .responseMode = 1}, .flags = kFollowBypass,
     .after = updateCurveOnce},
    page(ID_SUBLEVEL_FREQUENCY_BEHAVIOR, kMask8, 1, "Frequency control", "Frequency control"),
    sectionRow(SettingsSection::BandpassFilter),
    page(ID_SUBLEVEL_BANDPASS, kMask8, 2, "Bandpass", "Bandpass"),
    heading(ID_SUBLEVEL_BANDPASS_METERBAR, kMask8, "Bandpass"),
    heading(ID_OPEN_OUTPUT_GEN, kMask8, "General"),
    {.cls = RowClass::Bool, .id = PARAM_LowpassFilterEnabled, .viewMask = kMask8, .caption = "Bandpass filter", .label = "Enabled", .key = "BpEnable",
     .args = {.style = kSwitch},
     .bound = processorField<&ProcessorFields::bandpassOn>()},
    {.cls = RowClass::Bool, .id = PARAM_bandpass_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear", .key = "BpHear",
     .args = {.style = kCheckBox},
     .bound = constant(0), .flags = kNoSettingsEntry},
    {.cls = RowClass::BandpassMini, .id = ID_BANDPASSMINI_HPF, .viewMask = kMask8, .flags = kActiveFollowsVisibility,
     .viewMode = 2},
    {.cls = RowClass::BandpassMini, .id = ID_BANDPASSMINI_MiniInfo, .viewMask = kMask8, .flags = kActiveFollowsVisibility},
    heading(ID_OPEN_OUTPUT_HI, kMask8, "Highpass"),
    heading(ID_OPEN_OUTPUT_HI_INSANE_SETTINGS, kMask8, "More highpass settings"),
    {.cls = RowClass::Float, .id = PARAM_HighpassFilterFrequency, .viewMask = kMask8, .caption = "Highpass filter", .label = "Highpass filter", .key = "BpHigFrq",
     .args = {.decimals = 0, .minimum = 0, .maximum = 150, .scale = 3840000, .curve = 1, .displayScale = 1, .format = "%.0f Hz", .lowLabel = "off", .lowLabelAt = 0},
     .bound = field<&highPassFrequency>()},
    {.cls = RowClass::Enum, .id = PARAM_HighpassFilterPhaseLinearMode, .viewMask = kMask8, .caption = "Phase linear highpass filter", .label = "Highpass filter linearity", .key = "BpPlMode",
     .args = {.scale = 5, .list = &highpassLinearityOptions},
     .bound = processorField<&ProcessorFields::highPassLinearity>()},
    {.cls = RowClass::Enum, .id = PARAM_HighpassFilter_non_phase_linear_order, .viewMask = kMask8, .caption = "Highpass filter order (non-phase linear)", .label = "Non-phase-linear highpass filter order", .key = "BpPlOrd",
     .args = {.scale = 20, .list = &highpassOrderOptions},
     .bound = settingsField<&PS::bandpass, &BandpassSettings::order>(), .active = linearModeNot<1>},
    {.cls = RowClass::Bool, .id = PARAM_highpass_precise_filter_2019, .viewMask = kMask8, .caption = "Legacy filter", .label = "Highpass accurate frequency calculation", .key = "BpPrec",
     .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0},
     .bound = constant(0), .flags = kDeprecated},
    {.cls = RowClass::Bool, .id = PARAM_highpass_in_side_chains, .viewMask = kMask8, .caption = "Act as if highpass is at start (if in phase linear mode)", .label = "Highpass in side chains", .key = "BpSide",
     .args = {.style = kCheckBox},
     .bound = constant(0), .active = linearModeNot<2>},
    {.cls = RowClass::Float, .id = PARAM_highpass_sidechain_offset, .viewMask = kMask8, .caption = "Pre-process offset to reduce artifacts", .label = "Highpass in side chain offset", .key = "BpSideOf",
     .args = {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f Hz"},
     .bound = constant(0.0), .active = sideChainOffsetActive},
    {.cls = RowClass::Float, .id = PARAM_highpass_sidechain_offset_bigstep, .viewMask = kMask8, .caption = "Pre-process offset to reduce AGC artifacts", .label = "Highpass in side chain offset - Big step", .key = "BpSideOB",
     .args = {.decimals = 1, .minimum = 0, .maximum = 20, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f Hz"},
     .bound = constant(0.0), .active = sideChainOffsetActive},
    {.cls = RowClass::Bool, .id = PARAM_highpass_force_post_filter, .viewMask = kMask8, .caption = "Post filter to avoid DC offset", .label = "Highpass post filter", .key = "BpPost",
     .args = {.style = kCheckBox},
     .bound = constant(0)},
    {.cls = RowClass::Bool, .id = PARAM_highpass_force_post_filter_avoid_artifacts, .viewMask = kMask8, .caption = "Reduce post filter artifacts", .label = "Highpass post filter - avoid artifacts", .key = "BpPostA",
     .args = {.style = kCheckBox},
     .bound = constant(0), .active = postFilterOn},
    {.cls = RowClass::Bool, .id = PARAM_highpass_diff, .viewMask = kMask8, .caption = "Difference", .label = "Difference (HPF)", .key = "HpfDiff",
     .args = {.style = kCheckBox},
     .bound = settingsField<&PS::bandpass, &BandpassSettings::highPassDifference>(), .flags = kActiveFollowsVisibility},
    heading(ID_OPEN_OUTPUT_LOW, kMask8, "Lowpass"),
    heading(ID_OPEN_OUTPUT_LOW_INSANE_SETTINGS, kMask8, "More lowpass settings"),
    {.cls = RowClass::Float, .id = PARAM_LowpassFilterFrequency, .viewMask = kMask8, .caption = "Lowpass filter", .label = "Lowpass filter", .key = "BpLowFrq",
     .args = {.decimals = 0, .minimum = 0, .maximum = 24000, .scale = 3840000, .curve = 1, .displayScale = 1, .format = "%.0f Hz", .highLabel = "off", .highLabelValue = 23999.99},
     .bound = field<&lowPassFrequency>()},
    {.cls = RowClass::DisplayText, .id = ID_Lowpass_Overridden_By_FM, .viewMask = kMask8, .caption = "%s",
     .args = {.maxLength = 64}, .bound = computedText(bandpassNote), .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Bool, .id = PARAM_LowpassBeforeProcessing, .viewMask = kMask8, .caption = "Filter before processing (never below 16 kHz)", .label = "Lowpass filter before processing", .key = "BbLowPre",
     .args = {.style = kCheckBox},
     .bound = constant(0)},
    {.cls = RowClass::Bool, .id = PARAM_lowpass_diff, .viewMask = kMask8, .caption = "Difference", .label = "Difference (LPF)", .key = "LpfDiff",
     .args = {.style = kCheckBox},
     .bound = settingsField<&PS::bandpass, &BandpassSettings::lowPassDifference>(), .flags = kActiveFollowsVisibility},
    sectionRow(SettingsSection::Equalizer),
    {.cls = RowClass::Enum, .id = PARAM_equalizer_before_mb, .viewMask = kMask8, .caption = "Location", .label = "Location", .key = "EqBefM",
     .args = {.scale = 16, .list = &equalizerPlaceOptions},
     .bound = settingsField<&PS::mainEqualizer, &EqualizerSettings::placement>(), .flags = kActiveFollowsVisibility},
    stepRow(startCurvePage),
    page(ID_SUBLEVEL_EQ, kMask8, 2, "Equalizer", "Equalizer"),
    heading(ID_OPEN_EQ, kMask8, "Equalizer"),
    {.cls = RowClass::Peq, .id = PARAM_equalizer_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ", .key = "EqPeq",
     .args = {.curveRecord = &mainEqualizerCurve, .graph = GraphSource::MainEqualizerCurve}, .flags = kFollowBypass},
    heading(ID_EQ_MAIN, kMask8, "Equalizer"),
    {.cls = RowClass::Bool, .id = PARAM_equalizer_on, .viewMask = kMask8, .caption = "Equalizer", .label = "Enabled", .key = "EqOn",
     .args = {.style = kSwitch},
     .bound = settingsField<&PS::mainEqualizer, &EqualizerSettings::enabled>()},
    {.cls = RowClass::Bool, .id = PARAM_equalizer_diff, .viewMask = kMask8, .caption = "Difference", .label = "Difference", .key = "EqDiff",
     .args = {.style = kCheckBox},
     .bound = settingsField<&PS::mainEqualizer, &EqualizerSettings::difference>(), .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Enum, .id = PARAM_EQ_PEQ_on, .viewMask = kMask8, .caption = "Parametric EQ", .label = "Use parametric equalizer", .key = "EqPOn",
     .args = {.scale = 10, .list = &parametricEqOptions},
     .bound = field<&mainEqMode>(), .after = parametricModeSet<PARAM_equalizer_peq>},
    {.cls = RowClass::Bool, .id = PARAM_equalizer_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear", .key = "EqHear",
     .args = {.style = kCheckBox},
     .bound = constant(0), .flags = kNoSettingsEntry},
    withActive(parametricMode, heading(ID_EQ_PEQ, kMask8, "Parametric equalizer")),
    {.cls = RowClass::Bool, .id = PARAM_EQ_PEQ_legacy, .viewMask = kMask8, .caption = "Legacy mode (broken)", .label = "Legacy parametric equalizer", .key = "EqPLega",
     .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1},
     .bound = field<&mainEqShape>(), .flags = kDeprecated | kActiveFollowsVisibility, .after = collectCurveChange},
    peqLoopRow(),
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_0 - 1, .idStep = 1, .viewMask = kMask8, .caption = "Gain",
     .label = {"Parametric equalizer gain %d", Numbering::Index}, .key = {"StPGain%d", Numbering::Index},
     .args = {.decimals = 1, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f dB"},
     .bound = field<&mainEqBandGain>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_0 - 1, .idStep = 1, .viewMask = kMask8, .caption = "Frequency",
     .label = {"Parametric equalizer frequency %d", Numbering::Index}, .key = {"StPFrq%d", Numbering::Index},
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2, .displayScale = 1, .format = "%.0f Hz"},
     .bound = field<&mainEqBandFrequency>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_0 - 1, .idStep = 1, .viewMask = kMask8, .caption = "Q",
     .label = {"Parametric equalizer Q %d", Numbering::Index}, .key = {"StPQ%d", Numbering::Index},
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2, .displayScale = 1, .format = "%.2f"},
     .bound = field<&mainEqBandQ>(), .after = collectCurveChange},
    loopEnd(),
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_LF, .viewMask = kMask8, .caption = "LF Gain", .label = "Parametric equalizer LF gain", .key = "StLGain",
     .args = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.2f dB"},
     .bound = field<&mainEqGain<10>>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_LF, .viewMask = kMask8, .caption = "LF Frequency", .label = "Parametric equalizer LF frequency", .key = "StLFrq",
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2, .displayScale = 1, .format = "%.0f Hz"},
     .bound = field<&mainEqFrequency<10>>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_LF, .viewMask = kMask8, .caption = "LF Q", .label = "Parametric equalizer LF Q", .key = "StLQ",
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2, .displayScale = 1, .format = "%.2f"},
     .bound = field<&mainEqQ<10>>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_HF, .viewMask = kMask8, .caption = "HF Gain", .label = "Parametric equalizer HF gain", .key = "StHGain",
     .args = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.2f dB"},
     .bound = field<&mainEqGain<11>>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_HF, .viewMask = kMask8, .caption = "HF Frequency", .label = "Parametric equalizer HF frequency", .key = "StHFrq",
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2, .displayScale = 1, .format = "%.0f Hz"},
     .bound = field<&mainEqFrequency<11>>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_HF, .viewMask = kMask8, .caption = "HF Q", .label = "Parametric equalizer HF Q", .key = "StHQ",
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2, .displayScale = 1, .format = "%.2f"},
     .bound = field<&mainEqQ<11>>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_LF_DOZUV, .viewMask = kMask8, .caption = "LF Gain (slope)", .label = "Parametric equalizer LF slope gain", .key = "StLGainO",
     .args = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.2f dB"},
     .bound = field<&mainEqGain<12>>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_LF_DOZUV, .viewMask = kMask8, .caption = "LF Frequency", .label = "Parametric equalizer LF slope frequency", .key = "StLFrqOR",
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2, .displayScale = 1, .format = "%.0f Hz"},
     .bound = field<&mainEqFrequency<12>>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_LF_DOZUV, .viewMask = kMask8, .caption = "LF Slope", .label = "Parametric equalizer LF slope", .key = "StLQOR",
     .args = {.decimals = 1, .minimum = 3, .maximum = 32, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f dB/oct"},
     .bound = field<&mainEqSlope>(), .after = finishCurvePage<PARAM_equalizer_peq>},
    sectionRow(SettingsSection::SpectrumCorrection),
};

}  // namespace

RowTable phaseFrequencyRows()
{
    return rowTable(kPhaseFrequencyRows);
}

}  // namespace velorin
