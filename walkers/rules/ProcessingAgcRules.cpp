// The AGC main page and the band behaviour page of the main and bass bands:
// which rows the visibility walk shows (the AGC switched on and shown, its
// type and band counts, the switches each group follows), the level meters
// by type and band count, and the change marks of the dynamic speed sliders,
// whose shown values follow the main band's attack and release times.
#include "chain/ProcessorSettings.h"
#include "pages/PageRules.h"
#include "pages/rows/processing/ProcessingRules.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

namespace {

// ---- the values the rules read ----

// The AGC is switched on and its switch is shown.
bool agcOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_DualbandEnabled);
}

double agcType(const RowContext& c)
{
    return valueOf(c, PARAM_Agc_Type12);
}

// The multiband AGC (types 2 and 3).
bool multibandAgc(const RowContext& c)
{
    return agcType(c) != 1.0;
}

double agc2Bands(const RowContext& c)
{
    return valueOf(c, PARAM_AGC2_UseTwoBands);
}

double legacyBands(const RowContext& c)
{
    return valueOf(c, PARAM_Dualband_UseTwoBands);
}

// A slider shown and away from its labelled end positions.
template <int32_t Id>
bool enabledOf(const RowContext& c)
{
    return isShown(c, Id);
}

// ---- main page ----

template <int32_t SwitchId>
bool agcOnAndShownOn(const RowContext& c)
{
    return agcOn(c) && enabledAndOn(c, SwitchId);
}

bool agcOnMultiband(const RowContext& c)
{
    return agcOn(c) && multibandAgc(c);
}

bool agcOnLegacy(const RowContext& c)
{
    return agcOn(c) && agcType(c) == 1.0;
}

bool preMeterShown(const RowContext& c)
{
    return agcType(c) == 1.0 || enabledAndOn(c, PARAM_DualbandEnabled_PRE);
}

// The level bars: by the legacy band count for the legacy AGC (bar k needs
// more than k bands), else by the multiband AGC's (bar 1 the bass band, bar
// 2 the main band, always).
template <int Bar>
bool levelBarShown(const RowContext& c)
{
    if (!agcOn(c)) return false;
    if (agcType(c) == 1.0) return legacyBands(c) > Bar;
    const double bands = agc2Bands(c);
    switch (Bar) {
    case 1: return bands > 1.0;
    case 2: return true;
    default: return bands > Bar - 1;
    }
}

// The wideband bar and its label: with the AGC on, while a band uses
// wideband linking (the chain's flag), for the legacy AGC also with more than
// two bands.
bool widebandBarShown(const RowContext& c)
{
    if (!agcOn(c)) return false;
    if (agcType(c) == 1.0 && legacyBands(c) <= 2.0) return false;
    return c.sources.agcWidebandLinked();
}

bool gateInUse(const RowContext& c)
{
    return isBetweenLabels(c, PARAM_AGC2_gate_threshold_hard) || isBetweenLabels(c, PARAM_AGC2_gate);
}

bool rmsSized(const RowContext& c)
{
    return valueOf(c, PARAM_AGC2_rms_size) > 0.0;
}

bool maxGateSpeedShown(const RowContext& c)
{
    return agcOn(c) && gateInUse(c) && rmsSized(c);
}

bool gateSpeedShown(const RowContext& c)
{
    return agcOn(c) && gateInUse(c) && !enabledAndOn(c, PARAM_AGC2_max_gate_speed);
}

// The gate speeds are in use with the multiband AGC and a gate: following
// the RMS needs an RMS size, a fixed speed is in use unless it follows.
bool maxGateSpeedActive(const RowContext& c)
{
    return multibandAgc(c) && gateInUse(c) && rmsSized(c);
}

bool gateSpeedActive(const RowContext& c)
{
    return multibandAgc(c) && gateInUse(c) && !(rmsSized(c) && valueOf(c, PARAM_AGC2_max_gate_speed) != 0.0);
}

