// The level meters read a display ring on the main thread while the collect
// step appends to it on its own thread. Every peak they read is a value the
// writer had stored in full before it moved the ring's write position on
// (run under ThreadSanitizer, scripts/tsan.sh, this is also the race check).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/LevelMeters.h"
#include "dsp/DisplayRing.h"

namespace velorin {

TEST(MeterRingThreads, PeaksReadWhileBlocksAreAppendedAreWholeBlocks)
{
    // A small ring that wraps many times during the run.
    std::unique_ptr<DisplayRing> ring(new DisplayRing(nullptr, 8192, 1, false));
    ring->setRate(48000.0f);
    LevelMeters meters(nullptr, 1);
    meters.input.internalRate = 48000.0f;

    // Block b holds the value b + 1 throughout, so blocks only grow: a peak
    // read behind the write position is at most the newest block's value
    // and at least the value of the block the window ended in.
    constexpr int32_t kBlocks = 4000;
    constexpr int32_t kBlock = 512;
    // As in the program (the main thread hands the blocks over), the writer
    // appends little during one read: after each block it waits for a read
    // that began after it. (A reader a whole ring behind would read torn
    // values.)
    std::atomic<int32_t> written{0};
    std::atomic<int32_t> reads{0};
    std::thread collect([&] {
        std::vector<float> block(kBlock);
        for (int32_t b = 0; b < kBlocks; ++b) {
            std::fill(block.begin(), block.end(), static_cast<float>(b + 1));
            ring->write(block.data(), kBlock, b % kDisplayBlockSlots);
            const int32_t readsSoFar = reads.load(std::memory_order_relaxed);
            written.store(b + 1, std::memory_order_release);
            while (b + 1 < kBlocks && reads.load(std::memory_order_relaxed) < readsSoFar + 2)
                std::this_thread::yield();
        }
    });
    float previous = 0.0f;
    int32_t wrong = 0;
    while (written.load(std::memory_order_acquire) < kBlocks) {
        const int32_t before = written.load(std::memory_order_acquire);
        const float peak = meters.ringPeak(ring.get(), 1024);
        // The writer may have moved the write position past one more block
        // than it has counted.
        const int32_t after = written.load(std::memory_order_acquire) + 1;
        // The window ends 256 values behind the write position, so it
        // reaches into the block written before the one completed last.
        const float least = before >= 2 ? static_cast<float>(before - 1) : 0.0f;
        if (!(peak >= least && peak <= static_cast<float>(after) && peak >= previous) && ++wrong <= 3)
            ADD_FAILURE() << "peak " << peak << " between blocks " << before << " and " << after;
        previous = peak;
        reads.fetch_add(1, std::memory_order_relaxed);
    }
    collect.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(reads.load(), 0);
    EXPECT_FLOAT_EQ(meters.ringPeak(ring.get(), 1024), static_cast<float>(kBlocks));
}

}  // namespace velorin
