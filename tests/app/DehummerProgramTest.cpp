// The dehummer through the program: "Repair/Dehum Learning" (continuous
// learning) on a quiet music excerpt with mains hum added, the hum lines
// measured in the output by a single-bin DFT written here.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "tests/app/DriverTestSupport.h"

namespace velorin {
namespace {

using namespace driver_test;

constexpr double kRate = 44100.0;
constexpr double kTwoPi = 6.283185307179586;

// Amplitude of the component at exactly `hz` in [from, to) of a mono signal.
double lineAmplitude(const std::vector<double>& x, size_t from, size_t to, double hz)
{
    std::complex<double> sum = 0.0;
    for (size_t t = from; t < to; ++t)
        sum += x[t] * std::polar(1.0, -kTwoPi * hz * static_cast<double>(t) / kRate);
    return 2.0 * std::abs(sum) / static_cast<double>(to - from);
}

TEST(DehummerProgram, LearningPresetTakesTheHumLinesDownAndTheSwitchOffKeepsThem)
{
    constexpr size_t kFrames = static_cast<size_t>(10.0 * kRate);
    std::vector<double> x = musicExcerpt(kFrames);
    ASSERT_EQ(x.size(), 2 * kFrames);
    // The music 30 dB down, hum at -40 dBFS: 50 Hz and its harmonics to
    // 250 Hz falling by 1/k, the same on both channels.
    for (size_t t = 0; t < kFrames; ++t) {
        double hum = 0.0;
        for (int k = 1; k <= 5; ++k) hum += 0.01 * std::sin(kTwoPi * 50.0 * k * t / kRate + 0.3 * k) / k;
        x[2 * t] = 0.0316 * x[2 * t] + hum;
        x[2 * t + 1] = 0.0316 * x[2 * t + 1] + hum;
    }
    writeFile("dehum-in.wav", makeWave(encodeSamples(x, 32, true), 32, true, false).whole());
    const std::vector<double> in = monoOfFloatWav(readFile("dehum-in.wav"));
    writeFile("dehum-off.vnx", Bytes{'[', 'P', 'N', 'R', ']', '\n', 'E', 'n', 'a', 'b', 'l', 'e', 'd', '=', '0', '\n'});

    const RunResult on = velorin({"-q", "-p", "Repair/Dehum Learning", "dehum-in.wav", "dehum-on-out.wav"});
    ASSERT_EQ(on.exitCode, 0) << on.err;
    const RunResult off = velorin({"-q", "-p", "Repair/Dehum Learning", "-s", "dehum-off.vnx", "dehum-in.wav",
                                   "dehum-off-out.wav"});
    ASSERT_EQ(off.exitCode, 0) << off.err;
    const std::vector<double> learned = monoOfFloatWav(readFile("dehum-on-out.wav"));
    const std::vector<double> kept = monoOfFloatWav(readFile("dehum-off-out.wav"));
    ASSERT_GE(learned.size(), kFrames);
    ASSERT_GE(kept.size(), kFrames);

    // The last 4 s, long after the half second the learning takes.
    const size_t from = static_cast<size_t>(6.0 * kRate), to = kFrames;
    for (const double hz : {50.0, 100.0, 150.0}) {
        SCOPED_TRACE(hz);
        const double reference = lineAmplitude(in, from, to, hz);
        const double dropDb = 20.0 * std::log10(reference / lineAmplitude(learned, from, to, hz));
        const double offDb = 20.0 * std::log10(reference / lineAmplitude(kept, from, to, hz));
        EXPECT_GT(dropDb, 6.0) << "the learning dehummer leaves the hum line";
        EXPECT_LT(std::fabs(offDb), 1.5) << "with the dehummer off the line stays";
    }
}

}  // namespace
}  // namespace velorin
