// The "Side chain" page of the AGC.
#include "pages/PageBuilders.h"
#include "pages/PeqFieldRow.h"
#include "pages/rows/processing/AgcSideChainRowKit.h"

namespace velorin {

namespace {

using namespace agc_side_chain_rows;

using namespace compressor_rows;

// The AGC's detector record and its side-chain equalizer.
AgcEngineSubSettings* agcDetector(const RowContext& c)
{
    return c.sources.settings != nullptr ? c.sources.settings->agc.engine : nullptr;
}

uint8_t* agcSideChainOn(const RowContext& c)
{
    AgcEngineSubSettings* detector = agcDetector(c);
    return detector != nullptr ? &detector->sidechainEqOn : nullptr;
}

ParametricEq* agcSideChainCurve(const RowContext& c)
{
    AgcEngineSubSettings* detector = agcDetector(c);
    return detector != nullptr ? &detector->sidechainEq : nullptr;
}

PeqBandSettings* agcSideChainBands(const RowContext& c)
{
    ParametricEq* curve = agcSideChainCurve(c);
    return curve != nullptr ? curve->bandSettings() : nullptr;
}

int32_t* agcSideChainMode(const RowContext& c)
{
    PeqBandSettings* bands = agcSideChainBands(c);
    return bands != nullptr ? &bands->enabled : nullptr;
}

uint8_t* agcSideChainShape(const RowContext& c)
{
    PeqBandSettings* bands = agcSideChainBands(c);
    return bands != nullptr ? &bands->shape : nullptr;
}

// Band `Band` of a value array of the bands, or the loop's band (pass k is
// band k - 1) when Band is negative.
template <float (PeqBandSettings::*Values)[kPeqBands], int Band>
float* agcSideChainValue(const RowContext& c)
{
    PeqBandSettings* bands = agcSideChainBands(c);
    const int band = Band >= 0 ? Band : c.index - 1;
    return bands != nullptr && band >= 0 && band < kPeqBands ? &(bands->*Values)[band] : nullptr;
}

// The slope shelf's steepness has a field of its own.
float* agcSideChainSlope(const RowContext& c)
{
    PeqBandSettings* bands = agcSideChainBands(c);
    return bands != nullptr ? &bands->extraShelfFactor : nullptr;
}

template <float (PeqBandSettings::*Values)[kPeqBands], int Band = -1>
constexpr Binding sideChainBand()
{
    return field<&agcSideChainValue<Values, Band>>();
}

// Ring 4 of the display history's table: the side chain's spectrum.
const void* agcSideChainRing(const RowContext& c)
{
    const DisplayHistory* history = c.sources.displayHistory;
    return history != nullptr && history->rings().ringArray != nullptr ? history->rings().ringArray[4] : nullptr;
}

constexpr RowArgs kPeqGain = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f dB"};
constexpr RowArgs kPeqFrequency = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2, .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs kPeqQ = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kPeqSlope = {.decimals = 1, .minimum = 3, .maximum = 32, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB/oct"};

constexpr ParameterRow boundBand(ParameterRow row, const Binding& bound)
{
    row.bound = bound;
    return row;
}

// The side chain's equaliser values by their rows in the main band's
// detector table: a single value, and a loop of the six peaks (the row
// made without its key and range, which the table rows give).
template <auto Member, int Band>
consteval ParameterRow sideChainValue(ParameterRow row)
{
    return peqField<kAgcMainDetectorRows, Member, Band, &AgcEngineSubSettings::sidechainEq>(row);
}
template <auto Member>
consteval ParameterRow sideChainPeaks(ParameterRow row, const Binding& bound)
{
    row.args = rangeFromTableRow(row.args);
    row.bound = bound;
    return peqBands<kAgcMainDetectorRows, 6, Member, &AgcEngineSubSettings::sidechainEq>(row);
}

constexpr ParameterRow kRows[] = {
    // Side chain.
    stepRow(startCurvePage),
    page(ID_SUBLEVEL_AGC_SIDECHAIN, kMask8, 3, nullptr, "Side chain"),
    {.cls = RowClass::Peq, .id = PARAM_Dualband_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ",
     .key = "AgPEQ", .args = {.object = &agcSideChainRing, .curveRecord = &agcSideChainCurve},
     .flags = kFollowBypass},
    heading(ID_OPEN_AGC2_SIDECHAIN, kMask8, "Side chain"),
    featureKeyed<kAgcMainDetectorRows, &AgcEngineSubSettings::sidechainEqOn>(
        {.cls = RowClass::Bool, .id = PARAM_Dualband_peq_on, .viewMask = kMask8, .caption = "Use sidechain",
         .label = "Peq On", .args = kSwitchArgs, .bound = field<&agcSideChainOn>()}),
    sideChainValue<&PeqBandSettings::enabled, -1>(
        {.cls = RowClass::Enum, .id = PARAM_AGC2_PEQ_on, .viewMask = kMask8, .caption = "Parametric EQ",
         .label = "Use parametric equalizer", .args = {.scale = 10, .list = &parametricEqOptions},
         .bound = field<&agcSideChainMode>(), .after = parametricModeSet<PARAM_Dualband_peq>}),
    withActive(parametricHeading<PARAM_Dualband_peq_on, PARAM_AGC2_PEQ_on>, heading(ID_AGC2_PEQ, kMask8, "Parametric settings")),
    sideChainValue<&PeqBandSettings::shape, -1>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_PEQ_legacy, .viewMask = kMask8,
         .caption = "Legacy mode (broken)", .label = "Legacy parametric equalizer",
         .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, .bound = field<&agcSideChainShape>(),
         .flags = kDeprecated | kFollows, .after = collectCurveChange}),
    peqLoopRow(),
    sideChainPeaks<&PeqBandSettings::gain>(peqGainRow(PARAM_AGC2_PEQ_Gain_0, nullptr),
                                           sideChainBand<&PeqBandSettings::gain>()),
    sideChainPeaks<&PeqBandSettings::frequency>(peqFrequencyRow(PARAM_AGC2_PEQ_Frequency_0, nullptr),
                                                sideChainBand<&PeqBandSettings::frequency>()),
    sideChainPeaks<&PeqBandSettings::q>(peqQRow(PARAM_AGC2_PEQ_Q_0, nullptr),
                                        sideChainBand<&PeqBandSettings::q>()),
    loopEnd(),
    sideChainValue<&PeqBandSettings::gain, 10>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Gain_LF, .viewMask = kMask8, .caption = "LF Gain",
         .label = "Parametric equalizer LF gain", .args = rangeFromTableRow(kPeqGain),
         .bound = sideChainBand<&PeqBandSettings::gain, 10>(), .after = collectCurveChange}),
    sideChainValue<&PeqBandSettings::frequency, 10>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Frequency_LF, .viewMask = kMask8, .caption = "LF Frequency",
         .label = "Parametric equalizer LF frequency", .args = rangeFromTableRow(kPeqFrequency),
         .bound = sideChainBand<&PeqBandSettings::frequency, 10>(), .after = collectCurveChange}),
    sideChainValue<&PeqBandSettings::q, 10>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Q_LF, .viewMask = kMask8, .caption = "LF Q",
         .label = "Parametric equalizer LF Q", .args = rangeFromTableRow(kPeqQ),
         .bound = sideChainBand<&PeqBandSettings::q, 10>(), .after = collectCurveChange}),
    sideChainValue<&PeqBandSettings::gain, 11>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Gain_HF, .viewMask = kMask8, .caption = "HF Gain",
         .label = "Parametric equalizer HF gain", .args = rangeFromTableRow(kPeqGain),
         .bound = sideChainBand<&PeqBandSettings::gain, 11>(), .after = collectCurveChange}),
    sideChainValue<&PeqBandSettings::frequency, 11>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Frequency_HF, .viewMask = kMask8, .caption = "HF Frequency",
         .label = "Parametric equalizer HF frequency", .args = rangeFromTableRow(kPeqFrequency),
         .bound = sideChainBand<&PeqBandSettings::frequency, 11>(), .after = collectCurveChange}),
    sideChainValue<&PeqBandSettings::q, 11>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Q_HF, .viewMask = kMask8, .caption = "HF Q",
         .label = "Parametric equalizer HF Q", .args = rangeFromTableRow(kPeqQ),
         .bound = sideChainBand<&PeqBandSettings::q, 11>(), .after = collectCurveChange}),
    sideChainValue<&PeqBandSettings::gain, 12>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Gain_LF_DOZUV, .viewMask = kMask8,
         .caption = "LF Gain (slope)", .label = "Parametric equalizer LF slope gain",
         .args = rangeFromTableRow(kPeqGain), .bound = sideChainBand<&PeqBandSettings::gain, 12>(), .after = collectCurveChange}),
    sideChainValue<&PeqBandSettings::frequency, 12>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Frequency_LF_DOZUV, .viewMask = kMask8,
         .caption = "LF Frequency", .label = "Parametric equalizer LF slope frequency",
         .args = rangeFromTableRow(kPeqFrequency), .bound = sideChainBand<&PeqBandSettings::frequency, 12>(),
         .after = collectCurveChange}),
    sideChainValue<&PeqBandSettings::extraShelfFactor, -1>(
        {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Q_LF_DOZUV, .viewMask = kMask8, .caption = "LF Slope",
         .label = "Parametric equalizer LF slope", .args = rangeFromTableRow(kPeqSlope),
         .bound = field<&agcSideChainSlope>(), .after = finishCurvePage<PARAM_Dualband_peq>}),
};

}  // namespace

RowTable agcSideChainRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
