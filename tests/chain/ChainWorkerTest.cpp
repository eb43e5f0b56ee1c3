// Lane records and their channel workers: a posted job runs on the lane's
// channel 1 worker while the caller does channel 0, the job-done semaphore
// reports it, a job the worker has not taken runs on the poster, codes
// without work are acknowledged, and a record built by a processing lane
// matches lane 0's.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "ChainTestSupport.h"
#include "chain/ChainChannelThread.h"
#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "core/ChainJobSlot.h"
#include "dsp/DifferenceTap.h"
#include "dsp/Stft4096.h"
#include "engine/ChainConstruction.h"
#include "fm/StereoEncoder.h"
#include "fm/StereoEncoderState.h"

namespace velorin {

namespace {

using namespace std::chrono_literals;

struct JobRecord {
    std::atomic<pthread_t> thread{0};
    std::atomic<int> channel{-1};
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
};
JobRecord record;

// Holds the worker until the caller has done its share, so both run at once.
void recordingJob(ChainInstance& instance, int32_t channel)
{
    record.thread = pthread_self();
    record.channel = channel;
    while (!record.release.load()) std::this_thread::sleep_for(1ms);
    record.runs.fetch_add(1);
    (void)instance;
}

// Records where it ran, without waiting.
JobRecord quickRecord;
void quickJob(ChainInstance& instance, int32_t channel)
{
    quickRecord.thread = pthread_self();
    quickRecord.channel = channel;
    quickRecord.runs.fetch_add(1);
    (void)instance;
}

const ChainJob kTestJobs[] = {
    {77, "test job", recordingJob},
    {78, "no work", nullptr},
    {79, "quick job", quickJob},
};

class ChainWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        record.thread = 0;
        record.channel = -1;
        record.runs = 0;
        record.release = false;
        quickRecord.thread = 0;
        quickRecord.channel = -1;
        quickRecord.runs = 0;
        for (int i = 0; i < 14; ++i) affinity[i].cpu = kAffinityAllCpus;
        chain = createProcessingChain(affinity, false, settings.get(), nullptr);
        ASSERT_NE(chain, nullptr);
        ASSERT_NE(chain->instance(0), nullptr);
    }
    void TearDown() override { destroyProcessingChain(chain); }

    TestSettings settings;
    AffinitySetting affinity[25];
    ProcessingChain* chain = nullptr;
};

TEST_F(ChainWorker, ChannelOneRunsOnTheWorkerWhileTheCallerDoesChannelZero)
{
    chain->jobTable = kTestJobs;
    chain->jobTableSize = 2;
    ChainInstance* lane0 = chain->instance(0);
    ChainJobSlot* slot = &lane0->jobs[1];
    lane0->updateAffinity();  // all CPUs: nothing to apply, nothing to break

    postChainJob(slot, 77);
    // The caller's channel 0 share runs while the worker is inside its job.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (record.thread.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_NE(record.thread.load(), 0u) << "the worker never started the job";
    EXPECT_FALSE(pthread_equal(record.thread.load(), pthread_self()));
    EXPECT_TRUE(pthread_equal(record.thread.load(), lane0->workers[1]->handle.load()));
    EXPECT_EQ(record.channel.load(), 1);
    EXPECT_STREQ(lane0->workers[1]->namePtr.load(), "test job");
    EXPECT_EQ(sem_trywait(&slot->jobDone), -1) << "job reported done before it ended";

    record.release = true;
    ASSERT_TRUE(finishesWithin(5s, [slot] { waitChainJob(slot); }));
    EXPECT_EQ(record.runs.load(), 1);

    // Codes without work, in the table or not, are acknowledged.
    for (int code : {78, 43, 5000}) {
        postChainJob(slot, code);
        ASSERT_TRUE(finishesWithin(5s, [slot] { waitChainJob(slot); })) << code;
    }
    EXPECT_EQ(record.runs.load(), 1);
}