// The current AGC's release distance belongs to the symmetric release, the
// RMS² compensations to the legacy mode; the adaptive and the legacy AGC use
// neither.
template <bool LegacyMode>
bool symmetryActive(const RowContext& c)
{
    return agcType(c) != 1.0 && agcType(c) != 3.0 && (valueOf(c, PARAM_AGC2_no_symmetry) != 0.0) == LegacyMode;
}

bool progressiveRatioShown(const RowContext& c)
{
    return agcOn(c) && valueOf(c, PARAM_Dualband_Ratio) > 1.0;
}

bool symmetricRelease(const RowContext& c)
{
    return agcOn(c) && !enabledAndOn(c, PARAM_AGC2_no_symmetry);
}

bool speedupAllowedShown(const RowContext& c)
{
    return symmetricRelease(c) && !rmsSized(c);
}

// ---- band behaviour: the bass band (0) and the main band (1) ----

// Band 0 is in use with more than one band of the multiband AGC.
bool bassBandOn(const RowContext& c)
{
    return agcOn(c) && multibandAgc(c) && agc2Bands(c) > 1.0;
}

bool mainBandOn(const RowContext& c)
{
    return agcOn(c) && multibandAgc(c) && agc2Bands(c) > 0.0;
}

template <bool Bass>
bool bandMonitorShown(const RowContext& c)
{
    return (Bass ? bassBandOn(c) : agcOn(c)) && hearAndDifferenceShown(c);
}

struct AgcBandIds {
    int32_t window;
    int32_t halfLife;
    int32_t releaseSpeed;
    bool (*bandOn)(const RowContext&);
};

constexpr AgcBandIds kAgcBands[2] = {
    {PARAM_AGC2BASS_Dualband_Window, PARAM_AGC2BASS_window_inside_halflife, PARAM_AGC2BASS_releaseSpeedThreshold,
     bassBandOn},
    {PARAM_Dualband_Window, PARAM_AGC2_window_inside_halflife, PARAM_AGC2_releaseSpeedThreshold, mainBandOn},
};

template <int Band>
bool halfLifeShown(const RowContext& c)
{
    return shownBetweenLabels(c, kAgcBands[Band].window);
}

template <int Band>
bool windowLimitsShown(const RowContext& c)
{
    return isShown(c, kAgcBands[Band].halfLife) &&
           static_cast<float>(valueOf(c, kAgcBands[Band].halfLife)) <= 99.999f;
}

template <int Band>
bool matrixThresholdShown(const RowContext& c)
{
    return kAgcBands[Band].bandOn(c) && enabledAndOn(c, PARAM_Agc2_matrix);
}

// The sudden-drop rows of band k (0..3; the further bands' window and speed
// rows are found by their band's ids).
int32_t suddenDropBand(const RowContext& c, int32_t firstId)
{
    return familyMemberIndex(firstId, c.parameter->id, 4);
}

template <int Band>
bool suddenDropSwitchShown(const RowContext& c)
{
    return shownBetweenLabels(c, kAgcBands[Band].window) || shownBetweenLabels(c, kAgcBands[Band].releaseSpeed);
}

template <int32_t FirstId>
bool suddenDropValuesShown(const RowContext& c)
{
    const int32_t k = suddenDropBand(c, FirstId);
    return k >= 0 && enabledAndOn(c, PARAM_AGC2_sudden_drop_protection_band0 + k);
}

template <int Band>
bool suddenDropSpeedupShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_AGC2_sudden_drop_protection_band0 + Band) &&
           shownBetweenLabels(c, kAgcBands[Band].releaseSpeed);
}

// ---- band behaviour: the upper bands (2 and 3), one row per band pass ----

// Band m (2 or 3, the row's pass) is in use: the multiband AGC with more
// than m bands.
bool furtherBandOn(const RowContext& c)
{
    return agcOn(c) && multibandAgc(c) && c.index >= 2 && agc2Bands(c) > c.index;
}

