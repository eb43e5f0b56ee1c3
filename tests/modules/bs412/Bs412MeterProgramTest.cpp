// The BS.412 level history in the program's own file pass (in process, a
// settings file with FM output and BS.412 on, loaded as the program loads it):
// the minute's MPX power the module meters is the power of what the program
// writes, and a quiet programme is never turned down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chain/ProcessingChain.h"
#include "modules/bs412/LevelHistory.h"
#include "support/MusicFiles.h"
#include "tests/app/DriverTestSupport.h"
#include "tests/app/InProcessRun.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr int32_t kRate = 44100;
constexpr double kSideWeight = 0.35355338;

// FM output and BS.412 on, drive +6 dB, headroom 0.15 dB.
constexpr const char* kSettingsFile =
    "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nPre-emphasize=0\n"
    "[BS412]\nEnabled=1\nHeadroom=0.15\nInput amplification=1.995262315\n";

struct MeteredRun {
    std::vector<double> output;  // interleaved pairs at full scale 1.0
    float level60 = 0.0f;        // the module's minute level, of its 0 dB
    float lowestGain = 0.0f;     // the lowest power gain of the display history's
    float lastGain = 0.0f;       // quarter seconds after the first (that one starts at 0)
    int32_t historySlots = 0;
};

// `music` (interleaved pairs, full scale 1.0) as a 32-bit float file through
// the program's file pass on the settings above, then `moreSettings`.
MeteredRun runThroughProgram(const std::vector<double>& music, const std::string& moreSettings = {})
{
    const std::string in = "bs412-meter-in.wav";
    const std::string out = "bs412-meter-out.wav";
    const std::string settingsFile = "bs412-meter.vnx";
    writeFile(in, makeWave(encodeSamples(music, 32, true), 32, true, false).whole());
    const std::string text = kSettingsFile + moreSettings;
    writeFile(settingsFile, Bytes(text.begin(), text.end()));
    MeteredRun run;
    bool loaded = false;
    const int code = runInProcess(
        in, out, 4, [](Processor&) {},
        [&](Processor& processor) {
            const LevelHistory* history = processor.chains[0] ? processor.chains[0]->levelHistory.get()
                                                              : nullptr;
            if (!history || !history->historyReady()) return;
            run.level60 = history->outputLevel60();
            run.lastGain = history->powerGain();
            run.historySlots = history->historyPos() + 1;
            const float* gains = history->displayArray(LevelHistory::HistPowerGain);
            run.lowestGain = run.historySlots > 1 ? *std::min_element(gains + 1, gains + run.historySlots)
                                                  : 0.0f;
        },
        settingsFile.c_str(), &loaded);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(loaded);
    EXPECT_GT(run.historySlots, 0) << "no level history ran";
    const Bytes written = readFile(out);
    const size_t head = makeWave({}, 32, true, false).head.size();
    if (written.size() >= head + 4 * music.size())
        run.output = decodeSamples(written, head, music.size(), 32, true);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(settingsFile.c_str());
    return run;
}

// The two music files, looped to `seconds`, at `gain`, then `silence`
// seconds of silence (so that everything the program wrote was metered).
std::vector<double> music(double seconds, double gain, double silence)
{
    std::vector<float> files;
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        const std::vector<float> f = readStereoWave(std::string(VELORIN_TEST_DATA) + "/" + name);
        files.insert(files.end(), f.begin(), f.end());
    }
    const size_t wanted = 2 * static_cast<size_t>(seconds * kRate);
    std::vector<double> x(wanted + 2 * static_cast<size_t>(silence * kRate), 0.0);
    for (size_t i = 0; i < wanted && !files.empty(); ++i) x[i] = gain * files[i % files.size()] / 32768.0;
    return x;
}

