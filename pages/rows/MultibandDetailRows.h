// The per-band detail pages that Multiband Compressors 1 and 2 share: the
// rules over their type and band count, the build-time flags summarised over
// the bands, the rows both compressors make alike (one generator, the
// compressor given by its traits: ids, keys and settings block) and the
// closing greying pass over the band controls of all their pages.
//
// A compressor's traits struct (Multiband1, Multiband2) names its type and
// band-count parameters, the first ids of the per-band families the rules
// read, its pages' ids and keys, and its settings block; the rows of the
// other pages of both compressors can take their rules from here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "chain/ProcessorSettings.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/ProcessingRules.h"
#include "params/PEnum.h"
#include "params/PFloat.h"

namespace velorin {

namespace multiband_detail {

// The keys of the pages both compressors have alike (patterns printed with
// the band number).
struct DetailKeys {
    const char* dropSwitch;
    const char* dropThreshold;
    const char* dropThresholdEnd;
    const char* dropSpeedup;
    const char* frequency;
    const char* leftSlope;
    const char* rightSlope;
    const char* flatTop;
    const char* balanceOn;
    const char* balanceSmoothStart;
    const char* balanceThreshold;
    const char* balanceSlope;
    const char* balancePower;
    const char* coupling[kMultibandMaxBands];   // columns 1 .. 9
    const char* couplingAuto;
    const char* couplingNorm;
};

// The "more settings" headings of a compressor.
inline constexpr size_t kMoreHeadings = 26;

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

// ---- bindings of the per-band records ----

template <auto Block, auto Member>
auto* agcBandField(const RowContext& c)
{
    using Result = decltype(&(std::declval<AgcEngineSettings&>().*Member));
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return Result{};
    AgcEngineSettings* band = (c.sources.settings->*Block).bandAgc[c.index].get();
    return band != nullptr ? &(band->*Member) : Result{};
}
template <auto Block, auto Member>
auto* engineBandField(const RowContext& c)
{
    using Result = decltype(&(std::declval<AgcEngineSubSettings&>().*Member));
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return Result{};
    AgcEngineSubSettings* band = (c.sources.settings->*Block).bandEngine[c.index].get();
    return band != nullptr ? &(band->*Member) : Result{};
}
template <auto Block, auto Member>
auto* compressorBandField(const RowContext& c)
{
    using Result = decltype(&(std::declval<CompressorTypeSettings&>().*Member));
    if (c.sources.settings == nullptr || c.index < 0 || c.index >= kMultibandMaxBands) return Result{};
    CompressorTypeSettings* band = (c.sources.settings->*Block).bandCompressor[c.index].get();
    return band != nullptr ? &(band->*Member) : Result{};
}
// A located field that reads `first` where the band has no record.
constexpr Binding withFirst(Binding binding, double first)
{
    binding.constant = first;
    return binding;
}
template <auto Block, auto Member>
constexpr Binding agcBand(double first)
{
    return withFirst(field<&agcBandField<Block, Member>>(), first);
}
template <auto Block, auto Member>
constexpr Binding engineBand(double first)
{
    return withFirst(field<&engineBandField<Block, Member>>(), first);
}
template <auto Block, auto Member>
constexpr Binding compressorBand(double first)
{
    return withFirst(field<&compressorBandField<Block, Member>>(), first);
}

// ---- rows ----

// A row of a band loop: the id is the family member of the band, the
// settings name and key carry the band number (index + 1).
constexpr ParameterRow bandRow(RowClass cls, int32_t firstId, RowText caption, const char* label, const char* key,
                               const RowArgs& args, Binding bound, RowRule active = nullptr, RowAction after = nullptr)
{
    ParameterRow row;
    row.cls = cls;
    row.id = firstId;
    row.idStep = 1;
    row.viewMask = kMask8;
    row.caption = caption;
    row.label = {label, Numbering::IndexPlus1};
    row.key = {key, Numbering::IndexPlus1};
    row.args = args;
    row.bound = bound;
    row.active = active;
    row.after = after;
    return row;
}

constexpr ParameterRow onlyPasses(int32_t first, int32_t end, ParameterRow row)
{
    row.firstIndex = first;
    row.endIndex = end;
    return row;
}

constexpr ParameterRow subPage(int32_t id, const char* caption, RowRule active = nullptr)
{
    return withActive(active, page(id, kMask8, 3, nullptr, caption));
}

constexpr RowArgs kCheck = {.style = kCheckBox};
constexpr RowArgs kCheckStartingOff = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0};
constexpr RowArgs kInputGate = {.decimals = 1, .minimum = 0, .maximum = 32768, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = 1, .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3};
constexpr RowArgs kGateSpeed = {.decimals = 1, .minimum = 1, .maximum = 20, .scale = 100, .curve = 1, .displayScale = 1, .format = "x %.1f"};
constexpr RowArgs kDensity = {.decimals = 1, .minimum = 0.25, .maximum = 4, .scale = 1024, .curve = 2.5, .reference = 1, .displayScale = 1, .format = "%+.1f dB"};
constexpr RowArgs kStopThreshold = {.decimals = 1, .minimum = 0, .maximum = 131072, .scale = 16, .curve = 5, .reference = 32768, .displayScale = 1, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 1.25};
constexpr RowArgs kLimitType = {.scale = 16, .list = &limitTypeOptions};
constexpr RowArgs limitTimeArgs(double curve)
{
    return {.decimals = 1, .minimum = 0.1, .maximum = 50, .scale = 1000, .curve = curve, .displayScale = 1, .format = "%.1f$ ms"};
}
constexpr RowArgs clipArgs(int32_t decimals, const char* format)
{
    return {.decimals = decimals, .minimum = 4096, .maximum = 262144, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = 1, .format = format, .highLabel = "off", .highLabelValue = 2050000};
}
constexpr RowArgs kRmsSize = {.minimum = 0, .maximum = 40, .scale = 500, .format = "%d ms"};
constexpr RowArgs kPeakMode = {.decimals = 1, .minimum = 1, .maximum = 50, .scale = 128, .curve = 1, .displayScale = 1, .format = "%.1f", .lowLabel = "off", .lowLabelAt = 1};
constexpr RowArgs kLookahead = {.decimals = 1, .minimum = 0, .maximum = 5, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f ms"};
constexpr RowArgs kReleaseDistance = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = 100, .format = "%.1f dB (%.1f %%)"};
constexpr RowArgs kReleaseCompensation = {.decimals = 2, .minimum = 0, .maximum = 3, .scale = 10, .curve = 1, .displayScale = 1, .format = "%.2f"};
constexpr RowArgs kAttackSlowdown = {.decimals = 1, .minimum = 0, .maximum = 48, .scale = 96, .curve = 1, .displayScale = 1, .format = "%.1f dB"};
constexpr RowArgs kWindow = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 20, .curve = 1, .displayScale = 1, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kChannelLinking = {.decimals = 1, .minimum = 0, .maximum = 32, .scale = 100, .curve = 1, .displayScale = 1, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32};
constexpr RowArgs kConstantSum = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%", .highLabel = "max", .lowLabel = "off", .lowLabelAt = 0, .highLabelValue = 1};
constexpr RowArgs kLowpass = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 65536, .curve = 2, .displayScale = 1, .format = "%.0f"};
constexpr RowArgs kChannelSeparation = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%", .highLabel = "max", .highLabelValue = 1};
constexpr RowArgs kFeedback = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%"};
constexpr RowArgs kDetectionType = {.scale = 20, .list = &detectionTypeOptions};
constexpr RowArgs kDropThreshold = {.decimals = 1, .minimum = 0.001953125, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = 1, .format = "%+.1f dB"};
constexpr RowArgs kDropSpeedup = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f %%"};
constexpr MeterArgs kSpeedupMeter = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .colour = 31};
constexpr RowArgs kFrequency = {.decimals = -1, .minimum = 0, .maximum = 24000, .scale = 44100, .curve = -3, .displayScale = 1, .format = "%.0f Hz"};
constexpr RowArgs kSlope = {.decimals = 0, .minimum = 3, .maximum = 48, .scale = 256, .curve = 1, .displayScale = 1, .format = "%.0f dB/oct"};
constexpr RowArgs kFlatTop = {.decimals = 0, .minimum = 0.5, .maximum = 1, .scale = 1, .curve = 1, .displayScale = 100, .format = "%.0f%%"};
constexpr RowArgs kBalanceThreshold = {.decimals = 0, .minimum = 1, .maximum = 4, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.0f%%"};
constexpr RowArgs kBalanceCurve = {.decimals = 1, .minimum = 0, .maximum = 4, .scale = 10, .curve = 1, .displayScale = 1, .format = "%.1f"};
constexpr RowArgs kCoupling = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 10, .curve = 1, .displayScale = 100, .format = "%.1f%%"};

