// The FM hiss remover through build/velorin on music with identical
// channels: hiss lives only in the channels' difference, so the stage must
// hand mono material back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "support/TestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kFrames = 2 * 44100;

std::vector<double> monoMusic()
{
    const std::vector<float> x = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    std::vector<double> out(2 * kFrames, 0.0);
    for (size_t t = 0; t < kFrames && 2 * t + 1 < x.size(); ++t)
        out[2 * t] = out[2 * t + 1] = 0.5 * (x[2 * t] + x[2 * t + 1]) / 32768.0;
    return out;
}

std::vector<double> run(const std::string& settings, const std::vector<double>& input, const std::string& tag,
                        std::string* report)
{
    const std::string file = "fmhiss-" + tag + ".vnx", in = "fmhiss-in-" + tag + ".wav",
                      out = "fmhiss-out-" + tag + ".wav";
    writeFile(file, Bytes(settings.begin(), settings.end()));
    writeFile(in, makeWave(encodeSamples(input, 32, true), 32, true, false).whole());
    const RunResult r = velorin({"-s", file, in, out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    *report = r.out + r.err;
    const std::vector<double> y =
        decodeSamples(driver_test::readFile(out), makeWave({}, 32, true, false).head.size(), input.size(), 32, true);
    for (const std::string& name : {file, in, out})
        std::remove(name.c_str());
    return y;
}

}  // namespace

// Fails today: the order-10 stage streams every block whole, its repeated
// look-ahead region included, through a path 1,024 pairs long, so the
// output is the input 1,024 pairs late with a residual about 13 dB down.
TEST(FmHissProgram, DISABLED_MonoMusicPassesUnchanged)
{
    const std::vector<double> input = monoMusic();
    std::string reportOff, reportOn;
    const std::vector<double> off = run("[FM Hiss]\nEnabled=0\n", input, "off", &reportOff);
    const std::vector<double> on = run("[FM Hiss]\nEnabled=1\n", input, "on", &reportOn);
    ASSERT_EQ(on.size(), input.size());
    ASSERT_EQ(off.size(), input.size());
    // Both runs report the same delay, so the outputs line up sample for
    // sample after the program's own alignment.
    const size_t from = 32768, to = kFrames - 8192;
    double worst = 0.0;
    for (size_t i = 2 * from; i < 2 * to; ++i)
        worst = std::max(worst, std::fabs(off[i] - on[i]));
    EXPECT_LE(worst, 1e-4);
}

}  // namespace velorin
