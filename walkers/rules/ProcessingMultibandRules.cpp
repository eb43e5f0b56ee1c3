// The per-band records of both multiband compressors that their rows name
// only through the walkers: the sudden-drop protection values with the
// effective sudden-drop factor the walkers derive from them, and the band
// coupling matrix with its automatic rows. One rule template, instantiated
// per compressor from its row of kMultibands. Then which rows of Multiband
// 1's band pages of the "Digital" type are shown, and which rows of
// Multiband 2's main and band pages.
#include <algorithm>
#include <array>

#include "chain/ProcessorSettings.h"
#include "dynamics/MultibandDynamics.h"
#include "pages/PageRules.h"
#include "pages/rows/processing/MultibandBandPages.h"
#include "pages/rows/processing/MultibandDetailRows.h"
#include "params/PBool.h"
#include "params/PFloat.h"
#include "walkers/rules/Multiband1Rules.h"
#include "walkers/rules/MultibandMainConditions.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;
using E = AgcEngineSettings;

struct MultibandRecordLayout {
    MultibandSettings PS::*block;
    int32_t dropSwitchId;        // band 0's ids; bands follow one by one
    int32_t dropThresholdId;
    int32_t dropThresholdEndId;
    int32_t dropSpeedupId;
    int32_t couplingId;          // cell (1, 1); a row's cells follow one by one, rows ten apart
    int32_t couplingAutoId;
    int32_t couplingNormalizeId;
    // The container's automatic coupling rows.
    const AutomaticCouplingRows* PageSources::*automaticRows;
    // Which of these rows are shown.
    VisibilityRule dropSwitchShown;
    VisibilityRule dropValueShown;
    VisibilityRule couplingAutoShown;
    VisibilityRule couplingNormalizeShown;
    bool (*couplingCellShown)(const RowContext& c, int32_t column);
    // What the greying walker does after a client moved a sudden-drop
    // threshold or its end (none: nothing).
};

// Multiband 2's sudden-drop and coupling rows: shown.
namespace multiband2_records {

using multiband_detail::bandParameter;
using multiband_detail::bandShownBetweenLabels;
using multiband_detail::bandValue;
using multiband_detail::choiceOf;

bool bandShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_multiband5_on) && c.index >= 0 && c.index < choiceOf(c, PARAM_Multiband5_Bands);
}
// The switch: with an adaptive type, or while the release speed limit, the
// dynamic speed change and its relative slowdown are in effect.
bool dropSwitchShown(const RowContext& c)
{
    const double t = choiceOf(c, PARAM_Multiband55_Type12);
    if (t == 3.0 || t == 7.0) return true;
    const Parameter* slowdown =
        bandParameter(c, PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0, c.index);
    return bandShownBetweenLabels(c, PARAM_Multiband5_releaseSpeedThreshold_band0, c.index) &&
           bandShownBetweenLabels(c, PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0, c.index) &&
           slowdown != nullptr && slowdown->enabled != 0 &&
           bandValue(c, PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0, c.index) > 0.0;
}
using multiband_members::memberShownOn;
bool dropValueShown(const RowContext& c)
{
    return memberShownOn(c, PARAM_Multiband5_sudden_drop_protection_band0);
}
bool autoOn(const RowContext& c)
{
    return enabledAndOn(c, familyMemberId(PARAM_Multiband5_BandCouplingMatrix_Auto_1, c.index));
}
bool normalizeShown(const RowContext& c) { return bandShown(c) && !autoOn(c); }
// A cell: its column within the band count and its row's band in use,
// unless the row is automatic.
bool cellShown(const RowContext& c, int32_t column)
{
    return column < choiceOf(c, PARAM_Multiband5_Bands) && bandShown(c) && !autoOn(c);
}

}  // namespace multiband2_records

constexpr MultibandRecordLayout kMultibands[] = {
    {&PS::multiband1, PARAM_Multiband4_sudden_drop_protection_band0, PARAM_Multiband4_sdp_threshold_band0,
     PARAM_Multiband4_sdp_threshold_end_band0, PARAM_Multiband4_sdp_speedup_band0,
     PARAM_Multiband3_BandCouplingMatrix_1_1, PARAM_Multiband3_BandCouplingMatrix_Auto_1,
     PARAM_Multiband3_BandCouplingMatrix_Norm_1, &PageSources::multiband1Coupling, multiband1_rules::dropSwitchShown,
     multiband1_rules::dropValueShown, multiband1_rules::couplingAutoShown, multiband1_rules::couplingNormalizeShown,
     multiband1_rules::couplingCellShown},
    {&PS::multiband2, PARAM_Multiband5_sudden_drop_protection_band0, PARAM_Multiband5_sdp_threshold_band0,
     PARAM_Multiband5_sdp_threshold_end_band0, PARAM_Multiband5_sdp_speedup_band0,
     PARAM_Multiband5_BandCouplingMatrix_1_1, PARAM_Multiband5_BandCouplingMatrix_Auto_1,
     PARAM_Multiband5_BandCouplingMatrix_Norm_1, &PageSources::multiband2Coupling, multiband2_records::dropSwitchShown,
     multiband2_records::dropValueShown, multiband2_records::bandShown, multiband2_records::normalizeShown,
     multiband2_records::cellShown},
};
constexpr int32_t kCouplingRowStep = 10;
constexpr uint8_t kDerivingWalkers =
    walkerBit(Walker::Load) | walkerBit(Walker::Store) | walkerBit(Walker::Visibility);

// ---- sudden drop ----

