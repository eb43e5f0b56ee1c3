// The main "Equalizer" page with its parametric mode.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/PhaseFrequencyRowKit.h"

namespace velorin {

namespace {

using namespace phase_frequency_rows;

// The equalizer's and the phase delay's curves show their pages' display
// rings; the store walk publishes them to the modules' curve records.
ParametricEq* mainEqualizerCurve(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->mainEqualizer.eq : nullptr;
}

// The main equalizer's parametric band table.
PeqBandSettings* mainEqBands(const RowContext& c)
{
    return c.sources.settings != nullptr ? c.sources.settings->mainEqualizer.eq.bandSettings() : nullptr;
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

bool parametricMode(const RowContext& c)
{
    return valueOf(c, PARAM_EQ_PEQ_on) == 1.0;
}

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_EQ, kMask8, 2, "Equalizer", "Equalizer"),
    heading(ID_OPEN_EQ, kMask8, "Equalizer"),
    {.cls = RowClass::Peq, .id = PARAM_equalizer_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ",
     .key = "EqPeq", .args = {.curveRecord = &mainEqualizerCurve, .graph = GraphSource::MainEqualizerCurve},
     .flags = kFollowBypass},
    heading(ID_EQ_MAIN, kMask8, "Equalizer"),
    blockField<&PS::mainEqualizer, &EqualizerSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_equalizer_on, .viewMask = kMask8, .caption = "Equalizer",
         .label = "Enabled", .args = kSwitchArgs}),
    blockField<&PS::mainEqualizer, &EqualizerSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_equalizer_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .args = kCheck, .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Enum, .id = PARAM_EQ_PEQ_on, .viewMask = kMask8, .caption = "Parametric EQ",
     .label = "Use parametric equalizer", .key = "EqPOn", .args = {.scale = 10, .list = &parametricEqOptions},
     .bound = field<&mainEqMode>(), .after = parametricModeSet<PARAM_equalizer_peq>},
    {.cls = RowClass::Bool, .id = PARAM_equalizer_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "EqHear", .args = kCheck, .bound = constant(0),
     .flags = kNoSettingsEntry},
    withActive(parametricMode, heading(ID_EQ_PEQ, kMask8, "Parametric equalizer")),
    {.cls = RowClass::Bool, .id = PARAM_EQ_PEQ_legacy, .viewMask = kMask8, .caption = "Legacy mode (broken)",
     .label = "Legacy parametric equalizer", .key = "EqPLega",
     .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = field<&mainEqShape>(),
     .flags = kDeprecated | kActiveFollowsVisibility, .after = collectCurveChange},
    peqLoopRow(),
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_0 - 1, .idStep = 1, .viewMask = kMask8,
     .caption = "Gain", .label = {"Parametric equalizer gain %d", Numbering::Index},
     .key = {"StPGain%d", Numbering::Index},
     .args = {.decimals = 1, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.1f dB"}, .bound = field<&mainEqBandGain>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_0 - 1, .idStep = 1, .viewMask = kMask8,
     .caption = "Frequency", .label = {"Parametric equalizer frequency %d", Numbering::Index},
     .key = {"StPFrq%d", Numbering::Index},
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = field<&mainEqBandFrequency>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_0 - 1, .idStep = 1, .viewMask = kMask8, .caption = "Q",
     .label = {"Parametric equalizer Q %d", Numbering::Index}, .key = {"StPQ%d", Numbering::Index},
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.2f"}, .bound = field<&mainEqBandQ>(),
     .after = collectCurveChange},
    loopEnd(),
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_LF, .viewMask = kMask8, .caption = "LF Gain",
     .label = "Parametric equalizer LF gain", .key = "StLGain",
     .args = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.2f dB"}, .bound = field<&mainEqGain<10>>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_LF, .viewMask = kMask8, .caption = "LF Frequency",
     .label = "Parametric equalizer LF frequency", .key = "StLFrq",
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = field<&mainEqFrequency<10>>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_LF, .viewMask = kMask8, .caption = "LF Q",
     .label = "Parametric equalizer LF Q", .key = "StLQ",
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.2f"}, .bound = field<&mainEqQ<10>>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_HF, .viewMask = kMask8, .caption = "HF Gain",
     .label = "Parametric equalizer HF gain", .key = "StHGain",
     .args = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.2f dB"}, .bound = field<&mainEqGain<11>>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_HF, .viewMask = kMask8, .caption = "HF Frequency",
     .label = "Parametric equalizer HF frequency", .key = "StHFrq",
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = field<&mainEqFrequency<11>>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_HF, .viewMask = kMask8, .caption = "HF Q",
     .label = "Parametric equalizer HF Q", .key = "StHQ",
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.2f"}, .bound = field<&mainEqQ<11>>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Gain (slope)", .label = "Parametric equalizer LF slope gain", .key = "StLGainO",
     .args = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.2f dB"}, .bound = field<&mainEqGain<12>>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Frequency", .label = "Parametric equalizer LF slope frequency", .key = "StLFrqOR",
     .args = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2,
              .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = field<&mainEqFrequency<12>>(),
     .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_LF_DOZUV, .viewMask = kMask8, .caption = "LF Slope",
     .label = "Parametric equalizer LF slope", .key = "StLQOR",
     .args = {.decimals = 1, .minimum = 3, .maximum = 32, .scale = 100, .curve = 1,
              .displayScale = kShownAsIs, .format = "%.1f dB/oct"}, .bound = field<&mainEqSlope>(),
     .after = finishCurvePage<PARAM_equalizer_peq>},
    sectionRow(SettingsSection::SpectrumCorrection),
};

}  // namespace

RowTable equalizerRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
