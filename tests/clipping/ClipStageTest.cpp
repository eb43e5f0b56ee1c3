// The stage's block geometry at order 12 and 44.1 kHz after one block of
// music: pass counts from the pass setting, the frame rows that cover the
// block, the bins of the upper-band limiter and of the driver, and the
// output level ratio of a silent block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/ClipStage.h"

namespace velorin {

using namespace cliptest;

namespace {

// One windowed block of music (or silence) through the rig.
void runOneBlock(ClipperRig& rig, bool silent)
{
    static const Stereo x = music("music-a.wav", 6.0f, 44100);
    std::fill(rig.in.begin(), rig.in.end(), 0.0f);
    if (!silent) {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < rig.blockSize(); ++i)
                rig.in[c * kStride + i] = x.channel[c][20000 + i] * rig.window[i];
    }
    rig.runBlock(rig.call());
}

}  // namespace

TEST(ClipStage, PassCountsFollowThePassSetting)
{
    const struct {
        int32_t setting;
        int32_t passes;
        int32_t secondary;
    } cases[] = {{-3, 2, 1}, {0, 2, 1}, {3, 5, 3}, {5, 7, 4}, {6, 8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ClipperRig rig;
        rig.settings.clipReps = c.setting;
        runOneBlock(rig, false);
        const ClipStage& stage = *rig.clipper->stage(0);
        EXPECT_EQ(StageState::passCount(stage), c.passes);
        EXPECT_EQ(StageState::secondaryPassCount(stage), c.secondary);
    }
}

TEST(ClipStage, FrameRowsCoverTheBlockOnTheFirstBlock)
{
    ClipperRig rig;
    const ClipStage& stage = *rig.clipper->stage(0);
    // A stage that has not run has no frame rows set up (their pages are
    // untouched).
    EXPECT_EQ(CoreState::shortRowsReady(stage), 0);
    EXPECT_EQ(CoreState::mediumRowsReady(stage), 0);
    EXPECT_EQ(CoreState::ceilingShort(stage)[0], 0.0f);
    EXPECT_EQ(CoreState::ceilingMedium(stage)[0], 0.0f);
    runOneBlock(rig, false);
    // Rows left at their reset value (-1) were not built.
    auto built = [](const float* rows, int32_t rowFloats, int32_t count) {
        int32_t n = 0;
        while (n < count && rows[n * rowFloats] != -1.0f) ++n;
        return n;
    };
    // The 256-sample frames reach 31 short rows, all built.
    EXPECT_EQ(CoreState::shortRowsReady(stage), 31);
    EXPECT_EQ(
        built(CoreState::ceilingShort(stage), ClipperCore::kShortRowFloats, CoreState::shortRowsReady(stage)),
        31);
    // Every medium row a block can reach (the rows past them are never used).
    EXPECT_EQ(CoreState::mediumRowsReady(stage), 7);
    EXPECT_EQ(built(CoreState::ceilingMedium(stage), ClipperCore::kMediumRowFloats,
                    CoreState::mediumRowsReady(stage)),
              7);

    // Smaller frames reach 63 short rows: the block presets the 32 new ones
    // and builds them all; larger frames again leave the rows as they are.
    rig.settings.smallerFrames = 1;
    runOneBlock(rig, false);
    EXPECT_EQ(CoreState::shortRowsReady(stage), 63);
    EXPECT_EQ(
        built(CoreState::ceilingShort(stage), ClipperCore::kShortRowFloats, CoreState::shortRowsReady(stage)),
        63);
    rig.settings.smallerFrames = 0;
    runOneBlock(rig, false);
    EXPECT_EQ(CoreState::shortRowsReady(stage), 63);
    EXPECT_EQ(
        built(CoreState::ceilingShort(stage), ClipperCore::kShortRowFloats, CoreState::shortRowsReady(stage)),
        63);
}

// The stage's medium ceiling rows past the ones a block can reach are never
// touched, and a clipper built on heap memory that held other values clips
// exactly as one built on any other.
TEST(ClipStage, ReachedRowsOnlyAndTheSameOutputOnAReusedHeap)
{
    const Stereo x = music("music-a.wav", 6.0f, 44100);
    auto clipOnSoiledHeap = [&](unsigned char byte) {
        for (int32_t round = 0; round < 3; ++round) {
            std::vector<void*> blocks;
            for (size_t size : {sizeof(AdvancedClipper), sizeof(ClipStage), sizeof(ClipStage)}) {
                blocks.push_back(allocAligned64(static_cast<int32_t>(size)));
                std::memset(blocks.back(), byte, size);
            }
            for (void* block : blocks) freeAligned(block);
        }
        ClipperRig rig;
        Stereo y = rig.run(x, rig.call());
        for (int32_t s = 0; s < 2; ++s) {
            const float* rows = CoreState::ceilingMedium(*rig.clipper->stage(s));
            const float* end = rows + ClipStage::kMediumRows * ClipperCore::kMediumRowFloats;
            EXPECT_TRUE(std::all_of(rows + ClipperCore::kUsedMediumRows * ClipperCore::kMediumRowFloats, end,
                                    [](float v) { return v == 0.0f; }));
        }
        return y;
    };
    const Stereo first = clipOnSoiledHeap(0x5A);
    const Stereo second = clipOnSoiledHeap(0xC3);
    EXPECT_GT(levelsOf(first).peak, 1000.0f);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(first.channel[c].size(), second.channel[c].size());
        EXPECT_EQ(std::memcmp(first.channel[c].data(), second.channel[c].data(),
                              first.channel[c].size() * sizeof(float)),
                  0);
    }
}

