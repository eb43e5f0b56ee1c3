// The "Broadcasting" top page, the "FM signal settings" and "FM signal" menus
// and the "Pilot and RDS" page: the FM levels, pre-emphasis, the pilot and the
// RDS carrier.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

// The RDS display shows the generator's texts on air.
const void* rdsDisplaySource(const RowContext& c)
{
    return c.sources.rdsGenerator;
}
// The RF display shows the display history's mask analyser.
const void* rfDisplaySource(const RowContext& c)
{
    return c.sources.displayHistory != nullptr ? c.sources.displayHistory->rfMask() : nullptr;
}
// "Pre-emphasis: 50 µs" from the pre-emphasis row's current option.
const char* preemphasisText(const RowContext& c)
{
    const int32_t value = static_cast<int32_t>(valueOf(c, PARAM_FM_PreemphasisTime));
    const char* shown = "";
    for (int i = 0; i < preemphasisTimeOptions.count(); ++i) {
        const OptionItem* item = preemphasisTimeOptions.item(i);
        if (item->value == value)
            shown = item->displayText();
    }
    return c.parSet.formatString("Pre-emphasis: %s", shown);
}
// Meter arguments (style, range, offset, grid, sub-step, bytes, colour).
constexpr MeterArgs kMeter1 = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .byteA = 0,
                               .byteB = 0, .colour = 13, .value64 = 0, .intValue = -1, .byteC = 0};