// The band's effective sudden-drop factor, from the values its record holds
// (not from the parameters).
template <auto Block>
void deriveSuddenDropFactor(const RowContext& c)
{
    if (E* e = bandGainEngine(c, Block))
        e->suddenDropFactor =
            static_cast<float>(suddenDropFactor(e->maxDynamicAdjust, e->maxSlowdown, e->suddenDropRelativeSpeedup));
}

// The sudden-drop threshold never below its end, the end never above the
// threshold: set again when either moved or its shown state changed (the
// greying walker; both flags taken).
template <size_t I, bool End>
void keepDropThresholdsInOrder(const RowContext& c)
{
    const bool moved = c.parameter->takeChangeFlag(kSummaryIndex) != 0;
    const bool shownChanged = c.parameter->takeStateChange(kSummaryIndex) != 0;
    if ((!moved && !shownChanged) || c.index < 0) return;
    if (End) lowerToParameter(c, familyMemberId(kMultibands[I].dropThresholdId, c.index));
    else raiseToParameter(c, familyMemberId(kMultibands[I].dropThresholdEndId, c.index));
    c.parameter->takeChangeFlag(kSummaryIndex);
}

// ---- band coupling ----

// Whether the walk in progress found an automatic row the container
// measured that the matrix does not hold yet (decided at the first cell,
// one walk at a time per thread): the rows switched to automatic then take
// their cells as value and default.
thread_local bool automaticRowsTaken[std::size(kMultibands)] = {};

template <size_t I>
const AutomaticCouplingRows* automaticRowsOf(const RowContext& c)
{
    return c.sources.*kMultibands[I].automaticRows;
}

// A measured row the block marks automatic whose cells the matrix does not
// hold.
bool automaticRowMissing(const MultibandSettings& block, const AutomaticCouplingRows& shown)
{
    const int32_t rows = std::min(readField(shown.rows), kMultibandMaxBands);
    for (int32_t r = 0; r < rows; ++r) {
        if (readField(block.couplingAuto[r]) == 0) continue;
        for (int32_t column = 0; column < kMultibandMaxBands; ++column)
            if (readField(block.couplingMatrix[r][column]) != readField(shown.cell[r][column])) return true;
    }
    return false;
}

template <size_t I, int32_t Column>
float* couplingCell(const RowContext& c)
{
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return nullptr;
    return &(c.sources.settings->*kMultibands[I].block).couplingMatrix[c.index][Column];
}

template <size_t I, int32_t Column>
bool takesAutomaticRow(const RowContext& c)
{
    if (c.index == 0 && Column == 0) {
        const AutomaticCouplingRows* shown = automaticRowsOf<I>(c);
        automaticRowsTaken[I] = c.sources.settings != nullptr && shown != nullptr &&
                                automaticRowMissing(c.sources.settings->*kMultibands[I].block, *shown);
    }
    return automaticRowsTaken[I] && enabledAndOn(c, familyMemberId(kMultibands[I].couplingAutoId, c.index));
}

// What a row taken as automatic shows: the container's cell where it
// measured the row and the block marks it automatic, else the matrix's.
template <size_t I, int32_t Column>
float automaticCell(const RowContext& c, const float& cell)
{
    const AutomaticCouplingRows* shown = automaticRowsOf<I>(c);
    const MultibandSettings& block = c.sources.settings->*kMultibands[I].block;
    if (shown != nullptr && c.index < readField(shown->rows) && readField(block.couplingAuto[c.index]) != 0)
        return readField(shown->cell[c.index][Column]);
    return cell;
}

// Settings to controls: the cell from the matrix; an automatic row the
// container measured anew takes its cells as value and default.
template <size_t I, int32_t Column>
void loadCouplingCell(const RowContext& c)
{
    const float* cell = couplingCell<I, Column>(c);
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    const bool automatic = takesAutomaticRow<I, Column>(c);
    if (cell == nullptr || slider == nullptr) return;
    if (automatic) {
        const float value = automaticCell<I, Column>(c, *cell);
        slider->setValue(value);
        slider->setDefaultValue(value);
    } else {
        slider->setValue(*cell);
    }
}

// Controls to settings: an automatic row the container measured anew takes
// its cells first (value and default); then the cell goes into the matrix.
template <size_t I, int32_t Column>
void storeCouplingCell(const RowContext& c)
{
    float* cell = couplingCell<I, Column>(c);
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    const bool automatic = takesAutomaticRow<I, Column>(c);
    if (cell == nullptr || slider == nullptr) return;
    if (automatic) {
        const float value = automaticCell<I, Column>(c, *cell);
        slider->setValue(value);
        slider->setDefaultValue(value);
    }
    *cell = static_cast<float>(parameterValue(slider));
}

template <size_t I, int32_t Column>
bool couplingCellShownAt(const RowContext& c)
{
    return kMultibands[I].couplingCellShown(c, Column);
}

template <size_t I, int32_t Column>
constexpr WalkerRules couplingColumn()
{
    WalkerRules r = boundTo(kMultibands[I].couplingId + Column, field<&couplingCell<I, Column>>(), kMultibandMaxBands);
    r.idStep = kCouplingRowStep;
    r.load = loadCouplingCell<I, Column>;
    r.store = storeCouplingCell<I, Column>;
    r.visibility = couplingCellShownAt<I, Column>;
    return r;
}

// ---- one compressor's rules ----

constexpr int kRulesPerMultiband = 6 + kMultibandMaxBands;

