// The Power Bass and Power Highs page of the legacy AGC.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcSideChainRowKit.h"

namespace velorin {

namespace {

using namespace agc_side_chain_rows;

using namespace compressor_rows;

// The Power Bass and Power Highs detail rows.
constexpr RowArgs kOffset(double maximum)
{
    return {.decimals = 2, .minimum = 0, .maximum = maximum, .scale = 10, .curve = 1, .reference = 0, .displayScale = 100, .format = "%.1f dB"};
}
constexpr RowArgs kExtraLoudness = {.decimals = 1, .minimum = 1, .maximum = 8, .scale = 100, .curve = 1, .reference = 1, .displayScale = 1, .format = "%.1f dB"};
constexpr RowArgs kSteepness = {.decimals = 1, .minimum = 3, .maximum = 24, .scale = 100, .curve = 1, .displayScale = 1, .format = "%3.1f dB/oct"};
constexpr RowArgs kIncreaseRelease = {.decimals = 1, .minimum = 1, .maximum = 100, .scale = 100, .curve = 3, .displayScale = 1, .format = "%.1f"};

template <auto Member>
constexpr Binding agcField()
{
    return settingsField<&PS::agc, Member>();
}

constexpr ParameterRow kRows[] = {
    // Power Bass and Power Highs (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_NEW_AGC_BASS, kMask8, 3, nullptr, "Power Bass")),
    withActive(legacyAgc, heading(ID_OPEN_NEW_AGC_BASS, kMask8, "Power Bass")),
    {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateBass, .viewMask = kMask8, .caption = "Power Bass",
     .label = "New style bass AGC", .key = "AgSepBOn", .args = kSwitchArgs,
     .bound = agcField<&AgcSettings::separateBass>(), .active = legacyAgc},
    {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateBass_diff, .viewMask = kMask8,
     .caption = "Difference", .label = "New style bass AGC - Difference", .key = "AgSepBDf", .args = kCheck,
     .bound = agcField<&AgcSettings::separateDiff>(), .flags = kFollows},
    {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateBass_agcbass_offset, .viewMask = kMask8,
     .caption = "Threshold", .label = "New style bass AGC - extra bass offset", .key = "AgSepOff",
     .args = kOffset(1), .bound = agcField<&AgcSettings::bassOffset>(), .flags = kFollows},
    {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateBass_agcbass_extra_loudness, .viewMask = kMask8,
     .caption = "Maximum boost", .label = "New style bass AGC - maximum extra bass", .key = "AgSepBXL",
     .args = kExtraLoudness, .bound = agcField<&AgcSettings::bassMaxGain>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateBass_freq, .viewMask = kMask8, .caption = "Lowpass",
     .label = "New style bass AGC - bass frequency", .key = "AgSepBFr", .args = frequency(20, 200),
     .bound = agcField<&AgcSettings::bassFrequency>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateBass_freq_steepness, .viewMask = kMask8,
     .caption = "Slope (steepness)", .label = "New style bass AGC - bass slope", .key = "AgSepBFS",
     .args = kSteepness, .bound = agcField<&AgcSettings::bassSteepness>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_DualBand_SeparateBass_increase_release, .viewMask = kMask8,
     .caption = "Boost release", .label = "New style bass AGC - increase release speed", .key = "AgSepBIR",
     .args = kIncreaseRelease, .bound = agcField<&AgcSettings::bassRise>(), .flags = kFollows},
    {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateBass_aggressive_sc_mode, .viewMask = kMask8,
     .caption = "Ignore side chain", .label = "New style bass AGC - Ignore side chain", .key = "AgSepBAg",
     .args = kCheck, .bound = constant(0), .flags = kInactive | kNoSettingsEntry},
    withActive(legacyAgc, heading(ID_OPEN_NEW_AGC_HIGH, kMask8, "Power Highs")),
    {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateHigh, .viewMask = kMask8, .caption = "Power Highs",
     .label = "New style highs AGC", .key = "AHSepHOn", .args = kSwitchArgs,
     .bound = agcField<&AgcSettings::separateHigh>(), .active = legacyAgc},
    {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateHigh_agchigh_offset, .viewMask = kMask8,
     .caption = "Threshold", .label = "New style highs AGC - extra highs offset", .key = "AHSepOff",
     .args = kOffset(3), .bound = agcField<&AgcSettings::highOffset>(), .flags = kFollows},
    {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateHigh_agchigh_extra_loudness, .viewMask = kMask8,
     .caption = "Maximum boost", .label = "New style highs AGC - maximum extra highs", .key = "AHSepHXL",
     .args = kExtraLoudness, .bound = agcField<&AgcSettings::highMaxGain>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateHigh_freq, .viewMask = kMask8,
     .caption = "Highpass", .label = "New style highs AGC - highs frequency", .key = "AHSepHFr",
     .args = frequency(1000, 20000), .bound = agcField<&AgcSettings::highFrequency>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateHigh_freq_steepness, .viewMask = kMask8,
     .caption = "Slope (steepness)", .label = "New style highs AGC - highs slope", .key = "AHSepHFS",
     .args = kSteepness, .bound = agcField<&AgcSettings::highSteepness>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_DualBand_SeparateHigh_increase_release, .viewMask = kMask8,
     .caption = "Boost release", .label = "New style highs AGC - increase release speed", .key = "AgSepHIR",
     .args = kIncreaseRelease, .bound = agcField<&AgcSettings::highRise>(), .flags = kFollows},
};

}  // namespace

RowTable agcPowerBassHighsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
