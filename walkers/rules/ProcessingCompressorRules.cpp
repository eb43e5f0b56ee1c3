// The single-band compressors of the processing pages (the Post AGC
// compressor and the wideband compressor): their speed limits show against
// their attack and release times, their release time and release hold
// against "Hotter", their shapes against the engine's compensation factors,
// their detection list follows the compressor type, their gate slowdowns
// never sit below the freeze levels, and a change of the dynamic speed or of
// the attack or release time marks the two override sliders changed. One
// rule template, instantiated per compressor from its row of kCompressors.
// A second template, from kCompressorPages, gives the page rows whose
// visibility and greying follow the same rule on both pages. Then the
// wideband compressor page's own visibility and greying and the deprecated
// old wideband compressor page.
#include <array>

#include "pages/rows/processing/CompressorRowKit.h"
#include "params/PBool.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

namespace {

using PS = ProcessorSettings;

struct CompressorLayout {
    int32_t attackLimitId;
    int32_t attackTimeId;
    int32_t releaseLimitId;
    int32_t releaseTimeId;
    int32_t gateId;             // slowdown and freeze (ID_NONE: no gate)
    int32_t freezeId;
    int32_t softGreenLineId;    // the adaptive green line's soft and hard gates (ID_NONE: none)
    int32_t hardGreenLineId;
    int32_t hotterId;           // "Hotter": the release time and hold show against it
    int32_t releaseHoldId;
    int32_t attackShapeId;      // shapes and their automatic compensation switches
    int32_t attackAutoFixId;
    int32_t releaseShapeId;
    int32_t releaseAutoFixId;
    AgcEngineSettings PS::*engine;  // the engine block holding the compensation factors
    int32_t detectionId;
    RowAction detectionList;    // the detection list that follows the compressor type
};

constexpr CompressorLayout kCompressors[] = {
    // The Post AGC compressor.
    {PARAM_Singleband1A_attackSpeedThreshold, PARAM_Singleband1_downspeed, PARAM_Singleband1A_releaseSpeedThreshold,
     PARAM_Singleband1_upspeed, ID_NONE, ID_NONE, ID_NONE, ID_NONE, PARAM_Singleband1_TotalMultiplier,
     PARAM_Singleband1_brake, PARAM_Singleband1A_attackResistance, PARAM_Singleband1A_attackResistance_AutoFix,
     PARAM_Singleband1A_releaseResistance, PARAM_Singleband1A_releaseResistance_AutoFix, &PS::postAgcCompressor,
     PARAM_Singleband1_DetectionType, compressor_rows::analogDetectionListFor2<PARAM_Singleband1_Type12>},
    // The wideband compressor.
    {PARAM_Singleband3_attackSpeedThreshold, PARAM_Singleband2_downspeed, PARAM_Singleband3_releaseSpeedThreshold,
     PARAM_Singleband2_upspeed, PARAM_Singleband2_gate, PARAM_Singleband3_gate_threshold_hard,
     PARAM_Singleband3A_ADAPTIVE_green_line_soft_gate, PARAM_Singleband3A_ADAPTIVE_green_line_hard_gate,
     PARAM_Singleband2_TotalMultiplier, PARAM_Singleband2_brake, PARAM_Singleband3_attackResistance,
     PARAM_Singleband3_attackResistance_AutoFix, PARAM_Singleband3_releaseResistance,
     PARAM_Singleband3_releaseResistance_AutoFix, &PS::widebandAgc, PARAM_Singleband2_DetectionType,
     compressor_rows::digitalDetectionListFor1<PARAM_Singleband2_Type12>},
};

constexpr uint8_t kRecomputingWalkers = kAllWalkers;
constexpr uint8_t kGreyingWalkers = walkerBit(Walker::Load) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);
constexpr int kRulesPerCompressor = 9;