// The member of an upper band's row family for the row's own band.
template <int32_t FirstId>
int32_t ownBand(const RowContext& c)
{
    return familyMemberId(FirstId, c.index);
}

constexpr int32_t kFurtherWindow = PARAM_Dualband_Window_band2 - 2;
constexpr int32_t kFurtherHalfLife = PARAM_AGC2_window_inside_halflife_band2 - 2;
constexpr int32_t kFurtherReleaseSpeed = PARAM_AGC2_releaseSpeedThreshold2 - 2;
// The upper bands' sudden-drop switches continue the family of bands 0 and 1.
constexpr int32_t kSuddenDropSwitches = PARAM_AGC2_sudden_drop_protection_band0;

bool furtherMonitorShown(const RowContext& c)
{
    return furtherBandOn(c) && hearAndDifferenceShown(c);
}

bool furtherHalfLifeShown(const RowContext& c)
{
    return shownBetweenLabels(c, ownBand<kFurtherWindow>(c));
}

bool furtherWindowLimitsShown(const RowContext& c)
{
    const int32_t halfLife = ownBand<kFurtherHalfLife>(c);
    return isShown(c, halfLife) && static_cast<float>(valueOf(c, halfLife)) <= 99.999f;
}

bool furtherMatrixThresholdShown(const RowContext& c)
{
    return furtherBandOn(c) && enabledAndOn(c, PARAM_Agc2_matrix);
}

bool furtherSuddenDropSwitchShown(const RowContext& c)
{
    return shownBetweenLabels(c, ownBand<kFurtherWindow>(c)) || shownBetweenLabels(c, ownBand<kFurtherReleaseSpeed>(c));
}

bool furtherSuddenDropSpeedupShown(const RowContext& c)
{
    return enabledAndOn(c, ownBand<kSuddenDropSwitches>(c)) && shownBetweenLabels(c, ownBand<kFurtherReleaseSpeed>(c));
}

// An upper band's row, found by the row that made it and its pass.
constexpr WalkerRules furtherBandShown(int32_t rowId, VisibilityRule rule)
{
    WalkerRules r = shownWhen(rowId, rule, 4);
    r.family = MemberFamily::AgcFurtherBand;
    return r;
}

// ---- the legacy AGC's General, Bands and Band links pages ----

// The legacy AGC's matrix mode, switched on and shown.
bool legacyMatrixOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_multibandAgc_matrix);
}

// BS412 preparation is offered with the BS412 limiter's switch shown and on
// (a later page's: its byte from the walk before) and no matrix mode.
bool bs412PrepareShown(const RowContext& c)
{
    return agcOn(c) && enabledAndOn(c, PARAM_bs412_on) && !legacyMatrixOn(c);
}

// The legacy band groups: pass 0 (bands 1 and 2) from one band, pass 1
// (band 3) from three.
bool legacyBandGroupShown(const RowContext& c)
{
    return agcOnLegacy(c) && legacyBands(c) >= (c.index == 0 ? 1.0 : 3.0);
}

bool legacyStereoShown(const RowContext& c)
{
    return agcOn(c) && !legacyMatrixOn(c);
}

template <int Bands>
bool agcOnAndLegacyBandsAbove(const RowContext& c)
{
    return agcOn(c) && legacyBands(c) > Bands;
}

// The compatibility heading stays in use while improved release is off or
// the block size follows the latency (both shown).
bool legacyCompatibilityInUse(const RowContext& c)
{
    return (isShown(c, PARAM_AGC_improved_release) && valueOf(c, PARAM_AGC_improved_release) == 0.0) ||
           (isShown(c, PARAM_AgcBlockLatencySize) && valueOf(c, PARAM_AgcBlockLatencySize) == 16384.0);
}

// A loop row shown by a rule, for both passes.
constexpr WalkerRules legacyBandRow(int32_t id)
{
    return shownWhen(id, legacyBandGroupShown, 2);
}

// ---- change marks of the dynamic speed sliders ----

