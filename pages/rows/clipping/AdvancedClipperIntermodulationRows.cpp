// The "Bass intermodulation distortion protection" page of the Advanced
// Clipper.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr MeterArgs kMeter10 = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 0,
                                .byteB = 0, .colour = 14, .value64 = 0, .intValue = -1, .byteC = 0};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::ClipperCommon),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LOUDNESS_DISTORTION, .viewMask = kMask8,
     .caption = "Bass intermodulation distortion protection", .args = {.level = 3}},
    {.cls = RowClass::Hr, .id = ID_OPEN_LOUDNESS_DISTORTION, .viewMask = kMask8,
     .caption = "Bass intermodulation distortion protection"},
    {.cls = RowClass::Hr, .id = ID_OPEN_LOUDNESS_DISTORTION_BASSHIGHS, .viewMask = kMask8,
     .caption = "Distortion protection"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT, .viewMask = kMask8, .caption = "Protect"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassProtection>(
        {.cls = RowClass::Bool, .id = PARAM_bass_clip_enabled, .viewMask = kMask8,
         .caption = "Intermodulation distortion protection",
         .label = "Extra loudness - Advanced Bass Protection", .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_LOUDNESS_DISTORTION_MORE, .viewMask = kMask8,
     .caption = "Bass intermodulation distortion protection settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_LOUDNESS_DISTORTION_MORE_MAIN, .viewMask = kMask8,
     .caption = "Global distortion settings"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassProtectionDifference>(
        {.cls = RowClass::Bool, .id = PARAM_bass_clip_Diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Extra loudness - Bass protection Difference", .flags = kActiveFollowsVisibility}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::sloppyFollowUp>(
        {.cls = RowClass::FloatDb, .id = PARAM_Loudness_sloppy_followup_distortion, .viewMask = kMask8,
         .caption = "Sloppy (louder, more open, more distortion)",
         .label = "Extra loudness - New Bass Protection - Sloppy follow-up",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.2f dB (%.0f%%)"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::protectVoiceVibrations>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_protect_voice_vibrations, .viewMask = kMask8,
         .caption = "Remove extreme voice distortion caused by bass",
         .label = "Extra loudness - Detect and reduce voice vibrations"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS_DELAY, .viewMask = kMask8,
     .caption = "Dynamically raise bass clip threshold settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS_DELAY_EXTRA, .viewMask = kMask8,
     .caption = "More punch settings"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassClipDelay>(
        {.cls = RowClass::Float, .id = PARAM_bass_clipping_delay, .viewMask = kMask8,
         .caption = "Punch duration: Raise threshold for at most",
         .label = "Extra loudness - New Bass Protection - Delay clipping",
         .args = {.kind = TYPE_FLOAT, .decimals = 3, .scale = 1, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.3f sec"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassClipDelayMaxLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_bass_clipping_delay_maxlevel, .viewMask = kMask8,
         .caption = "Dynamically raise bass clip threshold on bass kicks to",
         .label = "Extra loudness - New Bass Protection - Delay clipping - Fallback clipping level",
         .args = {.decimals = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassClipDelayStrength>(
        {.cls = RowClass::Float, .id = PARAM_bass_clipping_delay_strength, .viewMask = kMask8,
         .caption = "Follow dynamic lowering of bass clip threshold for",
         .label = "Extra loudness - New Bass Protection - Delay clipping - Relative sensitivity",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassClipDelayResponse>(
        {.cls = RowClass::Float, .id = PARAM_bass_clipping_delay_response_speed, .viewMask = kMask8,
         .caption = "Response speed: How fast can the next bass kick arrive",
         .label = "Extra loudness - New Bass Protection - Delay clipping - Response speed",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f Hz"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_STAGE13_EXTRALOWBASS, .viewMask = kMask8,
     .caption = "Pre and post bass filter"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_STAGE1_EXTRALOWBASS, .viewMask = kMask8,
     .caption = "Before bass protection"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preBassClipOn>(
        {.cls = RowClass::Bool, .id = PARAM_stage1_clipper_lowbass_on, .viewMask = kMask8,
         .caption = "Pre-bass clipper", .label = "Extra loudness - New Bass Protection - Stage 1 clipping",
         .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preBassClipLowHz>(
        {.cls = RowClass::Float, .id = PARAM_stage1_clipper_lowbass_static_clip_stopfreq_1,
         .viewMask = kMask8, .caption = "Fully pre-clip bass from 0 Hz up to",
         .label = "Extra loudness - New Bass Protection - Stage 1 frequency 1",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preBassClipHighHz>(
        {.cls = RowClass::Float, .id = PARAM_stage1_clipper_lowbass_static_clip_stopfreq_2,
         .viewMask = kMask8, .caption = "No more bass pre-clipping above",
         .label = "Extra loudness - New Bass Protection - Stage 1 frequency 2",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preBassClipLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_stage1_lowbass_clip_level, .viewMask = kMask8,
         .caption = "Pre-bass clipping",
         .label = "Extra loudness - New Bass Protection - Stage 1 - Clip level",
         .args = {.decimals = 1, .scale = 2, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preBassClipReps>(
        {.cls = RowClass::Int, .id = PARAM_stage1_clipper_bass_strict_clipping_reps, .viewMask = kMask8,
         .caption = "Bass clipping strictness",
         .label = "Extra loudness - Bass protection - Stage 1 bass clipping strictness",
         .args = {.kind = TYPE_INT, .scale = 20, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::preBassClipSquared>(
        {.cls = RowClass::Bool, .id = PARAM_stage1_bol, .viewMask = kMask8, .caption = "Shape ^2",
         .label = "Extra loudness - New Bass Protection - Stage 1 ^2"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS, .viewMask = kMask8, .caption = "Bass protection"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS_EXTRA, .viewMask = kMask8,
     .caption = "More bass clipper settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS_EXTRA_TONE_SENSITIVITY, .viewMask = kMask8,
     .caption = "Dynamically reduce bass clip threshold to make room for loud other sounds"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS_MIDS_EXTRA, .viewMask = kMask8,
     .caption = "Behavior"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS_HIGHS_EXTRA, .viewMask = kMask8,
     .caption = "Behavior"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::reduceAsymmetricBass>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_reduce_asymmetric_bass, .viewMask = kMask8,
         .caption = "Reduce asymmetric bass", .label = "Extra loudness - Reduce asymmetric bass"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassSmoothSlope>(
        {.cls = RowClass::Bool, .id = PARAM_bass_clipping_smooth_slope, .viewMask = kMask8,
         .caption = "Smooth slope", .label = "Extra loudness - New Bass Protection - Smooth Slope",
         .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassClipReps>(
        {.cls = RowClass::Int, .id = PARAM_clipper_bass_strict_clipping_reps, .viewMask = kMask8,
         .caption = "Bass clipping strictness",
         .label = "Extra loudness - Bass protection - Bass clipping strictness",
         .args = {.kind = TYPE_INT, .scale = 20, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::midsClipReps>(
        {.cls = RowClass::Int, .id = PARAM_clipper_mids_strict_clipping_reps, .viewMask = kMask8,
         .caption = "Mids clipping strictness",
         .label = "Extra loudness - Bass protection - Mids clipping strictness",
         .args = {.kind = TYPE_INT, .scale = 20, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassClipLowHz>(
        {.cls = RowClass::Float, .id = PARAM_clipper_lowbass_static_clip_stopfreq_1, .viewMask = kMask8,
         .caption = "Fully clip bass from 0 Hz up to",
         .label = "Extra loudness - New Bass Protection - Strict clipping frequency 1",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassClipHighHz>(
        {.cls = RowClass::Float, .id = PARAM_clipper_lowbass_static_clip_stopfreq_2, .viewMask = kMask8,
         .caption = "No more bass clipping above",
         .label = "Extra loudness - New Bass Protection - Strict clipping frequency 2",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassClipCeiling>(
        {.cls = RowClass::FloatDb, .id = PARAM_Loudness_strict_never_raise_above, .viewMask = kMask8,
         .caption = "Bass clipping",
         .label = "Extra loudness - New Bass Protection - Strict clipping - Never dynamically raise bass level above",
         .args = {.decimals = 1, .scale = 2, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassClipFloor>(
        {.cls = RowClass::FloatDb, .id = PARAM_Loudness_clipat, .viewMask = kMask8,
         .caption = "Dynamically lower bass clip threshold when needed to",
         .label = "Extra loudness - New Bass Protection - Clip very deep bass at",
         .args = {.decimals = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    {.cls = RowClass::DisplayTwo, .id = ID_Loudness_BassClip, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kMeter10, 57, 58)}, .flags = kFollowBypass | kActiveFollowsVisibility},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::midBassProtection>(
        {.cls = RowClass::Bool, .id = PARAM_bass_legacy_855_bass_clipper, .viewMask = kMask8,
         .caption = "Mid-bass protection",
         .label = "Extra loudness - New Bass Protection - Pre-9.00 legacy mode"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassPreclipSteps>(
        {.cls = RowClass::Int, .id = PARAM_bass_new_900_bass_clipper_steps, .viewMask = kMask8,
         .caption = "Mid-bass protection",
         .label = "Extra loudness - New Bass Protection - Post-900 steps",
         .args = {.kind = TYPE_INT, .scale = 32, .format = "%d stages"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_STAGE3_EXTRALOWBASS, .viewMask = kMask8,
     .caption = "After bass protection"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::postBassClipOn>(
        {.cls = RowClass::Bool, .id = PARAM_stage3_clipper_lowbass_on, .viewMask = kMask8,
         .caption = "Post-bass clipper",
         .label = "Extra loudness - New Bass Protection - Stage 3 clipping", .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::postBassClipLowHz>(
        {.cls = RowClass::Float, .id = PARAM_stage3_clipper_lowbass_static_clip_stopfreq_1,
         .viewMask = kMask8, .caption = "Fully post-clip bass from 0 Hz up to",
         .label = "Extra loudness - New Bass Protection - Stage 3 frequency 1",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::postBassClipHighHz>(
        {.cls = RowClass::Float, .id = PARAM_stage3_clipper_lowbass_static_clip_stopfreq_2,
         .viewMask = kMask8, .caption = "No more bass post-clipping above",
         .label = "Extra loudness - New Bass Protection - Stage 3 frequency 2",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::postBassClipLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_stage3_lowbass_clip_level, .viewMask = kMask8,
         .caption = "Post-bass clipping",
         .label = "Extra loudness - New Bass Protection - Stage 3 - Clip level",
         .args = {.decimals = 1, .scale = 2, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::postBassClipReps>(
        {.cls = RowClass::Int, .id = PARAM_stage3_clipper_bass_strict_clipping_reps, .viewMask = kMask8,
         .caption = "Bass clipping strictness",
         .label = "Extra loudness - Bass protection - Stage 3 bass clipping strictness",
         .args = {.kind = TYPE_INT, .scale = 20, .format = "%d"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS_MIDBASS, .viewMask = kMask8,
     .caption = "Mid-bass protection"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::midBassClipLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Loudness_abdp_midbass_clipping_level, .viewMask = kMask8,
         .caption = "Mid-bass clipping", .label = "Extra loudness - Mids-bass clipping level",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS_MIDS, .viewMask = kMask8,
     .caption = "Mids protection"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::midsClipLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Loudness_abdp_mids_clipping_level, .viewMask = kMask8,
         .caption = "Mids clipping", .label = "Extra loudness - Mids clipping level",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::midsSensitivity>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_nonconstant_tone_sensitivity, .viewMask = kMask8,
         .caption = "Reduce bass clipping threshold for loud mids",
         .label = "Extra loudness - Non constant sound vibrations - Sensitivity (new)",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 20, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2fx"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::smoothMidsWidth>(
        {.cls = RowClass::Float, .id = PARAM_clipper_smoothe_mids_width, .viewMask = kMask8,
         .caption = "Constant tone distortion protection: Smoothe mid frequencies",
         .label = "Bass protection - Smoothe mid frequencies",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 20, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.1f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::peakDetectionSteepness>(
        {.cls = RowClass::Float, .id = PARAM_clipper_smoothe_peak_detection_steepness, .viewMask = kMask8,
         .caption = "Constant tone distortion protection: Peak detection steepness",
         .label = "Bass protection - Smoothe peak detection steepness",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f%%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPPROTECT_BASS_HIGHS, .viewMask = kMask8,
     .caption = "Highs protection"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsClipLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Loudness_abdp_highs_clipping_level, .viewMask = kMask8,
         .caption = "Highs clipping", .label = "Extra loudness - Highs clipping level",
         .args = {.decimals = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.2f dB (%.1f%%)"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsSensitivity>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_nonconstant_tone_sensitivity_highs,
         .viewMask = kMask8, .caption = "Reduce bass clipping threshold for loud highs",
         .label = "Extra loudness - Non constant sound vibrations - Relative highs sensitivity (new)",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 20, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2fx"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::allowedHighsDistortion>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_allowed_highs_distortion, .viewMask = kMask8,
         .caption = "Allowed highs distortion from bass tones",
         .label = "Bass protection - Allowed highs distortion",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 5, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.2f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::allowedHighsToneThreshold>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_allowed_highs_distortion_add_tone_threshold,
         .viewMask = kMask8, .caption = "Allowed highs distortion from non-tonal bass (more highs)",
         .label = "Bass protection - Allowed highs distortion tone threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 5, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsProtectionReps>(
        {.cls = RowClass::Int, .id = PARAM_clipper_highs_protection_reps, .viewMask = kMask8,
         .caption = "Allowed highs distortion clipping strictness",
         .label = "Extra loudness - Highs vs bass protection - strictness",
         .args = {.kind = TYPE_INT, .scale = 10, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsPriority>(
        {.cls = RowClass::FloatDb, .id = PARAM_clipper_highs_priority, .viewMask = kMask8,
         .caption = "Prioritize highs over other sounds by at most",
         .label = "Extra loudness - Highs priority",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .reference = 0, .displayScale = kShownInPercent,
                  .format = "%.2f dB (%.1f%%)"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::highsPriorityThreshold>(
        {.cls = RowClass::Float, .id = PARAM_clipper_highs_priority_reduction_threshold,
         .viewMask = kMask8, .caption = "Don't prioritize highs if their level is below",
         .label = "Extra loudness - Highs priority threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.1f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::upsampledHighsClipping>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_upsampled_highs_clipping, .viewMask = kMask8,
         .caption = "Oversampled highs clipping (useless)",
         .label = "Extra loudness - Upsampled highs clipping", .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassHighsImdLegacy>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_bass_high_imd_reduction_legacy, .viewMask = kMask8,
         .caption = "Legacy highs/bass IMD protection", .label = "Extra loudness - Legacy bass killer",
         .flags = kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassHighsImdStrength>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_high_imd_reduction_strength, .viewMask = kMask8,
         .caption = "Reduce bass to prevent highs distortion strength",
         .label = "Extra loudness - Bass killer strength",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 8, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"},
         .after = builderValue<1>}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassHighsImdThreshold>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_high_imd_reduction_threshold, .viewMask = kMask8,
         .caption = "Don't reduce bass to prevent highs distortion that is below",
         .label = "Extra loudness - Bass killer threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.1f%%"},
         .after = builderValue<0>}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassHighsImdStartHz>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_high_imd_reduction_start, .viewMask = kMask8,
         .caption = "Reduce bass to prevent highs distortion for bass up to",
         .label = "Extra loudness - Bass killer reduce from frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz to 200 Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassMidsImdStrength>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_mids_imd_reduction_strength, .viewMask = kMask8,
         .caption = "Reduce bass to prevent mids distortion strength",
         .label = "Extra loudness - Mids bass killer strength",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 8, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassMidsImdThreshold>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_mids_imd_reduction_threshold, .viewMask = kMask8,
         .caption = "Don't reduce bass to prevent mids distortion that is below",
         .label = "Extra loudness - Mids bass killer threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.1f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::bassMidsImdStartHz>(
        {.cls = RowClass::Float, .id = PARAM_clipper_bass_mids_imd_reduction_start, .viewMask = kMask8,
         .caption = "Reduce bass to prevent mids distortion for bass up to",
         .label = "Extra loudness - Mids bass killer reduce from frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz to 200 Hz"}}),
};

}  // namespace

RowTable advancedClipperIntermodulationRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