template <size_t I>
constexpr std::array<WalkerRules, kRulesPerCompressor> compressorRules()
{
    using namespace compressor_rows;
    constexpr CompressorLayout L = kCompressors[I];
    std::array<WalkerRules, kRulesPerCompressor> rules{};
    rules[0] = derivedIn(L.attackLimitId, attackLimitDisplay<L.attackTimeId>, kRecomputingWalkers);
    rules[1] = derivedIn(L.releaseLimitId, releaseLimitDisplay<L.releaseTimeId>, kRecomputingWalkers);
    if constexpr (L.gateId != ID_NONE) rules[2] = derivedIn(L.gateId, atLeast<L.freezeId>, kGreyingWalkers);
    if constexpr (L.softGreenLineId != ID_NONE)
        rules[3] = derivedIn(L.softGreenLineId, atLeast<L.hardGreenLineId>, kGreyingWalkers);
    rules[4] = derivedIn(L.releaseTimeId, releaseTimeDisplay<L.hotterId>, kRecomputingWalkers);
    rules[5] = derivedIn(L.releaseHoldId, releaseHoldDisplay<L.hotterId>, kRecomputingWalkers);
    rules[6] = derivedIn(L.attackShapeId, shapeDisplay<L.attackAutoFixId, L.engine, true>, kRecomputingWalkers);
    rules[7] = derivedIn(L.releaseShapeId, shapeDisplay<L.releaseAutoFixId, L.engine, false>, kRecomputingWalkers);
    rules[8] = derivedIn(L.detectionId, L.detectionList, kRecomputingWalkers);
    return rules;
}

template <size_t... I>
constexpr auto allCompressorRules(std::index_sequence<I...>)
{
    return joinRules<kRulesPerCompressor>(compressorRules<I>()...);
}

constexpr auto kCompressorRules = allCompressorRules(std::make_index_sequence<std::size(kCompressors)>());

// ---- the pages both single-band compressors share ----

// The ids of the page rows whose rules both compressors share: let-through
// and warming rows against the speed limits, limiter rows against the limit
// level, the dynamic speed thresholds against their overrides, the
// detection-type rows, the gate speeds, the fast attack and equalizer rows.
struct CompressorPageLayout {
    int32_t onId;
    int32_t attackThresholdId;
    int32_t attackLetThroughId;
    int32_t attackWarmingId;
    int32_t releaseThresholdId;
    int32_t releaseLetThroughId;
    int32_t releaseWarmingId;
    int32_t clipId;             // the limit level; the limiter rows show against it
    int32_t limitSpeedId;
    int32_t limitBeforeCompressId;
    int32_t moreLimiterId;
    int32_t changeId;           // the dynamic speed change and its two overrides
    int32_t relFastId;
    int32_t relSlowId;
    int32_t thresholdFastId;
    int32_t thresholdSlowId;
    int32_t attackTimeId;
    int32_t releaseTimeId;
    int32_t detectionId;
    int32_t rmsSizeId;
    int32_t releaseSpeedupId;
    int32_t covfefeId;
    int32_t allowFastId;
    int32_t rmsBlockId;
    int32_t peakBaseId;
    int32_t peakBassSensitivityId;
    int32_t peakBassPowId;
    int32_t gateId;             // the release gate's slowdown and freeze levels
    int32_t freezeId;
    int32_t maxGateSpeedId;
    int32_t gateSpeedId;
    GreyingRule maxGateSpeedActive;
    GreyingRule gateSpeedActive;
    GreyingRule rmsSizeActive;  // null: never greyed
    int32_t fastAttackOnId;
    int32_t fastAttackRatioId;
    int32_t fastMinimumDropId;
    int32_t fastAttackFasterId;
    int32_t fastReleaseFasterId;
    int32_t peqOnId;
    int32_t peqId;
};

// A slider shown and away from its labelled end positions.
template <int32_t Id>
bool shownAwayFromLabels(const RowContext& c)
{
    return shownNow<Id>(c) && isBetweenLabels(c, Id);
}

// The detection type (of the compressor switched on) is one of the listed
// values.
template <int32_t OnId, int32_t DetectionId, int... Types>
bool detectionIs(const RowContext& c)
{
    const double d = valueOf(c, DetectionId);
    return enabledAndOn(c, OnId) && ((d == Types) || ...);
}

template <int32_t OnId, int32_t DetectionId>
bool rmsBlockShown(const RowContext& c)
{
    return enabledAndOn(c, OnId) && valueOf(c, DetectionId) > 0.0;
}