template <size_t I, size_t... Column>
constexpr std::array<WalkerRules, kRulesPerMultiband> multibandRules(std::index_sequence<Column...>)
{
    constexpr MultibandRecordLayout L = kMultibands[I];
    constexpr auto Block = L.block;
    WalkerRules speedup = boundTo(L.dropSpeedupId, gainEngineField<Block, &E::suddenDropRelativeSpeedup>(),
                                  kMultibandMaxBands);
    speedup.derive = deriveSuddenDropFactor<Block>;
    speedup.deriveWalkers = kDerivingWalkers;
    WalkerRules rules[] = {
        boundTo(L.dropSwitchId, gainEngineField<Block, &E::suddenDropOn>(), kMultibandMaxBands),
        boundTo(L.dropThresholdId, gainEngineField<Block, &E::suddenDropThreshold>(), kMultibandMaxBands),
        boundTo(L.dropThresholdEndId, gainEngineField<Block, &E::suddenDropThresholdEnd>(), kMultibandMaxBands),
        speedup,
        boundTo(L.couplingAutoId, settingsArray<Block, &MultibandSettings::couplingAuto>(), kMultibandMaxBands),
        boundTo(L.couplingNormalizeId, settingsArray<Block, &MultibandSettings::couplingNormalize>(),
                kMultibandMaxBands),
    };
    rules[0].visibility = L.dropSwitchShown;
    for (int k = 1; k <= 3; ++k) rules[k].visibility = L.dropValueShown;
    rules[1].derive = keepDropThresholdsInOrder<I, false>;
    rules[2].derive = keepDropThresholdsInOrder<I, true>;
    rules[1].deriveWalkers = rules[2].deriveWalkers = walkerBit(Walker::Greying);
    rules[4].visibility = L.couplingAutoShown;
    rules[5].visibility = L.couplingNormalizeShown;
    return {
        rules[0], rules[1], rules[2], rules[3], rules[4], rules[5],
        couplingColumn<I, static_cast<int32_t>(Column)>()...,
    };
}

template <size_t... I>
constexpr auto allMultibandRules(std::index_sequence<I...>)
{
    return joinRules<kRulesPerMultiband>(multibandRules<I>(std::make_index_sequence<kMultibandMaxBands>())...);
}

// ---- the Digital type's band pages of Multiband 1: shown ----

namespace digital_bands {

using multiband_detail::bandParameter;
using multiband_detail::bandShownBetweenLabels;
using multiband_detail::bandValue;
using multiband_detail::choiceOf;

// The compressor's switch shown and on, and the row's band below the band
// count.
bool bandShown(const RowContext& c)
{
    return enabledAndOn(c, PARAM_multiband3_on) && c.index >= 0 && c.index < choiceOf(c, PARAM_Multiband3_Bands);
}
bool digitalBandShown(const RowContext& c)
{
    return bandShown(c) && choiceOf(c, PARAM_Multiband34_Type12) == 1.0;
}
using multiband2_records::memberShownOn;
double limitType(const RowContext& c) { return bandValue(c, PARAM_Multiband4_legacy_limiter_band0, c.index); }
double detectionType(const RowContext& c) { return bandValue(c, PARAM_Multiband3_DetectionType_band0, c.index); }

// The progressive ratio where the maximum ratio lies above the ratio. (Not
// also "while the maximum is shown": the maximum is hidden while the
// progressive ratio is shown and on, so the two would take turns at every
// update.)
bool progressiveShown(const RowContext& c)
{
    return bandShown(c) &&
           bandValue(c, PARAM_Multiband3_ratio_band0_max, c.index) > bandValue(c, PARAM_Multiband3_ratio_band0, c.index);
}
bool ratioMaximumShown(const RowContext& c)
{
    return bandShown(c) && (!memberShownOn(c, PARAM_Multiband3_ratio_progressive_band0) ||
                            bandValue(c, PARAM_Multiband3_ratio_progressive_UPDATED_band0, c.index) != 0.0);
}
bool ratioMaximumAtShown(const RowContext& c)
{
    const Parameter* progressive = bandParameter(c, PARAM_Multiband3_ratio_progressive_band0, c.index);
    return bandShown(c) && progressive != nullptr && progressive->enabled != 0 &&
           bandValue(c, PARAM_Multiband3_ratio_progressive_band0, c.index) == 0.0;
}
// The limit level: unless the band's limit follows the compressor's
// ratio (type 2) with a detection that has no RMS window.
bool limitLevelShown(const RowContext& c)
{
    if (!bandShown(c)) return false;
    if (limitType(c) != 2.0) return true;
    const double d = detectionType(c);
    return (d == 5.0 || d == 6.0 || d == 9.0) && bandValue(c, PARAM_Multiband3_rms_size_band0, c.index) > 0.0;
}
// Rows that only matter while the limit level is shown away from "off".
bool belowLimitLevelShown(const RowContext& c)
{
    return limitType(c) != 3.0 && bandShownBetweenLabels(c, PARAM_Multiband3_clip_band0, c.index);
}
bool burstValueShown(const RowContext& c) { return memberShownOn(c, PARAM_Multiband3_fast_attack_on_band0); }
bool feedbackShown(const RowContext& c)
{
    return bandShown(c) && !memberShownOn(c, PARAM_Multiband4_feedback_pow2_band0);
}
bool rmsBlockShown(const RowContext& c) { return digitalBandShown(c) && detectionType(c) > 0.0; }
bool peakValuesShown(const RowContext& c) { return digitalBandShown(c) && detectionType(c) == 0.0; }

constexpr WalkerRules bands(int32_t firstId, VisibilityRule rule)
{
    return shownWhen(firstId, rule, kMultibandMaxBands);
}

constexpr WalkerRules kRules[] = {
    // Speeds.
    bands(PARAM_Multiband3_ratio_band0, bandShown),
    withDerived(bands(PARAM_Multiband3_ratio_progressive_band0, progressiveShown),
                multiband1_rules::markProgressiveUpdated, walkerBit(Walker::Greying)),
    bands(PARAM_Multiband3_ratio_band0_max, ratioMaximumShown),
    bands(PARAM_Multiband3_ratio_band0_max_at, ratioMaximumAtShown),
    withDerived(bands(PARAM_Multiband3_downspeed_band0, bandShown), multiband1_rules::rowBuildStep, kAllWalkers),
    withDerived(bands(PARAM_Multiband3_upspeed_band0, bandShown), multiband1_rules::rowBuildStep, kAllWalkers),
    withDerived(bands(PARAM_Multiband3_brake_band0, bandShown), multiband1_rules::rowBuildStep, kAllWalkers),
    // Levels.
    bands(PARAM_Multiband3_threshold_band0, bandShown),
    bands(PARAM_Multiband3_knee_band0, bandShown),
    bands(PARAM_Multiband3_gate_band0, bandShown),
    bands(PARAM_Multiband3_clip_band0, limitLevelShown),
    bands(PARAM_Multiband3_limit_before_compress_band0, belowLimitLevelShown),
    bands(PARAM_Multiband4_limit_speed_band0, belowLimitLevelShown),
    bands(PARAM_Multiband3_clip_release_band0, bandShown),
    withDerived(bands(PARAM_Multiband3_amplification_out_band0, bandShown), multiband1_rules::rowBuildStep, kAllWalkers),
    // Behavior and burst protection.
    bands(PARAM_Multiband3_attack_gamma_band0, digitalBandShown),
    bands(PARAM_Multiband3_release_gamma_band0, digitalBandShown),
    bands(PARAM_Multiband3_up_travel_factor_band0, digitalBandShown),
    bands(PARAM_Multiband3_continuous_release_band0, digitalBandShown),
    bands(PARAM_Multiband3_attack_compatibility_mode_band0, digitalBandShown),
    bands(PARAM_Multiband3_fast_attack_on_band0, digitalBandShown),
    bands(PARAM_Multiband3_fast_attack_ratio_band0, burstValueShown),
    bands(PARAM_Multiband3_fast_attack_faster_band0, burstValueShown),
    bands(PARAM_Multiband3_fast_release_faster_band0, burstValueShown),
    bands(PARAM_Multiband3_fast_enable_minimum_drop_band0, burstValueShown),
    // Level detection and non-standard tweaks.
    bands(PARAM_Multiband3_channel_separation_band0, bandShown),
    withDerived(bands(PARAM_Multiband3_DetectionType_band0, bandShown), multiband1_rules::rowBuildStep, kAllWalkers),
    bands(PARAM_Multiband3_feedback_band0, feedbackShown),
    bands(PARAM_Multiband3_lookahead_band0, bandShown),
    bands(PARAM_Multiband3_limiter_attack_distortion_band0, bandShown),
    bands(PARAM_Multiband3_RMS_block_size_band0, rmsBlockShown),
    bands(PARAM_Multiband3_PEAK_base_value_band0, peakValuesShown),
    bands(PARAM_Multiband3_PEAK_bass_sensitivity_band0, peakValuesShown),
    bands(PARAM_Multiband3_PEAK_bass_pow_band0, peakValuesShown),
};

}  // namespace digital_bands

