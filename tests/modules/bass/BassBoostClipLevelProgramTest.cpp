// The bass boost's "Clip level is relative to estimated maximum level"
// through the program: with the old multiband on, the clip level is taken
// relative to the peak the old multiband's lowest bands allow (band 1 +
// band 2 + half of band 3 of "Maximum volume", 17,205 of 32,768 by
// default), so the boosted bass is clipped lower; without the old multiband
// the switch leaves the output bytes as they are.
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

constexpr size_t kFrames = 4 * 44100;

// Interleaved stereo: a 60 Hz tone at -6 dBFS under a 1 kHz tone at -20 dBFS.
std::vector<double> bassAndTone()
{
    std::vector<double> x(2 * kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        const double v = 0.5 * std::sin(2.0 * std::numbers::pi * 60.0 * t) +
                         0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
        x[2 * i] = x[2 * i + 1] = v;
    }
    return x;
}

struct Output {
    Bytes bytes;
    std::vector<double> left;
};

Output throughProgram(const std::vector<double>& in, const std::string& settings, const std::string& tag)
{
    const std::string inPath = "bbclip-in-" + tag + ".wav";
    const std::string outPath = "bbclip-out-" + tag + ".wav";
    const std::string vnx = "bbclip-" + tag + ".vnx";
    const WaveParts w = makeWave(encodeSamples(in, 32, true), 32, true, false);
    writeFile(inPath, w.whole());
    writeFile(vnx, Bytes(settings.begin(), settings.end()));
    const RunResult r = velorin({inPath, outPath, "-q", "-s", vnx});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Output o;
    if (r.exitCode == 0) {
        o.bytes = readFile(outPath);
        const std::vector<double> all = decodeSamples(o.bytes, w.head.size(), in.size(), 32, true);
        for (size_t i = 0; i < all.size(); i += 2) o.left.push_back(all[i]);
    }
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    std::remove(vnx.c_str());
    return o;
}

// Amplitude at `hz` over a Hann-windowed second from the second second on.
double amplitudeAt(const std::vector<double>& x, double hz)
{
    const size_t from = 2 * 44100, n = 44100;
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

std::string settingsWith(bool oldMultiband, bool relative)
{
    return std::string("[Bass Boost]\nEnabled=1\nDrive=4\nClip level=0.5\nLocation=Between Multibands\n") +
           "Clip level is relative to estimated maximum level=" + (relative ? "1" : "0") + "\n" +
           "[Multiband Compressor]\nEnabled=" + (oldMultiband ? "1" : "0") + "\n";
}

}  // namespace

TEST(BassBoostClipLevelProgram, RelativeClipLevelFollowsTheOldMultiband)
{
    const std::vector<double> in = bassAndTone();
    struct Case {
        bool oldMultiband;
        bool changes;  // relative on vs off
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        const std::string tag = c.oldMultiband ? "mb" : "plain";
        const Output absolute = throughProgram(in, settingsWith(c.oldMultiband, false), tag + "-abs");
        const Output relative = throughProgram(in, settingsWith(c.oldMultiband, true), tag + "-rel");
        ASSERT_EQ(absolute.left.size(), kFrames) << tag;
        ASSERT_EQ(relative.left.size(), kFrames) << tag;
        if (!c.changes) {
            EXPECT_EQ(absolute.bytes, relative.bytes)
                << "without the old multiband the switch changes nothing";
            continue;
        }
        EXPECT_NE(absolute.bytes, relative.bytes)
            << "with the old multiband the clip level takes its reference";
        RecordProperty("bass_absolute_dbfs",
                       std::to_string(20.0 * std::log10(amplitudeAt(absolute.left, 60.0) + 1e-12)));
        RecordProperty("bass_relative_dbfs",
                       std::to_string(20.0 * std::log10(amplitudeAt(relative.left, 60.0) + 1e-12)));
    }
}

}  // namespace velorin
