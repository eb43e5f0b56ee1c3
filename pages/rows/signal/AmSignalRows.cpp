// The "AM signal settings" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/signal/SignalRowKit.h"

namespace velorin {

namespace {

using namespace signal_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::AmTransmitter),
    sectionRow(SettingsSection::AmTransmitter),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_AM, .viewMask = kMaskSignal,
     .caption = "AM signal settings", .args = {.level = 1, .groupName = "AM transmitter"},
     .active = fmModeActive},
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_AM, .viewMask = kMaskSignal, .caption = "Main"},
    {.cls = RowClass::Bool, .id = PARAM_AM_Enabled, .viewMask = kMaskSignal, .caption = "AM signal",
     .label = "AM Enabled", .key = "AmOn", .args = kSwitchArgs,
     .bound = processorField<&ProcessorFields::amSignal>()},
    blockField<&ProcessorSettings::bandpass, &BandpassSettings::filter, 0, &BandLimits::thirdLowPassOn>(
        {.cls = RowClass::Bool, .id = PARAM_AM_LowpassFilterFrequency_Enabled, .viewMask = kMaskSignal,
         .caption = "Lowpass", .label = "AM lowpass enabled"}),
    blockField<&ProcessorSettings::bandpass, &BandpassSettings::filter, 0, &BandLimits::thirdLowPassHz>(
        {.cls = RowClass::Float, .id = PARAM_AM_LowpassFilterFrequency, .viewMask = kMaskSignal,
         .caption = "Lowpass filter", .label = "AM lowpass frequency",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 3840000, .format = "%.0f Hz"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_AM3, .viewMask = kMaskSignal, .caption = "AM Pre-emphasis"},
    {.cls = RowClass::Bool, .id = PARAM_AM_Preemphasis, .viewMask = kMaskSignal,
     .caption = "NRSC Modified 75 µs AM Standard Preemphasis (US)", .label = "AM modified 75us Pre-emphasis",
     .key = "AmPreemp", .bound = processorField<&ProcessorFields::amPreemphasis>()},
    {.cls = RowClass::Bool, .id = PARAM_AM_Preemphasize_output, .viewMask = kMaskSignal,
     .caption = "Pre-emphasize output", .label = "Pre-emphasized AM output", .key = "AmPreOut",
     .bound = processorField<&ProcessorFields::amPreemphasizeOutput>(),
     .active = switchedOn<PARAM_AM_Preemphasis>},
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_AM4, .viewMask = kMaskSignal, .caption = "AM Stereo"},
    {.cls = RowClass::Bool, .id = PARAM_AM_Downmix, .viewMask = kMaskSignal, .caption = "AM Downmix to mono",
     .label = "AM mono output", .key = "AmMono", .bound = processorField<&ProcessorFields::amDownmix>()},
    {.cls = RowClass::Bool, .id = PARAM_AM_Stereo, .viewMask = kMaskSignal,
     .caption = "AM Stereo (C-QUAM) clipping/limiting", .label = "AM Stereo C-QUAM", .key = "AmStQUAM",
     .bound = processorField<&ProcessorFields::amStereo>()},
    {.cls = RowClass::Hr, .id = ID_OPEN_GENCOM_AM2, .viewMask = kMaskSignal, .caption = "AM asymmetry"},
    {.cls = RowClass::Bool, .id = PARAM_AM_AsymmetryEnabled, .viewMask = kMaskSignal,
     .caption = "AM asymmetric limiting and clipping", .label = "Asymmetry Enabled", .key = "AmAsymOn",
     .bound = processorField<&ProcessorFields::amAsymmetry>()},
    {.cls = RowClass::Enum, .id = PARAM_AM_AsymmetryDirection, .viewMask = kMaskSignal,
     .caption = "Allow bigger peaks to", .label = "Asymmetry Direction", .key = "AmAsymDr",
     .args = {.scale = 2, .list = &amAsymmetryDirectionOptions},
     .bound = processorField<&ProcessorFields::amAsymmetryDirection>(),
     .active = switchedOn<PARAM_AM_AsymmetryEnabled>},
    {.cls = RowClass::Float, .id = PARAM_AM_AsymmetryStrength, .viewMask = kMaskSignal,
     .caption = "Asymmetry Strength", .label = "Asymmetry Strength", .key = "AmAsymSt",
     .args = {.kind = TYPE_FLOAT, .decimals = 0, .minimum = 1, .maximum = 2, .scale = 3,
              .displayScale = kShownInPercent, .format = "%.0f %%"},
     .bound = processorField<&ProcessorFields::amAsymmetryStrength>()},
    {.cls = RowClass::FloatDb, .id = PARAM_AM_AsymmetryHeadroom, .viewMask = kMaskSignal,
     .caption = "Volume reduction for asymmetry headroom", .label = "Volume reduction for asymmetry headroom",
     .key = "AmAsymHd",
     .args = {.decimals = 1, .minimum = 0.5, .maximum = 1, .scale = 1, .reference = 1,
              .displayScale = kShownInPercent, .format = "%+.1f dB (%.0f%%)"},
     .bound = processorField<&ProcessorFields::amAsymmetryHeadroom>(),
     .active = switchedOn<PARAM_AM_AsymmetryEnabled>, .flags = kDeprecated},
    {.cls = RowClass::Bool, .id = PARAM_AM_Asymmetry_AlsoForFM, .viewMask = kMaskSignal,
     .caption = "Use asymmetry settings also for FM (Experimental)", .label = "Asymmetry also for FM",
     .key = "AmAsymFM", .flags = kNoSettingsEntry | kNotFromPresets | kInactive},
    {.cls = RowClass::Hr, .id = ID_OPEN_AMBRIGHTNESS, .viewMask = kMaskSignal,
     .caption = "AM Brilliance (affects ALL outputs)"},
    {.cls = RowClass::Hr, .id = ID_AMBRIGHTNESS_MAIN, .viewMask = kMaskSignal, .caption = "AM Brilliance"},
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_AMBRIGHTNESS_on, .viewMask = kMaskSignal, .caption = "AM Brilliance",
         .label = "AM Brilliance On", .key = "ABOn", .args = kSwitchArgs}),
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_AMBRIGHTNESS_diff, .viewMask = kMaskSignal, .caption = "Difference",
         .label = "AM Brilliance Difference", .key = "ABDiff", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_AMBRIGHTNESS_hear, .viewMask = kMaskSignal, .caption = "Hear",
     .label = "AM Brilliance Hear", .key = "ABHear"},
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::effectStrength>(
        {.cls = RowClass::FloatDb, .id = PARAM_AMBRIGHTNESS_effectStrength, .viewMask = kMaskSignal,
         .caption = "Effect strength", .label = "AM Brilliance Effect strength", .key = "ABStre",
         .args = {.decimals = 1, .scale = 64, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB (%.0f %%)"}}),
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::filterStrength>(
        {.cls = RowClass::Float, .id = PARAM_AMBRIGHTNESS_filterStrength, .viewMask = kMaskSignal,
         .caption = "Prevent boosting already audible sounds", .label = "AM Brilliance Filter strength",
         .key = "ABFStre",
         .args = {.kind = TYPE_FLOAT, .decimals = -1, .scale = 1, .displayScale = kShownInPercent,
                  .format = "(%.0f %%)"}}),
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::filterLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_AMBRIGHTNESS_filterLevel, .viewMask = kMaskSignal,
         .caption = "Tone filter level", .label = "AM Brilliance Tone filter level", .key = "ABFilt",
         .args = {.decimals = 2, .scale = 64, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%.1f dB (%.0f %%)"}}),
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::hpfStartHz>(
        {.cls = RowClass::Float, .id = PARAM_AMBRIGHTNESS_hpf_start_freq, .viewMask = kMaskSignal,
         .caption = "No effect below", .label = "AM Brilliance HPF start frequency", .key = "ABStaFrq",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::hpfEndHz>(
        {.cls = RowClass::Float, .id = PARAM_AMBRIGHTNESS_hpf_end_freq, .viewMask = kMaskSignal,
         .caption = "Full effect above", .label = "AM Brilliance HPF end frequency", .key = "ABEndFrq",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::stopAboveHz>(
        {.cls = RowClass::Float, .id = PARAM_AMBRIGHTNESS_top_stop_freq, .viewMask = kMaskSignal,
         .caption = "No brilliance above", .label = "AM Brilliance stop above frequency",
         .key = "ABLpfFrq",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::measureStartHz>(
        {.cls = RowClass::Float, .id = PARAM_AMBRIGHTNESS_measure_start_freq, .viewMask = kMaskSignal,
         .caption = "Measure highs from", .label = "AM Brilliance Measure start frequency",
         .key = "ABMStFrq",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .format = "%.0f Hz"}}),
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::measureEndHz>(
        {.cls = RowClass::Float, .id = PARAM_AMBRIGHTNESS_measure_end_freq, .viewMask = kMaskSignal,
         .caption = "Measure highs up to", .label = "AM Brilliance Measure end frequency",
         .key = "ABMEnFrq",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1920000, .format = "%.0f Hz"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_AMBRIGHTNESS_INSANE_SETTINGS, .viewMask = kMaskSignal,
     .caption = "Advanced settings"},
    instanceField<&ProcessorSettings::stereoClip, 1, &BrillianceSettings::followLowPass>(
        {.cls = RowClass::Bool, .id = PARAM_AMBRIGHTNESS_AM_LPF, .viewMask = kMaskSignal,
         .caption = "Lowpass filter signal before multiband compressors", .label = "AM Brilliance Early AM LPF",
         .key = "ABAMLPF"}),
};

}  // namespace

RowTable amSignalRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
