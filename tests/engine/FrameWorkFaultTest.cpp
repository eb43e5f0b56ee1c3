// Failure paths of the frame path: lanes whose block throws, the tables
// lock after a timed-out wait, the collect mutex held elsewhere and lane
// count switches between inline operation and lanes with blocks in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FrameWorkTestSupport.h"
#include "core/AssertLog.h"
#include "dsp/AnalysisTables.h"
#include "engine/ProcessingThread.h"

namespace velorin {

using namespace frametest;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int semValue(sem_t* sem)
{
    int value = -1;
    sem_getvalue(sem, &value);
    return value;
}

// Waits until every threaded block handed over has been collected.
void waitForCollection(FrameWork* fw)
{
    while (fw->threadedBlocksCollected.load() < fw->threadedBlocksHanded) usleep(1000);
}

// Frames t in [first, last) whose output differs from the input delayed.
std::vector<int64_t> mismatches(const std::vector<float>& out, int64_t first, int64_t last, int32_t delay)
{
    std::vector<int64_t> bad;
    for (int64_t t = first; t < last; ++t) {
        for (int c = 0; c < 2; ++c) {
            if (std::fabs(out[2 * t + c] - inputSample(t - delay, c)) > 0.01f) {
                bad.push_back(t);
                break;
            }
        }
    }
    return bad;
}

// The probe throws at the chosen point for the chosen lane, `remaining` times.
struct FailurePlan {
    std::atomic<int32_t> lane{-1};
    std::atomic<int32_t> point{0};
    std::atomic<int32_t> remaining{0};
    std::atomic<int32_t> thrown{0};
};
FailurePlan plan;

void failingProbe(ProcessingThread* lane, int32_t point)
{
    if (lane->lane != plan.lane.load() || point != plan.point.load()) return;
    if (plan.remaining.fetch_sub(1) <= 0) return;
    plan.thrown.fetch_add(1);
    throw std::runtime_error("block failed");
}

class ProbeGuard {
public:
    ProbeGuard(int32_t lane, int32_t point, int32_t times)
    {
        plan.lane = lane;
        plan.point = point;
        plan.remaining = times;
        plan.thrown = 0;
        ProcessingThread::blockProbe = failingProbe;
    }
    ~ProbeGuard() { ProcessingThread::blockProbe = nullptr; }
};

}  // namespace

class LaneFailureTest : public ::testing::TestWithParam<int32_t> {};

// Point 1: the block fails before its input is released; point 2: after
// the main chain, before the lane took `collected`.
TEST_P(LaneFailureTest, FailedBlockIsReleasedAndTheLaneRunsAgain)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 3);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    Watchdog watchdog(60.0, "failing lane");
    std::vector<float> out;
    path.run(10 * 2048, &out);

    ProcessingThread* lane1 = fw->lanes[1];
    const int32_t countBefore = lastMessageCount;
    {
        ProbeGuard guard(1, GetParam(), 1);
        path.run(40 * 2048, &out);
        EXPECT_EQ(plan.thrown.load(), 1);
    }
    // Announced (fewer than ten failures), with the lane's name.
    EXPECT_EQ(lastMessageCount, countBefore + 1);
    EXPECT_STREQ(lastMessage, "ProcessingThread<Normal>[1]");
    EXPECT_EQ(lane1->exceptionCount, 1);
    EXPECT_FALSE(lane1->restartPending.load());
    EXPECT_FALSE(lane1->blockFailed.load());

    // The failed block's two hops are lost; everything else is the input.
    const std::vector<int64_t> bad = mismatches(out, 0, path.next, latencyOf(params, 3));
    ASSERT_FALSE(bad.empty());
    EXPECT_LE(bad.back() - bad.front(), 4096) << bad.front() << " .. " << bad.back();

    // At rest every lane's counts are back at their starting values.
    waitForCollection(fw);
    for (int32_t i = 0; i < 3; ++i) {
        ProcessingThread* lane = fw->lanes[i];
        while (lane->busy.load() || lane->blockPending.load()) usleep(1000);
        EXPECT_EQ(semValue(&lane->inputFree), 1) << "lane " << i;
        EXPECT_EQ(semValue(&lane->collected), 1) << "lane " << i;
        EXPECT_EQ(semValue(&lane->tablesLock), 1) << "lane " << i;
        EXPECT_EQ(semValue(&lane->blockReady), 0) << "lane " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, LaneFailureTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return info.param == 1 ? std::string("BeforeInputRelease")
                                                    : std::string("AfterMainChain");
                         });

