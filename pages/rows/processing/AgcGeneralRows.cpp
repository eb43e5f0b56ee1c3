// The AGC's "General", "Pre-AGC", "Bands" and "Band links" pages: the legacy
// AGC's gate, jump protection, behaviour, BS412 preparation and start-up;
// the voice-tracking pre-AGC of the current AGC; the legacy bands' speeds and
// remaining-peak removal; the legacy band links. Settings stay in
// "Pre Compressor".
#include "chain/ProcessorSettings.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;

template <auto Member>
constexpr Binding agcField()
{
    return settingsField<&PS::agc, Member>();
}
template <auto Member>
constexpr Binding preAgcField()
{
    return settingsField<&PS::preAgc, Member>();
}

// The legacy band loop's speeds and remaining-peaks ceiling: pass 0 (bands
// 1 and 2) the AGC's first limiters' values, pass 1 band 3's (its ceiling
// is the upper bands' one, stored as "band 2").
template <auto First, auto Third>
float* legacyBandField(const RowContext& c)
{
    if (c.sources.settings == nullptr || c.index < 0 || c.index > 1) return nullptr;
    return &(c.sources.settings->agc.*(c.index == 0 ? First : Third));
}

constexpr int32_t kLegacyPasses = 2;

bool legacyAgc(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12) == 1.0; }
bool currentAgc(const RowContext& c) { return !legacyAgc(c); }
bool matrixOn(const RowContext& c) { return isShownAndOn(c, PARAM_multibandAgc_matrix); }
bool legacyWithoutMatrix(const RowContext& c) { return legacyAgc(c) && !matrixOn(c); }
// The BS412 limiter's switch is made by a later builder: while it does not
// exist it counts as off.
bool prepareForBs412(const RowContext& c)
{
    return legacyAgc(c) && isShownAndOn(c, PARAM_bs412_on) && !matrixOn(c);
}
bool legacySeveralBands(const RowContext& c) { return legacyAgc(c) && valueOf(c, PARAM_Dualband_UseTwoBands) > 1.0; }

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
constexpr char kAttackKey[] = "AgUp_B%02d";
constexpr char kDecayName[] = "Decay speed - Band %d";
constexpr char kDecayKey[] = "AgDn_B%02d";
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

constexpr RowArgs kCheck = {.style = kCheckBox};