// The skip-wait byte: clear, the poster waits until the worker's job is
// done; set, it goes on while the worker still runs. Starting the worker
// clears the whole slot, the byte included.
TEST_F(ChainWorker, TheSkipWaitByteDecidesWhetherThePosterWaitsAndStartClearsIt)
{
    chain->jobTable = kTestJobs;
    chain->jobTableSize = 2;
    ChainInstance* lane0 = chain->instance(0);
    ChainJobSlot* slot = &lane0->jobs[1];
    EXPECT_FALSE(slot->skipWait);

    // Clear: the wait lasts as long as the job.
    postChainJob(slot, 77);
    auto waiter = std::async(std::launch::async, [slot] { waitChainJob(slot); });
    EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout) << "returned before the job was done";
    record.release = true;
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(record.runs.load(), 1);

    // Set: the wait returns while the worker still holds the job.
    record.release = false;
    slot->skipWait = true;
    postChainJob(slot, 77);
    ASSERT_TRUE(finishesWithin(5s, [slot] { waitChainJob(slot); }));
    EXPECT_EQ(record.runs.load(), 1);
    record.release = true;
    ASSERT_TRUE(finishesWithin(5s, [slot] { semWaitReporting(&slot->jobDone); }));
    EXPECT_EQ(record.runs.load(), 2);

    // The worker ends (as at teardown) and starts again on a slot left dirty.
    ChainChannelThread* worker = lane0->workers[1].get();
    chain->stopping = true;
    sem_post(&slot->jobPosted);
    ASSERT_TRUE(finishesWithin(5s, [slot] { semWaitReporting(&slot->jobDone); }));
    worker->stop();
    chain->stopping = false;
    slot->jobCode = 99;
    slot->inlineShare = true;
    sem_post(&slot->jobPosted);
    sem_post(&slot->jobDone);
    worker->start();
    EXPECT_FALSE(slot->skipWait);
    EXPECT_EQ(slot->jobCode, 0);
    EXPECT_FALSE(slot->inlineShare);
    EXPECT_EQ(sem_trywait(&slot->jobDone), -1) << "a stale report survived the start";
    EXPECT_EQ(slot->worker, worker);
    // The restarted worker serves the slot, and the poster waits again.
    record.release = false;
    postChainJob(slot, 77);
    auto again = std::async(std::launch::async, [slot] { waitChainJob(slot); });
    EXPECT_EQ(again.wait_for(100ms), std::future_status::timeout);
    record.release = true;
    ASSERT_EQ(again.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(record.runs.load(), 3);
}