// The minute's MPX power of interleaved pairs (dB of full scale): the sum
// of (0.5 (L + R))^2 + (0.35355338 (L - R))^2 over 60 seconds, each sample
// first held to the 16-bit range (-32768 to 32767) when `sixteenBit`.
double minutePowerDb(const std::vector<double>& x, bool sixteenBit)
{
    const auto held = [sixteenBit](double v) {
        return sixteenBit ? std::clamp(v, -1.0, 32767.0 / 32768.0) : v;
    };
    double sum = 0.0;
    for (size_t i = 0; i + 1 < x.size(); i += 2) {
        const double l = held(x[i]);
        const double r = held(x[i + 1]);
        const double m = 0.5 * (l + r);
        const double s = kSideWeight * (l - r);
        sum += m * m + s * s;
    }
    return 10.0 * std::log10(sum / (60.0 * kRate));
}

// The meter's 0 dB: the programme power that, with the pilot (9 %, stereo
// on, no RDS), gives BS.412's 0 dBr, a sine of 19 kHz deviation; in dB of
// full scale (75 kHz deviation).
double programmeReferenceDb()
{
    const double zeroDbr = (19.0 / 75.0) * (19.0 / 75.0) / 2.0;
    const double pilot = 0.09 * 0.09 / 2.0;
    return 10.0 * std::log10(zeroDbr - pilot);
}

}  // namespace

// Shorter than a minute and ending in silence: the meter's minute holds all
// the program wrote, so its level is the written power over 60 seconds
// against the programme's share of 0 dBr. The
// meter counts what a 16-bit output carries: the float file's few samples
// beyond full scale (loud music driven 6 dB, no clipper after the power
// limit) count at full scale; counted as written they add about 0.02 dB.
TEST(Bs412MeterProgram, TheMeteredMinuteIsThePowerOfTheOutput)
{
    const MeteredRun run = runThroughProgram(music(12.0, 1.0, 3.0));
    ASSERT_FALSE(run.output.empty());
    ASSERT_GT(run.level60, 0.0f);
    const double metered = 20.0 * std::log10(run.level60) + programmeReferenceDb();
    EXPECT_NEAR(metered, minutePowerDb(run.output, true), 0.01);
    EXPECT_NEAR(metered, minutePowerDb(run.output, false), 0.05);
}

double largestMagnitude(const std::vector<double>& x)
{
    double peak = 0.0;
    for (const double v : x) peak = std::max(peak, std::fabs(v));
    return peak;
}

// The power limit and the level history's final limiter hold levels, not
// samples: with the factory clipping (clipper, simple clipper and hard
// limiter off) the driven music leaves beyond full scale. The clipper and
// the simple clipper hold the windowed block, which the output's overlap-add
// can still take past full scale; the hard limiter measures every sample
// through the inverse output window, so what it holds is what is written:
// 0.75 of full scale, both output levels being equal.
TEST(Bs412MeterProgram, TheHardLimiterHoldsTheFloatOutput)
{
    const std::vector<double> loud = music(6.0, 1.0, 0.5);
    const MeteredRun factory = runThroughProgram(loud);
    ASSERT_FALSE(factory.output.empty());
    EXPECT_GT(largestMagnitude(factory.output), 1.2);

    const MeteredRun held = runThroughProgram(loud, "[Clipper]\nHard limit output=1\n");
    ASSERT_FALSE(held.output.empty());
    const double peak = largestMagnitude(held.output);
    EXPECT_LE(peak, 0.75 * (1.0 + 1e-5));
    EXPECT_GT(peak, 0.74);
}

// Music at -30 dBFS is never turned down: the power gain stays at the look-
// ahead's ceiling for a silent minute, within 0.06 dB of unity (the coming
// blocks are assumed at the volume state's full level), for the whole run.
TEST(Bs412MeterProgram, AQuietProgrammeKeepsUnityGain)
{
    const double minus30 = std::pow(10.0, -30.0 / 20.0);
    const MeteredRun run = runThroughProgram(music(12.0, minus30, 0.0));
    ASSERT_FALSE(run.output.empty());
    ASSERT_GT(run.historySlots, 40);
    EXPECT_GT(run.lowestGain, 0.993f);
    EXPECT_LE(run.lastGain, 1.0f);
    EXPECT_GE(run.lastGain, run.lowestGain);
}

}  // namespace velorin