// The release gate is in use: its freeze or slowdown level away from "off".
template <int32_t GateId, int32_t FreezeId>
bool gateOn(const RowContext& c)
{
    return isBetweenLabels(c, FreezeId) || isBetweenLabels(c, GateId);
}
// The gate may follow the RMS detector: an RMS detection with an RMS size.
template <int32_t DetectionId, int32_t RmsSizeId>
bool rmsGate(const RowContext& c)
{
    const double d = valueOf(c, DetectionId);
    return (d == 5.0 || d == 6.0 || d == 9.0) && valueOf(c, RmsSizeId) > 0.0;
}
template <int32_t OnId, int32_t GateId, int32_t FreezeId, int32_t DetectionId, int32_t RmsSizeId>
bool maxGateSpeedShown(const RowContext& c)
{
    return enabledAndOn(c, OnId) && gateOn<GateId, FreezeId>(c) && rmsGate<DetectionId, RmsSizeId>(c);
}
template <int32_t OnId, int32_t GateId, int32_t FreezeId, int32_t MaxGateSpeedId>
bool gateSpeedShown(const RowContext& c)
{
    return enabledAndOn(c, OnId) && gateOn<GateId, FreezeId>(c) && !enabledAndOn(c, MaxGateSpeedId);
}

// The Post AGC compressor's gate speeds are in use with the legacy AGC, the
// Analog engine, a gate and the RMS detector; the gate speed itself only
// while it follows the RMS detector.
bool postAgcAnalog(const RowContext& c)
{
    return valueOf(c, PARAM_Agc_Type12) == 1.0 && valueOf(c, PARAM_Singleband1_Type12) == 2.0;
}
bool postAgcMaxGateSpeedActive(const RowContext& c)
{
    return postAgcAnalog(c) &&
           gateOn<PARAM_Singleband1_gate, PARAM_Singleband1A_gate_threshold_hard>(c) &&
           rmsGate<PARAM_Singleband1_DetectionType, PARAM_Singleband1A_rms_size>(c);
}
bool postAgcGateSpeedActive(const RowContext& c)
{
    return postAgcMaxGateSpeedActive(c) && valueOf(c, PARAM_Singleband1A_max_gate_speed) != 0.0;
}

// The wideband compressor's engine: 1 Digital, 2 Analog, 3 Adaptive.
double widebandType(const RowContext& c) { return valueOf(c, PARAM_Singleband2_Type12); }
double widebandDetection(const RowContext& c) { return valueOf(c, PARAM_Singleband2_DetectionType); }
bool widebandAnalog(const RowContext& c) { return widebandType(c) > 1.0 && widebandType(c) != 3.0; }
bool widebandNewEngine(const RowContext& c) { return widebandType(c) > 1.0; }
bool widebandGateOn(const RowContext& c)
{
    return gateOn<PARAM_Singleband2_gate, PARAM_Singleband3_gate_threshold_hard>(c);
}
bool widebandRmsGate(const RowContext& c)
{
    return rmsGate<PARAM_Singleband2_DetectionType, PARAM_Singleband3_rms_size>(c);
}
bool widebandMaxGateActive(const RowContext& c) { return widebandAnalog(c) && widebandGateOn(c) && widebandRmsGate(c); }
bool widebandGateSpeedActive(const RowContext& c)
{
    return widebandAnalog(c) && widebandGateOn(c) &&
           !(widebandRmsGate(c) && valueOf(c, PARAM_Singleband3_max_gate_speed) != 0.0);
}
bool widebandRmsSizeActive(const RowContext& c)
{
    const double d = widebandDetection(c);
    return widebandNewEngine(c) && (d == 5.0 || d == 6.0 || d == 9.0);
}

