#include "clipping/StageParameters.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include "clipping/ClipperSettings.h"
#include "core/RelaxedValue.h"

namespace velorin {

namespace {

using CS = ClipperSettings;
using SP = StageParameters;

// Rule bits of a copied member.
enum Rule : uint16_t {
    kCopied = 0,
    kZeroMeasuring = 1 << 0,
    kOneMeasuring = 1 << 1,
    kZeroUnderAlt = 1 << 2,
    kReducible = 1 << 3,     // times (1 - gain reduction) with a composite request
    kCapOneFromQ3 = 1 << 4,  // quality ladder: at most 1 from level 3
    kClearFromQ3 = 1 << 5,
    kSetFromQ3 = 1 << 6,
    kOneWithMode0 = 1 << 7,  // 1 while the clip mode is 0
    kZeroWithMode0 = 1 << 8,
    kZeroUnlessMode0 = 1 << 9,
    kOnlyMode0NoAlt = 1 << 10,  // kept only while the clip mode is 0 and the alternate flag is off
    kZeroWithMode1 = 1 << 11,
    kCount = 1 << 12,  // a pass count: limited to 0 .. kMaxCount
};

constexpr int32_t kMaxCount = kClipperMaxPasses;
constexpr int16_t kNoReset = -1;

template <class T>
struct CopyRow {
    int16_t row;
    T CS::*from;
    T SP::*to;
    T reset;
    bool hasReset;
    uint16_t rules;
};

using StageRow = std::variant<CopyRow<uint8_t>, CopyRow<int32_t>, CopyRow<float>>;

template <class T, class R>
constexpr StageRow copy(int16_t row, T CS::*from, T SP::*to, R reset, uint16_t rules = kCopied)
{
    return CopyRow<T>{row, from, to, static_cast<T>(reset), true, rules};
}

template <class T>
constexpr StageRow copyNoReset(int16_t row, T CS::*from, T SP::*to, uint16_t rules = kCopied)
{
    return CopyRow<T>{row, from, to, T{}, false, rules};
}

// The copied members in settings order: row, source, member, reset value, rules.
constexpr StageRow kStageRows[] = {
    copy(1, &CS::reflectionStrength, &SP::foldDepth, 0.1f, kZeroMeasuring),
    copy(2, &CS::someShortcuts, &SP::shortOverlapMode, 1, kOneMeasuring),
    copy(2, &CS::oversamplingShortcuts, &SP::highsPlainClamp, 1, kOneMeasuring | kSetFromQ3),
    copy(3, &CS::dirtyMids, &SP::weightMid, 0, kZeroMeasuring),
    copy(4, &CS::dirtyBass, &SP::weightLow, 0, kZeroUnderAlt | kZeroMeasuring),
    copy(4, &CS::dirtyHighs, &SP::weightHigh, 0, kZeroUnderAlt | kZeroMeasuring),
    copy(5, &CS::protectTones, &SP::flatnessInBoth, 1, kZeroUnderAlt | kZeroMeasuring),
    copy(6, &CS::onlyLoudHighs, &SP::highLowRatioEnable, 1, kZeroUnderAlt | kZeroMeasuring),
    copy(7, &CS::bassProtection, &SP::bassProtectionEnabled, 1, kZeroMeasuring),
    copy(8, &CS::bassClipFloor, &SP::levelFloor, 0.71f, kReducible),
    copy(9, &CS::preBassClipOn, &SP::preClipBand, 0),
    copy(10, &CS::preBassClipLowHz, &SP::preClipLowHz, 0.0f),
    copy(10, &CS::preBassClipHighHz, &SP::preClipHighHz, 59.0f),
    copy(11, &CS::preBassClipLevel, &SP::preClipLevel, 1.0f),
    copy(12, &CS::preBassClipReps, &SP::preClipPasses, 1, kCapOneFromQ3 | kCount),
    copyNoReset(13, &CS::preBassClipSquared, &SP::preClipSloped),
    copy(14, &CS::postBassClipOn, &SP::postClipBand, 0),
    copy(15, &CS::postBassClipLowHz, &SP::postClipLowHz, 100.0f),
    copy(15, &CS::postBassClipHighHz, &SP::postClipHighHz, 300.0f),
    copy(16, &CS::postBassClipLevel, &SP::postClipLevel, 0.88f),
    copy(17, &CS::postBassClipReps, &SP::postClipPasses, 1, kCapOneFromQ3 | kCount),
    copy(18, &CS::bassClipLowHz, &SP::lowSplitHz, 150.0f),
    copy(18, &CS::bassClipHighHz, &SP::upperLimitHz, 250.0f),
    copy(19, &CS::bassClipFloorOn, &SP::upperLimitFloorEnabled, 0),
    copy(20, &CS::bassClipCeiling, &SP::levelCeiling, 0.94f, kReducible),
    copy(21, &CS::toneLevelScale, &SP::toneLevelScale, 2.0f),
    copy(21, &CS::midsSensitivity, &SP::bandGain, 1.0f),
    copy(21, &CS::highsSensitivity, &SP::shelfGain, 0.5f),
    copy(21, &CS::sensitivityDepth, &SP::subBlockDepth, 0.75f),
    copy(22, &CS::driveAmount, &SP::driveAmount, 2.0f),
    copy(23, &CS::smoothMidsWidth, &SP::hfWidth, 4.0f),
    copy(24, &CS::peakDetectionSteepness, &SP::peakMapSlope, 0.3f),
    copy(25, &CS::allowedHighsDistortion, &SP::allowanceBias, 0.0f),
    copy(25, &CS::allowedHighsToneThreshold, &SP::bassTonalityBias, 0.3f),
    copy(26, &CS::highsClipLevel, &SP::highsLevel, 2.0f),
    copyNoReset(27, &CS::midsClipLevel, &SP::driveMax),
    copy(28, &CS::midBassClipLevel, &SP::secondBandLevel, 1.0f, kReducible),
    copyNoReset(29, &CS::tonePunch, &SP::flatnessFloor),
    copyNoReset(30, &CS::highsBrilliance, &SP::highMixBase),
    copyNoReset(31, &CS::softFocus, &SP::softFocus),
    copy(32, &CS::sparklingHighs, &SP::highBoostEnable, 1, kZeroUnderAlt),
    copy(33, &CS::sparklingHighsMultiplier, &SP::highBoost, 1.0f, kZeroUnderAlt),
    copyNoReset(34, &CS::asymptoticThreshold, &SP::softClipLevel),  // 0 from 3.91 on (below)
    copy(35, &CS::reduceAsymmetricBass, &SP::bassSymmetryOn, 1),
    copy(36, &CS::bassSmoothSlope, &SP::smoothSlope, 1, kOneWithMode0),
    copy(37, &CS::bassClipDelay, &SP::holdTime, 0.04f),
    copy(38, &CS::bassClipDelayMaxLevel, &SP::reliefCeiling, 1.0f, kReducible),
    copy(39, &CS::bassClipDelayResponse, &SP::releaseRate, 5.0f),
    copy(39, &CS::bassClipDelayStrength, &SP::reliefDamping, 0.5f),
    copy(40, &CS::bassShapeStrength, &SP::maskingGain, 0.0f, kZeroMeasuring),
    copy(40, &CS::bassShapeMaxHarmonicHz, &SP::maskingCornerHz, 160.0f, kZeroMeasuring),
    copy(41, &CS::bassShapeBadness, &SP::maskingHeadroom, 1.0f, kZeroMeasuring),
    copy(42, &CS::highsPriority, &SP::bandLimitFactor, 0.05f),
    copy(43, &CS::highsPriorityThreshold, &SP::bassKneeLevel, 0.05f, kZeroWithMode1),
    copy(44, &CS::timeSpreadShort, &SP::shortPassGain, 0.35f, kZeroUnderAlt | kZeroMeasuring),
    copy(44, &CS::timeSpreadMedium, &SP::mediumPassGain, 0.35f, kZeroUnderAlt | kZeroMeasuring),
    copy(44, &CS::airyHighsShort, &SP::floorStrengthSmall, 1.0f, kZeroUnderAlt | kZeroMeasuring),
    copy(44, &CS::airyHighsLong, &SP::floorStrengthLarge, 1.0f, kZeroUnderAlt | kZeroMeasuring),
    copy(45, &CS::airyHighsToneSensitivity, &SP::floorOffsetScale, 1.0f, kZeroUnderAlt | kZeroMeasuring),
    copy(46, &CS::airyHighsSafetyLimiter, &SP::floorCapFactor, 1.0f, kZeroUnderAlt | kZeroMeasuring),
    copy(47, &CS::bassGapFrequencyHz, &SP::rangeStartHz, 80.0f),
    copy(47, &CS::highsGapThreshold, &SP::bandRatioWeight, 4.0f),
    copyNoReset(48, &CS::highsGapPrefilterOn, &SP::rangeCrossfade, kOnlyMode0NoAlt),
    copyNoReset(49, &CS::highsGapPrefilterStrength, &SP::lowCorrectionFactor),
    copyNoReset(50, &CS::highsGapPreclipOn, &SP::lowsReclipOn, kZeroUnderAlt),
    copyNoReset(51, &CS::highsGapPreclipLevel, &SP::lowsClipLevel),
    copy(52, &CS::smootheHighsEarly, &SP::spreadAboveMid, 0, kZeroWithMode0),
    copy(53, &CS::bassHighsImdLegacy, &SP::imdLegacy, 0, kZeroWithMode0),
    copy(54, &CS::bassHighsImdStrength, &SP::highImdStrength, 1.0f),
    copy(55, &CS::bassHighsImdThreshold, &SP::highImdThreshold, 0.0f),  // clip mode 1: below
    copy(55, &CS::bassHighsImdStartHz, &SP::highImdStartHz, 0.0f),
    copy(55, &CS::bassMidsImdStrength, &SP::midImdStrength, 1.0f),
    copy(55, &CS::bassMidsImdThreshold, &SP::midImdThreshold, 0.0f),
    copy(56, &CS::bassMidsImdStartHz, &SP::midImdStartHz, 0.0f),
    copy(57, &CS::bassGateFraction, &SP::imdGateFraction, 0.0f, kZeroWithMode1),
    copyNoReset(57, &CS::passGateFraction, &SP::gateFraction, kZeroWithMode1),
    copy(58, &CS::bassClipReps, &SP::softPassCount, 4, kCapOneFromQ3 | kCount),
    copy(58, &CS::highsProtectionReps, &SP::subBandPasses, 3, kCount),
    copy(59, &CS::midsClipReps, &SP::midPassCount, 3, kCapOneFromQ3 | kCount),
    copy(60, &CS::protectVoiceVibrations, &SP::keepLouderBins, 0, kZeroMeasuring),
    copy(61, &CS::controlledDistortion, &SP::curveEnable, 0, kZeroUnderAlt | kZeroMeasuring),
    copyNoReset(62, &CS::controlledDistortionSensitivity, &SP::tonalSensitivity),
    copyNoReset(62, &CS::controlledDistortionThreshold, &SP::curveLimitBase),
    copyNoReset(63, &CS::sandFilterWidthHz, &SP::bandWidthHz),
    copyNoReset(63, &CS::sandFilterThreshold, &SP::bandSelectRatio),
    copy(64, &CS::preLimiterOn, &SP::preLimiterEnabled, 1, kZeroUnderAlt),
    copy(65, &CS::preLimiterBands, &SP::windowOrder, 8),  // 1 .. 12 (below)
    copy(66, &CS::preLimiterLevel, &SP::preLimiterLevel, 1.0f),
    copy(67, &CS::preLimiterThreshold, &SP::preLimiterFloor, 1.0f),  // times row 66 (below)
    copy(68, &CS::preLimiterSmother, &SP::preLimiterSmothering, 0.25f),
    copyNoReset(69, &CS::preLimiterAfterBassProtection, &SP::preLimiterAfterBassProtection),
    copy(69, &CS::preLimiterMonitor, &SP::preLimiterMonitor, 0),
    copy(69, &CS::preLimiterDifference, &SP::preLimiterDifference, 0),
    copy(69, &CS::bassProtectionDifference, &SP::subtractInput, 0),
    copy(70, &CS::preLimiterTonesOnly, &SP::preLimiterTonesOnly, 0.0f),
    copy(70, &CS::preLimiterTonesThreshold, &SP::preLimiterTonesThreshold, 0.0f),
    copy(71, &CS::smallFilter1024, &SP::shortStageReach, 1, kZeroMeasuring),
    copy(72, &CS::upsampledHighsClipping, &SP::oversampleSums, 0, kClearFromQ3),
    copyNoReset(73, &CS::prioritizeLoudSounds, &SP::driveOn, kZeroUnderAlt),
    copy(74, &CS::runAsLimiter, &SP::runAsLimiter, 0),
    copyNoReset(75, &CS::limitAttackMs, &SP::limitAttackMs),
    copyNoReset(75, &CS::limitReleaseMs, &SP::limitReleaseMs),
    copyNoReset(75, &CS::limitBassSensitivity, &SP::bassSensitivity),
    copyNoReset(75, &CS::limitBassDetectHz, &SP::bassDetectHz),
    copyNoReset(76, &CS::limitNoBassRelativeTime, &SP::noBassRelativeTime),
    copyNoReset(77, &CS::limitBassFadeoutMs, &SP::bassFadeoutMs),
    copy(78, &CS::limitLegacy, &SP::limiterLegacyMode, 0),
    copyNoReset(79, &CS::midBassProtection, &SP::skipLowBandPreclip, kOneWithMode0),
    copyNoReset(80, &CS::bassPreclipSteps, &SP::preclipPasses, kCapOneFromQ3 | kCount),
    copyNoReset(81, &CS::preclipLevelScale, &SP::preclipLevelScale),
    copy(82, &CS::highsGapStopOption, &SP::stopAfterBands, 0, kZeroUnlessMode0),
    copyNoReset(83, &CS::highsPriorityBalance, &SP::highsLevelSlope),
    copyNoReset(84, &CS::evenHarmonicsOn, &SP::octaveSpreadEnable),
    copyNoReset(85, &CS::evenHarmonicsUpToHz, &SP::octaveRampTopHz),
    copyNoReset(85, &CS::evenHarmonicsNoneAboveHz, &SP::octaveRampBottomHz),
    copyNoReset(85, &CS::evenHarmonicsGeneration, &SP::octaveSpreadGain),
    copyNoReset(85, &CS::evenHarmonicsLimit, &SP::octaveSpreadCap),
    copy(86, &CS::subBandOption, &SP::subBandMode, 0),  // clip mode and band mode (below)
};

// The values a record that holds nonsense falls back to.
const ClipperSettings& settingsDefaults()
{
    static const ClipperSettings defaults = [] {
        ClipperSettings d;
        d.setDefaults();
        return d;
    }();
    return defaults;
}

struct RefreshInputs {
    bool measuring;
    bool altFlag;
    int32_t clipMode;
    float reduction;  // 1, or 1 - gain reduction for the reducible members
};

template <class T>
void refreshRow(const CopyRow<T>& row, StageParameters& p, const ClipperSettings& s, const RefreshInputs& in)
{
    T v = readField(s.*row.from);
    if constexpr (std::is_same_v<T, float>) {
        if (!std::isfinite(v)) v = settingsDefaults().*row.from;
        if (row.rules & kReducible) v *= in.reduction;
    }
    if ((row.rules & kCount) != 0) v = std::clamp<T>(v, 0, kMaxCount);
    if ((row.rules & kZeroMeasuring) && in.measuring) v = 0;
    if ((row.rules & kOneMeasuring) && in.measuring) v = 1;
    if ((row.rules & kZeroUnderAlt) && in.altFlag) v = 0;
    if ((row.rules & kOneWithMode0) && in.clipMode == 0) v = 1;
    if ((row.rules & kZeroWithMode0) && in.clipMode == 0) v = 0;
    if ((row.rules & kZeroUnlessMode0) && in.clipMode != 0) v = 0;
    if ((row.rules & kOnlyMode0NoAlt) && !(in.clipMode == 0 && !in.altFlag)) v = 0;
    if ((row.rules & kZeroWithMode1) && in.clipMode == 1) v = 0;
    p.*row.to = v;
}

// Members of the quality ladder's rule bits.
template <uint16_t Bit, class F>
void forEachRule(StageParameters& p, F&& f)
{
    for (const StageRow& r : kStageRows) {
        std::visit(
            [&](const auto& row) {
                if (row.rules & Bit) f(p.*row.to);
            },
            r);
    }
}

}  // namespace

void readClipperBlock(const ClipperSettings& live, ClipperSettings& out)
{
    readSettingsFields(live, out, kClipperSettingsFields);
}

ClipperBlockPlan planClipperBlock(const ClipperSettings& s, bool fullRepetitions, bool fallbackOption,
                                  bool altFlag)
{
    ClipperBlockPlan plan;
    const float x = s.highsCrossoverHz;
    const bool shifted = readField(s.clipMode) == 0 ||
                         (readField(s.highsGapMethod) != 0 && !readField(s.highsPriorityLegacy));
    if (shifted) {
        const float table[6] = {x, 10000.0f - x, 1300.0f + x, 13700.0f - x, 2600.0f + x, 12400.0f - x};
        std::copy(table, table + 6, plan.bandTable);
        plan.bandOffset = readField(s.clipMode) == 0 ? 0.0f : 650.0f;
    } else {
        const float table[6] = {5800.0f, 5400.0f, 7000.0f, 7000.0f, 7000.0f, 7000.0f};
        std::copy(table, table + 6, plan.bandTable);
        plan.bandOffset = 0.0f;
        plan.fixedTable = true;
    }
    if (readField(s.crossoverManual)) {
        plan.crossoverLow = s.crossoverLowHz;
        plan.crossoverHigh = s.crossoverHighHz;
    } else {
        plan.crossoverLow = x - 800.0f;
        plan.crossoverHigh = x >= 3600.0f ? x + 1300.0f : 4900.0f;
    }
    // The pass counts as the block's read holds them (0 .. kClipperMaxPasses).
    int32_t r = readField(s.highsGapStages);
    if (!fullRepetitions) r = (r + 1) / 2;
    if (altFlag) r = 0;
    plan.secondReps = r;
    if (readField(s.bassGapOn) && readField(s.clipMode) != 0) {
        const int32_t a = std::min(readField(s.bassGapSeparateStages), r);
        const int32_t b = std::min(readField(s.bassGapTotalStages), r + a);
        plan.splitEnabled = true;
        plan.splitFirst = std::min(b, a);
        plan.splitSecond = b;
    }
    if (r < 1) {
        if (readField(s.highsGapAlways))
            plan.fallbackMode = readField(s.highsGapAlwaysHq)
                                    ? 2
                                    : (readField(s.highsGapPreemphasized)
                                           ? (readField(s.highsGapPreemphasizedHq) && fullRepetitions) + 1
                                           : 1);
        else
            plan.fallbackMode = (readField(s.highsGapPreemphasized) && fallbackOption)
                                    ? (readField(s.highsGapPreemphasizedHq) && fullRepetitions) + 1
                                    : 0;
    }
    plan.windowOrder = 8 - (readField(s.smallerFrames) ? 1 : 0);
    plan.windowSize = 1 << plan.windowOrder;
    return plan;
}

void resetStageParameters(StageParameters& p)
{
    p = StageParameters();
    for (const StageRow& r : kStageRows) {
        std::visit(
            [&](const auto& row) {
                if (row.hasReset) p.*row.to = row.reset;
            },
            r);
    }
}

void refreshStageParameters(StageParameters& p, const ClipperSettings& s, const ClipperBlockPlan& plan,
                            const StageCall& call)
{
    const bool measuring = call.measuring;
    const bool alt = call.altFlag && readField(s.runAsLimiter);
    const int32_t clipMode = readField(s.clipMode);
    const bool reduce = call.compositeRequest && !call.compositeDirect;
    const RefreshInputs in{measuring, alt, clipMode,
                           reduce ? 1.0f - finiteOr(call.gainReduction, 0.0f) : 1.0f};
    for (const StageRow& r : kStageRows) std::visit([&](const auto& row) { refreshRow(row, p, s, in); }, r);

    // The copied members with rules of their own.
    const float cap = s.asymptoticThreshold;
    p.softClipLevel = cap < 3.91f ? cap : 0.0f;
    if (clipMode == 1) {
        p.highImdThreshold = 0.0f;
        p.midImdStrength = 0.0f;
    }
    p.preLimiterFloor *= p.preLimiterLevel;
    p.windowOrder = std::clamp(p.windowOrder, 1, 12);
    if (clipMode == 1 || (clipMode != 0 && readField(s.highsGapMethod) == 0)) p.subBandMode = 0;

    // The members set by rule.
    p.stageMode = clipMode;
    p.passLevel = std::clamp(call.qualityLevel, 0, 5);
    p.linkFlag = call.linkFlag;
    p.perWindowAllowance = clipMode == 1 ? 1 : (readField(s.averageAllowance) ? 0 : 1);
    const bool compositeCounts = call.compositeRequest && !measuring;
    if (measuring)
        p.passSetting = 0;
    else if (compositeCounts)
        p.passSetting = (readField(s.cpuLoadTrick) || clipMode == 0) ? readField(s.clipRepsCompositeAlt)
                                                                     : readField(s.clipRepsComposite);
    else
        p.passSetting = readField(s.clipReps);
    p.passSetting = std::clamp(p.passSetting, -kMaxCount, kMaxCount);
    p.spectralLimitFlag = measuring ? 0 : call.stageOption;
    p.prePassCount = plan.secondReps;
    p.bassSplitOn = plan.splitEnabled;
    p.bassSplitStart = plan.splitFirst;
    p.extraPrePasses = plan.splitSecond;
    p.closingPassCount = (measuring || plan.secondReps >= 1) ? 0 : plan.fallbackMode;
    p.closingExtraPass = measuring ? 0 : call.fullRepetitions;
    p.highsCyclesOn = clipMode == 0 ? 2 : readField(s.highsGapMethod);
    p.fixedBandTable = plan.fixedTable;
    p.highsEdgeA0 = plan.bandTable[0];
    p.highsEdgeA1 = plan.bandTable[1];
    p.highsEdgeB0 = plan.bandTable[2];
    p.highsEdgeB1 = plan.bandTable[3];
    p.lastTopBaseHz = plan.bandTable[4];
    p.lastTopSlopeHz = plan.bandTable[5];
    p.highsEdgeOffset = plan.bandOffset;
    p.shelfFrequency = s.highsCrossoverHz;
    p.midLowerHz = plan.crossoverLow;
    p.midUpperHz = plan.crossoverHigh;
    p.compositeRequested = compositeCounts;
    if (call.compositeRequest) p.compositeCompanion = call.companion;
    p.lightMode = measuring;
    p.skipClosingPasses = call.skipClosingPasses && !measuring;
    p.limitInsteadOfClip = alt;
    p.stageIndex = call.stageIndex;
    p.shortOrder = plan.windowOrder;
    p.shortSize = plan.windowSize;
    p.mediumPassLimit = readField(s.smallerFrames) ? 20 : 2;
    p.peakMapPlain = readField(s.smallerFrames);
    if (measuring) {
        p.posFactor = 0.98f;
        p.negFactor = 0.98f;
    } else if (call.stageIndex == 1 && call.unityChannel1) {
        p.posFactor = 1.0f;
        p.negFactor = 1.0f;
    } else {
        p.posFactor = finiteOr(call.channelGains[0], 1.0f);
        p.negFactor = finiteOr(call.channelGains[1], 1.0f);
    }
    p.lowpassOverride = call.lowpassOverride;
    const float lp = finiteOr(call.lowpassHz, 0.0f);
    p.lowpassHz = static_cast<int32_t>(std::clamp(lp, 0.0f, 1e6f));
    p.minFactor = (!measuring && readField(s.sloppyFollowUpOn)) ? s.sloppyFollowUp : 1.0f;

    if (readField(s.optimizeForLossyCodec) && (call.linkFlag || clipMode == 1)) applyLowCpuPresets(p);
    applyQualityLadder(p, p.passLevel);
}

void applyLowCpuPresets(StageParameters& p)
{
    p.keepLouderBins = 1;    // row 60
    p.curveEnable = 0;       // row 61
    p.floorOffsetScale = 0;  // row 45
    p.floorCapFactor = 0;    // row 46
    p.weightMid = 0;         // row 3
    p.weightLow = 0;         // row 4
    p.weightHigh = 0;
    p.flatnessInBoth = 1;      // row 5
    p.highLowRatioEnable = 1;  // row 6
    p.highBoostEnable = 0;     // row 32
    p.shortPassGain = 0;       // row 44
    p.mediumPassGain = 0;
    p.floorStrengthSmall = 0;
    p.floorStrengthLarge = 0;
    p.minFactor = 1.0f;
}

void applyQualityLadder(StageParameters& p, int32_t level)
{
    level = std::clamp(level, 0, 5);
    if (level >= 1) p.passSetting = std::min(p.passSetting, 10);
    if (level >= 2) p.passSetting = std::min(p.passSetting, 6);
    if (level >= 3) {
        p.passSetting = std::min(p.passSetting, 5);
        p.prePassCount = std::min(p.prePassCount, 5);
        forEachRule<kCapOneFromQ3>(p,
                                   [](auto& v) { v = std::min<std::remove_reference_t<decltype(v)>>(v, 1); });
        forEachRule<kClearFromQ3>(p, [](auto& v) { v = 0; });
        forEachRule<kSetFromQ3>(p, [](auto& v) { v = 1; });
    }
    if (level >= 4) {
        p.passSetting = std::min(p.passSetting, 3);
        p.prePassCount = std::min(p.prePassCount, 3);
        p.extraPrePasses = std::min(p.extraPrePasses, p.prePassCount);
        p.bassSplitStart = 0;
    }
    if (level >= 5) p.passSetting = std::min(p.passSetting, 2);
    p.passLevel = level;
}

}  // namespace velorin
