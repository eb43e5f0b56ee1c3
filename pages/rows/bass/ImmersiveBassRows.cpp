// The "Immersive Bass" page with its harmonic levels.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr int32_t kImmersiveHarmonics = 9;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Basspeltozer),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_BASSPELTO, .viewMask = kMask8, .caption = "Immersive Bass",
     .args = {.level = 2, .groupName = "Immersive Bass"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSPELTO_GEN, .viewMask = kMask8, .caption = "General"},
    tableKeyed<&BasstardizerSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_BassPelto_Enabled, .viewMask = kMask8, .caption = "Immersive Bass",
         .label = "Enabled", .args = kSwitchArgs}),
    tableKeyed<&BasstardizerSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_BassPelto_Difference, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_BassPelto_Hear, .viewMask = kMask8, .caption = "Hear",
     .label = "Hear", .key = "BMHear"},
    {.cls = RowClass::Hr, .id = ID_BM_PLACE, .viewMask = kMask8, .caption = "Place in chain"},
    tableKeyed<&BasstardizerSettings::placement>(
        {.cls = RowClass::Enum, .id = PARAM_BassPelto_place, .viewMask = kMask8, .caption = "Location",
         .label = "Place in chain", .args = {.scale = 16, .list = &immersiveBassPlaceOptions},
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSPELTO_AMP, .viewMask = kMask8, .caption = "Bass amplification"},
    {.cls = RowClass::Hr, .id = ID_BASSPELTO_MAIN, .viewMask = kMask8, .caption = "Immersive Bass"},
    {.cls = RowClass::Hr, .id = ID_BASSPELTO_MAIN_STRENGTH, .viewMask = kMask8, .caption = "Effect"},
    {.cls = RowClass::Hr, .id = ID_BASSPELTO_MAIN_INPUT, .viewMask = kMask8,
     .caption = "Input lowpass filter"},
    {.cls = RowClass::Hr, .id = ID_BASSPELTO_MAIN_OUTPUT, .viewMask = kMask8,
     .caption = "Output bandpass filter"},
    {.cls = RowClass::Hr, .id = ID_BASSPETLO_IBFILTER, .viewMask = kMask8, .caption = "Harmonics levels"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BASSPELTO_INSANE_SETTINGS, .viewMask = kMask8,
     .caption = "Unwanted harmonics settings"},
    tableKeyed<&BasstardizerSettings::multiplyEffect>(
        {.cls = RowClass::FloatDb, .id = PARAM_BASSPELTO_multiply_effect, .viewMask = kMask8,
         .caption = "Effect strength", .label = "Strength",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"},
         .bound = constant(0.125)}),
    tableKeyed<&BasstardizerSettings::evenMinAmp>(
        {.cls = RowClass::FloatDb, .id = PARAM_BASSPELTO_even_min_amp, .viewMask = kMask8,
         .caption = "Minimum amplification", .label = "Min amplification",
         .args = {.decimals = 1, .scale = 96, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"},
         .bound = constant(0.0625)}),
    tableKeyed<&BasstardizerSettings::evenMaxAmp>(
        {.cls = RowClass::FloatDb, .id = PARAM_BASSPELTO_even_max_amp, .viewMask = kMask8,
         .caption = "Maximum amplification", .label = "Max amplification",
         .args = {.decimals = 1, .scale = 96, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+.1f dB"},
         .bound = constant(1)}),
    tableKeyed<&BasstardizerSettings::inLowpassHz>(
        {.cls = RowClass::Float, .id = PARAM_BASSPELTO_lowpass_freq, .viewMask = kMask8,
         .caption = "Frequency", .label = "Input lowpass frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    tableKeyed<&BasstardizerSettings::inLowpassSlope>(
        {.cls = RowClass::Float, .id = PARAM_BASSPELTO_lowpass_slope, .viewMask = kMask8,
         .caption = "Slope", .label = "Input lowpass slope",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB/oct"},
         .bound = constant(6)}),
    tableKeyed<&BasstardizerSettings::outHighpassHz>(
        {.cls = RowClass::Float, .id = PARAM_BASSPELTO_output_highpass_freq, .viewMask = kMask8,
         .caption = "Highpass frequency", .label = "Output highpass frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    tableKeyed<&BasstardizerSettings::outHighpassSlope>(
        {.cls = RowClass::Float, .id = PARAM_BASSPELTO_output_highpass_slope, .viewMask = kMask8,
         .caption = "Highpass slope", .label = "Output highpass slope",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB/oct"},
         .bound = constant(6)}),
    tableKeyed<&BasstardizerSettings::outLowpassHz>(
        {.cls = RowClass::Float, .id = PARAM_BASSPELTO_output_lowpass_freq, .viewMask = kMask8,
         .caption = "Lowpass frequency", .label = "Output lowpass frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    tableKeyed<&BasstardizerSettings::outLowpassSlope>(
        {.cls = RowClass::Float, .id = PARAM_BASSPELTO_output_lowpass_slope, .viewMask = kMask8,
         .caption = "Lowpass slope", .label = "Output lowpass slope",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB/oct"},
         .bound = constant(6)}),
    {.cls = RowClass::Hr, .id = ID_BASSPELTO_CLEANUP, .viewMask = kMask8, .caption = "Harmonics filtering"},
    tableKeyed<&BasstardizerSettings::cleanupAmount>(
        {.cls = RowClass::Float, .id = PARAM_BASSPELTO_remove_harmonics, .viewMask = kMask8,
         .caption = "Cleanup unwanted harmonics", .label = "Remove harmonics",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    tableKeyed<&BasstardizerSettings::cleanupOffsetDb>(
        {.cls = RowClass::Float, .id = PARAM_BASSPELTO_remove_all_harmonics_offset, .viewMask = kMask8,
         .caption = "Offset", .label = "Maximum harmonic global offset",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 64, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB"}}),
    {.cls = RowClass::Bool, .id = PARAM_BASSPELTO_bypass_artifact_cleanup_filter, .viewMask = kMask8,
     .caption = "Bypass artifact cleanup filter (for testing only)",
     .label = "Bypass remove harmonics artifacts", .key = "BMClFilt", .args = kSwitchArgs,
     .flags = kNoSettingsEntry | kNotFromPresets},
    {.cls = RowClass::Hr, .id = ID_BASSPELTO_CLEANUP_MAXLEVELS, .viewMask = kMask8,
     .caption = "Harmonics maximum levels"},
    loopRow(kImmersiveHarmonics),
    harmonicLevels<kBasstardizerFloatRows, &BasstardizerSettings::harmonicLevelDb, kImmersiveHarmonics, 0, 1>(
        {.cls = RowClass::Float, .id = PARAM_IMMERSIVEBASS_remove_specific_harmonic_x2, .idStep = 1,
         .viewMask = kMask8, .caption = RowText(&loopNumber<kMaximumLevel, 2, 2>),
         .label = RowText(&loopNumber<kMaximumHarmonic, 2, 2>),
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB"}}),
    loopEnd(),
};

}  // namespace

RowTable immersiveBassRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