constexpr CompressorPageLayout kCompressorPages[] = {
    // The Post AGC compressor.
    {PARAM_Singleband1_on, PARAM_Singleband1A_attackSpeedThreshold, PARAM_Singleband1A_attackSpeedLetThrough,
     PARAM_Singleband1A_attack_oil_temperature_rise_speed, PARAM_Singleband1A_releaseSpeedThreshold,
     PARAM_Singleband1A_releaseSpeedLetThrough, PARAM_Singleband1A_release_oil_temperature_rise_speed,
     PARAM_Singleband1_clip, PARAM_Singleband1A_limit_speed, PARAM_Singleband1A_limit_before_compress,
     ID_OPEN_SINGLEBAND1A_MORE_LIMITER, PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change,
     PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_fast,
     PARAM_Singleband1A_dynamicattackrelease_dynamic_speed_change_rel_slow,
     PARAM_Singleband1A_dynamicattackrelease_dynamic_threshold_fast,
     PARAM_Singleband1A_dynamicattackrelease_dynamic_threshold_slow, PARAM_Singleband1_downspeed,
     PARAM_Singleband1_upspeed, PARAM_Singleband1_DetectionType, PARAM_Singleband1A_rms_size,
     PARAM_Singleband1A_max_release_speedup, PARAM_Singleband1A_covfefe, PARAM_Singleband1A_rms_allow_fast_s_db_band0,
     PARAM_Singleband1_RMS_block_size, PARAM_Singleband1_PEAK_base_value, PARAM_Singleband1_PEAK_bass_sensitivity,
     PARAM_Singleband1_PEAK_bass_pow, PARAM_Singleband1_gate, PARAM_Singleband1A_gate_threshold_hard,
     PARAM_Singleband1A_max_gate_speed, PARAM_Singleband1A_gate_speed, postAgcMaxGateSpeedActive,
     postAgcGateSpeedActive, nullptr, PARAM_Singleband1_fast_attack_on, PARAM_Singleband1_fast_attack_ratio,
     PARAM_Singleband1_fast_enable_minimum_drop, PARAM_Singleband1_fast_attack_faster,
     PARAM_Singleband1_fast_release_faster, PARAM_Singleband1_peq_on, PARAM_Singleband1_peq},
    // The wideband compressor.
    {PARAM_Singleband2_on, PARAM_Singleband3_attackSpeedThreshold, PARAM_Singleband3_attackSpeedLetThrough,
     PARAM_Singleband3_attack_oil_temperature_rise_speed, PARAM_Singleband3_releaseSpeedThreshold,
     PARAM_Singleband3_releaseSpeedLetThrough, PARAM_Singleband3_release_oil_temperature_rise_speed,
     PARAM_Singleband2_clip, PARAM_Singleband3_limit_speed, PARAM_Singleband3_limit_before_compress,
     ID_OPEN_SINGLEBAND3_MORE_LIMITER, PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change,
     PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_fast,
     PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_slow,
     PARAM_Singleband3_dynamicattackrelease_dynamic_threshold_fast,
     PARAM_Singleband3_dynamicattackrelease_dynamic_threshold_slow, PARAM_Singleband2_downspeed,
     PARAM_Singleband2_upspeed, PARAM_Singleband2_DetectionType, PARAM_Singleband3_rms_size,
     PARAM_Singleband3_max_release_speedup, PARAM_Singleband3_covfefe, PARAM_Singleband3_rms_allow_fast_s_db_band0,
     PARAM_Singleband2_RMS_block_size, PARAM_Singleband2_PEAK_base_value, PARAM_Singleband2_PEAK_bass_sensitivity,
     PARAM_Singleband2_PEAK_bass_pow, PARAM_Singleband2_gate, PARAM_Singleband3_gate_threshold_hard,
     PARAM_Singleband3_max_gate_speed, PARAM_Singleband3_gate_speed, widebandMaxGateActive, widebandGateSpeedActive,
     widebandRmsSizeActive, PARAM_Singleband2_fast_attack_on, PARAM_Singleband2_fast_attack_ratio,
     PARAM_Singleband2_fast_enable_minimum_drop, PARAM_Singleband2_fast_attack_faster,
     PARAM_Singleband2_fast_release_faster, PARAM_Singleband2_peq_on, PARAM_Singleband2_peq},
};

constexpr int kPageRulesPerCompressor = 24;

