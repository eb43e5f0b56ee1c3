#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "DspTestSupport.h"
#include "core/AssertLog.h"
#include "dsp/DifferenceTap.h"

namespace velorin {

namespace {

constexpr int kFrame = 4096;
constexpr int kStride = DifferenceTap::kChannelStride;

class DifferenceTapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool = ScratchPool::create();
        ASSERT_NE(pool, nullptr);
        tap.setBlock(pool, kFrame, 2, true);
        fillNoise(input.get(), input.size(), 1000.0f, 41);
        fillNoise(other.get(), other.size(), 1000.0f, 42);
    }
    void TearDown() override
    {
        tap.releaseHeldCopy();
        ScratchPool::destroy(pool);
    }
    int inUse() const
    {
        int n = 0;
        for (bool b : pool->ss_inuse) n += b;
        return n;
    }

    ScratchPool* pool = nullptr;
    DifferenceTap tap;
    AlignedFloats input{2 * kStride};
    AlignedFloats other{2 * kStride};
    AlignedFloats output{2 * kStride};
};

TEST_F(DifferenceTapTest, ConstructedState)
{
    DifferenceTap fresh;
    EXPECT_EQ(fresh.heldCopy(), nullptr);
    EXPECT_EQ(fresh.scratchPool(), nullptr);
    EXPECT_EQ(fresh.frameLength(), 0);
    EXPECT_TRUE(fresh.enabled());
    EXPECT_EQ(fresh.fftOrder(), 13);
}

TEST_F(DifferenceTapTest, NoCopyWithoutStageFlagOrWhenDisabled)
{
    for (bool flag : {false, true}) {
        tap.setBlock(pool, kFrame, 2, !flag);  // (false, enabled) and (true, disabled)
        tap.saveInput(input.get(), flag);
        EXPECT_EQ(tap.heldCopy(), nullptr);
        memcpy(output.get(), other.get(), sizeof(float) * output.size());
        tap.applyDifference(output.get(), 1.0f);
        for (size_t i = 0; i < output.size(); ++i) ASSERT_EQ(output[i], other[i]);
        EXPECT_EQ(inUse(), 0);
    }
}

TEST_F(DifferenceTapTest, OutputBecomesWhatTheStageRemoved)
{
    tap.saveInput(input.get(), true);
    ASSERT_NE(tap.heldCopy(), nullptr);
    EXPECT_EQ(inUse(), 1);
    // A stage that passes its input unchanged: the difference is silence.
    memcpy(output.get(), input.get(), sizeof(float) * output.size());
    tap.applyDifference(output.get(), 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrame; ++i) ASSERT_EQ(output[c * kStride + i], 0.0f);
    EXPECT_EQ(tap.heldCopy(), nullptr);
    EXPECT_EQ(inUse(), 0);

    // Another gain: output = copy * gain - output.
    tap.saveInput(input.get(), true);
    memcpy(output.get(), other.get(), sizeof(float) * output.size());
    tap.applyDifference(output.get(), 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_EQ(output[c * kStride + i], input[c * kStride + i] * 0.5f - other[c * kStride + i]);
    // The margin after the frame is not touched.
    EXPECT_EQ(output[kFrame], other[kFrame]);
}

TEST_F(DifferenceTapTest, SecondSaveKeepsTheFirstCopy)
{
    tap.saveInput(input.get(), true);
    const float* first = tap.heldCopy();
    tap.saveInput(other.get(), true);
    EXPECT_EQ(tap.heldCopy(), first);
    EXPECT_EQ(inUse(), 1);
    memcpy(output.get(), input.get(), sizeof(float) * output.size());
    tap.applyDifference(output.get(), 1.0f);
    for (int i = 0; i < kFrame; ++i) ASSERT_EQ(output[i], 0.0f);
}

TEST_F(DifferenceTapTest, OneChannel)
{
    tap.setBlock(pool, kFrame, 1, true);
    tap.saveInput(input.get(), true);
    EXPECT_EQ(tap.heldCopy()[kStride], -1.0f);  // the pool's initial contents: channel 1 not copied
    memcpy(output.get(), other.get(), sizeof(float) * output.size());
    tap.applyDifference(output.get(), 1.0f);
    for (int i = 0; i < kFrame; ++i) {
        ASSERT_EQ(output[i], input[i] - other[i]);
        ASSERT_EQ(output[kStride + i], other[kStride + i]);
    }
}

TEST_F(DifferenceTapTest, ExhaustedPoolLeavesTheOutput)
{
    for (int i = 0; i < max_ss; ++i) ASSERT_NE(claim_ss(pool), nullptr);
    const int32_t count = lastMessageCount;
    tap.saveInput(input.get(), true);
    EXPECT_EQ(tap.heldCopy(), nullptr);
    EXPECT_STREQ(lastMessage, "claim_ss: result != NULL");
    EXPECT_GT(lastMessageCount, count);
    memcpy(output.get(), other.get(), sizeof(float) * output.size());
    tap.applyDifference(output.get(), 1.0f);
    for (size_t i = 0; i < output.size(); ++i) ASSERT_EQ(output[i], other[i]);
    pool->reset();
}

// A stage that saved its input but never formed the difference: the lane
// gives the copy back before the per-block reset, so the next block neither
// keeps the stale copy nor shares its buffer with another module.
TEST_F(DifferenceTapTest, HeldCopyDoesNotOutliveItsBlock)
{
    tap.saveInput(other.get(), true);  // block 1: no applyDifference follows
    ASSERT_NE(tap.heldCopy(), nullptr);

    const int32_t count = lastMessageCount;
    tap.releaseHeldCopy();  // the lane, before the reset
    EXPECT_EQ(tap.heldCopy(), nullptr);
    EXPECT_EQ(inUse(), 0);
    pool->reset();

    // Block 2: another module takes the first buffer and writes into it.
    float* borrowed = claim_ss(pool);
    ASSERT_NE(borrowed, nullptr);
    for (int i = 0; i < 2 * kStride; ++i) borrowed[i] = 12345.0f;
    tap.saveInput(input.get(), true);
    ASSERT_NE(tap.heldCopy(), nullptr);
    EXPECT_NE(tap.heldCopy(), borrowed);
    memcpy(output.get(), input.get(), sizeof(float) * output.size());
    tap.applyDifference(output.get(), 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kFrame; ++i)
            ASSERT_EQ(output[c * kStride + i], 0.0f) << "channel " << c << " sample " << i;
    EXPECT_TRUE(pool->ss_inuse[0]);  // the other module's buffer stays lent
    release_ss(pool, borrowed);
    EXPECT_EQ(lastMessageCount, count);  // no misuse reported on the way
    EXPECT_EQ(inUse(), 0);

    tap.releaseHeldCopy();  // nothing held: no change
    EXPECT_EQ(lastMessageCount, count);
}

TEST_F(DifferenceTapTest, DestructorGivesTheCopyBack)
{
    DifferenceTap* owned = new DifferenceTap;
    owned->setBlock(pool, kFrame, 2, true);
    owned->saveInput(input.get(), true);
    EXPECT_EQ(inUse(), 1);
    delete owned;
    EXPECT_EQ(inUse(), 0);
}

}  // namespace

}  // namespace velorin