constexpr ParameterRow kRows[] = {
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_SIGNAL, .viewMask = kMaskSignal, .caption = "Broadcasting",
     .args = {.level = 0, .groupName = "Broadcasting"}},
    sectionRow(SettingsSection::FmTransmitter),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_FM, .viewMask = kMaskSignal,
     .caption = "FM signal settings", .args = {.level = 1, .groupName = "FM transmitter"},
     .active = fmModeActive},
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_FM_SIGNAL, .viewMask = kMaskSignal, .caption = "FM signal",
     .args = {.level = 2, .groupName = "FM transmitter - FM signal"}},
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_FM_SIGNAL_LEVELS, .viewMask = kMaskSignal,
     .caption = "Pilot and RDS",
     .args = {.level = 3, .groupName = "FM transmitter - FM signal - pilot and RDS"}},
    sectionRow(SettingsSection::StreamingDabHd),
    {.cls = RowClass::Bool, .id = PARAM_SpikeProtection_preemphasize_on_FM, .viewMask = kMaskSignal,
     .caption = "Extra FM pre/de-emphasis (bad!)", .label = "Enabled FM", .key = "LoEnabFM",
     .bound = processorField<&ProcessorFields::lossyEmphasisFmOn>()},
    {.cls = RowClass::Float, .id = PARAM_SpikeProtection_preemphasize_emphasis_FM, .viewMask = kMaskSignal,
     .caption = "Pre-emphasis time", .label = "Spike Protation pre-emphasis time FM", .key = "LoTimeFM",
     .args = {.kind = TYPE_FLOAT, .decimals = 1, .minimum = 0, .maximum = 40, .scale = 100,
              .format = "%.1f µs"}, .bound = processorField<&ProcessorFields::lossyEmphasisFmTau>()},
    sectionRow(SettingsSection::FmTransmitter),
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_MAIN, .viewMask = kMaskSignal, .caption = "Main"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_AUDIO, .viewMask = kMaskSignal, .caption = "Audio settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_EXTRA_AUDIO, .viewMask = kMaskSignal,
     .caption = "More audio settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_STEREO, .viewMask = kMaskSignal, .caption = "Encode stereo"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_STEREO_CARRIER, .viewMask = kMaskSignal,
     .caption = "Stereo carrier settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_EXTRA_STEREO, .viewMask = kMaskSignal,
     .caption = "More stereo coder settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_RDS, .viewMask = kMaskSignal, .caption = "RDS carrier settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_RDS2, .viewMask = kMaskSignal, .caption = "RDS2 carrier settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_RDS2_LOGO, .viewMask = kMaskSignal, .caption = "Station logo"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM_EXTRA_RDS, .viewMask = kMaskSignal,
     .caption = "More carrier settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_FM, .viewMask = kMaskSignal, .caption = "General"},
    blockField<&ProcessorSettings::fm, &FmOutputSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_FM_Enabled, .viewMask = kMaskSignal, .caption = "Enabled",
         .label = "Enabled", .args = kSwitchArgs}),
    blockField<&ProcessorSettings::bandpass, &BandpassSettings::filter, 0, &BandLimits::secondLowPassOn>(
        {.cls = RowClass::Bool, .id = PARAM_FM_LowpassFilterFrequency_Enabled, .viewMask = kMaskSignal,
         .caption = "Lowpass", .label = "FM lowpass enabled"}),
    blockField<&ProcessorSettings::bandpass, &BandpassSettings::filter, 0, &BandLimits::secondLowPassHz>(
        {.cls = RowClass::Float, .id = PARAM_FM_LowpassFilterFrequency, .viewMask = kMaskSignal,
         .caption = "Lowpass filter", .label = "FM lowpass frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 3840000, .format = "%.0f Hz"}}),
    sectionRow(SettingsSection::CompositeClipper),
    instanceField<&ProcessorSettings::stereo, 2, &StereoProcessorSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_MultipathStereo_on, .viewMask = kMaskSignal,
         .caption = "Mono reception compatibility", .label = "Multipath Stereo Enabled", .key = "MPImagEn"}),
    instanceField<&ProcessorSettings::stereo, 2, &StereoProcessorSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_MultipathStereo_diff, .viewMask = kMaskSignal,
         .caption = "Multipath Stereo Difference", .label = "Multipath Stereo Difference",
         .key = "MPImDiff", .flags = kActiveFollowsVisibility}),
    instanceField<&ProcessorSettings::stereo, 2, &StereoProcessorSettings::rampStartFrequency>(
        {.cls = RowClass::Float, .id = PARAM_MultipathStereo_Filter1, .viewMask = kMaskSignal,
         .caption = "Normal phase difference below", .label = "Normal phase difference below",
         .key = "MpImagF1",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 3840000, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereo, 2, &StereoProcessorSettings::rampEndFrequency>(
        {.cls = RowClass::Float, .id = PARAM_MultipathStereo_Filter2, .viewMask = kMaskSignal,
         .caption = "No phase difference above", .label = "No phase difference above", .key = "MpImagF2",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 3840000, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereo, 2, &StereoProcessorSettings::maxAngle>(
        {.cls = RowClass::Float, .id = PARAM_MultipathStereo_MaxAngle, .viewMask = kMaskSignal,
         .caption = "Limit phase difference", .label = "Limit angle", .key = "MpImagMA",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInDegrees,
                  .format = "%+4.f deg"}}),
    instanceField<&ProcessorSettings::stereo, 2, &StereoProcessorSettings::centerBass>(
        {.cls = RowClass::Bool, .id = PARAM_MultipathStereo_StereoCenterBass, .viewMask = kMaskSignal,
         .caption = "Center bass", .label = "Mono bass", .key = "MpImCBas"}),
    instanceField<&ProcessorSettings::stereo, 2, &StereoProcessorSettings::centerBassFrequency>(
        {.cls = RowClass::Float, .id = PARAM_MultipathStereo_StereoCenterBass_Freq,
         .viewMask = kMaskSignal, .caption = "Up to", .label = "Mono bass upto frequency",
         .key = "MpImBasF",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1000, .format = "%.0f Hz"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_MULTIPATH_STEREO2_MORE, .viewMask = kMaskSignal,
     .caption = "Mono reception compatibility settings", .active = switchedOn<PARAM_MultipathStereo_on>},
    {.cls = RowClass::Hr, .id = ID_OPEN_MULTIPATH_STEREO2_MORE_ALWAYS, .viewMask = kMaskSignal,
     .caption = "Mono reception compatibility settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_MULTIPATH_STEREO2_MORE_BASS, .viewMask = kMaskSignal,
     .caption = "Center bass settings", .active = switchedOn<PARAM_MultipathStereo_StereoCenterBass>},
    {.cls = RowClass::Hr, .id = ID_OPEN_MULTIPATH_STEREO2_MORE_BASS_ALWAYS, .viewMask = kMaskSignal,
     .caption = "Center bass settings"},
    sectionRow(SettingsSection::FmTransmitter),
    {.cls = RowClass::Hr, .id = ID_OPEN_FMPREEMP, .viewMask = kMaskSignal, .caption = "Pre-emp"},
    blockField<&ProcessorSettings::fm, &FmOutputSettings::preemphasisOn>(
        {.cls = RowClass::Bool, .id = PARAM_FM_PreemphasisEnabled, .viewMask = kMaskSignal,
         .caption = "Pre-emphasis", .label = "Pre-emphasize"}),
    blockField<&ProcessorSettings::outputEmphasis, &EmphasisSettings::mode>(
        {.cls = RowClass::Enum, .id = PARAM_FM_PreemphasisTime, .viewMask = kMaskSignal,
         .caption = "Pre-emphasis", .label = "Pre-emphasis time",
         .args = {.scale = 1, .list = &preemphasisTimeOptions}}),
    blockField<&ProcessorSettings::fm, &FmOutputSettings::preemphasizedOutput>(
        {.cls = RowClass::Bool, .id = PARAM_FM_PreemphasizeOutput, .viewMask = kMaskSignal,
         .caption = "Pre-emphasize output", .label = "Output is pre-emphasized",
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::DisplayText, .id = PARAM_FM_PreemphasisTime_Mini, .viewMask = kMaskSignal,
     .caption = "%s", .args = {.kind = TYPE_DISPLAYTEXT, .maxLength = 64},
     .bound = computedText(&preemphasisText), .flags = kActiveFollowsVisibility},
    blockField<&ProcessorSettings::fm, &FmOutputSettings::deemphasisOn>(
        {.cls = RowClass::Bool, .id = PARAM_FM_NonLinearDeemphasis, .viewMask = kMaskSignal,
         .caption = "Non-phase linear deemphasis", .label = "Non-phase linear de-emphasis",
         .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Hr, .id = ID_OPEN_RF1, .viewMask = kMaskSignal, .caption = "RF spectrum analyzer"},
    {.cls = RowClass::Rf, .id = OUTPUT_FM_RF, .viewMask = kMaskSignal, .args = {.object = &rfDisplaySource},
     .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMSTEREO, .viewMask = kMaskSignal, .caption = "Stereo"},
    blockField<&ProcessorSettings::fm, &FmOutputSettings::stereoEncoder>(
        {.cls = RowClass::Bool, .id = PARAM_FM_StereoEncoder, .viewMask = kMaskSignal,
         .caption = "Encode Stereo", .label = "Stereo encoder enabled"}),
    blockField<&ProcessorSettings::fm, &FmOutputSettings::pilotLevel>(
        {.cls = RowClass::Float, .id = PARAM_FM_PilotVolume, .viewMask = kMaskSignal,
         .caption = "Pilot injection level", .label = "Pilot signal volume",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 100, .format = "%.1f%%"}}),
    blockField<&ProcessorSettings::fm, &FmOutputSettings::stereoPilot>(
        {.cls = RowClass::Bool, .id = PARAM_FM_StereoEncoder_Polar, .viewMask = kMaskSignal,
         .caption = "Polar stereo (Eastern Europe OIRT band stations, 64-73 MHz)", .label = "Polar stereo"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_FMRDS1, .viewMask = kMaskSignal, .caption = "RDS"},
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_OVERRIDE_RDS_SETTINGS, .viewMask = kMaskSignal,
     .caption = "Encode RDS"},
    blockField<&ProcessorSettings::fm, &FmOutputSettings::rdsEncoder>(
        {.cls = RowClass::Bool, .id = PARAM_FM_RdsEncoder, .viewMask = kMaskSignal, .caption = "Encode RDS",
         .label = "RDS encoder enabled"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_RDS_OVERRIDE_RDS2_SETTINGS, .viewMask = kMaskSignal,
     .caption = "Encode RDS2"},
    blockField<&ProcessorSettings::fm, &FmOutputSettings::rdsLevel>(
        {.cls = RowClass::Float, .id = PARAM_FM_RdsVolume, .viewMask = kMaskSignal,
         .caption = "RDS injection level", .label = "RDS signal volume",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .format = "%.1f%%"}}),
    blockField<&ProcessorSettings::fm, &FmOutputSettings::rds2Encoder>(
        {.cls = RowClass::Bool, .id = PARAM_FM_Rds2Encoder, .viewMask = kMaskSignal, .caption = "Encode RDS2",
         .label = "RDS2 encoder enabled"}),
    blockField<&ProcessorSettings::fm, &FmOutputSettings::rds2Level>(
        {.cls = RowClass::Float, .id = PARAM_FM_Rds2Volume, .viewMask = kMaskSignal,
         .caption = "RDS2 injection level", .label = "RDS2 signal volume",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 100, .format = "%.1f%%"}}),
    {.cls = RowClass::Enum, .id = PARAM_FM_Rds2LogoType, .viewMask = kMaskSignal, .caption = "RDS2 Logo type",
     .label = "RDS2 logo type", .key = "FmRd2LoT", .args = {.scale = 256, .list = &rds2LogoTypeOptions}},
    {.cls = RowClass::String, .id = PARAM_FM_Rds2LogoFile, .viewMask = kMaskSignal,
     .caption = "RDS2 Logo file (.png or .jpg)", .label = "RDS2 logo file", .key = "FmRd2LoF",
     .args = {.format = "%s", .maxLength = 256}},
    {.cls = RowClass::DisplayText, .id = ID_FM_Rds2LogoStatus, .viewMask = kMaskSignal,
     .caption = "RDS2 status", .args = {.kind = TYPE_DISPLAYTEXT, .format = "%s", .maxLength = 64},
     .flags = kActiveFollowsVisibility},
    blockField<&ProcessorSettings::fm, &FmOutputSettings::rdsQuadrature>(
        {.cls = RowClass::Bool, .id = PARAM_FM_RdsEncoderQuadrature, .viewMask = kMaskSignal,
         .caption = "Use quadrature mode for slightly more audio loudness",
         .label = "RDS encoder quadrature mode"}),
    {.cls = RowClass::Hr, .id = ID_OPEN_FMDRIVE, .viewMask = kMaskSignal, .caption = "Drive"},
    {.cls = RowClass::Float, .id = PARAM_FM_overdrive_volume, .viewMask = kMaskSignal,
     .caption = "FM composite limiter overdrive", .label = "FM overdrive volume", .key = "FmOverdr",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 1, .maximum = 1.2, .scale = 10,
              .displayScale = kShownInPercent, .format = "%.0f%%"}, .bound = constant(1),
     .flags = kDeprecated},
    {.cls = RowClass::DisplayOne, .id = ID_OVERDRIVE_bar, .viewMask = kMaskSignal,
     .args = {.meter = atEntry(kMeter1, 100)}, .flags = kFollowBypass},
    {.cls = RowClass::Enum, .id = PARAM_FM_MPX_oversampling, .viewMask = kMaskSignal,
     .caption = "MPX Oversampling mode", .label = "MPX Oversampling mode", .key = "FmMpxOv",
     .args = {.scale = 10, .list = &mpxOversamplingOptions}, .bound = constant(2), .flags = kNoSettingsEntry},
    {.cls = RowClass::Hr, .id = ID_OPEN_FMOUTPUT, .viewMask = kMaskSignal, .caption = "Output signal"},
    {.cls = RowClass::Bool, .id = PARAM_always_encode_for_high_sample_rate, .viewMask = kMaskSignal,
     .caption = "Force generate Composite even if no output (for testing only, not saved)",
     .label = "Calculate FM signal even if no FM high samplerate output is generated", .key = "FmAlways",
     .flags = kNoSettingsEntry | kNotFromPresets | kInactive},
    {.cls = RowClass::Mpx, .id = OUTPUT_FM_MPX, .viewMask = kMaskSignal,
     .args = {.ring = WaveSource::MpxWave, .graphInt = 62000, .graphInt2 = 1},
     .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Rds, .id = OUTPUT_FM_RDS_BOTH, .viewMask = kMaskSignal,
     .args = {.object = &rdsDisplaySource, .graphInt = 2}},
};

}  // namespace

RowTable pilotAndRdsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