// The input gate freeze, "Auto gate speed" and "Gate speed" of a band.
template <class M>
constexpr ParameterRow gateFreezeRow(const char* key, RowAction after)
{
    return bandRow(RowClass::FloatDb, M::gateFreeze, "Input gate freeze", "Release Gate Stop band %d", key, kInputGate,
                   agcBand<M::block, &AgcEngineSettings::gateFreeze>(0.0), inUse<M>, after);
}
template <class M>
constexpr ParameterRow autoGateSpeedRow(const char* key)
{
    return bandRow(RowClass::Bool, M::autoGateSpeed, "Auto gate speed", "Release Gate Speed follow RMS band %d", key,
                   kCheckStartingOff, agcBand<M::block, &AgcEngineSettings::gateSpeedFollowsRms>(1), gateSpeedActive<M>);
}
template <class M>
constexpr ParameterRow gateSpeedRow(const char* key)
{
    return bandRow(RowClass::Float, M::gateSpeed, "Gate speed", "Release Gate Speed band %d", key, kGateSpeed,
                   agcBand<M::block, &AgcEngineSettings::gateSpeed>(4.0), gateSpeedActive<M>);
}
template <class M>
constexpr ParameterRow densityRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::FloatDb, firstId, "Density", "Density drive band %d", key, kDensity,
                   settingsArray<M::block, &MultibandSettings::bandDensity>(), inUse<M>, levelDisplayFactor<M>);
}
template <class M>
constexpr ParameterRow stopThresholdRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::FloatDb, firstId, "Relative stop threshold", "Relative stop threshold level band %d", key,
                   kStopThreshold, agcBand<M::block, &AgcEngineSettings::thresholdStop>(1.25), inUse<M>,
                   stopThresholdByType<M>);
}
template <class M>
constexpr ParameterRow limitTimeRow(const char* key, double curve)
{
    return bandRow(RowClass::Float, M::limitSpeed, "Limit time", "Limit speed band %d", key, limitTimeArgs(curve),
                   agcBand<M::block, &AgcEngineSettings::limitTimeMs>(4.0), limitTimeActive<M>);
}
template <class M>
constexpr ParameterRow limitTypeRow(const char* caption, const char* key)
{
    return bandRow(RowClass::Enum, M::limitType, caption, "Legacy limiter %d", key, kLimitType,
                   agcBand<M::block, &AgcEngineSettings::limitType>(1), inUse<M>);
}
template <class M>
constexpr ParameterRow clipRow(int32_t firstId, const char* caption, const char* key, int32_t decimals,
                               const char* format)
{
    return bandRow(RowClass::FloatDb, firstId, caption, "Clip level band %d", key, clipArgs(decimals, format),
                   settingsArray<M::block, &MultibandSettings::bandClipLevel>(), inUse<M>);
}
template <class M>
constexpr ParameterRow softClipRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::Bool, firstId, "Soft clipping", "Soft clipping band %d", key, kCheckStartingOff,
                   settingsArray<M::block, &MultibandSettings::bandSoftClip>(), inUse<M>);
}
template <class M>
constexpr ParameterRow feedbackSquaredRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::Bool, firstId, "Feedback²", "Feedback^2 band %d", key, kCheckStartingOff,
                   agcBand<M::block, &AgcEngineSettings::feedbackSquared>(0), inUseAnalog<M>);
}
template <class M>
constexpr ParameterRow rmsSizeRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::Int, firstId, "RMS size", "RMS size (ms) band %d", key, kRmsSize,
                   agcBand<M::block, &AgcEngineSettings::rmsSizeMs>(0), inUse<M>);
}
template <class M>
constexpr ParameterRow peakModeRow(const char* key)
{
    return bandRow(RowClass::Float, M::peakMode, "Peak mode", "Peak mode band %d", key, kPeakMode,
                   agcBand<M::block, &AgcEngineSettings::peakMode>(1.0), peakModeActive<M>);
}
template <class M>
constexpr ParameterRow bs1770Row(int32_t firstId, const char* key)
{
    return bandRow(RowClass::Bool, firstId, "ITU-BS.1770", "ITU-BS.1770 band %d", key, kCheck,
                   engineBand<M::block, &AgcEngineSubSettings::bs1770Bass>(0), inUse<M>);
}
template <class M>
constexpr ParameterRow lookaheadRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::Float, firstId, "Lookahead", "Lookahead (ms) band %d", key, kLookahead,
                   agcBand<M::block, &AgcEngineSettings::lookaheadMs>(0.0), inUse<M>);
}
template <class M>
constexpr ParameterRow releaseDistanceRow(int32_t firstId, const char* key, RowRule active)
{
    return bandRow(RowClass::FloatDb, firstId, "Relative release distance", "Symmetry: Relative release distance band %d",
                   key, kReleaseDistance, agcBand<M::block, &AgcEngineSettings::relativeReleaseDistance>(0.125),
                   active);
}
template <class M>
constexpr ParameterRow releaseCompensationRow(const char* key)
{
    return bandRow(RowClass::Float, M::releaseCompensation, "Big release acceleration",
                   "RMS^2 release compensation band %d", key, kReleaseCompensation,
                   agcBand<M::block, &AgcEngineSettings::releaseCompensation>(1.0), rmsValuesActive<M>);
}
template <class M>
constexpr ParameterRow attackSlowdownRow(const char* key)
{
    return bandRow(RowClass::Float, M::attackSlowdown, "Sudden attack slowdown threshold",
                   "RMS^2 attack slowdown above band %d", key, kAttackSlowdown,
                   agcBand<M::block, &AgcEngineSettings::attackSlowdownAbove>(12.0), rmsValuesActive<M>);
}
template <class M>
constexpr ParameterRow windowRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::Float, firstId, "Window", "Window band %d", key, kWindow,
                   engineBand<M::block, &AgcEngineSubSettings::window>(0.0), inUse<M>);
}
template <class M>
constexpr ParameterRow channelLinkingRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::Float, firstId, "Channel linking", "Channel linking band %d", key, kChannelLinking,
                   agcBand<M::block, &AgcEngineSettings::channelLinking>(32.0), inUse<M>);
}
template <class M>
constexpr ParameterRow constantSumRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::Float, firstId, "Constant sum", "Keep sum of channels constant band %d", key,
                   kConstantSum, agcBand<M::block, &AgcEngineSettings::constantSum>(0.0), inUse<M>);
}
template <class M>
constexpr ParameterRow lowpassRow(int32_t firstId, const char* key)
{
    return bandRow(RowClass::Float, firstId, "Lowpass below", "Lowpass Filter frequency band %d", key, kLowpass,
                   agcBand<M::block, &AgcEngineSettings::lowpassBelowHz>(200.0), inUse<M>);
}