// ---- Multiband 2's main page: shown ----

namespace multiband2_main {

using multiband_detail::choiceOf;

bool compressorOn(const RowContext& c) { return enabledAndOn(c, PARAM_multiband5_on); }
bool always(const RowContext&) { return true; }

// Parallel with Multiband 1: not the partly adaptive type, Multiband 1 shown
// and on.
bool parallelShown(const RowContext& c)
{
    return choiceOf(c, PARAM_Multiband55_Type12) != 3.0 && enabledAndOn(c, PARAM_multiband3_on) && compressorOn(c);
}
bool parallelMixShown(const RowContext& c) { return enabledAndOn(c, PARAM_Multiband5A_parallel_with_mb1); }
using MainConditions = MultibandMainConditions<Multiband2MainIds>;

// The walkers that repeat what the page builder's steps set (the store
// walker runs those steps itself).
constexpr uint8_t kRepeatingWalkers =
    walkerBit(Walker::Load) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);

void releaseFactorDisplay(const RowContext& c) { releaseDisplay<PARAM_Multiband5_TotalMultiplier>(c); }

constexpr WalkerRules kRules[] = {
    derivedIn(PARAM_Multiband5_DensityDrive, densityDisplay, kRepeatingWalkers),
    derivedIn(PARAM_Multiband5_AttackMultiplier, attackDisplay, kRepeatingWalkers),
    derivedIn(PARAM_Multiband5_ReleaseMultiplier, releaseFactorDisplay, kRepeatingWalkers),
    shownWhen(PARAM_Multiband5A_parallel_with_mb1, parallelShown),
    shownWhen(PARAM_Multiband5A_parallel_mix, parallelMixShown),
    shownWhen(ID_MULTIBAND5_COPY_FROM, always),
    shownWhen(PARAM_Multiband5_voice_link_1_0, &MainConditions::speechLinkShown),
    shownWhen(PARAM_Multiband5_voice_link_2_1, &MainConditions::speechLinkShown),
    shownWhen(PARAM_Multiband5_Preemphasis_upto, &MainConditions::emphasisEndShown),
    shownWhen(PARAM_Multiband5_flat_frequency_response_new, &MainConditions::flatResponseShown),
    shownWhen(PARAM_Multiband5_protect_weird_shapes, &MainConditions::weirdShapesShown),
    shownWhen(PARAM_Multiband5__compatibility_skip_flat_frequency, &MainConditions::flatCompatibilityShown),
    shownWhen(PARAM_Multiband5_gate_speed, &MainConditions::gateSpeedShown),
    shownWhen(PARAM_Multiband5_band_coupling_only_pull_down, &MainConditions::couplingValuesShown),
    shownWhen(PARAM_Multiband5_loosen_lowest, &MainConditions::couplingValuesShown),
    shownWhen(PARAM_Multiband5_loosen_highest, &MainConditions::couplingValuesShown),
    shownWhen(PARAM_Multiband5_link_1_0, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband5_link_Nm1_N, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband5A_dBlink_soft, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband5A_dBlink_1_0, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband5A_dBlink_Nm1_N, &MainConditions::linkShown<1>),
    shownWhen(PARAM_Multiband5_link_2_1, &MainConditions::linkShown<3>),
    shownWhen(PARAM_Multiband5_link_Nm2_Nm1, &MainConditions::linkShown<3>),
    shownWhen(PARAM_Multiband5A_dBlink_2_1, &MainConditions::linkShown<3>),
    shownWhen(PARAM_Multiband5A_dBlink_Nm2_Nm1, &MainConditions::linkShown<3>),
    shownWhen(PARAM_Multiband5A_dBlink_Nm5_Nm5, &MainConditions::linkShown<5>),
    shownWhen(PARAM_Multiband5A_dBlink_Nm5_Nm2, &MainConditions::linkShown<5>),
    shownWhen(PARAM_Multiband5A_dBlink_slow, &MainConditions::softLinkSpeedShown),
    shownWhen(PARAM_Multiband5A_dBlink_Nm5_Nm1, &MainConditions::extraLinkShown<5, PARAM_Multiband5A_dBlink_Nm2_Nm1>),
    shownWhen(PARAM_Multiband5A_dBlink_Nm2_N, &MainConditions::extraLinkShown<3, PARAM_Multiband5A_dBlink_Nm1_N>),
};

}  // namespace multiband2_main