// Whether the dynamic speed change or the main band's attack or release time
// changed since the walk before (taken at the first of the three, one walk
// at a time per thread).
thread_local bool dynamicSpeedsChanged = false;

void takeDynamicSpeedChanges(const RowContext& c)
{
    bool changed = c.parameter->takeChangeFlag(kSummaryIndex) != 0;
    for (int32_t id : {PARAM_AGC2_downspeed, PARAM_AGC2_upspeed}) {
        if (Parameter* p = c.parSet.parameterById(id)) changed = (p->takeChangeFlag(kSummaryIndex) != 0) || changed;
    }
    dynamicSpeedsChanged = changed;
}

void markIfSpeedsChanged(const RowContext& c)
{
    if (dynamicSpeedsChanged) c.parameter->markChanged(-1, 1);
}

constexpr uint8_t kMarkingWalkers =
    walkerBit(Walker::Load) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);

constexpr WalkerRules dynamicSpeedRow(int32_t id, VisibilityRule shown, RowAction action)
{
    WalkerRules r = derivedIn(id, action, kMarkingWalkers);
    r.visibility = shown;
    return r;
}

// The side chain's drawn curve, published to the AGC's detector record.
constexpr WalkerRules agcSideChainCurve()
{
    WalkerRules r;
    r.id = PARAM_Dualband_peq;
    r.store = storeCurve;
    return r;
}

