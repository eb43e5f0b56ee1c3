// A shared equaliser that the walkers change on their thread while a lane
// computes bin curves from it on another (the clipper's filter bank): the
// lower limit and the change counter travel between the threads without a
// lock, and the lane's last curve is the one the last limit gives. Run
// under ThreadSanitizer (scripts/tsan.sh) this is where a plain access to
// either value shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "dsp/ParametricEq.h"

namespace velorin {

TEST(EqualiserThreads, LowerLimitSetWhileALaneComputesReachesTheLane)
{
    ParametricEq eq;
    eq.bandSettings()->enabled = 1;
    eq.bandSettings()->gain[4] = -12.0f;
    eq.bandSettings()->frequency[4] = 2000.0f;
    constexpr int32_t kSize = 1024;
    constexpr int32_t kSlot = 28;
    std::vector<float> curve(kSize / 2 + 1);
    eq.computeCurveFloored(kSize, curve.data(), true, kSlot, true, 48000.0f);

    std::atomic<bool> done{false};
    std::thread lane([&] {
        std::vector<float> c(kSize / 2 + 1);
        while (!done.load(std::memory_order_acquire))
            eq.computeCurveFloored(kSize, c.data(), true, kSlot, false, 48000.0f);
    });
    for (int i = 0; i < 2000; ++i) eq.setLowerLimitDb(i % 2 == 0 ? -3.0f : -6.0f);
    done.store(true, std::memory_order_release);
    lane.join();

    // The walker's last limit (-6 dB) is the floor of the lane's next curve.
    EXPECT_TRUE(eq.computeCurveFloored(kSize, curve.data(), true, kSlot, true, 48000.0f));
    float lowest = curve[0];
    for (float v : curve) lowest = std::min(lowest, v);
    EXPECT_EQ(lowest, -6.0f);
}

}  // namespace velorin
