// What the single-band compressor pages share: the compressor after the AGC
// and the wideband compressor have the same kinds of controls in orders of
// their own. Value models, the display factors that follow other controls,
// the dynamic attack/release links and the detection list that follows the
// compressor type.
#pragma once

#include <cstdint>

#include "chain/ProcessorSettings.h"
#include "pages/BlockFieldRow.h"
#include "pages/PageRules.h"
#include "pages/RowHelpers.h"
#include "pages/options/OptionLists.h"
#include "pages/rows/processing/ProcessingRules.h"

namespace velorin {

// A meter, heading or page with an active rule and setters.
constexpr ParameterRow shownRow(ParameterRow row, RowRule active, uint32_t flags = 0)
{
    row.active = active;
    row.flags |= flags;
    return row;
}

namespace compressor_rows {

// The sliders' display codes: mode 2 and mode 3 with n decimals.
constexpr int32_t decimalsMode11(int32_t n) { return 0x11000000 + n; }
constexpr int32_t decimalsMode12(int32_t n) { return 0x12000000 + n; }

constexpr RowArgs kCheckStartingOff = {.style = kCheckBox, .hasDefault = 1, .defaultValue = 0};
constexpr RowArgs kHotter = {.decimals = 1, .minimum = 0.1, .maximum = 10, .scale = 100, .curve = 2, .displayScale = kShownAsIs, .format = "%.1f", .reciprocal = 1};
constexpr RowArgs kKnee = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kAttackTime = {.decimals = decimalsMode12(-1), .minimum = 0.5, .maximum = 5000, .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
constexpr RowArgs kMaxSpeed = {.decimals = 1, .minimum = 0.0001, .maximum = 50, .scale = 32768, .curve = 5, .displayScale = kShownAsIs, .format = "%.3f dB/s", .highLabel = "unlimited", .highLabelValue = 49};
constexpr RowArgs kShape = {.decimals = 0, .minimum = 0.25, .maximum = 500, .scale = 16384, .curve = 8, .displayScale = kShownAsIs, .format = "%4.1f"};
constexpr RowArgs kExceed = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.1f %%"};
constexpr RowArgs kExceedRise = {.decimals = 3, .minimum = 0, .maximum = 1, .scale = 1, .curve = 30, .displayScale = kShownAsIs, .format = "%8.6f"};
constexpr RowArgs kAttackGamma = {.decimals = 2, .minimum = 0.5, .maximum = 5, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kStartAttack = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f%%", .lowLabel = "off", .lowLabelAt = 0, .hasDefault = 1, .defaultValue = 0};
constexpr RowArgs kLimitLevel = {.decimals = 1, .minimum = 4096, .maximum = 262144, .scale = 33554432, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .highLabel = "off", .highLabelValue = 2050000};
constexpr RowArgs kLimitTime = {.decimals = 1, .minimum = 0.1, .maximum = 50, .scale = 1000, .curve = 2, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
constexpr RowArgs kLimiterDistortion = {.decimals = 1, .minimum = 0.002, .maximum = 0.2, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.1f%%"};
constexpr RowArgs kLimiterRelease = {.decimals = 0, .minimum = 0.001, .maximum = 500, .scale = 1000000, .curve = 2, .displayScale = kShownAsIs, .format = "%+.2f ms"};
constexpr RowArgs kLimitType = {.scale = 16, .list = &limitTypeOptions};
constexpr RowArgs kReleaseTime = {.decimals = decimalsMode12(-1), .minimum = 0.3125, .maximum = 20000, .scale = 1000000, .curve = 8, .displayScale = kShownAsIs, .format = "%.1f$ ms"};
constexpr RowArgs kExponentialRelease = {.decimals = 0, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownInPercent, .format = "%.0f %%"};
constexpr RowArgs kReleaseHold = {.decimals = 1, .minimum = 0, .maximum = 1000, .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = "%.2f ms"};
constexpr RowArgs kReleaseGamma = {.decimals = 2, .minimum = 0.5, .maximum = 10, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kInertia = {.decimals = 2, .minimum = 0, .maximum = 2, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kGateSpeed = {.decimals = 1, .minimum = 1, .maximum = 20, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "x %.1f"};
constexpr RowArgs gateLevel(double scale)
{
    return {.decimals = 1, .minimum = 0, .maximum = 32768, .scale = scale, .curve = 5, .reference = 32768, .displayScale = kShownAsIs, .format = "%+.1f dB", .lowLabel = "off", .lowLabelAt = 0.3};
}
constexpr RowArgs kMovements = {.decimals = 1, .minimum = 0, .maximum = 8, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kMaxSpeedup = {.decimals = 1, .minimum = 0, .maximum = 2, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "x%.2f", .lowLabel = "none", .lowLabelAt = 0};
constexpr RowArgs kMaxSlowdown = {.decimals = 1, .minimum = 0, .maximum = 2, .scale = 32, .curve = 1, .displayScale = kShownAsIs, .format = "/%.2f", .lowLabel = "none", .lowLabelAt = 0};
constexpr RowArgs kDetection = {.scale = 20, .list = &detectionTypeOptions};
constexpr RowArgs kPeakMode = {.decimals = 1, .minimum = 1, .maximum = 50, .scale = 128, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f", .lowLabel = "off", .lowLabelAt = 1};
constexpr RowArgs kLowpass = {.decimals = -1, .minimum = 10, .maximum = 24000, .scale = 65536, .curve = 2, .displayScale = kShownAsIs, .format = "%.0f"};
constexpr RowArgs kLookaheadAnalog = {.decimals = 1, .minimum = 0, .maximum = 5, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f ms"};
constexpr RowArgs kLookaheadDigital = {.decimals = 1, .minimum = 0, .maximum = 4, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f ms"};
constexpr RowArgs kRmsSize = {.minimum = 0, .maximum = 40, .scale = 500, .format = "%d ms"};
constexpr RowArgs kRatio = {.decimals = decimalsMode11(0), .minimum = 1, .maximum = 1000, .scale = 10000, .curve = 5, .displayScale = kShownAsIs, .format = "%.1f$ : 1", .highLabel = "INF", .highLabelValue = 1000};
constexpr RowArgs kRatioMax = {.decimals = decimalsMode11(0), .minimum = 1, .maximum = 1000, .scale = 10000, .curve = 5, .displayScale = kShownAsIs, .format = "%.1f : 1", .highLabel = "INF", .highLabelValue = 1000};
constexpr RowArgs kRatioMaxAt = {.decimals = 1, .minimum = 0, .maximum = 24, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "-%.1f dB"};
constexpr RowArgs kReleaseDistance = {.decimals = 1, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .reference = 1, .displayScale = kShownInPercent, .format = "%.1f dB (%.1f %%)"};
constexpr RowArgs kReleaseCompensation = {.decimals = 2, .minimum = 0, .maximum = 3, .scale = 10, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kAttackSlowdown = {.decimals = 1, .minimum = 0, .maximum = 48, .scale = 96, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB"};
constexpr RowArgs kWindow = {.decimals = 1, .minimum = 0, .maximum = 12, .scale = 20, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .lowLabel = "off", .lowLabelAt = 0};
constexpr RowArgs kChannelLinking = {.decimals = 1, .minimum = 0, .maximum = 32, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f dB", .highLabel = "none", .highLabelValue = 32};
constexpr RowArgs kBurstRatio = {.decimals = 2, .minimum = 1.25, .maximum = 4, .scale = 16, .curve = 2, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kMinimumDrop = {.decimals = 2, .minimum = 1, .maximum = 16, .scale = 64, .curve = 2, .reference = 1, .displayScale = kShownAsIs, .format = "%4.2f dB (%.2f)"};
constexpr RowArgs fastAttack(const char* format)
{
    return {.decimals = 2, .minimum = 0, .maximum = 1000, .scale = 10000, .curve = 3, .displayScale = kShownAsIs, .format = format};
}
constexpr RowArgs kFastRelease = {.decimals = 1, .minimum = 1, .maximum = 500, .scale = 2000, .curve = 8, .displayScale = kShownAsIs, .format = "x%.2f"};
constexpr RowArgs kDynamicRelease = {.decimals = 2, .minimum = 0, .maximum = 1, .scale = 1, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f"};
constexpr RowArgs kRmsBlock = {.decimals = 1, .minimum = 0.1, .maximum = 40, .scale = 1000, .curve = 1, .displayScale = kShownAsIs, .format = "%.1f ms"};
constexpr RowArgs kPeakSmoothing = {.decimals = 2, .minimum = 0.1, .maximum = 10, .scale = 100, .curve = 1, .displayScale = kShownAsIs, .format = "%.2f ms"};
constexpr RowArgs kBassDetection = {.decimals = 0, .minimum = 40, .maximum = 400, .scale = 1, .curve = 1, .displayScale = kShownAsIs, .format = "%.0f Hz"};
constexpr RowArgs kBassPower = {.minimum = 0, .maximum = 5, .scale = 10, .format = "%d"};

// The output bars: two bars, -24 dB range.
constexpr MeterArgs kOutputBars = {.style = 1, .range = -24, .offset = 0, .grid = 6, .subStep = 1, .byteA = 0, .byteB = 0, .colour = 19};

// ---- the settings blocks of one compressor ----

// The rows of a compressor's fields: each row's key and range from the
// field's row in the compressor's own table of its detector record
// (`DetectorRows`), engine record (`EngineRows`) or type record
// (`KernelRows`), bound to the field (the records' types serve several
// features, so the tables are the compressor's, not the types').
template <auto Detector, const auto& DetectorRows, auto Engine, const auto& EngineRows, auto Kernel,
          const auto& KernelRows>
struct CompressorFields {
    template <auto Member>
    static consteval ParameterRow detector(ParameterRow row)
    {
        return featureField<Detector, DetectorRows, Member>(row);
    }
    template <auto Member>
    static consteval ParameterRow engine(ParameterRow row)
    {
        return featureField<Engine, EngineRows, Member>(row);
    }
    template <auto Member>
    static consteval ParameterRow kernel(ParameterRow row)
    {
        return featureField<Kernel, KernelRows, Member>(row);
    }
    // The detector record's side-chain equalizer.
    static ParametricEq* sideChainCurve(const RowContext& c)
    {
        return c.sources.settings != nullptr ? &(c.sources.settings->*Detector).sidechainEq : nullptr;
    }
};

// ---- display factors that follow other controls ----

// 0.4 k and k, k = 1 / "Hotter" (100 below 0.01).
template <int32_t HotterId>
void releaseTimeDisplay(const RowContext& c)
{
    setDisplayFactor(c, 0.4 * inverseHotter(c, HotterId));
}
template <int32_t HotterId>
void releaseHoldDisplay(const RowContext& c)
{
    setDisplayFactor(c, inverseHotter(c, HotterId));
}

// The attack or release shape shows the engine's shape factor while its
// automatic compensation is on, else 1.
void shapeDisplay(const RowContext& c, int32_t autoFixId, const AgcEngineSettings* engine, bool attack);
template <int32_t AutoFixId, auto Block, bool Attack>
void shapeDisplay(const RowContext& c)
{
    shapeDisplay(c, AutoFixId, c.sources.settings != nullptr ? &(c.sources.settings->*Block) : nullptr, Attack);
}

// ---- dynamic attack/release ----

// After "Reduce slow movements": the client-change flags of the adjustment,
// attack and release sliders are taken; "Max speedup" and "Max slowdown"
// then link to those three sliders and are marked changed when any flag
// was set.
void takeDynamicChanges(const RowContext& c, int32_t changeId, int32_t attackId, int32_t releaseId);
template <int32_t ChangeId, int32_t AttackId, int32_t ReleaseId>
void takeDynamicChanges(const RowContext& c)
{
    takeDynamicChanges(c, ChangeId, AttackId, ReleaseId);
}
void linkDynamicSlider(const RowContext& c, int32_t attackId, int32_t releaseId, int32_t changeId, bool speedup);
template <int32_t AttackId, int32_t ReleaseId, int32_t ChangeId, bool Speedup>
void linkDynamicSlider(const RowContext& c)
{
    linkDynamicSlider(c, AttackId, ReleaseId, ChangeId, Speedup);
}
// The walkers' part: the slider (linked when it was built) is marked
// changed when a flag was set.
void markIfDynamicChanged(const RowContext& c);

// ---- detection ----

// The detection list with the analog texts, or with the digital ones while
// the compressor type is DigitalType.
void detectionList(const RowContext& c, int32_t typeId, int digitalType, bool digitalIsEqual);
// The compressor after the AGC: analog texts only for the type 2.
template <int32_t TypeId>
void analogDetectionListFor2(const RowContext& c)
{
    detectionList(c, TypeId, 2, false);
}
// The wideband compressor: digital texts only for the type 1.
template <int32_t TypeId>
void digitalDetectionListFor1(const RowContext& c)
{
    detectionList(c, TypeId, 1, true);
}

// Detection value sets of the rules.
bool peakModeDetection(double detection);       // not 0, 7 or 10
bool symmetricalDetection(double detection);    // 8, 9 or 10
bool realRmsDetection(double detection);        // 5 or 6

}  // namespace compressor_rows

}  // namespace velorin
