// The BS.412 power limit through build/velorin: the two music files looped,
// driven 6 dB into the level history, FM output with stereo and RDS on (no
// pre-emphasis, so that the programme output is the multiplex's audio).
// The test computes the MPX power itself from the programme output on the
// program's own scale (1.0 = 75 kHz deviation): the mid signal in the
// baseband, the side signal on the subcarrier (half its power), the pilot
// and the RDS carrier at their levels (half the square of each). Every
// 60-second window holds BS.412's 0 dBr, the power of a sine of 19 kHz
// deviation, within 0.2 dB, and the limit does not take the programme far
// below it. scripts/bs412-program.sh runs the same for 180 seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/MusicFiles.h"
#include "tests/app/DriverTestSupport.h"

namespace velorin {

namespace {

using namespace driver_test;

constexpr int32_t kRate = 44100;
constexpr double kPilot = 0.09;
constexpr double kRds = 0.045;
constexpr double kZeroDbr = (19.0 / 75.0) * (19.0 / 75.0) / 2.0;

std::string settingsText(double targetDbr)
{
    return "[Common]\nExtra loudness - Enabled=1\n"
           "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\n"
           "Pilot signal volume=9\nRDS signal volume=4.5\n"
           "[BS412]\nEnabled=1\nInput amplification=1.995262315\nTarget maximum level (dB)=" +
           std::to_string(targetDbr) + "\n";
}

// The MPX power (dBr) of every 60-second window of the interleaved output,
// one window every tenth of a second.
std::vector<double> minutePowersDbr(const std::vector<double>& x)
{
    const size_t frames = x.size() / 2;
    std::vector<double> cumulative(frames + 1, 0.0);
    const double carriers = 0.5 * (kPilot * kPilot + kRds * kRds);
    for (size_t i = 0; i < frames; ++i) {
        const double mid = 0.5 * (x[2 * i] + x[2 * i + 1]);
        const double side = 0.5 * (x[2 * i] - x[2 * i + 1]);
        cumulative[i + 1] = cumulative[i] + mid * mid + 0.5 * side * side + carriers;
    }
    std::vector<double> dbr;
    const size_t window = 60 * kRate;
    for (size_t end = window; end <= frames; end += kRate / 10)
        dbr.push_back(10.0 * std::log10((cumulative[end] - cumulative[end - window]) / window / kZeroDbr));
    return dbr;
}

}  // namespace

// At the factory target (0 dBr) and at +3 dBr ("Target maximum level (dB)").
TEST(Bs412PowerProgram, EveryMinuteOfMusicDrivenSixDecibelsHoldsTheTarget)
{
    std::vector<float> files;
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        const std::vector<float> f = readStereoWave(std::string(VELORIN_TEST_DATA) + "/" + name);
        files.insert(files.end(), f.begin(), f.end());
    }
    ASSERT_FALSE(files.empty());
    std::vector<double> in(2 * static_cast<size_t>(66 * kRate));
    for (size_t i = 0; i < in.size(); ++i) in[i] = files[i % files.size()] / 32768.0;
    const std::string input = "bs412-power-in.wav", output = "bs412-power-out.wav",
                      settings = "bs412-power.vnx";
    writeFile(input, makeWave(encodeSamples(in, 32, true), 32, true, false).whole());
    for (const double target : {0.0, 3.0}) {
        SCOPED_TRACE(target);
        const std::string text = settingsText(target);
        writeFile(settings, Bytes(text.begin(), text.end()));
        const RunResult run = velorin({input, output, "-s", settings, "-q"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Bytes written = readFile(output);
        const size_t head = makeWave({}, 32, true, false).head.size();
        ASSERT_GE(written.size(), head + 4 * in.size());
        const std::vector<double> dbr = minutePowersDbr(decodeSamples(written, head, in.size(), 32, true));
        ASSERT_GT(dbr.size(), 50u);
        const double highest = *std::max_element(dbr.begin(), dbr.end());
        const double lowest = *std::min_element(dbr.begin(), dbr.end());
        EXPECT_LE(highest, target + 0.2);
        EXPECT_GE(lowest, target - 1.5);
        RecordProperty(target == 0.0 ? "highest_dbr" : "highest_dbr_at_3", std::to_string(highest));
        RecordProperty(target == 0.0 ? "lowest_dbr" : "lowest_dbr_at_3", std::to_string(lowest));
    }
}

}  // namespace velorin
