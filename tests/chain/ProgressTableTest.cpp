// The progress table: blocks of several lanes pass every checkpoint in block
// order, a block's predecessor is the row before (row 7 before row 0), a
// finished block clears its predecessor's value, posts below a waiter's
// value never let it through early, and two waiters on one cell each leave at
// their own value.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "ChainTestSupport.h"
#include "chain/ProcessingChain.h"
#include "core/AlignedAlloc.h"

namespace velorin {

namespace {

using namespace std::chrono_literals;

class ProgressTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        chain = makeAligned<ProcessingChain>(nullptr, false, nullptr, nullptr);
        ASSERT_NE(chain, nullptr);
    }

    AlignedPtr<ProcessingChain> chain;
};

TEST_F(ProgressTable, StartsWithRowSevenFinishedSoTheFirstBlockPasses)
{
    for (int row = 0; row < 8; ++row) {
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_EQ(chain->progressValue(row, slot), row == 7 ? 99 : -1) << row << "/" << slot;
    }
    // The first block (row 0) of lane 0 passes checkpoints in both slots at once.
    chain->laneRow[0] = 0;
    ASSERT_TRUE(finishesWithin(5s, [this] {
        chain->postProgress(0, 1, 0);
        for (int checkpoint = 4; checkpoint <= 43; ++checkpoint)
            chain->waitProgress(0, checkpoint, checkpoint, 0);
        chain->waitProgress(0, 43, 50, 1);
    }));
    EXPECT_EQ(chain->progressValue(0, 0), 43);
    EXPECT_EQ(chain->progressValue(0, 1), 50);
}

TEST_F(ProgressTable, FinishingClearsOnlyThePredecessorInThatSlotAndCopyDoesNotPost)
{
    chain->laneRow[2] = 0;  // row 0: its predecessor is row 7
    chain->postProgress(2, 99, 1);
    EXPECT_EQ(chain->progressValue(7, 1), 0);
    EXPECT_EQ(chain->progressValue(7, 0), 99);
    EXPECT_EQ(chain->progressValue(0, 1), 99);

    chain->laneRow[3] = 5;
    chain->postProgress(3, 30, 0);
    chain->copyProgress(3, 0, 1);
    EXPECT_EQ(chain->progressValue(5, 1), 30);
    EXPECT_EQ(chain->progressValue(5, 0), 30);
}

// Two threads of one lane (the lane and its channel worker) may sleep on one
// cell, waiting for different values: each leaves when the value passes its
// own, whatever the other waits for and in whatever order they came, also
// when a copy brings the value.
TEST_F(ProgressTable, TwoWaitersOnOneCellEachLeaveAtTheirOwnValue)
{
    struct Case {
        int first;
        int second;
        bool byCopy;
    };
    for (const Case& c : {Case{20, 10, false}, Case{10, 20, false}, Case{10, 20, true}}) {
        SCOPED_TRACE(c.first);
        chain->openProgressRow(2);
        chain->laneRow[0] = 2;  // the predecessor
        chain->laneRow[1] = 3;
        std::atomic<int> passedFirst{0};
        std::atomic<int> passedSecond{0};
        std::thread a([&] {
            chain->waitProgress(1, c.first, ProcessingChain::kWaitOnly, 1);
            passedFirst = 1;
        });
        std::this_thread::sleep_for(10ms);
        std::thread b([&] {
            chain->waitProgress(1, c.second, ProcessingChain::kWaitOnly, 1);
            passedSecond = 1;
        });
        std::this_thread::sleep_for(10ms);
        const int low = std::min(c.first, c.second);
        const int high = std::max(c.first, c.second);
        auto bring = [&](int value) {
            if (c.byCopy) {
                chain->postProgress(0, value, 0);
                chain->copyProgress(0, 0, 1);
            } else {
                chain->postProgress(0, value, 1);
            }
        };
        bring(low);  // lets neither through
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(passedFirst + passedSecond, 0);
        bring(low + 1);
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(passedFirst.load(), c.first == low ? 1 : 0);
        EXPECT_EQ(passedSecond.load(), c.second == low ? 1 : 0);
        bring(high + 1);
        a.join();
        b.join();
        EXPECT_EQ(passedFirst + passedSecond, 2);
    }
}

TEST_F(ProgressTable, SurplusPostsWakeTheWaiterButItWaitsOnUntilTheValueIsAbove)
{
    chain->laneRow[0] = 3;  // predecessor row 2, never written
    chain->laneRow[1] = 4;
    std::atomic<bool> through{false};
    std::thread waiter([&] {
        chain->waitProgress(1, 10, 11, 0);
        through = true;
    });
    // The predecessor posts several values that are not above 10.
    for (int value : {1, 4, 7, 10}) {
        chain->postProgress(0, value, 0);
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(through.load()) << value;
    }
    chain->postProgress(0, 12, 0);
    waiter.join();
    EXPECT_TRUE(through.load());
    EXPECT_EQ(chain->progressValue(4, 0), 11);
}