// ---- pages both compressors have alike ----

// Level drops: per band the Sudden Drop Protection switch, its two
// thresholds, the relative speedup and the speedup meter.
template <class M>
constexpr auto levelDropsRows()
{
    return std::array{
        subPage(M::levelDropsPage, "Level drops", notDigital<M>),
        withActive(notDigital<M>, heading(M::levelDropsHeading, kMask8, "Level drops")),
        withActive(notDigital<M>, heading(M::levelDropsMore, kMask8, "Sudden Drop Protection settings")),
        loopRow(kMultibandMaxBands),
        bandRow(RowClass::Bool, M::suddenDropSwitch, "Sudden Drop Protection", "Sudden Drop Protection - band %d",
                M::keys.dropSwitch, kCheck, constant(0), inUse<M>),
        bandRow(RowClass::FloatDb, M::dropThreshold, "Start speedup below",
                "Sudden Drop Protection - Threshold - band %d", M::keys.dropThreshold, kDropThreshold, constant(0.5),
                dropThresholdActive<M>),
        bandRow(RowClass::FloatDb, M::dropThresholdEnd, "Maximum speedup below",
                "Sudden Drop Protection - Threshold end - band %d", M::keys.dropThresholdEnd, kDropThreshold,
                constant(0.125), dropThresholdActive<M>),
        bandRow(RowClass::Float, M::dropSpeedup, "Relative speedup (of Max Speed)",
                "Sudden Drop Protection - Relative Speedup - band %d", M::keys.dropSpeedup, kDropSpeedup,
                constant(0.0), dropSpeedupActive<M>),
        ParameterRow{.cls = RowClass::DisplayTwo, .id = M::dropMeter, .idStep = 1, .viewMask = kMask8,
                     .caption = "Speedup action", .args = {.meter = kSpeedupMeter},
                     .active = dropThresholdActive<M>, .flags = kFollowBypass},
        loopEnd(),
        stepRow(greyBandControls<M>),
    };
}

