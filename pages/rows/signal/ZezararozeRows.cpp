// The "Zezararoze" page of the FM signal.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::FmTransmitter),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_LOUDNESS_TREVIK2, .viewMask = kMaskSignal,
     .caption = "Zezararoze", .args = {.level = 3, .groupName = "FM transmitter - FM signal - Zezararoze"}},
    sectionRow(SettingsSection::FmTransmitterCommon),
    {.cls = RowClass::Bool, .id = PARAM_clipper_zezararoze, .viewMask = kMaskSignal,
     .caption = "RF bandwidth limiter (ITU-R SM.1268, Zezararoze)",
     .label = "Extra loudness - Zezararoze enabled", .key = "LdTrevik", .args = kSwitchArgs,
     .bound = processorField<&ProcessorFields::rfLimiter>()},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_TREVIK2_MORE, .viewMask = kMaskSignal,
     .caption = "Zezararoze settings", .active = switchedOn<PARAM_clipper_zezararoze>},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_TREVIK2_MORE_ALWAYS, .viewMask = kMaskSignal,
     .caption = "Zezararoze settings"},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_TREVIK2_MORE_CPU, .viewMask = kMaskSignal,
     .caption = "Zezararoze CPU usage settings", .active = switchedOn<PARAM_clipper_zezararoze>},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_TREVIK3_MORE, .viewMask = kMaskSignal,
     .caption = "Experimental settings", .active = switchedOn<PARAM_clipper_zezararoze>},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_LOUDNESS_TREVIK3_MORE_ALWAYS, .viewMask = kMaskSignal,
     .caption = "Experimental settings"},
    {.cls = RowClass::Bool, .id = PARAM_force_zezararoze_even_if_no_composite_bad, .viewMask = kMaskSignal,
     .caption = "Force Zezararoze even if not using Composite Clipping (bad for audio)",
     .label = "Extra loudness - Zezararoze enabled even if not using composite clipping", .key = "LdTrvkFo",
     .flags = kInactive | kDeprecated},
    {.cls = RowClass::FloatDb, .id = PARAM_clipper_zezararoze_loosen, .viewMask = kMaskSignal,
     .caption = "Allow overshoots", .label = "Extra loudness - Zezararoze - Allow some overshoots",
     .key = "TrvkLoos",
     .args = {.decimals = 1, .minimum = 1, .maximum = 2, .scale = 10, .reference = 1, .format = "%.1f dB"},
     .bound = constant(1), .flags = kNoSettingsEntry},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::rfMaskShiftDb>(
        {.cls = RowClass::Float, .id = PARAM_trevik_move_mask_up, .viewMask = kMaskSignal,
         .caption = "Maximum RF bandwidth (< 0 reduces stereo, > 0 breaks compliance)",
         .label = "Extra loudness - Zezararoze - Move mask",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 32, .format = "%.1f dB"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::rfMaskAudioQuality>(
        {.cls = RowClass::Int, .id = PARAM_trevik_audioquality, .viewMask = kMaskSignal,
         .caption = "Strictness (CPU)", .label = "Extra loudness - Zezararoze - CPU - audio quality",
         .args = {.kind = TYPE_INT, .scale = 10, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::analysisFractionLimit>(
        {.cls = RowClass::Float, .id = PARAM_trevik_UseArea, .viewMask = kMaskSignal,
         .caption = "Use area (CPU)", .label = "Extra loudness - Zezararoze - CPU - use area",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::rfMaskLegacyMode>(
        {.cls = RowClass::Bool, .id = PARAM_zezararoze_before902_legacy_mode, .viewMask = kMaskSignal,
         .caption = "Legacy mode (bad, lower CPU)",
         .label = "Extra loudness - Zezararoze - Legacy mode (bad)", .flags = kInactive | kDeprecated,
         .after = builderValue<1>}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::strictPostFilter>(
        {.cls = RowClass::Bool, .id = PARAM_zezararoze_final_strict_filter, .viewMask = kMaskSignal,
         .caption = "Strict post filter (CPU)",
         .label = "Extra loudness - Zezararoze - Strict post filter"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::sidesLevelDb>(
        {.cls = RowClass::Float, .id = PARAM_trevik_sides_level, .viewMask = kMaskSignal,
         .caption = "Sides level", .label = "Extra loudness - Zezararoze - Sides level",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 50, .format = "%.1f dB"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::improvedGaussian>(
        {.cls = RowClass::Bool, .id = PARAM_trevik_alternative_mode_protection, .viewMask = kMaskSignal,
         .caption = "Improved Gaussian formula",
         .label = "Extra loudness - Zezararoze - Improved Gaussian mode", .after = builderValue<0>}),
    sectionRow(SettingsSection::FmTransmitterBs412),
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPTREVIK2, .viewMask = kMaskSignal,
     .caption = "FM reception optimization: RF bandwidth limiting"},
    {.cls = RowClass::Hr, .id = ID_OPEN_CLIPTREVIK2_FM, .viewMask = kMaskSignal,
     .caption = "FM reception optimization: RF bandwidth limiting"},
    {.cls = RowClass::DisplayText, .id = ID_NEEDS_COMPOSITE_CLIPPER, .viewMask = kMaskSignal,
     .caption = "Requires composite clipper", .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0},
     .flags = kInactive},
    {.cls = RowClass::DisplayText, .id = ID_NEEDS_COMPOSITE_CLIPPER_FM, .viewMask = kMaskSignal,
     .caption = "Requires composite clipper", .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0},
     .flags = kInactive},
};

}  // namespace

RowTable zezararozeRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