template <size_t I>
constexpr std::array<WalkerRules, kPageRulesPerCompressor> compressorPageRules()
{
    constexpr CompressorPageLayout L = kCompressorPages[I];
    std::array<WalkerRules, kPageRulesPerCompressor> rules{};
    int n = 0;
    auto shown = [&](int32_t id, VisibilityRule rule) { rules[n++] = shownWhen(id, rule); };
    shown(L.attackLetThroughId, shownAwayFromLabels<L.attackThresholdId>);
    shown(L.attackWarmingId, shownAwayFromLabels<L.attackThresholdId>);
    shown(L.releaseLetThroughId, shownAwayFromLabels<L.releaseThresholdId>);
    shown(L.releaseWarmingId, shownAwayFromLabels<L.releaseThresholdId>);
    shown(L.limitSpeedId, shownAwayFromLabels<L.clipId>);
    shown(L.limitBeforeCompressId, shownAwayFromLabels<L.clipId>);
    shown(L.moreLimiterId, shownAwayFromLabels<L.clipId>);
    shown(L.thresholdFastId, shownAwayFromLabels<L.relFastId>);
    // After the slowdown threshold the change flags of the adjustment and of
    // the attack and release times are taken.
    rules[n++] = withVisibility(
        derivedIn(L.thresholdSlowId,
                  compressor_rows::takeDynamicChanges<L.changeId, L.attackTimeId, L.releaseTimeId>,
                  kRecomputingWalkers),
        shownAwayFromLabels<L.relSlowId>);
    rules[n] = shownWhen(L.rmsSizeId, detectionIs<L.onId, L.detectionId, 5, 6, 9>);
    rules[n++].greying = L.rmsSizeActive;
    shown(L.releaseSpeedupId, detectionIs<L.onId, L.detectionId, 8, 9, 10>);
    shown(L.covfefeId, detectionIs<L.onId, L.detectionId, 5, 6>);
    shown(L.allowFastId, detectionIs<L.onId, L.detectionId, 5, 6>);
    shown(L.rmsBlockId, rmsBlockShown<L.onId, L.detectionId>);
    shown(L.peakBaseId, detectionIs<L.onId, L.detectionId, 0>);
    shown(L.peakBassSensitivityId, detectionIs<L.onId, L.detectionId, 0>);
    shown(L.peakBassPowId, detectionIs<L.onId, L.detectionId, 0>);
    rules[n] = shownWhen(L.maxGateSpeedId,
                         maxGateSpeedShown<L.onId, L.gateId, L.freezeId, L.detectionId, L.rmsSizeId>);
    rules[n++].greying = L.maxGateSpeedActive;
    rules[n] = shownWhen(L.gateSpeedId, gateSpeedShown<L.onId, L.gateId, L.freezeId, L.maxGateSpeedId>);
    rules[n++].greying = L.gateSpeedActive;
    shown(L.fastAttackRatioId, whileOn<L.fastAttackOnId>);
    shown(L.fastMinimumDropId, whileOn<L.fastAttackOnId>);
    shown(L.fastAttackFasterId, whileOn<L.fastAttackOnId>);
    shown(L.fastReleaseFasterId, whileOn<L.fastAttackOnId>);
    // The drawn side-chain curve is published to the detector record.
    rules[n] = shownWhen(L.peqId, whileOn<L.peqOnId>);
    rules[n++].store = storeCurve;
    return rules;
}

template <size_t... I>
constexpr auto allCompressorPageRules(std::index_sequence<I...>)
{
    return joinRules<kPageRulesPerCompressor>(compressorPageRules<I>()...);
}

constexpr auto kCompressorPageRules = allCompressorPageRules(std::make_index_sequence<std::size(kCompressorPages)>());

// ---- the wideband compressor page ----

// The compressor's switch is shown and on.
bool widebandOn(const RowContext& c) { return enabledAndOn(c, PARAM_Singleband2_on); }

// An offset slider shown and below its "off" position (1024).
template <int32_t Id>
bool shownBelowOff(const RowContext& c)
{
    return shownNow<Id>(c) && valueOf(c, Id) < 1024.0;
}

bool alwaysShown(const RowContext&) { return true; }

bool widebandDifferenceShown(const RowContext& c) { return widebandOn(c) && hearAndDifferenceShown(c); }
bool widebandLimitRightShown(const RowContext& c)
{
    return shownAwayFromLabels<PARAM_Singleband2_clip>(c) && valueOf(c, PARAM_Singleband3_legacy_limiter) != 1.0;
}
bool widebandAttackStartShown(const RowContext& c) { return widebandOn(c) && widebandDetection(c) != 10.0; }

bool widebandOverrideShown(const RowContext& c)
{
    return widebandOn(c) && valueOf(c, PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change) > 1.0;
}
bool widebandPeakModeShown(const RowContext& c)
{
    return widebandOn(c) && compressor_rows::peakModeDetection(widebandDetection(c));
}
bool widebandFeedbackShown(const RowContext& c)
{
    return widebandOn(c) && !enabledAndOn(c, PARAM_Singleband3_feedback_pow2);
}

