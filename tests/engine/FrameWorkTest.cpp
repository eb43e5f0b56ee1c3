#include <gtest/gtest.h>

#include <bit>

#include <cmath>
#include <cstring>
#include <vector>

#include "FrameWorkTestSupport.h"
#include "dsp/RateConverter.h"
#include "engine/ProcessingThread.h"

namespace velorin {

using namespace frametest;

namespace {

// Sines well inside the band the decimation keeps (below 0.4875 x 44.1 kHz).
float bandLimitedSample(int64_t t, int channel)
{
    if (t < 0) return 0.0f;
    const double x = static_cast<double>(t) / 176400.0;
    const double a = channel ? 5000.0 * std::sin(2.0 * M_PI * 997.0 * x + 0.4)
                             : 6000.0 * std::sin(2.0 * M_PI * 440.0 * x);
    const double b = channel ? 3000.0 * std::sin(2.0 * M_PI * 12345.0 * x)
                             : 2500.0 * std::sin(2.0 * M_PI * 7001.0 * x + 1.0);
    return static_cast<float>(a + b);
}

}  // namespace

TEST(FrameWork, FirstBlockGoesOverOnTheHopthCallWithDefaults)
{
    FramePath path(BlockParameters(), 1);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    EXPECT_EQ(fw->blockParams.ioLength - fw->blockParams.ioOverlap, 8192);

    path.run(8191, nullptr);
    EXPECT_EQ(fw->handOverCount, 0);
    EXPECT_EQ(fw->framesSinceBlock, 8191);
    EXPECT_EQ(fw->blockCounter, 0);

    path.run(1, nullptr);
    EXPECT_EQ(fw->handOverCount, 1);
    EXPECT_EQ(fw->framesSinceBlock, 0);
    EXPECT_EQ(fw->blockCounter, 1);
    // The block is the newest 16,384 frames: 8,192 before the first call.
    EXPECT_EQ(fw->blockStartPos, kRingFrames - 8192);
    // One lane: the call returns only after the block was collected.
    EXPECT_EQ(fw->outputWritePos[3], 8192);
    // Read back from the block's first finished frame, one frame taken.
    EXPECT_EQ(fw->outputReadPos[3], 1);
    EXPECT_TRUE(fw->lanes[0]->processed.load());
}

TEST(FrameWork, DefaultGeometryReturnsTheBandLimitedInputDelayed)
{
    // I/O at 176.4 kHz, processing at 44.1 kHz: decimation by 4 on the way
    // in and the power-of-two conversion on the way out.
    const BlockParameters params;
    FramePath path(params, 1);
    ASSERT_TRUE(path.framework && path.chain);
    path.signal = bandLimitedSample;
    std::vector<float> out;
    const int64_t frames = 20 * 8192;
    path.run(frames, &out);

    const int32_t delay = latencyOf(params, 1);
    ASSERT_EQ(delay, 16383);
    // The signal's onset at frame 0 is a step, which no band limit passes
    // unchanged: compared from the first block that starts after it.
    double worst = 0.0;
    for (int64_t t = delay + 16384; t < frames; ++t)
        for (int c = 0; c < 2; ++c)
            worst = std::max(
                worst, std::fabs(static_cast<double>(out[2 * t + c]) - bandLimitedSample(t - delay, c)));
    // Against 8,500 peak: float transforms of 16,384 points.
    EXPECT_LT(worst, 0.05);
}

TEST(FrameWork, UnityGeometryReturnsTheInputDelayed)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 1);
    ASSERT_TRUE(path.framework && path.chain);
    std::vector<float> out;
    path.run(40 * 2048, &out);
    const int32_t delay = latencyOf(params, 1);
    EXPECT_EQ(delay, 4095);
    EXPECT_LT(maxDelayError(out, 0, 0, 40 * 2048, delay), 0.01);
    // Nothing but zeros before the first finished hop.
    for (int64_t t = 0; t < delay; ++t) ASSERT_EQ(out[2 * t], 0.0f) << t;
}

