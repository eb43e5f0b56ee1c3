// The 19 kHz pilot of the composite is one continuous carrier: over a
// minute of music at 192 kHz read from a file by the file pass, with the
// lane count file processing takes (one more than the processors, at most
// seven) at normal priorities, its phase taken every 5 ms from the collect
// step's composite tap never steps by more than a degree. A block whose carriers were
// synthesised out of turn shows as a step of tens to hundreds of degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "app/Application.h"
#include "core/CpuFeatures.h"
#include "tests/app/InProcessRun.h"
#include "tests/app/MpxRig.h"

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
        const double w = 0.5 -
                         0.5 * std::cos(kTwoPi * static_cast<double>(i - (centre - half)) / (2.0 * half));
        const double a = kTwoPi * kPilotHz * static_cast<double>(i) / kRate;
        s += w * x[i] * std::sin(a);
        c += w * x[i] * std::cos(a);
    }
    return std::atan2(c, s) * 180.0 / M_PI;
}

}  // namespace

TEST(PilotPhase, NeverStepsOverAMinuteWithTheFileLaneCount)
{
    const int32_t lanes = fileLaneCount(1);
    // A minute of music at 192 kHz as a 16-bit file, read by the file pass.
    {
        const std::vector<float> music = musicAt192k(30.0);  // a then b: 60 s
        ASSERT_GT(music.size(), static_cast<size_t>(2 * 59.0 * kRate));
        std::vector<int16_t> pcm(music.size());
        for (size_t i = 0; i < music.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(music[i]));
        const uint32_t bytes = static_cast<uint32_t>(2 * pcm.size());
        FILE* f = fopen("pilot-in.wav", "wb");
        ASSERT_NE(f, nullptr);
        auto put = [f](uint32_t v, int n) {
            for (int i = 0; i < n; ++i) fputc(static_cast<int>((v >> (8 * i)) & 0xff), f);
        };
        fputs("RIFF", f);
        put(36 + bytes, 4);
        fputs("WAVEfmt ", f);
        put(16, 4);
        put(1, 2);
        put(2, 2);
        put(192000, 4);
        put(192000 * 4, 4);
        put(4, 2);
        put(16, 2);
        fputs("data", f);
        put(bytes, 4);
        fwrite(pcm.data(), 2, pcm.size(), f);
        fclose(f);
    }
    rings = Rings();
    FrameWork::compositeTap = tapRings;
    const int code = runInProcess("pilot-in.wav", "pilot-out.wav", lanes, [](Processor& p) {
        FmOutputSettings& fm = p.settings->fm;
        fm.enabled = 1;
        fm.stereoEncoder = 1;
        fm.rdsEncoder = 1;
        fm.preemphasisOn = 0;
        fm.pilotLevel = 9.0f;
        fm.rdsLevel = 4.5f;
        // As the program runs a file: the lanes at normal priority.
        p.framework->useNormalPriorities();
    });
    FrameWork::compositeTap = nullptr;
    ASSERT_EQ(code, 0);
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
    EXPECT_LE(largest, 1.0) << "the pilot's phase steps by " << largest << " degrees at " << at << " s ("
                            << lanes << " lanes)";
}

}  // namespace velorin
