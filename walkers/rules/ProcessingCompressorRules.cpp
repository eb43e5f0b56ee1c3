// The single-band compressors of the processing pages (the Post AGC
// compressor and the wideband compressor): their speed limits show against
// their attack and release times, their release time and release hold
// against "Hotter", their shapes against the engine's compensation factors,
// their detection list follows the compressor type, their gate slowdowns
// never sit below the freeze levels, and a change of the dynamic speed or of
// the attack or release time marks the two override sliders changed. One
// rule template, instantiated per compressor from its row of kCompressors.
// Then the wideband compressor page's own visibility and greying and the
// deprecated old wideband compressor page.
#include <array>

#include "pages/rows/CompressorRowKit.h"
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

// ---- the wideband compressor page ----

// The values the page's rules read: the compressor type (1 Digital, 2
// Analog, 3 Adaptive), the limit type and the detection type.
double widebandType(const RowContext& c) { return valueOf(c, PARAM_Singleband2_Type12); }
double widebandDetection(const RowContext& c) { return valueOf(c, PARAM_Singleband2_DetectionType); }
bool widebandAnalog(const RowContext& c) { return widebandType(c) > 1.0 && widebandType(c) != 3.0; }
bool widebandNewEngine(const RowContext& c) { return widebandType(c) > 1.0; }

// The compressor's switch is shown and on.
bool widebandOn(const RowContext& c) { return enabledAndOn(c, PARAM_Singleband2_on); }

template <int32_t Id>
bool shownNow(const RowContext& c)
{
    const Parameter* p = c.parSet.parameterById(Id);
    return p != nullptr && p->enabled != 0;
}

// A slider shown and away from its labelled end positions.
template <int32_t Id>
bool shownAwayFromLabels(const RowContext& c)
{
    return shownNow<Id>(c) && isBetweenLabels(c, Id);
}

// An offset slider shown and below its "off" position (1024).
template <int32_t Id>
bool shownBelowOff(const RowContext& c)
{
    return shownNow<Id>(c) && valueOf(c, Id) < 1024.0;
}

// The detection type is one of the listed values (while the page is shown).
template <int... Types>
bool widebandDetectionIs(const RowContext& c)
{
    const double d = widebandDetection(c);
    return widebandOn(c) && ((d == Types) || ...);
}

bool alwaysShown(const RowContext&) { return true; }

bool widebandDifferenceShown(const RowContext& c) { return widebandOn(c) && hearAndDifferenceShown(c); }
bool widebandLimitRightShown(const RowContext& c)
{
    return shownAwayFromLabels<PARAM_Singleband2_clip>(c) && valueOf(c, PARAM_Singleband3_legacy_limiter) != 1.0;
}
bool widebandAttackStartShown(const RowContext& c) { return widebandOn(c) && widebandDetection(c) != 10.0; }

