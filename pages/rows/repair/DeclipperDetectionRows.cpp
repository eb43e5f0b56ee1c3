// The "Detection" page of the Declipper.
#include "pages/BlockFieldRow.h"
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
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_DECLIPPER_DETECTION, .viewMask = kMask8,
     .caption = "Detection", .args = {.level = 2}},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPDETECT, .viewMask = kMask8, .caption = "Clipping detection"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPDETECT_EXTRA, .viewMask = kMask8,
     .caption = "Clipping detection settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPDETECT_SCOPES, .viewMask = kMask8,
     .caption = "Input and output scopes", .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPDETECT_SCOPES_LEFT, .viewMask = kMask8,
     .caption = "Left channel"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPDETECT_SCOPES_RIGHT, .viewMask = kMask8,
     .caption = "Right channel"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPTILT_EXTRA, .viewMask = kMask8,
     .caption = "Input tilt detection settings", .flags = kActiveFollowsVisibility},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPVEIL_EXTRA, .viewMask = kMask8, .caption = "Veil settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPINSANE, .viewMask = kMask8,
     .caption = "Waveform straight line detection"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPINSANE_EXTRA, .viewMask = kMask8,
     .caption = "Waveform straight line detection settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPDETECT_EXTRA_STOP, .viewMask = kMask8,
     .caption = "Verify that audio quality has improved"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPDETECT_EXTRA_DETECT, .viewMask = kMask8,
     .caption = "Thresholds"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPDETECT_EXTRA_PROTECT_AGAINST_ARTIFACTS, .viewMask = kMask8,
     .caption = "Artifact protection"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPDETECT_EXTRA_CPU, .viewMask = kMask8,
     .caption = "CPU usage settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_DECLIPSETTINGS_SOUND_EXTRA, .viewMask = kMask8,
     .caption = "More restoration settings"},
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::resembleThreshold>(
        {.cls = RowClass::Float, .id = PARAM_declipping_do_not_declip_if_not_needed_strength,
         .viewMask = kMask8, .caption = "Do not declip if resuling peaks are below",
         .label = "Do not reconstruct if reconstructed signal resembles original - threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 32, .displayScale = kShownInPercent,
                  .format = "%3.f%% of input"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::textureThreshold>(
        {.cls = RowClass::Float, .id = PARAM_declipping_do_not_declip_if_not_needed_strength_more,
         .viewMask = kMask8, .caption = "Do not declip if resulting texture is below",
         .label = "Do not reconstruct if reconstructed signal resembles original - texture threshold",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 32, .displayScale = kShownInPercent,
                  .format = "%3.f%% of input"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::marginDefinite>(
        {.cls = RowClass::Float, .id = PARAM_declip_margin_definitely, .viewMask = kMask8,
         .caption = "Sample definitely clipped if above",
         .label = "Definitely clipped if below (relative)",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::marginLikely>(
        {.cls = RowClass::Float, .id = PARAM_declip_margin_likely, .viewMask = kMask8,
         .caption = "Sample probably clipped if above", .label = "Probably clipped if below (relative)",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::raiseLikely>(
        {.cls = RowClass::Bool, .id = PARAM_dynamically_adjust_likely, .viewMask = kMask8,
         .caption = "Dynamically increase probably clipped level",
         .label = "Dynamically increase probably clipped level"}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::marginMaybe>(
        {.cls = RowClass::Float, .id = PARAM_declip_margin_maybe, .viewMask = kMask8,
         .caption = "Sample possibly clipped if above", .label = "Maybe clipped if below (relative)",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::raiseMaybe>(
        {.cls = RowClass::Bool, .id = PARAM_dynamically_adjust_maybe, .viewMask = kMask8,
         .caption = "Dynamically increase possibly clipped level",
         .label = "Dynamically increase maybe clipped level"}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::notClippedBelow>(
        {.cls = RowClass::FloatDb, .id = PARAM_not_clipped_if_below, .viewMask = kMask8,
         .caption = "Sample is not clipped if below", .label = "Not clipped if below (absolute)",
         .args = {.decimals = 1, .scale = 32768, .reference = 32768, .format = "%.1f dB"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::straightLineMargin>(
        {.cls = RowClass::Float, .id = PARAM_straight_line_margin, .viewMask = kMask8,
         .caption = "Sample is not clipped if distance from a straight line is more than",
         .label = "Clipping straight line margin",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::shortTermMarginOn>(
        {.cls = RowClass::Bool, .id = PARAM_clipped_if_below_short_term_margin_on, .viewMask = kMask8,
         .caption = "Sample is not clipped if surrounding higher peaks",
         .label = "Clipped if below short term margin Enabled"}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::shortTermMargin>(
        {.cls = RowClass::Float, .id = PARAM_clipped_if_below_short_term_margin, .viewMask = kMask8,
         .caption = "Sample is not clipped if it is surrounded by spikes that are at least",
         .label = "Clipped if below short term margin",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%% higher"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::ignoreLoudestLong>(
        {.cls = RowClass::Float, .id = PARAM_percentage_of_samples_in_history_to_remove,
         .viewMask = kMask8, .caption = "Peak level measurement: Long term: Ignore loudest",
         .label = "Amount of peak samples to remove - long term",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 1, .format = "%4.2f%%"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::ignoreLoudestShort>(
        {.cls = RowClass::Float, .id = PARAM_percentage_of_samples_in_history_to_remove_short,
         .viewMask = kMask8, .caption = "Peak level measurement: Short term: Ignore loudest",
         .label = "Amount of peak samples to remove - short term",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 1, .format = "%4.2f%%"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::declipIf>(
        {.cls = RowClass::Enum, .id = PARAM_declip_if, .viewMask = kMask8, .caption = "Declip if",
         .label = "Declip if (type)", .args = {.scale = 10, .list = &declipIfOptions}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::declipIfMargin>(
        {.cls = RowClass::FloatDb, .id = PARAM_declip_if_long_margin, .viewMask = kMask8,
         .caption = "Long term vs short term margin", .label = "Declip if type 4 long term margin",
         .args = {.decimals = 2, .scale = 1, .reference = 1, .displayScale = kShownInPercent,
                  .format = "%+.2f dB (%.0f%%)"}}),
    blockField<&ProcessorSettings::declipper, &DeclipperSettings::symmetricSpike>(
        {.cls = RowClass::Bool, .id = PARAM_histogram_clipping_must_be_symmetrical, .viewMask = kMask8,
         .caption = "Only detect clipping if noise above and below line is symmetrical",
         .label = "Only declip if clipping histogram spike is symmetrical"}),
};

}  // namespace

RowTable declipperDetectionRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
