// The repair blocks' row tables: defaults written from the rows, and the
// block as the modules read it (not-a-number and infinities become the
// default, counting and indexing fields are clamped, the rest is kept).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "modules/restoration/RestorationSettings.h"
#include "modules/spectral/DehummerSettings.h"

namespace velorin {

namespace {

template <class Block>
void expectKeysUniqueAndShort(std::span<const FieldRow<Block>> rows, size_t count)
{
    std::set<std::string> keys;
    for (const FieldRow<Block>& row : rows) {
        EXPECT_LE(std::string(row.key).size(), 8u) << row.key;
        EXPECT_TRUE(keys.insert(row.key).second) << row.key;
        EXPECT_TRUE(row.hasDefault) << row.key;
        EXPECT_LE(row.rangeLow(), row.defaultValue) << row.key;
        EXPECT_GE(row.rangeHigh(), row.defaultValue) << row.key;
    }
    EXPECT_EQ(keys.size(), count);
}

}  // namespace

TEST(RepairSettings, DefaultsComeFromTheRows)
{
    const DeclipperSettings d;
    EXPECT_EQ(d.enabled, 0);
    EXPECT_FLOAT_EQ(d.maxRestoredPeak, 4.0f);
    EXPECT_FLOAT_EQ(d.quality, 25.0f);
    EXPECT_FLOAT_EQ(d.stepReduction, 0.87f);
    EXPECT_FLOAT_EQ(d.maxDistortion, 0.11f);
    EXPECT_FLOAT_EQ(d.notClippedBelow, 1020.0f);
    EXPECT_FLOAT_EQ(d.tiltMaxMove, 0.027777778f);
    EXPECT_FLOAT_EQ(d.tiltMinimum, -0.25f);
    EXPECT_EQ(d.declipIf, 3);
    EXPECT_FLOAT_EQ(d.lossyMargin, 0.925f);
    EXPECT_EQ(d.lossySmearing, 1);
    EXPECT_EQ(d.lossyInput, 1);
    const DequantizerSettings q;
    EXPECT_FLOAT_EQ(q.quality, 0.8f);
    EXPECT_FLOAT_EQ(q.stepReduction, 0.71f);
    EXPECT_FLOAT_EQ(q.inputBits, 16.0f);
    EXPECT_EQ(q.blockSizes, 2);
    const DelossifierSettings l;
    EXPECT_EQ(l.preRingingKiller, 1);
    EXPECT_FLOAT_EQ(l.effectStrength, 1.5f);
    DehummerSettings h;
    h.minMultiplier = 7.0f;
    h.instance[0].mean[1][9] = 3.0f;
    h.setDefaults();
    EXPECT_FLOAT_EQ(h.minMultiplier, 1.0f);
    EXPECT_FLOAT_EQ(h.sigmaMultiplier, 3.0f);
    EXPECT_FLOAT_EQ(h.continuousTime, 0.3f);
    EXPECT_EQ(h.instance[0].mean[1][9], 0.0f);

    expectKeysUniqueAndShort(DeclipperSettings::rows(), 38);
    expectKeysUniqueAndShort(DequantizerSettings::rows(), 7);
    expectKeysUniqueAndShort(DelossifierSettings::rows(), 5);
    expectKeysUniqueAndShort(DehummerSettings::rows(), 12);
}

TEST(RepairSettings, TheReadCopyReplacesNonNumbersAndClampsWhatCountsWork)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    DeclipperSettings d;
    d.quality = 1e30f;       // counts passes: clamped
    d.maxDistortion = -inf;  // not finite: default
    d.stepReduction = std::numeric_limits<float>::quiet_NaN();
    d.notClippedBelow = -5.0f;                              // kept
    d.declipIf = 9;                                         // kept: the Part gives level 0
    d.lossySmearing = std::numeric_limits<int32_t>::max();  // a window: clamped
    const DeclipperSettings r = d.read();
    EXPECT_EQ(r.quality, 40.0f);
    EXPECT_FLOAT_EQ(r.maxDistortion, 0.11f);
    EXPECT_FLOAT_EQ(r.stepReduction, 0.87f);
    EXPECT_EQ(r.notClippedBelow, -5.0f);
    EXPECT_EQ(r.declipIf, 9);
    EXPECT_EQ(r.lossySmearing, 4096);

    DequantizerSettings q;
    q.blockSizes = -3;
    q.inputBits = inf;
    q.maxReduction = 1e30f;
    const DequantizerSettings rq = q.read();
    EXPECT_EQ(rq.blockSizes, 0);
    EXPECT_FLOAT_EQ(rq.inputBits, 16.0f);
    EXPECT_EQ(rq.maxReduction, 1e30f);

    DehummerSettings h;
    h.ignoreLowest = -1.0f;
    h.continuousTime = 1e30f;
    h.sigmaMultiplier = std::numeric_limits<float>::quiet_NaN();
    h.avgMultiplier = 9.0f;
    EXPECT_EQ(h.read().ignoreLowest, 0.0f);
    EXPECT_EQ(h.read().continuousTime, 0.5f);
    EXPECT_FLOAT_EQ(h.read().sigmaMultiplier, 3.0f);
    EXPECT_EQ(h.read().avgMultiplier, 9.0f);
}

}  // namespace velorin
