// The "HD signal settings" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::ClipperCommon),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_HD, .viewMask = kMaskSignal,
     .caption = "HD signal settings", .args = {.level = 1, .groupName = "HD Signal"}},
    {.cls = RowClass::DisplayText, .id = ID_NO_HD_MESSAGE, .viewMask = kMaskSignal,
     .caption = "Not currently outputting HD/Normal signal",
     .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0}},
    {.cls = RowClass::Bool, .id = PARAM_MAIN_loudness_oversampling_on, .viewMask = kMaskSignal,
     .caption = "Oversampled limiting and clipping", .label = "Oversample limiters", .key = "OvEnab",
     .bound = processorField<&ProcessorFields::limiterOversampling>()},
    sectionRow(SettingsSection::ClipperLossy),
    {.cls = RowClass::Bool, .id = PARAM_SpikeProtection_preemphasize_on, .viewMask = kMaskSignal,
     .caption = "Pre-emphasized clipping/limiting (MP3/AAC/OGG/...)", .label = "Enabled", .key = "LoEnab",
     .bound = processorField<&ProcessorFields::lossyEmphasisOn>()},
    {.cls = RowClass::Float, .id = PARAM_SpikeProtection_preemphasize_emphasis, .viewMask = kMaskSignal,
     .caption = "Pre-emphasized clipping/limiting to reduce codec overshoots",
     .label = "Spike Protation pre-emphasis time", .key = "LoTime",
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0, .maximum = 30, .scale = 100,
              .format = "%.1f µs"}, .bound = processorField<&ProcessorFields::lossyEmphasisTau>()},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::optimizeForLossyCodec>(
        {.cls = RowClass::Bool, .id = PARAM_override_optimize_for_lossy_codec, .viewMask = kMaskSignal,
         .caption = "Optimize audio for lossy compression (clean)",
         .label = "Optimize clipper for lossy compression"}),
    sectionRow(SettingsSection::ClipperCommon),
    instanceField<&ProcessorSettings::stereo, 3, &StereoProcessorSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_StreamingStereo_on, .viewMask = kMaskSignal,
         .caption = "Reduce parts of the stereo to help low bitrate codecs",
         .label = "Stream - Streaming Stereo Enabled", .key = "STImagEn"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_STREAMING_STEREO2_MORE, .viewMask = kMaskSignal,
     .caption = "Stereo reduction for streaming settings", .active = switchedOn<PARAM_StreamingStereo_on>},
    {.cls = RowClass::Hr, .id = ID_OPEN_STREAMING_STEREO2_MORE_ALWAYS, .viewMask = kMaskSignal,
     .caption = "Stereo reduction for streaming settings"},
    instanceField<&ProcessorSettings::stereo, 3, &StereoProcessorSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_StreamingStereo_diff, .viewMask = kMaskSignal,
         .caption = "Streaming Stereo Difference", .label = "Stream - Streaming Stereo Difference",
         .key = "STImDiff", .flags = kActiveFollowsVisibility}),
    instanceField<&ProcessorSettings::stereo, 3, &StereoProcessorSettings::rampStartFrequency>(
        {.cls = RowClass::Float, .id = PARAM_StreamingStereo_Filter1, .viewMask = kMaskSignal,
         .caption = "Normal stereo below", .label = "Stream - Normal phase difference below",
         .key = "STImagF1",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 3840000, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereo, 3, &StereoProcessorSettings::rampEndFrequency>(
        {.cls = RowClass::Float, .id = PARAM_StreamingStereo_Filter2, .viewMask = kMaskSignal,
         .caption = "Minimum stereo above", .label = "Stream - No phase difference above",
         .key = "STImagF2",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 3840000, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereo, 3, &StereoProcessorSettings::phaseMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_StreamingStereo_MultPhase, .viewMask = kMaskSignal,
         .caption = "Reduce stereo phase differences to",
         .label = "Stream - Reduce stereo phase differences to", .key = "STImagMP",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%.0f %%"}}),
    instanceField<&ProcessorSettings::stereo, 3, &StereoProcessorSettings::separationMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_StreamingStereo_MultSeparation, .viewMask = kMaskSignal,
         .caption = "Reduce stereo separation to", .label = "Stream - Reduce stereo to", .key = "STImagMS",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%.0f %%"}}),
    instanceField<&ProcessorSettings::stereo, 3, &StereoProcessorSettings::maxAngle>(
        {.cls = RowClass::Float, .id = PARAM_StreamingStereo_MaxAngle, .viewMask = kMaskSignal,
         .caption = "Limit phase difference", .label = "Stream - Limit angle", .key = "STImagMA",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInDegrees,
                  .format = "%+4.f deg"}}),
    instanceField<&ProcessorSettings::stereo, 3, &StereoProcessorSettings::centerBass>(
        {.cls = RowClass::Bool, .id = PARAM_StreamingStereo_StereoCenterBass, .viewMask = kMaskSignal,
         .caption = "Center bass", .label = "Stream - Mono bass", .key = "STImCBas"}),
    instanceField<&ProcessorSettings::stereo, 3, &StereoProcessorSettings::centerBassFrequency>(
        {.cls = RowClass::Float, .id = PARAM_StreamingStereo_StereoCenterBass_Freq,
         .viewMask = kMaskSignal, .caption = "Up to", .label = "Stream - Mono bass upto frequency",
         .key = "STImBasF",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .format = "%.0f Hz"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_STREAMING_STEREO2_MORE_BASS, .viewMask = kMaskSignal,
     .caption = "Center bass settings", .active = switchedOn<PARAM_StreamingStereo_StereoCenterBass>},
    {.cls = RowClass::Hr, .id = ID_OPEN_STREAMING_STEREO2_MORE_BASS_ALWAYS, .viewMask = kMaskSignal,
     .caption = "Center bass settings"},
    sectionRow(SettingsSection::Hd),
    {.cls = RowClass::Bool, .id = PARAM_StreamingOutput_HD_deemphasize_on, .viewMask = kMaskSignal,
     .caption = "Reduce brightness", .label = "De-emhpasize stream", .key = "StAtHDEn"},
    {.cls = RowClass::Float, .id = PARAM_StreamingOutput_HD_deemphasize_emphasis, .viewMask = kMaskSignal,
     .caption = "Reduce brightness (de-emphasis)", .label = "De-emhpasize stream time", .key = "StAtHDTi",
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0, .maximum = 25, .scale = 100,
              .format = "%.1f µs"}},
    sectionRow(SettingsSection::Watermarking),
};

}  // namespace

RowTable hdSignalRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
