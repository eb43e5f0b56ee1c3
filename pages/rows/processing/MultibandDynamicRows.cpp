// The "Dynamic speeds" pages of Multiband Compressors 1 and 2: per band the
// dynamic attack/release controls of the analog type and the controls of
// the adaptive types with their two action meters. One template makes both
// compressors' tables; after the last band the band pages' greying that
// summarises all bands is set once more.
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/MultibandBandPages.h"
#include "pages/rows/processing/MultibandBandTables.h"

namespace velorin {

namespace {

using E = AgcEngineSettings;

constexpr RowArgs kDynamicAdjust = {.decimals = 2, .minimum = 1, .maximum = 4, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "factor %.2f", .lowLabel = "off", .lowLabelAt = 1};
constexpr RowArgs kMovement = {.decimals = 1, .minimum = 0, .maximum = 8, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kSpeedup = {.decimals = 1, .minimum = 0, .maximum = 2, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "x%.2f", .lowLabel = "none", .lowLabelAt = 0};
constexpr RowArgs kSlowdown = {.decimals = 1, .minimum = 0, .maximum = 2, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "/%.2f", .lowLabel = "none", .lowLabelAt = 0};
constexpr RowArgs kPeakMode = {.scale = 16, .list = &adaptivePeakModeOptions};
constexpr RowArgs kWindowShape = {.scale = 8, .list = &windowShapeOptions};
constexpr RowArgs kWindowCenter = {.decimals = 0, .minimum = 0, .maximum = 0.5, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%"};
constexpr RowArgs kDynamicRelease = {.decimals = 1, .minimum = 0, .maximum = 6, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"};
constexpr RowArgs kDenseBoost = {.decimals = 1, .minimum = 1, .maximum = 2.82, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kGate = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kGateOff = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 32, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kRaviviEscape = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%", .hasDefault = 1, .defaultValue = 0};
constexpr RowArgs kGateHold = {.decimals = 1, .minimum = 0, .maximum = 10, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f s", .highLabel = "infinite", .highLabelValue = 10};
constexpr RowArgs kGateRelease = {.decimals = 1, .minimum = 0, .maximum = 20, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f s"};
constexpr RowArgs kDropSpeedup = {.decimals = 1, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"};
constexpr RowArgs kOffset = {.decimals = 1, .minimum = 2, .maximum = 32, .scale = 512, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "off", .highLabelValue = 1024};
constexpr RowArgs kMilliseconds = {.decimals = 2, .minimum = 0, .maximum = 50, .scale = 1024, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f$ ms"};
constexpr RowArgs kLimitRelease = {.decimals = 1, .minimum = 0.1, .maximum = 1000, .scale = 65536, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f$ ms"};
constexpr RowArgs kDetectionSpeed = {.decimals = 2, .minimum = 0.25, .maximum = 5, .scale = 1024, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f$ x"};
constexpr RowArgs kGapFiller = {.decimals = 1, .minimum = 0, .maximum = 5, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f$"};
constexpr RowArgs kTransition = {.decimals = 1, .minimum = 1.5, .maximum = 5, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "Approx. %.2f$ sec"};
constexpr RowArgs kRespondFaster = {.decimals = -1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kMatrixRatio = {.decimals = decimalsMode2(0), .minimum = 1, .maximum = 1000, .scale = 10000, .curve = 5, .displayScale = kShownAsIs, .format = "%.1f$ : 1", .highLabel = "INF", .highLabelValue = 1000};
constexpr RowArgs kMatrixMix = {.decimals = 1, .minimum = 0.125, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%+.1f dB (%.0f%%)", .lowLabel = "off", .lowLabelAt = 0.125};
constexpr RowArgs kMatrixBoost = {.decimals = 1, .minimum = 1, .maximum = 4, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};
constexpr RowArgs kMatrixThreshold = {.decimals = 1, .minimum = 0.125, .maximum = 2, .scale = 64, .curve = 1, .reference = 1, .displayScale = kShownAsIs, .format = "%+.1f dB"};

template <class M>
constexpr RowRule kPageRule = M::pagesFollowType ? &typeHasBandPages<M> : nullptr;

// Multiband 1 shows "none" at 0 on "Speed up release for dynamic audio".
template <class M>
constexpr RowArgs dynamicReleaseArgs()
{
    RowArgs args = kDynamicRelease;
    if (M::dynamicReleaseLabel) {
        args.lowLabel = "none";
        args.lowLabelAt = 0;
    }
    return args;
}

template <class M>
constexpr ParameterRow meterRow(int32_t firstId, const char* caption, RowRule active)
{
    ParameterRow row = bandRow({.cls = RowClass::DisplayTwo, .id = firstId, .caption = caption,
                                .args = {.meter = kActionMeter}, .active = active});
    row.flags = kFollowBypass;
    return row;
}

template <class M>
constexpr ParameterRow kDynamicRows[] = {
    withActive(kPageRule<M>, page(M::id.dynamicPage, kMask8, 3, nullptr, "Dynamic speeds")),
    withActive(analogType<M>, heading(M::id.dynamicHeading, kMask8, "Dynamic")),
    withActive(adaptiveType<M>, heading(M::id.adaptiveHeading, kMask8, "Adaptive")),
    heading(M::id.speedupHeading, kMask8, "Speedup"),
    withActive(adaptiveType<M>, heading(M::id.detectionHeading, kMask8, "More dynamics detection settings")),
    heading(M::id.detectionTypeHeading, kMask8, "Detection type"),
    withActive(adaptiveType<M>, heading(M::id.matrixHeading, kMask8, "Matrix mode")),
    withActive(adaptiveType<M>, heading(M::id.neverReduceHeading, kMask8, "Never reduce stereo")),
    withActive(adaptiveType<M>, heading(M::id.channelMixHeading, kMask8, "Mix mono into stereo channel side chain at")),
    withActive(adaptiveType<M>, heading(M::id.boostHeading, kMask8, "Stereo boost when compressor is below threshold")),
    withActive(adaptiveType<M>, heading(M::id.thresholdHeading, kMask8, "Relative stereo channel threshold")),
    withActive(adaptiveType<M>, heading(M::id.ratioHeading, kMask8, "Relative ratio")),
    loopRow(kMultibandMaxBands),
    // Analog: dynamic attack and release.
    multiband_detail::engineControl<M::block, &AgcEngineSettings::maxDynamicAdjust>(
        bandRow({.cls = RowClass::Float, .id = M::id.dynamicAdjust,
                 .caption = "Max dynamic attack/release adjustment", .label = M::key.dynamicAdjustLabel,
                 .args = rangeFromTableRow(kDynamicAdjust),
                 .bound = gainEngineField<M::block, &E::maxDynamicAdjust>(), .active = pageBandAnalog<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::reduceFastMoves>(
        bandRow({.cls = RowClass::Float, .id = M::id.reduceFast, .caption = "Reduce fast movements",
                 .label = "Dynamic attack/release speed prefer slow moving band %d",
                 .args = rangeFromTableRow(kMovement), .bound = gainEngineField<M::block, &E::reduceFastMoves>(),
                 .active = multiband_detail::dynamicSpeedActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::reduceSlowMoves>(
        bandRow({.cls = RowClass::Float, .id = M::id.reduceSlow, .caption = "Reduce slow movements",
                 .label = "Dynamic attack/release speed dislike slow moving band %d",
                 .args = rangeFromTableRow(kMovement), .bound = gainEngineField<M::block, &E::reduceSlowMoves>(),
                 .active = multiband_detail::dynamicSpeedActive<typename M::Shared>,
                 .after = takeSpeedChanges<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::maxSpeedup>(
        bandRow({.cls = RowClass::Float, .id = M::id.maxSpeedup, .caption = "Max speedup",
                 .label = "Override relative attack/release speedup band %d",
                 .args = rangeFromTableRow(kSpeedup), .bound = gainEngineField<M::block, &E::maxSpeedup>(),
                 .active = multiband_detail::dynamicSpeedActive<typename M::Shared>,
                 .after = linkOverride<M, true>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::maxSlowdown>(
        bandRow({.cls = RowClass::Float, .id = M::id.maxSlowdown, .caption = "Max slowdown",
                 .label = "Override relative attack/release slowdown band %d",
                 .args = rangeFromTableRow(kSlowdown), .bound = gainEngineField<M::block, &E::maxSlowdown>(),
                 .active = multiband_detail::dynamicSpeedActive<typename M::Shared>,
                 .after = linkOverride<M, false>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::fastSpeedForAttack>(
        bandRow({.cls = RowClass::Bool, .id = M::id.immediateAttack, .caption = "Use fast speed for attack",
                 .label = "Override fast attack for relative attack/release band %d",
                 .args = kCheck,
                 .bound = gainEngineField<M::block, &E::fastSpeedForAttack>(),
                 .active = multiband_detail::dynamicSpeedActive<typename M::Shared>})),
    // Adaptive.
    multiband_detail::engineControl<M::block, &AgcEngineSettings::adaptivePeakMode>(
        bandRow({.cls = RowClass::Enum, .id = M::id.peakMode, .caption = "Peak mode",
                 .label = "Adaptive - Peak mode band %d", .args = kPeakMode,
                 .bound = gainEngineField<M::block, &E::adaptivePeakMode>(), .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::windowShape>(
        bandRow({.cls = RowClass::Enum, .id = M::id.windowShape, .caption = "Window shape",
                 .label = "Adaptive - Square window band %d", .args = kWindowShape,
                 .bound = gainEngineField<M::block, &E::windowShape>(), .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::windowCenterSpeed>(
        bandRow({.cls = RowClass::Float, .id = M::id.windowCenter, .caption = "Window center speed",
                 .label = "Adaptive - Window center speed band %d",
                 .args = rangeFromTableRow(kWindowCenter), .bound = gainEngineField<M::block, &E::windowCenterSpeed>(),
                 .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::dynamicReleaseSpeedup>(
        bandRow({.cls = RowClass::Float, .id = M::id.dynamicRelease,
                 .caption = "Speed up release for dynamic audio",
                 .label = "Adaptive - Dynamic release speed band %d",
                 .args = rangeFromTableRow(dynamicReleaseArgs<M>()), .bound = gainEngineField<M::block, &E::dynamicReleaseSpeedup>(),
                 .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::denseBoost>(
        bandRow({.cls = RowClass::FloatDb, .id = M::id.denseBoost, .caption = "Make dense audio louder",
                 .label = "Adaptive - Dense audio level adjustment band %d",
                 .args = rangeFromTableRow(kDenseBoost), .bound = gainEngineField<M::block, &E::denseBoost>(),
                 .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::raviviGate>(
        bandRow({.cls = RowClass::FloatDb, .id = M::id.raviviGate, .caption = "Ravivi the friendly gate",
                 .label = "Adaptive - Ravivi gate band %d", .args = rangeFromTableRow(kGate),
                 .bound = gainEngineField<M::block, &E::raviviGate>(), .active = inUseFullyAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::trackFloor>(
        bandRow({.cls = RowClass::Float, .id = M::id.raviviEscape, .caption = "Ravivi release when stuck",
                 .label = "Adaptive - Ravivi escape strength band %d",
                 .args = rangeFromTableRow(kRaviviEscape), .bound = gainEngineField<M::block, &E::trackFloor>(),
                 .active = inUseFullyAdaptive<M>})),
    meterRow<M>(M::id.raviviMeter, "Ravivi action", inUseFullyAdaptive<M>),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::dynGateFreeze>(
        bandRow({.cls = RowClass::FloatDb, .id = M::id.gateFreeze, .caption = "Dynamic gate freeze",
                 .label = "Adaptive - Green line hard gate band %d", .args = rangeFromTableRow(kGateOff),
                 .bound = gainEngineField<M::block, &E::dynGateFreeze>(), .active = inUseFullyAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::dynGateSlowdown>(
        bandRow({.cls = RowClass::FloatDb, .id = M::id.gateSlowdown, .caption = "Dynamic gate slowdown",
                 .label = "Adaptive - Green line soft gate band %d", .args = rangeFromTableRow(kGateOff),
                 .bound = gainEngineField<M::block, &E::dynGateSlowdown>(), .active = inUseFullyAdaptive<M>,
                 .after = bandFloor<M::id.gateFreeze>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::gateFloorRiseTime>(
        bandRow({.cls = RowClass::Float, .id = M::id.gateHold, .caption = "Dynamic gate hold",
                 .label = "Adaptive - Green line hold time band %d", .args = rangeFromTableRow(kGateHold),
                 .bound = gainEngineField<M::block, &E::gateFloorRiseTime>(), .active = inUseFullyAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::gateFloorRiseMin>(
        bandRow({.cls = RowClass::Float, .id = M::id.gateRelease, .caption = "Dynamic gate release",
                 .label = "Adaptive - Green line release time band %d",
                 .args = rangeFromTableRow(kGateRelease), .bound = gainEngineField<M::block, &E::gateFloorRiseMin>(),
                 .active = inUseFullyAdaptive<M>})),
    multiband_detail::bandElement<M::block, &MultibandSettings::adaptiveDropSpeedup>(
        bandRow({.cls = RowClass::Float, .id = M::id.dropSpeedup, .caption = "Speedup",
                 .label = "Adaptive - Sudden drop speedup band %d", .args = kDropSpeedup,
                 .active = inUseAdaptive<M>})),
    // "off" is the labelled end at 1024, above the slider's range.
    multiband_detail::engineControl<M::block, &AgcEngineSettings::vavazadoruvoOffset>(
        bandRow({.cls = RowClass::FloatDb, .id = M::id.vavazadoruvo, .caption = "Vavazadoruvo",
                 .label = "Adaptive - Vavazadoruvo offset band %d", .args = rangeFromTableRow(kOffset),
                 .bound = gainEngineField<M::block, &E::vavazadoruvoOffset>(), .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::vavazadoruvoPeakMode>(
        bandRow({.cls = RowClass::Bool, .id = M::id.vavazadoruvoPeak, .caption = "Vavazadoruvo peak mode",
                 .label = "Adaptive - Vavazadoruvo peak mode band %d",
                 .args = kCheck, .bound = gainEngineField<M::block, &E::vavazadoruvoPeakMode>(),
                 .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::vavazadoruvoSpeed>(
        bandRow({.cls = RowClass::Float, .id = M::id.vavazadoruvoSpeed, .caption = "Vavazadoruvo attack speed",
                 .label = "Adaptive - Vavazadoruvo speed band %d",
                 .args = rangeFromTableRow(kMilliseconds), .bound = gainEngineField<M::block, &E::vavazadoruvoSpeed>(),
                 .active = inUseAdaptive<M>})),
    meterRow<M>(M::id.vavazadoruvoMeter, "Vavazadoruvo action", inUseAdaptive<M>),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::limitOffset>(
        bandRow({.cls = RowClass::FloatDb, .id = M::id.limit, .caption = "Limit",
                 .label = "Adaptive - Limiter offset band %d", .args = rangeFromTableRow(kOffset),
                 .bound = gainEngineField<M::block, &E::limitOffset>(),
                 .active = multiband_detail::adaptiveLimitActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::limitAttackMs>(
        bandRow({.cls = RowClass::Float, .id = M::id.limitAttack, .caption = "Limit attack speed",
                 .label = "Adaptive - Limiter attack speed band %d",
                 .args = rangeFromTableRow(kMilliseconds), .bound = gainEngineField<M::block, &E::limitAttackMs>(),
                 .active = multiband_detail::limiterSpeedActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::limitReleaseMs>(
        bandRow({.cls = RowClass::Float, .id = M::id.limitRelease, .caption = "Limit release speed",
                 .label = "Adaptive - Limiter release speed band %d",
                 .args = rangeFromTableRow(kLimitRelease), .bound = gainEngineField<M::block, &E::limitReleaseMs>(),
                 .active = multiband_detail::limiterSpeedActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::levelAdjustSpeed>(
        bandRow({.cls = RowClass::Float, .id = M::id.detectionSpeed,
                 .caption = "Level detection adjustment speed",
                 .label = "Adaptive - Dynamics detection adjustment speed band %d",
                 .args = rangeFromTableRow(kDetectionSpeed), .bound = gainEngineField<M::block, &E::levelAdjustSpeed>(),
                 .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::gapFillerBoost>(
        bandRow({.cls = RowClass::Float, .id = M::id.gapFiller, .caption = "Fill gap after loud sounds strength",
                 .label = "Adaptive - S gap filler boost band %d", .args = rangeFromTableRow(kGapFiller),
                 .bound = gainEngineField<M::block, &E::gapFillerBoost>(), .active = inUseFullyAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::transitionTime>(
        bandRow({.cls = RowClass::Float, .id = M::id.transitionTime,
                 .caption = "Content transition detection time",
                 .label = "Adaptive - Transition detection time band %d",
                 .args = rangeFromTableRow(kTransition), .bound = gainEngineField<M::block, &E::transitionTime>(),
                 .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::respondFaster>(
        bandRow({.cls = RowClass::Float, .id = M::id.respondFaster,
                 .caption = "Respond faster to new songs (might make S sounds worse)",
                 .label = "Adaptive - Weird squaring band %d",
                 .args = rangeFromTableRow(kRespondFaster), .bound = gainEngineField<M::block, &E::respondFaster>(),
                 .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::progressiveRelease>(
        bandRow({.cls = RowClass::Bool, .id = M::id.progressiveRelease, .caption = "Progressive release",
                 .label = "Adaptive - Progressive release band %d",
                 .args = kCheck, .bound = gainEngineField<M::block, &E::progressiveRelease>(),
                 .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::midSide>(
        bandRow({.cls = RowClass::Bool, .id = M::id.matrix, .caption = "Matrix mode",
                 .label = "Matrix mode band %d", .args = kCheck,
                 .bound = gainEngineField<M::block, &E::midSide>(), .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::matrixRelativeRatio>(
        bandRow({.cls = RowClass::FloatRev, .id = M::id.matrixRatio, .caption = "Relative ratio",
                 .label = "Matrix mode relative ratio band %d", .args = rangeFromTableRow(kMatrixRatio),
                 .bound = gainEngineField<M::block, &E::matrixRelativeRatio>(), .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::sideDetectBlend>(
        bandRow({.cls = RowClass::FloatDb, .id = M::id.matrixMix,
                 .caption = "Mix mono into stereo channel side chain at",
                 .label = "Matrix mode L+R to L-R channel mix band %d",
                 .args = rangeFromTableRow(kMatrixMix), .bound = gainEngineField<M::block, &E::sideDetectBlend>(),
                 .active = multiband_detail::matrixMixActive<typename M::Shared>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::sideGain>(
        bandRow({.cls = RowClass::FloatDb, .id = M::id.matrixBoost,
                 .caption = "Stereo boost when compressor is below threshold",
                 .label = "Matrix mode boost L-R band %d", .args = rangeFromTableRow(kMatrixBoost),
                 .bound = gainEngineField<M::block, &E::sideGain>(), .active = inUseAdaptive<M>})),
    multiband_detail::engineControl<M::block, &AgcEngineSettings::sideDetectGain>(
        bandRow({.cls = RowClass::FloatDb, .id = M::id.matrixThreshold,
                 .caption = "Relative stereo channel threshold", .label = "Matrix mode L-R threshold band %d",
                 .args = rangeFromTableRow(kMatrixThreshold),
                 .bound = gainEngineField<M::block, &E::sideDetectGain>(), .active = inUseAdaptive<M>,
                 .after = M::finishPages})),
    loopEnd(),
};

}  // namespace

RowTable multiband1DynamicRows()
{
    return rowTable(kDynamicRows<Multiband1Bands>);
}

RowTable multiband2DynamicRows()
{
    return rowTable(kDynamicRows<Multiband2Bands>);
}

void Multiband1Bands::finishPages(const RowContext& c)
{
    if (c.index != kMultibandMaxBands - 1) return;
    const RowTable tables[] = {multiband1SpeedsRows(), multiband1AttackReleaseRows(), multiband1DynamicRows()};
    regreyRows(c, tables, 3);
}

void Multiband2Bands::finishPages(const RowContext& c)
{
    if (c.index != kMultibandMaxBands - 1) return;
    const RowTable tables[] = {multiband2AttackReleaseRows(), multiband2DynamicRows()};
    regreyRows(c, tables, 2);
}

}  // namespace velorin
