// The Power Bass and Power Highs page of the legacy AGC.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcGeneralRowKit.h"
#include "pages/rows/processing/AgcSideChainRowKit.h"

namespace velorin {

namespace {

using namespace agc_side_chain_rows;

using namespace compressor_rows;

// The Power Bass and Power Highs detail rows.
constexpr RowArgs kOffset = {.decimals = 2, .scale = 10, .curve = 1, .reference = 0,
                             .displayScale = kShownInPercent, .format = "%.1f dB"};
constexpr RowArgs kExtraLoudness = {.decimals = 1, .scale = 100, .curve = 1, .reference = 1,
                                    .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kSteepness = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                                .format = "%3.1f dB/oct"};
constexpr RowArgs kIncreaseRelease = {.decimals = 1, .scale = 100, .curve = 3, .displayScale = kShownAsIs,
                                      .format = "%.1f"};

constexpr ParameterRow kRows[] = {
    // Power Bass and Power Highs (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_NEW_AGC_BASS, kMask8, 3, nullptr, "Power Bass")),
    withActive(legacyAgc, heading(ID_OPEN_NEW_AGC_BASS, kMask8, "Power Bass")),
    agc_general_rows::agcSwitch<&AgcSettings::separateBass>(
        {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateBass, .viewMask = kMask8,
         .caption = "Power Bass", .label = "New style bass AGC", .args = kSwitchArgs, .active = legacyAgc}),
    agc_general_rows::agcSwitch<&AgcSettings::separateDiff>(
        {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateBass_diff, .viewMask = kMask8,
         .caption = "Difference", .label = "New style bass AGC - Difference", .args = kCheck,
         .flags = kFollows}),
    blockField<&PS::agc, &AgcSettings::bassOffset>(
        {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateBass_agcbass_offset, .viewMask = kMask8,
         .caption = "Threshold", .label = "New style bass AGC - extra bass offset", .args = kOffset,
         .flags = kFollows}),
    blockField<&PS::agc, &AgcSettings::bassMaxGain>(
        {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateBass_agcbass_extra_loudness,
         .viewMask = kMask8, .caption = "Maximum boost",
         .label = "New style bass AGC - maximum extra bass", .args = kExtraLoudness, .flags = kFollows}),
    blockField<&PS::agc, &AgcSettings::bassFrequency>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateBass_freq, .viewMask = kMask8,
         .caption = "Lowpass", .label = "New style bass AGC - bass frequency", .args = frequency(),
         .flags = kFollows}),
    blockField<&PS::agc, &AgcSettings::bassSteepness>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateBass_freq_steepness, .viewMask = kMask8,
         .caption = "Slope (steepness)", .label = "New style bass AGC - bass slope", .args = kSteepness,
         .flags = kFollows}),
    blockField<&PS::agc, &AgcSettings::bassRise>(
        {.cls = RowClass::Float, .id = PARAM_DualBand_SeparateBass_increase_release, .viewMask = kMask8,
         .caption = "Boost release", .label = "New style bass AGC - increase release speed",
         .args = kIncreaseRelease, .flags = kFollows}),
    {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateBass_aggressive_sc_mode, .viewMask = kMask8,
     .caption = "Ignore side chain", .label = "New style bass AGC - Ignore side chain", .key = "AgSepBAg",
     .args = kCheck, .bound = constant(0), .flags = kInactive | kNoSettingsEntry},
    withActive(legacyAgc, heading(ID_OPEN_NEW_AGC_HIGH, kMask8, "Power Highs")),
    agc_general_rows::agcSwitch<&AgcSettings::separateHigh>(
        {.cls = RowClass::Bool, .id = PARAM_Dualband_SeparateHigh, .viewMask = kMask8,
         .caption = "Power Highs", .label = "New style highs AGC", .args = kSwitchArgs, .active = legacyAgc}),
    blockField<&PS::agc, &AgcSettings::highOffset>(
        {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateHigh_agchigh_offset, .viewMask = kMask8,
         .caption = "Threshold", .label = "New style highs AGC - extra highs offset", .args = kOffset,
         .flags = kFollows}),
    blockField<&PS::agc, &AgcSettings::highMaxGain>(
        {.cls = RowClass::FloatDb, .id = PARAM_Dualband_SeparateHigh_agchigh_extra_loudness,
         .viewMask = kMask8, .caption = "Maximum boost",
         .label = "New style highs AGC - maximum extra highs", .args = kExtraLoudness, .flags = kFollows}),
    blockField<&PS::agc, &AgcSettings::highFrequency>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateHigh_freq, .viewMask = kMask8,
         .caption = "Highpass", .label = "New style highs AGC - highs frequency", .args = frequency(),
         .flags = kFollows}),
    blockField<&PS::agc, &AgcSettings::highSteepness>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_SeparateHigh_freq_steepness, .viewMask = kMask8,
         .caption = "Slope (steepness)", .label = "New style highs AGC - highs slope", .args = kSteepness,
         .flags = kFollows}),
    blockField<&PS::agc, &AgcSettings::highRise>(
        {.cls = RowClass::Float, .id = PARAM_DualBand_SeparateHigh_increase_release, .viewMask = kMask8,
         .caption = "Boost release", .label = "New style highs AGC - increase release speed",
         .args = kIncreaseRelease, .flags = kFollows}),
};

}  // namespace

RowTable agcPowerBassHighsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
