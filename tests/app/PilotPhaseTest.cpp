// The 19 kHz pilot of the composite is one continuous carrier: over a
// minute of music at 192 kHz, with the lane count file processing takes
// (one more than the processors, at most seven), its phase taken every
// 5 ms never steps by more than a degree. A block whose carriers were
// synthesised out of turn shows as a step of tens to hundreds of degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MpxRig.h"
#include "app/Application.h"
#include "framework/base/CpuFeatures.h"

namespace velorin {

namespace {

using namespace mpxtest;

// The pilot's phase (degrees) around sample `centre` of the composite: a
// Hann-windowed lock-in over 20 ms (380 pilot periods), which keeps the
// programme's highs and the subcarriers out.
double pilotPhaseDegrees(const std::vector<float>& x, size_t centre)
{
    const size_t half = static_cast<size_t>(0.010 * kRate);
    double s = 0.0;
    double c = 0.0;
    for (size_t i = centre - half; i < centre + half; ++i) {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(i - (centre - half)) / (2.0 * half));
        const double a = kTwoPi * kPilotHz * static_cast<double>(i) / kRate;
        s += w * x[i] * std::sin(a);
        c += w * x[i] * std::cos(a);
    }
    return std::atan2(c, s) * 180.0 / M_PI;
}

}  // namespace

TEST(PilotPhase, NeverStepsOverAMinuteWithTheFileLaneCount)
{
    const int32_t lanes = fileLaneCount(1, usableProcessorCount());
    const std::vector<float> music = musicAt192k(30.0);  // a then b: 60 s
    const int64_t frames = static_cast<int64_t>(music.size() / 2);
    ASSERT_GT(frames, static_cast<int64_t>(59.0 * kRate));
    {
        // Fed in blocks as the file pass feeds the processor: the lanes get
        // their blocks in bursts, as fast as they take them.
        MpxRig rig(lanes);
        rig.p->framework->useNormalPriorities();
        rig.p->updateRequest.store(1);
        constexpr int64_t kBlock = 4096;
        std::vector<float> block(2 * kBlock);
        for (int64_t t = 0; t < frames; t += kBlock) {
            const int64_t n = std::min(kBlock, frames - t);
            std::copy(music.begin() + 2 * t, music.begin() + 2 * (t + n), block.begin());
            rig.p->processFrames(block.data(), static_cast<int32_t>(n), t == 0, kRate);
        }
        rig.finish();
    }
    const std::vector<float>& x = rings.ring[0][0];
    ASSERT_GT(x.size(), static_cast<size_t>(59.0 * kRate));

    const size_t step = static_cast<size_t>(0.005 * kRate);
    const size_t start = static_cast<size_t>(0.5 * kRate);  // past the start-up
    const size_t end = x.size() - static_cast<size_t>(0.011 * kRate);
    double previous = pilotPhaseDegrees(x, start);
    double largest = 0.0;
    double at = 0.0;
    int32_t steps = 0;
    for (size_t centre = start + step; centre < end; centre += step, ++steps) {
        const double phase = pilotPhaseDegrees(x, centre);
        double d = std::fabs(phase - previous);
        d = std::min(d, 360.0 - d);
        if (d > largest) {
            largest = d;
            at = static_cast<double>(centre) / kRate;
        }
        previous = phase;
    }
    EXPECT_GT(steps, 11000);
    EXPECT_LE(largest, 1.0) << "the pilot's phase steps by " << largest << " degrees at " << at << " s (" << lanes
                            << " lanes)";
}

}  // namespace velorin
