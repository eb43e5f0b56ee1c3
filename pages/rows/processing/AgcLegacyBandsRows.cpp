// The bands page of the legacy AGC.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcGeneralRowKit.h"

namespace velorin {

namespace {

using namespace agc_general_rows;

// The legacy band loop's speeds and remaining-peaks ceiling: pass 0 (bands
// 1 and 2) the AGC's first limiters' values, pass 1 band 3's (its ceiling
// is the upper bands' one, stored as "band 2"); each pass's key is its
// field's.
template <auto First, auto Third>
consteval ParameterRow legacyBandFields(ParameterRow row)
{
    return passFields<&ProcessorSettings::agc, First, Third>(row);
}

constexpr int32_t kLegacyPasses = 2;

// The legacy band loop: pass 0 is bands 1 and 2 together, pass 1 band 3.
int32_t legacyBandNumber(const RowContext& c) { return c.index == 0 ? 1 : 3; }
bool legacyBand(const RowContext& c)
{
    return legacyAgc(c) && valueOf(c, PARAM_Dualband_UseTwoBands) >= legacyBandNumber(c);
}
const char* legacyBandText(const RowContext& c) { return c.index == 0 ? "1+2" : "3"; }
const char* attackCaption(const RowContext& c) { return c.parSet.formatString("Band %s upspeed", legacyBandText(c)); }
const char* decayCaption(const RowContext& c) { return c.parSet.formatString("Band %s downspeed", legacyBandText(c)); }
template <const char* Format>
const char* byBandNumber(const RowContext& c)
{
    return c.parSet.formatInt(Format, legacyBandNumber(c));
}
constexpr char kAttackName[] = "Attack speed - Band %d";
constexpr char kDecayName[] = "Decay speed - Band %d";
// The band-3 pass stores its remaining-peaks level as "band 2".
const char* remainingPeaksName(const RowContext& c)
{
    return c.index == 0 ? "Remove remaining peaks above (relative to maximum volume)"
                        : "Remove remaining peaks above (relative to maximum volume) - band 2";
}
const char* legacyBandLabel(const RowContext& c)
{
    if (c.index != 0) return "Band 3";
    return valueOf(c, PARAM_Dualband_UseTwoBands) >= 2.0 ? "Band 1 + 2" : "Band 1";
}

constexpr ParameterRow kRows[] = {
    // Bands (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_AGC_BANDS, kMask8, 3, "Bands", "Bands")),
    withActive(legacyAgc, heading(ID_OPEN_AGC_NOFBANDS, kMask8, "Bands")),
    withActive(legacyAgc, heading(ID_OPEN_AGC_BANDS, kMask8, "Band control")),
    withActive(legacyAgc, heading(ID_OPEN_DUALBAND_REMOVEREMAININGPEAKS, kMask8, "Remaining peaks")),
    loopRow(kLegacyPasses),
    legacyBandFields<&AgcSettings::attackRate, &AgcSettings::attackRateBand3>(
        {.cls = RowClass::Float, .id = PARAM_DualbandAtt1, .idStep = 1, .viewMask = kMask8,
         .caption = RowText(&attackCaption), .label = RowText(&byBandNumber<kAttackName>),
         .args = {.decimals = -1, .scale = 1, .curve = 20, .displayScale = kShownRiseSpeed,
                  .format = "%7.5f dB/sec/6 dB"},
         .active = legacyBand}),
    legacyBandFields<&AgcSettings::releaseRate, &AgcSettings::releaseRateBand3>(
        {.cls = RowClass::Float, .id = PARAM_DualbandDec1, .idStep = 1, .viewMask = kMask8,
         .caption = RowText(&decayCaption), .label = RowText(&byBandNumber<kDecayName>),
         .args = {.decimals = 1, .scale = 1, .curve = 10, .displayScale = kShownFallSpeed,
                  .format = "%7.5f dB/sec/6 dB"},
         .active = legacyBand}),
    legacyBandFields<&AgcSettings::ceilingScale, &AgcSettings::ceilingScaleUpper>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_RemoveRemainingPeaksAbove, .idStep = 1,
         .viewMask = kMask8, .caption = "Remove remaining peaks above", .label = RowText(&remainingPeaksName),
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent, .format = "%3.f%%"},
         .active = legacyBand}),
    {.cls = RowClass::DisplayText, .id = PARAM_DUALBAND_BANDLABEL12, .idStep = 1, .viewMask = kMask8,
     .caption = "%s", .args = {.maxLength = 32}, .bound = computedText(legacyBandLabel),
     .active = legacyBand},
    loopEnd(),
    withActive(legacyAgc, withFlags(kDeprecated, heading(ID_OPEN_AGC_NEWSTYLE, kMask8, "Compatibility & behavior"))),
    agcSwitch<&AgcSettings::releaseToTarget>(
        {.cls = RowClass::Bool, .id = PARAM_AGC_improved_release, .viewMask = kMask8,
         .caption = "Improved Release", .label = "Improved Release",
         .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0}, .active = legacyAgc,
         .flags = kDeprecated}),
    agcSwitch<&AgcSettings::frameLength>(
        {.cls = RowClass::Enum, .id = PARAM_AgcBlockLatencySize, .viewMask = kMask8, .caption = "Block size",
         .label = "AGC block size", .args = {.scale = 20, .list = &agcBlockSizeOptions}, .active = legacyAgc,
         .flags = kDeprecated}),
};

}  // namespace

RowTable agcLegacyBandsRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
