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
// The field `Member` of band Band's engine record, of its detector record,
// or element Band of the container block's per-band array `Member` (null
// where the block has no such band).
template <int32_t Band, auto Member>
auto* bandEngineMember(const RowContext& c)
{
    using Result = decltype(&(std::declval<AgcEngineSettings&>().*Member));
    AgcEngineSettings* e = bandAgc(c, bandOf<Band>(c));
    return e != nullptr ? &(e->*Member) : Result{};
}
template <int32_t Band, auto Member>
auto* bandDetectorMember(const RowContext& c)
{
    using Result = decltype(&(std::declval<AgcEngineSubSettings&>().*Member));
    AgcEngineSubSettings* e = bandEngine(c, bandOf<Band>(c));
    return e != nullptr ? &(e->*Member) : Result{};
}
template <int32_t Band, auto Member>
auto* bandArrayMember(const RowContext& c)
{
    using Result = decltype(&(std::declval<MultibandSettings&>().*Member)[0]);
    const int32_t b = bandOf<Band>(c);
    if (c.sources.settings == nullptr || b < 0 || b >= kMultibandMaxBands) return Result{};
    return &(c.sources.settings->agcMultiband.*Member)[b];
}

// A field binding that reads `first` where the band has no record.
constexpr Binding orElse(Binding binding, double first)
{
    return withFirstValue(binding, first);
}

