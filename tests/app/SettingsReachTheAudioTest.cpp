// Keys of a settings file reach the processing through the program: each
// case runs build/velorin on five seconds of music twice, with the key at
// its default and at another legal value (the same file otherwise), and the
// outputs must differ; the output filter's high-pass removes a deep tone in
// every linearity mode, and the pre-amplifier changes the level.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "support/TestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kFrames = 5 * 44100;
constexpr double kTwoPi = 6.283185307179586;

// Five seconds of music-a.wav at `gain`, plus an optional tone on both
// channels, as a 32-bit float WAV.
Bytes musicWave(double gain = 1.0, double toneHz = 0.0, double toneAmplitude = 0.0)
{
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    std::vector<double> x(2 * kFrames);
    for (size_t i = 0; i < x.size(); ++i) {
        const double tone = toneAmplitude * std::sin(kTwoPi * toneHz * static_cast<double>(i / 2) / 44100.0);
        x[i] = gain * music[i] / 32768.0 + tone;
    }
    return makeWave(encodeSamples(x, 32, true), 32, true, false).whole();
}

// The program's output samples for a settings text.
std::vector<double> run(const std::string& name, const Bytes& input, const std::string& settings)
{
    const std::string in = name + "-in.wav", out = name + "-out.wav", vnx = name + ".vnx";
    writeFile(in, input);
    writeFile(vnx, Bytes(settings.begin(), settings.end()));
    const RunResult r = velorin({in, out, "-s", vnx, "-q"});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    const Bytes wave = driver_test::readFile(out);
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(vnx.c_str());
    return decodeSamples(wave, makeWave({}, 32, true, false).head.size(), 2 * kFrames, 32, true);
}

// Level in dB of the component at `hz` in channel 0, after the first second.
double lineLevel(const std::vector<double>& x, double hz)
{
    std::complex<double> sum = 0.0;
    const size_t from = 44100, to = x.size() / 2;
    for (size_t t = from; t < to; ++t)
        sum += x[2 * t] * std::polar(1.0, -kTwoPi * hz * static_cast<double>(t) / 44100.0);
    return 20.0 * std::log10(2.0 * std::abs(sum) / static_cast<double>(to - from) + 1e-12);
}

double rmsDb(const std::vector<double>& x)
{
    double sum = 0.0;
    for (size_t i = 2 * 44100; i < x.size(); ++i)
        sum += x[i] * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(x.size() - 2 * 44100) + 1e-30);
}

}  // namespace

// Each key changes the output once its stage runs: the file with the key at
// its default and the same file with another value.
TEST(SettingsReachTheAudio, EachKeyChangesTheOutputOfItsStage)
{
    struct Case {
        const char* what;
        const char* stage;     // the section and the switches the key needs
        const char* key;
        const char* standard;  // its default
        const char* other;
    } cases[] = {
        {"brilliance", "[Brightness]\n", "Brilliance On", "0", "1"},
        {"dequantizer input bits", "[Dequantizer]\nEnabled=1\n", "Input bits", "16", "8"},
        {"declipper quality", "[Declipper]\nEnabled=1\n", "Quality", "25", "5"},
        {"declipper maximum restored peak", "[Declipper]\nEnabled=1\n", "Maximum restored peak", "4", "1.5"},
        {"dehummer minimum multiplier", "[PNR]\nEnabled=1\nContinuous learning=1\n", "Minimum Multiplier", "1", "2"},
        {"dehummer average multiplier", "[PNR]\nEnabled=1\nContinuous learning=1\n", "AVG Multiplier", "1", "0.5"},
        {"lossy compression protection", "[Lossy compression output optimization]\nSpike Protation pre-emphasis time=25\n",
         "Enabled", "0", "1"},
        {"highs gap pre-clip level", "[Common]\nExtra loudness - Enabled=1\n",
         "Extra loudness - New highs gap protection - Highest highs vs lowest highs pre-clip level", "1", "0.5"},
        {"pre-amplifier", "[Common]\n", "Pre amplifier", "1", "0.5"},
        {"mono reception compatibility", "[FM Transmitter]\nEnabled=1\n[Common]\nExtra loudness - Enabled=1\n[BS412]\n",
         "Multipath Stereo Enabled", "0", "1"},
    };
    const Bytes input = musicWave();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string head = c.stage;
        const std::vector<double> a = run("reach-a", input, head + c.key + "=" + c.standard + "\n");
        const std::vector<double> b = run("reach-b", input, head + c.key + "=" + c.other + "\n");
        ASSERT_EQ(a.size(), 2 * kFrames);
        ASSERT_EQ(b.size(), 2 * kFrames);
        EXPECT_NE(a, b) << c.key << "=" << c.other << " gives the same output as " << c.standard;
    }
}

// The output filter's high-pass (30 Hz) takes a 15 Hz tone down in every
// linearity mode, the phase-linear FFT path included; the music between
// 200 Hz and 2 kHz stays.
TEST(SettingsReachTheAudio, TheHighPassRemovesADeepToneInEveryLinearityMode)
{
    const Bytes input = musicWave(0.5, 15.0, 0.25);
    const std::vector<double> off = run("highpass-off", input, "[Output Filter]\nEnabled=0\n");
    const double toneOff = lineLevel(off, 15.0);
    EXPECT_GT(toneOff, -15.0);
    for (const char* mode : {"Auto", "Yes", "No"}) {
        SCOPED_TRACE(mode);
        const std::vector<double> on =
            run("highpass", input, std::string("[Output Filter]\nEnabled=1\nHighpass filter linearity=") + mode + "\n");
        EXPECT_LT(lineLevel(on, 15.0), toneOff - 6.0);
        EXPECT_NEAR(lineLevel(on, 440.0), lineLevel(off, 440.0), 1.0);
    }
}

// The pre-amplifier is a gain before the processing: at 0.5 the default
// chain's output is about 6 dB lower.
TEST(SettingsReachTheAudio, ThePreAmplifierScalesTheSignal)
{
    const Bytes input = musicWave(0.5);
    const double unity = rmsDb(run("preamp-1", input, "[Common]\nPre amplifier=1\n"));
    const double half = rmsDb(run("preamp-05", input, "[Common]\nPre amplifier=0.5\n"));
    EXPECT_NEAR(half - unity, -6.02, 1.0);
}

}  // namespace velorin