// The progressive ratio: offered while the maximum ratio lies above the
// ratio; "on" only then.
bool ratioMaxAbove(const RowContext& c)
{
    return valueOf(c, PARAM_Singleband3_ratio_max) > valueOf(c, PARAM_Singleband2_ratio);
}
bool progressiveOn(const RowContext& c)
{
    return ratioMaxAbove(c) && valueOf(c, PARAM_Singleband3_ratio_progressive) != 0.0;
}
bool progressiveShown(const RowContext& c)
{
    return widebandOn(c) && shownNow<PARAM_Singleband3_ratio_max>(c) && ratioMaxAbove(c);
}
bool progressiveActive(const RowContext& c)
{
    return ratioMaxAbove(c) && isBetweenLabels(c, PARAM_Singleband3_ratio_max);
}
// The progressive switch moved away from what the last settings text gave
// it: the maximum ratio is marked as updated (and may be moved again).
void markProgressiveUpdated(const RowContext& c)
{
    const auto* progressive = dynamic_cast<const PBool*>(c.parameter);
    if (progressive == nullptr || progressive->value(ValueCopy::Current) == progressive->value(ValueCopy::Stored)) return;
    if (Parameter* updated = c.parSet.parameterById(PARAM_Singleband3_ratio_progressive_UPDATED))
        setParameterValue(updated, 1);
}
bool ratioMaxUnlocked(const RowContext& c)
{
    return !progressiveOn(c) || valueOf(c, PARAM_Singleband3_ratio_progressive_UPDATED) != 0.0;
}
bool ratioMaxShown(const RowContext& c) { return widebandOn(c) && ratioMaxUnlocked(c); }
bool ratioMaxActive(const RowContext& c) { return widebandNewEngine(c) && ratioMaxUnlocked(c); }
bool ratioMaxAtShown(const RowContext& c) { return widebandOn(c) && !progressiveOn(c) && ratioMaxAbove(c); }
bool ratioMaxAtActive(const RowContext& c) { return widebandNewEngine(c) && !progressiveOn(c) && ratioMaxAbove(c); }

bool constantSumShown(const RowContext& c)
{
    return shownAwayFromLabels<PARAM_Singleband2_channel_separation>(c) ||
           shownAwayFromLabels<PARAM_Singleband3_channel_linking>(c);
}

bool limitRightActive(const RowContext& c)
{
    const double limitType = valueOf(c, PARAM_Singleband3_legacy_limiter);
    return limitType != 1.0 && limitType != 3.0;
}

// The old wideband compressor: in use while its switch is shown and on,
// offered while the new compressor is off; its RMS style.
bool oldOn(const RowContext& c) { return enabledAndOn(c, PARAM_Singleband_on); }
bool newCompressorOff(const RowContext& c) { return valueOf(c, PARAM_Singleband2_on) == 0.0; }
bool oldDifferenceShown(const RowContext& c) { return oldOn(c) && hearAndDifferenceShown(c); }
bool rmsStyleShown(const RowContext& c) { return enabledAndOn(c, PARAM_Singleband_AgcStyle); }
bool normalStyleShown(const RowContext& c) { return oldOn(c) && !rmsStyleShown(c); }

// The dynamic speed rows: after the slowdown threshold the change flags of
// the adjustment and of the attack and release times are taken; the two
// override sliders are marked changed when one was set.
constexpr WalkerRules dynamicRow(int32_t id, VisibilityRule shown, RowAction action)
{
    return withVisibility(derivedIn(id, action, kRecomputingWalkers), shown);
}

constexpr int32_t kChange = PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change;