// ---- Multiband 2's band pages: shown ----

namespace multiband2_bands {

using multiband_detail::bandParameter;
using multiband_detail::bandShownBetweenLabels;
using multiband_detail::bandValue;
using multiband_detail::choiceOf;

using multiband2_records::bandShown;
using multiband2_records::memberShownOn;

bool adaptive(const RowContext& c)
{
    const double t = choiceOf(c, PARAM_Multiband55_Type12);
    return t == 3.0 || t == 7.0;
}
double detection(const RowContext& c) { return bandValue(c, PARAM_Multiband5_DetectionType_band0, c.index); }
double limitType(const RowContext& c) { return bandValue(c, PARAM_Multiband5_legacy_limiter_band0, c.index); }
// Band member `firstId` shown with a value below its "off" end (1024).
bool memberShownBelowOff(const RowContext& c, int32_t firstId)
{
    return multiband_members::memberShownBelow(c, firstId, 1024.0);
}
bool always(const RowContext&) { return true; }

using multiband_members::whileBetween;
using multiband_members::whileShownBelowOff;
using multiband_members::whileShownOn;

bool attackSpeedupShown(const RowContext& c) { return bandShown(c) && detection(c) != 10.0; }
bool dropSpeedupShown(const RowContext& c)
{
    return bandShown(c) && memberShownOn(c, PARAM_Multiband5_sudden_drop_protection_band0);
}
bool adaptiveLimiterTimesShown(const RowContext& c)
{
    return limitType(c) == 3.0 && memberShownBelowOff(c, PARAM_Multiband5A_ADAPTIVE_limiter_band0);
}
bool inputGateOpen(const RowContext& c)
{
    return bandShown(c) && (bandShownBetweenLabels(c, PARAM_Multiband5_gate_threshold_hard_band0, c.index) ||
                            bandShownBetweenLabels(c, PARAM_Multiband5_gate_threshold_soft_band0, c.index));
}
bool autoGateSpeedShown(const RowContext& c)
{
    const Parameter* rms = bandParameter(c, PARAM_Multiband5_rms_size_band0, c.index);
    return inputGateOpen(c) && rms != nullptr && rms->enabled != 0 &&
           bandValue(c, PARAM_Multiband5_rms_size_band0, c.index) > 0.0;
}
// The gate speed: off "Auto gate speed" when that is shown, else an open
// input gate.
bool gateSpeedShown(const RowContext& c)
{
    const Parameter* autoSpeed = bandParameter(c, PARAM_Multiband5_max_gate_speed_band0, c.index);
    if (autoSpeed != nullptr && autoSpeed->enabled != 0)
        return bandValue(c, PARAM_Multiband5_max_gate_speed_band0, c.index) == 0.0;
    return inputGateOpen(c);
}
// The limit: unless the limit follows the ratio (type 2) with a detection
// that has no RMS window.
bool limitShown(const RowContext& c)
{
    if (!bandShown(c)) return false;
    if (limitType(c) != 2.0) return true;
    const double d = detection(c);
    return (d == 5.0 || d == 6.0 || d == 9.0) && bandValue(c, PARAM_Multiband5_rms_size_band0, c.index) > 0.0;
}
bool limitBeforeCompressShown(const RowContext& c)
{
    return limitType(c) != 3.0 && bandShownBetweenLabels(c, PARAM_Multiband5_clip_band0, c.index);
}
bool feedbackShown(const RowContext& c)
{
    return bandShown(c) && !memberShownOn(c, PARAM_Multiband5_feedback_pow2_band0);
}
bool rmsSizeShown(const RowContext& c)
{
    const double d = detection(c);
    return bandShown(c) && (d == 5.0 || d == 6.0 || d == 9.0 || adaptive(c));
}
bool peakModeShown(const RowContext& c)
{
    const double d = detection(c);
    return bandShown(c) && d != 0.0 && d != 7.0 && d != 10.0;
}
// The progressive ratio where the maximum ratio lies above the ratio. (Not
// also "while the maximum is shown": the maximum is hidden while the
// progressive ratio is shown and on, so the two would take turns at every
// update.)
bool progressiveShown(const RowContext& c)
{
    return bandShown(c) &&
           bandValue(c, PARAM_Multiband5_ratio_band0_max, c.index) > bandValue(c, PARAM_Multiband5_ratio_band0, c.index);
}
bool ratioMaximumShown(const RowContext& c)
{
    return bandShown(c) && (!memberShownOn(c, PARAM_Multiband5_ratio_progressive_band0) ||
                            bandValue(c, PARAM_Multiband5_ratio_progressive_UPDATED_band0, c.index) != 0.0);
}
bool ratioMaximumAtShown(const RowContext& c)
{
    const Parameter* progressive = bandParameter(c, PARAM_Multiband5_ratio_progressive_band0, c.index);
    return bandShown(c) && progressive != nullptr && progressive->enabled != 0 &&
           bandValue(c, PARAM_Multiband5_ratio_progressive_band0, c.index) == 0.0;
}
bool releaseSpeedupShown(const RowContext& c)
{
    const double d = detection(c);
    return bandShown(c) && (d == 8.0 || d == 9.0 || d == 10.0);
}
bool rmsValuesShown(const RowContext& c)
{
    const double d = detection(c);
    return bandShown(c) && (d == 5.0 || d == 6.0);
}
bool keepSumShown(const RowContext& c)
{
    return bandShownBetweenLabels(c, PARAM_Multiband5_channel_separation_band0, c.index) ||
           bandShownBetweenLabels(c, PARAM_Multiband5_channel_linking_band0, c.index);
}
bool rightSlopeShown(const RowContext& c)
{
    return bandShown(c) && c.index < choiceOf(c, PARAM_Multiband5_Bands) - 1;
}
bool flatTopValueShown(const RowContext& c) { return bandShown(c) && enabledAndOn(c, PARAM_Multiband5_wavessquared); }
bool balanceShown(const RowContext& c) { return enabledAndOn(c, PARAM_Multiband5_compress2_spectral_balance_on); }
bool balanceBandShown(const RowContext& c) { return bandShown(c) && balanceShown(c); }

// ---- Multiband 2's band pages: greyed ----

using M2 = multiband_detail::Multiband2;
using multiband_detail::adaptive;
using multiband_detail::anyBand;
using multiband_detail::inUse;
using multiband_detail::inUseAnalog;
using multiband_detail::limiterFollowsCompressor;

bool traditionalLimiterAt(const RowContext& c, int32_t b)
{
    return bandValue(c, PARAM_Multiband5_legacy_limiter_band0, b) == 3.0;
}
bool rmsDetectionAt(const RowContext& c, int32_t b)
{
    const double d = bandValue(c, PARAM_Multiband5_DetectionType_band0, b);
    return d == 5.0 || d == 6.0;
}
// Limit time and limit before compress: some band in use limits with the
// compressor (not the traditional limiter); the second only for Analog.
bool limitTimeActive(const RowContext& c) { return inUse<M2>(c) && anyBand<M2, limiterFollowsCompressor<M2>>(c); }
bool limitBeforeCompressActive(const RowContext& c) { return limitTimeActive(c) && !adaptive<M2>(c); }
// The adaptive limit: the band's own limit type is the traditional limiter;
// its attack and release speeds: some band in use has that type.
bool adaptiveLimitActive(const RowContext& c) { return inUse<M2>(c) && limitType(c) == 3.0; }
bool adaptiveLimitSpeedsActive(const RowContext& c)
{
    return inUse<M2>(c) && anyBand<M2, traditionalLimiterAt>(c);
}
// The deprecated RMS values: some band in use detects RMS (5 or 6), Analog.
bool rmsValuesActive(const RowContext& c) { return inUseAnalog<M2>(c) && anyBand<M2, rmsDetectionAt>(c); }
bool rmsHeadingActive(const RowContext& c) { return !adaptive<M2>(c) && anyBand<M2, rmsDetectionAt>(c); }

// The store walk runs the page builder's closing greying pass, which greys
// these rows for good (as the pages start); after it they take the walkers'
// rules again.
constexpr multiband_detail::BandGreying kAfterClosingPass[] = {
    {PARAM_Multiband5_limit_speed_band0, limitTimeActive},
    {PARAM_Multiband5_limit_before_compress_band0, limitBeforeCompressActive},
    {PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0, adaptiveLimitSpeedsActive},
    {PARAM_Multiband5A_ADAPTIVE_limiter_release_band0, adaptiveLimitSpeedsActive},
    {PARAM_Multiband5_covfefe_band0, rmsValuesActive},
    {PARAM_Multiband5_rms_allow_fast_s_db_band0, rmsValuesActive},
};
void greyAfterClosingPass(const RowContext& c)
{
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        for (const multiband_detail::BandGreying& g : kAfterClosingPass) multiband_detail::applyGreying(c, g, b);
    }
    multiband_detail::applyGreying(c, {ID_OPEN_MULTIBAND5_MORE_DEPRECATED, rmsHeadingActive}, -1);
}

