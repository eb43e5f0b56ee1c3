// The band links page of the legacy AGC.
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/rows/processing/AgcGeneralRowKit.h"

namespace velorin {

namespace {

using namespace agc_general_rows;

bool legacyWithoutMatrix(const RowContext& c) { return legacyAgc(c) && !matrixOn(c); }
bool legacySeveralBands(const RowContext& c) { return legacyAgc(c) && valueOf(c, PARAM_Dualband_UseTwoBands) > 1.0; }

constexpr ParameterRow kRows[] = {
    // Band links (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_AGC_LINKS, kMask8, 3, "Band links", "Band links")),
    withActive(legacyAgc, heading(ID_OPEN_AGCSTEREO, kMask8, "Stereo")),
    blockField<&PS::agc, &AgcSettings::channelLink>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_ChannelSeparation, .viewMask = kMask8,
         .caption = "Channel separation", .label = "Channel separation",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%+3.f%%"},
         .active = legacyWithoutMatrix}),
    agcSwitch<&AgcSettings::stereoLink>(
        {.cls = RowClass::Bool, .id = PARAM_Dualband_RemoveRemainingPeaksMono, .viewMask = kMask8,
         .caption = "Combine remove remaining peaks channels", .label = "Remove remaining peaks in mono",
         .args = kCheck, .active = legacyWithoutMatrix}),
    withActive(legacySeveralBands, heading(ID_OPEN_AGCMISC, kMask8, "Band links")),
    blockField<&PS::agc, &AgcSettings::band2Ratio>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_HighsRelativeVolume, .viewMask = kMask8,
         .caption = "Raise band 2 output level above band 1 if its volume drops below",
         .label = "Relative expected volume of highs",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"},
         .active = legacyAgc}),
    blockField<&PS::agc, &AgcSettings::handoverScale>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_HighsMaxRelativeVolume, .viewMask = kMask8,
         .caption = "But never raise band 2 more than this above band 1",
         .label = "Relative maximum volume of highs",
         .args = {.decimals = 0, .scale = 100, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%4.f%%"},
         .active = legacyAgc}),
    blockField<&PS::agc, &AgcSettings::ratioBoost>(
        {.cls = RowClass::Float, .id = PARAM_Agc_Dualband_LockBassToBand2Strength, .viewMask = kMask8,
         .caption = "Keep band 1 at band 2 level if it stays less than this above band 2",
         .label = "Lock bass to band 2 strength",
         .args = {.decimals = 0, .scale = 10, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"},
         .active = legacyAgc}),
    blockField<&PS::agc, &AgcSettings::band3Ratio>(
        {.cls = RowClass::Float, .id = PARAM_Dualband_VeryHighsMaxRelativeVolume, .viewMask = kMask8,
         .caption = "Reduce band 3 further if its volume gets above",
         .label = "Relative maximum volume of very highs",
         .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent,
                  .format = "%3.f%%"},
         .active = legacyAgc}),
};

}  // namespace

RowTable agcBandLinksRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
