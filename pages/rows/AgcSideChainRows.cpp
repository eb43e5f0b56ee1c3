// The AGC's "Side chain" page (its detection equalizer, drawn by hand or set
// from parametric bands), the "Power Bass" page with the legacy AGC's
// separate bass and highs sections, and the deprecated bass AGC, written as
// "Pre Compressor Bass".
#include "dsp/DisplayHistory.h"
#include "pages/PageBuilders.h"
#include "pages/rows/CompressorRowKit.h"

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
    settingRow(RowClass::Bool, PARAM_Dualband_peq_on, "Use sidechain", "Peq On", "AgPeqOn", kSwitchArgs, field<&agcSideChainOn>()),
    settingRow(RowClass::Enum, PARAM_AGC2_PEQ_on, "Parametric EQ", "Use parametric equalizer", "AgPOn",
               {.scale = 10, .list = &parametricEqOptions}, field<&agcSideChainMode>(), nullptr, 0,
               parametricModeSet<PARAM_Dualband_peq>),
    withActive(parametricHeading<PARAM_Dualband_peq_on, PARAM_AGC2_PEQ_on>, heading(ID_AGC2_PEQ, kMask8, "Parametric settings")),
    settingRow(RowClass::Bool, PARAM_AGC2_PEQ_legacy, "Legacy mode (broken)", "Legacy parametric equalizer", "AgPLega",
               {.style = kCheckBox, .hasDefault = 1, .defaultValue = 1}, field<&agcSideChainShape>(), nullptr,
               kDeprecated | kFollows, collectCurveChange),
    peqLoopRow(),
    boundBand(peqGainRow(PARAM_AGC2_PEQ_Gain_0, "AgPGain%d"), sideChainBand<&PeqBandSettings::gain>()),
    boundBand(peqFrequencyRow(PARAM_AGC2_PEQ_Frequency_0, "AgPFrq%d"), sideChainBand<&PeqBandSettings::frequency>()),
    boundBand(peqQRow(PARAM_AGC2_PEQ_Q_0, "AgPQ%d"), sideChainBand<&PeqBandSettings::q>()),
    loopEnd(),
    settingRow(RowClass::Float, PARAM_AGC2_PEQ_Gain_LF, "LF Gain", "Parametric equalizer LF gain", "AgLGain", kPeqGain,
               sideChainBand<&PeqBandSettings::gain, 10>(), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_AGC2_PEQ_Frequency_LF, "LF Frequency", "Parametric equalizer LF frequency", "AgLFrq", kPeqFrequency,
               sideChainBand<&PeqBandSettings::frequency, 10>(), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_AGC2_PEQ_Q_LF, "LF Q", "Parametric equalizer LF Q", "AgLQ", kPeqQ,
               sideChainBand<&PeqBandSettings::q, 10>(), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_AGC2_PEQ_Gain_HF, "HF Gain", "Parametric equalizer HF gain", "AgHGain", kPeqGain,
               sideChainBand<&PeqBandSettings::gain, 11>(), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_AGC2_PEQ_Frequency_HF, "HF Frequency", "Parametric equalizer HF frequency", "AgHFrq", kPeqFrequency,
               sideChainBand<&PeqBandSettings::frequency, 11>(), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_AGC2_PEQ_Q_HF, "HF Q", "Parametric equalizer HF Q", "AgHQ", kPeqQ,
               sideChainBand<&PeqBandSettings::q, 11>(), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_AGC2_PEQ_Gain_LF_DOZUV, "LF Gain (slope)", "Parametric equalizer LF slope gain", "AgGainO", kPeqGain,
               sideChainBand<&PeqBandSettings::gain, 12>(), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_AGC2_PEQ_Frequency_LF_DOZUV, "LF Frequency", "Parametric equalizer LF slope frequency", "AgFrqOR", kPeqFrequency,
               sideChainBand<&PeqBandSettings::frequency, 12>(), nullptr, 0, collectCurveChange),
    settingRow(RowClass::Float, PARAM_AGC2_PEQ_Q_LF_DOZUV, "LF Slope", "Parametric equalizer LF slope", "AgQOR", kPeqSlope,
               field<&agcSideChainSlope>(), nullptr, 0, finishCurvePage<PARAM_Dualband_peq>),
    // Power Bass and Power Highs (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_NEW_AGC_BASS, kMask8, 3, nullptr, "Power Bass")),
    withActive(legacyAgc, heading(ID_OPEN_NEW_AGC_BASS, kMask8, "Power Bass")),
    settingRow(RowClass::Bool, PARAM_Dualband_SeparateBass, "Power Bass", "New style bass AGC", "AgSepBOn", kSwitchArgs,
               agcField<&AgcSettings::separateBass>(), legacyAgc),
    settingRow(RowClass::Bool, PARAM_Dualband_SeparateBass_diff, "Difference", "New style bass AGC - Difference", "AgSepBDf", kCheck,
               agcField<&AgcSettings::separateDiff>(), nullptr, kFollows),
    settingRow(RowClass::FloatDb, PARAM_Dualband_SeparateBass_agcbass_offset, "Threshold", "New style bass AGC - extra bass offset", "AgSepOff",
               kOffset(1), agcField<&AgcSettings::bassOffset>(), nullptr, kFollows),
    settingRow(RowClass::FloatDb, PARAM_Dualband_SeparateBass_agcbass_extra_loudness, "Maximum boost", "New style bass AGC - maximum extra bass", "AgSepBXL",
               kExtraLoudness, agcField<&AgcSettings::bassMaxGain>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_Dualband_SeparateBass_freq, "Lowpass", "New style bass AGC - bass frequency", "AgSepBFr",
               frequency(20, 200), agcField<&AgcSettings::bassFrequency>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_Dualband_SeparateBass_freq_steepness, "Slope (steepness)", "New style bass AGC - bass slope", "AgSepBFS",
               kSteepness, agcField<&AgcSettings::bassSteepness>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_DualBand_SeparateBass_increase_release, "Boost release", "New style bass AGC - increase release speed", "AgSepBIR",
               kIncreaseRelease, agcField<&AgcSettings::bassRise>(), nullptr, kFollows),
    settingRow(RowClass::Bool, PARAM_Dualband_SeparateBass_aggressive_sc_mode, "Ignore side chain", "New style bass AGC - Ignore side chain", "AgSepBAg",
               kCheck, constant(0), nullptr, kInactive | kNoSettingsEntry),
    withActive(legacyAgc, heading(ID_OPEN_NEW_AGC_HIGH, kMask8, "Power Highs")),
    settingRow(RowClass::Bool, PARAM_Dualband_SeparateHigh, "Power Highs", "New style highs AGC", "AHSepHOn", kSwitchArgs,
               agcField<&AgcSettings::separateHigh>(), legacyAgc),
    settingRow(RowClass::FloatDb, PARAM_Dualband_SeparateHigh_agchigh_offset, "Threshold", "New style highs AGC - extra highs offset", "AHSepOff",
               kOffset(3), agcField<&AgcSettings::highOffset>(), nullptr, kFollows),
    settingRow(RowClass::FloatDb, PARAM_Dualband_SeparateHigh_agchigh_extra_loudness, "Maximum boost", "New style highs AGC - maximum extra highs", "AHSepHXL",
               kExtraLoudness, agcField<&AgcSettings::highMaxGain>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_Dualband_SeparateHigh_freq, "Highpass", "New style highs AGC - highs frequency", "AHSepHFr",
               frequency(1000, 20000), agcField<&AgcSettings::highFrequency>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_Dualband_SeparateHigh_freq_steepness, "Slope (steepness)", "New style highs AGC - highs slope", "AHSepHFS",
               kSteepness, agcField<&AgcSettings::highSteepness>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_DualBand_SeparateHigh_increase_release, "Boost release", "New style highs AGC - increase release speed", "AgSepHIR",
               kIncreaseRelease, agcField<&AgcSettings::highRise>(), nullptr, kFollows),
    // The deprecated bass AGC.
    sectionRow(SettingsSection::AgcBass),
    withActive(legacyAgc, withFlags(kDeprecated, page(ID_SUBLEVEL_AGC_BASS, kMask8, 3, nullptr, "Bass AGC (Deprecated)"))),
    withActive(legacyAgc, heading(ID_OPEN_BASSAGC, kMask8, "General")),
    settingRow(RowClass::Bool, PARAM_PreCompBass_on, "Bass AGC (Deprecated)", "Enabled", "AbEnab",
               {.style = kSwitch, .hasDefault = 1, .defaultValue = 0}, bassAgcField<&BassAgcSettings::enabled>(), legacyAgc, kDeprecated),
    withFlags(kFollows, heading(ID_OPEN_BASSAGC_TARGET, kMask8, "Target level")),
    settingRow(RowClass::FloatDb, PARAM_PreCompBass_MaxRelVolume, "Bass AGC target output level", "Maximum relative volume", "AbRelMax",
               {.decimals = 2, .minimum = 0.125, .maximum = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = 1, .format = "%+4.2f dB (%.2fx)"},
               bassAgcField<&BassAgcSettings::targetOutputLevel>(), nullptr, kFollows),
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBass, .viewMask = kMask8, .caption = "",
     .args = {.meter = {.style = 1, .range = -36, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0, .byteB = 0, .colour = 9}}, .flags = kFollows},
    {.cls = RowClass::DisplayText, .id = PARAM_PreCompBass_BANDLABEL, .viewMask = kMask8, .caption = "Bass AGC",
     .args = {.maxLength = 0}, .flags = kFollows},
    withFlags(kFollows, heading(ID_OPEN_BASSAGC_COMP, kMask8, "Compression")),
    settingRow(RowClass::Float, PARAM_PreCompBass_UpSpeed, "Upspeed", "Attack speed", "AbUp",
               {.decimals = -1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 20, .displayScale = 381735, .format = "%7.5f"},
               bassAgcField<&BassAgcSettings::upSpeed>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_PreCompBass_DownSpeed, "Downspeed", "Decay speed", "AbDn",
               {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 10, .displayScale = 37279.5625, .format = "%7.5f"},
               bassAgcField<&BassAgcSettings::downSpeed>(), nullptr, kFollows),
    settingRow(RowClass::Float, PARAM_PreCompBass_RemoveRemainingPeaksAbove, "Remove remaining peaks above",
               "Remove remaining peaks above (relative to maximum volume)", "AbRmPA",
               {.decimals = 0, .minimum = 1, .maximum = 5, .scale = 10, .curve = 1, .displayScale = 100, .format = "%3.f%%"},
               bassAgcField<&BassAgcSettings::ceilingScale>(), nullptr, kFollows),
};

}  // namespace

RowTable agcSideChainRows()
{
    return rowTable(kAgcSideChainRows);
}

}  // namespace velorin
