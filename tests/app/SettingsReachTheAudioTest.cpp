// Keys of a settings file reach the processing through the program: each
// case runs build/velorin on five seconds of music twice, with the key at
// its default and at another legal value (the same file otherwise), and the
// outputs must differ; the output filter's high-pass removes a deep tone in
// every linearity mode, and the pre-amplifier changes the level.
#include <gtest/gtest.h>

#include <sched.h>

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
        const size_t frame = i / 2;
        const double tone = toneAmplitude * std::sin(kTwoPi * toneHz * static_cast<double>(frame) / 44100.0);
        x[i] = gain * music[i] / 32768.0 + tone;
    }
    return makeWave(encodeSamples(x, 32, true), 32, true, false).whole();
}

// The first processor this test may run on, for taskset.
std::string firstProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c) {
            if (CPU_ISSET(c, &set)) return std::to_string(c);
        }
    }
    return "0";
}

// The program's output samples for a settings text; `oneProcessor` runs
// it on one processor (one lane).
std::vector<double> run(const std::string& name, const Bytes& input, const std::string& settings,
                        bool oneProcessor = false)
{
    const std::string in = name + "-in.wav", out = name + "-out.wav", vnx = name + ".vnx";
    writeFile(in, input);
    writeFile(vnx, Bytes(settings.begin(), settings.end()));
    const RunResult r = oneProcessor ? runProgram({"/usr/bin/taskset", "-c", firstProcessor(), VELORIN_BINARY,
                                                   in, out, "-s", vnx, "-q"})
                                     : velorin({in, out, "-s", vnx, "-q"});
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
    for (size_t i = 2 * 44100; i < x.size(); ++i) sum += x[i] * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(x.size() - 2 * 44100) + 1e-30);
}

}  // namespace

// Each key changes the output once its stage runs: the file with the key at
// its default and the same file with another value.
TEST(SettingsReachTheAudio, EachKeyChangesTheOutputOfItsStage)
{
    struct Case {
        const char* what;
        const char* stage;  // the section and the switches the key needs
        const char* key;
        const char* standard;  // its default
        const char* other;
        // The composite clipper's output on several lanes still varies
        // from run to run; on one processor it is one output.
        bool oneProcessor = false;
    } cases[] = {
        {"brilliance", "[Brightness]\n", "Brilliance On", "0", "1"},
        {"dequantizer input bits", "[Dequantizer]\nEnabled=1\n", "Input bits", "16", "8"},
        {"declipper quality", "[Declipper]\nEnabled=1\n", "Quality", "25", "5"},
        {"declipper maximum restored peak", "[Declipper]\nEnabled=1\n", "Maximum restored peak", "4", "1.5"},
        {"dehummer minimum multiplier", "[PNR]\nEnabled=1\nContinuous learning=1\n", "Minimum Multiplier",
         "1", "2"},
        {"dehummer average multiplier", "[PNR]\nEnabled=1\nContinuous learning=1\n", "AVG Multiplier", "1",
         "0.5"},
        {"lossy compression protection",
         "[Lossy compression output optimization]\nSpike Protation pre-emphasis time=25\n", "Enabled", "0",
         "1"},
        {"highs gap pre-clip level", "[Common]\nExtra loudness - Enabled=1\n",
         "Extra loudness - New highs gap protection - Highest highs vs lowest highs pre-clip level", "1",
         "0.5"},
        {"pre-amplifier", "[Common]\n", "Pre amplifier", "1", "0.5"},
        {"mono reception compatibility",
         "[FM Transmitter]\nEnabled=1\n[Common]\nExtra loudness - Enabled=1\n[BS412]\n",
         "Multipath Stereo Enabled", "0", "1"},
        {"FM pre-emphasis time", "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n",
         "Pre-emphasis time", "50", "75"},
        {"non-phase-linear de-emphasis",
         "[Common]\nExtra loudness - Enabled=1\n[FM Transmitter]\nEnabled=1\n",
         "Non-phase linear de-emphasis", "0", "1"},
        {"AM output", "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\n", "AM Enabled", "0", "1"},
        {"AM mono", "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\nAM Enabled=1\n",
         "AM mono output", "0", "1"},
        {"AM stereo", "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\nAM Enabled=1\n",
         "AM Stereo C-QUAM", "0", "1"},
        {"AM asymmetry",
         "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\nAM Enabled=1\nAsymmetry Strength=1.8\n",
         "Asymmetry Enabled", "0", "1"},
        {"AM asymmetry strength",
         "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\nAM Enabled=1\n"
         "Asymmetry Enabled=1\n",
         "Asymmetry Strength", "1", "1.8"},
        {"AM asymmetry direction",
         "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\nAM Enabled=1\n"
         "Asymmetry Enabled=1\nAsymmetry Strength=1.8\n",
         "Asymmetry Direction", "Top", "Bottom"},
        {"AM low-pass", "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\nAM Enabled=1\n",
         "AM lowpass enabled", "0", "1"},
        {"AM low-pass frequency",
         "[Common]\nExtra loudness - Enabled=1\n[AM Transmitter]\nAM Enabled=1\n"
         "AM lowpass enabled=1\n",
         "AM lowpass frequency", "4500", "2500"},
        {"de-esser limit", "[Common]\nExtra loudness - Enabled=1\n", "Extra loudness - De-esser limit",
         "200000", "20000"},
        // "off" at 3.91 (and the record's 4) against a threshold of 1.5.
        {"asymptotic clipper", "[Common]\nExtra loudness - Enabled=1\n",
         "Extra loudness - Asymptotic clipper", "3.91", "1.5"},
        // (The window of the composite clipper's oversampled pre-clipping
        // changes nothing: its frame pass hands the block through; see
        // CompositeProgram.TheAlternateRouteLogsOneAssertionWhenItRuns.)
    };
    const Bytes input = musicWave();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string head = c.stage;
        const std::vector<double> a = run("reach-a", input, head + c.key + "=" + c.standard + "\n",
                                          c.oneProcessor);
        const std::vector<double> b = run("reach-b", input, head + c.key + "=" + c.other + "\n",
                                          c.oneProcessor);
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
        const std::vector<double> on = run(
            "highpass", input,
            std::string("[Output Filter]\nEnabled=1\nHighpass filter linearity=") + mode + "\n");
        EXPECT_LT(lineLevel(on, 15.0), toneOff - 6.0);
        EXPECT_NEAR(lineLevel(on, 440.0), lineLevel(off, 440.0), 1.0);
    }
}

