// The band pages of the current AGC (band 0 the bass band, 1 the main band,
// 2 and 3 the further bands). "Band behavior": per band the relative
// threshold, attack and release times with their maximum speeds, the monitor
// switch, the level window, the matrix threshold, channel and wideband
// linking and sudden drop protection. "Bands": the band layout (frequencies,
// slopes, flat tops), the adaptive AGC's per-band settings and the band
// graph. Settings stay in "Pre Compressor".
#include "chain/ProcessorSettings.h"
#include "dynamics/MultibandDynamics.h"
#include "params/PFloat.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageBuilders.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/MultibandDetailRows.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;

// The loops of the further bands run over bands 2 and 3.
constexpr int32_t kAgcBands = 4;
constexpr int32_t kFirstFurtherBand = 2;

// The AGC type T and the number of current-AGC bands N2.
double agcType(const RowContext& c) { return valueOf(c, PARAM_Agc_Type12); }
double agcBands(const RowContext& c) { return valueOf(c, PARAM_AGC2_UseTwoBands); }

bool currentAgc(const RowContext& c) { return agcType(c) != 1.0; }
bool notAdaptive(const RowContext& c) { return agcType(c) != 3.0; }
// The bass band (0) exists.
bool bassBand(const RowContext& c) { return agcBands(c) > 1.0 && currentAgc(c); }
bool bassBandNotAdaptive(const RowContext& c) { return bassBand(c) && notAdaptive(c); }
// The main band (1) exists.
bool mainBand(const RowContext& c) { return agcBands(c) >= 1.0 && currentAgc(c); }
bool mainBandNotAdaptive(const RowContext& c) { return mainBand(c) && notAdaptive(c); }
// Further band m (the loop index) exists.
bool furtherBand(const RowContext& c) { return agcBands(c) > c.index && currentAgc(c); }
bool furtherBandNotAdaptive(const RowContext& c) { return furtherBand(c) && notAdaptive(c); }

// The AGC's band records: band b's engine settings and their sub-settings
// (null where the block has no such band).
AgcEngineSettings* bandAgc(const RowContext& c, int32_t band)
{
    if (c.sources.settings == nullptr || band < 0 || band >= kMultibandMaxBands) return nullptr;
    return c.sources.settings->agcMultiband.bandAgc[band].get();
}
AgcEngineSubSettings* bandEngine(const RowContext& c, int32_t band)
{
    if (c.sources.settings == nullptr || band < 0 || band >= kMultibandMaxBands) return nullptr;
    return c.sources.settings->agcMultiband.bandEngine[band].get();
}
// The band of a row: Band, or the loop index for -1.
template <int32_t Band>
int32_t bandOf(const RowContext& c)
{
    return Band >= 0 ? Band : c.index;
}
template <int32_t Band, auto Member>
float* engineField(const RowContext& c)
{
    AgcEngineSettings* e = bandAgc(c, bandOf<Band>(c));
    return e != nullptr ? &(e->*Member) : nullptr;
}
template <int32_t Band, auto Member>
float* subField(const RowContext& c)
{
    AgcEngineSubSettings* e = bandEngine(c, bandOf<Band>(c));
    return e != nullptr ? &(e->*Member) : nullptr;
}
template <int32_t Band>
float* relativeThreshold(const RowContext& c)
{
    const int32_t b = bandOf<Band>(c);
    if (c.sources.settings == nullptr || b < 0 || b >= kMultibandMaxBands) return nullptr;
    return &c.sources.settings->agcMultiband.relativeThreshold[b];
}
template <int32_t Band>
uint8_t* monitorSwitch(const RowContext& c)
{
    const int32_t b = bandOf<Band>(c);
    if (c.sources.settings == nullptr || b < 0 || b >= kMultibandMaxBands) return nullptr;
    return &c.sources.settings->agcMultiband.monitor[b];
}

// A field binding that reads `first` where the band has no record.
constexpr Binding orElse(Binding binding, double first)
{
    return withFirstValue(binding, first);
}

template <int32_t Band>
constexpr Binding attackTime()
{
    return orElse(field<&subField<Band, &AgcEngineSubSettings::attackMs>>(), 30.0);
}
template <int32_t Band>
constexpr Binding releaseTime()
{
    return orElse(field<&subField<Band, &AgcEngineSubSettings::releaseMs>>(), 75.0);
}
template <int32_t Band>
constexpr Binding maxAttackSpeed()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::maxAttackSpeed>>(), 50.0);
}
template <int32_t Band>
constexpr Binding maxReleaseSpeed()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::maxReleaseSpeed>>(), 50.0);
}
template <int32_t Band>
constexpr Binding window()
{
    return orElse(field<&subField<Band, &AgcEngineSubSettings::window>>(), 0.0);
}
template <int32_t Band>
constexpr Binding channelLinking()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::channelLinking>>(), 32.0);
}
// The window's own level tracking: its half-life (99.999 s and above: off)
// and the limits of its rise and fall speeds.
template <int32_t Band>
constexpr Binding windowHalfLife()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::windowTime>>(), 100.0);
}
template <int32_t Band>
constexpr Binding windowRiseLimit()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::windowGrowPerSecond>>(), 2.0);
}
template <int32_t Band>
constexpr Binding windowFallLimit()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::windowShrinkPerSecond>>(), 2.0);
}
// The band's share of the matrix mode's L-R threshold.
template <int32_t Band>
constexpr Binding matrixThreshold()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::sideDetectGain2>>(), 1.0);
}
template <int32_t Band>
uint8_t* suddenDropSwitch(const RowContext& c)
{
    AgcEngineSettings* e = bandAgc(c, bandOf<Band>(c));
    return e != nullptr ? &e->suddenDropOn : nullptr;
}
// Wideband linking of a band: its level kept above and below the wideband
// level ("off" at 0.25 and 4).
template <int32_t Band, auto Array>
float* linkField(const RowContext& c)
{
    const int32_t b = bandOf<Band>(c);
    if (c.sources.settings == nullptr || b < 0 || b >= kMultibandMaxBands) return nullptr;
    return &(c.sources.settings->agcMultiband.*Array)[b];
}
template <int32_t Band>
constexpr Binding linkAbove()
{
    return orElse(field<&linkField<Band, &MultibandSettings::linkAbove>>(), MultibandSettings::kLinkAboveOff);
}
template <int32_t Band>
constexpr Binding linkBelow()
{
    return orElse(field<&linkField<Band, &MultibandSettings::linkBelow>>(), MultibandSettings::kLinkBelowOff);
}
// Sudden drop protection: the switch, the two thresholds and the speed-up.
template <int32_t Band>
constexpr Binding suddenDropOn()
{
    return orElse(field<&suddenDropSwitch<Band>>(), 0.0);
}
template <int32_t Band>
constexpr Binding suddenDropThreshold()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::suddenDropThreshold>>(), 0.5);
}
template <int32_t Band>
constexpr Binding suddenDropThresholdEnd()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::suddenDropThresholdEnd>>(), 0.125);
}
template <int32_t Band>
constexpr Binding suddenDropSpeedup()
{
    return orElse(field<&engineField<Band, &AgcEngineSettings::suddenDropRelativeSpeedup>>(), 1.0);
}