TEST(FrameWork, LaneCountsGiveSampleIdenticalOutput)
{
    // Over 500,000 frames the rings wrap almost three times, with blocks
    // crossing the ring end (175,616 is no multiple of the hop).
    const BlockParameters params = unityGeometry();
    const int64_t frames = 500000;
    const int32_t laneCounts[] = {0, 1, 3, 7};
    std::vector<float> outputs[4];
    for (int i = 0; i < 4; ++i) {
        Watchdog watchdog(120.0, "lane count run");
        FramePath path(params, laneCounts[i]);
        ASSERT_TRUE(path.framework && path.chain);
        path.run(frames, &outputs[i]);
        if (laneCounts[i] >= 1) {
            for (int32_t lane = 0; lane < laneCounts[i]; ++lane)
                EXPECT_NE(path.framework->lanes[lane], nullptr) << lane;
        }
        EXPECT_LT(maxDelayError(outputs[i], 0, 0, frames, latencyOf(params, laneCounts[i])), 0.01)
            << laneCounts[i] << " lanes";
    }
    const int32_t reference = latencyOf(params, 0);
    const int64_t compared = frames - latencyOf(params, 7);
    for (int i = 1; i < 4; ++i) {
        const int32_t delay = latencyOf(params, laneCounts[i]);
        ASSERT_EQ(memcmp(outputs[0].data() + 2 * reference, outputs[i].data() + 2 * delay,
                         sizeof(float) * 2 * static_cast<size_t>(compared)),
                  0)
            << laneCounts[i] << " lanes";
    }
}

TEST(FrameWork, OutputModesAndGain)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 1);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    std::vector<float> out;
    path.run(10 * 2048, &out);

    fw->outputGain = 0.5f;
    out.clear();
    const int64_t start = path.next;
    path.run(4096, &out);
    const int32_t delay = latencyOf(params, 1);
    for (int64_t t = start; t < start + 4096; t += 37)
        EXPECT_NEAR(out[2 * (t - start) + 1], 0.5f * inputSample(t - delay, 1), 0.01);

    fw->outputMode = 1;
    out.clear();
    path.run(3000, &out);
    for (float v : out) ASSERT_EQ(v, 0.0f);

    fw->outputMode = 0;
    out.clear();
    const int64_t start0 = path.next;
    path.run(3000, &out);
    for (int64_t t = start0; t < start0 + 3000; ++t) ASSERT_EQ(out[2 * (t - start0)], inputSample(t, 0));
}

TEST(FrameWork, MonoBlocksLeaveTheSecondChannelAlone)
{
    BlockParameters params = unityGeometry();
    params.channels = 1;
    FramePath path(params, 1);
    ASSERT_TRUE(path.framework && path.chain);
    std::vector<float> out;
    path.run(12 * 2048, &out);
    const int32_t delay = latencyOf(params, 1);
    for (int64_t t = delay; t < 12 * 2048; t += 13) {
        EXPECT_NEAR(out[2 * t], inputSample(t - delay, 0), 0.01);
        // Channel 1 of the frame is neither read nor written.
        EXPECT_EQ(out[2 * t + 1], inputSample(t, 1));
    }
    for (int64_t f = 0; f < kRingFrames; f += 101) ASSERT_EQ(path.framework->outputRings[3][2 * f + 1], 0.0f);
}

TEST(FrameWork, InlineLaneCountNeverWaitsAndStaysOnLaneZero)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 0);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    path.run(20 * 2048, nullptr);
    EXPECT_EQ(fw->currentLane, 0);
    for (int32_t lane = 1; lane < kMaxLanes; ++lane) EXPECT_EQ(fw->lanes[lane], nullptr);
    ProcessingThread* lane0 = fw->lanes[0];
    int value = -1;
    sem_getvalue(&lane0->tablesLock, &value);
    EXPECT_EQ(value, 1);  // posted only when taken
    sem_getvalue(&lane0->done, &value);
    EXPECT_EQ(value, 0);
    sem_getvalue(&lane0->collected, &value);
    EXPECT_EQ(value, 1);
}

