// The walker rules of the main pages of both multiband compressors: band
// orders, the fields of rows that name none and their display factors.
#include "walkers/rules/ProcessingRuleKit.h"

namespace velorin {

using namespace processing_rules;

namespace {


constexpr WalkerRules storedBy(int32_t id, StoreRule store)
{
    WalkerRules r;
    r.id = id;
    r.store = store;
    return r;
}

// ---- multiband compressors ----

// The compressor type goes into the container's kind and its copy.
template <auto Block>
void storeEngineKind(const RowContext& c)
{
    if (c.sources.settings == nullptr) return;
    MultibandSettings& block = c.sources.settings->*Block;
    const auto kind = static_cast<int32_t>(parameterValue(c.parameter));
    publishField(block.engineKind, kind);
    publishField(block.engineKindCopy, kind);
}

// Multiband 2's band frequencies stay editable whatever set them, and are
// kept in order.
void multiband2Frequency(const RowContext& c)
{
    c.parameter->setEditable(true);
    if (currentWalker() == Walker::Greying) keepMovedBandInOrder<BandFamily::Multiband2>(c);
}

// Multiband 2 in parallel with Multiband 1 cannot be heard alone: its hear
// switch is greyed and switched off.
bool multiband2Serial(const RowContext& c)
{
    return !enabledAndOn(c, PARAM_Multiband5A_parallel_with_mb1);
}

void multiband2HearOff(const RowContext& c)
{
    if (!multiband2Serial(c) && parameterValue(c.parameter) != 0.0) setParameterValue(c.parameter, 0);
}

constexpr WalkerRules kRules[] = {

    // Multiband compressors, main pages.
    shownWhen(PARAM_multiband3_on, stageOffered<ProcessingStage::Multiband1>),
    shownWhen(ID_MULTIBAND3_MAIN, shownNow<PARAM_multiband3_on>),
    stageHearSwitch<ProcessingStage::Multiband1>(PARAM_multiband3_Hear),
    storedBy(PARAM_Multiband34_Type12, storeEngineKind<&PS::multiband1>),
    derivedIn(PARAM_Multiband4_gate, atLeast<PARAM_Multiband4_gate_threshold_hard>, kGreyingWalkers),
    bandFrequencies<BandFamily::Multiband1>(PARAM_Multiband3_Freq_band0),
    shownWhen(ID_Multiband3_OutBar_band0, bandShown<BandFamily::Multiband1>, kMultibandMaxBands),
    shownWhen(PARAM_Multiband3_monitor_band0, bandWithButtons<BandFamily::Multiband1>, kMultibandMaxBands),
    shownWhen(PARAM_multiband5_on, stageOffered<ProcessingStage::Multiband2>),
    shownWhen(ID_MULTIBAND5_MAIN, shownNow<PARAM_multiband5_on>),
    [] {
        WalkerRules r = stageHearSwitch<ProcessingStage::Multiband2>(PARAM_multiband5_Hear);
        r.greying = multiband2Serial;
        r.derive = multiband2HearOff;
        r.deriveWalkers = kGreyingWalkers;
        return r;
    }(),
    storedBy(PARAM_Multiband55_Type12, storeEngineKind<&PS::multiband2>),
    derivedIn(PARAM_Multiband5_gate, atLeast<PARAM_Multiband5_gate_threshold_hard>, kGreyingWalkers),
    withVisibility(derivedIn(PARAM_Multiband5_Freq_band0, multiband2Frequency, kGreyingWalkers, kMultibandMaxBands),
                   bandShown<BandFamily::Multiband2>),
    shownWhen(ID_Multiband5_OutBar_band0, bandShown<BandFamily::Multiband2>, kMultibandMaxBands),
    shownWhen(PARAM_Multiband5_monitor_band0, bandWithButtons<BandFamily::Multiband2>, kMultibandMaxBands),
};

}  // namespace


WalkerRuleTable processingMultibandMainWalkerRules()
{
    return walkerRuleTable(kRules);
}

}  // namespace velorin