// The maximum speeds show against the same band's time (read by id; the
// further bands' times are members FirstTimeId + band of their family).
template <int32_t FirstTimeId, const double& Numerator, const double& MinimumTime>
void furtherSpeedDisplay(const RowContext& c)
{
    speedDisplay(c, familyMemberId(FirstTimeId, c.index), Numerator, MinimumTime);
}

// "Max speedup" and "Max slowdown" of the AGC page show relative to the main
// band's attack and release times: they are linked to those sliders.
void linkDynamicSpeedSliders(const RowContext& c)
{
    auto slider = [&](int32_t id) { return dynamic_cast<PFloat*>(c.parSet.parameterById(id)); };
    PFloat* attack = slider(PARAM_AGC2_downspeed);
    PFloat* release = slider(PARAM_AGC2_upspeed);
    PFloat* change = slider(PARAM_AGC2_dynamicattackrelease_dynamic_speed_change);
    if (PFloat* fast = slider(PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_fast))
        fast->setLinkedSliders(attack, release, change, true, 0.25f, 0.4f);
    if (PFloat* slow = slider(PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_slow))
        slow->setLinkedSliders(attack, release, change, false, 0.25f, 0.4f);
}

// ---- value models shared by the bands ----

constexpr RowArgs kRelativeThreshold = {.decimals = 1, .minimum = 0.25, .maximum = 2, .scale = 8, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+4.1f dB"};
constexpr RowArgs kAttackTime = {.decimals = 0x12000000 + (-1), .minimum = 0, .maximum = 8000, .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
constexpr RowArgs kReleaseTime = {.decimals = 0x12000000 + (-1), .minimum = 0.001, .maximum = 100000, .scale = 1000000, .curve = 8, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
constexpr RowArgs speedArgs(int32_t decimals)
{
    return {.decimals = decimals, .minimum = 0.0001, .maximum = 50, .scale = 32768, .curve = 5, .displayScale = kShownAsIs, .format = "%.3f dB/s", .highLabel = "unlimited", .highLabelValue = 49};
}
constexpr RowArgs kWindow = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 20, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kHalfLife = {.decimals = 1, .minimum = 0.1, .maximum = 100, .scale = 1000, .curve = 3, .displayScale = kShownAsIs, .format = "(%.1f sec)"};
constexpr RowArgs kWindowSpeed = {.decimals = 1, .minimum = 1, .maximum = 64, .scale = 1024, .curve = 3, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB/sec"};
constexpr RowArgs kMatrixThreshold = {.decimals = 1, .minimum = 0.5, .maximum = 2, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kChannelLinking = {.decimals = 1, .minimum = 0, .maximum = 32, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32};
constexpr RowArgs kLinkAbove = {.decimals = 1, .minimum = 0.25, .maximum = 1, .scale = 256, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%+.1f dB (%.0f%%)", .lowLabel = "off", .lowLabelAt = 0.25};
constexpr RowArgs kLinkBelow = {.decimals = 1, .minimum = 1, .maximum = 4, .scale = 256, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%+.1f dB (%.0f%%)", .highLabel = "off", .highLabelValue = 4};
constexpr RowArgs kDropThreshold = {.decimals = 1, .minimum = 0.0625, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kDropThresholdEnd = {.decimals = 1, .minimum = 0.001953125, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kDropSpeedup = {.decimals = 1, .minimum = 1, .maximum = 8, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"};

// A row of the loops over the further bands (2 and 3).
constexpr ParameterRow furtherBandRow(ParameterRow row)
{
    row.idStep = 1;
    row.firstIndex = kFirstFurtherBand;
    return row;
}

constexpr ParameterRow kAgcBandBehaviorRows[] = {
    withActive(currentAgc, page(ID_SUBLEVEL_AGC2_BANDS_BEHAVIOR, kMask8, 3, "Band behavior", "Band behavior")),
    withActive(currentAgc, heading(ID_OPEN_AGC2_BAND_BEHAVIOR, kMask8, "Band control")),
    // Bass band.
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_DualbandVol0, .viewMask = kMask8,
     .caption = "Relative theshold", .label = "Relative threshold - Band 0", .key = "AgBRTar0",
     .args = kRelativeThreshold, .bound = orElse(field<&relativeThreshold<0>>(), 1.0), .active = bassBand},
    {.cls = RowClass::Float, .id = PARAM_AGC2BASS_downspeed, .viewMask = kMask8, .caption = "Attack time",
     .label = "Bass Attack (time to drop 86%% in ms)", .key = "Ag2BDwn", .args = kAttackTime,
     .bound = attackTime<0>(), .active = bassBand, .after = fixedDisplay<kAttackTimeFactor>},
    {.cls = RowClass::Float, .id = PARAM_AGC2BASS_attackSpeedThreshold, .viewMask = kMask8,
     .caption = "Max attack speed", .label = "Bass Max Attack Speed", .key = "A2ABThre", .args = speedArgs(2),
     .bound = maxAttackSpeed<0>(), .active = bassBandNotAdaptive,
     .after = speedDisplay<PARAM_AGC2BASS_downspeed, kAttackNumerator, kAttackMinimum>},
    {.cls = RowClass::Float, .id = PARAM_AGC2BASS_upspeed, .viewMask = kMask8, .caption = "Release time",
     .label = "Bass Release (time to rise 10 dB in ms)", .key = "Ag2BUps", .args = kReleaseTime,
     .bound = releaseTime<0>(), .active = bassBand, .after = fixedDisplay<kReleaseTimeFactor>},
    {.cls = RowClass::Float, .id = PARAM_AGC2BASS_releaseSpeedThreshold, .viewMask = kMask8,
     .caption = "Max release speed", .label = "Bass Max Release Speed", .key = "A2RBThre",
     .args = speedArgs(2), .bound = maxReleaseSpeed<0>(), .active = bassBandNotAdaptive,
     .after = speedDisplay<PARAM_AGC2BASS_upspeed, kReleaseNumerator, kReleaseMinimum>},
    {.cls = RowClass::Bool, .id = PARAM_AGC2_monitor_band0, .viewMask = kMask8, .caption = "Monitor",
     .label = "Monitor", .key = "AG2Mon1", .args = kSwitchArgs, .bound = field<&monitorSwitch<0>>(),
     .active = bassBand, .flags = kNoSettingsEntry},
    // Main band.
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_DualbandVol1, .viewMask = kMask8,
     .caption = "Main relative", .label = "Relative threshold - Band 1", .key = "AgBRTar1",
     .args = kRelativeThreshold, .bound = orElse(field<&relativeThreshold<1>>(), 1.0), .active = bassBand},
    {.cls = RowClass::Float, .id = PARAM_AGC2_downspeed, .viewMask = kMask8, .caption = "Attack time",
     .label = "Attack (time to drop 86%% in ms)", .key = "Ag2Dwn", .args = kAttackTime,
     .bound = attackTime<1>(), .active = mainBand, .after = fixedDisplay<kAttackTimeFactor>},
    {.cls = RowClass::Float, .id = PARAM_AGC2_attackSpeedThreshold, .viewMask = kMask8,
     .caption = "Max attack speed", .label = "Max Attack Speed", .key = "A2AThres", .args = speedArgs(1),
     .bound = maxAttackSpeed<1>(), .active = mainBandNotAdaptive,
     .after = speedDisplay<PARAM_AGC2_downspeed, kAttackNumerator, kAttackMinimum>},
    {.cls = RowClass::Float, .id = PARAM_AGC2_upspeed, .viewMask = kMask8, .caption = "Release time",
     .label = "Release (time to rise 10 dB in ms)", .key = "Ag2Ups", .args = kReleaseTime,
     .bound = releaseTime<1>(), .active = mainBand, .after = fixedDisplay<kReleaseTimeFactor>},
    {.cls = RowClass::Float, .id = PARAM_AGC2_releaseSpeedThreshold, .viewMask = kMask8,
     .caption = "Max release speed", .label = "Max Release Speed", .key = "A2RThres", .args = speedArgs(1),
     .bound = maxReleaseSpeed<1>(), .active = mainBandNotAdaptive,
     .after = speedDisplay<PARAM_AGC2_upspeed, kReleaseNumerator, kReleaseMinimum>},
    {.cls = RowClass::Bool, .id = PARAM_AGC2_monitor_band1, .viewMask = kMask8, .caption = "Monitor",
     .label = "Monitor", .key = "AG2Mon2", .args = kSwitchArgs, .bound = field<&monitorSwitch<1>>(),
     .active = mainBand, .flags = kNoSettingsEntry, .after = linkDynamicSpeedSliders},
    // Bands 2 and 3: names and keys numbered n = band + 1.
    loopRow(kAgcBands),
    furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_DualbandVol2 - 2, .viewMask = kMask8, .caption = "Main relative", .label = {"Relative threshold - Band %d", Numbering::IndexPlus1}, .key = {"AgBRTar%d", Numbering::IndexPlus1},
     .args = kRelativeThreshold, .bound = orElse(field<&relativeThreshold<-1>>(), 1.0), .active = furtherBand}),
    furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_downspeed2 - 2, .viewMask = kMask8, .caption = "Attack time", .label = {"Attack - Band %d", Numbering::IndexPlus1}, .key = {"Ag2Dwn%d", Numbering::IndexPlus1},
     .args = kAttackTime, .bound = attackTime<-1>(), .active = furtherBand, .after = fixedDisplay<kAttackTimeFactor>}),
    furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_attackSpeedThreshold2 - 2, .viewMask = kMask8, .caption = "Max attack speed", .label = {"Max Attack Speed - Band %d", Numbering::IndexPlus1}, .key = {"A2AThr%d", Numbering::IndexPlus1},
     .args = speedArgs(1), .bound = maxAttackSpeed<-1>(), .active = furtherBandNotAdaptive,
     .after = furtherSpeedDisplay<PARAM_AGC2_downspeed2 - 2, kAttackNumerator, kAttackMinimum>}),
    furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_upspeed2 - 2, .viewMask = kMask8, .caption = "Release time", .label = {"Release - Band %d", Numbering::IndexPlus1}, .key = {"Ag2Ups%d", Numbering::IndexPlus1},
     .args = kReleaseTime, .bound = releaseTime<-1>(), .active = furtherBand, .after = fixedDisplay<kReleaseTimeFactor>}),
    furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_releaseSpeedThreshold2 - 2, .viewMask = kMask8, .caption = "Max release speed", .label = {"Max Release Speed - Band %d", Numbering::IndexPlus1}, .key = {"A2RThr%d", Numbering::IndexPlus1},
     .args = speedArgs(1), .bound = maxReleaseSpeed<-1>(), .active = furtherBandNotAdaptive,
     .after = furtherSpeedDisplay<PARAM_AGC2_upspeed2 - 2, kReleaseNumerator, kReleaseMinimum>}),
    furtherBandRow({.cls = RowClass::Bool, .id = PARAM_AGC2_monitor_band0, .viewMask = kMask8, .caption = "Monitor", .label = "Monitor", .key = {"AG2Mon%d", Numbering::IndexPlus1},
     .args = kSwitchArgs, .bound = field<&monitorSwitch<-1>>(), .active = furtherBand, .flags = kNoSettingsEntry}),
    loopEnd(),
    withActive(currentAgc, heading(ID_OPEN_AGC2BASS_BEHAVIOR3, kMask8, "Behavior")),
    withActive(currentAgc, heading(ID_OPEN_AGC2_MORE_WINDOW_SETTINGS, kMask8, "More window settings")),
    withActive(currentAgc, heading(ID_OPEN_AGC2_SUDDEN_DROP_PROTECTION, kMask8, "Sudden drop protection")),
    withActive(currentAgc, heading(ID_PARAM_AGC2_SDP_THRESHOLD, kMask8, "Start speedup below")),
    withActive(currentAgc, heading(ID_PARAM_AGC2_SDP_THRESHOLD_END, kMask8, "Maximum speedup below")),
    withActive(currentAgc, heading(ID_PARAM_AGC2_SDP_SPEEDUP, kMask8, "Speedup (vs max release speed)")),
    // Bass band behaviour.
    {.cls = RowClass::Float, .id = PARAM_AGC2BASS_Dualband_Window, .viewMask = kMask8, .caption = "Window",
     .label = "Bass band window", .key = "AG2BWin", .args = kWindow, .bound = window<0>(),
     .active = bassBand},
    {.cls = RowClass::Float, .id = PARAM_AGC2BASS_window_inside_halflife, .viewMask = kMask8,
     .caption = "Window half-life time", .label = "Bass band window inside half-life", .key = "AG2BWIS",
     .args = kHalfLife, .bound = windowHalfLife<0>(), .active = bassBandNotAdaptive},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_window_inside_maxup, .viewMask = kMask8,
     .caption = "Limit window release speed", .label = "Bass band window inside rise speed",
     .key = "AG2BWMxU", .args = kWindowSpeed, .bound = windowRiseLimit<0>(), .active = bassBandNotAdaptive},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_window_inside_maxdown, .viewMask = kMask8,
     .caption = "Limit window attack speed", .label = "Bass band window inside fall speed", .key = "AG2BWMxD",
     .args = kWindowSpeed, .bound = windowFallLimit<0>(), .active = bassBandNotAdaptive},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_matrix_threshold_relative_band0, .viewMask = kMask8,
     .caption = "Matrix relative threshold", .label = "Bass band matrix L-R relative threshold",
     .key = "AG2BMTh1", .args = kMatrixThreshold, .bound = matrixThreshold<0>(), .active = bassBand},
    {.cls = RowClass::Float, .id = PARAM_AGC2BASS_channel_linking, .viewMask = kMask8,
     .caption = "Channel linking", .label = "Bass band channel linking", .key = "AG2BChLi",
     .args = kChannelLinking, .bound = channelLinking<0>(), .active = bassBand},
    multiband_detail::containerField<&PS::agcMultiband, kAgcContainerFields, &MultibandSettings::bassLink>(
        {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_1_0, .viewMask = kMask8,
         .caption = "Link bass to main", .label = "Bass band linking", .args = {.decimals = 1, .scale = 256, .curve = 1, .reference = 1,
                  .displayScale = kShownInPercent, .format = "%.1f dB (%.0f%%)"},
         .active = bassBand}),
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_max_all_bass, .viewMask = kMask8,
     .caption = "Keep above wideband level", .label = "Singleband link bass above", .key = "AG2BLMAB",
     .args = kLinkAbove, .bound = linkAbove<0>(), .active = bassBand},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_min_all_bass, .viewMask = kMask8,
     .caption = "Keep below wideband level", .label = "Singleband link bass below", .key = "AG2BLMIB",
     .args = kLinkBelow, .bound = linkBelow<0>(), .active = bassBand},
    {.cls = RowClass::Bool, .id = PARAM_AGC2_sudden_drop_protection_band0, .viewMask = kMask8,
     .caption = "Sudden Drop Protection", .label = "Sudden Drop Protection - band 1", .key = "A2RSDPOn",
     .args = kCheck, .bound = suddenDropOn<0>(), .active = bassBand},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_band0, .viewMask = kMask8,
     .caption = "Start speedup below", .label = "Sudden Drop Protection - Threshold - band 1",
     .key = "Ag2SDPTh", .args = kDropThreshold, .bound = suddenDropThreshold<0>(), .active = bassBand},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_end_band0, .viewMask = kMask8,
     .caption = "Maximum speedup below", .label = "Sudden Drop Protection - Threshold end - band 1",
     .key = "Ag2SDPTE", .args = kDropThresholdEnd, .bound = suddenDropThresholdEnd<0>(), .active = bassBand},
    {.cls = RowClass::Float, .id = PARAM_AGC2_sdp_speedup_band0, .viewMask = kMask8,
     .caption = "Speedup (of Max Speed)", .label = "Sudden Drop Protection - Speedup - band 1",
     .key = "Ag2SDPSp", .args = kDropSpeedup, .bound = suddenDropSpeedup<0>(), .active = bassBandNotAdaptive},
    withActive(mainBandNotAdaptive, heading(ID_OPEN_AGC2_WINDOW_INSIDE_HALFLIFE, kMask8, "Window half-life time")),
    withActive(mainBandNotAdaptive, heading(ID_OPEN_AGC2_WINDOW_INSIDE_MAXUP, kMask8, "Limit window release speed")),
    withActive(mainBandNotAdaptive, heading(ID_OPEN_AGC2_WINDOW_INSIDE_MAXDOWN, kMask8, "Limit window attack speed")),
    // Main band behaviour.
    controlRow<kAgcSharedRows, 3>({.cls = RowClass::Float, .id = PARAM_Dualband_Window, .viewMask = kMask8,
                                   .caption = "Window", .label = "Window", .args = rangeFromTableRow(kWindow),
                                   .bound = window<1>(), .active = mainBand}),
    {.cls = RowClass::Float, .id = PARAM_AGC2_window_inside_halflife, .viewMask = kMask8,
     .caption = "Window half-life time", .label = "Window inside half-life", .key = "A2WIS",
     .args = kHalfLife, .bound = windowHalfLife<1>(), .active = mainBandNotAdaptive},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2_window_inside_maxup, .viewMask = kMask8,
     .caption = "Limit window release speed", .label = "Window inside rise speed", .key = "A2WMxUp",
     .args = kWindowSpeed, .bound = windowRiseLimit<1>(), .active = mainBandNotAdaptive},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2_window_inside_maxdown, .viewMask = kMask8,
     .caption = "Limit window attack speed", .label = "Window inside fall speed", .key = "A2WMxDn",
     .args = kWindowSpeed, .bound = windowFallLimit<1>(), .active = mainBandNotAdaptive},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_matrix_threshold_relative_band1, .viewMask = kMask8,
     .caption = "Matrix relative threshold", .label = "Main band matrix L-R relative threshold",
     .key = "AG2BMTh2", .args = kMatrixThreshold, .bound = matrixThreshold<1>(), .active = mainBand},
    {.cls = RowClass::Float, .id = PARAM_AGC2_channel_linking, .viewMask = kMask8,
     .caption = "Channel linking", .label = "Channel linking", .key = "A2ChLi", .args = kChannelLinking,
     .bound = channelLinking<1>(), .active = mainBand},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_max_all_high, .viewMask = kMask8,
     .caption = "Keep above wideband level", .label = "Singleband link above", .key = "AG2BLMAH",
     .args = kLinkAbove, .bound = linkAbove<1>(), .active = mainBand},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_min_all_high, .viewMask = kMask8,
     .caption = "Keep below wideband level", .label = "Singleband link below", .key = "AG2BLMIH",
     .args = kLinkBelow, .bound = linkBelow<1>(), .active = mainBand},
    {.cls = RowClass::Bool, .id = PARAM_AGC2_sudden_drop_protection_band1, .viewMask = kMask8,
     .caption = "Sudden Drop Protection", .label = "Sudden Drop Protection - band 2", .key = "A2RSDPO2",
     .args = kCheck, .bound = suddenDropOn<1>(), .active = mainBand},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_band1, .viewMask = kMask8,
     .caption = "Start speedup below", .label = "Sudden Drop Protection - Threshold - band 2",
     .key = "Ag2SDPT2", .args = kDropThreshold, .bound = suddenDropThreshold<1>(), .active = mainBand},
    {.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_end_band1, .viewMask = kMask8,
     .caption = "Maximum speedup below", .label = "Sudden Drop Protection - Threshold end - band 2",
     .key = "Ag2SDPE2", .args = kDropThresholdEnd, .bound = suddenDropThresholdEnd<1>(), .active = mainBand},
    {.cls = RowClass::Float, .id = PARAM_AGC2_sdp_speedup_band1, .viewMask = kMask8,
     .caption = "Speedup (of Max Speed)", .label = "Sudden Drop Protection - Speedup - band 2",
     .key = "Ag2SDPS2", .args = kDropSpeedup, .bound = suddenDropSpeedup<1>(), .active = mainBandNotAdaptive},
    // Bands 2 and 3: the window names carry band + 2, the others band + 1.
    loopRow(kAgcBands),
    furtherBandRow({.cls = RowClass::Float, .id = PARAM_Dualband_Window_band2 - 2, .viewMask = kMask8, .caption = "Window", .label = {"Window - band %d", Numbering::IndexPlus2}, .key = {"AgWin%d", Numbering::IndexPlus1},
     .args = kWindow, .bound = window<-1>(), .active = furtherBand}),
    furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_window_inside_halflife_band2 - 2, .viewMask = kMask8, .caption = "Window half-life time", .label = {"Window inside half-life - band %d", Numbering::IndexPlus2}, .key = {"A2WIS%d", Numbering::IndexPlus1},
     .args = kHalfLife, .bound = windowHalfLife<-1>(), .active = furtherBandNotAdaptive}),
    furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_window_inside_maxup_band2 - 2, .viewMask = kMask8, .caption = "Limit window release speed", .label = {"Window inside rise speed - band %d", Numbering::IndexPlus2}, .key = {"A2WMxUp%d", Numbering::IndexPlus1},
     .args = kWindowSpeed, .bound = windowRiseLimit<-1>(), .active = furtherBandNotAdaptive}),
    furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_window_inside_maxdown_band2 - 2, .viewMask = kMask8, .caption = "Limit window attack speed", .label = {"Window inside fall speed - band %d", Numbering::IndexPlus2}, .key = {"A2WMxDn%d", Numbering::IndexPlus1},
     .args = kWindowSpeed, .bound = windowFallLimit<-1>(), .active = furtherBandNotAdaptive}),
    furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_matrix_threshold_relative_band0, .viewMask = kMask8, .caption = "Matrix relative threshold", .label = {"Band matrix L-R relative threshold - band %d", Numbering::IndexPlus2}, .key = {"AG2BMTh%d", Numbering::IndexPlus1},
     .args = kMatrixThreshold, .bound = matrixThreshold<-1>(), .active = furtherBand}),
    furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_channel_linking_band2 - 2, .viewMask = kMask8, .caption = "Channel linking", .label = {"Channel linking - band %d", Numbering::IndexPlus1}, .key = {"A2ChLi%d", Numbering::IndexPlus1},
     .args = kChannelLinking, .bound = channelLinking<-1>(), .active = furtherBand}),
    furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_max_all_high_band2 - 2, .viewMask = kMask8, .caption = "Keep above wideband level", .label = {"Singleband link above - band %d", Numbering::IndexPlus1}, .key = {"AG2BLMA%d", Numbering::IndexPlus1},
     .args = kLinkAbove, .bound = linkAbove<-1>(), .active = furtherBand}),
    furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_min_all_bass, .viewMask = kMask8, .caption = "Keep below wideband level", .label = {"Singleband link below - band %d", Numbering::IndexPlus1}, .key = {"AG2BLMI%d", Numbering::IndexPlus1},
     .args = kLinkBelow, .bound = linkBelow<-1>(), .active = furtherBand}),
    furtherBandRow({.cls = RowClass::Bool, .id = PARAM_AGC2_sudden_drop_protection_band0, .viewMask = kMask8, .caption = "Sudden Drop Protection", .label = {"Sudden Drop Protection - band %d", Numbering::IndexPlus1}, .key = {"A2RSDPO%d", Numbering::IndexPlus1},
     .args = kCheck, .bound = suddenDropOn<-1>(), .active = furtherBand}),
    furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_band0, .viewMask = kMask8, .caption = "Start speedup below", .label = {"Sudden Drop Protection - Threshold - band %d", Numbering::IndexPlus1}, .key = {"Ag2SDPT%d", Numbering::IndexPlus1},
     .args = kDropThreshold, .bound = suddenDropThreshold<-1>(), .active = furtherBand}),
    furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_end_band0, .viewMask = kMask8, .caption = "Maximum speedup below", .label = {"Sudden Drop Protection - Threshold end - band %d", Numbering::IndexPlus1}, .key = {"Ag2SDPE%d", Numbering::IndexPlus1},
     .args = kDropThresholdEnd, .bound = suddenDropThresholdEnd<-1>(), .active = furtherBand}),
    furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_sdp_speedup_band0, .viewMask = kMask8, .caption = "Speedup (of Max Speed)", .label = {"Sudden Drop Protection - Speedup - band %d", Numbering::IndexPlus1}, .key = {"Ag2SDPS%d", Numbering::IndexPlus1},
     .args = kDropSpeedup, .bound = suddenDropSpeedup<-1>(), .active = furtherBandNotAdaptive}),
    loopEnd(),
};


