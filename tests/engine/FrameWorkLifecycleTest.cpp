// Start and stop of the frame path: threads, stop times and teardown order.
#include <gtest/gtest.h>

#include <chrono>
#include <malloc.h>
#include <memory>
#include <unistd.h>

#include "FrameWorkTestSupport.h"
#include "chain/ChainInstance.h"
#include "engine/ProcessingThread.h"
#include "support/TestSupport.h"

namespace velorin {

using namespace frametest;

namespace {

using Clock = std::chrono::steady_clock;

// VELORIN_LIFECYCLE_ROUNDS overrides the count (for leak-checker runs).
const int kRounds = [] {
    const char* text = getenv("VELORIN_LIFECYCLE_ROUNDS");
    return text ? atoi(text) : 100;
}();

}  // namespace

TEST(FrameWorkLifecycle, SevenLanesStartAndStopAHundredTimes)
{
    const BlockParameters params = unityGeometry();
    ensureFftSpecs();
    // Each round builds and frees some 90 MB; kept in the heap instead of
    // going back to the kernel, the rounds don't spend their time in page
    // faults.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    Watchdog watchdog(240.0, "start and stop loop");
    const int before = threadCount();
    double slowestStop = 0.0;
    for (int round = 0; round < kRounds; ++round) {
        auto path = std::make_unique<FramePath>(params, 7);
        ASSERT_TRUE(path->framework && path->chain);
        // Seven hops reach every lane; the last ones are still in flight.
        path->run(7 * 2048 + 5, nullptr);
        for (int32_t lane = 0; lane < kMaxLanes; ++lane)
            ASSERT_NE(path->framework->lanes[lane], nullptr) << lane;
        // Every lane and the collect thread (and the chain workers of the
        // lanes that have started a block).
        ASSERT_GE(threadCount(), before + kMaxLanes + 1);

        const auto start = Clock::now();
        stopFramePath(path->framework);
        slowestStop = std::max(slowestStop, std::chrono::duration<double>(Clock::now() - start).count());
        EXPECT_TRUE(path->framework->frameworkStop.load());
        for (ProcessingThread* lane : path->framework->lanes) ASSERT_EQ(lane->handle.load(), pthread_t{0});
        EXPECT_EQ(path->framework->collectThread.handle.load(), pthread_t{0});
        path.reset();
        ASSERT_TRUE(threadCountSettlesAt(before)) << "round " << round << ": " << threadCount() << " threads";
    }
    EXPECT_LT(slowestStop, 1.0);
}

TEST(FrameWorkLifecycle, StopWithBlocksInFlightAndFramesAfterwards)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 4);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    path.run(9 * 2048 + 100, nullptr);
    stopFramePath(fw);
    EXPECT_TRUE(fw->stopped);
    for (ProcessingThread* lane : fw->lanes) {
        if (!lane) continue;
        EXPECT_FALSE(lane->busy.load());
        EXPECT_FALSE(lane->blockPending.load());
    }

    // After the stop the frame comes back untouched and nothing is handed over.
    const int32_t handOvers = fw->handOverCount;
    const float zero[2] = {0.0f, 0.0f};
    for (int i = 0; i < 3 * 2048; ++i) {
        float frame[2] = {1.5f, -2.5f};
        fw->processFrame(frame, zero);
        ASSERT_EQ(frame[0], 1.5f);
        ASSERT_EQ(frame[1], -2.5f);
    }
    EXPECT_EQ(fw->handOverCount, handOvers);
    // Stopping again does nothing; the teardown sees it stopped.
    stopFramePath(fw);
}

TEST(FrameWorkLifecycle, LaterLanesBuildTheirChainRecordsOnTheirFirstBlock)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 3);
    ASSERT_TRUE(path.framework && path.chain);
    EXPECT_NE(path.chain->instance(0), nullptr);
    EXPECT_EQ(path.chain->instance(1), nullptr);
    EXPECT_EQ(path.chain->instance(2), nullptr);
    path.run(8 * 2048, nullptr);
    // Read once every block has been collected (which orders the lanes'
    // writes before these reads).
    while (path.framework->threadedBlocksCollected.load() < path.framework->threadedBlocksHanded)
        usleep(1000);
    EXPECT_NE(path.chain->instance(1), nullptr);
    EXPECT_NE(path.chain->instance(2), nullptr);
    EXPECT_EQ(path.chain->instance(3), nullptr);
    // The lane writes its block record and pool into its chain record.
    EXPECT_EQ(path.chain->instance(1)->scratchPool, path.framework->lanes[1]->scratchPool);
    EXPECT_EQ(path.chain->instance(1)->blockInfo, path.framework->lanes[1]->processingSpec);
    EXPECT_EQ(path.chain->instance(1)->length, 4096);
}

TEST(FrameWorkLifecycle, NoBlockIsHandedOverBeforeTheChainExists)
{
    ensureFftSpecs();
    AffinitySetting all;
    all.cpu = kAffinityAllCpus;
    FrameWork* fw = createFrameWork(&all);
    ASSERT_NE(fw, nullptr);
    fw->outputGain = 1.0f;
    Watchdog watchdog(30.0, "framework without chain");
    const float zero[2] = {0.0f, 0.0f};
    for (int i = 0; i < 3 * 8192; ++i) {
        float frame[2] = {1.0f, 1.0f};
        fw->processFrame(frame, zero);
        ASSERT_EQ(frame[0], 0.0f);
    }
    EXPECT_EQ(fw->handOverCount, 0);
    EXPECT_FALSE(fw->lanes[0]->blockPending.load());
    destroyFrameWork(fw);
}

}  // namespace velorin
