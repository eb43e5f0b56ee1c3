// The single-sideband FM broadcasting preset on air: build/velorin runs
// 5 s of each test music file through "Processing/FM Pop 50us" and
// "Broadcasting/FM Composite Clipping SSB 50us", writes the multiplex with
// --mpx (1.0 = 75 kHz deviation), and the peak of the multiplex must stay
// at or under full deviation, as with the double-sideband preset. The
// composite clipping has to see the single-sideband composite that goes
// out (its quadrature term included) and has to run at all. The FM
// presets' pilot is measured in the same multiplex files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/app/DriverTestSupport.h"

namespace velorin {

namespace {

using driver_test::Bytes;

uint32_t u32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The first `seconds` of a 16-bit stereo 44.1 kHz test file into `path`.
void writeExcerpt(const std::string& source, const std::string& path, double seconds)
{
    const Bytes wav = driver_test::readFile(std::string(VELORIN_TEST_DATA) + "/" + source);
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) at += 8 + u32(wav, at + 4);
    ASSERT_LT(at + 8, wav.size());
    const size_t samples = 2 * static_cast<size_t>(seconds * 44100.0);
    const std::vector<double> music = driver_test::decodeSamples(wav, at + 8, samples, 16, false);
    ASSERT_EQ(music.size(), samples);
    driver_test::writeFile(
        path, driver_test::makeWave(driver_test::encodeSamples(music, 16, false), 16, false, false).whole());
}

// The multiplex samples (mono 32-bit float) of a --mpx file.
std::vector<float> readMultiplex(const std::string& path)
{
    const Bytes wav = driver_test::readFile(path);
    std::vector<float> x;
    bool mono32f = false;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = u32(wav, at + 4);
        if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 24 <= wav.size())
            mono32f = (wav[at + 8] | wav[at + 9] << 8) == 3 && (wav[at + 10] | wav[at + 11] << 8) == 1 &&
                      (wav[at + 22] | wav[at + 23] << 8) == 32;
        if (std::memcmp(&wav[at], "data", 4) == 0 && mono32f) {
            x.resize(std::min<size_t>(size, wav.size() - at - 8) / 4);
            std::memcpy(x.data(), &wav[at + 8], 4 * x.size());
        }
        at += 8 + size + (size & 1);
    }
    return x;
}

std::vector<float>
multiplexOf(const std::string& music, const std::string& tag,
            const std::string& broadcasting = "Broadcasting/FM Composite Clipping SSB 50us")
{
    const std::string out = "ssb-preset-" + tag + "-out.wav";
    const std::string mpx = "ssb-preset-" + tag + "-mpx.wav";
    const driver_test::RunResult run = driver_test::velorin(
        {music, out, "-q", "-p", "Processing/FM Pop 50us", "-p", broadcasting, "--mpx", mpx});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<float> x = readMultiplex(mpx);
    std::remove(out.c_str());
    std::remove(mpx.c_str());
    return x;
}

// The amplitude of the 19 kHz pilot in x[from, from + count) at `rate`, by
// a plain DFT at that one frequency (whole pilot cycles: the window holds
// an integer number of them).
double pilotAmplitude(const std::vector<float>& x, size_t from, size_t count, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double phase = 2.0 * M_PI * 19000.0 * static_cast<double>(i) / rate;
        re += x[from + i] * std::cos(phase);
        im -= x[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

}  // namespace

// The FM broadcasting presets send the stereo pilot at the 9 % of full
// deviation their texts give (the key holds per cent: 0.09 would be a pilot
// no receiver locks to).
TEST(BroadcastingPresetProgram, FmPresetsSendTheirPilotAtNinePercent)
{
    const std::string music = "fm-pilot-music-a.wav";
    writeExcerpt("music-a.wav", music, 2.5);
    for (const char* preset : {"Broadcasting/FM Stereo 50us", "Broadcasting/FM Stereo 75us RDS",
                               "Broadcasting/FM Composite Clipping 50us"}) {
        SCOPED_TRACE(preset);
        const std::vector<float> x = multiplexOf(music, "pilot", preset);
        constexpr double kRate = 176400.0;  // four times the music's rate
        ASSERT_GT(x.size(), static_cast<size_t>(2.0 * kRate));
        const double pilot = pilotAmplitude(x, static_cast<size_t>(kRate / 2), static_cast<size_t>(kRate),
                                            kRate);
        EXPECT_NEAR(pilot, 0.09, 0.005);
    }
    std::remove(music.c_str());
}

TEST(SingleSidebandPresetProgram, MultiplexStaysWithinFullDeviation)
{
    for (const char* source : {"music-a.wav", "music-b.wav"}) {
        SCOPED_TRACE(source);
        const std::string music = std::string("ssb-preset-") + source;
        writeExcerpt(source, music, 5.0);
        const std::vector<float> x = multiplexOf(music, "first");
        ASSERT_GT(x.size(), static_cast<size_t>(4.0 * 176400.0));
        double peak = 0.0;
        for (float v : x) peak = std::max(peak, std::fabs(static_cast<double>(v)));
        RecordProperty(std::string("peak_deviation_percent_") + source, std::to_string(100.0 * peak));
        EXPECT_LE(100.0 * peak, 100.0);
        if (std::string(source) == "music-a.wav") {
            // Two runs give the same multiplex bytes.
            EXPECT_TRUE(multiplexOf(music, "second") == x);
        }
        std::remove(music.c_str());
    }
}

}  // namespace velorin