// The row of `Member` of band Band (-1: the loop's band) from the row of
// the field in the AGC's band table `Rows`: the control's range, bound to
// the field at `Locate`; the key stays the row's, numbered per band.
// `first`: the value shown where the band has no record.
template <const auto& Rows, auto Member, auto Locate>
consteval ParameterRow agcBandRow(ParameterRow row)
{
    row = block_field_row::fromRow(row, block_field_row::rowIn<Rows, Member>(), false);
    row.bound = field<Locate>();
    return row;
}
template <const auto& Rows, auto Member, auto Locate>
consteval ParameterRow agcBandRow(ParameterRow row, double first)
{
    row = agcBandRow<Rows, Member, Locate>(row);
    row.bound = orElse(row.bound, first);
    return row;
}
template <int32_t Band, auto Member, class... First>
consteval ParameterRow engineBandRow(ParameterRow row, First... first)
{
    return agcBandRow<kAgcBandEngineRows, Member, &bandEngineMember<Band, Member>>(row, first...);
}
template <int32_t Band, auto Member, class... First>
consteval ParameterRow detectorBandRow(ParameterRow row, First... first)
{
    return agcBandRow<kAgcBandDetectorRows, Member, &bandDetectorMember<Band, Member>>(row, first...);
}
template <int32_t Band, auto Member, class... First>
consteval ParameterRow arrayBandRow(ParameterRow row, First... first)
{
    return agcBandRow<kAgcContainerBandRows, Member, &bandArrayMember<Band, Member>>(row, first...);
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
// (Their ranges are the rows' of the AGC's band tables.)

constexpr RowArgs kRelativeThreshold = {.decimals = 1, .scale = 8, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+4.1f dB"};
constexpr RowArgs kAttackTime = {.decimals = 0x12000000 + (-1), .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
constexpr RowArgs kReleaseTime = {.decimals = 0x12000000 + (-1), .scale = 1000000, .curve = 8, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
constexpr RowArgs speedArgs(int32_t decimals)
{
    return {.decimals = decimals, .scale = 32768, .curve = 5, .displayScale = kShownAsIs, .format = "%.3f dB/s", .highLabel = "unlimited", .highLabelValue = 49};
}
constexpr RowArgs kWindow = {.decimals = 1, .scale = 20, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kHalfLife = {.decimals = 1, .scale = 1000, .curve = 3, .displayScale = kShownAsIs, .format = "(%.1f sec)"};
constexpr RowArgs kWindowSpeed = {.decimals = 1, .scale = 1024, .curve = 3, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB/sec"};
constexpr RowArgs kMatrixThreshold = {.decimals = 1, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kChannelLinking = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32};
constexpr RowArgs kLinkAbove = {.decimals = 1, .scale = 256, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%+.1f dB (%.0f%%)", .lowLabel = "off", .lowLabelAt = 0.25};
constexpr RowArgs kLinkBelow = {.decimals = 1, .scale = 256, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%+.1f dB (%.0f%%)", .highLabel = "off", .highLabelValue = 4};
constexpr RowArgs kDropThreshold = {.decimals = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kDropThresholdEnd = {.decimals = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kDropSpeedup = {.decimals = 1, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"};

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
    arrayBandRow<0, &MultibandSettings::relativeThreshold>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_DualbandVol0, .viewMask = kMask8,
     .caption = "Relative theshold", .label = "Relative threshold - Band 0", .key = "AgBRTar0",
     .args = kRelativeThreshold, .active = bassBand}, 1.0),
    detectorBandRow<0, &AgcEngineSubSettings::attackMs>({.cls = RowClass::Float, .id = PARAM_AGC2BASS_downspeed, .viewMask = kMask8, .caption = "Attack time",
     .label = "Bass Attack (time to drop 86%% in ms)", .key = "Ag2BDwn", .args = kAttackTime,
     .active = bassBand, .after = fixedDisplay<kAttackTimeFactor>}, 30.0),
    engineBandRow<0, &AgcEngineSettings::maxAttackSpeed>({.cls = RowClass::Float, .id = PARAM_AGC2BASS_attackSpeedThreshold, .viewMask = kMask8,
     .caption = "Max attack speed", .label = "Bass Max Attack Speed", .key = "A2ABThre", .args = speedArgs(2),
     .active = bassBandNotAdaptive,
     .after = speedDisplay<PARAM_AGC2BASS_downspeed, kAttackNumerator, kAttackMinimum>}, 50.0),
    detectorBandRow<0, &AgcEngineSubSettings::releaseMs>({.cls = RowClass::Float, .id = PARAM_AGC2BASS_upspeed, .viewMask = kMask8, .caption = "Release time",
     .label = "Bass Release (time to rise 10 dB in ms)", .key = "Ag2BUps", .args = kReleaseTime,
     .active = bassBand, .after = fixedDisplay<kReleaseTimeFactor>}, 75.0),
    engineBandRow<0, &AgcEngineSettings::maxReleaseSpeed>({.cls = RowClass::Float, .id = PARAM_AGC2BASS_releaseSpeedThreshold, .viewMask = kMask8,
     .caption = "Max release speed", .label = "Bass Max Release Speed", .key = "A2RBThre",
     .args = speedArgs(2), .active = bassBandNotAdaptive,
     .after = speedDisplay<PARAM_AGC2BASS_upspeed, kReleaseNumerator, kReleaseMinimum>}, 50.0),
    arrayBandRow<0, &MultibandSettings::monitor>({.cls = RowClass::Bool, .id = PARAM_AGC2_monitor_band0, .viewMask = kMask8, .caption = "Monitor",
     .label = "Monitor", .key = "AG2Mon1", .args = kSwitchArgs, .active = bassBand, .flags = kNoSettingsEntry}),
    // Main band.
    arrayBandRow<1, &MultibandSettings::relativeThreshold>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_DualbandVol1, .viewMask = kMask8,
     .caption = "Main relative", .label = "Relative threshold - Band 1", .key = "AgBRTar1",
     .args = kRelativeThreshold, .active = bassBand}, 1.0),
    detectorBandRow<1, &AgcEngineSubSettings::attackMs>({.cls = RowClass::Float, .id = PARAM_AGC2_downspeed, .viewMask = kMask8, .caption = "Attack time",
     .label = "Attack (time to drop 86%% in ms)", .key = "Ag2Dwn", .args = kAttackTime,
     .active = mainBand, .after = fixedDisplay<kAttackTimeFactor>}, 30.0),
    engineBandRow<1, &AgcEngineSettings::maxAttackSpeed>({.cls = RowClass::Float, .id = PARAM_AGC2_attackSpeedThreshold, .viewMask = kMask8,
     .caption = "Max attack speed", .label = "Max Attack Speed", .key = "A2AThres", .args = speedArgs(1),
     .active = mainBandNotAdaptive,
     .after = speedDisplay<PARAM_AGC2_downspeed, kAttackNumerator, kAttackMinimum>}, 50.0),
    detectorBandRow<1, &AgcEngineSubSettings::releaseMs>({.cls = RowClass::Float, .id = PARAM_AGC2_upspeed, .viewMask = kMask8, .caption = "Release time",
     .label = "Release (time to rise 10 dB in ms)", .key = "Ag2Ups", .args = kReleaseTime,
     .active = mainBand, .after = fixedDisplay<kReleaseTimeFactor>}, 75.0),
    engineBandRow<1, &AgcEngineSettings::maxReleaseSpeed>({.cls = RowClass::Float, .id = PARAM_AGC2_releaseSpeedThreshold, .viewMask = kMask8,
     .caption = "Max release speed", .label = "Max Release Speed", .key = "A2RThres", .args = speedArgs(1),
     .active = mainBandNotAdaptive,
     .after = speedDisplay<PARAM_AGC2_upspeed, kReleaseNumerator, kReleaseMinimum>}, 50.0),
    arrayBandRow<1, &MultibandSettings::monitor>({.cls = RowClass::Bool, .id = PARAM_AGC2_monitor_band1, .viewMask = kMask8, .caption = "Monitor",
     .label = "Monitor", .key = "AG2Mon2", .args = kSwitchArgs, .active = mainBand, .flags = kNoSettingsEntry, .after = linkDynamicSpeedSliders}),
    // Bands 2 and 3: names and keys numbered n = band + 1.
    loopRow(kAgcBands),
    arrayBandRow<-1, &MultibandSettings::relativeThreshold>(furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_DualbandVol2 - 2, .viewMask = kMask8, .caption = "Main relative", .label = {"Relative threshold - Band %d", Numbering::IndexPlus1}, .key = {"AgBRTar%d", Numbering::IndexPlus1},
     .args = kRelativeThreshold, .active = furtherBand}), 1.0),
    detectorBandRow<-1, &AgcEngineSubSettings::attackMs>(furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_downspeed2 - 2, .viewMask = kMask8, .caption = "Attack time", .label = {"Attack - Band %d", Numbering::IndexPlus1}, .key = {"Ag2Dwn%d", Numbering::IndexPlus1},
     .args = kAttackTime, .active = furtherBand, .after = fixedDisplay<kAttackTimeFactor>}), 30.0),
    engineBandRow<-1, &AgcEngineSettings::maxAttackSpeed>(furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_attackSpeedThreshold2 - 2, .viewMask = kMask8, .caption = "Max attack speed", .label = {"Max Attack Speed - Band %d", Numbering::IndexPlus1}, .key = {"A2AThr%d", Numbering::IndexPlus1},
     .args = speedArgs(1), .active = furtherBandNotAdaptive,
     .after = furtherSpeedDisplay<PARAM_AGC2_downspeed2 - 2, kAttackNumerator, kAttackMinimum>}), 50.0),
    detectorBandRow<-1, &AgcEngineSubSettings::releaseMs>(furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_upspeed2 - 2, .viewMask = kMask8, .caption = "Release time", .label = {"Release - Band %d", Numbering::IndexPlus1}, .key = {"Ag2Ups%d", Numbering::IndexPlus1},
     .args = kReleaseTime, .active = furtherBand, .after = fixedDisplay<kReleaseTimeFactor>}), 75.0),
    engineBandRow<-1, &AgcEngineSettings::maxReleaseSpeed>(furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_releaseSpeedThreshold2 - 2, .viewMask = kMask8, .caption = "Max release speed", .label = {"Max Release Speed - Band %d", Numbering::IndexPlus1}, .key = {"A2RThr%d", Numbering::IndexPlus1},
     .args = speedArgs(1), .active = furtherBandNotAdaptive,
     .after = furtherSpeedDisplay<PARAM_AGC2_upspeed2 - 2, kReleaseNumerator, kReleaseMinimum>}), 50.0),
    arrayBandRow<-1, &MultibandSettings::monitor>(furtherBandRow({.cls = RowClass::Bool, .id = PARAM_AGC2_monitor_band0, .viewMask = kMask8, .caption = "Monitor", .label = "Monitor", .key = {"AG2Mon%d", Numbering::IndexPlus1},
     .args = kSwitchArgs, .active = furtherBand, .flags = kNoSettingsEntry})),
    loopEnd(),
    withActive(currentAgc, heading(ID_OPEN_AGC2BASS_BEHAVIOR3, kMask8, "Behavior")),
    withActive(currentAgc, heading(ID_OPEN_AGC2_MORE_WINDOW_SETTINGS, kMask8, "More window settings")),
    withActive(currentAgc, heading(ID_OPEN_AGC2_SUDDEN_DROP_PROTECTION, kMask8, "Sudden drop protection")),
    withActive(currentAgc, heading(ID_PARAM_AGC2_SDP_THRESHOLD, kMask8, "Start speedup below")),
    withActive(currentAgc, heading(ID_PARAM_AGC2_SDP_THRESHOLD_END, kMask8, "Maximum speedup below")),
    withActive(currentAgc, heading(ID_PARAM_AGC2_SDP_SPEEDUP, kMask8, "Speedup (vs max release speed)")),
    // Bass band behaviour.
    detectorBandRow<0, &AgcEngineSubSettings::window>({.cls = RowClass::Float, .id = PARAM_AGC2BASS_Dualband_Window, .viewMask = kMask8, .caption = "Window",
     .label = "Bass band window", .key = "AG2BWin", .args = kWindow, .active = bassBand}, 0.0),
    engineBandRow<0, &AgcEngineSettings::windowTime>({.cls = RowClass::Float, .id = PARAM_AGC2BASS_window_inside_halflife, .viewMask = kMask8,
     .caption = "Window half-life time", .label = "Bass band window inside half-life", .key = "AG2BWIS",
     .args = kHalfLife, .active = bassBandNotAdaptive}, 100.0),
    engineBandRow<0, &AgcEngineSettings::windowGrowPerSecond>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_window_inside_maxup, .viewMask = kMask8,
     .caption = "Limit window release speed", .label = "Bass band window inside rise speed",
     .key = "AG2BWMxU", .args = kWindowSpeed, .active = bassBandNotAdaptive}, 2.0),
    engineBandRow<0, &AgcEngineSettings::windowShrinkPerSecond>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_window_inside_maxdown, .viewMask = kMask8,
     .caption = "Limit window attack speed", .label = "Bass band window inside fall speed", .key = "AG2BWMxD",
     .args = kWindowSpeed, .active = bassBandNotAdaptive}, 2.0),
    engineBandRow<0, &AgcEngineSettings::sideDetectGain2>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_matrix_threshold_relative_band0, .viewMask = kMask8,
     .caption = "Matrix relative threshold", .label = "Bass band matrix L-R relative threshold",
     .key = "AG2BMTh1", .args = kMatrixThreshold, .active = bassBand}, 1.0),
    engineBandRow<0, &AgcEngineSettings::channelLinking>({.cls = RowClass::Float, .id = PARAM_AGC2BASS_channel_linking, .viewMask = kMask8,
     .caption = "Channel linking", .label = "Bass band channel linking", .key = "AG2BChLi",
     .args = kChannelLinking, .active = bassBand}, 32.0),
    multiband_detail::containerField<&PS::agcMultiband, kAgcContainerFields, &MultibandSettings::bassLink>(
        {.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_1_0, .viewMask = kMask8,
         .caption = "Link bass to main", .label = "Bass band linking", .args = {.decimals = 1, .scale = 256, .curve = 1, .reference = 1,
                  .displayScale = kShownInPercent, .format = "%.1f dB (%.0f%%)"},
         .active = bassBand}),
    arrayBandRow<0, &MultibandSettings::linkAbove>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_max_all_bass, .viewMask = kMask8,
     .caption = "Keep above wideband level", .label = "Singleband link bass above", .key = "AG2BLMAB",
     .args = kLinkAbove, .active = bassBand}, MultibandSettings::kLinkAboveOff),
    arrayBandRow<0, &MultibandSettings::linkBelow>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_min_all_bass, .viewMask = kMask8,
     .caption = "Keep below wideband level", .label = "Singleband link bass below", .key = "AG2BLMIB",
     .args = kLinkBelow, .active = bassBand}, MultibandSettings::kLinkBelowOff),
    engineBandRow<0, &AgcEngineSettings::suddenDropOn>({.cls = RowClass::Bool, .id = PARAM_AGC2_sudden_drop_protection_band0, .viewMask = kMask8,
     .caption = "Sudden Drop Protection", .label = "Sudden Drop Protection - band 1", .key = "A2RSDPOn",
     .args = kCheck, .active = bassBand}, 0.0),
    engineBandRow<0, &AgcEngineSettings::suddenDropThreshold>({.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_band0, .viewMask = kMask8,
     .caption = "Start speedup below", .label = "Sudden Drop Protection - Threshold - band 1",
     .key = "Ag2SDPTh", .args = kDropThreshold, .active = bassBand}, 0.5),
    engineBandRow<0, &AgcEngineSettings::suddenDropThresholdEnd>({.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_end_band0, .viewMask = kMask8,
     .caption = "Maximum speedup below", .label = "Sudden Drop Protection - Threshold end - band 1",
     .key = "Ag2SDPTE", .args = kDropThresholdEnd, .active = bassBand}, 0.125),
    engineBandRow<0, &AgcEngineSettings::suddenDropRelativeSpeedup>({.cls = RowClass::Float, .id = PARAM_AGC2_sdp_speedup_band0, .viewMask = kMask8,
     .caption = "Speedup (of Max Speed)", .label = "Sudden Drop Protection - Speedup - band 1",
     .key = "Ag2SDPSp", .args = kDropSpeedup, .active = bassBandNotAdaptive}, 1.0),
    withActive(mainBandNotAdaptive, heading(ID_OPEN_AGC2_WINDOW_INSIDE_HALFLIFE, kMask8, "Window half-life time")),
    withActive(mainBandNotAdaptive, heading(ID_OPEN_AGC2_WINDOW_INSIDE_MAXUP, kMask8, "Limit window release speed")),
    withActive(mainBandNotAdaptive, heading(ID_OPEN_AGC2_WINDOW_INSIDE_MAXDOWN, kMask8, "Limit window attack speed")),
    // Main band behaviour.
    controlRow<kAgcSharedRows, 3>({.cls = RowClass::Float, .id = PARAM_Dualband_Window, .viewMask = kMask8,
                                   .caption = "Window", .label = "Window", .args = rangeFromTableRow(kWindow),
                                   .bound = orElse(field<&bandDetectorMember<1, &AgcEngineSubSettings::window>>(), 0.0), .active = mainBand}),
    engineBandRow<1, &AgcEngineSettings::windowTime>({.cls = RowClass::Float, .id = PARAM_AGC2_window_inside_halflife, .viewMask = kMask8,
     .caption = "Window half-life time", .label = "Window inside half-life", .key = "A2WIS",
     .args = kHalfLife, .active = mainBandNotAdaptive}, 100.0),
    engineBandRow<1, &AgcEngineSettings::windowGrowPerSecond>({.cls = RowClass::FloatDb, .id = PARAM_AGC2_window_inside_maxup, .viewMask = kMask8,
     .caption = "Limit window release speed", .label = "Window inside rise speed", .key = "A2WMxUp",
     .args = kWindowSpeed, .active = mainBandNotAdaptive}, 2.0),
    engineBandRow<1, &AgcEngineSettings::windowShrinkPerSecond>({.cls = RowClass::FloatDb, .id = PARAM_AGC2_window_inside_maxdown, .viewMask = kMask8,
     .caption = "Limit window attack speed", .label = "Window inside fall speed", .key = "A2WMxDn",
     .args = kWindowSpeed, .active = mainBandNotAdaptive}, 2.0),
    engineBandRow<1, &AgcEngineSettings::sideDetectGain2>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_matrix_threshold_relative_band1, .viewMask = kMask8,
     .caption = "Matrix relative threshold", .label = "Main band matrix L-R relative threshold",
     .key = "AG2BMTh2", .args = kMatrixThreshold, .active = mainBand}, 1.0),
    engineBandRow<1, &AgcEngineSettings::channelLinking>({.cls = RowClass::Float, .id = PARAM_AGC2_channel_linking, .viewMask = kMask8,
     .caption = "Channel linking", .label = "Channel linking", .key = "A2ChLi", .args = kChannelLinking,
     .active = mainBand}, 32.0),
    arrayBandRow<1, &MultibandSettings::linkAbove>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_max_all_high, .viewMask = kMask8,
     .caption = "Keep above wideband level", .label = "Singleband link above", .key = "AG2BLMAH",
     .args = kLinkAbove, .active = mainBand}, MultibandSettings::kLinkAboveOff),
    arrayBandRow<1, &MultibandSettings::linkBelow>({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_min_all_high, .viewMask = kMask8,
     .caption = "Keep below wideband level", .label = "Singleband link below", .key = "AG2BLMIH",
     .args = kLinkBelow, .active = mainBand}, MultibandSettings::kLinkBelowOff),
    engineBandRow<1, &AgcEngineSettings::suddenDropOn>({.cls = RowClass::Bool, .id = PARAM_AGC2_sudden_drop_protection_band1, .viewMask = kMask8,
     .caption = "Sudden Drop Protection", .label = "Sudden Drop Protection - band 2", .key = "A2RSDPO2",
     .args = kCheck, .active = mainBand}, 0.0),
    engineBandRow<1, &AgcEngineSettings::suddenDropThreshold>({.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_band1, .viewMask = kMask8,
     .caption = "Start speedup below", .label = "Sudden Drop Protection - Threshold - band 2",
     .key = "Ag2SDPT2", .args = kDropThreshold, .active = mainBand}, 0.5),
    engineBandRow<1, &AgcEngineSettings::suddenDropThresholdEnd>({.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_end_band1, .viewMask = kMask8,
     .caption = "Maximum speedup below", .label = "Sudden Drop Protection - Threshold end - band 2",
     .key = "Ag2SDPE2", .args = kDropThresholdEnd, .active = mainBand}, 0.125),
    engineBandRow<1, &AgcEngineSettings::suddenDropRelativeSpeedup>({.cls = RowClass::Float, .id = PARAM_AGC2_sdp_speedup_band1, .viewMask = kMask8,
     .caption = "Speedup (of Max Speed)", .label = "Sudden Drop Protection - Speedup - band 2",
     .key = "Ag2SDPS2", .args = kDropSpeedup, .active = mainBandNotAdaptive}, 1.0),
    // Bands 2 and 3: the window names carry band + 2, the others band + 1.
    loopRow(kAgcBands),
    detectorBandRow<-1, &AgcEngineSubSettings::window>(furtherBandRow({.cls = RowClass::Float, .id = PARAM_Dualband_Window_band2 - 2, .viewMask = kMask8, .caption = "Window", .label = {"Window - band %d", Numbering::IndexPlus2}, .key = {"AgWin%d", Numbering::IndexPlus1},
     .args = kWindow, .active = furtherBand}), 0.0),
    engineBandRow<-1, &AgcEngineSettings::windowTime>(furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_window_inside_halflife_band2 - 2, .viewMask = kMask8, .caption = "Window half-life time", .label = {"Window inside half-life - band %d", Numbering::IndexPlus2}, .key = {"A2WIS%d", Numbering::IndexPlus1},
     .args = kHalfLife, .active = furtherBandNotAdaptive}), 100.0),
    engineBandRow<-1, &AgcEngineSettings::windowGrowPerSecond>(furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_window_inside_maxup_band2 - 2, .viewMask = kMask8, .caption = "Limit window release speed", .label = {"Window inside rise speed - band %d", Numbering::IndexPlus2}, .key = {"A2WMxUp%d", Numbering::IndexPlus1},
     .args = kWindowSpeed, .active = furtherBandNotAdaptive}), 2.0),
    engineBandRow<-1, &AgcEngineSettings::windowShrinkPerSecond>(furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_window_inside_maxdown_band2 - 2, .viewMask = kMask8, .caption = "Limit window attack speed", .label = {"Window inside fall speed - band %d", Numbering::IndexPlus2}, .key = {"A2WMxDn%d", Numbering::IndexPlus1},
     .args = kWindowSpeed, .active = furtherBandNotAdaptive}), 2.0),
    engineBandRow<-1, &AgcEngineSettings::sideDetectGain2>(furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_matrix_threshold_relative_band0, .viewMask = kMask8, .caption = "Matrix relative threshold", .label = {"Band matrix L-R relative threshold - band %d", Numbering::IndexPlus2}, .key = {"AG2BMTh%d", Numbering::IndexPlus1},
     .args = kMatrixThreshold, .active = furtherBand}), 1.0),
    engineBandRow<-1, &AgcEngineSettings::channelLinking>(furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_channel_linking_band2 - 2, .viewMask = kMask8, .caption = "Channel linking", .label = {"Channel linking - band %d", Numbering::IndexPlus1}, .key = {"A2ChLi%d", Numbering::IndexPlus1},
     .args = kChannelLinking, .active = furtherBand}), 32.0),
    arrayBandRow<-1, &MultibandSettings::linkAbove>(furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_max_all_high_band2 - 2, .viewMask = kMask8, .caption = "Keep above wideband level", .label = {"Singleband link above - band %d", Numbering::IndexPlus1}, .key = {"AG2BLMA%d", Numbering::IndexPlus1},
     .args = kLinkAbove, .active = furtherBand}), MultibandSettings::kLinkAboveOff),
    arrayBandRow<-1, &MultibandSettings::linkBelow>(furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2BASS_link_min_all_bass, .viewMask = kMask8, .caption = "Keep below wideband level", .label = {"Singleband link below - band %d", Numbering::IndexPlus1}, .key = {"AG2BLMI%d", Numbering::IndexPlus1},
     .args = kLinkBelow, .active = furtherBand}), MultibandSettings::kLinkBelowOff),
    engineBandRow<-1, &AgcEngineSettings::suddenDropOn>(furtherBandRow({.cls = RowClass::Bool, .id = PARAM_AGC2_sudden_drop_protection_band0, .viewMask = kMask8, .caption = "Sudden Drop Protection", .label = {"Sudden Drop Protection - band %d", Numbering::IndexPlus1}, .key = {"A2RSDPO%d", Numbering::IndexPlus1},
     .args = kCheck, .active = furtherBand}), 0.0),
    engineBandRow<-1, &AgcEngineSettings::suddenDropThreshold>(furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_band0, .viewMask = kMask8, .caption = "Start speedup below", .label = {"Sudden Drop Protection - Threshold - band %d", Numbering::IndexPlus1}, .key = {"Ag2SDPT%d", Numbering::IndexPlus1},
     .args = kDropThreshold, .active = furtherBand}), 0.5),
    engineBandRow<-1, &AgcEngineSettings::suddenDropThresholdEnd>(furtherBandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2_sdp_threshold_end_band0, .viewMask = kMask8, .caption = "Maximum speedup below", .label = {"Sudden Drop Protection - Threshold end - band %d", Numbering::IndexPlus1}, .key = {"Ag2SDPE%d", Numbering::IndexPlus1},
     .args = kDropThresholdEnd, .active = furtherBand}), 0.125),
    engineBandRow<-1, &AgcEngineSettings::suddenDropRelativeSpeedup>(furtherBandRow({.cls = RowClass::Float, .id = PARAM_AGC2_sdp_speedup_band0, .viewMask = kMask8, .caption = "Speedup (of Max Speed)", .label = {"Sudden Drop Protection - Speedup - band %d", Numbering::IndexPlus1}, .key = {"Ag2SDPS%d", Numbering::IndexPlus1},
     .args = kDropSpeedup, .active = furtherBandNotAdaptive}), 1.0),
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