// The store that lets a sleeping waiter through wakes it and marks its slot;
// the stores that follow before the waiter has run again make no further
// wake-up call (on a busy processor a woken lane may wait a while for its
// turn, and its predecessor posts on meanwhile). The waiter leaves its slot
// free. With a second waiter whose value the first wake-up did not pass,
// that one is woken once more, by the store that passes it.
TEST_F(ProgressTable, OnlyTheFirstStoreThatPassesASleeperWakesIt)
{
    struct Case {
        std::vector<int> waitAfter;
        std::vector<int> posts;
        int wakeCalls;
    };
    const Case cases[] = {
        {{10}, {11, 12, 13, 20, 30}, 1},
        {{10}, {4, 10, 11, 12}, 1},
        {{10, 20}, {11, 12, 15, 21, 22}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posts.front());
        chain->openProgressRow(2);
        chain->laneRow[0] = 2;  // the predecessor
        chain->laneRow[1] = 3;
        ProcessingChain::ProgressCell& cell = chain->progress[2][0];
        std::atomic<int> through{0};
        std::vector<std::thread> waiters;
        for (int after : c.waitAfter) {
            waiters.emplace_back([&, after] {
                chain->waitProgress(1, after, ProcessingChain::kWaitOnly, 0);
                ++through;
            });
        }
        std::this_thread::sleep_for(20ms);
        const int before = cell.wakeCalls.load();
        for (int value : c.posts) chain->postProgress(0, value, 0);
        ASSERT_TRUE(finishesWithin(5s, [&] {
            for (std::thread& t : waiters) t.join();
        }));
        EXPECT_EQ(through.load(), static_cast<int>(c.waitAfter.size()));
        EXPECT_EQ(cell.wakeCalls.load() - before, c.wakeCalls);
        for (const std::atomic<int32_t>& slot : cell.waitingFor)
            EXPECT_EQ(slot.load(), ProcessingChain::ProgressCell::kNoWaiter);
    }
}

// Five lanes take blocks in turn like the framework hands them out (a lane
// starts its next block only after finishing the last); every block waits at
// the checkpoints of the front and the main chain and logs its passage. Each
// checkpoint must see the blocks in block order.
TEST_F(ProgressTable, BlocksOfSeveralLanesPassEveryCheckpointInOrder)
{
    constexpr int kLanes = 5;
    constexpr int kBlocks = 400;
    const std::vector<int> checkpoints = {4, 5, 6, 7, 8, 10, 11, 12, 14, 15, 16, 20, 30, 43};
    std::mutex logMutex;
    std::vector<std::vector<int>> log(64);

    auto lane = [&](int laneIndex) {
        unsigned seed = 12345u + static_cast<unsigned>(laneIndex);
        for (int block = laneIndex; block < kBlocks; block += kLanes) {
            chain->laneRow[laneIndex] = block % 8;
            chain->postProgress(laneIndex, 1, 0);
            for (int checkpoint : checkpoints) {
                chain->waitProgress(laneIndex, checkpoint, checkpoint, 0);
                {
                    std::lock_guard<std::mutex> lock(logMutex);
                    log[checkpoint].push_back(block);
                }
                seed = seed * 1103515245u + 12345u;
                if ((seed >> 16) % 4 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds((seed >> 8) % 200));
            }
            chain->postProgress(laneIndex, 99, 0);
        }
    };
    ASSERT_TRUE(finishesWithin(60s, [&] {
        std::vector<std::thread> threads;
        for (int l = 0; l < kLanes; ++l) threads.emplace_back(lane, l);
        for (std::thread& t : threads) t.join();
    }));
    for (int checkpoint : checkpoints) {
        ASSERT_EQ(log[checkpoint].size(), static_cast<size_t>(kBlocks)) << checkpoint;
        for (int b = 0; b < kBlocks; ++b) ASSERT_EQ(log[checkpoint][b], b) << "checkpoint " << checkpoint;
    }
}

// A row is reused every eight blocks and still holds the values of the block
// eight before, possibly finished in both slots (a block may post its last
// value after its successor finished). Until the new block has posted, its
// successor must not take those values for the new block's: the hand-over
// opens the row, and then a wait in either slot holds until the new block
// itself posts.
TEST_F(ProgressTable, AnOpenedRowHoldsTheSuccessorUntilItsOwnBlockPosts)
{
    chain->laneRow[0] = 3;  // the block eight before, finished in both slots
    chain->postProgress(0, 60, 1);
    chain->postProgress(0, 99, 0);
    chain->openProgressRow(3);
    for (int slot = 0; slot < 2; ++slot) EXPECT_EQ(chain->progressValue(3, slot), -1) << slot;

    chain->laneRow[1] = 4;  // the successor of the new block of row 3
    std::atomic<int> passed{0};
    std::thread waiter([&] {
        chain->waitProgress(1, 5, 5, 0);
        passed = 1;
        chain->waitProgress(1, 40, 40, 1);
        passed = 2;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(passed.load(), 0);
    chain->laneRow[2] = 3;  // the new block of row 3
    chain->postProgress(2, 6, 0);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(passed.load(), 1);
    chain->postProgress(2, 41, 1);
    waiter.join();
    EXPECT_EQ(passed.load(), 2);
}

TEST_F(ProgressTable, ReleaseLetsEveryWaitEnd)
{
    chain->laneRow[4] = 6;  // predecessor row 5 is -1
    std::atomic<bool> through{false};
    std::thread waiter([&] {
        chain->waitProgress(4, 30, 31, 1);
        through = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(through.load());
    chain->releaseProgressWaits();
    waiter.join();
    for (int row = 0; row < 8; ++row) {
        if (row != 6) {
            EXPECT_EQ(chain->progressValue(row, 0), 99) << row;
        }
    }
}

}  // namespace

}  // namespace velorin
