// The "Composite Clipping" page of the FM signal.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::CompositeClipper),
    {.cls = RowClass::Sublevel,
        .id = ID_SUBLEVEL_LOUDNESS_COMPOSITE,
        .viewMask = kMaskSignal,
        .caption = "Composite Clipping",
        .args = {.level = 3, .groupName = "FM transmitter - FM signal - Composite clipping"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_COMPOSITE, .viewMask = kMaskSignal, .caption = "Composite clipping"},
    {.cls = RowClass::Hr,
        .id = ID_OPEN_COMPOSITE_FM,
        .viewMask = kMaskSignal,
        .caption = "Composite clipping"},
    {.cls = RowClass::Bool,
        .id = PARAM_composite_clipper_on,
        .viewMask = kMaskSignal,
        .caption = "Composite clipping",
        .label = "Use composite clipping",
        .key = "COMPOS",
        .args = kSwitchArgs,
        .bound = processorField<&ProcessorFields::compositeClipping>()},
    {.cls = RowClass::DisplayText,
        .id = ID_NEEDS_STEREO_ENCODING,
        .viewMask = kMaskSignal,
        .caption = "Requires stereo encoding",
        .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0}},
    {.cls = RowClass::DisplayText,
        .id = ID_NEEDS_HIGH_SAMPLERATE_OUTPUT_FM,
        .viewMask = kMaskSignal,
        .caption = "Requires high sample rate output",
        .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 0},
        .active = needsHighRateOutput},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::compositeExtraDrive>(
        {.cls = RowClass::FloatDb, .id = PARAM_Loudness_composite, .viewMask = kMaskSignal,
         .caption = "Extra drive", .label = "Compposite clipping - Extra loudness",
         .args = {.decimals = 2, .scale = 2, .reference = 1, .format = "%+.2f dB (%.2fx)"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::cpuLoadTrick>(
        {.cls = RowClass::Bool, .id = PARAM_new_clip_method_mirror_orvo, .viewMask = kMaskSignal,
         .caption = "Orvo's clipper efficiency modification",
         .label = "Extra loudness - Orvo's CPU load trick", .flags = kInactive | kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::clipRepsCompositeAlt>(
        {.cls = RowClass::Int, .id = PARAM_clipper_quality_composite_orvo, .viewMask = kMaskSignal,
         .caption = "Composite clipping Strictness (Orvo) (CPU)",
         .label = "Composite clipping - Extra loudness - Orvo's clipping strictness",
         .args = {.kind = TYPE_INT, .scale = 50, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::compositeUpsampleQuality>(
        {.cls = RowClass::Int, .id = PARAM_clipper_quality_composite_orvo_reps_upsampled,
         .viewMask = kMaskSignal, .caption = "True Peak precision (Orvo) (CPU)",
         .label = "Composite clipping - Extra loudness - Orvo's clipping Upsample quality",
         .args = {.kind = TYPE_INT, .scale = 50, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::clipRepsComposite>(
        {.cls = RowClass::Int, .id = PARAM_clipper_quality_composite, .viewMask = kMaskSignal,
         .caption = "Composite clipping Strictness (CPU)",
         .label = "Composite clipping - Extra loudness - Clipping strictness",
         .args = {.kind = TYPE_INT, .scale = 50, .format = "%d"}, .flags = kInactive | kDeprecated}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::compositeClipDemodulatedPeaks>(
        {.cls = RowClass::Bool, .id = PARAM_composite_clipper_normal_also, .viewMask = kMaskSignal,
         .caption = "Clip demodulated peaks", .label = "Composite clipper - Clip demodulated peaks"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::compositeDemodulatedPeakLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_composite_clipper_normal_also_level,
         .viewMask = kMaskSignal, .caption = "Maximum audio peak levels after demodulation",
         .label = "Compposite clipping - Clip demodulated peaks at",
         .args = {.decimals = 1, .scale = 2, .reference = 1, .displayScale = 100,
                  .format = "%+.1f dB (%.0f %%)"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::compositeLowFrequencies>(
        {.cls = RowClass::Bool, .id = PARAM_composite_low_frequencies_traditional_method,
         .viewMask = kMaskSignal, .caption = "Also composite clip low frequencies (CPU!)",
         .label = "Composite clipping - Not for low frequencies"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::compositeHighFrequencies>(
        {.cls = RowClass::Bool, .id = PARAM_composite_high_frequencies_traditional_method,
         .viewMask = kMaskSignal, .caption = "Also composite clip high frequencies (CPU!)",
         .label = "Composite clipping - Also for high frequencies"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::compositeOversampledPreclip>(
        {.cls = RowClass::Bool, .id = PARAM_preclip_oversample_x16, .viewMask = kMaskSignal,
         .caption = "Oversampled pre-clipping (CPU!)",
         .label = "Composite clipping - Use oversampling during pre-clipping", .flags = kInactive}),
    blockField<&ProcessorSettings::fm, &FmOutputSettings::ssbOn>(
        {.cls = RowClass::Bool, .id = PARAM_composite_ssb_on, .viewMask = kMaskSignal,
         .caption = "Single Side Band (SSB)", .label = "Composite clipping - Single Side Band mode"}),
    blockField<&ProcessorSettings::fm, &FmOutputSettings::ssbMode>(
        {.cls = RowClass::Enum, .id = PARAM_composite_ssb_type, .viewMask = kMaskSignal,
         .caption = "Single sideband", .label = "Composite clipper - Single sideband type",
         .args = {.scale = 16, .list = &compositeSsbTypeOptions}}),
    {.cls = RowClass::Bool,
        .id = PARAM_multipath_clipper_on,
        .viewMask = kMaskSignal,
        .caption = "Multipath clipper",
        .label = "Composite clipping - Multipath clipper",
        .key = "COMPMpOn",
        .flags = kNoSettingsEntry | kNotFromPresets | kInactive},
    {.cls = RowClass::Float,
        .id = PARAM_multipath_clipper,
        .viewMask = kMaskSignal,
        .caption = "Multipath clipper level",
        .label = "Multipath clipper - level",
        .key = "COMPMp",
        .args = {.kind = TYPE_FLOAT,
            .decimals = 0,
            .minimum = 1,
            .maximum = 2,
            .scale = 5,
            .displayScale = 100,
            .format = "%.0f %%"},
        .bound = constant(1),
        .flags = kNoSettingsEntry | kNotFromPresets | kInactive},
    {.cls = RowClass::Hr,
        .id = ID_OPEN_ALLOWQUADRATURE,
        .viewMask = kMaskSignal,
        .caption = "\\\"Rules are made to be broken\\\" - Louder!"},
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::quadratureAllowed>(
        {.cls = RowClass::Bool, .id = PARAM_composite_add_quadrature, .viewMask = kMaskSignal,
         .caption = "L-R asymmetry", .label = "Composite clipping - Allow L-R asymmetry"}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::quadratureExtraSteps>(
        {.cls = RowClass::Int, .id = PARAM_composite_add_quadrature_steps, .viewMask = kMaskSignal,
         .caption = "Extra L-R asymmetry steps (more CPU)",
         .label = "Composite clipping - Allow L-R asymmetry - Extra steps",
         .args = {.kind = TYPE_INT, .scale = 50, .format = "%d"}}),
    blockField<&ProcessorSettings::laneClipper, &ClipperSettings::quadratureClipLevel>(
        {.cls = RowClass::Float, .id = PARAM_composite_add_quadrature_cliplevel, .viewMask = kMaskSignal,
         .caption = "Allow L-R asymmetry",
         .label = "Composite clipping - Allow L-R asymmetry - Maximum level",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 2, .displayScale = 100, .format = "%.0f%%"}}),
    {.cls = RowClass::Hr,
        .id = ID_OPEN_MULTIPATH_STEREO,
        .viewMask = kMaskSignal,
        .caption = "Multipath Stereo Phase Difference Remover"},
    sectionRow(SettingsSection::FmTransmitter),
    {.cls = RowClass::Hr,
        .id = ID_SUBLEVEL_RDS_CURRENTDISPLAY,
        .viewMask = kMaskSignal,
        .caption = "Current data"},
    {.cls = RowClass::Hex,
        .id = OUTPUT_FM_RDS_PI,
        .viewMask = kMaskSignal,
        .caption = "Current PI code",
        .args = {.decimals = 4, .format = "%llX", .style = 5},
        .flags = kNotEditable | kNoSettingsEntry},
    {.cls = RowClass::String,
        .id = OUTPUT_FM_RDS_PS,
        .viewMask = kMaskSignal,
        .caption = "Current PS text",
        .args = {.format = "%s", .maxLength = 8},
        .flags = kNotEditable | kNoSettingsEntry | kInactive},
    {.cls = RowClass::String,
        .id = OUTPUT_FM_RDS_RT,
        .viewMask = kMaskSignal,
        .caption = "Current RadioText",
        .args = {.maxLength = 64},
        .flags = kNotEditable | kNoSettingsEntry | kInactive},
    {.cls = RowClass::String,
        .id = OUTPUT_FM_RDS_CLOCKTIME,
        .viewMask = kMaskSignal,
        .caption = "Latest ClockTime",
        .args = {.maxLength = 65},
        .flags = kNotEditable | kNoSettingsEntry},
};

}  // namespace

RowTable compositeClippingRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