// Bands: the band frequencies (lower edges) with their texts, the slopes between
// neighbouring bands (none left of band 1, none right of band 9), flat tops
// and the band graph.
template <class M>
constexpr auto bandsRows()
{
    return std::array{
        subPage(M::bandsPage, "Bands"),
        heading(M::bandsHeadings[0], kMask8, "Bands"),
        heading(M::bandsHeadings[1], kMask8, "Bands"),
        heading(M::bandsHeadings[2], kMask8, "Band frequencies"),
        heading(M::bandsHeadings[3], kMask8, "Left slope"),
        heading(M::bandsHeadings[4], kMask8, "Right slope"),
        loopRow(kMultibandMaxBands),
        bandRow(RowClass::Float, M::frequency, "Frequency", "Center frequency band %d", M::keys.frequency, kFrequency,
                settingsArray<M::block, &MultibandSettings::lowerEdge>(), belowCount<M>),
        ParameterRow{.cls = RowClass::DisplayText, .id = M::frequencyText, .idStep = 1, .viewMask = kMask8,
                     .caption = "%s", .args = {.maxLength = 31},
                     .bound = computedText(frequencyLabel<M::frequency>), .active = belowCount<M>},
        onlyPasses(1, kMultibandMaxBands,
                   bandRow(RowClass::Float, M::leftSlope, {"Slope from %d", Numbering::Index}, "Steepness left band %d",
                           M::keys.leftSlope, kSlope, settingsArray<M::block, &MultibandSettings::leftSlope>(),
                           belowCount<M>)),
        onlyPasses(0, kMultibandMaxBands - 1,
                   bandRow(RowClass::Float, M::rightSlope, {"Slope to %d", Numbering::IndexPlus2},
                           "Steepness right band %d", M::keys.rightSlope, kSlope,
                           settingsArray<M::block, &MultibandSettings::rightSlope>(), belowLastBand<M>)),
        bandRow(RowClass::Float, M::flatTop, "Flat tops", "Flat band tops value band %d", M::keys.flatTop, kFlatTop,
                settingsArray<M::block, &MultibandSettings::flatTop>(), flatTopInUse<M>),
        loopEnd(),
        heading(M::graphHeading, kMask8, "Graph"),
        ParameterRow{.cls = RowClass::MbBands, .id = M::graph, .viewMask = kMask8, .caption = "",
                     .args = {.graph = M::graphSource}, .active = severalBands<M>, .flags = kFollowBypass},
    };
}

// Spectral Balance: the page's switch (made in the first pass) and its
// smooth start (in the second) between the bands' three sliders.
template <class M>
constexpr auto spectralBalanceRows()
{
    return std::array{
        subPage(M::balancePage, "Spectral Balance", notDigital<M>),
        heading(M::balanceHeadings[0], kMask8, "Spectral Balance Compensation"),
        heading(M::balanceHeadings[1], kMask8, "Spectral Balance Compensation"),
        loopRow(kMultibandMaxBands),
        onlyPasses(0, 1,
                   ParameterRow{.cls = RowClass::Bool, .id = M::balanceOn, .viewMask = kMask8,
                                .caption = "Spectral Balance Compensation",
                                .label = "Spectral Balance Compensation on",
                                .key = {M::keys.balanceOn, Numbering::IndexPlus1}, .args = kCheck,
                                .bound = constant(0), .active = inUse<M>}),
        onlyPasses(1, 2,
                   ParameterRow{.cls = RowClass::Bool, .id = M::balanceSmoothStart, .viewMask = kMask8,
                                .caption = "Smooth slope from 100%",
                                .label = "Spectral Balance Compensation  - Start from 100%",
                                .key = {M::keys.balanceSmoothStart, Numbering::IndexPlus1}, .args = kCheck,
                                .bound = constant(0), .active = inUse<M>}),
        bandRow(RowClass::Float, M::balanceThreshold, "Threshold", "Band %d SBC threshold", M::keys.balanceThreshold,
                kBalanceThreshold, constant(2.0), inUse<M>),
        bandRow(RowClass::Float, M::balanceSlope, "Slope", "Band %d SBC slope", M::keys.balanceSlope, kBalanceCurve,
                constant(1.0), inUse<M>),
        bandRow(RowClass::Float, M::balancePower, "Power", "Band %d SBC power", M::keys.balancePower, kBalanceCurve,
                constant(1.0), inUse<M>),
        loopEnd(),
    };
}

// Band coupling: before the matrix the block's flag of new automatic
// coupling values is cleared; then per matrix row (a band) its nine sliders,
// "Auto" and "Norm". The matrix ids run in rows of ten.
constexpr const char* kCouplingLabels[kMultibandMaxBands] = {
    "Band %d coupling to band 1", "Band %d coupling to band 2", "Band %d coupling to band 3",
    "Band %d coupling to band 4", "Band %d coupling to band 5", "Band %d coupling to band 6",
    "Band %d coupling to band 7", "Band %d coupling to band 8", "Band %d coupling to band 9",
};
constexpr int32_t kCouplingRowStep = 10;

template <class M, int Column>
constexpr ParameterRow couplingRow()
{
    ParameterRow row = bandRow(RowClass::Float, M::coupling + Column, "Coupl", kCouplingLabels[Column],
                               M::keys.coupling[Column], kCoupling, constant(0.0), couplingInUse<M, Column>);
    row.idStep = kCouplingRowStep;
    return row;
}

