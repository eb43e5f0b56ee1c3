// The rules of the per-band detail pages that Multiband Compressors 1 and 2
// share: the rules over their type and band count, the build-time flags
// summarised over the bands, the rules of the band controls, the closing
// greying pass over the band controls of all their pages and the build-time
// actions. Each rule takes the compressor's traits (MultibandTraits.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "chain/ProcessorSettings.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"
#include "params/PEnum.h"
#include "params/PFloat.h"
#include "pages/rows/processing/MultibandTraits.h"

namespace velorin {

namespace multiband_detail {

// ---- rules ----

// The type and the band count are enumerations; every band control's rule
// reads them, so they are read as such first.
inline double choiceOf(const RowContext& c, int32_t id)
{
    const Parameter* p = c.parSet.parameterById(id);
    if (const auto* choice = dynamic_cast<const PEnumBase*>(p)) return choice->currentValue();
    return parameterValue(p);
}

// Band b is in use: below the band count, and the compressor is not the
// Digital type (1), whose bands have pages of their own.
template <class M>
bool bandUsed(const RowContext& c, int32_t b)
{
    return b < choiceOf(c, M::bands) && choiceOf(c, M::type) != 1.0;
}
template <class M>
bool inUse(const RowContext& c)
{
    return bandUsed<M>(c, c.index);
}
// The adaptive types (3, and 7 of Multiband 2).
template <class M>
bool adaptive(const RowContext& c)
{
    const double t = choiceOf(c, M::type);
    return t == 3.0 || t == 7.0;
}
template <class M>
bool notDigital(const RowContext& c)
{
    return choiceOf(c, M::type) != 1.0;
}
template <class M>
bool inUseAnalog(const RowContext& c)
{
    return inUse<M>(c) && !adaptive<M>(c);
}
template <class M>
bool belowCount(const RowContext& c)
{
    return c.index < choiceOf(c, M::bands);
}
template <class M>
bool belowLastBand(const RowContext& c)
{
    return c.index < choiceOf(c, M::bands) - 1;
}
template <class M>
bool severalBands(const RowContext& c)
{
    return choiceOf(c, M::bands) > 1;
}
template <class M>
bool flatTopInUse(const RowContext& c)
{
    return belowCount<M>(c) && valueOf(c, M::flatTops) != 0.0;
}
// A coupling slider: its row (the band) and its column below the band count.
template <class M, int Column>
bool couplingInUse(const RowContext& c)
{
    return belowCount<M>(c) && Column < choiceOf(c, M::bands);
}

// The value of band b's member of a family; the parameter itself.
inline double bandValue(const RowContext& c, int32_t firstId, int32_t b)
{
    return valueOf(c, familyMemberId(firstId, b));
}
inline const Parameter* bandParameter(const RowContext& c, int32_t firstId, int32_t b)
{
    return c.parSet.parameterById(familyMemberId(firstId, b));
}
inline bool bandBetweenLabels(const RowContext& c, int32_t firstId, int32_t b)
{
    return isBetweenLabels(c, familyMemberId(firstId, b));
}
// Shown (enabled byte set) and between its end labels.
inline bool bandShownBetweenLabels(const RowContext& c, int32_t firstId, int32_t b)
{
    const Parameter* p = bandParameter(c, firstId, b);
    return p != nullptr && p->enabled != 0 && bandBetweenLabels(c, firstId, b);
}
// A switch that exists and is off.
inline bool bandSwitchOff(const RowContext& c, int32_t firstId, int32_t b)
{
    return bandParameter(c, firstId, b) != nullptr && bandValue(c, firstId, b) == 0.0;
}
inline bool showDeprecated(const RowContext& c)
{
    return valueOf(c, PARAM_Force_show_deprecated_settings) != 0.0;
}

// ---- flags summarised over the bands in use ----

// The type and the band count are read once: the greying walker runs these
// for every band control.
template <class M, bool (*Test)(const RowContext&, int32_t)>
bool anyBand(const RowContext& c)
{
    if (choiceOf(c, M::type) == 1.0) return false;
    const double count = choiceOf(c, M::bands);
    for (int32_t b = 0; b < kMultibandMaxBands && b < count; ++b) {
        if (Test(c, b)) return true;
    }
    return false;
}

template <class M>
bool attackLimited(const RowContext& c, int32_t b) { return bandBetweenLabels(c, M::maxAttackSpeed, b); }
template <class M>
bool attackAutoFixOff(const RowContext& c, int32_t b) { return bandSwitchOff(c, M::attackAutoFix, b); }
template <class M>
bool releaseLimited(const RowContext& c, int32_t b) { return bandBetweenLabels(c, M::maxReleaseSpeed, b); }
template <class M>
bool releaseAutoFixOff(const RowContext& c, int32_t b) { return bandSwitchOff(c, M::releaseAutoFix, b); }
template <class M>
bool dynamicSpeed(const RowContext& c, int32_t b) { return bandBetweenLabels(c, M::dynamicChange, b); }
// The limiter type is the traditional limiter (3).
template <class M>
bool traditionalLimiter(const RowContext& c, int32_t b)
{
    return bandParameter(c, M::limitType, b) != nullptr && bandValue(c, M::limitType, b) == 3.0;
}
template <class M>
bool matrixMix(const RowContext& c, int32_t b)
{
    const Parameter* p = bandParameter(c, M::matrixMix, b);
    return p != nullptr && p->enabled != 0 && !p->isAtDefault();
}
// The input gate: its freeze or its slowdown above "off".
template <class M>
bool inputGate(const RowContext& c, int32_t b)
{
    return bandBetweenLabels(c, M::gateFreeze, b) || bandBetweenLabels(c, M::gateSlowdown, b);
}
// The limiter type is not the traditional limiter (3).
template <class M>
bool limiterFollowsCompressor(const RowContext& c, int32_t b)
{
    return bandParameter(c, M::limitType, b) != nullptr && bandValue(c, M::limitType, b) != 3.0;
}
// A detection type that has a peak mode: none of peak (0), 7 and symmetric
// peak (10).
template <class M>
bool peakDetection(const RowContext& c, int32_t b)
{
    const double d = bandValue(c, M::detectionType, b);
    return d != 0.0 && d != 7.0 && d != 10.0;
}
// An RMS detection (5 or 6), which the "Big release acceleration" and
// "Sudden attack slowdown" values work on.
template <class M>
bool rmsDetection(const RowContext& c, int32_t b)
{
    const double d = bandValue(c, M::detectionType, b);
    return d == 5.0 || d == 6.0;
}
// Sudden drop protection in effect: the band's maximum release speed
// limited, its dynamic speed change above "off" with a slowdown above 0, and
// its switch on.
template <class M>
bool suddenDrop(const RowContext& c, int32_t b)
{
    if (!bandShownBetweenLabels(c, M::maxReleaseSpeed, b)) return false;
    if (!bandShownBetweenLabels(c, M::dynamicChange, b)) return false;
    const Parameter* slowdown = bandParameter(c, M::maxSlowdown, b);
    if (slowdown == nullptr || slowdown->enabled == 0 || parameterValue(slowdown) <= 0.0) return false;
    return bandValue(c, M::suddenDropSwitch, b) != 0.0;
}

// ---- the rules of the band controls ----

template <class M>
bool exceedAttackActive(const RowContext& c) { return inUse<M>(c) && anyBand<M, attackLimited<M>>(c); }
template <class M>
bool attackAutoFixActive(const RowContext& c)
{
    return inUseAnalog<M>(c) && (anyBand<M, attackAutoFixOff<M>>(c) || showDeprecated(c));
}
template <class M>
bool exceedReleaseActive(const RowContext& c) { return inUseAnalog<M>(c) && anyBand<M, releaseLimited<M>>(c); }
template <class M>
bool releaseAutoFixActive(const RowContext& c)
{
    return inUseAnalog<M>(c) && (anyBand<M, releaseAutoFixOff<M>>(c) || showDeprecated(c));
}
template <class M>
bool peakModeActive(const RowContext& c) { return inUseAnalog<M>(c) && anyBand<M, peakDetection<M>>(c); }
// "Limit time" follows the limiter type where the compressor says so, and
// is never active elsewhere; "Limit before compress" also needs the analog
// type.
template <class M>
bool limitTimeActive(const RowContext& c)
{
    return M::limitTimeFollowsType && inUse<M>(c) && anyBand<M, limiterFollowsCompressor<M>>(c);
}
template <class M>
bool limitBeforeCompressActive(const RowContext& c) { return limitTimeActive<M>(c) && !adaptive<M>(c); }
// A band's own limit level: the band below the count (whatever the type)
// and its limit type not the traditional limiter (whose row comes later:
// the closing pass sets it again).
template <class M>
bool limitLevelActive(const RowContext& c) { return belowCount<M>(c) && limiterFollowsCompressor<M>(c, c.index); }
// The adaptive limit of a band with the traditional limiter, and its
// attack and release while some band in use has that limiter.
template <class M>
bool adaptiveLimitActive(const RowContext& c) { return inUse<M>(c) && traditionalLimiter<M>(c, c.index); }
template <class M>
bool limiterSpeedActive(const RowContext& c) { return inUse<M>(c) && anyBand<M, traditionalLimiter<M>>(c); }
// The RMS values of the non-adaptive types while some band in use has an
// RMS detection; their heading the same, whatever the band.
template <class M>
bool rmsValuesActive(const RowContext& c) { return inUseAnalog<M>(c) && anyBand<M, rmsDetection<M>>(c); }
template <class M>
bool rmsHeadingActive(const RowContext& c) { return !adaptive<M>(c) && anyBand<M, rmsDetection<M>>(c); }
template <class M>
bool dynamicSpeedActive(const RowContext& c) { return inUseAnalog<M>(c) && anyBand<M, dynamicSpeed<M>>(c); }
template <class M>
bool dropThresholdActive(const RowContext& c)
{
    return inUse<M>(c) && (adaptive<M>(c) || anyBand<M, suddenDrop<M>>(c));
}
template <class M>
bool dropSpeedupActive(const RowContext& c) { return inUse<M>(c) && anyBand<M, suddenDrop<M>>(c); }
template <class M>
bool gateSpeedActive(const RowContext& c) { return inUseAnalog<M>(c) && anyBand<M, inputGate<M>>(c); }
template <class M>
bool matrixMixActive(const RowContext& c)
{
    return inUse<M>(c) && adaptive<M>(c) && (anyBand<M, matrixMix<M>>(c) || showDeprecated(c));
}
template <class M>
bool attackOilHeadingActive(const RowContext& c)
{
    return !adaptive<M>(c) && anyBand<M, releaseLimited<M>>(c);
}
template <class M>
bool releaseSpeedupHeadingActive(const RowContext& c)
{
    return anyBand<M, releaseLimited<M>>(c) || notDigital<M>(c);
}
template <class M>
bool peakHeadingActive(const RowContext& c) { return !adaptive<M>(c) && anyBand<M, peakDetection<M>>(c); }

// The headings of the "more settings" groups (Multiband 1 on its speeds
// page, Multiband 2 on its main page), with the greying the closing pass
// gives them.
template <class M>
bool notAdaptive(const RowContext& c)
{
    return !adaptive<M>(c);
}

template <class M>
constexpr std::array<ParameterRow, kMoreHeadings> moreSettingsHeadings()
{
    constexpr const char* captions[kMoreHeadings] = {
        "More attack settings", "Start", "Shape", "Speedups", "More release settings", "Detection", "Shape",
        "Speedups", "More threshold settings", "More limiter settings", "More clipper settings", "Soft clipper",
        "More gate settings", "Gate speed", "Side chain settings", "Side chain", "Deprecated RMS settings",
        "More dynamic attack/release settings", "When moving slower", "When moving faster",
        "More detection settings", "Feedback", "Peaks", "Lookahead", "More behavior settings", "Matrix mode"};
    std::array<ParameterRow, kMoreHeadings> rows{};
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = heading(M::moreHeadings[i], kMask8, captions[i]);
    rows[3].active = attackOilHeadingActive<M>;
    if (M::releaseSpeedupHeading != ID_NONE) rows[7].active = releaseSpeedupHeadingActive<M>;
    rows[16].active = rmsHeadingActive<M>;
    rows[21].active = notAdaptive<M>;
    rows[22].active = peakHeadingActive<M>;
    rows[25].active = adaptive<M>;
    return rows;
}

// The closing greying pass: after the Level drops page every band's controls
// of all the compressor's pages take their rule, then three headings of the
// main page. A parameter another page has not made is left out.
struct BandGreying {
    int32_t firstId;
    RowRule rule;
};

template <class M>
constexpr BandGreying kBandGreying[] = {
    {M::attackLetThrough, exceedAttackActive<M>},
    {M::attackRise, exceedAttackActive<M>},
    {M::attackAutoFix, attackAutoFixActive<M>},
    {M::releaseLetThrough, exceedReleaseActive<M>},
    {M::releaseRise, exceedReleaseActive<M>},
    {M::releaseAutoFix, releaseAutoFixActive<M>},
    {M::peakMode, peakModeActive<M>},
    {M::limitSpeed, limitTimeActive<M>},
    {M::limitBeforeCompress, limitBeforeCompressActive<M>},
    {M::limitLevel, limitLevelActive<M>},
    {M::limiterAttack, limiterSpeedActive<M>},
    {M::limiterRelease, limiterSpeedActive<M>},
    {M::thresholdFast, dynamicSpeedActive<M>},
    {M::thresholdSlow, dynamicSpeedActive<M>},
    {M::speedupFast, dynamicSpeedActive<M>},
    {M::maxSlowdown, dynamicSpeedActive<M>},
    {M::immediateAttack, dynamicSpeedActive<M>},
    {M::releaseCompensation, rmsValuesActive<M>},
    {M::attackSlowdown, rmsValuesActive<M>},
    {M::dropThreshold, dropThresholdActive<M>},
    {M::dropThresholdEnd, dropThresholdActive<M>},
    {M::dropSpeedup, dropSpeedupActive<M>},
    {M::dropMeter, dropThresholdActive<M>},
    {M::autoGateSpeed, gateSpeedActive<M>},
    {M::gateSpeed, gateSpeedActive<M>},
    {M::matrixMix, matrixMixActive<M>},
};

template <class M>
constexpr BandGreying kHeadingGreying[] = {
    {M::deprecatedHeading, rmsHeadingActive<M>},
    {M::attackOilHeading, attackOilHeadingActive<M>},
    {M::releaseSpeedupHeading, releaseSpeedupHeadingActive<M>},
    {M::peakHeading, peakHeadingActive<M>},
};

inline void applyGreying(const RowContext& c, const BandGreying& g, int32_t index)
{
    if (g.firstId == ID_NONE) return;
    Parameter* p = c.parSet.parameterById(index >= 0 ? familyMemberId(g.firstId, index) : g.firstId);
    if (p == nullptr) return;
    const RowContext at{c.parSet, c.sources, c.conditions, index, -1, p};
    p->setActive(g.rule(at));
}

template <class M>
void greyBandControls(const RowContext& c)
{
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        for (const BandGreying& g : kBandGreying<M>) applyGreying(c, g, b);
    }
    for (const BandGreying& g : kHeadingGreying<M>) applyGreying(c, g, -1);
}

// ---- build-time actions ----

// The relative stop threshold shows about -12 dB lower (x0.2512) for the
// adaptive types; otherwise unscaled, and where the compressor says so its
// range widens to 524,288 (and narrows back to 131,072 for the adaptive
// types).
template <class M>
void stopThresholdByType(const RowContext& c)
{
    auto* slider = dynamic_cast<PFloat*>(c.parameter);
    if (slider == nullptr) return;
    if (adaptive<M>(c)) {
        slider->setDisplayMultiplier(0.2512f);
        if (M::stopThresholdWidens) slider->setMaximum(131072.0f);
        return;
    }
    slider->setDisplayMultiplier(1.0f);
    if (M::stopThresholdWidens) slider->setMaximum(524288.0f);
}

// The band's gate slowdown (made before) is raised to this freeze control.
template <class M>
void raiseGateSlowdownToFreeze(const RowContext& c)
{
    auto* slowdown = dynamic_cast<PFloat*>(c.parSet.parameterById(familyMemberId(M::gateSlowdown, c.index)));
    auto* freeze = dynamic_cast<PFloat*>(c.parameter);
    if (slowdown != nullptr && freeze != nullptr && slowdown->currentValue() < freeze->currentValue())
        slowdown->setValueSnapped(freeze->currentValue());
}
// This gate slowdown is raised to the band's freeze control (made before).
template <class M>
void raiseToGateFreeze(const RowContext& c)
{
    raiseToAtLeast(c, familyMemberId(M::gateFreeze, c.index));
}

// The band's display factor of the Levels page.
template <class M>
void levelDisplayFactor(const RowContext& c)
{
    bandDisplayFactor<M::block>(c);
}

}  // namespace multiband_detail

}  // namespace velorin
