// The "Advanced Clipper" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

// The clipper drive field holds the amount above unity; its slider starts at
// the factor (no field: unity).
double clipperDriveFactor(const RowContext& c)
{
    const float* drive = c.sources.processor.clipperDrive;
    return 1.0 + (drive != nullptr ? static_cast<double>(*drive) : 0.0);
}
constexpr MeterArgs kMeter8 = {.style = 1, .range = -12, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0,
                               .byteB = 0, .colour = 13, .value64 = 0, .intValue = -1, .byteC = 0};

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::ClipperCommon),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LOUDNESS, .viewMask = kMask8, .caption = "Advanced Clipper",
     .args = {.level = 2, .groupName = "Advanced Clipper"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_LOUDNESS_MAIN, .viewMask = kMask8, .caption = "Main"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPVOL, .viewMask = kMask8, .caption = "Loudness"},
    {.cls = RowClass::Bool, .id = PARAM_LoudnessOn, .viewMask = kMask8, .caption = "Advanced Clipper",
     .label = "Extra loudness - Enabled", .key = "LdEnab", .args = kSwitchArgs},
    {.cls = RowClass::DisplayText, .id = ID_NEEDS_ADVANCED_CLIPPER, .viewMask = kMask8,
     .caption = "Requires advanced clipper", .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0}},
    {.cls = RowClass::FloatDb, .id = PARAM_Loudness, .viewMask = kMask8, .caption = "Clipper drive",
     .label = "Extra loudness", .key = "LdVal",
     .args = {.decimals = 1, .minimum = 0.25, .maximum = 4, .scale = 4, .curve = 1, .reference = 1,
              .displayScale = kShownAsIs, .format = "%+.1f dB (%.1fx)"},
     .bound = computed(clipperDriveFactor)},
    sectionRow(SettingsSection::GlobalProcessing),
    {.cls = RowClass::FloatDb, .id = PARAM_Loudness_Normal, .viewMask = kMask8,
     .caption = "Web/HD/DAB clipper drive", .label = "Relative loudness for non-FM", .key = "LdValNor",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 4, .curve = 1, .reference = 1,
              .displayScale = kShownAsIs, .format = "%+.1f dB (%.1fx)"},
     .bound = processorField<&ProcessorFields::nonFmDrive>()},
    sectionRow(SettingsSection::ClipperCommon),
    {.cls = RowClass::DisplayTwo, .id = ID_Loudness_OutBar, .viewMask = kMask8, .caption = "",
     .args = {.meter = atEntry(kMeter8, 52, 53)}, .flags = kFollowBypass | kActiveFollowsVisibility},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::clipMode>(
        {.cls = RowClass::Enum, .id = PARAM_bass_clipping_delay_legacy_mode, .viewMask = kMask8,
         .caption = "Legacy mode", .label = "Extra loudness - Legacy mode from hell",
         .args = {.scale = 32, .list = &legacyLoudnessModeOptions}, .flags = kDeprecated,
         .after = builderValue<2>}),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPFM, .viewMask = kMask8, .caption = "FM and HD signals"},
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_OVERSAMPLE, .viewMask = kMask8,
     .caption = "Oversample limiters and clippers"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_COMPOSITE2_MORE, .viewMask = kMask8,
     .caption = "More Composite Clipper settings"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_COMPOSITE2_MORE_CPU, .viewMask = kMask8,
     .caption = "Composite Clipper CPU usage settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_MULTIPATH_STEREO2, .viewMask = kMask8, .caption = "FM signal"},
    {.cls = RowClass::Hr, .id = ID_OPEN_STREAMING_STEREO2, .viewMask = kMask8, .caption = "HD signal"},
    {.cls = RowClass::DisplayText, .id = ID_GOTO_FM_COMPOSITE, .viewMask = kMask8,
     .caption = "More under Broadcasting > FM signal settings",
     .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0}},
    {.cls = RowClass::DisplayText, .id = ID_GOTO_HD, .viewMask = kMask8,
     .caption = "More under Broadcasting > HD signal settings",
     .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0}},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_OPEN_STREAMING, .viewMask = kMask8,
     .caption = "Streaming specific settings"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_OPEN_FM, .viewMask = kMask8,
     .caption = "FM specific settings"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::runAsLimiter>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_run_as_limiter, .viewMask = kMask8,
         .caption = "Limit instead of clip", .label = "Extra loudness - Run as limiter"}),
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_OPEN_LIMIT, .viewMask = kMask8,
     .caption = "Limiter settings"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_OPEN_LIMIT2, .viewMask = kMask8,
     .caption = "Limiter settings"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_OPEN_LIMIT_TIMES, .viewMask = kMask8,
     .caption = "Speeds"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_OPEN_LIMIT_LEVELS, .viewMask = kMask8,
     .caption = "Levels"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_OPEN_LIMIT_DETECT, .viewMask = kMask8,
     .caption = "Detection"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::limitAttackMs>(
        {.cls = RowClass::Float, .id = PARAM_clipper_limit_instead_attack_time_ms, .viewMask = kMask8,
         .caption = "Max limit attack",
         .label = "Extra loudness - Limit instead - Maximum limit attack time",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.2f$ ms"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::limitReleaseMs>(
        {.cls = RowClass::Float, .id = PARAM_clipper_limit_instead_release_time_ms, .viewMask = kMask8,
         .caption = "Max limit release",
         .label = "Extra loudness - Limit instead - Maximum limit release time",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.2f$ ms"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::limitBassDetectHz>(
        {.cls = RowClass::Float, .id = PARAM_clipper_limit_instead_bass_size_hz, .viewMask = kMask8,
         .caption = "Detect bass below", .label = "Extra loudness - Limit instead - Bass max frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::limitBassFadeoutMs>(
        {.cls = RowClass::Float, .id = PARAM_clipper_limit_instead_smooth_to_right_time,
         .viewMask = kMask8, .caption = "Bass detection fadeout",
         .label = "Extra loudness - Limit instead - Bass detection fadeout",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10000, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.2f$ ms"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::limitBassSensitivity>(
        {.cls = RowClass::Float, .id = PARAM_clipper_limit_instead_bass_sensitivity, .viewMask = kMask8,
         .caption = "Bass sensitivity", .label = "Extra loudness - Limit instead - Bass sensitivity",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 100, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.2f"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::limitNoBassRelativeTime>(
        {.cls = RowClass::Float, .id = PARAM_clipper_limit_instead_maximum_relative_time,
         .viewMask = kMask8, .caption = "Relative attack/release times for no bass",
         .label = "Extra loudness - Limit instead - Minimum relative times",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f %%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::limitAttenuation>(
        {.cls = RowClass::FloatDb, .id = PARAM_clipper_limit_instead_attenuation, .viewMask = kMask8,
         .caption = "Attenuate output", .label = "Extra loudness - Limit instead - Attenuation",
         .args = {.decimals = 2, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.2f dB (%.0f%%)"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::limitLegacy>(
        {.cls = RowClass::Bool, .id = PARAM_clipper_limit_instead_legacy, .viewMask = kMask8,
         .caption = "Legacy mode", .label = "Extra loudness - Limit instead - Legacy mode",
         .flags = kDeprecated}),
    {.cls = RowClass::Hr, .id = ID_OPEN_LOUDNESS_DEPRECATED, .viewMask = kMask8,
     .caption = "Miscellaneous settings"},
};

}  // namespace

RowTable advancedClipperRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
