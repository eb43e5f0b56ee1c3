// The AGC's "Side chain" page (its detection equalizer, drawn by hand or set
// from parametric bands), the "Power Bass" page with the legacy AGC's
// separate bass and highs sections, and the deprecated bass AGC, written as
// "Pre Compressor Bass".
#include "dsp/DisplayHistory.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/CompressorRowKit.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;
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
    return curve != nullptr ? curve->settings : nullptr;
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
    return history != nullptr && history->ringArray != nullptr ? history->ringArray[4] : nullptr;
}

bool legacyAgc(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12) == 1.0; }

constexpr RowArgs kPeqGain = {.decimals = 2, .minimum = -12, .maximum = 12, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.2f dB"};
constexpr RowArgs kPeqFrequency = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 100000, .curve = 2, .displayScale = 1, .format = "%.0f Hz"};
constexpr RowArgs kPeqQ = {.decimals = 2, .minimum = 0.125, .maximum = 8, .scale = 100, .curve = 2, .displayScale = 1, .format = "%.2f"};
constexpr RowArgs kPeqSlope = {.decimals = 1, .minimum = 3, .maximum = 32, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f dB/oct"};

constexpr ParameterRow boundBand(ParameterRow row, const Binding& bound)
{
    row.bound = bound;
    return row;
}

// The Power Bass and Power Highs detail rows.
constexpr RowArgs kOffset(double maximum)
{
    return {.decimals = 2, .minimum = 0, .maximum = maximum, .scale = 10, .curve = 1, .reference = 0, .displayScale = 100, .format = "%.1f dB"};
}
constexpr RowArgs kExtraLoudness = {.decimals = 1, .minimum = 1, .maximum = 8, .scale = 100, .curve = 1, .reference = 1, .displayScale = 1, .format = "%.1f dB"};
constexpr RowArgs frequency(double minimum, double maximum)
{
    return {.decimals = 0, .minimum = minimum, .maximum = maximum, .scale = 1000, .curve = 1, .displayScale = 1, .format = "%.0f Hz"};
}
constexpr RowArgs kSteepness = {.decimals = 1, .minimum = 3, .maximum = 24, .scale = 100, .curve = 1, .displayScale = 1, .format = "%3.1f dB/oct"};
constexpr RowArgs kIncreaseRelease = {.decimals = 1, .minimum = 1, .maximum = 100, .scale = 100, .curve = 3, .displayScale = 1, .format = "%.1f"};

template <auto Member>
constexpr Binding agcField()
{
    return settingsField<&PS::agc, Member>();
}
template <auto Member>
constexpr Binding bassAgcField()
{
    return settingsField<&PS::bassAgc, Member>();
}

constexpr uint32_t kFollows = kActiveFollowsVisibility;

constexpr ParameterRow kAgcSideChainRows[] = {
    // Side chain.
    stepRow(startCurvePage),
    page(ID_SUBLEVEL_AGC_SIDECHAIN, kMask8, 3, nullptr, "Side chain"),
    {.cls = RowClass::Peq, .id = PARAM_Dualband_peq, .viewMask = kMask8, .caption = "PEQ", .label = "PEQ", .key = "AgPEQ",
     .args = {.object = &agcSideChainRing, .curveRecord = &agcSideChainCurve}, .flags = kFollowBypass},
    heading(ID_OPEN_AGC2_SIDECHAIN, kMask8, "Side chain"),
    {.cls = RowClass::Bool, .id = PARAM_Dualband_peq_on, .viewMask = kMask8,
     .caption = "Use sidechain", .label = "Peq On", .key = "AgPeqOn",
     .args = kSwitchArgs,
     .bound = field<&agcSideChainOn>()},
    {.cls = RowClass::Enum, .id = PARAM_AGC2_PEQ_on, .viewMask = kMask8,
     .caption = "Parametric EQ", .label = "Use parametric equalizer", .key = "AgPOn",
     .args = {.scale = 10, .list = &parametricEqOptions},
     .bound = field<&agcSideChainMode>(), .after = parametricModeSet<PARAM_Dualband_peq>},
    withActive(parametricHeading<PARAM_Dualband_peq_on, PARAM_AGC2_PEQ_on>, heading(ID_AGC2_PEQ, kMask8, "Parametric settings")),
    {.cls = RowClass::Bool, .id = PARAM_AGC2_PEQ_legacy, .viewMask = kMask8,
     .caption = "Legacy mode (broken)", .label = "Legacy parametric equalizer", .key = "AgPLega",
     .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1},
     .bound = field<&agcSideChainShape>(), .flags = kDeprecated | kFollows, .after = collectCurveChange},
    peqLoopRow(),
    boundBand(peqGainRow(PARAM_AGC2_PEQ_Gain_0, "AgPGain%d"), sideChainBand<&PeqBandSettings::gain>()),
    boundBand(peqFrequencyRow(PARAM_AGC2_PEQ_Frequency_0, "AgPFrq%d"), sideChainBand<&PeqBandSettings::frequency>()),
    boundBand(peqQRow(PARAM_AGC2_PEQ_Q_0, "AgPQ%d"), sideChainBand<&PeqBandSettings::q>()),
    loopEnd(),
    {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Gain_LF, .viewMask = kMask8,
     .caption = "LF Gain", .label = "Parametric equalizer LF gain", .key = "AgLGain",
     .args = kPeqGain,
     .bound = sideChainBand<&PeqBandSettings::gain, 10>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Frequency_LF, .viewMask = kMask8,
     .caption = "LF Frequency", .label = "Parametric equalizer LF frequency", .key = "AgLFrq",
     .args = kPeqFrequency,
     .bound = sideChainBand<&PeqBandSettings::frequency, 10>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Q_LF, .viewMask = kMask8,
     .caption = "LF Q", .label = "Parametric equalizer LF Q", .key = "AgLQ",
     .args = kPeqQ,
     .bound = sideChainBand<&PeqBandSettings::q, 10>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Gain_HF, .viewMask = kMask8,
     .caption = "HF Gain", .label = "Parametric equalizer HF gain", .key = "AgHGain",
     .args = kPeqGain,
     .bound = sideChainBand<&PeqBandSettings::gain, 11>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Frequency_HF, .viewMask = kMask8,
     .caption = "HF Frequency", .label = "Parametric equalizer HF frequency", .key = "AgHFrq",
     .args = kPeqFrequency,
     .bound = sideChainBand<&PeqBandSettings::frequency, 11>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Q_HF, .viewMask = kMask8,
     .caption = "HF Q", .label = "Parametric equalizer HF Q", .key = "AgHQ",
     .args = kPeqQ,
     .bound = sideChainBand<&PeqBandSettings::q, 11>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Gain_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Gain (slope)", .label = "Parametric equalizer LF slope gain", .key = "AgGainO",
     .args = kPeqGain,
     .bound = sideChainBand<&PeqBandSettings::gain, 12>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Frequency_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Frequency", .label = "Parametric equalizer LF slope frequency", .key = "AgFrqOR",
     .args = kPeqFrequency,
     .bound = sideChainBand<&PeqBandSettings::frequency, 12>(), .after = collectCurveChange},
    {.cls = RowClass::Float, .id = PARAM_AGC2_PEQ_Q_LF_DOZUV, .viewMask = kMask8,
     .caption = "LF Slope", .label = "Parametric equalizer LF slope", .key = "AgQOR",
     .args = kPeqSlope,
     .bound = field<&agcSideChainSlope>(), .after = finishCurvePage<PARAM_Dualband_peq>},
    // Power Bass and Power Highs (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_NEW_AGC_BASS, kMask8, 3, nullptr, "Power Bass")),
    withActive(legacyAgc, heading(ID_OPEN_NEW_AGC_BASS, kMask8, "Power Bass")),
    {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateBass, .viewMask = kMask8,
     .caption = "Power Bass", .label = "New style bass AGC", .key = "AgSepBOn",
     .args = kSwitchArgs,
     .bound = agcField<&AgcSettings::separateBass>(), .active = legacyAgc},
    {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateBass_diff, .viewMask = kMask8,
     .caption = "Difference", .label = "New style bass AGC - Difference", .key = "AgSepBDf",
     .args = kCheck,
     .bound = agcField<&AgcSettings::separateDiff>(), .flags = kFollows},
    {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateBass_agcbass_offset, .viewMask = kMask8,
     .caption = "Threshold", .label = "New style bass AGC - extra bass offset", .key = "AgSepOff",
     .args = kOffset(1),
     .bound = agcField<&AgcSettings::bassOffset>(), .flags = kFollows},
    {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateBass_agcbass_extra_loudness, .viewMask = kMask8,
     .caption = "Maximum boost", .label = "New style bass AGC - maximum extra bass", .key = "AgSepBXL",
     .args = kExtraLoudness,
     .bound = agcField<&AgcSettings::bassMaxGain>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateBass_freq, .viewMask = kMask8,
     .caption = "Lowpass", .label = "New style bass AGC - bass frequency", .key = "AgSepBFr",
     .args = frequency(20, 200),
     .bound = agcField<&AgcSettings::bassFrequency>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateBass_freq_steepness, .viewMask = kMask8,
     .caption = "Slope (steepness)", .label = "New style bass AGC - bass slope", .key = "AgSepBFS",
     .args = kSteepness,
     .bound = agcField<&AgcSettings::bassSteepness>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_DualBand_SeparateBass_increase_release, .viewMask = kMask8,
     .caption = "Boost release", .label = "New style bass AGC - increase release speed", .key = "AgSepBIR",
     .args = kIncreaseRelease,
     .bound = agcField<&AgcSettings::bassRise>(), .flags = kFollows},
    {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateBass_aggressive_sc_mode, .viewMask = kMask8,
     .caption = "Ignore side chain", .label = "New style bass AGC - Ignore side chain", .key = "AgSepBAg",
     .args = kCheck,
     .bound = constant(0), .flags = kInactive | kNoSettingsEntry},
    withActive(legacyAgc, heading(ID_OPEN_NEW_AGC_HIGH, kMask8, "Power Highs")),
    {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateHigh, .viewMask = kMask8,
     .caption = "Power Highs", .label = "New style highs AGC", .key = "AHSepHOn",
     .args = kSwitchArgs,
     .bound = agcField<&AgcSettings::separateHigh>(), .active = legacyAgc},
    {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateHigh_agchigh_offset, .viewMask = kMask8,
     .caption = "Threshold", .label = "New style highs AGC - extra highs offset", .key = "AHSepOff",
     .args = kOffset(3),
     .bound = agcField<&AgcSettings::highOffset>(), .flags = kFollows},
    {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateHigh_agchigh_extra_loudness, .viewMask = kMask8,
     .caption = "Maximum boost", .label = "New style highs AGC - maximum extra highs", .key = "AHSepHXL",
     .args = kExtraLoudness,
     .bound = agcField<&AgcSettings::highMaxGain>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateHigh_freq, .viewMask = kMask8,
     .caption = "Highpass", .label = "New style highs AGC - highs frequency", .key = "AHSepHFr",
     .args = frequency(1000, 20000),
     .bound = agcField<&AgcSettings::highFrequency>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateHigh_freq_steepness, .viewMask = kMask8,
     .caption = "Slope (steepness)", .label = "New style highs AGC - highs slope", .key = "AHSepHFS",
     .args = kSteepness,
     .bound = agcField<&AgcSettings::highSteepness>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_DualBand_SeparateHigh_increase_release, .viewMask = kMask8,
     .caption = "Boost release", .label = "New style highs AGC - increase release speed", .key = "AgSepHIR",
     .args = kIncreaseRelease,
     .bound = agcField<&AgcSettings::highRise>(), .flags = kFollows},
    // The deprecated bass AGC.
    sectionRow(SettingsSection::AgcBass),
    withActive(legacyAgc, withFlags(kDeprecated, page(ID_SUBLEVEL_AGC_BASS, kMask8, 3, nullptr, "Bass AGC (Deprecated)"))),
    withActive(legacyAgc, heading(ID_OPEN_BASSAGC, kMask8, "General")),
    {.cls = RowClass::Bool, .id = PARAM_PreCompBass_on, .viewMask = kMask8,
     .caption = "Bass AGC (Deprecated)", .label = "Enabled", .key = "AbEnab",
     .args = {.style = kSwitch, .hasDefault = 1, .defaultValue = 0},
     .bound = bassAgcField<&BassAgcSettings::enabled>(), .active = legacyAgc, .flags = kDeprecated},
    withFlags(kFollows, heading(ID_OPEN_BASSAGC_TARGET, kMask8, "Target level")),
    {.cls = RowClass::FloatDb, .id = PARAM_PreCompBass_MaxRelVolume, .viewMask = kMask8,
     .caption = "Bass AGC target output level", .label = "Maximum relative volume", .key = "AbRelMax",
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = 1, .format = "%+4.2f dB (%.2fx)"},
     .bound = bassAgcField<&BassAgcSettings::targetOutputLevel>(), .flags = kFollows},
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBass, .viewMask = kMask8, .caption = "",
     .args = {.meter = {.style = 1, .range = -36, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0, .byteB = 0, .colour = 9}}, .flags = kFollows},
    {.cls = RowClass::DisplayText, .id = PARAM_PreCompBass_BANDLABEL, .viewMask = kMask8, .caption = "Bass AGC",
     .args = {.maxLength = 0}, .flags = kFollows},
    withFlags(kFollows, heading(ID_OPEN_BASSAGC_COMP, kMask8, "Compression")),
    {.cls = RowClass::Float, .id = PARAM_PreCompBass_UpSpeed, .viewMask = kMask8,
     .caption = "Upspeed", .label = "Attack speed", .key = "AbUp",
     .args = {.decimals = -1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 20, .displayScale = 381735, .format = "%7.5f"},
     .bound = bassAgcField<&BassAgcSettings::upSpeed>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_PreCompBass_DownSpeed, .viewMask = kMask8,
     .caption = "Downspeed", .label = "Decay speed", .key = "AbDn",
     .args = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 10, .displayScale = 37279.5625, .format = "%7.5f"},
     .bound = bassAgcField<&BassAgcSettings::downSpeed>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_PreCompBass_RemoveRemainingPeaksAbove, .viewMask = kMask8,
     .caption = "Remove remaining peaks above", .label = "Remove remaining peaks above (relative to maximum volume)", .key = "AbRmPA",
     .args = {.decimals = 0, .minimum = 1, .maximum = 5, .scale = 10, .curve = 1, .displayScale = 100, .format = "%3.f%%"},
     .bound = bassAgcField<&BassAgcSettings::ceilingScale>(), .flags = kFollows},};

}  // namespace

RowTable agcSideChainRows()
{
    return rowTable(kAgcSideChainRows);
}

}  // namespace velorin