TEST(FrameWorkFaults, TenthQuickFailureIsNotAnnounced)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 1);
    ASSERT_TRUE(path.framework && path.chain);
    Watchdog watchdog(60.0, "repeated failures");
    path.run(4 * 2048, nullptr);
    const int32_t countBefore = lastMessageCount;
    {
        ProbeGuard guard(0, 1, 10);
        path.run(14 * 2048, nullptr);
        EXPECT_EQ(plan.thrown.load(), 10);
    }
    EXPECT_EQ(path.framework->lanes[0]->exceptionCount, 10);
    EXPECT_EQ(lastMessageCount, countBefore + 9);
}

TEST(FrameWorkFaults, InlineBlockThatThrowsLetsProcessingGoOn)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 0);
    ASSERT_TRUE(path.framework && path.chain);
    std::vector<float> out;
    path.run(6 * 2048, &out);
    {
        ProbeGuard guard(0, 1, 1);
        EXPECT_NO_THROW(path.run(10 * 2048, &out));
        EXPECT_EQ(plan.thrown.load(), 1);
    }
    EXPECT_EQ(path.framework->lanes[0]->exceptionCount, 1);
    const std::vector<int64_t> bad = mismatches(out, 0, path.next, latencyOf(params, 0));
    ASSERT_FALSE(bad.empty());
    EXPECT_LE(bad.back() - bad.front(), 4096);
    EXPECT_LT(bad.back(), path.next - 4 * 2048);
}

TEST(FrameWorkFaults, TablesLockIsPostedOnlyWhenTaken)
{
    // The lane rebuilds its tables for a new FFT order while the lock is
    // held elsewhere: the rebuild and the collect step both time out and
    // must not add a count.
    BlockParameters params = unityGeometry();
    FramePath path(params, 1);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    Watchdog watchdog(60.0, "tables lock");
    path.run(4 * 2048, nullptr);
    ProcessingThread* lane = fw->lanes[0];
    // The collect step holds the lock while it takes a block: the count is
    // read once every block handed over is collected.
    waitForCollection(fw);
    for (int i = 0; i < 2000 && semValue(&lane->tablesLock) != 1; ++i) usleep(1000);
    ASSERT_EQ(semValue(&lane->tablesLock), 1);

    BlockParameters smaller = params;
    smaller.fftOrder = 11;
    smaller.ioLength = smaller.decimatedLength = smaller.processingLength = 2048;
    smaller.ioOverlap = smaller.decimatedOverlap = smaller.processingOverlap = 1024;
    fw->blockParams = smaller;
    path.run(2048, nullptr);  // the last block of the old geometry
    sem_wait(&lane->tablesLock);
    const auto start = Clock::now();
    path.run(1024, nullptr);  // the first of the new one: waits on the lock
    EXPECT_GT(secondsSince(start), 0.9);
    EXPECT_EQ(lane->ioSpec->fftOrder, 11);
    EXPECT_EQ(lane->ioSpec->frameLength, 2048);
    EXPECT_EQ(semValue(&lane->tablesLock), 0);
    sem_post(&lane->tablesLock);

    // Unchanged geometry from here on: nothing waits, the count stays 1.
    const auto later = Clock::now();
    path.run(10 * 1024, nullptr);
    EXPECT_LT(secondsSince(later), 0.9);
    waitForCollection(fw);
    usleep(20000);
    EXPECT_EQ(semValue(&lane->tablesLock), 1);
}