TEST(FrameWork, RotationFollowsTheLaneCountAtLaneZero)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 3);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    std::vector<int32_t> order;
    for (int i = 0; i < 6; ++i) {
        order.push_back(fw->currentLane);
        path.run(2048, nullptr);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 0, 1, 2}));
    // A change takes effect when the next block goes to lane 0.
    path.run(2048, nullptr);  // lane 0
    fw->laneCount = 2;
    order.clear();
    for (int i = 0; i < 5; ++i) {
        order.push_back(fw->currentLane);
        path.run(2048, nullptr);
    }
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 0, 1, 0}));
}

// The lane's second-input rows hold the block's newest ioLength frames of
// the second input, split by channel (the first input's rows are the
// chain's to convert in place): first a second input given through the
// per-frame entry (negative zeros among it), then silence through the block
// entry, which has to clear the rows an earlier block filled and keep them
// clear.
TEST(FrameWork, LaneRowsHoldTheBlockOfBothInputs)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 0);  // inline: lane 0 takes every block
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    const int32_t hop = params.ioLength - params.ioOverlap;
    std::vector<float> second;
    auto check = [&](int block) {
        SCOPED_TRACE(testing::Message() << "block " << block);
        const ProcessingThread* lane = fw->lanes[0];
        ASSERT_NE(lane, nullptr);
        const int64_t end = static_cast<int64_t>(second.size() / 2);
        for (int32_t k = 0; k < params.ioLength; ++k) {
            const int64_t t = end - params.ioLength + k;
            for (int c = 0; c < 2; ++c) {
                const float b = t >= 0 ? second[2 * t + c] : 0.0f;
                ASSERT_EQ(std::memcmp(&lane->ioSecondInput[c * kIoBlockStride + k], &b, 4), 0)
                    << "frame " << t;
            }
        }
    };
    for (int64_t t = 0; t < 2 * hop; ++t) {
        float frame[2] = {inputSample(t, 0), inputSample(t, 1)};
        const float extra[2] = {t % 5 == 0 ? -0.0f : static_cast<float>(t % 97) - 40.0f,
                                0.25f * static_cast<float>(t % 13)};
        second.insert(second.end(), extra, extra + 2);
        fw->processFrame(frame, extra);
    }
    check(2);
    auto silentBlocks = [&](int first, int last) {
        for (int block = first; block < last; ++block) {
            std::vector<float> piece;
            for (int64_t t = (block - 1) * static_cast<int64_t>(hop); t < block * static_cast<int64_t>(hop);
                 ++t) {
                piece.push_back(inputSample(t, 0));
                piece.push_back(inputSample(t, 1));
            }
            second.insert(second.end(), piece.size(), 0.0f);
            fw->processFrames(piece.data(), hop);
            check(block);
        }
    };
    silentBlocks(3, 6);
    // Silence for longer than the ring holds (the ring is then no longer
    // written), then the per-frame entry with a second input again, then
    // silence: the lane's rows hold each block's second input throughout.
    const int ringBlocks = kRingFrames / hop + 3;
    silentBlocks(6, 6 + ringBlocks);
    for (int32_t k = 0; k < 2 * kRingFrames; ++k)
        ASSERT_EQ(std::bit_cast<uint32_t>(fw->secondInputRing[k]), 0u) << k;
    int block = 6 + ringBlocks;
    for (int64_t t = (block - 1) * static_cast<int64_t>(hop); t < (block + 1) * static_cast<int64_t>(hop);
         ++t) {
        float frame[2] = {inputSample(t, 0), inputSample(t, 1)};
        const float extra[2] = {0.5f, t % 3 == 0 ? -0.0f : 2.0f};
        second.insert(second.end(), extra, extra + 2);
        fw->processFrame(frame, extra);
    }
    block += 2;
    check(block - 1);
    silentBlocks(block, block + 3);
}

}  // namespace velorin
