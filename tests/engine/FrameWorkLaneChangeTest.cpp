// Raising the lane count while running: the lanes that join the rotation
// have no finished block yet, and the frames they would provide must come
// out as silence, never as a replay of older programme audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "FrameWorkTestSupport.h"

namespace velorin {

using namespace frametest;

namespace {

// Every frame carries its own number (from 1) in eighths, the same on both
// channels: small enough for the transforms' rounding to stay far below
// the step between two frames.
constexpr double kScale = 8.0;

float frameNumber(int64_t t, int)
{
    return t < 0 ? 0.0f : static_cast<float>(static_cast<double>(t + 1) / kScale);
}

int64_t numberOf(float v)
{
    return std::llround(static_cast<double>(v) * kScale);
}

struct Switch {
    int32_t from;
    int32_t to;
};

}  // namespace

class LaneCountRaise : public ::testing::TestWithParam<Switch> {};

TEST_P(LaneCountRaise, NoFrameRepeatsAndOutputResumes)
{
    const Switch change = GetParam();
    const BlockParameters params = unityGeometry();
    const int32_t hop = params.ioLength - params.ioOverlap;
    FramePath path(params, change.from);
    ASSERT_TRUE(path.framework && path.chain);
    path.signal = frameNumber;
    Watchdog watchdog(60.0, "lane count raise");

    // Twice in one run: the second raise meets lanes whose positions are
    // left over from the first rotation.
    std::vector<float> out;
    std::vector<int64_t> switchFrames;
    for (int round = 0; round < 2; ++round) {
        path.framework->laneCount = change.from;
        path.run(20 * hop + 333, &out);
        switchFrames.push_back(path.next);
        path.framework->laneCount = change.to;
        path.run(20 * hop + 1111, &out);
    }

    // Every non-zero output frame is an input frame later than the one
    // before it.
    int64_t previous = 0;
    int64_t lastNonZero = -1;
    int64_t longestGap = 0;
    int64_t gapStart = -1;
    for (int64_t t = 0; t < path.next; ++t) {
        const float v = out[2 * t];
        ASSERT_EQ(out[2 * t + 1], v) << "frame " << t;
        if (v == 0.0f) {
            if (gapStart < 0) gapStart = t;
            continue;
        }
        const int64_t number = numberOf(v);
        ASSERT_LT(std::fabs(static_cast<double>(v) * kScale - static_cast<double>(number)), 0.25)
            << "frame " << t;
        ASSERT_GT(number, previous) << "frame " << t << " repeats or goes back";
        if (lastNonZero >= 0 && gapStart >= 0) longestGap = std::max(longestGap, t - gapStart);
        previous = number;
        lastNonZero = t;
        gapStart = -1;
    }

    // Output resumes within a few hops of each switch and runs to the end.
    EXPECT_EQ(lastNonZero, path.next - 1);
    // The silence covers the hops of the lanes that joined: the added latency.
    RecordProperty("longestGap", std::to_string(longestGap));
    EXPECT_LE(longestGap, static_cast<int64_t>(change.to - std::max(change.from, 1)) * hop);
    for (int64_t s : switchFrames) {
        bool resumed = false;
        for (int64_t t = s + static_cast<int64_t>(change.to + 2) * hop; t < s + (change.to + 3) * hop; ++t)
            resumed = resumed || out[2 * t] != 0.0f;
        EXPECT_TRUE(resumed) << "after the switch at frame " << s;
    }

    // Once settled, the output is the input at the new latency.
    const int32_t delay = latencyOf(params, change.to);
    for (int64_t t = path.next - 4 * hop; t < path.next; ++t)
        ASSERT_EQ(numberOf(out[2 * t]), t - delay + 1) << "frame " << t;
}

INSTANTIATE_TEST_SUITE_P(Raises, LaneCountRaise,
                         ::testing::Values(Switch{1, 3}, Switch{3, 7}, Switch{0, 3}, Switch{1, 7}),
                         [](const ::testing::TestParamInfo<Switch>& info) {
                             return "From" + std::to_string(info.param.from) + "To" +
                                    std::to_string(info.param.to);
                         });

}  // namespace velorin
