// The main "Equalizer" page with its parametric mode.
#include "pages/BlockFieldRow.h"
#include "pages/PeqFieldRow.h"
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
    peqField<kMainEqualizerBandRows, &PeqBandSettings::enabled, -1, &EqualizerSettings::eq>(
        {.cls = RowClass::Enum, .id = PARAM_EQ_PEQ_on, .viewMask = kMask8, .caption = "Parametric EQ",
         .label = "Use parametric equalizer", .args = {.scale = 10, .list = &parametricEqOptions},
         .bound = field<&mainEqMode>(), .after = parametricModeSet<PARAM_equalizer_peq>}),
    {.cls = RowClass::Bool, .id = PARAM_equalizer_hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "EqHear", .args = kCheck, .bound = constant(0),
     .flags = kNoSettingsEntry},
    withActive(parametricMode, heading(ID_EQ_PEQ, kMask8, "Parametric equalizer")),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::shape, -1, &EqualizerSettings::eq>(
        {.cls = RowClass::Bool, .id = PARAM_EQ_PEQ_legacy, .viewMask = kMask8, .caption = "Legacy mode (broken)",
         .label = "Legacy parametric equalizer",
         .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = field<&mainEqShape>(),
         .flags = kDeprecated | kActiveFollowsVisibility, .after = collectCurveChange}),
    peqLoopRow(),
    peqBands<kMainEqualizerBandRows, 6, &PeqBandSettings::gain, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_0 - 1, .idStep = 1, .viewMask = kMask8,
         .caption = "Gain", .label = {"Parametric equalizer gain %d", Numbering::Index},
         .args = {.decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB"}, .bound = field<&mainEqBandGain>(),
         .after = collectCurveChange}),
    peqBands<kMainEqualizerBandRows, 6, &PeqBandSettings::frequency, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_0 - 1, .idStep = 1, .viewMask = kMask8,
         .caption = "Frequency", .label = {"Parametric equalizer frequency %d", Numbering::Index},
         .args = {.decimals = -1, .scale = 100000, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = field<&mainEqBandFrequency>(),
         .after = collectCurveChange}),
    peqBands<kMainEqualizerBandRows, 6, &PeqBandSettings::q, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_0 - 1, .idStep = 1, .viewMask = kMask8, .caption = "Q",
         .label = {"Parametric equalizer Q %d", Numbering::Index},
         .args = {.decimals = 2, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.2f"}, .bound = field<&mainEqBandQ>(),
         .after = collectCurveChange}),
    loopEnd(),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::gain, 10, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_LF, .viewMask = kMask8, .caption = "LF Gain",
         .label = "Parametric equalizer LF gain",
         .args = {.decimals = 2, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.2f dB"}, .bound = field<&mainEqGain<10>>(),
         .after = collectCurveChange}),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::frequency, 10, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_LF, .viewMask = kMask8, .caption = "LF Frequency",
         .label = "Parametric equalizer LF frequency",
         .args = {.decimals = -1, .scale = 100000, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = field<&mainEqFrequency<10>>(),
         .after = collectCurveChange}),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::q, 10, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_LF, .viewMask = kMask8, .caption = "LF Q",
         .label = "Parametric equalizer LF Q",
         .args = {.decimals = 2, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.2f"}, .bound = field<&mainEqQ<10>>(),
         .after = collectCurveChange}),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::gain, 11, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_HF, .viewMask = kMask8, .caption = "HF Gain",
         .label = "Parametric equalizer HF gain",
         .args = {.decimals = 2, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.2f dB"}, .bound = field<&mainEqGain<11>>(),
         .after = collectCurveChange}),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::frequency, 11, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_HF, .viewMask = kMask8, .caption = "HF Frequency",
         .label = "Parametric equalizer HF frequency",
         .args = {.decimals = -1, .scale = 100000, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = field<&mainEqFrequency<11>>(),
         .after = collectCurveChange}),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::q, 11, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_HF, .viewMask = kMask8, .caption = "HF Q",
         .label = "Parametric equalizer HF Q",
         .args = {.decimals = 2, .scale = 100, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.2f"}, .bound = field<&mainEqQ<11>>(),
         .after = collectCurveChange}),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::gain, 12, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Gain_LF_DOZUV, .viewMask = kMask8,
         .caption = "LF Gain (slope)", .label = "Parametric equalizer LF slope gain",
         .args = {.decimals = 2, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.2f dB"}, .bound = field<&mainEqGain<12>>(),
         .after = collectCurveChange}),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::frequency, 12, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Frequency_LF_DOZUV, .viewMask = kMask8,
         .caption = "LF Frequency", .label = "Parametric equalizer LF slope frequency",
         .args = {.decimals = -1, .scale = 100000, .curve = 2,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}, .bound = field<&mainEqFrequency<12>>(),
         .after = collectCurveChange}),
    peqField<kMainEqualizerBandRows, &PeqBandSettings::extraShelfFactor, -1, &EqualizerSettings::eq>(
        {.cls = RowClass::Float, .id = PARAM_EQ_PEQ_Q_LF_DOZUV, .viewMask = kMask8, .caption = "LF Slope",
         .label = "Parametric equalizer LF slope",
         .args = {.decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB/oct"}, .bound = field<&mainEqSlope>(),
         .after = finishCurvePage<PARAM_equalizer_peq>}),
    sectionRow(SettingsSection::SpectrumCorrection),
};

}  // namespace

RowTable equalizerRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
