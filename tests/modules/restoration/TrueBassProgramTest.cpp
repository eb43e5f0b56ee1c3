// True Bass through the program with a settings file: switching it on in
// the file makes the missing fundamental of a harmonic series appear, which
// the factory settings (True Bass off) leave absent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tests/app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kFrames = 5 * 22050;

// Interleaved stereo: harmonics 150 to 450 Hz of a 50 Hz fundamental that
// is itself absent, each at -20 dBFS.
std::vector<double> harmonics()
{
    std::vector<double> x(2 * kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
        double v = 0.0;
        for (double hz : {150.0, 250.0, 350.0, 450.0})
            v += 0.1 * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / 44100.0);
        x[2 * i] = x[2 * i + 1] = v;
    }
    return x;
}

// The program's output (left channel) for the input, with `settings` as the
// settings file text (none when empty).
std::vector<double> throughProgram(const std::vector<double>& in, const std::string& settings,
                                   const char* tag)
{
    const std::string inPath = std::string("truebass-in-") + tag + ".wav";
    const std::string outPath = std::string("truebass-out-") + tag + ".wav";
    const std::string vnx = std::string("truebass-") + tag + ".vnx";
    const WaveParts w = makeWave(encodeSamples(in, 32, true), 32, true, false);
    writeFile(inPath, w.whole());
    std::vector<std::string> args = {inPath, outPath, "-q"};
    if (!settings.empty()) {
        writeFile(vnx, Bytes(settings.begin(), settings.end()));
        args.insert(args.end(), {"-s", vnx});
    }
    const RunResult r = velorin(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<double> left;
    if (r.exitCode == 0) {
        const std::vector<double> all = decodeSamples(readFile(outPath), w.head.size(), in.size(), 32, true);
        for (size_t i = 0; i < all.size(); i += 2) left.push_back(all[i]);
    }
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    std::remove(vnx.c_str());
    return left;
}

// Amplitude at `hz` over a Hann-windowed second in the middle of the signal.
double amplitudeAt(const std::vector<double>& x, double hz)
{
    const size_t from = 44100, n = 44100;
    if (x.size() < from + n) return 0.0;
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                              static_cast<double>(n));
        const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / 44100.0;
        re += w * x[from + i] * std::cos(a);
        im += w * x[from + i] * std::sin(a);
        wsum += w;
    }
    return 2.0 * std::hypot(re, im) / wsum;
}

}  // namespace

TEST(TrueBassProgram, SettingsFileSwitchesTheMissingFundamentalOn)
{
    const std::vector<double> in = harmonics();
    const std::vector<double> factory = throughProgram(in, "", "factory");
    const std::vector<double> on = throughProgram(in, "[True Bass]\nEnabled=1\n", "on");
    ASSERT_EQ(factory.size(), kFrames);
    ASSERT_EQ(on.size(), kFrames);

    const double offDb = 20.0 * std::log10(amplitudeAt(factory, 50.0) + 1e-12);
    const double onDb = 20.0 * std::log10(amplitudeAt(on, 50.0) + 1e-12);
    RecordProperty("fundamental_off_dbfs", std::to_string(offDb));
    RecordProperty("fundamental_on_dbfs", std::to_string(onDb));
    EXPECT_LT(offDb, -80.0);
    EXPECT_GT(onDb, -60.0);
}

}  // namespace velorin