// A band's progressive switch moved away from what the last settings text
// gave it: its maximum ratio is marked as updated (and may be moved again).
void markProgressiveUpdated(const RowContext& c)
{
    const auto* progressive = dynamic_cast<const PBool*>(c.parameter);
    if (progressive == nullptr || progressive->value(ValueCopy::Current) == progressive->value(ValueCopy::Stored)) return;
    const int32_t updatedId = familyMemberId(PARAM_Multiband5_ratio_progressive_UPDATED_band0, c.index);
    if (Parameter* updated = c.parSet.parameterById(updatedId)) setParameterValue(updated, 1);
}

constexpr WalkerRules bands(int32_t firstId, VisibilityRule rule)
{
    return shownWhen(firstId, rule, kMultibandMaxBands);
}

// ---- Multiband 2's band pages: what the page builder's steps set ----

using multiband2_main::kRepeatingWalkers;
using B2 = Multiband2Bands;

// A band row whose display factor, order or change marks the walkers
// (but the store walker, which runs the builder's steps) set again.
constexpr WalkerRules repeated(WalkerRules r, RowAction action)
{
    return withDerived(r, action, kRepeatingWalkers);
}
constexpr WalkerRules repeated(int32_t firstId, RowAction action)
{
    return derivedIn(firstId, action, kRepeatingWalkers, kMultibandMaxBands);
}