template <class M>
constexpr auto bandCouplingRows()
{
    return std::array{
        subPage(M::couplingPage, "Band coupling"),
        heading(M::couplingHeading, kMask8, "Band coupling matrix"),
        loopRow(kMultibandMaxBands),
        couplingRow<M, 0>(),
        couplingRow<M, 1>(),
        couplingRow<M, 2>(),
        couplingRow<M, 3>(),
        couplingRow<M, 4>(),
        couplingRow<M, 5>(),
        couplingRow<M, 6>(),
        couplingRow<M, 7>(),
        couplingRow<M, 8>(),
        bandRow(RowClass::Bool, M::couplingAuto, "Auto", "Band %d coupling automatic", M::keys.couplingAuto, kCheck,
                constant(0), belowCount<M>),
        bandRow(RowClass::Bool, M::couplingNorm, "Norm", "Band %d coupling normalize", M::keys.couplingNorm, kCheck,
                constant(0), belowCount<M>),
        loopEnd(),
    };
}

// ---- the two compressors ----

struct Multiband1 {
    static constexpr auto block = &ProcessorSettings::multiband1;
    static constexpr int32_t type = PARAM_Multiband34_Type12;
    static constexpr int32_t bands = PARAM_Multiband3_Bands;
    static constexpr int32_t flatTops = PARAM_Multiband3_wavessquared;
    // Behaviour of the rules that differ from Multiband 2.
    static constexpr bool limitTimeFollowsType = true;
    static constexpr bool stopThresholdWidens = true;
    static constexpr int32_t detectionType = PARAM_Multiband3_DetectionType_band0;
    // Families the rules read.
    static constexpr int32_t gateFreeze = PARAM_Multiband4_gate_threshold_hard_band0;
    static constexpr int32_t gateSlowdown = PARAM_Multiband3_gate_band0;
    static constexpr int32_t limitType = PARAM_Multiband4_legacy_limiter_band0;
    static constexpr int32_t maxAttackSpeed = PARAM_Multiband4_attackSpeedThreshold_band0;
    static constexpr int32_t attackAutoFix = PARAM_Multiband4_attackResistance_AutoFix_band0;
    static constexpr int32_t maxReleaseSpeed = PARAM_Multiband4_releaseSpeedThreshold_band0;
    static constexpr int32_t releaseAutoFix = PARAM_Multiband4_releaseResistance_AutoFix_band0;
    static constexpr int32_t dynamicChange = PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_band0;
    static constexpr int32_t maxSlowdown = PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_slow_band0;
    static constexpr int32_t matrixMix = PARAM_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix_band0;
    static constexpr int32_t suddenDropSwitch = PARAM_Multiband4_sudden_drop_protection_band0;
    // The closing greying pass.
    static constexpr int32_t attackLetThrough = PARAM_Multiband4_attackSpeedLetThrough_band0;
    static constexpr int32_t attackRise = PARAM_Multiband4_attack_oil_temperature_rise_speed_band0;
    static constexpr int32_t releaseLetThrough = PARAM_Multiband4_releaseSpeedLetThrough_band0;
    static constexpr int32_t releaseRise = PARAM_Multiband4_release_oil_temperature_rise_speed_band0;
    static constexpr int32_t peakMode = PARAM_Multiband4_peak_mode_band0;
    static constexpr int32_t limitSpeed = PARAM_Multiband4_limit_speed_band0;
    static constexpr int32_t limitBeforeCompress = PARAM_Multiband3_limit_before_compress_band0;
    static constexpr int32_t limitLevel = PARAM_Multiband3_clip_band0;
    static constexpr int32_t limiterAttack = PARAM_Multiband4A_ADAPTIVE_limiter_attack_band0;
    static constexpr int32_t limiterRelease = PARAM_Multiband4A_ADAPTIVE_limiter_release_band0;
    static constexpr int32_t thresholdFast = PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_fast_band0;
    static constexpr int32_t thresholdSlow = PARAM_Multiband4_dynamicattackrelease_dynamic_threshold_slow_band0;
    static constexpr int32_t speedupFast = PARAM_Multiband4_dynamicattackrelease_dynamic_speed_change_rel_fast_band0;
    static constexpr int32_t immediateAttack = PARAM_Multiband4_dynamicattackrelease_immediate_attack_band0;
    static constexpr int32_t releaseCompensation = PARAM_Multiband4_covfefe_band0;
    static constexpr int32_t attackSlowdown = PARAM_Multiband4_rms_allow_fast_s_db_band0;
    static constexpr int32_t dropThreshold = PARAM_Multiband4_sdp_threshold_band0;
    static constexpr int32_t dropThresholdEnd = PARAM_Multiband4_sdp_threshold_end_band0;
    static constexpr int32_t dropSpeedup = PARAM_Multiband4_sdp_speedup_band0;
    static constexpr int32_t dropMeter = ID_Multiband4_OUT_SDP_band0;
    static constexpr int32_t autoGateSpeed = PARAM_Multiband4_max_gate_speed_band0;
    static constexpr int32_t gateSpeed = PARAM_Multiband4_gate_speed_band0;
    static constexpr int32_t deprecatedHeading = ID_OPEN_MULTIBAND4_MORE_DEPRECATED;
    static constexpr int32_t attackOilHeading = ID_OPEN_MULTIBAND4_MORE_ATTACK_OIL;
    static constexpr int32_t releaseSpeedupHeading = ID_OPEN_MULTIBAND4_MORE_RELEASE_SPEEDUP;
    static constexpr int32_t peakHeading = ID_OPEN_MULTIBAND4_MORE_DETECTION_PEAK;
    // The headings of the "more settings" groups, in page order.
    static constexpr int32_t moreHeadings[kMoreHeadings] = {
        ID_OPEN_MULTIBAND4_MORE_ATTACK, ID_OPEN_MULTIBAND4_MORE_ATTACK_START, ID_OPEN_MULTIBAND4_MORE_ATTACK_SHAPE,
        ID_OPEN_MULTIBAND4_MORE_ATTACK_OIL, ID_OPEN_MULTIBAND4_MORE_RELEASE,
        ID_OPEN_MULTIBAND4_MORE_RELEASE_DETECTION, ID_OPEN_MULTIBAND4_MORE_RELEASE_SHAPE,
        ID_OPEN_MULTIBAND4_MORE_RELEASE_SPEEDUP, ID_OPEN_MULTIBAND4_MORE_THRESHOLD, ID_OPEN_MULTIBAND4_MORE_LIMITER,
        ID_OPEN_MULTIBAND4_MORE_CLIPPER, ID_OPEN_MULTIBAND4_MORE_CLIPPER_SOFT, ID_OPEN_MULTIBAND4_MORE_GATE,
        ID_OPEN_MULTIBAND4_MORE_GATE_SPEED, ID_OPEN_MULTIBAND4_MORE_SIDECHAIN,
        ID_OPEN_MULTIBAND4_MORE_SIDECHAIN_SHORT, ID_OPEN_MULTIBAND4_MORE_DEPRECATED, ID_OPEN_MULTIBAND4_MORE_DYNAMICS,
        ID_OPEN_MULTIBAND4_MORE_DYNAMICS_SLOWER, ID_OPEN_MULTIBAND4_MORE_DYNAMICS_FASTER,
        ID_OPEN_MULTIBAND4_MORE_DETECTION, ID_OPEN_MULTIBAND4_MORE_DETECTION_FEEDBACK,
        ID_OPEN_MULTIBAND4_MORE_DETECTION_PEAK, ID_OPEN_MULTIBAND4_MORE_DETECTION_LOOKAHEAD,
        ID_OPEN_MULTIBAND4_MORE_BEHAVIOR, ID_OPEN_MULTIBAND4_MATRIX};
    // The pages both compressors have.
    static constexpr int32_t levelDropsPage = ID_SUBLEVEL_MULTIBAND4_SDR;
    static constexpr int32_t levelDropsHeading = ID_MULTIBAND4_SDR;
    static constexpr int32_t levelDropsMore = ID_SUBLEVEL_MULTIBAND4_SDR_MORE;
    static constexpr int32_t bandsPage = ID_SUBLEVEL_MULTIBAND3_BANDS;
    static constexpr int32_t bandsHeadings[5] = {ID_MULTIBAND3_MAIN_BANDS_DETAILS, ID_MULTIBAND3_MAIN_BANDS_DETAILS2,
                                                 ID_MULTIBAND3_MAIN_BANDS_DETAILS3, PARAM_MULTIBAND3_slope_left,
                                                 PARAM_MULTIBAND3_slope_right};
    static constexpr int32_t frequency = PARAM_Multiband3_Freq_band0;
    static constexpr int32_t frequencyText = ID_Multiband3_Label_band0;
    static constexpr int32_t leftSlope = PARAM_Multiband3_steepness_left_band0;
    static constexpr int32_t rightSlope = PARAM_Multiband3_steepness_right_band0;
    static constexpr int32_t flatTop = PARAM_Multiband3_wavessquaredvalue_band0;
    static constexpr int32_t graphHeading = ID_MULTIBAND3_MAIN_BANDS_GRAPH;
    static constexpr int32_t graph = ID_MULTIBAND3_GRAPH;
    static constexpr GraphSource graphSource = GraphSource::Multiband1Bands;
    static constexpr int32_t balancePage = ID_SUBLEVEL_MULTIBAND4_SPECTRALBALANCE;
    static constexpr int32_t balanceHeadings[2] = {ID_MULTIBAND4_MAIN_SPECTRALBALANCE,
                                                   ID_MULTIBAND4_MAIN_SPECTRALBALANCE2};
    static constexpr int32_t balanceOn = PARAM_Multiband4_compress2_spectral_balance_on;
    static constexpr int32_t balanceSmoothStart = PARAM_Multiband4_compress2_spectral_balance_smoothstart;
    static constexpr int32_t balanceThreshold = PARAM_Multiband4_compress2_spectral_balance_threshold_0;
    static constexpr int32_t balanceSlope = PARAM_Multiband4_compress2_spectral_balance_slope_0;
    static constexpr int32_t balancePower = PARAM_Multiband4_compress2_spectral_balance_power_0;
    static constexpr int32_t couplingPage = ID_SUBLEVEL_MULTIBAND3_BANDCOUPLING;
    static constexpr int32_t couplingHeading = ID_MULTIBAND3_MAIN_BANDCOUPLING_DETAILS;
    static constexpr int32_t coupling = PARAM_Multiband3_BandCouplingMatrix_1_1;
    static constexpr int32_t couplingAuto = PARAM_Multiband3_BandCouplingMatrix_Auto_1;
    static constexpr int32_t couplingNorm = PARAM_Multiband3_BandCouplingMatrix_Norm_1;
    static constexpr DetailKeys keys = {
        .dropSwitch = "M4RSDPn%d", .dropThreshold = "M42SDPh%d", .dropThresholdEnd = "M42SDPe%d",
        .dropSpeedup = "M42SDPR%d", .frequency = "Mb3Frq%02d", .leftSlope = "Mb3StL%d", .rightSlope = "Mb3StR%d",
        .flatTop = "Mb3FlV%d", .balanceOn = "Mb4SOn%d", .balanceSmoothStart = "Mb5SSm%d",
        .balanceThreshold = "Mb4STh%d", .balanceSlope = "Mb4SSl%d", .balancePower = "Mb4SPw%d",
        .coupling = {"Mb3Cp%d-1", "Mb3Cp%d-2", "Mb3Cp%d-3", "Mb3Cp%d-4", "Mb3Cp%d-5", "Mb3Cp%d-6", "Mb3Cp%d-7",
                     "Mb3Cp%d-8", "Mb3Cp%d-9"},
        .couplingAuto = "Mb3CpA%d", .couplingNorm = "Mb3CpN%d",
    };
};