constexpr RowArgs kSlope = {.decimals = 0, .scale = 256, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f dB/oct"};
// The band input gates (their range is their control rows').
constexpr RowArgs kInputGate = {.decimals = 1, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3};
constexpr RowArgs kDynamicGate = {.decimals = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};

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
    arrayBandRow<-1, &MultibandSettings::lowerEdge>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2_Freq_band0, .caption = "Frequency", .label = "Center frequency band %d", .key = "AG2Frq%02d",
     .args = {.decimals = -1, .scale = 44100, .curve = -3, .displayScale = kShownAsIs, .format = "%.0f Hz"},
     .active = layoutBandSplit})),
    bandRow({.cls = RowClass::DisplayText, .id = PARAM_AGC2_Label_band0, .caption = "%s",
     .args = {.maxLength = 31}, .bound = computedText(frequencyLabel<PARAM_AGC2_Freq_band0>), .active = layoutBandSplit}),
    arrayBandRow<-1, &MultibandSettings::leftSlope>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2_steepness_left_band1, .caption = {"Slope from %d", Numbering::Index}, .label = "Steepness left band %d", .key = "AG2StL%02d",
     .args = kSlope, .firstIndex = 1, .active = layoutBandSplit})),
    arrayBandRow<-1, &MultibandSettings::rightSlope>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2_steepness_right_band0, .caption = {"Slope to %d", Numbering::IndexPlus2}, .label = "Steepness right band %d", .key = "AG2StR%02d",
     .args = kSlope, .endIndex = kAgcBands - 1, .active = layoutBandRightSlope})),
    arrayBandRow<-1, &MultibandSettings::flatTop>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2_wavessquaredvalue_band0, .caption = "Flat tops", .label = "Flat band tops value band %d", .key = "AG2FlV%02d",
     .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"},
     .active = layoutBandFlatTop})),
    engineBandRow<-1, &AgcEngineSettings::windowShape>(bandRow({.cls = RowClass::Enum, .id = PARAM_AGC2A_ADAPTIVE_square_window_band0, .caption = "Window shape", .label = "Adaptive - Square window band %d", .key = "A2WowSW%d",
     .args = {.scale = 8, .list = &windowShapeOptions}, .active = adaptiveBand})),
    engineBandRow<-1, &AgcEngineSettings::windowCenterSpeed>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_window_center_speed_band0, .caption = "Window center speed", .label = "Adaptive - Window center speed band %d", .key = "A2WowCW%d",
     .args = {.decimals = 0, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"},
     .active = adaptiveBand}), 0.0),
    engineBandRow<-1, &AgcEngineSettings::dynamicReleaseSpeedup>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_dynamic_release_speed_band0, .caption = "Speed up release for dynamic audio", .label = "Adaptive - Dynamic release speed band %d", .key = "A2WowDS%d",
     .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"},
     .active = adaptiveBand}), 4.0),
    engineBandRow<-1, &AgcEngineSettings::denseBoost>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_dynamic_threshold_max_boost_band0, .caption = "Make dense audio louder", .label = "Adaptive - Dense audio level adjustment band %d", .key = "A2WowMB%d",
     .args = {.decimals = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB"},
     .active = adaptiveBand}), 1.2589),
    engineBandRow<-1, &AgcEngineSettings::raviviGate>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_green_line_gate_band0, .caption = "Ravivi the friendly gate", .label = "Adaptive - Ravivi gate band %d", .key = "A2WowGG%d",
     .args = {.decimals = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB"},
     .active = adaptiveBand}), 0.2512),
    // Band 2's pass is the second control of the main band's gate fields.
    controlPass<kAgcGateFreezeControls, 1, MultibandDynamics::kAgcMainBand>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_gate_threshold_hard_band0, .caption = "Input gate freeze", .label = "Adaptive - Input gate freeze band %d", .key = "A2GStp%d",
     .args = kInputGate, .bound = orElse(field<&bandEngineMember<-1, &AgcEngineSettings::gateFreeze>>(), 0.0), .active = adaptiveBand,
     .store = storeInputGate<&bandEngineMember<-1, &AgcEngineSettings::gateFreeze>>})),
    controlPass<kAgcGateLevelControls, 1, MultibandDynamics::kAgcMainBand>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_gate_threshold_soft_band0, .caption = "Input gate slowdown", .label = "Adaptive - Input gate slowdown band %d", .key = "A2GSlw%d",
     .args = kInputGate, .bound = orElse(field<&bandDetectorMember<-1, &AgcEngineSubSettings::gateLevel>>(), 512.0), .active = adaptiveBand,
     .after = bandGateFloor<PARAM_AGC2A_ADAPTIVE_gate_threshold_hard_band0>,
     .store = storeInputGate<&bandDetectorMember<-1, &AgcEngineSubSettings::gateLevel>>})),
    engineBandRow<-1, &AgcEngineSettings::dynGateFreeze>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_green_line_hard_gate_band0, .caption = "Dynamic gate freeze", .label = "Adaptive - Green line hard gate band %d", .key = "A2WowGH%d",
     .args = kDynamicGate, .active = adaptiveBand}), 0.0),
    engineBandRow<-1, &AgcEngineSettings::dynGateSlowdown>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_green_line_soft_gate_band0, .caption = "Dynamic gate slowdown", .label = "Adaptive - Green line soft gate band %d", .key = "A2WowGS%d",
     .args = kDynamicGate, .active = adaptiveBand,
     .after = bandGateFloor<PARAM_AGC2A_ADAPTIVE_green_line_hard_gate_band0>}), 0.0),
    engineBandRow<-1, &AgcEngineSettings::adaptiveDropSpeedup>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_sdp_speedup_band0, .caption = "Speedup", .label = "Adaptive - Sudden drop speedup band %d", .key = "A2WowSS%d",
     .args = kDropSpeedup, .active = adaptiveBand}), 1.0),
    engineBandRow<-1, &AgcEngineSettings::gateDriftRate>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_gate_target_dynamic_speed_part_per_second_band0, .caption = "Dynamic speed", .label = "Release Gate dynamic move to target speed band %d", .key = "A2GTDS%d",
     .args = {.decimals = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%% / s", .lowLabel = "off", .lowLabelAt = 0},
     .active = adaptiveBand}), 0.0),
    engineBandRow<-1, &AgcEngineSettings::gateDriftMaxRate>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_gate_target_max_speed_db_per_second_band0, .caption = "Max speed", .label = "Release Gate maximum move to target speed band %d", .key = "A2GTCS%d",
     .args = {.decimals = 1, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB / s", .lowLabel = "off", .lowLabelAt = 0},
     .active = adaptiveBand}), 0.0),
    engineBandRow<-1, &AgcEngineSettings::gateDriftLevel>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_gate_target_level_band0, .caption = "Target level", .label = "Release Gate target level band %d", .key = "A2GTar%d",
     .args = {.decimals = 1, .scale = 16, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"},
     .active = adaptiveBand}), 0.5),
    engineBandRow<-1, &AgcEngineSettings::gateDriftRampTime>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_gate_move_to_target_hold_speed_seconds_band0, .caption = "Response delay", .label = "Release Gate target level hold time band %d", .key = "A2GTHo%d",
     .args = {.decimals = 1, .scale = 120, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f sec"},
     .active = adaptiveBand}), 0.0),
    engineBandRow<-1, &AgcEngineSettings::vavazadoruvoOffset>(bandRow({.cls = RowClass::FloatDb, .id = PARAM_AGC2A_ADAPTIVE_iltellilimit_offset_band0, .caption = "Vavazadoruvo", .label = "Adaptive - Vavazadoruvo offset band %d", .key = "A2WowIO%d",
     .args = {.decimals = 1, .scale = 512, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "off", .highLabelValue = 1024},
     .active = adaptiveBand}), 1024.0),
    engineBandRow<-1, &AgcEngineSettings::vavazadoruvoSpeed>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_iltellilimit_speedup_band0, .caption = "Vavazadoruvo attack speed", .label = "Adaptive - Vavazadoruvo speed band %d", .key = "A2WowIS%d",
     .args = {.decimals = 2, .scale = 1024, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f$ ms"},
     .active = adaptiveBand}), 5.0),
    engineBandRow<-1, &AgcEngineSettings::levelAdjustSpeed>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_dynamic_control_band0, .caption = "Level detection adjustment speed", .label = "Adaptive - Dynamics detection adjustment speed band %d", .key = "A2WowDC%d",
     .args = {.decimals = 2, .scale = 1024, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f$ x"},
     .active = adaptiveBand}), 1.0),
    engineBandRow<-1, &AgcEngineSettings::gapFillerBoost>(bandRow({.cls = RowClass::Float, .id = PARAM_AGC2A_ADAPTIVE_green_line_s_gap_protection_booster_band0, .caption = "Fill gap after loud sounds strength", .label = "Adaptive - S gap filler boost band %d", .key = "A2WowSG%d",
     .args = {.decimals = 1, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f$"},
     .active = adaptiveBand}), 4.0),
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
