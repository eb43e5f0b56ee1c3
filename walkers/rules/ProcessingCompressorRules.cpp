// The single-band compressors of the processing pages (the Post AGC
// compressor and the wideband compressor): their speed limits show against
// their attack and release times, and their gate slowdowns never sit below
// the freeze levels. One rule template, instantiated per compressor from its
// row of kCompressors.
#include <array>

#include "walkers/rules/ProcessingTemplates.h"

namespace velorin {

namespace {

struct CompressorLayout {
    int32_t attackLimitId;
    int32_t attackTimeId;
    int32_t releaseLimitId;
    int32_t releaseTimeId;
    int32_t gateId;             // slowdown and freeze (ID_NONE: no gate)
    int32_t freezeId;
    int32_t softGreenLineId;    // the adaptive green line's soft and hard gates (ID_NONE: none)
    int32_t hardGreenLineId;
};

constexpr CompressorLayout kCompressors[] = {
    // The Post AGC compressor.
    {PARAM_Singleband1A_attackSpeedThreshold, PARAM_Singleband1_downspeed, PARAM_Singleband1A_releaseSpeedThreshold,
     PARAM_Singleband1_upspeed, ID_NONE, ID_NONE, ID_NONE, ID_NONE},
    // The wideband compressor.
    {PARAM_Singleband3_attackSpeedThreshold, PARAM_Singleband2_downspeed, PARAM_Singleband3_releaseSpeedThreshold,
     PARAM_Singleband2_upspeed, PARAM_Singleband2_gate, PARAM_Singleband3_gate_threshold_hard,
     PARAM_Singleband3A_ADAPTIVE_green_line_soft_gate, PARAM_Singleband3A_ADAPTIVE_green_line_hard_gate},
};

constexpr uint8_t kRecomputingWalkers = kAllWalkers;
constexpr uint8_t kGreyingWalkers = walkerBit(Walker::Load) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);
constexpr int kRulesPerCompressor = 4;

template <size_t I>
constexpr std::array<WalkerRules, kRulesPerCompressor> compressorRules()
{
    constexpr CompressorLayout L = kCompressors[I];
    std::array<WalkerRules, kRulesPerCompressor> rules{};
    rules[0] = derivedIn(L.attackLimitId, attackLimitDisplay<L.attackTimeId>, kRecomputingWalkers);
    rules[1] = derivedIn(L.releaseLimitId, releaseLimitDisplay<L.releaseTimeId>, kRecomputingWalkers);
    if constexpr (L.gateId != ID_NONE) rules[2] = derivedIn(L.gateId, atLeast<L.freezeId>, kGreyingWalkers);
    if constexpr (L.softGreenLineId != ID_NONE)
        rules[3] = derivedIn(L.softGreenLineId, atLeast<L.hardGreenLineId>, kGreyingWalkers);
    return rules;
}

template <size_t... I>
constexpr auto allCompressorRules(std::index_sequence<I...>)
{
    return joinRules<kRulesPerCompressor>(compressorRules<I>()...);
}

constexpr auto kCompressorRules = allCompressorRules(std::make_index_sequence<std::size(kCompressors)>());

}  // namespace

WalkerRuleTable processingCompressorWalkerRules()
{
    return {kCompressorRules.data(), static_cast<int>(kCompressorRules.size())};
}

}  // namespace velorin