// ---- the "Bands" page ----

// F(b) for band index i = b - 1: the bass band with more than one band, the
// main band always, the further bands while they exist; A(b) adds the
// adaptive type.
bool layoutBand(const RowContext& c)
{
    if (!currentAgc(c)) return false;
    if (c.index == 1) return true;
    if (c.index == 0) return agcBands(c) > 1.0;
    return c.index + 1 <= agcBands(c);
}
bool adaptiveBand(const RowContext& c) { return layoutBand(c) && agcType(c) == 3.0; }
bool layoutBandSplit(const RowContext& c) { return layoutBand(c) && agcBands(c) > 1.0; }
bool layoutBandRightSlope(const RowContext& c) { return layoutBand(c) && c.index + 1 < agcBands(c); }
bool layoutBandFlatTop(const RowContext& c) { return layoutBand(c) && valueOf(c, PARAM_AGC2_wavessquared) != 0.0; }
bool adaptiveAgc(const RowContext& c) { return agcType(c) == 3.0; }
bool severalAgcBands(const RowContext& c) { return agcBands(c) > 1.0; }

template <auto Member>
float* layoutField(const RowContext& c)
{
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return nullptr;
    return &(c.sources.settings->agcMultiband.*Member)[c.index];
}
template <auto Member>
int32_t* engineIntField(const RowContext& c)
{
    AgcEngineSettings* e = bandAgc(c, c.index);
    return e != nullptr ? &(e->*Member) : nullptr;
}

