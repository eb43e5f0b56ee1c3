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
constexpr RowArgs kDropSpeedup = {.decimals = 1, .minimum = 1, .maximum = 8, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"};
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
    ParameterRow row = bandRow(RowClass::DisplayTwo, firstId, caption, nullptr, nullptr, {.meter = kActionMeter}, {}, active);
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
    bandRow(RowClass::Float, M::id.dynamicAdjust, "Max dynamic attack/release adjustment", M::key.dynamicAdjustLabel, M::key.dynamicAdjust,
            kDynamicAdjust, gainEngineField<M::block, &E::maxDynamicAdjust>(), pageBandAnalog<M>),
    bandRow(RowClass::Float, M::id.reduceFast, "Reduce fast movements", "Dynamic attack/release speed prefer slow moving band %d", M::key.reduceFast,
            kMovement, gainEngineField<M::block, &E::reduceFastMoves>(), multiband_detail::dynamicSpeedActive<typename M::Shared>),
    bandRow(RowClass::Float, M::id.reduceSlow, "Reduce slow movements", "Dynamic attack/release speed dislike slow moving band %d", M::key.reduceSlow,
            kMovement, gainEngineField<M::block, &E::reduceSlowMoves>(), multiband_detail::dynamicSpeedActive<typename M::Shared>, takeSpeedChanges<M>),
    bandRow(RowClass::Float, M::id.maxSpeedup, "Max speedup", "Override relative attack/release speedup band %d", M::key.maxSpeedup,
            kSpeedup, gainEngineField<M::block, &E::maxSpeedup>(), multiband_detail::dynamicSpeedActive<typename M::Shared>, linkOverride<M, true>),
    bandRow(RowClass::Float, M::id.maxSlowdown, "Max slowdown", "Override relative attack/release slowdown band %d", M::key.maxSlowdown,
            kSlowdown, gainEngineField<M::block, &E::maxSlowdown>(), multiband_detail::dynamicSpeedActive<typename M::Shared>, linkOverride<M, false>),
    bandRow(RowClass::Bool, M::id.immediateAttack, "Use fast speed for attack", "Override fast attack for relative attack/release band %d", M::key.immediateAttack,
            kCheck, gainEngineField<M::block, &E::fastSpeedForAttack>(), multiband_detail::dynamicSpeedActive<typename M::Shared>),
    // Adaptive.
    bandRow(RowClass::Enum, M::id.peakMode, "Peak mode", "Adaptive - Peak mode band %d", M::key.peakMode,
            kPeakMode, gainEngineField<M::block, &E::adaptivePeakMode>(), inUseAdaptive<M>),
    bandRow(RowClass::Enum, M::id.windowShape, "Window shape", "Adaptive - Square window band %d", M::key.windowShape,
            kWindowShape, gainEngineField<M::block, &E::windowShape>(), inUseAdaptive<M>),
    bandRow(RowClass::Float, M::id.windowCenter, "Window center speed", "Adaptive - Window center speed band %d", M::key.windowCenter,
            kWindowCenter, gainEngineField<M::block, &E::windowCenterSpeed>(), inUseAdaptive<M>),
    bandRow(RowClass::Float, M::id.dynamicRelease, "Speed up release for dynamic audio", "Adaptive - Dynamic release speed band %d", M::key.dynamicRelease,
            dynamicReleaseArgs<M>(), gainEngineField<M::block, &E::dynamicReleaseSpeedup>(), inUseAdaptive<M>),
    bandRow(RowClass::FloatDb, M::id.denseBoost, "Make dense audio louder", "Adaptive - Dense audio level adjustment band %d", M::key.denseBoost,
            kDenseBoost, gainEngineField<M::block, &E::denseBoost>(), inUseAdaptive<M>),
    bandRow(RowClass::FloatDb, M::id.raviviGate, "Ravivi the friendly gate", "Adaptive - Ravivi gate band %d", M::key.raviviGate,
            kGate, gainEngineField<M::block, &E::raviviGate>(), inUseFullyAdaptive<M>),
    bandRow(RowClass::Float, M::id.raviviEscape, "Ravivi release when stuck", "Adaptive - Ravivi escape strength band %d", M::key.raviviEscape,
            kRaviviEscape, gainEngineField<M::block, &E::trackFloor>(), inUseFullyAdaptive<M>),
    meterRow<M>(M::id.raviviMeter, "Ravivi action", inUseFullyAdaptive<M>),
    bandRow(RowClass::FloatDb, M::id.gateFreeze, "Dynamic gate freeze", "Adaptive - Green line hard gate band %d", M::key.gateFreeze,
            kGateOff, gainEngineField<M::block, &E::dynGateFreeze>(), inUseFullyAdaptive<M>),
    bandRow(RowClass::FloatDb, M::id.gateSlowdown, "Dynamic gate slowdown", "Adaptive - Green line soft gate band %d", M::key.gateSlowdown,
            kGateOff, gainEngineField<M::block, &E::dynGateSlowdown>(), inUseFullyAdaptive<M>, bandFloor<M::id.gateFreeze>),
    bandRow(RowClass::Float, M::id.gateHold, "Dynamic gate hold", "Adaptive - Green line hold time band %d", M::key.gateHold,
            kGateHold, gainEngineField<M::block, &E::gateFloorRiseTime>(), inUseFullyAdaptive<M>),
    bandRow(RowClass::Float, M::id.gateRelease, "Dynamic gate release", "Adaptive - Green line release time band %d", M::key.gateRelease,
            kGateRelease, gainEngineField<M::block, &E::gateFloorRiseMin>(), inUseFullyAdaptive<M>),
    bandRow(RowClass::Float, M::id.dropSpeedup, "Speedup", "Adaptive - Sudden drop speedup band %d", M::key.dropSpeedup,
            kDropSpeedup, settingsArray<M::block, &MultibandSettings::adaptiveDropSpeedup>(), inUseAdaptive<M>),
    // "off" is the labelled end at 1024, above the slider's range.
    bandRow(RowClass::FloatDb, M::id.vavazadoruvo, "Vavazadoruvo", "Adaptive - Vavazadoruvo offset band %d", M::key.vavazadoruvo,
            kOffset, gainEngineField<M::block, &E::vavazadoruvoOffset>(), inUseAdaptive<M>),
    bandRow(RowClass::Bool, M::id.vavazadoruvoPeak, "Vavazadoruvo peak mode", "Adaptive - Vavazadoruvo peak mode band %d", M::key.vavazadoruvoPeak,
            kCheck, gainEngineField<M::block, &E::vavazadoruvoPeakMode>(), inUseAdaptive<M>),
    bandRow(RowClass::Float, M::id.vavazadoruvoSpeed, "Vavazadoruvo attack speed", "Adaptive - Vavazadoruvo speed band %d", M::key.vavazadoruvoSpeed,
            kMilliseconds, gainEngineField<M::block, &E::vavazadoruvoSpeed>(), inUseAdaptive<M>),
    meterRow<M>(M::id.vavazadoruvoMeter, "Vavazadoruvo action", inUseAdaptive<M>),
    bandRow(RowClass::FloatDb, M::id.limit, "Limit", "Adaptive - Limiter offset band %d", M::key.limit,
            kOffset, gainEngineField<M::block, &E::limitOffset>(), multiband_detail::adaptiveLimitActive<typename M::Shared>),
    bandRow(RowClass::Float, M::id.limitAttack, "Limit attack speed", "Adaptive - Limiter attack speed band %d", M::key.limitAttack,
            kMilliseconds, gainEngineField<M::block, &E::limitAttackMs>(), multiband_detail::limiterSpeedActive<typename M::Shared>),
    bandRow(RowClass::Float, M::id.limitRelease, "Limit release speed", "Adaptive - Limiter release speed band %d", M::key.limitRelease,
            kLimitRelease, gainEngineField<M::block, &E::limitReleaseMs>(), multiband_detail::limiterSpeedActive<typename M::Shared>),
    bandRow(RowClass::Float, M::id.detectionSpeed, "Level detection adjustment speed", "Adaptive - Dynamics detection adjustment speed band %d", M::key.detectionSpeed,
            kDetectionSpeed, gainEngineField<M::block, &E::levelAdjustSpeed>(), inUseAdaptive<M>),
    bandRow(RowClass::Float, M::id.gapFiller, "Fill gap after loud sounds strength", "Adaptive - S gap filler boost band %d", M::key.gapFiller,
            kGapFiller, gainEngineField<M::block, &E::gapFillerBoost>(), inUseFullyAdaptive<M>),
    bandRow(RowClass::Float, M::id.transitionTime, "Content transition detection time", "Adaptive - Transition detection time band %d", M::key.transitionTime,
            kTransition, gainEngineField<M::block, &E::transitionTime>(), inUseAdaptive<M>),
    bandRow(RowClass::Float, M::id.respondFaster, "Respond faster to new songs (might make S sounds worse)", "Adaptive - Weird squaring band %d", M::key.respondFaster,
            kRespondFaster, gainEngineField<M::block, &E::respondFaster>(), inUseAdaptive<M>),
    bandRow(RowClass::Bool, M::id.progressiveRelease, "Progressive release", "Adaptive - Progressive release band %d", M::key.progressiveRelease,
            kCheck, gainEngineField<M::block, &E::progressiveRelease>(), inUseAdaptive<M>),
    bandRow(RowClass::Bool, M::id.matrix, "Matrix mode", "Matrix mode band %d", M::key.matrix,
            kCheck, gainEngineField<M::block, &E::midSide>(), inUseAdaptive<M>),
    bandRow(RowClass::FloatRev, M::id.matrixRatio, "Relative ratio", "Matrix mode relative ratio band %d", M::key.matrixRatio,
            kMatrixRatio, gainEngineField<M::block, &E::matrixRelativeRatio>(), inUseAdaptive<M>),
    bandRow(RowClass::FloatDb, M::id.matrixMix, "Mix mono into stereo channel side chain at", "Matrix mode L+R to L-R channel mix band %d", M::key.matrixMix,
            kMatrixMix, gainEngineField<M::block, &E::sideDetectBlend>(), multiband_detail::matrixMixActive<typename M::Shared>),
    bandRow(RowClass::FloatDb, M::id.matrixBoost, "Stereo boost when compressor is below threshold", "Matrix mode boost L-R band %d", M::key.matrixBoost,
            kMatrixBoost, gainEngineField<M::block, &E::sideGain>(), inUseAdaptive<M>),
    bandRow(RowClass::FloatDb, M::id.matrixThreshold, "Relative stereo channel threshold", "Matrix mode L-R threshold band %d", M::key.matrixThreshold,
            kMatrixThreshold, gainEngineField<M::block, &E::sideDetectGain>(), inUseAdaptive<M>, M::finishPages),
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
