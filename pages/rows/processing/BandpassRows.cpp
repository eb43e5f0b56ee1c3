// The "Frequency control" group page and its "Bandpass" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/PhaseFrequencyRowKit.h"

namespace velorin {

namespace {

using namespace phase_frequency_rows;

float* highPassFrequency(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->bandpass.filter[0].highPassHz : nullptr;
}

float* lowPassFrequency(const RowContext& c)
{
    return c.sources.settings != nullptr ? &c.sources.settings->bandpass.filter[0].lowPassHz : nullptr;
}

const char* bandpassNote(const RowContext& c)
{
    auto* mini = dynamic_cast<PBandpassMini*>(c.parSet.parameterById(ID_BANDPASSMINI_HPF));
    return mini != nullptr ? mini->noteText() : "";
}

template <int Mode>
bool linearModeNot(const RowContext& c)
{
    return valueOf(c, PARAM_HighpassFilterPhaseLinearMode) != Mode;
}

bool sideChainOffsetActive(const RowContext& c)
{
    return linearModeNot<2>(c) && valueOf(c, PARAM_highpass_in_side_chains) != 0.0;
}

bool postFilterOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_highpass_force_post_filter);
}

constexpr ParameterRow kRows[] = {
    page(ID_SUBLEVEL_FREQUENCY_BEHAVIOR, kMask8, 1, "Frequency control", "Frequency control"),
    sectionRow(SettingsSection::BandpassFilter),
    page(ID_SUBLEVEL_BANDPASS, kMask8, 2, "Bandpass", "Bandpass"),
    heading(ID_SUBLEVEL_BANDPASS_METERBAR, kMask8, "Bandpass"),
    heading(ID_OPEN_OUTPUT_GEN, kMask8, "General"),
    {.cls = RowClass::Bool, .id = PARAM_LowpassFilterEnabled, .viewMask = kMask8,
     .caption = "Bandpass filter", .label = "Enabled", .key = "BpEnable", .args = kSwitchArgs,
     .bound = processorField<&ProcessorFields::bandpassOn>()},
    {.cls = RowClass::Bool, .id = PARAM_bandpass_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "BpHear", .args = kCheck, .bound = constant(0), .flags = kNoSettingsEntry},
    {.cls = RowClass::BandpassMini, .id = ID_BANDPASSMINI_HPF, .viewMask = kMask8,
     .flags = kActiveFollowsVisibility, .viewMode = 2},
    {.cls = RowClass::BandpassMini, .id = ID_BANDPASSMINI_MiniInfo, .viewMask = kMask8, .flags = kActiveFollowsVisibility},
    heading(ID_OPEN_OUTPUT_HI, kMask8, "Highpass"),
    heading(ID_OPEN_OUTPUT_HI_INSANE_SETTINGS, kMask8, "More highpass settings"),
    tableKeyed<&BandpassSettings::filter, 0, &BandLimits::highPassHz>(
        {.cls = RowClass::Float, .id = PARAM_HighpassFilterFrequency, .viewMask = kMask8,
         .caption = "Highpass filter", .label = "Highpass filter",
         .args = {.decimals = 0, .scale = 3840000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz", .lowLabel = "off", .lowLabelAt = 0},
         .bound = field<&highPassFrequency>()}),
    {.cls = RowClass::Enum, .id = PARAM_HighpassFilterPhaseLinearMode, .viewMask = kMask8,
     .caption = "Phase linear highpass filter", .label = "Highpass filter linearity", .key = "BpPlMode",
     .args = {.scale = 5, .list = &highpassLinearityOptions},
     .bound = processorField<&ProcessorFields::highPassLinearity>()},
    blockField<&PS::bandpass, &BandpassSettings::order>(
        {.cls = RowClass::Enum, .id = PARAM_HighpassFilter_non_phase_linear_order, .viewMask = kMask8,
         .caption = "Highpass filter order (non-phase linear)",
         .label = "Non-phase-linear highpass filter order",
         .args = {.scale = 20, .list = &highpassOrderOptions}, .active = linearModeNot<1>}),
    {.cls = RowClass::Bool, .id = PARAM_highpass_precise_filter_2019, .viewMask = kMask8,
     .caption = "Legacy filter", .label = "Highpass accurate frequency calculation", .key = "BpPrec",
     .args = {.style = kCheckBox, .inverted = 1, .hasDefault = 1, .defaultValue = 0}, .bound = constant(0),
     .flags = kDeprecated},
    blockField<&PS::bandpass, &BandpassSettings::sideChainHighPass>(
        {.cls = RowClass::Bool, .id = PARAM_highpass_in_side_chains, .viewMask = kMask8,
         .caption = "Act as if highpass is at start (if in phase linear mode)",
         .label = "Highpass in side chains", .args = kCheck, .active = linearModeNot<2>}),
    blockField<&PS::bandpass, &BandpassSettings::sideChainOffsetHz>(
        {.cls = RowClass::Float, .id = PARAM_highpass_sidechain_offset, .viewMask = kMask8,
         .caption = "Pre-process offset to reduce artifacts", .label = "Highpass in side chain offset",
         .args = {.decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f Hz"},
         .active = sideChainOffsetActive}),
    blockField<&PS::bandpass, &BandpassSettings::sideChainOffsetBigHz>(
        {.cls = RowClass::Float, .id = PARAM_highpass_sidechain_offset_bigstep, .viewMask = kMask8,
         .caption = "Pre-process offset to reduce AGC artifacts",
         .label = "Highpass in side chain offset - Big step",
         .args = {.decimals = 1, .scale = 100, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.1f Hz"},
         .active = sideChainOffsetActive}),
    blockField<&PS::bandpass, &BandpassSettings::postFilter>(
        {.cls = RowClass::Bool, .id = PARAM_highpass_force_post_filter, .viewMask = kMask8,
         .caption = "Post filter to avoid DC offset", .label = "Highpass post filter", .args = kCheck}),
    blockField<&PS::bandpass, &BandpassSettings::postFilterAvoidArtifacts>(
        {.cls = RowClass::Bool, .id = PARAM_highpass_force_post_filter_avoid_artifacts, .viewMask = kMask8,
         .caption = "Reduce post filter artifacts", .label = "Highpass post filter - avoid artifacts",
         .args = kCheck, .active = postFilterOn}),
    blockField<&PS::bandpass, &BandpassSettings::highPassDifference>(
        {.cls = RowClass::Bool, .id = PARAM_highpass_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference (HPF)", .args = kCheck, .flags = kActiveFollowsVisibility}),
    heading(ID_OPEN_OUTPUT_LOW, kMask8, "Lowpass"),
    heading(ID_OPEN_OUTPUT_LOW_INSANE_SETTINGS, kMask8, "More lowpass settings"),
    tableKeyed<&BandpassSettings::filter, 0, &BandLimits::lowPassHz>(
        {.cls = RowClass::Float, .id = PARAM_LowpassFilterFrequency, .viewMask = kMask8,
         .caption = "Lowpass filter", .label = "Lowpass filter",
         .args = {.decimals = 0, .scale = 3840000, .curve = 1, .displayScale = kShownAsIs,
                  .format = "%.0f Hz", .highLabel = "off", .highLabelValue = 23999.99},
         .bound = field<&lowPassFrequency>()}),
    {.cls = RowClass::DisplayText, .id = ID_Lowpass_Overridden_By_FM, .viewMask = kMask8, .caption = "%s",
     .args = {.maxLength = 64}, .bound = computedText(bandpassNote), .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Bool, .id = PARAM_LowpassBeforeProcessing, .viewMask = kMask8,
     .caption = "Filter before processing (never below 16 kHz)", .label = "Lowpass filter before processing",
     .key = "BbLowPre", .args = kCheck, .bound = processorField<&ProcessorFields::lowPassBeforeProcessing>()},
    blockField<&PS::bandpass, &BandpassSettings::lowPassDifference>(
        {.cls = RowClass::Bool, .id = PARAM_lowpass_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference (LPF)", .args = kCheck, .flags = kActiveFollowsVisibility}),
    sectionRow(SettingsSection::Equalizer),
    blockField<&PS::mainEqualizer, &EqualizerSettings::placement>(
        {.cls = RowClass::Enum, .id = PARAM_equalizer_before_mb, .viewMask = kMask8, .caption = "Location",
         .label = "Location", .args = {.scale = 16, .list = &equalizerPlaceOptions},
         .flags = kActiveFollowsVisibility}),
    stepRow(startCurvePage),
};

}  // namespace

RowTable bandpassRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