constexpr ParameterRow kAgcGeneralRows[] = {
    // General (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_AGC_BEHAVIOR, kMask8, 3, "General", "General")),
    withActive(legacyAgc, heading(ID_OPEN_AGCGATE, kMask8, "Gate")),
    {.cls = RowClass::Bool, .id = PARAM_Agc_gating_no_preamp, .viewMask = kMask8, .caption = "Gating based on volume before Pre Amp", .label = "Gating based on volume before Pre Amp", .key = "AgGateBf",
     .args = kCheck, .bound = agcField<&AgcSettings::gateFollowsBlockFactor>(), .active = legacyAgc},
    {.cls = RowClass::FloatDb, .id = PARAM_Dualband_GatingLevel, .viewMask = kMask8, .caption = "Gate slowdown", .label = "Gating level", .key = "AgGate",
     .args = {.decimals = 2, .minimum = 0, .maximum = 87100, .scale = 1000000, .curve = 2, .reference = 87100, .displayScale = 1, .format = "%5.1f dB"},
     .bound = agcField<&AgcSettings::gateLevel>(), .active = legacyAgc},
    withActive(legacyAgc, heading(ID_OPEN_AGCSPIKES, kMask8, "Sudden jump protection")),
    {.cls = RowClass::FloatDb, .id = PARAM_agc_rms_jump_threshold, .viewMask = kMask8, .caption = "Threshold", .label = "Level jump protection threshold", .key = "AgJmpTr",
     .args = {.decimals = 1, .minimum = 0, .maximum = 5, .scale = 10, .curve = 1, .reference = 0, .displayScale = 1, .format = "%.1f dB"},
     .bound = agcField<&AgcSettings::slowThreshold>(), .active = legacyAgc},
    {.cls = RowClass::FloatDb, .id = PARAM_agc_rms_jump_steepness, .viewMask = kMask8, .caption = "Slope", .label = "Level jump protection threshold width", .key = "AgJmpSt",
     .args = {.decimals = 1, .minimum = 0, .maximum = 3, .scale = 10, .curve = 1, .reference = 0, .displayScale = 1, .format = "%.1f dB"},
     .bound = agcField<&AgcSettings::slowRange>(), .active = legacyAgc},
    withActive(legacyAgc, heading(ID_OPEN_AGCSETT, kMask8, "Behavior")),
    {.cls = RowClass::FloatDb, .id = PARAM_agc_reduce_loud_freqs, .viewMask = kMask8, .caption = "Allow louder female voices", .label = "Allow louder female voices", .key = "AgLoudVo",
     .args = {.decimals = 2, .minimum = 0, .maximum = 0.4, .scale = 1, .curve = 1, .reference = 0, .displayScale = 1, .format = "%4.2f dB"},
     .bound = agcField<&AgcSettings::sideChainPeakStrength>(), .active = legacyAgc},
    withActive(legacyAgc, heading(ID_OPEN_AGCBS412, kMask8, "BS412")),
    {.cls = RowClass::Bool, .id = PARAM_agc_bs412_prepare_on, .viewMask = kMask8, .caption = "Prepare for BS412 if BS412 limiter enabled", .label = "Prepare for BS412", .key = "AgBS412",
     .args = kCheck, .bound = agcField<&AgcSettings::bs412Prepare>(), .active = prepareForBs412},
    withActive(legacyAgc, heading(ID_OPEN_AGCSTART, kMask8, "Misc")),
    {.cls = RowClass::Float, .id = PARAM_agc_startup_input_level, .viewMask = kMask8, .caption = "Startup input level", .label = "Startup input level", .key = "AgStart",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%+3.f%%"},
     .bound = agcField<&AgcSettings::startupInputLevel>(), .active = legacyAgc},
    {.cls = RowClass::Float, .id = PARAM_Dualband_UpPush, .viewMask = kMask8, .caption = "Minimum attack speed when not compressing", .label = "Minimum attack speed near top", .key = "AgUpPush",
     .args = {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 1, .curve = 1, .displayScale = 1, .format = "x%3.1f"},
     .bound = agcField<&AgcSettings::releaseGrowth>(), .active = legacyAgc},
    // Pre-AGC (current and adaptive AGC). Its "Hear" is written as
    // "Pre-AGC Hear": "Hear" in this section is the AGC's own.
    withActive(currentAgc, page(ID_SUBLEVEL_AGC_PRE, kMask8, 3, "Pre-AGC", "Pre-AGC")),
    withActive(currentAgc, heading(ID_OPEN_AGC_PRE, kMask8, "Voice tracking pre-AGC")),
    {.cls = RowClass::Bool, .id = PARAM_DualbandEnabled_PRE, .viewMask = kMask8, .caption = "Pre-AGC", .label = "Pre-AGC Enabled", .key = "PAEnable",
     .args = {.style = kSwitch}, .bound = settingsField<&ProcessorSettings::preAgc, &AgcEngineSettings::preAgcEnabled>(),
     .active = currentAgc},
    {.cls = RowClass::Bool, .id = PARAM_DualbandHear_PRE, .viewMask = kMask8, .caption = "Hear", .label = "Pre-AGC Hear", .key = "PAHear",
     .args = kCheck, .bound = constant(0), .active = currentAgc},
    withActive(currentAgc, heading(ID_OPEN_AGC2_SPEEDS3_PRE, kMask8, "Levels")),
    {.cls = RowClass::FloatDb, .id = PARAM_DualbandVol1_PRE, .viewMask = kMask8, .caption = "Relative threshold", .label = "Pre-AGC relative threshold", .key = "PATarget",
     .args = {.decimals = 1, .minimum = 1, .maximum = 36, .scale = 100, .curve = 2, .reference = 1, .displayScale = 1, .format = "%+4.1f dB"},
     .bound = preAgcField<&AgcEngineSettings::preAgcThreshold>(), .active = currentAgc},
    withActive(currentAgc, heading(ID_OPEN_AGC2_ATTACK3_PRE, kMask8, "Attack")),
    {.cls = RowClass::Float, .id = PARAM_AGC2_downspeed_PRE, .viewMask = kMask8, .caption = "Attack speedup", .label = "Pre-AGC Attack speedup", .key = "PAAttX",
     .args = {.decimals = 1, .minimum = 1, .maximum = 40, .scale = 1000, .curve = 1, .displayScale = 1, .format = "x%.2f$"},
     .bound = preAgcField<&AgcEngineSettings::preAgcAttackSpeedup>(), .active = currentAgc},
    withActive(currentAgc, heading(ID_OPEN_AGC2_RELEASE3_PRE, kMask8, "Release")),
    {.cls = RowClass::Float, .id = PARAM_AGC2_upspeed_PRE, .viewMask = kMask8, .caption = "Release speedup", .label = "Pre-AGC Release speedup", .key = "PARelX",
     .args = {.decimals = 1, .minimum = 1, .maximum = 20, .scale = 1000, .curve = 1, .displayScale = 1, .format = "x%.2f$"},
     .bound = preAgcField<&AgcEngineSettings::preAgcReleaseSpeedup>(), .active = currentAgc},
    // Bands (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_AGC_BANDS, kMask8, 3, "Bands", "Bands")),
    withActive(legacyAgc, heading(ID_OPEN_AGC_NOFBANDS, kMask8, "Bands")),
    withActive(legacyAgc, heading(ID_OPEN_AGC_BANDS, kMask8, "Band control")),
    withActive(legacyAgc, heading(ID_OPEN_DUALBAND_REMOVEREMAININGPEAKS, kMask8, "Remaining peaks")),
    loopRow(kLegacyPasses),
    {.cls = RowClass::Float, .id = PARAM_DualbandAtt1, .idStep = 1, .viewMask = kMask8, .caption = RowText(&attackCaption), .label = RowText(&byBandNumber<kAttackName>), .key = RowText(&byBandNumber<kAttackKey>),
     .args = {.decimals = -1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 20, .displayScale = 381735, .format = "%7.5f dB/sec/6 dB"},
     .bound = field<&legacyBandField<&AgcSettings::attackRate, &AgcSettings::attackRateBand3>>(), .active = legacyBand},
    {.cls = RowClass::Float, .id = PARAM_DualbandDec1, .idStep = 1, .viewMask = kMask8, .caption = RowText(&decayCaption), .label = RowText(&byBandNumber<kDecayName>), .key = RowText(&byBandNumber<kDecayKey>),
     .args = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 10, .displayScale = 37279.5625, .format = "%7.5f dB/sec/6 dB"},
     .bound = field<&legacyBandField<&AgcSettings::releaseRate, &AgcSettings::releaseRateBand3>>(), .active = legacyBand},
    {.cls = RowClass::Float, .id = PARAM_Dualband_RemoveRemainingPeaksAbove, .idStep = 1, .viewMask = kMask8, .caption = "Remove remaining peaks above", .label = RowText(&remainingPeaksName), .key = {"AgRmPA%d", Numbering::IndexPlus1},
     .args = {.decimals = 0, .minimum = 1, .maximum = 5, .scale = 10, .curve = 1, .displayScale = 100, .format = "%3.f%%"},
     .bound = field<&legacyBandField<&AgcSettings::ceilingScale, &AgcSettings::ceilingScaleUpper>>(), .active = legacyBand},
    {.cls = RowClass::DisplayText, .id = PARAM_DUALBAND_BANDLABEL12, .idStep = 1, .viewMask = kMask8, .caption = "%s",
     .args = {.maxLength = 32}, .bound = computedText(legacyBandLabel), .active = legacyBand},
    loopEnd(),
    withActive(legacyAgc, withFlags(kDeprecated, heading(ID_OPEN_AGC_NEWSTYLE, kMask8, "Compatibility & behavior"))),
    {.cls = RowClass::Bool, .id = PARAM_AGC_improved_release, .viewMask = kMask8, .caption = "Improved Release", .label = "Improved Release", .key = "AgImpRel",
     .args = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0}, .bound = agcField<&AgcSettings::releaseToTarget>(), .active = legacyAgc, .flags = kDeprecated},
    {.cls = RowClass::Enum, .id = PARAM_AgcBlockLatencySize, .viewMask = kMask8, .caption = "Block size", .label = "AGC block size", .key = "AgBLat",
     .args = {.scale = 20, .list = &agcBlockSizeOptions}, .bound = agcField<&AgcSettings::frameLength>(), .active = legacyAgc, .flags = kDeprecated},
    // Band links (legacy AGC).
    withActive(legacyAgc, page(ID_SUBLEVEL_AGC_LINKS, kMask8, 3, "Band links", "Band links")),
    withActive(legacyAgc, heading(ID_OPEN_AGCSTEREO, kMask8, "Stereo")),
    {.cls = RowClass::Float, .id = PARAM_Dualband_ChannelSeparation, .viewMask = kMask8, .caption = "Channel separation", .label = "Channel separation", .key = "AgChSep",
     .args = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%+3.f%%"},
     .bound = agcField<&AgcSettings::channelLink>(), .active = legacyWithoutMatrix},
    {.cls = RowClass::Bool, .id = PARAM_Dualband_RemoveRemainingPeaksMono, .viewMask = kMask8, .caption = "Combine remove remaining peaks channels", .label = "Remove remaining peaks in mono", .key = "AgRmPMo",
     .args = kCheck, .bound = agcField<&AgcSettings::stereoLink>(), .active = legacyWithoutMatrix},
    withActive(legacySeveralBands, heading(ID_OPEN_AGCMISC, kMask8, "Band links")),
    {.cls = RowClass::Float, .id = PARAM_Dualband_HighsRelativeVolume, .viewMask = kMask8, .caption = "Raise band 2 output level above band 1 if its volume drops below", .label = "Relative expected volume of highs", .key = "AgRelHi",
     .args = {.decimals = 0, .minimum = 0.01, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%3.f%%"},
     .bound = agcField<&AgcSettings::band2Ratio>(), .active = legacyAgc},
    {.cls = RowClass::Float, .id = PARAM_Dualband_HighsMaxRelativeVolume, .viewMask = kMask8, .caption = "But never raise band 2 more than this above band 1", .label = "Relative maximum volume of highs", .key = "AgRelMHi",
     .args = {.decimals = 0, .minimum = 0.01, .maximum = 10, .scale = 100, .curve = 1, .displayScale = 100, .format = "%4.f%%"},
     .bound = agcField<&AgcSettings::handoverScale>(), .active = legacyAgc},
    {.cls = RowClass::Float, .id = PARAM_Agc_Dualband_LockBassToBand2Strength, .viewMask = kMask8, .caption = "Keep band 1 at band 2 level if it stays less than this above band 2", .label = "Lock bass to band 2 strength", .key = "AgBasLcS",
     .args = {.decimals = 0, .minimum = 0.01, .maximum = 5, .scale = 10, .curve = 1, .displayScale = 100, .format = "%3.f%%"},
     .bound = agcField<&AgcSettings::ratioBoost>(), .active = legacyAgc},
    {.cls = RowClass::Float, .id = PARAM_Dualband_VeryHighsMaxRelativeVolume, .viewMask = kMask8, .caption = "Reduce band 3 further if its volume gets above", .label = "Relative maximum volume of very highs", .key = "AgReVHi",
     .args = {.decimals = 0, .minimum = 0.01, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%3.f%%"},
     .bound = agcField<&AgcSettings::band3Ratio>(), .active = legacyAgc},
};

}  // namespace

RowTable agcGeneralRows()
{
    return rowTable(kAgcGeneralRows);
}

}  // namespace velorin
