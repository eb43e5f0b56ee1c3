// The "Sound" page of the Advanced Clipper.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::ClipperCommon),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LOUDNESS_OPEN, .viewMask = kMask8, .caption = "Sound",
     .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_LOUDNESS_SOUND, .viewMask = kMask8, .caption = "Sound"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_MISC, .viewMask = kMask8, .caption = "Miscellaneous"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPOPEN, .viewMask = kMask8, .caption = "Open sound"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPOPEN_MORE, .viewMask = kMask8, .caption = "Open sound settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPOPEN_MORE1, .viewMask = kMask8, .caption = "Airy Highs"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPOPEN_MORE2, .viewMask = kMask8,
     .caption = "Time inaccuracy (louder)"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::airyHighsShort>(
        {.cls = RowClass::Float, .id = PARAM_clipper_hiss_local_distortion_multiplier, .viewMask = kMask8,
         .caption = "Airy Highs short", .label = "Extra loudness - Airy highs multiplier - short",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::airyHighsLong>(
        {.cls = RowClass::Float, .id = PARAM_clipper_hiss_longterm_distortion_multiplier,
         .viewMask = kMask8, .caption = "Airy Highs long",
         .label = "Extra loudness - Airy highs multiplier - long",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::airyHighsToneSensitivity>(
        {.cls = RowClass::Float, .id = PARAM_clipper_hiss_local_distortion_multiplier_beepsens,
         .viewMask = kMask8, .caption = "Airy Highs tone sensitivity",
         .label = "Extra loudness - Airy highs detection - tone sensitivity",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::airyHighsSafetyLimiter>(
        {.cls = RowClass::Float, .id = PARAM_clipper_hiss_safety_limiter, .viewMask = kMask8,
         .caption = "Airy Highs safety limiter", .label = "Extra loudness - Airy highs safety limiter",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::timeSpreadShort>(
        {.cls = RowClass::Float, .id = PARAM_clipper_max_audio_time_spread_short, .viewMask = kMask8,
         .caption = "Time spread Short", .label = "Extra loudness - Time spread - Short",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::timeSpreadMedium>(
        {.cls = RowClass::Float, .id = PARAM_clipper_max_audio_time_spread_medium, .viewMask = kMask8,
         .caption = "Time spread Medium", .label = "Extra loudness - Time spread - Medium",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_PRIORITIZEMIDSGAIN, .viewMask = kMask8, .caption = "Priorities"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PRIORITIZEMIDS, .viewMask = kMask8,
     .caption = "Prioritize loud sounds"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::prioritizeLoudSounds>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_prioritize_mids, .viewMask = kMask8,
         .caption = "Prioritize loud sounds", .label = "Extra loudness - Prioritize loud sounds"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPOPEN_GRAIN, .viewMask = kMask8, .caption = "Grain"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::smallerFrames>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_filter__on__N7_REPS20__off__N8_REPS2,
         .viewMask = kMask8, .caption = "Softer and duller but less grainy",
         .label = "Extra loudness - N7/REPS20 instead of N8/REPS2"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPARTISTIC, .viewMask = kMask8, .caption = "Artistic effects"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::dirtyBass>(
        {.cls = RowClass::Float, .id = PARAM_Loudness_dirty_bass_protection, .viewMask = kMask8,
         .caption = "Dirty Bass", .label = "Extra loudness - Dirty Bass",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::dirtyMids>(
        {.cls = RowClass::Float, .id = PARAM_Loudness_allow_more_distortion, .viewMask = kMask8,
         .caption = "Dirty Mids", .label = "Extra loudness - Allow more distortion",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 5, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::dirtyHighs>(
        {.cls = RowClass::Float, .id = PARAM_MAIN_loudness_allow_more_distortion_highs, .viewMask = kMask8,
         .caption = "Dirty Highs", .label = "Extra loudness - Allow more distortion - highs",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 5, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::protectTones>(
        {.cls = RowClass::Bool, .id = PARAM_disable_distortion_on_tones, .viewMask = kMask8,
         .caption = "Protect tones", .label = "Extra loudness - Allow more distortion - tone protection"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::onlyLoudHighs>(
        {.cls = RowClass::Bool, .id = PARAM_disable_distortion_on_little_highs, .viewMask = kMask8,
         .caption = "Only for loud highs",
         .label = "Extra loudness - Allow more distortion - only for loud highs"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPASYMPTOTIC, .viewMask = kMask8, .caption = "Asymptotic"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::asymptoticThreshold>(
        {.cls = RowClass::FloatDb, .id = PARAM_asymptotic_clipper, .viewMask = kMask8,
         .caption = "Asymptotic -3 dB threshold", .label = "Extra loudness - Asymptotic clipper",
         .args = {.decimals = 1, .scale = 16, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%.1f dB", .highLabel = "off", .highLabelValue = 3.91}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_SPARKLINGHIGHS, .viewMask = kMask8, .caption = "Sparkling highs"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::sparklingHighs>(
        {.cls = RowClass::Bool, .id = PARAM_sparkling_highs_on, .viewMask = kMask8,
         .caption = "Sparkling highs", .label = "Extra loudness - Allow more distortion - Sparkling Highs",
         .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_SPARKLING_MORE, .viewMask = kMask8,
     .caption = "Sparkling highs settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_SPARKLING_MORE_ALWAYS, .viewMask = kMask8,
     .caption = "Sparkling highs settings"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::sparklingHighsMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_sparkling_highs_multiplier, .viewMask = kMask8,
         .caption = "Strength",
         .label = "Extra loudness - Allow more distortion - Sparkling Highs Multiplier",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::softFocus>(
        {.cls = RowClass::Float, .id = PARAM_small_filter_minimum_spread, .viewMask = kMask8,
         .caption = "Soft focus",
         .label = "Extra loudness - Allow more distortion - Sparkling Highs Soft Focus",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::tonePunch>(
        {.cls = RowClass::Float, .id = PARAM_tone_purity_vs_punch, .viewMask = kMask8,
         .caption = "Punch (distorts tones)",
         .label = "Extra loudness - Allow more distortion - Sparkling Highs tone punch vs purity",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 50, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsBrilliance>(
        {.cls = RowClass::Float, .id = PARAM_big_filter_highs_distortion, .viewMask = kMask8,
         .caption = "Highs brilliance",
         .label = "Extra loudness - Allow more distortion - Sparkling Highs Highs Brilliance",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPER_EVENHARMONICS, .viewMask = kMask8,
     .caption = "Even harmonics"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::evenHarmonicsOn>(
        {.cls = RowClass::Bool, .id = PARAM_Clipper_even_harmonics_on, .viewMask = kMask8,
         .caption = "Generate even harmonics", .label = "Extra loudness - Even harmonics generation",
         .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPER_EVENHARMONICS_MORE, .viewMask = kMask8,
     .caption = "Even harmonics settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPER_EVENHARMONICS_MORE2, .viewMask = kMask8,
     .caption = "Even harmonics settings"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::evenHarmonicsUpToHz>(
        {.cls = RowClass::Float, .id = PARAM_Clipper_even_upto_start, .viewMask = kMask8,
         .caption = "Maximum up to", .label = "Extra loudness - Even harmonics mostly below",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 32768, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::evenHarmonicsNoneAboveHz>(
        {.cls = RowClass::Float, .id = PARAM_Clipper_even_upto_end, .viewMask = kMask8,
         .caption = "None above", .label = "Extra loudness - Even harmonics none above",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 32768, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::evenHarmonicsGeneration>(
        {.cls = RowClass::Float, .id = PARAM_Clipper_even_multiply, .viewMask = kMask8,
         .caption = "Maximum generation", .label = "Extra loudness - Even harmonics expected generation",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.1f %%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::evenHarmonicsLimit>(
        {.cls = RowClass::Float, .id = PARAM_Clipper_even_limit, .viewMask = kMask8,
         .caption = "Limit effect", .label = "Extra loudness - Even harmonics limit effect",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 128, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.1f %%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPDISTORTIONPER, .viewMask = kMask8,
     .caption = "Controlled distortion"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::controlledDistortion>(
        {.cls = RowClass::Bool, .id = PARAM_ControlledDistortion, .viewMask = kMask8,
         .caption = "Controlled distortion", .label = "Extra loudness - Controlled Distortion Enabled",
         .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPDISTORTIONPER_EXTRA, .viewMask = kMask8,
     .caption = "Distortion detail settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CONTROLLEDDISTORTION_IMD, .viewMask = kMask8,
     .caption = "Intermodulation distortion"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::controlledDistortionBase>(
        {.cls = RowClass::FloatDb, .id = PARAM_ControlledDistortion_lowerlimit, .viewMask = kMask8,
         .caption = "Base level", .label = "Extra loudness - Controlled Distortion - Base",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 0, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::controlledDistortionSensitivity>(
        {.cls = RowClass::Float, .id = PARAM_ControlledDistortion_sensitivity, .viewMask = kMask8,
         .caption = "Sensitivity", .label = "Extra loudness - Controlled Distortion - IMD sensitivity",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::controlledDistortionThreshold>(
        {.cls = RowClass::Float, .id = PARAM_ControlledDistortion_threshold, .viewMask = kMask8,
         .caption = "Threshold", .label = "Extra loudness - Controlled Distortion - IMD threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CONTROLLEDDISTORTION_SAND, .viewMask = kMask8,
     .caption = "'Sand paper' sound prevention"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::sandFilterWidthHz>(
        {.cls = RowClass::Float, .id = PARAM_ControlledDistortion_controlled_distortion_sand_filter_width,
         .viewMask = kMask8, .caption = "Filter width",
         .label = "Extra loudness - Controlled Distortion - Sand filter width",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 50000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::sandFilterThreshold>(
        {.cls = RowClass::FloatDb,
         .id = PARAM_ControlledDistortion_controlled_distortion_sand_filter_threshold, .viewMask = kMask8,
         .caption = "Filter threshold",
         .label = "Extra loudness - Controlled Distortion - Sand filter threshold",
         .args = {.decimals = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB"}}),
    {.cls = RowClass::Peq, .id = PARAM_Distortion_per, .viewMask = kMask8,
     .caption = "Maximum distortion per frequency", .label = "PER", .key = "ClPEQ",
     .args = {.curveRecord = &distortionCurve, .graphInt = 1},
     .flags = kFollowBypass | kActiveFollowsVisibility},
};

}  // namespace

RowTable advancedClipperSoundRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
