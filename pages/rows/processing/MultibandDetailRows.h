// The per-band detail rows that Multiband Compressors 1 and 2 share: the
// bindings of the per-band records, the rows both compressors make alike
// (one generator, the compressor given by its traits: ids, keys and settings
// block) and the pages they have alike. Their rules are in
// MultibandDetailRules.h, the two compressors' traits in MultibandTraits.h;
// the rows of the other pages of both compressors can take their rules from
// here.
#pragma once

#include <array>
#include <cstddef>

#include "pages/rows/processing/MultibandDetailRules.h"
#include "pages/rows/processing/MultibandTraits.h"

namespace velorin {

namespace multiband_detail {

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
    return withFirstValue(binding, first);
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
    return {.cls = cls, .id = firstId, .idStep = 1, .viewMask = kMask8, .caption = caption,
            .label = {label, Numbering::IndexPlus1}, .key = {key, Numbering::IndexPlus1}, .args = args,
            .bound = bound, .active = active, .after = after};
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

constexpr RowArgs kCheckStartingOff = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0};
constexpr RowArgs kInputGate = {.decimals = 1, .minimum = 0, .maximum = 32768, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3};
constexpr RowArgs kGateSpeed = {.decimals = 1, .minimum = 1, .maximum = 20, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"};
constexpr RowArgs kDensity = {.decimals = 1, .minimum = 0.25, .maximum = 4, .scale = 1024, .curve = 2.5, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kStopThreshold = {.decimals = 1, .minimum = 0, .maximum = 131072, .scale = 16, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 1.25};
constexpr RowArgs kLimitType = {.scale = 16, .list = &limitTypeOptions};
constexpr RowArgs limitTimeArgs(double curve)
{
    return {.decimals = 1, .minimum = 0.1, .maximum = 50, .scale = 1000, .curve = curve, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
}
constexpr RowArgs clipArgs(int32_t decimals, const char* format)
{
    return {.decimals = decimals, .minimum = 4096, .maximum = 262144, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = format, .highLabel = "off", .highLabelValue = 2050000};
}
constexpr RowArgs kRmsSize = {.minimum = 0, .maximum = 40, .scale = 500, .format = "%d ms"};
constexpr RowArgs kPeakMode = {.decimals = 1, .minimum = 1, .maximum = 50, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f", .lowLabel = "off", .lowLabelAt = 1};
constexpr RowArgs kLookahead = {.decimals = 1, .minimum = 0, .maximum = 5, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f ms"};
constexpr RowArgs kReleaseDistance = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%.1f dB (%.1f %%)"};
constexpr RowArgs kReleaseCompensation = {.decimals = 2, .minimum = 0, .maximum = 3, .scale = 10, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kAttackSlowdown = {.decimals = 1, .minimum = 0, .maximum = 48, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kWindow = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 20, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kChannelLinking = {.decimals = 1, .minimum = 0, .maximum = 32, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32};
constexpr RowArgs kConstantSum = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%", .highLabel = "max", .lowLabel = "off", .lowLabelAt = 0, .highLabelValue = 1};
constexpr RowArgs kLowpass = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 65536, .curve = 2, .displayScale = kShownAsIs, .format = "%.0f"};
constexpr RowArgs kChannelSeparation = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%", .highLabel = "max", .highLabelValue = 1};
constexpr RowArgs kDetectionType = {.scale = 20, .list = &detectionTypeOptions};
constexpr RowArgs kDropThreshold = {.decimals = 1, .minimum = 0.001953125, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kDropSpeedup = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 10, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f %%"};
constexpr MeterArgs kSpeedupMeter = {.style = 0, .range = 0, .offset = 0, .grid = -1, .subStep = -1, .colour = 31};
constexpr RowArgs kFrequency = {.decimals = -1, .minimum = 0, .maximum = 24000, .scale = 44100, .curve = -3, .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs kSlope = {.decimals = 0, .minimum = 3, .maximum = 48, .scale = 256, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f dB/oct"};
constexpr RowArgs kFlatTop = {.decimals = 0, .minimum = 0.5, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"};
constexpr RowArgs kBalanceThreshold = {.decimals = 0, .minimum = 1, .maximum = 4, .scale = 10, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"};
constexpr RowArgs kBalanceCurve = {.decimals = 1, .minimum = 0, .maximum = 4, .scale = 10, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f"};
constexpr RowArgs kCoupling = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 10, .curve = 1, .displayScale = kShownInPercent, .format = "%.1f%%"};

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
                                .bound = settingsField<M::block, &MultibandSettings::balanceOn>(),
                                .active = inUse<M>}),
        onlyPasses(1, 2,
                   ParameterRow{.cls = RowClass::Bool, .id = M::balanceSmoothStart, .viewMask = kMask8,
                                .caption = "Smooth slope from 100%",
                                .label = "Spectral Balance Compensation  - Start from 100%",
                                .key = {M::keys.balanceSmoothStart, Numbering::IndexPlus1}, .args = kCheck,
                                .bound = settingsField<M::block, &MultibandSettings::balanceSmoothStart>(),
                                .active = inUse<M>}),
        bandRow(RowClass::Float, M::balanceThreshold, "Threshold", "Band %d SBC threshold", M::keys.balanceThreshold,
                kBalanceThreshold, settingsArray<M::block, &MultibandSettings::balanceThreshold>(), inUse<M>),
        bandRow(RowClass::Float, M::balanceSlope, "Slope", "Band %d SBC slope", M::keys.balanceSlope, kBalanceCurve,
                settingsArray<M::block, &MultibandSettings::balanceSlope>(), inUse<M>),
        bandRow(RowClass::Float, M::balancePower, "Power", "Band %d SBC power", M::keys.balancePower, kBalanceCurve,
                settingsArray<M::block, &MultibandSettings::balancePower>(), inUse<M>),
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
