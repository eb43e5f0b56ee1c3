// The deprecated bass page of the legacy AGC.
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcSideChainRowKit.h"

namespace velorin {

namespace {

using namespace agc_side_chain_rows;

using namespace compressor_rows;
template <auto Member>
constexpr Binding bassAgcField()
{
    return settingsField<&PS::bassAgc, Member>();
}

constexpr ParameterRow kRows[] = {
    // The deprecated bass AGC.
    sectionRow(SettingsSection::AgcBass),
    withActive(legacyAgc, withFlags(kDeprecated, page(ID_SUBLEVEL_AGC_BASS, kMask8, 3, nullptr, "Bass AGC (Deprecated)"))),
    withActive(legacyAgc, heading(ID_OPEN_BASSAGC, kMask8, "General")),
    {.cls = RowClass::Bool, .id = PARAM_PreCompBass_on, .viewMask = kMask8,
     .caption = "Bass AGC (Deprecated)", .label = "Enabled", .key = "AbEnab",
     .args = {.style = kSwitch, .hasDefault = 1, .defaultValue = 0},
     .bound = bassAgcField<&BassAgcSettings::enabled>(), .active = legacyAgc, .flags = kDeprecated},
    withFlags(kFollows, heading(ID_OPEN_BASSAGC_TARGET, kMask8, "Target level")),
    {.cls = RowClass::FloatDb, .id = PARAM_PreCompBass_MaxRelVolume, .viewMask = kMask8,
     .caption = "Bass AGC target output level", .label = "Maximum relative volume", .key = "AbRelMax",
     .args = {.decimals = 2, .minimum = 0.125, .maximum = 2, .scale = 10, .curve = 1, .reference = 1, .displayScale = 1, .format = "%+4.2f dB (%.2fx)"},
     .bound = bassAgcField<&BassAgcSettings::targetOutputLevel>(), .flags = kFollows},
    {.cls = RowClass::DisplayTwo, .id = ID_Agc_OutBass, .viewMask = kMask8, .caption = "",
     .args = {.meter = {.style = 1, .range = -36, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0, .byteB = 0, .colour = 9}}, .flags = kFollows},
    {.cls = RowClass::DisplayText, .id = PARAM_PreCompBass_BANDLABEL, .viewMask = kMask8, .caption = "Bass AGC",
     .args = {.maxLength = 0}, .flags = kFollows},
    withFlags(kFollows, heading(ID_OPEN_BASSAGC_COMP, kMask8, "Compression")),
    {.cls = RowClass::Float, .id = PARAM_PreCompBass_UpSpeed, .viewMask = kMask8, .caption = "Upspeed",
     .label = "Attack speed", .key = "AbUp",
     .args = {.decimals = -1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 20, .displayScale = 381735,
              .format = "%7.5f"}, .bound = bassAgcField<&BassAgcSettings::upSpeed>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_PreCompBass_DownSpeed, .viewMask = kMask8, .caption = "Downspeed",
     .label = "Decay speed", .key = "AbDn",
     .args = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 10, .displayScale = 37279.5625,
              .format = "%7.5f"}, .bound = bassAgcField<&BassAgcSettings::downSpeed>(), .flags = kFollows},
    {.cls = RowClass::Float, .id = PARAM_PreCompBass_RemoveRemainingPeaksAbove, .viewMask = kMask8,
     .caption = "Remove remaining peaks above", .label = "Remove remaining peaks above (relative to maximum volume)", .key = "AbRmPA",
     .args = {.decimals = 0, .minimum = 1, .maximum = 5, .scale = 10, .curve = 1, .displayScale = 100, .format = "%3.f%%"},
     .bound = bassAgcField<&BassAgcSettings::ceilingScale>(), .flags = kFollows},
};

}  // namespace

RowTable agcDeprecatedBassRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
