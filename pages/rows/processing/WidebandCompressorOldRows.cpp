// The deprecated page of the old wideband compressor.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/WidebandCompressorRowKit.h"

namespace velorin {

namespace {

using namespace wideband_compressor_rows;

using namespace compressor_rows;
// The row of one of the old compressor's switches: its key from the
// field's row of kWidebandCompressorSwitchRows, bound to the field.
template <auto Member>
consteval ParameterRow oldCompressorSwitch(ParameterRow row)
{
    row = featureKeyed<kWidebandCompressorSwitchRows, Member>(row);
    row.bound = field<&block_field_row::pathMember<&PS::widebandCompressor, Member>>();
    return row;
}

// The old compressor: usable while the new one is off; its two styles.
bool newCompressorOff(const RowContext& c) { return valueOf(c, PARAM_Singleband2_on) == 0.0; }
bool notOn(const RowContext& c) { return !on(c); }
bool normalStyle(const RowContext& c) { return valueOf(c, PARAM_Singleband_AgcStyle) == 0.0; }
bool rmsStyleOn(const RowContext& c) { return valueOf(c, PARAM_Singleband_AgcStyle) == 1.0; }
// The speeds of both styles (their ranges are their table rows').
constexpr RowArgs kOldSpeedUp = {.decimals = -1, .scale = 1, .curve = 20, .displayScale = kShownRiseSpeed, .format = "%7.5f dB/sec/6 dB"};
constexpr RowArgs kOldSpeedDown = {.decimals = 1, .scale = 1, .curve = 10, .displayScale = kShownFallSpeed, .format = "%7.5f dB/sec/6 dB"};

constexpr ParameterRow kRows[] = {
    // The old wideband compressor.
    sectionRow(SettingsSection::SinglebandCompressor),
    withActive(newCompressorOff, withFlags(kDeprecated, page(ID_SUBLEVEL_SINGLEBAND, kMask8, 3, nullptr, "Old wideband compressor"))),
    heading(ID_OPEN_SINGLE_GEN, kMask8, "General (DEPRECATED)"),
    oldCompressorSwitch<&WidebandCompressorSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband_on, .viewMask = kMask8,
         .caption = "Old wideband compressor", .label = "Enabled", .args = kSwitchArgs,
         .active = newCompressorOff, .flags = kDeprecated}),
    oldCompressorSwitch<&WidebandCompressorSettings::difference>(
        {.cls = RowClass::Bool, .id = PARAM_Singleband_diff, .viewMask = kMask8, .caption = "Difference",
         .label = "Difference", .args = kCheck, .flags = kFollows}),
    heading(ID_OPEN_SINGLE_STYLE, kMask8, "Style settings"),
    {.cls = RowClass::Bool, .id = PARAM_Singleband_AgcStyle, .viewMask = kMask8, .caption = "RMS style",
     .label = "AGC RMS style Enabled", .key = "SiAgc", .args = kCheck,
     .bound = processorField<&ProcessorFields::widebandAgcStyle>()},
    heading(ID_OPEN_SINGLE_AMP, kMask8, "Amplification"),
    shownRow({.cls = RowClass::DisplayTwo, .id = ID_Singleband_OutBar2, .viewMask = kMask8, .caption = "",
              .args = {.meter = atEntry({.style = 1, .range = -12, .offset = 0, .grid = 6, .subStep = 1,
                                         .byteA = 0, .byteB = 0, .colour = 11},
                                        76, 77)}},
             notOn, kFollowBypass),
    withActive(normalStyle, heading(ID_OPEN_SINGLE_SPEEDS, kMask8, "Normal style settings")),
    blockField<&PS::widebandCompressor, &WidebandCompressorSettings::maximumVolume>(
        {.cls = RowClass::Float, .id = PARAM_Singleband_compr_maxvol, .viewMask = kMask8,
         .caption = "Maximum volume", .label = "Maximum volume",
         .args = {.decimals = 2, .scale = 20, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"},
         .active = normalStyle}),
    blockField<&PS::widebandCompressor, &WidebandCompressorSettings::upSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband_compr_upspeed, .viewMask = kMask8,
         .caption = "Upspeed", .label = "Attack speed", .args = kOldSpeedUp, .active = normalStyle}),
    blockField<&PS::widebandCompressor, &WidebandCompressorSettings::downSpeed>(
        {.cls = RowClass::Float, .id = PARAM_Singleband_compr_downspeed, .viewMask = kMask8,
         .caption = "Downspeed", .label = "Decay speed", .args = kOldSpeedDown, .active = normalStyle}),
    blockField<&PS::widebandCompressor, &WidebandCompressorSettings::limiterAmount>(
        {.cls = RowClass::Float, .id = PARAM_Singleband_compr_limiter, .viewMask = kMask8,
         .caption = "Compress/Limit", .label = "Above Top Limiter",
         .args = {.decimals = 2, .scale = 1, .curve = 1, .displayScale = kShownAsIs, .format = "%4.2f"},
         .active = normalStyle}),
    withActive(rmsStyleOn, heading(ID_OPEN_SINGLE_AGCSPEEDS, kMask8, "AGC style settings")),
    blockField<&PS::stftLimiter, &StftLimiterModuleSettings::targetLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_Singleband_AgcStyle_target_level, .viewMask = kMask8,
         .caption = "RMS style target level", .label = "AGC RMS style Target RMS level",
         .args = {.decimals = 0, .scale = 200000, .curve = 2, .reference = 87100,
                  .displayScale = kShownAsIs, .format = "%.2f dB"},
         .active = rmsStyleOn}),
    blockField<&PS::stftLimiter, &StftLimiterModuleSettings::upSpeed>(
        {.cls = RowClass::Float, .id = PARAM_singlebandFinalAgc_compr_upspeed, .viewMask = kMask8,
         .caption = "RMS style upspeed", .label = "AGC RMS style Attack speed",
         .args = kOldSpeedUp, .active = rmsStyleOn}),
    blockField<&PS::stftLimiter, &StftLimiterModuleSettings::downSpeed>(
        {.cls = RowClass::Float, .id = PARAM_singlebandFinalAgc_compr_downspeed, .viewMask = kMask8,
         .caption = "RMS style downspeed", .label = "AGC RMS style Decay speed",
         .args = kOldSpeedDown, .active = rmsStyleOn}),
    blockField<&PS::stftLimiter, &StftLimiterModuleSettings::removePeaksAbove>(
        {.cls = RowClass::Float, .id = PARAM_Singleband_AgcStyle_remove_remaining_peaks_above,
         .viewMask = kMask8, .caption = "RMS style remove remaining peaks above",
         .label = "AGC RMS style Remove remaining peaks above",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"},
         .active = rmsStyleOn}),
};

}  // namespace

RowTable widebandCompressorOldRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