TEST(FrameWorkFaults, CollectMutexHeldBrieflyIsTakenWhenReleased)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 1);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    Watchdog watchdog(60.0, "collect mutex");
    std::vector<float> out;
    path.run(2047, &out);

    std::atomic<bool> locked{false};
    std::atomic<bool> releasing{false};
    std::thread holder([&] {
        pthread_mutex_lock(&fw->collectMutex);
        locked = true;
        usleep(200000);
        releasing = true;
        pthread_mutex_unlock(&fw->collectMutex);
    });
    while (!locked.load()) usleep(100);
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    path.run(1, &out);  // hands over and waits until the block is collected
    // The block is collected only once the holder lets the mutex go (told
    // by the holder itself, so that a busy machine's late start of the
    // clock above cannot shorten the wait it measures).
    const bool collectedAfterRelease = releasing.load();
    const double waited = secondsSince(start);
    const std::string messages = testing::internal::GetCapturedStderr();
    holder.join();
    EXPECT_TRUE(collectedAfterRelease);
    EXPECT_LT(waited, 0.8);
    EXPECT_EQ(messages.find("FrameWork::CollectThread timed out"), std::string::npos) << messages;
}

TEST(FrameWorkFaults, CollectMutexHeldTooLongTimesOutAndStaysWithItsHolder)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 1);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    Watchdog watchdog(60.0, "collect mutex time-out");
    std::vector<float> out;
    path.run(2047, &out);

    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    std::atomic<int> unlockResult{-1};
    std::thread holder([&] {
        pthread_mutex_lock(&fw->collectMutex);
        locked = true;
        while (!release.load()) usleep(1000);
        unlockResult = pthread_mutex_unlock(&fw->collectMutex);
    });
    while (!locked.load()) usleep(100);
    testing::internal::CaptureStderr();
    const auto start = Clock::now();
    path.run(1, &out);
    const double waited = secondsSince(start);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_GT(waited, 0.9);
    EXPECT_LT(waited, 3.0);
    EXPECT_NE(messages.find("FrameWork::CollectThread timed out\n"), std::string::npos);
    // Collected without the mutex: the holder still has it.
    EXPECT_NE(pthread_mutex_trylock(&fw->collectMutex), 0);
    release = true;
    holder.join();
    EXPECT_EQ(unlockResult.load(), 0);

    // Later blocks take the mutex at once, and the output is the input.
    const auto later = Clock::now();
    path.run(10 * 2048, &out);
    EXPECT_LT(secondsSince(later), 0.9);
    EXPECT_LT(maxDelayError(out, 0, 2048 + 4096, path.next, latencyOf(params, 1)), 0.01);
}

