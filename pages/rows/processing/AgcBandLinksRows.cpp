// The band links page of the legacy AGC.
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
    {.cls = RowClass::Float, .id = PARAM_Dualband_ChannelSeparation, .viewMask = kMask8,
     .caption = "Channel separation", .label = "Channel separation", .key = "AgChSep",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = kShownInPercent, .format = "%+3.f%%"},
     .bound = agcField<&AgcSettings::channelLink>(), .active = legacyWithoutMatrix},
    {.cls = RowClass::Bool, .id = PARAM_Dualband_RemoveRemainingPeaksMono, .viewMask = kMask8,
     .caption = "Combine remove remaining peaks channels", .label = "Remove remaining peaks in mono",
     .key = "AgRmPMo", .args = kCheck, .bound = agcField<&AgcSettings::stereoLink>(),
     .active = legacyWithoutMatrix},
    withActive(legacySeveralBands, heading(ID_OPEN_AGCMISC, kMask8, "Band links")),
    {.cls = RowClass::Float, .id = PARAM_Dualband_HighsRelativeVolume, .viewMask = kMask8,
     .caption = "Raise band 2 output level above band 1 if its volume drops below",
     .label = "Relative expected volume of highs", .key = "AgRelHi",
     .args = {.decimals = 0, .minimum = 0.01, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = kShownInPercent, .format = "%3.f%%"},
     .bound = agcField<&AgcSettings::band2Ratio>(), .active = legacyAgc},
    {.cls = RowClass::Float, .id = PARAM_Dualband_HighsMaxRelativeVolume, .viewMask = kMask8,
     .caption = "But never raise band 2 more than this above band 1",
     .label = "Relative maximum volume of highs", .key = "AgRelMHi",
     .args = {.decimals = 0, .minimum = 0.01, .maximum = 10, .scale = 100, .curve = 1,
              .displayScale = kShownInPercent, .format = "%4.f%%"},
     .bound = agcField<&AgcSettings::handoverScale>(), .active = legacyAgc},
    {.cls = RowClass::Float, .id = PARAM_Agc_Dualband_LockBassToBand2Strength, .viewMask = kMask8,
     .caption = "Keep band 1 at band 2 level if it stays less than this above band 2",
     .label = "Lock bass to band 2 strength", .key = "AgBasLcS",
     .args = {.decimals = 0, .minimum = 0.01, .maximum = 5, .scale = 10, .curve = 1,
              .displayScale = kShownInPercent, .format = "%3.f%%"},
     .bound = agcField<&AgcSettings::ratioBoost>(), .active = legacyAgc},
    {.cls = RowClass::Float, .id = PARAM_Dualband_VeryHighsMaxRelativeVolume, .viewMask = kMask8,
     .caption = "Reduce band 3 further if its volume gets above",
     .label = "Relative maximum volume of very highs", .key = "AgReVHi",
     .args = {.decimals = 0, .minimum = 0.01, .maximum = 1, .scale = 1, .curve = 1,
              .displayScale = kShownInPercent, .format = "%3.f%%"},
     .bound = agcField<&AgcSettings::band3Ratio>(), .active = legacyAgc},
};

}  // namespace

RowTable agcBandLinksRows()
{
    return rowTable(kRows);
}

}  // namespace velorin