TEST(ClipStage, UpperBandAndDriverBinsAt44100)
{
    ClipperRig rig;
    runOneBlock(rig, false);
    const ClipStage& stage = *rig.clipper->stage(0);
    const ClipperCore::UpperBandPlan plan = stage.upperBandPlan(4096, 4500.0f);
    EXPECT_EQ(plan.halfWidth, 4);
    EXPECT_EQ(plan.spacing, 2);
    EXPECT_EQ(plan.start, 13);
    EXPECT_EQ(plan.riseEnd, 32);
    EXPECT_EQ(plan.fallStart, 325);
    EXPECT_EQ(plan.last, 417);

    const ClipStage::DriverBins d = stage.driverBins();
    EXPECT_EQ(d.w, 64);
    EXPECT_EQ(d.a, 224);
    EXPECT_EQ(d.b, 448);
    EXPECT_EQ(d.k1, 417);
    EXPECT_EQ(d.k2, 510);
    EXPECT_EQ(d.k3, 74);
}

TEST(ClipStage, SilentBlockGivesTheFullOutputLevelRatio)
{
    ClipperRig rig;
    runOneBlock(rig, true);
    EXPECT_NEAR(StageState::outputLevelRatio(*rig.clipper->stage(0)), 3.16228f, 1e-4f);
    for (int32_t i = 0; i < rig.blockSize(); ++i) ASSERT_EQ(rig.out[i], 0.0f) << i;
}

TEST(ClipStage, SegmentClampLeavesTheUncoveredEdgesAlone)
{
    // Order 12: the first twelve samples take the first segment's gain,
    // 160 segments of 25 cover 37 to 4,036; 12 to 36 and 4,037 to 4,095
    // pass untouched.
    ClipperRig rig;
    runOneBlock(rig, false);
    const ClipStage& stage = *rig.clipper->stage(0);
    ASSERT_EQ(stage.fftSize(), 4096);
    ASSERT_NE(CoreState::stageEnvelope(stage), nullptr);
    constexpr float kHuge = 1e9f;
    std::vector<float> q(4096, kHuge);
    stage.clampToSegmentEnvelope(q.data());
    auto untouched = [](int32_t i) { return (i >= 12 && i <= 36) || i >= 4037; };
    for (int32_t i = 0; i < 4096; ++i) {
        if (untouched(i))
            ASSERT_EQ(q[i], kHuge) << i;
        else
            ASSERT_LT(q[i], kHuge) << i;
    }
}

}  // namespace velorin
