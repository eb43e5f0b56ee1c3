// The "True Bass" page and its stages.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

// The True Bass stages share their controls' display arguments (the ranges
// come from the band table).
constexpr RowArgs kTrueBassVolumeArgs = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 32, .curve = 1,
                                         .displayScale = kShownAsIs, .format = "%.1f"};
constexpr RowArgs kTrueBassPeakArgs = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 24000, .curve = 1,
                                       .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs kTrueBassLookArgs = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 128, .curve = 1,
                                       .displayScale = kShownAsIs, .format = "%.1f Hz"};
constexpr RowArgs kTrueBassDropArgs = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 100, .curve = 1,
                                       .displayScale = kShownInPercent, .format = "%.0f%%"};
constexpr RowArgs kTrueBassPreRingArgs = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 8, .curve = 1,
                                          .displayScale = kShownInPercent, .format = "%.0f%%"};
constexpr RowArgs kTrueBassVoiceArgs = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 24000, .curve = 1,
                                        .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs kTrueBassRumbleArgs = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 128, .curve = 1,
                                         .displayScale = kShownAsIs, .format = "x%.1f"};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::TrueBass),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_BIYF, .viewMask = kMask8, .caption = "True Bass",
     .args = {.level = 2, .groupName = "True Bass"}},
    {.cls = RowClass::Hr, .id = ID_BIYF_MAIN, .viewMask = kMask8, .caption = "General"},
    tableKeyed<&TrueBassSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_biyf_on, .viewMask = kMask8, .caption = "True Bass",
         .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Bool, .id = PARAM_biyf_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "BiyfHear", .flags = kNoSettingsEntry},
    {.cls = RowClass::Hr, .id = ID_BIYF_PLACE, .viewMask = kMask8, .caption = "Place in chain"},
    tableKeyed<&TrueBassSettings::place>(
        {.cls = RowClass::Enum, .id = PARAM_biyf_before_mb, .viewMask = kMask8, .caption = "Location",
         .label = "Before Multibands", .args = {.scale = 16, .list = &multibandPlaceOptions},
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Hr, .id = ID_BIYF_HPF, .viewMask = kMask8, .caption = "Filter input"},
    tableKeyed<&TrueBassSettings::highPassFactor>(
        {.cls = RowClass::Float, .id = PARAM_biyf_relative_non_phase_linear_hpf_frequency, .viewMask = kMask8,
         .caption = "Relative highpass filter frequency",
         .label = "Non-phase linear relative highpass filter frequency", 
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    {.cls = RowClass::Hr, .id = ID_BIYF_HPF_COMPATIBILITY, .viewMask = kMask8, .caption = "Compatibility"},
    tableKeyed<&TrueBassSettings::legacyLevel>(
        {.cls = RowClass::Bool, .id = PARAM_biyf_compatibility_legacy_incoming_copy, .viewMask = kMask8,
         .caption = "Legacy level calculation (bad!)", .label = "Legacy incoming_copy", 
         .flags = kDeprecated}),
    {.cls = RowClass::Hr, .id = ID_biyf_SPEECH, .viewMask = kMask8, .caption = "Speech"},
    tableKeyed<&TrueBassSettings::speechReduction>(
        {.cls = RowClass::Float, .id = PARAM_BIYF_voice_effect, .viewMask = kMask8,
         .caption = "Reduce True Bass for speech by", .label = "Reduce on speech", 
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_BIYF_1, .viewMask = kMask8, .caption = "True Bass 1"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BIYF_2, .viewMask = kMask8, .caption = "True Bass 2"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BIYF_BANDS, .viewMask = kMask8, .caption = "True Bass bands"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BIYF_BANDS_MAIN, .viewMask = kMask8, .caption = "Main"},
    {.cls = RowClass::Hr, .id = ID_OPEN_BIYF_INSANE_SETTINGS, .viewMask = kMask8,
     .caption = "More True Bass settings"},
    {.cls = RowClass::Hr, .id = ID_BIYF1_MAIN, .viewMask = kMask8, .caption = "Band 1"},
    tableKeyed<&TrueBassBand::on>(
        {.cls = RowClass::Bool, .id = PARAM_biyf1_on, .viewMask = kMask8, .caption = "Band 1",
         .label = "Enabled 1", .args = kSwitchArgs}),
    tableKeyed<&TrueBassBand::difference>(
        {.cls = RowClass::Bool, .id = PARAM_biyf1_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference 1", .flags = kNoSettingsEntry}),
    tableKeyed<&TrueBassBand::strength>(
        {.cls = RowClass::Float, .id = PARAM_biyf1_volume, .viewMask = kMask8, .caption = "Strength",
         .label = "Volume 1", .args = kTrueBassVolumeArgs}),
    {.cls = RowClass::Hr, .id = ID_BIYF1_INTERNAL, .viewMask = kMask8, .caption = "Advanced"},
    tableKeyed<&TrueBassBand::peakFrequency>(
        {.cls = RowClass::Float, .id = PARAM_biyf1_lowpass_freq, .viewMask = kMask8,
         .caption = "Peak frequency", .label = "Peak frequency 1", .args = kTrueBassPeakArgs,
         .bound = constant(20)}),
    tableKeyed<&TrueBassBand::lookUpTo>(
        {.cls = RowClass::Float, .id = PARAM_biyf1_lpf_pre_filter, .viewMask = kMask8,
         .caption = "Look at frequencies up to", .label = "Look at frequencies upto 1",
         .args = kTrueBassLookArgs, .bound = constant(1)}),
    tableKeyed<&TrueBassBand::upperSlope>(
        {.cls = RowClass::Float, .id = PARAM_biyf1_drop_per_oct, .viewMask = kMask8,
         .caption = "Upper slope", .label = "Upper slope per octave 1",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 256, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB/oct"},
         .bound = constant(12)}),
    tableKeyed<&TrueBassBand::dropSteepness>(
        {.cls = RowClass::Float, .id = PARAM_biyf1_drop_steepness, .viewMask = kMask8,
         .caption = "Drop steepness (relative to 300%/oct)", .label = "Downward drop steepness 1",
         .args = kTrueBassDropArgs}),
    tableKeyed<&TrueBassBand::preRingLevel>(
        {.cls = RowClass::Float, .id = PARAM_biyf1_prering_clip_level, .viewMask = kMask8,
         .caption = "Pre-ringing filter level", .label = "Pre-ringing filter level 1",
         .args = kTrueBassPreRingArgs}),
    tableKeyed<&TrueBassBand::voiceStartFrequency>(
        {.cls = RowClass::Float, .id = PARAM_biyf1_voice_start_freq, .viewMask = kMask8,
         .caption = "Assume voices are above", .label = "Voice start freq 1", .args = kTrueBassVoiceArgs,
         .bound = constant(50)}),
    tableKeyed<&TrueBassBand::voiceRumble>(
        {.cls = RowClass::Float, .id = PARAM_biyf1_lows_vs_voice_multiplier, .viewMask = kMask8,
         .caption = "Allowed voice rumble", .label = "Allow voice rumble 1", .args = kTrueBassRumbleArgs}),
    {.cls = RowClass::Hr, .id = ID_BIYF2_MAIN, .viewMask = kMask8, .caption = "Band 2"},
    tableRanged<&TrueBassBand::on>(
        {.cls = RowClass::Bool, .id = PARAM_biyf2_on, .viewMask = kMask8, .caption = "Band 2",
         .label = "Enabled 2", .key = "Biy2On", .args = kSwitchArgs}),
    tableRanged<&TrueBassBand::difference>(
        {.cls = RowClass::Bool, .id = PARAM_biyf2_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference 2", .key = "Biy2Diff", .flags = kNoSettingsEntry}),
    tableRanged<&TrueBassBand::strength>(
        {.cls = RowClass::Float, .id = PARAM_biyf2_volume, .viewMask = kMask8, .caption = "Strength",
         .label = "Volume 2", .key = "Biy2Vol", .args = kTrueBassVolumeArgs}),
    {.cls = RowClass::Hr, .id = ID_BIYF2_INTERNAL, .viewMask = kMask8, .caption = "Advanced band controls"},
    tableRanged<&TrueBassBand::peakFrequency>(
        {.cls = RowClass::Float, .id = PARAM_biyf2_lowpass_freq, .viewMask = kMask8,
         .caption = "Peak frequency", .label = "Peak frequency 2", .key = "Biy2LPF",
         .args = kTrueBassPeakArgs, .bound = constant(20)}),
    tableRanged<&TrueBassBand::lookUpTo>(
        {.cls = RowClass::Float, .id = PARAM_biyf2_lpf_pre_filter, .viewMask = kMask8,
         .caption = "Look at frequencies up to", .label = "Look at frequencies upto 2", .key = "Biy2LPPF",
         .args = kTrueBassLookArgs, .bound = constant(1)}),
    featureKeyed<kTrueBassBand2Controls, &TrueBassBand::upperSlope>(
        {.cls = RowClass::Float, .id = PARAM_biyf2_drop_per_oct, .viewMask = kMask8, .caption = "Upper slope",
         .label = "Upper slope per octave 2",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 256, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB/oct"},
         .bound = constant(12)}),
    tableRanged<&TrueBassBand::dropSteepness>(
        {.cls = RowClass::Float, .id = PARAM_biyf2_drop_steepness, .viewMask = kMask8,
         .caption = "Drop steepness (relative to 300%/oct)", .label = "Downward drop steepness 2",
         .key = "Biy2DStp", .args = kTrueBassDropArgs}),
    tableRanged<&TrueBassBand::preRingLevel>(
        {.cls = RowClass::Float, .id = PARAM_biyf2_prering_clip_level, .viewMask = kMask8,
         .caption = "Pre-ringing filter level", .label = "Pre-ringing filter level 2", .key = "Biy2PCL",
         .args = kTrueBassPreRingArgs}),
    tableRanged<&TrueBassBand::voiceStartFrequency>(
        {.cls = RowClass::Float, .id = PARAM_biyf2_voice_start_freq, .viewMask = kMask8,
         .caption = "Assume voices are above", .label = "Voice start freq 2", .key = "Biy2VSF",
         .args = kTrueBassVoiceArgs, .bound = constant(50)}),
    tableRanged<&TrueBassBand::voiceRumble>(
        {.cls = RowClass::Float, .id = PARAM_biyf2_lows_vs_voice_multiplier, .viewMask = kMask8,
         .caption = "Allowed voice rumble", .label = "Allow voice rumble 2", .key = "Biy2LVM",
         .args = kTrueBassRumbleArgs}),
    {.cls = RowClass::Hr, .id = ID_BIYF_EQ_MAIN2, .viewMask = kMask8, .caption = "Sub Bass Boost"},
    {.cls = RowClass::Spectrum, .id = INPUT_BIYF, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::Spectrum, .id = INPUT_BIYF1, .viewMask = kMask8},
    {.cls = RowClass::Spectrum, .id = INPUT_BIYF2, .viewMask = kMask8},
    {.cls = RowClass::Spectrum, .id = OUTPUT_BIYF, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::Spectrum, .id = OUTPUT_BIYF1, .viewMask = kMask8},
    {.cls = RowClass::Spectrum, .id = OUTPUT_BIYF2, .viewMask = kMask8},
};

}  // namespace

RowTable trueBassRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
