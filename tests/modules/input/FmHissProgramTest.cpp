// The FM hiss remover through build/velorin: hiss lives only in the
// channels' difference, so the stage hands music with identical channels
// back unchanged and takes anti-phase hiss away at the samples it sits on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "tests/app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

// Two seconds of music with identical channels, then two more with
// anti-phase hiss (-40 dBFS) added.
constexpr size_t kHalf = 2 * 44100;
constexpr size_t kFrames = 2 * kHalf;

std::vector<double> monoMusicThenHiss()
{
    const std::vector<float> x = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    std::vector<double> out(2 * kFrames, 0.0);
    unsigned s = 77u;
    for (size_t t = 0; t < kFrames && 2 * t + 1 < x.size(); ++t) {
        out[2 * t] = out[2 * t + 1] = 0.5 * (x[2 * t] + x[2 * t + 1]) / 32768.0;
        s = s * 1664525u + 1013904223u;
        const double hiss = t < kHalf ? 0.0 : 0.01 * (static_cast<double>(s >> 8) / 8388608.0 - 1.0);
        out[2 * t] += hiss;
        out[2 * t + 1] -= hiss;
    }
    return out;
}

std::vector<double> run(const std::string& settings, const std::vector<double>& input, const std::string& tag)
{
    const std::string file = "fmhiss-" + tag + ".vnx", in = "fmhiss-in-" + tag + ".wav",
                      out = "fmhiss-out-" + tag + ".wav";
    writeFile(file, Bytes(settings.begin(), settings.end()));
    writeFile(in, makeWave(encodeSamples(input, 32, true), 32, true, false).whole());
    const RunResult r = velorin({"-q", "-s", file, in, out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<double> y = decodeSamples(
        driver_test::readFile(out), makeWave({}, 32, true, false).head.size(), input.size(), 32, true);
    for (const std::string& name : {file, in, out}) std::remove(name.c_str());
    return y;
}

}  // namespace

// Mono music comes out as with the stage off, sample for sample (both runs
// report the same delay): the stage adds no delay and takes nothing from
// identical channels. With anti-phase hiss the difference of the channels
// goes well down (a removal a few samples late would add hiss instead)
// while their sum stays. One lane and four write the same file.
TEST(FmHissProgram, MonoMusicPassesAndAntiPhaseHissGoesInPlace)
{
    const std::vector<double> input = monoMusicThenHiss();
    const std::vector<double> off = run("[FM Hiss]\nEnabled=0\n", input, "off");
    const std::vector<double> on = run("[FM Hiss]\nEnabled=1\n[Velorin Configuration]\nCPU threads=1\n",
                                       input, "on");
    const std::vector<double> fourLanes = run(
        "[FM Hiss]\nEnabled=1\n[Velorin Configuration]\nCPU threads=4\n", input, "four");
    for (const std::vector<double>* y : {&off, &on, &fourLanes}) ASSERT_EQ(y->size(), 2 * kFrames);

    double worst = 0.0;
    for (size_t i = 2 * 32768; i < 2 * (kHalf - 8192); ++i)
        worst = std::max(worst, std::fabs(off[i] - on[i]));
    EXPECT_LE(worst, 1e-4);

    double sideOff = 0.0, sideOn = 0.0, midChange = 0.0;
    for (size_t t = kHalf + 32768; t < kFrames - 8192; ++t) {
        const double a = 0.5 * (off[2 * t] - off[2 * t + 1]);
        const double b = 0.5 * (on[2 * t] - on[2 * t + 1]);
        const double m = 0.5 * (off[2 * t] + off[2 * t + 1]) - 0.5 * (on[2 * t] + on[2 * t + 1]);
        sideOff += a * a;
        sideOn += b * b;
        midChange += m * m;
    }
    EXPECT_LT(10.0 * std::log10(sideOn / sideOff), -8.0);
    EXPECT_LT(10.0 * std::log10(midChange / sideOff), -20.0);

    size_t differing = 0;
    for (size_t i = 0; i < on.size(); ++i) differing += on[i] != fourLanes[i];
    EXPECT_EQ(differing, 0u);
}

}  // namespace velorin
