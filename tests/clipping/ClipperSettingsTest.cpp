// The clipper's settings record and what the block process derives from it
// for its stages: the band table, crossovers and repetition
// counts of the defaults, the rules of the copied rows and the quality
// ladder with the measuring form and the low-CPU presets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "clipping/ClipperSettings.h"
#include "clipping/StageParameters.h"

namespace velorin {

namespace {

ClipperSettings defaults()
{
    ClipperSettings s;
    s.setDefaults();
    return s;
}

// The stages' parameters of one block: the block's copy, then the plan and
// the refresh on it.
StageParameters refreshed(const ClipperSettings& live, const StageCall& call, bool fullRepetitions = false)
{
    ClipperSettings s;
    readClipperBlock(live, s);
    StageParameters p;
    resetStageParameters(p);
    const ClipperBlockPlan plan = planClipperBlock(s, fullRepetitions, call.fallbackOption, call.altFlag);
    refreshStageParameters(p, s, plan, call);
    return p;
}

}  // namespace

TEST(ClipperSettings, DefaultsGiveTheDefaultBandTableCrossoversAndCounts)
{
    const ClipperSettings s = defaults();
    const ClipperBlockPlan plan = planClipperBlock(s, false, false, false);
    const float table[6] = {2600.0f, 7400.0f, 3900.0f, 11100.0f, 5200.0f, 9800.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(plan.bandTable[i], table[i]) << i;
    EXPECT_EQ(plan.bandOffset, 0.0f);
    EXPECT_FALSE(plan.fixedTable);
    EXPECT_EQ(plan.crossoverLow, 1800.0f);
    EXPECT_EQ(plan.crossoverHigh, 4900.0f);
    EXPECT_EQ(plan.secondReps, 3);  // 5 halved, rounded up
    EXPECT_EQ(plan.windowOrder, 8);
    EXPECT_EQ(plan.windowSize, 256);

    const StageParameters p = refreshed(s, StageCall());
    EXPECT_EQ(p.passSetting, 6);  // activeReps
    EXPECT_EQ(p.prePassCount, 3);
    EXPECT_EQ(p.shelfFrequency, 2600.0f);
    EXPECT_EQ(p.midLowerHz, 1800.0f);
    EXPECT_EQ(p.midUpperHz, 4900.0f);
    EXPECT_EQ(p.highsCyclesOn, 2);  // band mode 2 while the clip mode is 0
}

TEST(ClipperSettings, CrossoversFollowTheBandShift)
{
    struct Case {
        float x;
        float low;
        float high;
    };
    for (const Case c : {Case{3600.0f, 2800.0f, 4900.0f}, Case{3601.0f, 2801.0f, 4901.0f},
                         Case{2000.0f, 1200.0f, 4900.0f}}) {
        ClipperSettings s = defaults();
        s.highsCrossoverHz = c.x;
        const ClipperBlockPlan plan = planClipperBlock(s, false, false, false);
        EXPECT_EQ(plan.crossoverLow, c.low) << c.x;
        EXPECT_EQ(plan.crossoverHigh, c.high) << c.x;
    }
}

TEST(ClipperSettings, CapFactorPassesOnlyBelow391)
{
    struct Case {
        float cap;
        float level;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN takes the default 4.0, which gives 0.
    for (const Case c :
         {Case{3.9f, 3.9f}, Case{3.91f, 0.0f}, Case{4.0f, 0.0f}, Case{1.0f, 1.0f}, Case{nan, 0.0f}}) {
        ClipperSettings s = defaults();
        s.asymptoticThreshold = c.cap;
        EXPECT_EQ(refreshed(s, StageCall()).softClipLevel, c.level) << c.cap;
    }
}

TEST(ClipperSettings, RepetitionsFallbackAndSplit)
{
    ClipperSettings s = defaults();
    s.highsGapStages = 1;
    EXPECT_EQ(planClipperBlock(s, false, false, false).secondReps, 1);
    EXPECT_EQ(planClipperBlock(s, false, false, true).secondReps, 0);  // alternate flag

    s.highsGapStages = 0;
    s.highsGapAlways = 1;
    s.highsGapAlwaysHq = 1;
    EXPECT_EQ(planClipperBlock(s, false, false, false).fallbackMode, 2);
    const StageParameters p = refreshed(s, StageCall());
    EXPECT_EQ(p.closingPassCount, 2);
    StageCall measuring;
    measuring.measuring = true;
    EXPECT_EQ(refreshed(s, measuring).closingPassCount, 0);

    // Counts out of range are held by the block's read.
    s.highsGapStages = 1000000;
    ClipperSettings read;
    readClipperBlock(s, read);
    EXPECT_EQ(planClipperBlock(read, true, false, false).secondReps, 64);
    s.clipReps = -1000000;
    EXPECT_EQ(refreshed(s, StageCall()).passSetting, -64);
}

// The block's read is the one rule of the pass counts and of the sloppy
// follow-up factor: each count held in 0 .. 64, whatever a settings file or a
// request put in the block, and the factor at least 1 (its default when it is
// not finite), so that the plan and the stages take them as they are.
TEST(ClipperSettings, TheBlocksReadHoldsThePassCountsAndTheFollowUpFactor)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int32_t count;
        int32_t heldCount;
        float factor;
        float heldFactor;
    } cases[] = {
        {3, 3, 1.5f, 1.5f},
        {1000000, 64, 0.25f, 1.0f},
        {-7, 0, 50.0f, 50.0f},
        {std::numeric_limits<int32_t>::min(), 0, nan, 1.0f},
        {65, 64, inf, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        ClipperSettings live = defaults();
        live.highsGapStages = c.count;
        live.bassGapSeparateStages = c.count;
        live.bassGapTotalStages = c.count;
        live.sloppyFollowUp = c.factor;
        live.sloppyFollowUpOn = 1;
        ClipperSettings read = defaults();
        readClipperBlock(live, read);
        EXPECT_EQ(read.highsGapStages, c.heldCount);
        EXPECT_EQ(read.bassGapSeparateStages, c.heldCount);
        EXPECT_EQ(read.bassGapTotalStages, c.heldCount);
        EXPECT_EQ(read.sloppyFollowUp, c.heldFactor);
        // The stages' follow-up factor is the read's.
        EXPECT_EQ(refreshed(live, StageCall()).minFactor, c.heldFactor);
    }
}

// Quality level x measuring x low-CPU presets: the counts the ladder caps and
// the rows the presets and the measuring form set. Full repetitions give
// R = 5, so that the ladder's caps of the second count show.
TEST(ClipperSettings, QualityLadderMeasuringAndLowCpuPresets)
{
    const int32_t activeCap[6] = {6, 6, 6, 5, 3, 2};
    const int32_t secondCap[6] = {5, 5, 5, 5, 3, 3};
    for (int32_t q = 0; q <= 5; ++q) {
        for (const bool measuring : {false, true}) {
            for (const bool lowCpu : {false, true}) {
                ClipperSettings s = defaults();
                s.optimizeForLossyCodec = lowCpu;
                StageCall call;
                call.qualityLevel = q;
                call.measuring = measuring;
                call.linkFlag = 1;
                const StageParameters p = refreshed(s, call, true);
                const std::string where = "q " + std::to_string(q) + (measuring ? " measuring" : "") +
                                          (lowCpu ? " low-CPU" : "");
                EXPECT_EQ(p.passLevel, q) << where;
                EXPECT_EQ(p.passSetting, measuring ? 0 : activeCap[q]) << where;
                EXPECT_EQ(p.prePassCount, secondCap[q]) << where;
                EXPECT_EQ(p.preclipPasses, q >= 3 ? 1 : 2) << where;
                EXPECT_EQ(p.highsPlainClamp, 1) << where;  // row 2's second byte
                EXPECT_EQ(p.keepLouderBins, (lowCpu || !measuring) ? 1 : 0) << where;
                EXPECT_EQ(p.curveEnable, 0) << where;
                EXPECT_EQ(p.floorOffsetScale, (lowCpu || measuring) ? 0.0f : 0.5f) << where;
                EXPECT_EQ(p.floorCapFactor, (lowCpu || measuring) ? 0.0f : 2.0f) << where;
                EXPECT_EQ(p.highBoostEnable, lowCpu ? 0 : 1) << where;
                EXPECT_EQ(p.flatnessInBoth, (lowCpu || !measuring) ? 1 : 0) << where;
                EXPECT_EQ(p.shortPassGain, (lowCpu || measuring) ? 0.0f : 0.35f) << where;
                EXPECT_EQ(p.foldDepth, measuring ? 0.0f : 0.1f) << where;
                EXPECT_EQ(p.bassProtectionEnabled, measuring ? 0 : 1) << where;
                EXPECT_EQ(p.posFactor, measuring ? 0.98f : 1.0f) << where;
                EXPECT_EQ(p.lightMode, measuring ? 1 : 0) << where;
                EXPECT_EQ(p.minFactor, 1.0f) << where;
            }
        }
    }
}

TEST(ClipperSettings, BadValuesClampOrTakeDefaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ClipperSettings s = defaults();
    s.highsCrossoverHz = nan;
    s.smoothMidsWidth = nan;
    StageCall call;
    call.qualityLevel = 99;
    call.gainReduction = nan;
    call.compositeRequest = true;
    call.channelGains[0] = nan;
    call.lowpassHz = -5.0f;
    const StageParameters p = refreshed(s, call);
    EXPECT_EQ(p.shelfFrequency, 2600.0f);
    EXPECT_EQ(p.midLowerHz, 1800.0f);
    EXPECT_EQ(p.hfWidth, 4.0f);
    EXPECT_EQ(p.passLevel, 5);
    EXPECT_EQ(p.levelFloor, 0.71f);
    EXPECT_EQ(p.posFactor, 1.0f);
    EXPECT_EQ(p.lowpassHz, 0);

    s = defaults();
    s.preLimiterBands = 0;
    EXPECT_EQ(refreshed(s, StageCall()).windowOrder, 1);
    s.preLimiterBands = 40;
    EXPECT_EQ(refreshed(s, StageCall()).windowOrder, 12);
}

TEST(ClipperSettings, ReducibleFactorsFollowTheGainReduction)
{
    ClipperSettings s = defaults();
    StageCall call;
    call.compositeRequest = true;
    call.gainReduction = 0.25f;
    StageParameters p = refreshed(s, call);
    EXPECT_FLOAT_EQ(p.levelFloor, 0.71f * 0.75f);
    EXPECT_FLOAT_EQ(p.levelCeiling, 0.91f * 0.75f);
    EXPECT_FLOAT_EQ(p.reliefCeiling, 0.75f);
    call.compositeDirect = true;
    p = refreshed(s, call);
    EXPECT_EQ(p.levelFloor, 0.71f);
}

TEST(ClipperSettings, ResetValuesAreTheStageRows)
{
    StageParameters p;
    resetStageParameters(p);
    EXPECT_EQ(p.foldDepth, 0.1f);
    EXPECT_EQ(p.lowSplitHz, 150.0f);
    EXPECT_EQ(p.upperLimitHz, 250.0f);
    EXPECT_EQ(p.levelCeiling, 0.94f);
    EXPECT_EQ(p.holdTime, 0.04f);
    EXPECT_EQ(p.releaseRate, 5.0f);
    EXPECT_EQ(p.reliefDamping, 0.5f);
    EXPECT_EQ(p.bassSymmetryOn, 1);
    EXPECT_EQ(p.passSetting, 6);
    EXPECT_EQ(p.prePassCount, 2);
    EXPECT_EQ(p.highsEdgeA0, 5800.0f);
    EXPECT_EQ(p.midLowerHz, 3300.0f);
    EXPECT_EQ(p.midUpperHz, 5500.0f);
}

TEST(ClipperSettings, EveryKeyedRowHasAUniqueKey)
{
    const ClipperSettings s = defaults();
    EXPECT_EQ(s.filterBank.carriedValue(), 12);
    EXPECT_EQ(s.filterBank.pointCount(), 64);
    EXPECT_EQ(s.filterBank.outputMode(), -1);
    std::set<std::string> keys;
    for (const FieldRow<ClipperSettings>& row : kClipperSettingsFields) {
        if (row.key) {
            EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        }
    }
    EXPECT_GT(keys.size(), 100u);
    EXPECT_EQ(findClipperSettingsKey("LdQual"), &kClipperSettingsFields[18]);
    EXPECT_STREQ(findClipperSettingsKey("LdQual")->key, "LdQual");
    EXPECT_EQ(findClipperSettingsKey("NoSuchKey"), nullptr);
}

}  // namespace velorin
