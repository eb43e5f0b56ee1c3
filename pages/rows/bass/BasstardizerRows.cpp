// The "Basstardizer" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

// The four Zazo Zido filter frequencies share one range.
constexpr RowArgs kBassBoostFrequencyArgs = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 44100, .curve = 1,
                                             .displayScale = kShownAsIs, .format = "%4.f Hz"};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::BassBoost),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_BASSBOOST, .viewMask = kMask8, .caption = "Basstardizer",
     .args = {.level = 2, .groupName = "Basstardizer"}, .flags = kDeprecated},
    {.cls = RowClass::Hr, .id = ID_OPEN_BB_GEN, .viewMask = kMask8, .caption = "General"},
    tableKeyed<&BassBoostSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_BassBoost_Enabled, .viewMask = kMask8, .caption = "Zazo Zido",
         .label = "Enabled", .args = kSwitchArgs}),
    tableKeyed<&BassBoostSettings::legacyDifference>(
        {.cls = RowClass::Bool, .id = PARAM_BassBoost_Difference, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_BassBoost_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "BbHear"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BB_PLACE, .viewMask = kMask8, .caption = "Place in chain"},
    tableKeyed<&BassBoostSettings::location>(
        {.cls = RowClass::Enum, .id = PARAM_bassboost_before_mb, .viewMask = kMask8, .caption = "Location",
         .label = "Location", .args = {.scale = 16, .list = &basstardizerPlaceOptions},
         .bound = constant(1), .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSTARDIZER_BETWEEN_MBS, .viewMask = kMask8, .caption = "BS"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSTARDIZER_AFTER_MBS, .viewMask = kMask8, .caption = "BS"},
    {.cls = RowClass::Hr, .id = ID_BASS_BOOST_LEGACY, .viewMask = kMask8, .caption = "Compatibility"},
    featureKeyed<kLegacyBassBoostRows, &BasstardizerSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_BASSTARDIZER_on, .viewMask = kMask8,
         .caption = "Use legacy mode (Bass Boost)", .label = "Legacy Bass Boost mode"}),
    sectionRow(SettingsSection::Basstardizer),
    {.cls = RowClass::Hr, .id = ID_NCME_BASSTARDIZER_MAIN, .viewMask = kMask8, .caption = "Effect"},
    {.cls = RowClass::Hr, .id = ID_BASSTARDIZER_FREQUENCIES, .viewMask = kMask8,
     .caption = "Frequency ranges"},
    featureKeyed<kLegacyBassBoostRows, &BasstardizerSettings::multiplyEffect>(
        {.cls = RowClass::FloatDb, .id = PARAM_BASSTARDIZER_multiply_effect, .viewMask = kMask8,
         .caption = "Strength", .label = "Strength", 
         .args = {.decimals = 2, .scale = 10, .curve = 1, .reference = 1,
                  .displayScale = kShownAsIs, .format = "%+.2f dB"}, .bound = constant(0.0625)}),
    featureKeyed<kLegacyBassBoostRows, &BasstardizerSettings::softness>(
        {.cls = RowClass::Float, .id = PARAM_BASSTARDIZER_headroom, .viewMask = kMask8, .caption = "Softness",
         .label = "Headroom", 
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 100, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}, .bound = constant(0.4)}),
    featureKeyed<kLegacyBassBoostRows, &BasstardizerSettings::lookaheadMs>(
        {.cls = RowClass::Float, .id = PARAM_BASSTARDIZER_lookahead, .viewMask = kMask8, .caption = "Lookahead",
         .label = "Lookahead", 
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 1000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f ms"}}),
    featureKeyed<kLegacyBassBoostRows, &BasstardizerSettings::inLowpassHz>(
        {.cls = RowClass::Float, .id = PARAM_BASSTARDIZER_lowpass_freq, .viewMask = kMask8,
         .caption = "Input lowpass frequency", .label = "Input lowpass frequency", 
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    featureKeyed<kLegacyBassBoostRows, &BasstardizerSettings::inLowpassSlope>(
        {.cls = RowClass::Float, .id = PARAM_BASSTARDIZER_lowpass_slope, .viewMask = kMask8,
         .caption = "Input lowpass slope", .label = "Input lowpass slope", 
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB/oct"}, .bound = constant(6)}),
    featureKeyed<kLegacyBassBoostRows, &BasstardizerSettings::outLowpassHz>(
        {.cls = RowClass::Float, .id = PARAM_BASSTARDIZER_output_lowpass_freq, .viewMask = kMask8,
         .caption = "Output lowpass frequency", .label = "Output lowpass frequency", 
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    featureKeyed<kLegacyBassBoostRows, &BasstardizerSettings::outLowpassSlope>(
        {.cls = RowClass::Float, .id = PARAM_BASSTARDIZER_output_lowpass_slope, .viewMask = kMask8,
         .caption = "Output lowpass slope", .label = "Output lowpass slope", 
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f dB/oct"}, .bound = constant(6)}),
    sectionRow(SettingsSection::BassBoost),
    {.cls = RowClass::Hr, .id = ID_OPEN_BB_STRENGTH, .viewMask = kMask8, .caption = "Strength"},
    tableKeyed<&BassBoostSettings::drive>(
        {.cls = RowClass::FloatDb, .id = PARAM_BassBoost_Drive, .viewMask = kMask8,
         .caption = "Drive (higher -> lower output)", .label = "Drive",
         .args = {.decimals = 1, .scale = 100, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB (%3.f%%)"}}),
    tableKeyed<&BassBoostSettings::amount>(
        {.cls = RowClass::Float, .id = PARAM_BassBoost_Strength2, .viewMask = kMask8,
         .caption = "Strength", .label = "Strength",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_BB_FREQS, .viewMask = kMask8, .caption = "Frequencies"},
    tableKeyed<&BassBoostSettings::boostFullHz>(
        {.cls = RowClass::Float, .id = PARAM_BassBoost_Freq1, .viewMask = kMask8,
         .caption = "Maximum boost from 0 up to", .label = "Start lowpass frequency of input filter",
         .args = kBassBoostFrequencyArgs}),
    tableKeyed<&BassBoostSettings::boostEndHz>(
        {.cls = RowClass::Float, .id = PARAM_BassBoost_Freq2, .viewMask = kMask8,
         .caption = "Then dropping to no boost at", .label = "End lowpass frequency of input filter",
         .args = kBassBoostFrequencyArgs}),
    tableKeyed<&BassBoostSettings::harmonicsFullHz>(
        {.cls = RowClass::Float, .id = PARAM_BassBoost_HarmonicsFreq1, .viewMask = kMask8,
         .caption = "Allow harmonics from 0 up to", .label = "Start lowpass frequency of output filter",
         .args = kBassBoostFrequencyArgs}),
    tableKeyed<&BassBoostSettings::harmonicsEndHz>(
        {.cls = RowClass::Float, .id = PARAM_BassBoost_HarmonicsFreq2, .viewMask = kMask8,
         .caption = "Then drop to no harmonics at", .label = "End lowpass frequency of output filter",
         .args = kBassBoostFrequencyArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_BB_BEHAVIOR, .viewMask = kMask8, .caption = "Behavior"},
    tableKeyed<&BassBoostSettings::relativeClipLevel>(
        {.cls = RowClass::Bool, .id = PARAM_BassBoost_ClipLevelIsRelative, .viewMask = kMask8,
         .caption = "Relative to automatically detected peak level",
         .label = "Clip level is relative to estimated maximum level"}),
    tableKeyed<&BassBoostSettings::clipLevel>(
        {.cls = RowClass::Float, .id = PARAM_BassBoost_ClipLevel, .viewMask = kMask8,
         .caption = "Maximum bass peak level", .label = "Clip level", 
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%3.f%%"}}),
    tableKeyed<&BassBoostSettings::preserveLouderPeaks>(
        {.cls = RowClass::Bool, .id = PARAM_BassBoost_PreserveLouderPeaks, .viewMask = kMask8,
         .caption = "Preserve louder peaks if needed to preserve bass volume", .label = "Preserve louder peaks"}),
};

}  // namespace

RowTable basstardizerRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
