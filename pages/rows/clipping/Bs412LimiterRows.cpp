// The "BS412 Limiter (FM)" page.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/BassHighsClippingRowKit.h"

namespace velorin {

namespace {

using namespace bass_highs_rows;

constexpr ParameterRow kRows[] = {
    sectionRow(SettingsSection::FmTransmitterBs412),
    {.cls = RowClass::Sublevel, .id = ID_SUBLEVEL_FM_BS412_SETTINGS, .viewMask = kMask8,
     .caption = "BS412 Limiter (FM)", .args = {.level = 2, .groupName = "FM: BS412 Limiter"}},
    {.cls = RowClass::Hr, .id = ID_SUBLEVEL_FM_BS412_MORE, .viewMask = kMask8,
     .caption = "More BS412 settings"},
    {.cls = RowClass::Hr, .id = ID_OPEN_412_AMP, .viewMask = kMask8, .caption = "Input signal strength"},
    sectionRow(SettingsSection::Bs412),
    tableKeyed<&LevelHistoryValues::inputGain>(
        {.cls = RowClass::FloatDb, .id = PARAM_bs412_amplification, .viewMask = kMask8, .caption = "Drive",
         .label = "Input amplification",
         .args = {.decimals = 1, .scale = 10, .curve = 1, .reference = 1,
                  .displayScale = kShownInPercent, .format = "%.1f dB (%.0f%%)"}, .bound = constant(0.125)}),
    tableKeyed<&LevelHistoryValues::location>(
        {.cls = RowClass::Enum, .id = PARAM_bs412_Location, .viewMask = kMask8, .caption = "Location",
         .label = "Location", .args = {.scale = 16, .list = &bs412PlaceOptions},
         .flags = kActiveFollowsVisibility | kDeprecated, .after = builderValue<0>}),
    tableKeyed<&LevelHistoryValues::inputGainAuto>(
        {.cls = RowClass::Bool, .id = PARAM_bs412_amplification_autoadjust, .viewMask = kMask8,
         .caption = "Auto-adjust for target level", .label = "Input amplification auto-adjust for target", .flags = kDeprecated}),
    {.cls = RowClass::Hr, .id = ID_OPEN_412_COMPRESS, .viewMask = kMask8, .caption = "Safety limiter"},
    tableKeyed<&LevelHistoryValues::allowedDynamics>(
        {.cls = RowClass::Float, .id = PARAM_bs412_power_push, .viewMask = kMask8, .caption = "Dynamics",
         .label = "Allowed dynamics (dB)", 
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 20, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%+.2f dB"}}),
    sectionRow(SettingsSection::Bs412Singleband),
    tableKeyed<&LevelHistoryValues::upSpeed>(
        {.cls = RowClass::Float, .id = PARAM_bs412_compr_upspeed, .viewMask = kMask8,
         .caption = "BS412 Compressor upspeed", .label = "BS412 Attack speed",
         .args = {.kind = TYPE_FLOAT, .decimals = -1, .scale = 1, .curve = 20,
                  .displayScale = kShownRiseSpeed, .format = "%7.5f dB/sec/6 dB"}}),
    tableKeyed<&LevelHistoryValues::downSpeed>(
        {.cls = RowClass::Float, .id = PARAM_bs412_compr_downspeed, .viewMask = kMask8,
         .caption = "BS412 Compressor downspeed", .label = "BS412 Decay speed",
         .args = {.kind = TYPE_FLOAT, .decimals = 1, .scale = 1, .curve = 10,
                  .displayScale = kShownFallSpeed, .format = "%7.5f dB/sec/6 dB"}}),
    tableKeyed<&LevelHistoryValues::removePeaksAbove>(
        {.cls = RowClass::Float, .id = PARAM_bs412_remove_remaining_peaks_above, .viewMask = kMask8,
         .caption = "BS412 Remove remaining peaks above", .label = "BS412 Remove remaining peaks above",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 10, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%3.f%%"}, .bound = constant(1)}),
    {.cls = RowClass::Hr, .id = ID_OPEN_412_SLOW, .viewMask = kMask8, .caption = "Slow response limiter"},
    {.cls = RowClass::Hr, .id = ID_OPEN_412_LIMITERS, .viewMask = kMask8, .caption = "Limiters"},
    sectionRow(SettingsSection::Bs412),
    tableKeyed<&LevelHistoryValues::dropShape>(
        {.cls = RowClass::Float, .id = PARAM_bs412_drop_power, .viewMask = kMask8, .caption = "Attack shape",
         .label = "Volume dropping shape (power)",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 10, .curve = 1,
                  .displayScale = kShownAsIs, .format = "^%.2f"}, .bound = constant(1)}),
    tableKeyed<&LevelHistoryValues::hfLimitThreshold>(
        {.cls = RowClass::Float, .id = PARAM_bs412_smart_deesser, .viewMask = kMask8,
         .caption = "HF limiter threshold", .label = "De-esser threshold (dB)", 
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 20, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%+.2f dB"}}),
    tableKeyed<&LevelHistoryValues::lfLimitThreshold>(
        {.cls = RowClass::Float, .id = PARAM_bs412_smart_debasser, .viewMask = kMask8,
         .caption = "LF limiter threshold", .label = "De-basser threshold (dB)", 
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 20, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%+.2f dB"}}),
    tableKeyed<&LevelHistoryValues::bassCoupling>(
        {.cls = RowClass::Float, .id = PARAM_bs412_smart_debasser_pump, .viewMask = kMask8,
         .caption = "Bass coupling", .label = "De-basser pumping vs. bass reduction",
         .args = {.kind = TYPE_FLOAT, .decimals = 0, .scale = 1, .curve = 1,
                  .displayScale = kShownInPercent, .format = "%.0f%%"}}),
    tableKeyed<&LevelHistoryValues::bassNoItu1770>(
        {.cls = RowClass::Bool, .id = PARAM_bs412_compatibility_no_itu1770_for_bass, .viewMask = kMask8,
         .caption = "De-basser non-ITU.1770 compatibility mode (bad)",
         .label = "De-basser compatibility mode (no ITU.1770)", .flags = kDeprecated}),
    tableKeyed<&LevelHistoryValues::bs412LegacyMode>(
        {.cls = RowClass::Bool, .id = PARAM_bs412_legacy_mode, .viewMask = kMask8,
         .caption = "Legacy compatibility mode (bad)", .label = "BS412 legacy mode",
         .flags = kDeprecated}),
    tableKeyed<&LevelHistoryValues::riseSpeedMultiplier>(
        {.cls = RowClass::Float, .id = PARAM_bs412_extra_pw_multiplier, .viewMask = kMask8,
         .caption = "Rise faster", .label = "Rise speed multiplier",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 32, .curve = 1,
                  .displayScale = kShownAsIs, .format = "%.2f x"}, .bound = constant(1)}),
    sectionRow(SettingsSection::FmTransmitterBs412),
    {.cls = RowClass::Hr, .id = ID_OPEN_412_HEADROOM, .viewMask = kMask8, .caption = "Headroom"},
    tableKeyed<&LevelHistoryValues::headroom>(
        {.cls = RowClass::Float, .id = PARAM_bs412_headroom, .viewMask = kMask8, .caption = "Headroom",
         .label = "Headroom",
         .args = {.kind = TYPE_FLOAT, .decimals = 2, .scale = 1, .curve = 1,
                  .displayScale = kShownAsIs, .format = "-%.2f dB"}}),
    {.cls = RowClass::Hr, .id = ID_OPEN_412_TEST, .viewMask = kMask8, .caption = "Experimental settings"},
    tableKeyed<&LevelHistoryValues::riseFasterIfDeep>(
        {.cls = RowClass::Bool, .id = PARAM_bs412_TEST_rise_faster_if_deep, .viewMask = kMask8,
         .caption = "Progressive rise on deep levels", .label = "Rise faster if deep"}),
    tableKeyed<&LevelHistoryValues::linearDropSpeeds>(
        {.cls = RowClass::Bool, .id = PARAM_bs412_TEST_linear_down_speeds, .viewMask = kMask8,
         .caption = "Use more linear level drop behavior", .label = "Linear drop speeds"}),
    tableKeyed<&LevelHistoryValues::combineMultipliers>(
        {.cls = RowClass::Bool, .id = PARAM_bs412_TEST_combine_multiplier_methods, .viewMask = kMask8,
         .caption = "Combine methods to determine rise speed (slower)", .label = "Combine multiplier methods"}),
    tableKeyed<&LevelHistoryValues::linearRiseSpeeds>(
        {.cls = RowClass::Bool, .id = PARAM_bs412_TEST_linear_rise_speed, .viewMask = kMask8,
         .caption = "Linear rise speeds, don't speed up as much if distance from target gets bigger",
         .label = "Linear rise speeds"}),
    tableKeyed<&LevelHistoryValues::dropOnHighOutput>(
        {.cls = RowClass::Bool, .id = PARAM_bs412_TEST_forced_drop_on_high_output_levels, .viewMask = kMask8,
         .caption = "Lower level more if output exceeds target",
         .label = "Lower level more if output exceeds target"}),
};

}  // namespace

RowTable bs412LimiterRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