constexpr WalkerRules kWidebandRules[] = {
    shownWhen(ID_OPEN_SINGLE_GEN2, shownNow<PARAM_Singleband2_on>),
    shownWhen(PARAM_Singleband2_diff, widebandDifferenceShown),
    withGreying(shownWhen(PARAM_Singleband3_limit_speed_right, widebandLimitRightShown), limitRightActive),
    shownWhen(PARAM_Singleband3A_ADAPTIVE_vavazadoruvo_peak, shownBelowOff<PARAM_Singleband3A_ADAPTIVE_iltellilimit_offset>),
    shownWhen(PARAM_Singleband3A_ADAPTIVE_iltellilimit_speedup, shownBelowOff<PARAM_Singleband3A_ADAPTIVE_iltellilimit_offset>),
    shownWhen(PARAM_Singleband3A_ADAPTIVE_limiter_attack, shownBelowOff<PARAM_Singleband3A_ADAPTIVE_limiter>),
    shownWhen(PARAM_Singleband3A_ADAPTIVE_limiter_release, shownBelowOff<PARAM_Singleband3A_ADAPTIVE_limiter>),
    shownWhen(PARAM_Singleband3_peak_mode_attack_speedup, widebandAttackStartShown),
    dynamicRow(PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_fast, widebandOverrideShown,
               compressor_rows::markIfDynamicChanged),
    dynamicRow(PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_slow, widebandOverrideShown,
               compressor_rows::markIfDynamicChanged),
    shownWhen(PARAM_Singleband3_dynamicattackrelease_immediate_attack, widebandOverrideShown),
    shownWhen(PARAM_Singleband3_peak_mode, widebandPeakModeShown),
    shownWhen(PARAM_Singleband2_feedback, widebandFeedbackShown),
    withVisibility(withGreying(derivedIn(PARAM_Singleband3_ratio_progressive, markProgressiveUpdated, walkerBit(Walker::Greying)),
                            progressiveActive),
                   progressiveShown),
    shownWhen(PARAM_Singleband3_ratio_progressive_UPDATED, alwaysShown),
    withGreying(shownWhen(PARAM_Singleband3_ratio_max, ratioMaxShown), ratioMaxActive),
    withGreying(shownWhen(PARAM_Singleband3_ratio_max_at, ratioMaxAtShown), ratioMaxAtActive),
    shownWhen(PARAM_Singleband3_keep_sum_of_channels_constant, constantSumShown),
    // The old wideband compressor.
    inUseWhile(ID_SUBLEVEL_SINGLEBAND, oldOn),
    shownWhen(ID_OPEN_SINGLE_GEN, shownNow<PARAM_Singleband_on>),
    [] {
        WalkerRules r = inUseWhile(PARAM_Singleband_on, oldOn);
        r.visibility = newCompressorOff;
        return r;
    }(),
    shownWhen(PARAM_Singleband_diff, oldDifferenceShown),
    shownWhen(ID_OPEN_SINGLE_STYLE, oldOn),
    shownWhen(PARAM_Singleband_AgcStyle, oldOn),
    shownWhen(ID_OPEN_SINGLE_AMP, oldOn),
    shownWhen(ID_Singleband_OutBar2, oldOn),
    shownWhen(ID_OPEN_SINGLE_SPEEDS, normalStyleShown),
    shownWhen(PARAM_Singleband_compr_maxvol, normalStyleShown),
    shownWhen(PARAM_Singleband_compr_upspeed, normalStyleShown),
    shownWhen(PARAM_Singleband_compr_downspeed, normalStyleShown),
    shownWhen(PARAM_Singleband_compr_limiter, normalStyleShown),
    shownWhen(ID_OPEN_SINGLE_AGCSPEEDS, rmsStyleShown),
    shownWhen(PARAM_Singleband_AgcStyle_target_level, rmsStyleShown),
    shownWhen(PARAM_singlebandFinalAgc_compr_upspeed, rmsStyleShown),
    shownWhen(PARAM_singlebandFinalAgc_compr_downspeed, rmsStyleShown),
    shownWhen(PARAM_Singleband_AgcStyle_remove_remaining_peaks_above, rmsStyleShown),
};

template <size_t A, size_t B, size_t C>
constexpr std::array<WalkerRules, A + B + C> concatenated(const std::array<WalkerRules, A>& a,
                                                          const std::array<WalkerRules, B>& b, const WalkerRules (&c)[C])
{
    std::array<WalkerRules, A + B + C> all{};
    size_t at = 0;
    for (const WalkerRules& r : a) all[at++] = r;
    for (const WalkerRules& r : b) all[at++] = r;
    for (const WalkerRules& r : c) all[at++] = r;
    return all;
}

constexpr auto kAllRules = concatenated(kCompressorRules, kCompressorPageRules, kWidebandRules);

}  // namespace

WalkerRuleTable processingCompressorWalkerRules()
{
    return {kAllRules.data(), static_cast<int>(kAllRules.size())};
}

}  // namespace velorin