// "Filter before processing (never below 16 kHz)": with the output filter
// on, the switch takes the band above the output low-pass (at least 16 kHz)
// out before the processing, so the AGC does not hear a loud tone up there;
// the output low-pass removes the tone from the output either way. Each
// case runs with the tone and without it: the AGC lowers the music by more
// than 3 dB where the tone reaches it and leaves it within 1 dB where the
// filter took the tone out.
TEST(SettingsReachTheAudio, TheLowPassBeforeProcessingKeepsAnHighToneFromTheAgc)
{
    struct Case {
        const char* what;
        int lowPassHz;
        double toneHz;
        int before;  // "Lowpass filter before processing"
        bool agcHearsTheTone;
    } cases[] = {
        {"on (factory): 20 kHz low-pass, tone at 21.5 kHz", 20000, 21500.0, 1, false},
        {"off: the tone reaches the AGC", 20000, 21500.0, 0, true},
        {"on: 12 kHz low-pass, the filter at 16 kHz takes 17 kHz out", 12000, 17000.0, 1, false},
        {"on: 12 kHz low-pass, the filter at 16 kHz lets 15 kHz through", 12000, 15000.0, 1, true},
    };
    const Bytes quiet = musicWave(0.3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string settings = "[Pre Compressor]\nEnabled=1\nAGC Type=AGC 2\nNumber of AGC2 bands=1\n"
                                     "Drive=4\n[Output Filter]\nEnabled=1\nLowpass filter=" +
                                     std::to_string(c.lowPassHz) +
                                     "\nLowpass filter before processing=" + std::to_string(c.before) + "\n";
        const std::vector<double> without = run("prelp-a", quiet, settings);
        const std::vector<double> with = run("prelp-b", musicWave(0.3, c.toneHz, 0.5), settings);
        ASSERT_EQ(with.size(), 2 * kFrames);
        EXPECT_LT(lineLevel(with, c.toneHz), -60.0) << "the output low-pass leaves the tone";
        const double change = rmsDb(with) - rmsDb(without);
        if (c.agcHearsTheTone)
            EXPECT_LT(change, -3.0);
        else
            EXPECT_NEAR(change, 0.0, 1.0);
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

// The asymptotic clipper's slider ends at 3.91, shown "off"; there, and at
// the record's 4 that a settings file may hold, the clipper does not run:
// the output is that of a file without the key.
TEST(SettingsReachTheAudio, TheAsymptoticClipperIsOffAtTheEndOfItsSlider)
{
    const Bytes input = musicWave();
    const std::string head = "[Common]\nExtra loudness - Enabled=1\n";
    const std::vector<double> without = run("asym-none", input, head);
    for (const char* value : {"3.91", "4"}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(run("asym-off", input, head + "Extra loudness - Asymptotic clipper=" + value + "\n"),
                  without);
    }
    EXPECT_NE(run("asym-on", input, head + "Extra loudness - Asymptotic clipper=3.9\n"), without);
}

}  // namespace velorin