constexpr WalkerRules kAgcRules[] = {
    agcSideChainCurve(),
    // Main page.
    shownWhen(PARAM_DualbandVol_VoiceDetectionThresholdReduction, agcOnAndShownOn<PARAM_VoiceDetection_On>),
    shownWhen(PARAM_DualBandVol_voice_effect_basslinking, agcOnAndShownOn<PARAM_VoiceDetection_On>),
    shownWhen(ID_OPEN_AGC2MATRIX, agcOnMultiband),
    shownWhen(PARAM_Agc2_matrix, agcOnMultiband),
    shownWhen(PARAM_AGC2_agc_band_link_legacy_mode, agcOnMultiband),
    shownWhen(PARAM_AGC2_legacy_window_sjp, agcOnMultiband),
    shownWhen(PARAM_AGC2_legacy_window_dynamicspeedmultiplication, agcOnMultiband),
    shownWhen(ID_OPEN_AGC2_MATRIX_SETTINGS, whileOn<PARAM_Agc2_matrix>),
    shownWhen(PARAM_Agc2_matrix_reducestereo_channelmix, whileOn<PARAM_Agc2_matrix>),
    shownWhen(PARAM_Agc2_matrix_lminr_boost, whileOn<PARAM_Agc2_matrix>),
    shownWhen(PARAM_Agc2_matrix_threshold, whileOn<PARAM_Agc2_matrix>),
    shownWhen(PARAM_Agc2_matrix_never_reduce, whileOn<PARAM_Agc2_matrix>),
    shownWhen(PARAM_Agc2_matrix_ratio, whileOn<PARAM_Agc2_matrix_never_reduce>),
    shownWhen(ID_OPEN_AGCMATRIX, agcOnLegacy),
    shownWhen(PARAM_multibandAgc_matrix, agcOnLegacy),
    shownWhen(ID_OPEN_AGC_OUT, agcOnLegacy),
    shownWhen(PARAM_multibandAgc_matrix_reducestereo, whileOn<PARAM_multibandAgc_matrix>),
    shownWhen(PARAM_multibandAgc_matrix_reducestereo_channelmix, whileOn<PARAM_multibandAgc_matrix>),
    shownWhen(PARAM_multibandAgc_matrix_reducestereo_channelmix_max, whileOn<PARAM_multibandAgc_matrix>),
    shownWhen(PARAM_AGC2_sudden_jump_minimum_detection_threshold, whileOn<PARAM_AGC2_sudden_jump_protection_on>),
    shownWhen(PARAM_AGC2_sudden_jump_level_boost, whileOn<PARAM_AGC2_sudden_jump_protection_on>),
    shownWhen(ID_Agc_OutBar_Bass, whileOn<PARAM_Dualband_SeparateBass>),
    shownWhen(ID_Agc_OutBar_High, whileOn<PARAM_Dualband_SeparateHigh>),
    shownWhen(ID_Agc_OutBarX_Pre, preMeterShown),
    shownWhen(ID_Agc_OutBarX_1, levelBarShown<1>),
    shownWhen(ID_Agc_OutBarX_2, levelBarShown<2>),
    shownWhen(ID_Agc_OutBarX_3, levelBarShown<3>),
    shownWhen(ID_Agc_OutBarX_4, levelBarShown<4>),
    shownWhen(ID_Agc_OutBar_S, widebandBarShown),
    shownWhen(PARAM_AGC_Wideband_Display_Label, widebandBarShown),
    shownWhen(PARAM_AGC2_release_hold, whileOn<PARAM_AGC2_releaseHold_On>),
    withGreying(shownWhen(PARAM_AGC2_max_gate_speed, maxGateSpeedShown), maxGateSpeedActive),
    withGreying(shownWhen(PARAM_AGC2_gate_speed, gateSpeedShown), gateSpeedActive),
    derivedIn(PARAM_AGC2_dynamicattackrelease_dynamic_speed_change, takeDynamicSpeedChanges, kMarkingWalkers),
    shownWhen(PARAM_AGC2_dynamicattackrelease_dynamic_threshold_fast,
              shownBetweenLabels<PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_fast>),
    shownWhen(PARAM_AGC2_dynamicattackrelease_dynamic_threshold_slow,
              shownBetweenLabels<PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_slow>),
    dynamicSpeedRow(PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_fast,
                    shownBetweenLabels<PARAM_AGC2_dynamicattackrelease_dynamic_speed_change>, markIfSpeedsChanged),
    dynamicSpeedRow(PARAM_AGC2_dynamicattackrelease_dynamic_speed_change_rel_slow,
                    shownBetweenLabels<PARAM_AGC2_dynamicattackrelease_dynamic_speed_change>, markIfSpeedsChanged),
    shownWhen(PARAM_AGC2_dynamicattackrelease_immediate_attack,
              shownBetweenLabels<PARAM_AGC2_dynamicattackrelease_dynamic_speed_change>),
    shownWhen(PARAM_Dualband_RatioType, shownBetweenLabels<PARAM_Dualband_Ratio>),
    shownWhen(PARAM_AGC2_ratio_progressive, progressiveRatioShown),
    withGreying(shownWhen(PARAM_AGC2_max_release_speedup, symmetricRelease), symmetryActive<false>),
    withGreying(shownWhen(PARAM_AGC2_covfefe, whileOn<PARAM_AGC2_no_symmetry>), symmetryActive<true>),
    withGreying(shownWhen(PARAM_AGC2_rms_allow_fast_s_db, whileOn<PARAM_AGC2_no_symmetry>), symmetryActive<true>),
    shownWhen(PARAM_AGC2_allow_SPEEDUP, speedupAllowedShown),
    shownWhen(PARAM_AGC2_symmetric_release_threshold_autopow2, enabledOf<PARAM_AGC2_max_release_speedup>),

    // General (legacy AGC): shown with the AGC.
    shownWhen(ID_OPEN_AGCGATE, agcOn),
    shownWhen(PARAM_Agc_gating_no_preamp, agcOn),
    shownWhen(PARAM_Dualband_GatingLevel, agcOn),
    shownWhen(ID_OPEN_AGCSPIKES, agcOn),
    shownWhen(PARAM_agc_rms_jump_threshold, agcOn),
    shownWhen(PARAM_agc_rms_jump_steepness, agcOn),
    shownWhen(ID_OPEN_AGCSETT, agcOn),
    shownWhen(PARAM_agc_reduce_loud_freqs, agcOn),
    shownWhen(ID_OPEN_AGCBS412, agcOn),
    shownWhen(PARAM_agc_bs412_prepare_on, bs412PrepareShown),
    shownWhen(ID_OPEN_AGCSTART, agcOn),
    shownWhen(PARAM_agc_startup_input_level, agcOn),
    shownWhen(PARAM_Dualband_UpPush, agcOn),
    // Pre-AGC: the heading with the AGC, the body with its own switch.
    shownWhen(ID_OPEN_AGC_PRE, agcOn),
    shownWhen(ID_OPEN_AGC2_SPEEDS3_PRE, whileOn<PARAM_DualbandEnabled_PRE>),
    shownWhen(PARAM_DualbandVol1_PRE, whileOn<PARAM_DualbandEnabled_PRE>),
    shownWhen(ID_OPEN_AGC2_ATTACK3_PRE, whileOn<PARAM_DualbandEnabled_PRE>),
    shownWhen(PARAM_AGC2_downspeed_PRE, whileOn<PARAM_DualbandEnabled_PRE>),
    shownWhen(ID_OPEN_AGC2_RELEASE3_PRE, whileOn<PARAM_DualbandEnabled_PRE>),
    shownWhen(PARAM_AGC2_upspeed_PRE, whileOn<PARAM_DualbandEnabled_PRE>),
    // Bands (legacy AGC): the groups by the legacy band count.
    shownWhen(ID_OPEN_AGC_NOFBANDS, agcOn),
    shownWhen(ID_OPEN_AGC_BANDS, agcOn),
    shownWhen(ID_OPEN_DUALBAND_REMOVEREMAININGPEAKS, agcOn),
    legacyBandRow(PARAM_DualbandAtt1),
    legacyBandRow(PARAM_DualbandDec1),
    legacyBandRow(PARAM_Dualband_RemoveRemainingPeaksAbove),
    legacyBandRow(PARAM_DUALBAND_BANDLABEL12),
    withVisibility(inUseWhile(ID_OPEN_AGC_NEWSTYLE, legacyCompatibilityInUse), agcOn),
    shownWhen(PARAM_AGC_improved_release, agcOn),
    shownWhen(PARAM_AgcBlockLatencySize, agcOn),
    // Band links (legacy AGC).
    shownWhen(ID_OPEN_AGCSTEREO, agcOn),
    shownWhen(PARAM_Dualband_ChannelSeparation, legacyStereoShown),
    shownWhen(PARAM_Dualband_RemoveRemainingPeaksMono, legacyStereoShown),
    shownWhen(ID_OPEN_AGCMISC, agcOnAndLegacyBandsAbove<1>),
    shownWhen(PARAM_Dualband_HighsRelativeVolume, agcOnAndLegacyBandsAbove<1>),
    shownWhen(PARAM_Dualband_HighsMaxRelativeVolume, agcOnAndLegacyBandsAbove<1>),
    shownWhen(PARAM_Agc_Dualband_LockBassToBand2Strength, agcOnAndLegacyBandsAbove<1>),
    shownWhen(PARAM_Dualband_VeryHighsMaxRelativeVolume, agcOnAndLegacyBandsAbove<2>),

    // Band behaviour: the bass band.
    shownWhen(PARAM_AGC2BASS_DualbandVol0, bassBandOn),
    shownWhen(PARAM_AGC2BASS_downspeed, bassBandOn),
    shownWhen(PARAM_AGC2BASS_upspeed, bassBandOn),
    shownWhen(PARAM_AGC2BASS_Dualband_Window, bassBandOn),
    shownWhen(PARAM_AGC2BASS_channel_linking, bassBandOn),
    shownWhen(PARAM_AGC2BASS_link_1_0, bassBandOn),
    shownWhen(PARAM_AGC2BASS_link_max_all_bass, bassBandOn),
    shownWhen(PARAM_AGC2BASS_link_min_all_bass, bassBandOn),
    shownWhen(PARAM_AGC2_monitor_band0, bandMonitorShown<true>),
    shownWhen(PARAM_AGC2BASS_window_inside_halflife, halfLifeShown<0>),
    shownWhen(PARAM_AGC2BASS_window_inside_maxup, windowLimitsShown<0>),
    shownWhen(PARAM_AGC2BASS_window_inside_maxdown, windowLimitsShown<0>),
    shownWhen(PARAM_AGC2BASS_matrix_threshold_relative_band0, matrixThresholdShown<0>),
    shownWhen(PARAM_AGC2_sudden_drop_protection_band0, suddenDropSwitchShown<0>),
    shownWhen(PARAM_AGC2_sdp_speedup_band0, suddenDropSpeedupShown<0>),
    // The main band.
    shownWhen(PARAM_AGC2BASS_DualbandVol1, bassBandOn),
    shownWhen(PARAM_AGC2BASS_link_max_all_high, bassBandOn),
    shownWhen(PARAM_AGC2BASS_link_min_all_high, bassBandOn),
    shownWhen(PARAM_AGC2_monitor_band1, bandMonitorShown<false>),
    shownWhen(PARAM_Dualband_Window, mainBandOn),
    shownWhen(PARAM_AGC2_channel_linking, mainBandOn),
    shownWhen(PARAM_AGC2_window_inside_halflife, halfLifeShown<1>),
    shownWhen(PARAM_AGC2_window_inside_maxup, windowLimitsShown<1>),
    shownWhen(PARAM_AGC2_window_inside_maxdown, windowLimitsShown<1>),
    shownWhen(PARAM_AGC2BASS_matrix_threshold_relative_band1, matrixThresholdShown<1>),
    shownWhen(PARAM_AGC2_sudden_drop_protection_band1, suddenDropSwitchShown<1>),
    shownWhen(PARAM_AGC2_sdp_speedup_band1, suddenDropSpeedupShown<1>),
    shownWhen(PARAM_AGC2_sdp_threshold_band0, suddenDropValuesShown<PARAM_AGC2_sdp_threshold_band0>, 4),
    // The upper bands (their speed limits' rows carry their display factors
    // too and take furtherAgcBandShown there).
    furtherBandShown(PARAM_AGC2_DualbandVol2 - 2, furtherBandOn),
    furtherBandShown(PARAM_AGC2_downspeed2 - 2, furtherBandOn),
    furtherBandShown(PARAM_AGC2_upspeed2 - 2, furtherBandOn),
    furtherBandShown(PARAM_AGC2_monitor_band0, furtherMonitorShown),
    furtherBandShown(kFurtherWindow, furtherBandOn),
    furtherBandShown(kFurtherHalfLife, furtherHalfLifeShown),
    furtherBandShown(PARAM_AGC2_window_inside_maxup_band2 - 2, furtherWindowLimitsShown),
    furtherBandShown(PARAM_AGC2_window_inside_maxdown_band2 - 2, furtherWindowLimitsShown),
    furtherBandShown(PARAM_AGC2BASS_matrix_threshold_relative_band0, furtherMatrixThresholdShown),
    furtherBandShown(PARAM_AGC2_channel_linking_band2 - 2, furtherBandOn),
    furtherBandShown(PARAM_AGC2BASS_link_max_all_high_band2 - 2, furtherBandOn),
    furtherBandShown(PARAM_AGC2BASS_link_min_all_bass, furtherBandOn),
    furtherBandShown(kSuddenDropSwitches, furtherSuddenDropSwitchShown),
    furtherBandShown(PARAM_AGC2_sdp_speedup_band0, furtherSuddenDropSpeedupShown),
};

}  // namespace

WalkerRuleTable processingAgcWalkerRules()
{
    return walkerRuleTable(kAgcRules);
}

bool agcSuddenDropEndShown(const RowContext& c)
{
    return suddenDropValuesShown<PARAM_AGC2_sdp_threshold_end_band0>(c);
}

bool agcBassBandShown(const RowContext& c)
{
    return bassBandOn(c);
}

bool furtherAgcBandShown(const RowContext& c)
{
    return furtherBandOn(c);
}

}  // namespace velorin