TEST(FrameWorkFaults, SwitchingBetweenInlineAndLanesWithBlocksInFlight)
{
    const BlockParameters params = unityGeometry();
    FramePath path(params, 3);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    Watchdog watchdog(60.0, "lane count switches");
    std::vector<float> out;

    // Phases: lane count, hops. Each switch happens at an arbitrary frame,
    // with the previous lanes' blocks still in flight.
    struct Phase {
        int32_t lanes;
        int64_t frames;
    };
    const Phase phases[] = {{3, 20 * 2048 + 300},  {0, 20 * 2048 + 1000}, {3, 20 * 2048 + 77},
                            {1, 20 * 2048 + 1500}, {0, 20 * 2048 + 10},   {7, 30 * 2048 + 900},
                            {0, 20 * 2048 + 2000}, {2, 20 * 2048}};
    int64_t start = 0;
    int32_t previous = -1;
    for (const Phase& phase : phases) {
        fw->laneCount = phase.lanes;
        path.run(phase.frames, &out);
        // Once the new rotation has settled, the output is the input with
        // the new latency.
        const int32_t delay = latencyOf(params, phase.lanes);
        const int64_t settled = start + 2048 * (std::max({phase.lanes, previous, 1}) + 3) + delay;
        EXPECT_LT(maxDelayError(out, 0, settled, start + phase.frames, delay), 0.01)
            << "lanes " << phase.lanes << " after " << previous;
        start += phase.frames;
        previous = phase.lanes;
    }

    // From lanes to inline the blocks are collected in order: every output
    // frame around the switch is the input at the old or at the new latency.
    {
        FramePath again(params, 3);
        ASSERT_TRUE(again.framework && again.chain);
        std::vector<float> o;
        again.run(12 * 2048 + 700, &o);
        again.framework->laneCount = 0;
        again.run(12 * 2048, &o);
        const int32_t oldDelay = latencyOf(params, 3);
        const int32_t newDelay = latencyOf(params, 0);
        bool switched = false;
        for (int64_t t = oldDelay + 4096; t < again.next; ++t) {
            const bool asOld = std::fabs(o[2 * t] - inputSample(t - oldDelay, 0)) < 0.01f;
            const bool asNew = std::fabs(o[2 * t] - inputSample(t - newDelay, 0)) < 0.01f;
            ASSERT_TRUE(switched ? asNew : (asOld || asNew)) << "frame " << t;
            if (!asOld && asNew) switched = true;
        }
        EXPECT_TRUE(switched);
    }

    // Lane 0 back at its threaded starting counts after the last switch.
    waitForCollection(fw);
    ProcessingThread* lane0 = fw->lanes[0];
    while (lane0->busy.load() || lane0->blockPending.load()) usleep(1000);
    EXPECT_EQ(semValue(&lane0->inputFree), 1);
    EXPECT_EQ(semValue(&lane0->collected), 1);
    EXPECT_EQ(semValue(&lane0->tablesLock), 1);
}

namespace {

std::atomic<bool> holdLaneZero{false};
std::atomic<bool> laneZeroHeld{false};

void holdingProbe(ProcessingThread* lane, int32_t point)
{
    if (lane->lane != 0 || point != 0 || !holdLaneZero.load()) return;
    laneZeroHeld = true;
    while (holdLaneZero.load()) usleep(500);
}

}  // namespace

TEST(FrameWorkFaults, LaneCountChangedWhileLaneZeroStartsItsBlock)
{
    // The count changes after the framework handed lane 0 a block of the old
    // rotation but before lane 0's thread got to it: the collect step must
    // still take the blocks in the order they were handed out.
    const BlockParameters params = unityGeometry();
    const int32_t hop = 2048;
    FramePath path(params, 3);
    ASSERT_TRUE(path.framework && path.chain);
    FrameWork* fw = path.framework;
    Watchdog watchdog(60.0, "lane count change at lane 0");
    path.run(9 * hop, nullptr);
    ASSERT_EQ(fw->currentLane, 0);

    holdLaneZero = true;
    laneZeroHeld = false;
    ProcessingThread::blockStartProbe = holdingProbe;
    path.run(hop, nullptr);  // block 9 goes to lane 0, which waits in the probe
    while (!laneZeroHeld.load()) usleep(500);
    fw->laneCount = 5;
    holdLaneZero = false;
    path.run(30 * hop, nullptr);
    ProcessingThread::blockStartProbe = nullptr;
    waitForCollection(fw);

    // Ring 3 holds every finished frame in stream order: absolute position
    // p carries input frame p - overlap.
    const int64_t blocks = fw->threadedBlocksHanded;
    ASSERT_EQ(blocks, 40);
    const int64_t finished = blocks * hop;
    ASSERT_LT(finished, kRingFrames);
    for (int64_t p = 2 * hop; p < finished; ++p) {
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR(fw->outputRings[3][2 * p + c], inputSample(p - params.ioOverlap, c), 0.01)
                << "frame " << p << " block " << p / hop;
    }
}

}  // namespace velorin
