// The "Dehummer" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageActions.h"
#include "pages/PageBuilders.h"
#include "chain/ProcessorSettings.h"
#include "dsp/DisplayHistory.h"
#include "pages/AudioPageRules.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"

namespace velorin {

namespace {

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::Pnr),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_PNR, .viewMask = kMask8, .caption = "Dehummer",
     .args = {.level = 1, .groupName = "Dehummer"}},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR, .viewMask = kMask8, .caption = "General"},
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::enable>(
        {.cls = RowClass::Bool, .id = PARAM_pnr_on, .viewMask = kMask8, .caption = "Dehummer",
         .label = "Enabled", .args = kSwitchArgs}),
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_SOUND, .viewMask = kMask8, .caption = "Sound"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_LEARNING, .viewMask = kMask8, .caption = "Training"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_FILTERING, .viewMask = kMask8, .caption = "Filtering"},
    {.cls = RowClass::String, .id = NOSAVEPARAM_dehummer_status, .viewMask = kMask8, .caption = "Status",
     .key = "", .args = {.format = "%s", .maxLength = 128}, .flags = kNoSettingsEntry | kNotEditable,
     .after = setDehummerStatus},
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_pnr_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Differenec", .flags = kActiveFollowsVisibility}),
    {.cls = RowClass::Bool, .id = PARAM_pnr_hear, .viewMask = kMask8, .caption = "Hear", .label = "Hear",
     .key = "PnHear"},
    {.cls = RowClass::Enum, .id = PARAM_pnr_after_declipper, .viewMask = kMask8, .caption = "Location",
     .label = "After declipper", .key = "PnAftDc", .args = {.scale = 1, .list = &dehummerPlaceOptions},
     .flags = kActiveFollowsVisibility},
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::minMultiplier>(
        {.cls = RowClass::FloatDb, .id = PARAM_pnr_min_multiplier, .viewMask = kMask8,
         .caption = "Minimum Multiplier", .label = "Minimum Multiplier",
         .args = {.decimals = 1, .scale = 10, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB (%.0f %%)"}}),
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::avgMultiplier>(
        {.cls = RowClass::FloatDb, .id = PARAM_pnr_avg_multiplier, .viewMask = kMask8,
         .caption = "AVG Multiplier", .label = "AVG Multiplier",
         .args = {.decimals = 1, .scale = 10, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.1f dB (%.0f %%)"}}),
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::sigmaMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_pnr_sigma_multiplier, .viewMask = kMask8,
         .caption = "Sigma (variance multiplier)", .label = "Sigma",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 10, .format = "%+.1f"}}),
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::sigmaSteepness>(
        {.cls = RowClass::Float, .id = PARAM_pnr_sigma_steepness, .viewMask = kMask8,
         .caption = "Sigma Steepness", .label = "Sigma Steepness",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_ANALYSIS, .viewMask = kMask8, .caption = "ANALYSIS STEP"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_ANALYSIS_LEARN, .viewMask = kMask8, .caption = "Train"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_ANALYSIS_LEARN_PARAMS, .viewMask = kMask8,
     .caption = "Training parameters"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_ANALYSIS_LEARN_PARAMS2, .viewMask = kMask8,
     .caption = "Parameters that affect training - must be set before training"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_FILTER_SETTINGS, .viewMask = kMask8,
     .caption = "Dehummer filter strength"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_FILTER_SETTINGS2, .viewMask = kMask8,
     .caption = "Dehummer active filtering settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_ANALYSIS_LEARN_PARAMS2_MEDIAN, .viewMask = kMask8,
     .caption = "Minimum value"},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_ANALYSIS_LEARN_PARAMS2_AVERAGE, .viewMask = kMask8,
     .caption = "Average and Sigma values"},
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::minMedianPosition>(
        {.cls = RowClass::Float, .id = PARAM_pnr_analysis_min_median_position, .viewMask = kMask8,
         .caption = "Ignore lowest measurements for minimum", .label = "Minimum Median Position",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%.0f %%"}}),
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::ignoreLowest>(
        {.cls = RowClass::Float, .id = PARAM_pnr_analysis_ignore_lowest_values, .viewMask = kMask8,
         .caption = "Ignore lowest measurements", .label = "Ignore lowest values",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::ignoreHighest>(
        {.cls = RowClass::Float, .id = PARAM_pnr_analysis_ignore_highest_values, .viewMask = kMask8,
         .caption = "Ignore highest measurements", .label = "Ignore highest values",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%.0f%%"}}),
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::collect>(
        {.cls = RowClass::Bool, .id = PARAM_analysis_collect_data, .viewMask = kMask8,
         .caption = "Train with current input", .label = "Collect Data", .args = kSwitchArgs,
         .active = notDehummerTrainingData, .flags = kNoSettingsEntry}),
    ownControl<kDehummerCollectAddControls, &ProcessorSettings::dehummer1, &DehummerSettings::collect>(
        {.cls = RowClass::Bool, .id = PARAM_analysis_collect_data_add, .viewMask = kMask8,
         .caption = "Train with current input, add to existing training data", .label = "Collect Data",
         .args = kSwitchArgs, .active = dehummerTrainingData, .flags = kNoSettingsEntry}),
    {.cls = RowClass::Button, .id = PARAM_PNR_RESET, .viewMask = kMask8, .caption = "Clear training data",
     .args = {.action = clearDehummerTraining, .context = ActionContext::Sources}},
    {.cls = RowClass::Hr, .id = ID_OPEN_PNR_CONTINUOUS, .viewMask = kMask8, .caption = "Continuous Learning"},
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::continuousLearning>(
        {.cls = RowClass::Bool, .id = PARAM_pnr_continuous_learning, .viewMask = kMask8,
         .caption = "Continuous learning (EXTREME CPU)", .label = "Continuous learning",
         .args = kSwitchArgs}),
    blockField<&ProcessorSettings::dehummer1, &DehummerSettings::continuousTime>(
        {.cls = RowClass::Float, .id = PARAM_pnr_continuous_learning_time, .viewMask = kMask8,
         .caption = "Learn from the past (EXTREME CPU LOAD)", .label = "Continuous learning interval",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 3600, .format = "%+.1f sec"}}),
    {.cls = RowClass::Bool, .id = PARAM_pnr_new_valid_data_available, .viewMask = kMask8,
     .caption = "External Dehummer data available", .label = "External PNR data available", .key = "PnExtern",
     .bound = constant(0), .saveMode = 0},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEHUMMER_SPECTRA, .viewMask = kMask8, .caption = "Dehummer"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEHUMMER_SPECTRA_0, .viewMask = kMask8, .caption = "Dehummer",
     .active = dehummerBeforeDeclipper},
    {.cls = RowClass::Hr, .id = ID_OPEN_DEHUMMER_SPECTRA_1, .viewMask = kMask8, .caption = "Dehummer",
     .active = dehummerAfterDeclipper},
    {.cls = RowClass::Spectrum, .id = INPUT_DEHUMMER_INPUT, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
    {.cls = RowClass::Spectrum, .id = INPUT_DEHUMMER_OUTPUT, .viewMask = kMask8,
     .flags = kFollowBypass | kActiveFollowsVisibility},
};

}  // namespace

RowTable dehummerRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
