// The current and the adaptive AGC through the program: the main band's
// values on the AGC page (target level, ratio, attack, channel linking) are
// the ones its single band runs on, and the AGC answers a 20 dB step down
// with its release. On a 1 kHz tone, left at -6 dBFS peak for 6 s and then
// at -26 dBFS for 6 s, right 8 dB below left throughout.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr int kRate = 44100;
constexpr double kStepSeconds = 6.0;
constexpr size_t kFrames = static_cast<size_t>(2 * kStepSeconds * kRate);
constexpr double kWindowSeconds = 0.5;
constexpr double kRightBelowLeftDb = 8.0;

void writeStepTone(const std::string& path)
{
    std::vector<double> v(2 * kFrames);
    const double right = std::pow(10.0, -kRightBelowLeftDb / 20.0);
    for (size_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double level = std::pow(10.0, (t < kStepSeconds ? -6.0 : -26.0) / 20.0);
        const double x = level * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
        v[2 * i] = x;
        v[2 * i + 1] = x * right;
    }
    writeFile(path, makeWave(encodeSamples(v, 32, true), 32, true, false).whole());
}

// Per channel the RMS level in dBFS of consecutive half-second windows.
struct Levels {
    std::vector<double> channel[2];
    // The window that starts `seconds` into the file.
    double at(int c, double seconds) const
    {
        return channel[c].at(static_cast<size_t>(seconds / kWindowSeconds));
    }
};

Levels levelsOf(const Bytes& wav)
{
    const size_t head = makeWave({}, 32, true, false).head.size();
    const std::vector<double> x = decodeSamples(wav, head, 2 * kFrames, 32, true);
    const size_t window = static_cast<size_t>(kWindowSeconds * kRate);
    Levels l;
    for (size_t start = 0; start + window <= x.size() / 2; start += window) {
        for (int c = 0; c < 2; ++c) {
            double sum = 0.0;
            for (size_t i = start; i < start + window; ++i) sum += x[2 * i + c] * x[2 * i + c];
            l.channel[c].push_back(10.0 * std::log10(sum / static_cast<double>(window) + 1e-30));
        }
    }
    return l;
}

// The program's output levels with the AGC on, of `type`, and `extra` lines.
Levels runAgc(const std::string& name, const std::string& type, const std::string& extra)
{
    const std::string text = "[Pre Compressor]\nAGC Type=" + type + "\nEnabled=1\n" + extra;
    writeFile("agc-main-" + name + ".vnx", Bytes(text.begin(), text.end()));
    const RunResult r = velorin(
        {"-q", "-s", "agc-main-" + name + ".vnx", "agc-main-in.wav", "agc-main-" + name + ".wav"});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    const Levels l = levelsOf(readFile("agc-main-" + name + ".wav"));
    EXPECT_EQ(l.channel[0].size(), static_cast<size_t>(2 * kStepSeconds / kWindowSeconds)) << name;
    return l;
}

// "Maximum volume - Band 1" at its lowest: 5336 on the page's scale.
const std::string kLowTarget = "Maximum volume - Band 1=5336\n";

// The input's level in dBFS: a sine of peak p has the RMS p / sqrt(2).
double inputLevel(double peakDb)
{
    return peakDb - 10.0 * std::log10(2.0);
}

}  // namespace

TEST(AgcMainBandProgram, TheMainBandsValuesReachTheAgc)
{
    writeStepTone("agc-main-in.wav");
    struct Case {
        const char* type;
        const char* name;
    };
    for (const Case& c : {Case{"AGC 2", "current"}, Case{"Adaptive", "adaptive"}}) {
        SCOPED_TRACE(c.type);
        const std::string name = c.name;
        const Levels factory = runAgc(name, c.type, "");
        const Levels target = runAgc(name + "-target", c.type, kLowTarget);
        // The lower target holds the loud part far lower, and steadily.
        EXPECT_LT(target.at(0, 5.0), factory.at(0, 5.0) - 6.0);
        EXPECT_NEAR(target.at(0, 5.5), target.at(0, 3.0), 0.5);
        // A gentler ratio lets more of the loud part through.
        const Levels ratio = runAgc(name + "-ratio", c.type, kLowTarget + "Ratio=2\n");
        EXPECT_GT(ratio.at(0, 5.0), target.at(0, 5.0) + 3.0);
        // A short attack reaches the target within the first half second.
        const Levels attack = runAgc(name + "-attack", c.type,
                                     kLowTarget + "Attack (time to drop 86%% in ms)=100\n");
        EXPECT_LT(attack.at(0, 0.0), target.at(0, 0.0) - 3.0);
        EXPECT_NEAR(attack.at(0, 0.0), target.at(0, 5.0), 1.5);
        // Linked (2 dB) the quieter right channel follows the left one's
        // gain; unlinked it is brought to the target on its own.
        const Levels unlinked = runAgc(name + "-unlinked", c.type, kLowTarget + "Channel linking=32\n");
        EXPECT_NEAR(target.at(0, 5.0) - target.at(1, 5.0), kRightBelowLeftDb - 2.0, 0.5);
        EXPECT_NEAR(unlinked.at(1, 5.0), unlinked.at(0, 5.0), 0.5);
    }
}

TEST(AgcMainBandProgram, AStepDownIsAnsweredByTheRelease)
{
    writeStepTone("agc-main-in.wav");
    const Levels out = runAgc("step", "AGC 2", kLowTarget);
    // Loud part: the gain holds the level well below the input's.
    const double held = out.at(0, 5.5);
    EXPECT_LT(held, inputLevel(-6.0) - 10.0);
    // Right after the step the gain of the loud part is still applied ...
    const double quiet = inputLevel(-26.0);
    EXPECT_LT(out.at(0, kStepSeconds), quiet - 10.0);
    // ... then it rises, window after window, ...
    for (double t = kStepSeconds; t + kWindowSeconds < kStepSeconds + 2.0; t += kWindowSeconds)
        EXPECT_GT(out.at(0, t + kWindowSeconds), out.at(0, t) + 1.0) << t;
    // ... and within its release (2625 ms per 10 dB, at most 45 dB/s) the
    // quiet part passes as it came in: it lies below the target.
    EXPECT_NEAR(out.at(0, kStepSeconds + 3.0), quiet, 0.5);
    EXPECT_NEAR(out.at(0, 2 * kStepSeconds - kWindowSeconds), quiet, 0.5);
}

}  // namespace velorin