// A band's dynamic speed change, attack or release time changed (their
// flags taken after its "Reduce slow movements"): its two override sliders
// are marked changed, so that clients redraw them.
thread_local bool bandSpeedsChanged = false;

void takeBandSpeedChanges(const RowContext& c)
{
    bandSpeedsChanged = false;
    for (int32_t first : {PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0,
                          PARAM_Multiband5_downspeed_band0, PARAM_Multiband5_upspeed_band0}) {
        Parameter* p = c.parSet.parameterById(familyMemberId(first, c.index));
        if (p != nullptr && p->takeChangeFlag(kSummaryIndex) != 0) bandSpeedsChanged = true;
    }
}
void markOverrideChanged(const RowContext& c)
{
    if (bandSpeedsChanged) c.parameter->markChanged(-1, 1);
}

constexpr WalkerRules kRules[] = {
    // Display factors, gate orders and the override sliders' change marks.
    repeated(PARAM_Multiband5_downspeed_band0, bandAttackDisplay<B2>),
    repeated(PARAM_Multiband5_attackSpeedThreshold_band0, maxAttackSpeedDisplay<B2>),
    repeated(PARAM_Multiband5_attackResistance_band0, attackShapeDisplay<B2>),
    repeated(PARAM_Multiband5_upspeed_band0, bandReleaseDisplay<B2>),
    repeated(PARAM_Multiband5_releaseSpeedThreshold_band0, maxReleaseSpeedDisplay<B2>),
    repeated(PARAM_Multiband5_releaseResistance_band0, releaseShapeDisplay<B2>),
    repeated(PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0,
             bandFloor<PARAM_Multiband5A_ADAPTIVE_green_line_hard_gate_band0>),
    repeated(PARAM_Multiband5_gate_threshold_soft_band0, bandFloor<PARAM_Multiband5_gate_threshold_hard_band0>),
    repeated(PARAM_Multiband5_DensityDrive_band0, multiband_detail::levelDisplayFactor<M2>),
    repeated(PARAM_Multiband5_threshold_stop_band0, multiband_detail::stopThresholdByType<M2>),
    repeated(PARAM_Multiband5_amplification_out_band0, multiband_detail::levelDisplayFactor<M2>),
    // Speeds.
    bands(PARAM_Multiband5_peak_mode_attack_speedup_band0, attackSpeedupShown),
    bands(PARAM_Multiband5_attackSpeedLetThrough_band0, whileBetween<PARAM_Multiband5_attackSpeedThreshold_band0>),
    bands(PARAM_Multiband5_attack_oil_temperature_rise_speed_band0,
          whileBetween<PARAM_Multiband5_attackSpeedThreshold_band0>),
    bands(PARAM_Multiband5_releaseSpeedLetThrough_band0, whileBetween<PARAM_Multiband5_releaseSpeedThreshold_band0>),
    bands(PARAM_Multiband5_release_oil_temperature_rise_speed_band0,
          whileBetween<PARAM_Multiband5_releaseSpeedThreshold_band0>),
    // Dynamic speeds.
    bands(PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_fast_band0,
          whileBetween<PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_fast_band0>),
    repeated(bands(PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_slow_band0,
                   whileBetween<PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0>),
             takeBandSpeedChanges),
    repeated(bands(PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_fast_band0,
                   whileBetween<PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0>),
             markOverrideChanged),
    repeated(bands(PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0,
                   whileBetween<PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0>),
             markOverrideChanged),
    bands(PARAM_Multiband5_dynamicattackrelease_immediate_attack_band0,
          whileBetween<PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0>),
    // Adaptive values.
    bands(PARAM_Multiband5A_ADAPTIVE_green_line_hold_time_band0,
          whileBetween<PARAM_Multiband5A_ADAPTIVE_green_line_soft_gate_band0>),
    bands(PARAM_Multiband5A_ADAPTIVE_green_line_release_time_band0,
          whileBetween<PARAM_Multiband5A_ADAPTIVE_green_line_hold_time_band0>),
    bands(PARAM_Multiband5A_sdp_speedup_band0, dropSpeedupShown),
    bands(ID_Multiband5_OUT_SDP_band0, whileShownOn<PARAM_Multiband5_sudden_drop_protection_band0>),
    bands(PARAM_Multiband5A_ADAPTIVE_vavazadoruvo_peak_band0,
          whileShownBelowOff<PARAM_Multiband5A_ADAPTIVE_iltellilimit_offset_band0>),
    bands(PARAM_Multiband5A_ADAPTIVE_iltellilimit_speedup_band0,
          whileShownBelowOff<PARAM_Multiband5A_ADAPTIVE_iltellilimit_offset_band0>),
    bands(ID_Multiband5A_ADAPTIVE_OUT_vavazadoruvo_band0,
          whileShownBelowOff<PARAM_Multiband5A_ADAPTIVE_iltellilimit_offset_band0>),
    withGreying(bands(PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0, adaptiveLimiterTimesShown),
                adaptiveLimitSpeedsActive),
    withGreying(bands(PARAM_Multiband5A_ADAPTIVE_limiter_release_band0, adaptiveLimiterTimesShown),
                adaptiveLimitSpeedsActive),
    withGreying(bands(PARAM_Multiband5A_ADAPTIVE_limiter_band0, nullptr), adaptiveLimitActive),
    bands(PARAM_Multiband5A_ADAPTIVE_matrix_ratio_band0, whileShownOn<PARAM_Multiband5A_ADAPTIVE_matrix_band0>),
    bands(PARAM_Multiband5A_ADAPTIVE_matrix_reducestereo_channelmix_band0,
          whileShownOn<PARAM_Multiband5A_ADAPTIVE_matrix_band0>),
    bands(PARAM_Multiband5A_ADAPTIVE_matrix_lminr_boost_band0, whileShownOn<PARAM_Multiband5A_ADAPTIVE_matrix_band0>),
    bands(PARAM_Multiband5A_ADAPTIVE_matrix_threshold_band0, whileShownOn<PARAM_Multiband5A_ADAPTIVE_matrix_band0>),
    // Gates and limits.
    bands(PARAM_Multiband5_max_gate_speed_band0, autoGateSpeedShown),
    bands(PARAM_Multiband5_gate_speed_band0, gateSpeedShown),
    bands(PARAM_Multiband5_clip_band0, limitShown),
    withGreying(bands(PARAM_Multiband5_limit_speed_band0, whileBetween<PARAM_Multiband5_clip_band0>), limitTimeActive),
    withGreying(bands(PARAM_Multiband5_limit_before_compress_band0, limitBeforeCompressShown),
                limitBeforeCompressActive),
    bands(PARAM_Multiband5_clip_soft_band0, whileBetween<PARAM_Multiband5_clip_instead_band0>),
    // Detection and ratio.
    bands(PARAM_Multiband5_feedback_band0, feedbackShown),
    bands(PARAM_Multiband5_rms_size_band0, rmsSizeShown),
    bands(PARAM_Multiband5_peak_mode_band0, peakModeShown),
    withDerived(bands(PARAM_Multiband5_ratio_progressive_band0, progressiveShown), markProgressiveUpdated,
                walkerBit(Walker::Greying)),
    bands(PARAM_Multiband5_ratio_progressive_UPDATED_band0, always),
    bands(PARAM_Multiband5_ratio_band0_max, ratioMaximumShown),
    bands(PARAM_Multiband5_ratio_band0_max_at, ratioMaximumAtShown),
    bands(PARAM_Multiband5_max_release_speedup_band0, releaseSpeedupShown),
    withGreying(bands(PARAM_Multiband5_covfefe_band0, rmsValuesShown), rmsValuesActive),
    withGreying(bands(PARAM_Multiband5_rms_allow_fast_s_db_band0, rmsValuesShown), rmsValuesActive),
    greyed(ID_OPEN_MULTIBAND5_MORE_DEPRECATED, rmsHeadingActive),
    derivedIn(ID_MULTIBAND5_MAIN_BANDS_DETAILS, greyAfterClosingPass, walkerBit(Walker::Store)),
    bands(PARAM_Multiband5_keep_sum_of_channels_constant_band0, keepSumShown),
    // Band shapes and spectral balance.
    bands(PARAM_Multiband5_steepness_right_band0, rightSlopeShown),
    bands(PARAM_Multiband5_wavessquaredvalue_band0, flatTopValueShown),
    shownWhen(PARAM_Multiband5_compress2_spectral_balance_on, moduleShown<BandFamily::Multiband2>),
    shownWhen(ID_MULTIBAND5_MAIN_SPECTRALBALANCE2, balanceShown),
    shownWhen(PARAM_Multiband5_compress2_spectral_balance_smoothstart, balanceShown),
    bands(PARAM_Multiband5_compress2_spectral_balance_threshold_0, balanceBandShown),
    bands(PARAM_Multiband5_compress2_spectral_balance_slope_0, balanceBandShown),
    bands(PARAM_Multiband5_compress2_spectral_balance_power_0, balanceBandShown),
};

}  // namespace multiband2_bands

constexpr auto kMultibandRules = [] {
    constexpr auto records = allMultibandRules(std::make_index_sequence<std::size(kMultibands)>());
    std::array<WalkerRules, records.size() + std::size(digital_bands::kRules) + std::size(multiband2_main::kRules) +
                                std::size(multiband2_bands::kRules)>
        all{};
    size_t at = 0;
    for (const WalkerRules& r : records) all[at++] = r;
    for (const WalkerRules& r : digital_bands::kRules) all[at++] = r;
    for (const WalkerRules& r : multiband2_main::kRules) all[at++] = r;
    for (const WalkerRules& r : multiband2_bands::kRules) all[at++] = r;
    return all;
}();

}  // namespace

WalkerRuleTable processingMultibandWalkerRules()
{
    return {kMultibandRules.data(), static_cast<int>(kMultibandRules.size())};
}

}  // namespace velorin
