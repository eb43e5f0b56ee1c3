// What the walker rules of the processing pages in ProcessingRules.cpp,
// ProcessingAgcStereoRules.cpp and ProcessingMultibandMainRules.cpp share.
#pragma once

#include <cmath>
#include <type_traits>
#include <utility>

#include "chain/ProcessorSettings.h"
#include "core/RelaxedValue.h"
#include "pages/AudioPageRules.h"
#include "pages/PageRules.h"
#include "pages/rows/processing/CompressorRowKit.h"
#include "pages/rows/processing/ProcessingRules.h"
#include "params/PBandpassMini.h"
#include "params/PFloat.h"
#include "params/PGraphDisplays.h"
#include "walkers/ParameterWalkers.h"
#include "walkers/rules/AudioWalkerRules.h"
#include "walkers/rules/ProcessingTemplates.h"

namespace velorin::processing_rules {

using PS = ProcessorSettings;

constexpr uint8_t kRecomputingWalkers =
    walkerBit(Walker::Load) | walkerBit(Walker::Store) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);
constexpr uint8_t kGreyingWalkers = walkerBit(Walker::Load) | walkerBit(Walker::Visibility) | walkerBit(Walker::Greying);

// ---- rule rows in short ----

constexpr WalkerRules with(WalkerRules r, VisibilityRule rule)
{
    r.visibility = rule;
    return r;
}

// A band frequency that moved, or whose band came into or went out of view,
// is kept between its neighbours' by the greying walker (both flags taken).
template <BandFamily Family>
void keepMovedBandInOrder(const RowContext& c)
{
    const bool moved = c.parameter->takeChangeFlag(kSummaryIndex) != 0;
    const bool shownChanged = c.parameter->takeStateChange(kSummaryIndex) != 0;
    if (moved || shownChanged) keepBandInOrder<Family>(c);
}

// A band frequency family: shown with its band, kept in order.
template <BandFamily Family>
constexpr WalkerRules bandFrequencies(int32_t firstId, int32_t count = kMultibandMaxBands)
{
    WalkerRules r = derivedIn(firstId, keepMovedBandInOrder<Family>, walkerBit(Walker::Greying), count);
    r.visibility = bandShown<Family>;
    return r;
}

// ---- shared conditions ----

template <int32_t Id>
bool onWithHearButtons(const RowContext& c)
{
    return enabledAndOn(c, Id) && hearAndDifferenceShown(c);
}

inline int32_t blockSizeValue(const RowContext& c)
{
    return static_cast<int32_t>(valueOf(c, PARAM_QualityLatency_BlockSize));
}

// ---- Auto EQ, Natural Dynamics ----

template <BandFamily Family, int32_t SwitchId>
bool bandAndOn(const RowContext& c)
{
    return bandShown<Family>(c) && enabledAndOn(c, SwitchId);
}

template <BandFamily Family>
bool bandWithButtons(const RowContext& c)
{
    return bandShown<Family>(c) && hearAndDifferenceShown(c);
}

// The AGC's pages follow its switch (shown and on).
inline bool agcOn(const RowContext& c)
{
    return enabledAndOn(c, PARAM_DualbandEnabled);
}

}  // namespace velorin::processing_rules