// The release gate is in use: its freeze or slowdown level away from "off".
bool widebandGateOn(const RowContext& c)
{
    return isBetweenLabels(c, PARAM_Singleband3_gate_threshold_hard) || isBetweenLabels(c, PARAM_Singleband2_gate);
}
// The gate may follow the RMS detector: an RMS detection with an RMS size.
bool widebandRmsGate(const RowContext& c)
{
    const double d = widebandDetection(c);
    return (d == 5.0 || d == 6.0 || d == 9.0) && valueOf(c, PARAM_Singleband3_rms_size) > 0.0;
}
bool widebandMaxGateShown(const RowContext& c) { return widebandOn(c) && widebandGateOn(c) && widebandRmsGate(c); }
bool widebandGateSpeedShown(const RowContext& c)
{
    return widebandOn(c) && widebandGateOn(c) && !enabledAndOn(c, PARAM_Singleband3_max_gate_speed);
}
bool widebandMaxGateActive(const RowContext& c) { return widebandAnalog(c) && widebandGateOn(c) && widebandRmsGate(c); }
bool widebandGateSpeedActive(const RowContext& c)
{
    return widebandAnalog(c) && widebandGateOn(c) &&
           !(widebandRmsGate(c) && valueOf(c, PARAM_Singleband3_max_gate_speed) != 0.0);
}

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
bool widebandRmsSizeActive(const RowContext& c)
{
    const double d = widebandDetection(c);
    return widebandNewEngine(c) && (d == 5.0 || d == 6.0 || d == 9.0);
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
bool widebandRmsBlockShown(const RowContext& c) { return widebandOn(c) && widebandDetection(c) > 0.0; }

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

constexpr WalkerRules greyedBy(WalkerRules r, GreyingRule rule)
{
    r.greying = rule;
    return r;
}

constexpr WalkerRules inUseWhile(int32_t id, GreyingRule rule)
{
    WalkerRules r;
    r.id = id;
    r.inUse = rule;
    return r;
}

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
    shownWhen(PARAM_Singleband3_limit_speed, shownAwayFromLabels<PARAM_Singleband2_clip>),
    greyedBy(shownWhen(PARAM_Singleband3_limit_speed_right, widebandLimitRightShown), limitRightActive),
    shownWhen(PARAM_Singleband3_limit_before_compress, shownAwayFromLabels<PARAM_Singleband2_clip>),
    shownWhen(ID_OPEN_SINGLEBAND3_MORE_LIMITER, shownAwayFromLabels<PARAM_Singleband2_clip>),
    shownWhen(PARAM_Singleband3A_ADAPTIVE_vavazadoruvo_peak, shownBelowOff<PARAM_Singleband3A_ADAPTIVE_iltellilimit_offset>),
    shownWhen(PARAM_Singleband3A_ADAPTIVE_iltellilimit_speedup, shownBelowOff<PARAM_Singleband3A_ADAPTIVE_iltellilimit_offset>),
    shownWhen(PARAM_Singleband3A_ADAPTIVE_limiter_attack, shownBelowOff<PARAM_Singleband3A_ADAPTIVE_limiter>),
    shownWhen(PARAM_Singleband3A_ADAPTIVE_limiter_release, shownBelowOff<PARAM_Singleband3A_ADAPTIVE_limiter>),
    shownWhen(PARAM_Singleband3_peak_mode_attack_speedup, widebandAttackStartShown),
    shownWhen(PARAM_Singleband3_attackSpeedLetThrough, shownAwayFromLabels<PARAM_Singleband3_attackSpeedThreshold>),
    shownWhen(PARAM_Singleband3_attack_oil_temperature_rise_speed,
              shownAwayFromLabels<PARAM_Singleband3_attackSpeedThreshold>),
    shownWhen(PARAM_Singleband3_releaseSpeedLetThrough, shownAwayFromLabels<PARAM_Singleband3_releaseSpeedThreshold>),
    shownWhen(PARAM_Singleband3_release_oil_temperature_rise_speed,
              shownAwayFromLabels<PARAM_Singleband3_releaseSpeedThreshold>),
    greyedBy(shownWhen(PARAM_Singleband3_max_gate_speed, widebandMaxGateShown), widebandMaxGateActive),
    greyedBy(shownWhen(PARAM_Singleband3_gate_speed, widebandGateSpeedShown), widebandGateSpeedActive),
    shownWhen(PARAM_Singleband3_dynamicattackrelease_dynamic_threshold_fast,
              shownAwayFromLabels<PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_fast>),
    dynamicRow(PARAM_Singleband3_dynamicattackrelease_dynamic_threshold_slow,
               shownAwayFromLabels<PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_slow>,
               compressor_rows::takeDynamicChanges<kChange, PARAM_Singleband2_downspeed, PARAM_Singleband2_upspeed>),
    dynamicRow(PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_fast, widebandOverrideShown,
               compressor_rows::markIfDynamicChanged),
    dynamicRow(PARAM_Singleband3_dynamicattackrelease_dynamic_speed_change_rel_slow, widebandOverrideShown,
               compressor_rows::markIfDynamicChanged),
    shownWhen(PARAM_Singleband3_dynamicattackrelease_immediate_attack, widebandOverrideShown),
    shownWhen(PARAM_Singleband3_peak_mode, widebandPeakModeShown),
    shownWhen(PARAM_Singleband2_feedback, widebandFeedbackShown),
    greyedBy(shownWhen(PARAM_Singleband3_rms_size, widebandDetectionIs<5, 6, 9>), widebandRmsSizeActive),
    withVisibility(greyedBy(derivedIn(PARAM_Singleband3_ratio_progressive, markProgressiveUpdated, walkerBit(Walker::Greying)),
                            progressiveActive),
                   progressiveShown),
    shownWhen(PARAM_Singleband3_ratio_progressive_UPDATED, alwaysShown),
    greyedBy(shownWhen(PARAM_Singleband3_ratio_max, ratioMaxShown), ratioMaxActive),
    greyedBy(shownWhen(PARAM_Singleband3_ratio_max_at, ratioMaxAtShown), ratioMaxAtActive),
    shownWhen(PARAM_Singleband3_max_release_speedup, widebandDetectionIs<8, 9, 10>),
    shownWhen(PARAM_Singleband3_covfefe, widebandDetectionIs<5, 6>),
    shownWhen(PARAM_Singleband3_rms_allow_fast_s_db_band0, widebandDetectionIs<5, 6>),
    shownWhen(PARAM_Singleband3_keep_sum_of_channels_constant, constantSumShown),
    shownWhen(PARAM_Singleband2_fast_attack_ratio, whileOn<PARAM_Singleband2_fast_attack_on>),
    shownWhen(PARAM_Singleband2_fast_enable_minimum_drop, whileOn<PARAM_Singleband2_fast_attack_on>),
    shownWhen(PARAM_Singleband2_fast_attack_faster, whileOn<PARAM_Singleband2_fast_attack_on>),
    shownWhen(PARAM_Singleband2_fast_release_faster, whileOn<PARAM_Singleband2_fast_attack_on>),
    shownWhen(PARAM_Singleband2_RMS_block_size, widebandRmsBlockShown),
    shownWhen(PARAM_Singleband2_PEAK_base_value, widebandDetectionIs<0>),
    shownWhen(PARAM_Singleband2_PEAK_bass_sensitivity, widebandDetectionIs<0>),
    shownWhen(PARAM_Singleband2_PEAK_bass_pow, widebandDetectionIs<0>),
    shownWhen(PARAM_Singleband2_peq, whileOn<PARAM_Singleband2_peq_on>),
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

template <size_t A, size_t B>
constexpr std::array<WalkerRules, A + B> concatenated(const std::array<WalkerRules, A>& a, const WalkerRules (&b)[B])
{
    std::array<WalkerRules, A + B> all{};
    for (size_t i = 0; i < A; ++i) all[i] = a[i];
    for (size_t i = 0; i < B; ++i) all[A + i] = b[i];
    return all;
}

constexpr auto kAllRules = concatenated(kCompressorRules, kWidebandRules);

}  // namespace

WalkerRuleTable processingCompressorWalkerRules()
{
    return {kAllRules.data(), static_cast<int>(kAllRules.size())};
}

}  // namespace velorin
