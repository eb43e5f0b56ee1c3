// Opt-in timing of the lanes' waits. With VELORIN_WAIT_PROBE set when the
// program starts (to a file name, or to "-" for standard error) every wait
// of a lane is timed with the monotonic clock: the block-order waits of the
// progress table (by slot, value and the stage that waits), the wait for the
// channel worker, for the next block and for the collect step; at exit the
// table of the totals is written. Unset, every hook is one test of a flag
// read once at start-up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace velorin {

class LaneWaitProbe {
public:
    static constexpr int32_t kLanes = 8;  // lanes 0-6, and 7 for any other thread
    static constexpr int32_t kProgressValues = 100;
    static constexpr int32_t kProgressSlots = 2;
    // Points other than the progress waits.
    enum Point : int32_t {
        kBlock = kProgressSlots * kProgressValues,  // a whole block of the run loop (not a wait)
        kNextBlock,                                 // the lane waits for its next block
        kCollected,                                 // the lane waits for the collect step
        kChannelWorker,                             // the lane waits for its channel worker's job
        kSegments,                                  // first of the segments, by slot and ending value
        // First of the unheld stretches, by slot and value: from a post to a
        // repeated post of the same value (the next block was let in already).
        kUnheld = kSegments + kProgressSlots * kProgressValues,
        kPoints = kUnheld + kProgressSlots * kProgressValues
    };

    static bool enabled() { return enabled_; }
    static int64_t now()
    {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    // The calling thread is lane `lane` from now on.
    static void setThreadLane(int32_t lane);
    static int32_t threadLane();
    // The stage label of the lane's next progress wait.
    static void setStage(int32_t lane, const char* stage);
    static void recordProgressWait(int32_t lane, int32_t slot, int32_t after, int64_t nanoseconds);
    // A progress post: the time since the lane's previous post in the slot
    // is counted as the segment that ends at this value (the stretch in
    // which the next block waited for this block to pass); after a post of
    // the same value, as the value's unheld stretch.
    static void recordPost(int32_t lane, int32_t slot, int32_t value);
    static void record(int32_t lane, Point point, int64_t nanoseconds);

    // The table, as it is written at exit (tests and benchmarks).
    static void write(FILE* out);
    static void clear();

private:
    static const bool enabled_;
};

}  // namespace velorin
