// The deprecated bass page of the legacy AGC.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcSideChainRowKit.h"

namespace velorin {

namespace {

using namespace agc_side_chain_rows;

using namespace compressor_rows;
// The row of the bass AGC's switch: its key from the field's row of
// kBassAgcSwitchRows, bound to the field.
template <auto Member>
consteval ParameterRow bassAgcSwitch(ParameterRow row)
{
    row = featureKeyed<kBassAgcSwitchRows, Member>(row);
    row.bound = field<&block_field_row::pathMember<&PS::bassAgc, Member>>();
    return row;
}

constexpr ParameterRow kRows[] = {
    // The deprecated bass AGC.
    sectionRow(SettingsSection::AgcBass),
    withActive(legacyAgc, withFlags(kDeprecated, page(ID_SUBLEVEL_AGC_BASS, kMask8, 3, nullptr, "Bass AGC (Deprecated)"))),
    withActive(legacyAgc, heading(ID_OPEN_BASSAGC, kMask8, "General")),
    bassAgcSwitch<&BassAgcSettings::enabled>(
        {.cls = RowClass::Bool, .id = PARAM_PreCompBass_on, .viewMask = kMask8,
         .caption = "Bass AGC (Deprecated)", .label = "Enabled",
         .args = {.style = kSwitch, .hasDefault = 1, .defaultValue = 0}, .active = legacyAgc,
         .flags = kDeprecated}),
    withFlags(kFollows, heading(ID_OPEN_BASSAGC_TARGET, kMask8, "Target level")),
    blockField<&PS::bassAgc, &BassAgcSettings::targetOutputLevel>(
        {.cls = RowClass::FloatDb, .id = PARAM_PreCompBass_MaxRelVolume, .viewMask = kMask8,
         .caption = "Bass AGC target output level", .label = "Maximum relative volume",
         .args = {.decimals = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = kShownAsIs,
                  .format = "%+4.2f dB (%.2fx)"},
         .flags = kFollows}),
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBass, .viewMask = kMask8, .caption = "",
     .args = {.meter = {.style = 1, .range = -36, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0,
                        .byteB = 0, .colour = 9}}, .flags = kFollows},
    {.cls = RowClass::DisplayText, .id = PARAM_PreCompBass_BANDLABEL, .viewMask = kMask8,
     .caption = "Bass AGC", .args = {.maxLength = 0}, .flags = kFollows},
    withFlags(kFollows, heading(ID_OPEN_BASSAGC_COMP, kMask8, "Compression")),
    blockField<&PS::bassAgc, &BassAgcSettings::upSpeed>(
        {.cls = RowClass::Float, .id = PARAM_PreCompBass_UpSpeed, .viewMask = kMask8, .caption = "Upspeed",
         .label = "Attack speed",
         .args = {.decimals = -1, .scale = 1, .curve = 20, .displayScale = kShownRiseSpeed,
                  .format = "%7.5f"},
         .flags = kFollows}),
    blockField<&PS::bassAgc, &BassAgcSettings::downSpeed>(
        {.cls = RowClass::Float, .id = PARAM_PreCompBass_DownSpeed, .viewMask = kMask8,
         .caption = "Downspeed", .label = "Decay speed",
         .args = {.decimals = 1, .scale = 1, .curve = 10, .displayScale = kShownFallSpeed,
                  .format = "%7.5f"},
         .flags = kFollows}),
    blockField<&PS::bassAgc, &BassAgcSettings::ceilingScale>(
        {.cls = RowClass::Float, .id = PARAM_PreCompBass_RemoveRemainingPeaksAbove, .viewMask = kMask8,
         .caption = "Remove remaining peaks above",
         .label = "Remove remaining peaks above (relative to maximum volume)",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"},
         .flags = kFollows}),
};

}  // namespace

RowTable agcDeprecatedBassRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