// A gate's slowdown is raised to at least the same band's freeze.
template <int32_t FreezeFirstId>
void bandGateFloor(const RowContext& c)
{
    raiseToAtLeast(c, familyMemberId(FreezeFirstId, c.index));
}

// Band 2's (the main band's) input gate rows share the main band's gate
// fields with the AGC page's wideband release gate: they write them for the
// adaptive AGC only and show them otherwise; the other bands' rows always
// write theirs.
template <auto Locate>
void storeInputGate(const RowContext& c)
{
    float* f = Locate(c);
    auto* slider = dynamic_cast<PFloatBase*>(c.parameter);
    if (f == nullptr || slider == nullptr) return;
    if (c.index == MultibandDynamics::kAgcMainBand && agcType(c) != 3.0) {
        if (slider->currentValue() != *f) slider->setValue(*f);
    } else if (*f != slider->currentValue()) {
        *f = slider->currentValue();
    }
}

constexpr RowArgs kSlope = {.decimals = 0, .minimum = 3, .maximum = 48, .scale = 256, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f dB/oct"};
// The band input gates (their range is their control rows').
constexpr RowArgs kInputGate = {.decimals = 1, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3};
constexpr RowArgs kDynamicGate = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};

constexpr ParameterRow kAgcBandsRows[] = {
    withActive(currentAgc, page(ID_SUBLEVEL_AGC2_BANDS, kMask8, 3, "Bands", "Bands")),
    withActive(currentAgc, heading(ID_AGC2_MAIN_BANDS_DETAILS, kMask8, "Bands")),
    heading(ID_AGC2_MAIN_BANDS_DETAILS1, kMask8, "Band settings"),
    heading(ID_AGC2_MAIN_BANDS_DETAILS2, kMask8, "Band frequencies"),
    heading(ID_AGC2_MAIN_BANDS_DETAILS3, kMask8, "Main band settings"),
    multiband_detail::containerField<&PS::agcMultiband, kAgcContainerFields, &MultibandSettings::flatBandTops>(
        {.cls = RowClass::Bool, .id = PARAM_AGC2_wavessquared, .viewMask = kMask8, .caption = "Flat band tops",
         .label = "Flat band tops", .args = kCheck}),
    heading(PARAM_AGC2_slope_left, kMask8, "Left slope"),
    heading(PARAM_AGC2_slope_right, kMask8, "Right slope"),
    withActive(adaptiveAgc, heading(ID_OPEN_AGC2_GATE, kMask8, "Gate")),
    withActive(adaptiveAgc, heading(ID_OPEN_AGC2_DYNAMIC2, kMask8, "Adaptive")),
    withActive(adaptiveAgc, heading(ID_OPEN_AGC2_INTELLIMITER, kMask8, "Vavazadoruvoer")),
    withActive(adaptiveAgc, heading(ID_AGC2A_ADAPTIVE_MOVE_TO_TARGET, kMask8, "Move to target on silence")),
    // Bands 1 to 4 (names and keys numbered b = index + 1).
    loopRow(kAgcBands),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2_Freq_band0, .caption = "Frequency", .label = "Center frequency band %d", .key = "AG2Frq%02d",
     .args = {.decimals = -1, .minimum = 0, .maximum = 24000, .scale = 44100, .curve = -3, .displayScale = kShownAsIs, .format = "%.0f Hz"},
     .bound = field<&layoutField<&MultibandSettings::lowerEdge>>(), .active = layoutBandSplit}),
    bandRow({.cls = RowClass::DisplayText, .id = PARAM_AGC2_Label_band0, .caption = "%s",
     .args = {.maxLength = 31}, .bound = computedText(frequencyLabel<PARAM_AGC2_Freq_band0>), .active = layoutBandSplit}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2_steepness_left_band1, .caption = {"Slope from %d", Numbering::Index}, .label = "Steepness left band %d", .key = "AG2StL%02d",
     .args = kSlope, .bound = field<&layoutField<&MultibandSettings::leftSlope>>(), .firstIndex = 1, .active = layoutBandSplit}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2_steepness_right_band0, .caption = {"Slope to %d", Numbering::IndexPlus2}, .label = "Steepness right band %d", .key = "AG2StR%02d",
     .args = kSlope, .bound = field<&layoutField<&MultibandSettings::rightSlope>>(), .endIndex = kAgcBands - 1, .active = layoutBandRightSlope}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2_wavessquaredvalue_band0, .caption = "Flat tops", .label = "Flat band tops value band %d", .key = "AG2FlV%02d",
     .args = {.decimals = 0, .minimum = 0.5, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"},
     .bound = field<&layoutField<&MultibandSettings::flatTop>>(), .active = layoutBandFlatTop}),
    bandRow({.cls = RowClass::Enum, .id = PARAM_AGC2A_ADAPTIVE_square_window_band0, .caption = "Window shape", .label = "Adaptive - Square window band %d", .key = "A2WowSW%d",
     .args = {.scale = 8, .list = &windowShapeOptions}, .bound = field<&engineIntField<&AgcEngineSettings::windowShape>>(), .active = adaptiveBand}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_window_center_speed_band0, .caption = "Window center speed", .label = "Adaptive - Window center speed band %d", .key = "A2WowCW%d",
     .args = {.decimals = 0, .minimum = 0, .maximum = 0.5, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::windowCenterSpeed>>(), 0.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_dynamic_release_speed_band0, .caption = "Speed up release for dynamic audio", .label = "Adaptive - Dynamic release speed band %d", .key = "A2WowDS%d",
     .args = {.decimals = 1, .minimum = 0, .maximum = 6, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::dynamicReleaseSpeedup>>(), 4.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_dynamic_threshold_max_boost_band0, .caption = "Make dense audio louder", .label = "Adaptive - Dense audio level adjustment band %d", .key = "A2WowMB%d",
     .args = {.decimals = 1, .minimum = 1, .maximum = 2, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB"},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::denseBoost>>(), 1.2589), .active = adaptiveBand}),
    bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_green_line_gate_band0, .caption = "Ravivi the friendly gate", .label = "Adaptive - Ravivi gate band %d", .key = "A2WowGG%d",
     .args = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB"},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::raviviGate>>(), 0.2512), .active = adaptiveBand}),
    // Band 2's pass is the second control of the main band's gate fields.
    controlPass<kAgcGateFreezeControls, 1, MultibandDynamics::kAgcMainBand>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_gate_threshold_hard_band0, .caption = "Input gate freeze", .label = "Adaptive - Input gate freeze band %d", .key = "A2GStp%d",
     .args = kInputGate, .bound = orElse(field<&engineField<-1, &AgcEngineSettings::gateFreeze>>(), 0.0), .active = adaptiveBand,
     .store = storeInputGate<&engineField<-1, &AgcEngineSettings::gateFreeze>>})),
    controlPass<kAgcGateLevelControls, 1, MultibandDynamics::kAgcMainBand>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_gate_threshold_soft_band0, .caption = "Input gate slowdown", .label = "Adaptive - Input gate slowdown band %d", .key = "A2GSlw%d",
     .args = kInputGate, .bound = orElse(field<&subField<-1, &AgcEngineSubSettings::gateLevel>>(), 512.0), .active = adaptiveBand,
     .after = bandGateFloor<PARAM_AGC2A_ADAPTIVE_gate_threshold_hard_band0>,
     .store = storeInputGate<&subField<-1, &AgcEngineSubSettings::gateLevel>>})),
    bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_green_line_hard_gate_band0, .caption = "Dynamic gate freeze", .label = "Adaptive - Green line hard gate band %d", .key = "A2WowGH%d",
     .args = kDynamicGate, .bound = orElse(field<&engineField<-1, &AgcEngineSettings::dynGateFreeze>>(), 0.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_green_line_soft_gate_band0, .caption = "Dynamic gate slowdown", .label = "Adaptive - Green line soft gate band %d", .key = "A2WowGS%d",
     .args = kDynamicGate, .bound = orElse(field<&engineField<-1, &AgcEngineSettings::dynGateSlowdown>>(), 0.0), .active = adaptiveBand,
     .after = bandGateFloor<PARAM_AGC2A_ADAPTIVE_green_line_hard_gate_band0>}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_sdp_speedup_band0, .caption = "Speedup", .label = "Adaptive - Sudden drop speedup band %d", .key = "A2WowSS%d",
     .args = kDropSpeedup, .bound = orElse(field<&engineField<-1, &AgcEngineSettings::adaptiveDropSpeedup>>(), 1.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_gate_target_dynamic_speed_part_per_second_band0, .caption = "Dynamic speed", .label = "Release Gate dynamic move to target speed band %d", .key = "A2GTDS%d",
     .args = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%% / s", .lowLabel = "off", .lowLabelAt = 0},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::gateDriftRate>>(), 0.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_gate_target_max_speed_db_per_second_band0, .caption = "Max speed", .label = "Release Gate maximum move to target speed band %d", .key = "A2GTCS%d",
     .args = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB / s", .lowLabel = "off", .lowLabelAt = 0},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::gateDriftMaxRate>>(), 0.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_gate_target_level_band0, .caption = "Target level", .label = "Release Gate target level band %d", .key = "A2GTar%d",
     .args = {.decimals = 1, .minimum = 0.125, .maximum = 1, .scale = 16, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::gateDriftLevel>>(), 0.5), .active = adaptiveBand}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_gate_move_to_target_hold_speed_seconds_band0, .caption = "Response delay", .label = "Release Gate target level hold time band %d", .key = "A2GTHo%d",
     .args = {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 120, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f sec"},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::gateDriftRampTime>>(), 0.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_iltellilimit_offset_band0, .caption = "Vavazadoruvo", .label = "Adaptive - Vavazadoruvo offset band %d", .key = "A2WowIO%d",
     .args = {.decimals = 1, .minimum = 2, .maximum = 32, .scale = 512, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "off", .highLabelValue = 1024},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::vavazadoruvoOffset>>(), 1024.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_iltellilimit_speedup_band0, .caption = "Vavazadoruvo attack speed", .label = "Adaptive - Vavazadoruvo speed band %d", .key = "A2WowIS%d",
     .args = {.decimals = 2, .minimum = 0, .maximum = 50, .scale = 1024, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f$ ms"},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::vavazadoruvoSpeed>>(), 5.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_dynamic_control_band0, .caption = "Level detection adjustment speed", .label = "Adaptive - Dynamics detection adjustment speed band %d", .key = "A2WowDC%d",
     .args = {.decimals = 2, .minimum = 0.25, .maximum = 5, .scale = 1024, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f$ x"},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::levelAdjustSpeed>>(), 1.0), .active = adaptiveBand}),
    bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_green_line_s_gap_protection_booster_band0, .caption = "Fill gap after loud sounds strength", .label = "Adaptive - S gap filler boost band %d", .key = "A2WowSG%d",
     .args = {.decimals = 1, .minimum = 0, .maximum = 5, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f$"},
     .bound = orElse(field<&engineField<-1, &AgcEngineSettings::gapFillerBoost>>(), 4.0), .active = adaptiveBand}),
    loopEnd(),
    heading(ID_AGC2_MAIN_BANDS_GRAPH, kMask8, "Graph"),
    {.cls = RowClass::MbBands, .id = ID_AGC2_GRAPH, .viewMask = kMask8,
     .args = {.graph = GraphSource::AgcBands}, .active = severalAgcBands, .flags = kFollowBypass},
};

}  // namespace

RowTable agcBandBehaviorRows()
{
    return rowTable(kAgcBandBehaviorRows);
}

RowTable agcBandsRows()
{
    return rowTable(kAgcBandsRows);
}

}  // namespace velorin