// A job the worker has not taken by the time the poster waits (here the
// worker is still inside an earlier job) runs on the poster, once; the
// worker passes it by when it comes back, and takes the next one again.
TEST_F(ChainWorker, AJobTheWorkerHasNotTakenRunsOnThePosterOnce)
{
    chain->jobTable = kTestJobs;
    chain->jobTableSize = 3;
    ChainInstance* lane0 = chain->instance(0);
    ChainJobSlot* slot = &lane0->jobs[1];
    lane0->shareJobsOnLane(false);  // as a lane sets it before each block

    // The worker takes a job that holds it.
    slot->skipWait = true;
    postChainJob(slot, 77);
    waitChainJob(slot);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (record.thread.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_NE(record.thread.load(), 0u) << "the worker never started the job";
    slot->skipWait = false;

    // The next job cannot reach the worker: the poster runs it, for channel 1.
    postChainJob(slot, 79);
    std::atomic<pthread_t> poster{0};
    ASSERT_TRUE(finishesWithin(5s, [slot, &poster] {
        poster = pthread_self();
        waitChainJob(slot);
    }));
    EXPECT_EQ(quickRecord.runs.load(), 1);
    EXPECT_TRUE(pthread_equal(quickRecord.thread.load(), poster.load()));
    EXPECT_EQ(quickRecord.channel.load(), 1);

    // The worker ends its job, reports it and passes the one the poster ran.
    record.release = true;
    ASSERT_TRUE(finishesWithin(5s, [slot] { semWaitReporting(&slot->jobDone); }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(quickRecord.runs.load(), 1) << "a job ran twice";
    EXPECT_EQ(sem_trywait(&slot->jobDone), -1) << "a report for a job the worker did not run";

    // A job the worker takes first is still the worker's, and is waited for.
    record.thread = 0;
    record.release = false;
    postChainJob(slot, 77);
    while (record.thread.load() == 0 && std::chrono::steady_clock::now() < deadline + 5s)
        std::this_thread::sleep_for(1ms);
    ASSERT_NE(record.thread.load(), 0u);
    EXPECT_TRUE(pthread_equal(record.thread.load(), lane0->workers[1]->handle.load()));
    auto waiter = std::async(std::launch::async, [slot] { waitChainJob(slot); });
    EXPECT_EQ(waiter.wait_for(100ms), std::future_status::timeout)
        << "returned before the worker's job was done";
    record.release = true;
    ASSERT_EQ(waiter.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(record.runs.load(), 2);
    EXPECT_EQ(quickRecord.runs.load(), 1);
}

TEST_F(ChainWorker, EveryChainJobCodeIsAcknowledgedOnce)
{
    ChainJobSlot* slot = &chain->instance(0)->jobs[1];
    for (int32_t i = 0; i < kChainJobCount; ++i) {
        postChainJob(slot, kChainJobs[i].code);
        ASSERT_TRUE(finishesWithin(5s, [slot] { waitChainJob(slot); })) << kChainJobs[i].code;
        EXPECT_NE(sem_trywait(&slot->jobDone), 0) << "more than one report for " << kChainJobs[i].code;
    }
    // Each code has one entry.
    for (int32_t i = 0; i < kChainJobCount; ++i)
        EXPECT_EQ(findChainJob(kChainJobs, kChainJobCount, kChainJobs[i].code), &kChainJobs[i]);
    EXPECT_EQ(findChainJob(kChainJobs, kChainJobCount, 43), nullptr);
}

// A record that a processing lane builds on its first block is the same as
// lane 0's: both workers named for the lane, only channel 1 started, the
// placements taken from entries 2L and 2L + 1, the buffers and the bank set.
TEST_F(ChainWorker, ALaneBuiltLaterMatchesLaneZero)
{
    EXPECT_EQ(chain->instance(3), nullptr);
    chain->lanes[3] = ChainInstance::create(chain, 3);
    ASSERT_NE(chain->instance(3), nullptr);

    for (int lane : {0, 3}) {
        ChainInstance* r = chain->instance(lane);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->chain, chain);
        EXPECT_EQ(r->lane, lane);
        for (int c = 0; c < 2; ++c) {
            ASSERT_NE(r->workers[c], nullptr);
            char expected[64];
            snprintf(expected, sizeof expected, "ProcessingChain<Normal>[%d]::Channel[%d]", lane, c);
            EXPECT_STREQ(r->workers[c]->name, expected);
            EXPECT_EQ(r->workers[c]->affinity, &affinity[2 * lane + c]);
            EXPECT_EQ(r->jobs[c].worker, r->workers[c]);
        }
        EXPECT_EQ(r->workers[0]->handle.load(), 0u);
        EXPECT_NE(r->workers[1]->handle.load(), 0u);

        ASSERT_NE(r->blockWork.workBlock, nullptr);
        EXPECT_EQ(r->blockWork.workBlock[0], 0.0f);
        EXPECT_EQ(r->blockWork.workBlock[263199], 0.0f);
        for (const FftWorkMemory* m : {&r->fftWork, &r->fftWork2, &r->bankWork})
            EXPECT_EQ(m->workBlock, nullptr);
        ASSERT_NE(r->commonComp, nullptr);
        EXPECT_EQ(r->commonComp[0], 0.0f);
        EXPECT_EQ(r->commonComp[8446], 0.0f);
        EXPECT_EQ(r->commonComp[8447], 9029.0f);
        ASSERT_NE(r->staticBuffer, nullptr);
        EXPECT_EQ(r->staticBuffer[65535], 0.0f);
        EXPECT_NE(r->difference, nullptr);
        EXPECT_NE(r->fftProcessors[0], nullptr);
        EXPECT_NE(r->fftProcessors[1], nullptr);
        EXPECT_NE(r->blockFftProcessor, nullptr);
        for (EmphasisFilter* f : r->sharedEmphasisFilters) EXPECT_NE(f, nullptr);
        for (EmphasisFilter* f : r->deemphasisFilters) EXPECT_NE(f, nullptr);

        StereoEncoder* encoder = r->laneEncoder;
        ASSERT_NE(encoder, nullptr);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(EncoderState::sharedArrays(*encoder)[k], chain->encoderTables[k]);
        EXPECT_EQ(encoder->fftWorkBuffer(), r->blockWork.fftBuffer);
        EXPECT_EQ(encoder->workBlock(), r->blockWork.workBlock);
        for (Stft4096* filter : EncoderState::filters(*encoder)) {
            ASSERT_NE(filter, nullptr);
            EXPECT_EQ(filter->fftWorkBuffer(), r->bankWork.fftBuffer);
            EXPECT_EQ(filter->upperHz(), 2430.0f);
            EXPECT_EQ(filter->lowerHz(), 0.0f);
        }
        EXPECT_EQ(r->scratchPool, nullptr);
        EXPECT_EQ(r->blockInfo, nullptr);
        EXPECT_EQ(r->snapshot.hearButtons, 1);
    }
    // The same lane-0 pointers at construction.
    EXPECT_EQ(chain->currentClipper, chain->instance(0)->clipper40);
    EXPECT_EQ(chain->currentHardLimiter, chain->instance(0)->hardLimiters[0]);
}

TEST_F(ChainWorker, HeldTapCopyGoesBackBeforeThePoolReset)
{
    ScratchPool* pool = ScratchPool::create();
    ASSERT_NE(pool, nullptr);
    ChainInstance* r = chain->instance(0);
    DifferenceTap* tap = r->difference;
    tap->setBlock(pool, 16, 2, true);
    float block[2 * 4224] = {};
    tap->saveInput(block, true);
    ASSERT_NE(tap->heldCopy(), nullptr);
    r->releaseHeldTapCopy();
    EXPECT_EQ(tap->heldCopy(), nullptr);
    int inUse = 0;
    for (bool used : pool->ss_inuse) inUse += used ? 1 : 0;
    EXPECT_EQ(inUse, 0);
    r->releaseHeldTapCopy();  // nothing held: nothing happens
    tap->setBlock(nullptr, 16, 2, true);
    ScratchPool::destroy(pool);
}

}  // namespace

}  // namespace velorin