struct Multiband2 {
    static constexpr auto block = &ProcessorSettings::multiband2;
    static constexpr int32_t type = PARAM_Multiband55_Type12;
    static constexpr int32_t bands = PARAM_Multiband5_Bands;
    static constexpr int32_t flatTops = PARAM_Multiband5_wavessquared;
    // Behaviour of the rules that differ from Multiband 1.
    static constexpr bool limitTimeFollowsType = false;
    static constexpr bool stopThresholdWidens = false;
    static constexpr int32_t detectionType = PARAM_Multiband5_DetectionType_band0;
    // Families the rules read.
    static constexpr int32_t gateFreeze = PARAM_Multiband5_gate_threshold_hard_band0;
    static constexpr int32_t gateSlowdown = PARAM_Multiband5_gate_threshold_soft_band0;
    static constexpr int32_t limitType = PARAM_Multiband5_legacy_limiter_band0;
    static constexpr int32_t maxAttackSpeed = PARAM_Multiband5_attackSpeedThreshold_band0;
    static constexpr int32_t attackAutoFix = PARAM_Multiband5_attackResistance_AutoFix_band0;
    static constexpr int32_t maxReleaseSpeed = PARAM_Multiband5_releaseSpeedThreshold_band0;
    static constexpr int32_t releaseAutoFix = PARAM_Multiband5_releaseResistance_AutoFix_band0;
    static constexpr int32_t dynamicChange = PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_band0;
    static constexpr int32_t maxSlowdown = PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_slow_band0;
    static constexpr int32_t matrixMix = PARAM_Multiband5A_ADAPTIVE_matrix_reducestereo_channelmix_band0;
    static constexpr int32_t suddenDropSwitch = PARAM_Multiband5_sudden_drop_protection_band0;
    // The closing greying pass.
    static constexpr int32_t attackLetThrough = PARAM_Multiband5_attackSpeedLetThrough_band0;
    static constexpr int32_t attackRise = PARAM_Multiband5_attack_oil_temperature_rise_speed_band0;
    static constexpr int32_t releaseLetThrough = PARAM_Multiband5_releaseSpeedLetThrough_band0;
    static constexpr int32_t releaseRise = PARAM_Multiband5_release_oil_temperature_rise_speed_band0;
    static constexpr int32_t peakMode = PARAM_Multiband5_peak_mode_band0;
    static constexpr int32_t limitSpeed = PARAM_Multiband5_limit_speed_band0;
    static constexpr int32_t limitBeforeCompress = PARAM_Multiband5_limit_before_compress_band0;
    static constexpr int32_t limitLevel = PARAM_Multiband5_clip_band0;
    static constexpr int32_t limiterAttack = PARAM_Multiband5A_ADAPTIVE_limiter_attack_band0;
    static constexpr int32_t limiterRelease = PARAM_Multiband5A_ADAPTIVE_limiter_release_band0;
    static constexpr int32_t thresholdFast = PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_fast_band0;
    static constexpr int32_t thresholdSlow = PARAM_Multiband5_dynamicattackrelease_dynamic_threshold_slow_band0;
    static constexpr int32_t speedupFast = PARAM_Multiband5_dynamicattackrelease_dynamic_speed_change_rel_fast_band0;
    static constexpr int32_t immediateAttack = PARAM_Multiband5_dynamicattackrelease_immediate_attack_band0;
    static constexpr int32_t releaseCompensation = PARAM_Multiband5_covfefe_band0;
    static constexpr int32_t attackSlowdown = PARAM_Multiband5_rms_allow_fast_s_db_band0;
    static constexpr int32_t dropThreshold = PARAM_Multiband5_sdp_threshold_band0;
    static constexpr int32_t dropThresholdEnd = PARAM_Multiband5_sdp_threshold_end_band0;
    static constexpr int32_t dropSpeedup = PARAM_Multiband5_sdp_speedup_band0;
    static constexpr int32_t dropMeter = ID_Multiband5_OUT_SDP_band0;
    static constexpr int32_t autoGateSpeed = PARAM_Multiband5_max_gate_speed_band0;
    static constexpr int32_t gateSpeed = PARAM_Multiband5_gate_speed_band0;
    static constexpr int32_t deprecatedHeading = ID_OPEN_MULTIBAND5_MORE_DEPRECATED;
    static constexpr int32_t attackOilHeading = ID_OPEN_MULTIBAND5_MORE_ATTACK_OIL;
    static constexpr int32_t releaseSpeedupHeading = ID_NONE;   // the pass leaves it as the main page made it
    static constexpr int32_t peakHeading = ID_OPEN_MULTIBAND5_MORE_DETECTION_PEAK;
    // The headings of the "more settings" groups, in page order.
    static constexpr int32_t moreHeadings[kMoreHeadings] = {
        ID_OPEN_MULTIBAND5_MORE_ATTACK, ID_OPEN_MULTIBAND5_MORE_ATTACK_START, ID_OPEN_MULTIBAND5_MORE_ATTACK_SHAPE,
        ID_OPEN_MULTIBAND5_MORE_ATTACK_OIL, ID_OPEN_MULTIBAND5_MORE_RELEASE,
        ID_OPEN_MULTIBAND5_MORE_RELEASE_DETECTION, ID_OPEN_MULTIBAND5_MORE_RELEASE_SHAPE,
        ID_OPEN_MULTIBAND5_MORE_RELEASE_SPEEDUP, ID_OPEN_MULTIBAND5_MORE_THRESHOLD, ID_OPEN_MULTIBAND5_MORE_LIMITER,
        ID_OPEN_MULTIBAND5_MORE_CLIPPER, ID_OPEN_MULTIBAND5_MORE_CLIPPER_SOFT, ID_OPEN_MULTIBAND5_MORE_GATE,
        ID_OPEN_MULTIBAND5_MORE_GATE_SPEED, ID_OPEN_MULTIBAND5_MORE_SIDECHAIN,
        ID_OPEN_MULTIBAND5_MORE_SIDECHAIN_SHORT, ID_OPEN_MULTIBAND5_MORE_DEPRECATED, ID_OPEN_MULTIBAND5_MORE_DYNAMICS,
        ID_OPEN_MULTIBAND5_MORE_DYNAMICS_SLOWER, ID_OPEN_MULTIBAND5_MORE_DYNAMICS_FASTER,
        ID_OPEN_MULTIBAND5_MORE_DETECTION, ID_OPEN_MULTIBAND5_MORE_DETECTION_FEEDBACK,
        ID_OPEN_MULTIBAND5_MORE_DETECTION_PEAK, ID_OPEN_MULTIBAND5_MORE_DETECTION_LOOKAHEAD,
        ID_OPEN_MULTIBAND5_MORE_BEHAVIOR, ID_OPEN_MULTIBAND5_MATRIX};
    // The pages both compressors have.
    static constexpr int32_t levelDropsPage = ID_SUBLEVEL_MULTIBAND5_SDR;
    static constexpr int32_t levelDropsHeading = ID_MULTIBAND5_SDR;
    static constexpr int32_t levelDropsMore = ID_SUBLEVEL_MULTIBAND5_SDR_MORE;
    static constexpr int32_t bandsPage = ID_SUBLEVEL_MULTIBAND5_BANDS;
    static constexpr int32_t bandsHeadings[5] = {ID_MULTIBAND5_MAIN_BANDS_DETAILS, ID_MULTIBAND5_MAIN_BANDS_DETAILS2,
                                                 ID_MULTIBAND5_MAIN_BANDS_DETAILS5, PARAM_MULTIBAND5_slope_left,
                                                 PARAM_MULTIBAND5_slope_right};
    static constexpr int32_t frequency = PARAM_Multiband5_Freq_band0;
    static constexpr int32_t frequencyText = ID_Multiband5_Label_band0;
    static constexpr int32_t leftSlope = PARAM_Multiband5_steepness_left_band0;
    static constexpr int32_t rightSlope = PARAM_Multiband5_steepness_right_band0;
    static constexpr int32_t flatTop = PARAM_Multiband5_wavessquaredvalue_band0;
    static constexpr int32_t graphHeading = ID_MULTIBAND5_MAIN_BANDS_GRAPH;
    static constexpr int32_t graph = ID_MULTIBAND5_GRAPH;
    static constexpr GraphSource graphSource = GraphSource::Multiband2Bands;
    static constexpr int32_t balancePage = ID_SUBLEVEL_MULTIBAND5_SPECTRALBALANCE;
    static constexpr int32_t balanceHeadings[2] = {ID_MULTIBAND5_MAIN_SPECTRALBALANCE,
                                                   ID_MULTIBAND5_MAIN_SPECTRALBALANCE2};
    static constexpr int32_t balanceOn = PARAM_Multiband5_compress2_spectral_balance_on;
    static constexpr int32_t balanceSmoothStart = PARAM_Multiband5_compress2_spectral_balance_smoothstart;
    static constexpr int32_t balanceThreshold = PARAM_Multiband5_compress2_spectral_balance_threshold_0;
    static constexpr int32_t balanceSlope = PARAM_Multiband5_compress2_spectral_balance_slope_0;
    static constexpr int32_t balancePower = PARAM_Multiband5_compress2_spectral_balance_power_0;
    static constexpr int32_t couplingPage = ID_SUBLEVEL_MULTIBAND5_BANDCOUPLING;
    static constexpr int32_t couplingHeading = ID_MULTIBAND5_MAIN_BANDCOUPLING_DETAILS;
    static constexpr int32_t coupling = PARAM_Multiband5_BandCouplingMatrix_1_1;
    static constexpr int32_t couplingAuto = PARAM_Multiband5_BandCouplingMatrix_Auto_1;
    static constexpr int32_t couplingNorm = PARAM_Multiband5_BandCouplingMatrix_Norm_1;
    static constexpr DetailKeys keys = {
        .dropSwitch = "M5RSDPn%d", .dropThreshold = "M52SDPh%d", .dropThresholdEnd = "M52SDPe%d",
        .dropSpeedup = "M52SDPR%d", .frequency = "Mb5Frq%02d", .leftSlope = "Mb5StL%d", .rightSlope = "Mb5StR%d",
        .flatTop = "Mb5FlV%d", .balanceOn = "Mb5SBO%d", .balanceSmoothStart = "Mb5SBS%d",
        .balanceThreshold = "Mb5SBT%d", .balanceSlope = "Mb5SBl%d", .balancePower = "Mb5SBP%d",
        .coupling = {"Mb5Cp%d-1", "Mb5Cp%d-2", "Mb5Cp%d-3", "Mb5Cp%d-4", "Mb5Cp%d-5", "Mb5Cp%d-6", "Mb5Cp%d-7",
                     "Mb5Cp%d-8", "Mb5Cp%d-9"},
        .couplingAuto = "Mb5CpA%d", .couplingNorm = "Mb5CpN%d",
    };
};

// One table from page pieces, in order.
template <size_t... N>
constexpr auto joinRows(const std::array<ParameterRow, N>&... parts)
{
    std::array<ParameterRow, (N + ...)> all{};
    size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += N), ...);
    return all;
}

}  // namespace multiband_detail

}  // namespace velorin
