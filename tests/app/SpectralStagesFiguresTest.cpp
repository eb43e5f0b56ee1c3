// What each spectral stage does to real signals through build/velorin, with
// the stage switched on by a settings file: every case runs the program on
// its input with the stage's file and compares the output band by band with
// the program's output with the stage off.
// The hole filler's lossy-material detection (on by default) wants a cutoff
// that moves from frame to frame, as lossy encoders leave it: a steady
// low-pass scores 0 and gets nothing. With the detection off and the top
// always generated it fills the band above the low-pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "core/FftSpecs.h"
#include "platform/FftKit.h"
#include "support/TestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr double kRate = 44100.0;
constexpr size_t kFrames = 2 * 44100;
// Left out of every measurement: the chain's start-up and the last blocks.
constexpr size_t kSkip = 32768;

using Stereo = std::vector<double>;  // interleaved L, R

// music-a, scaled to full scale 1.
Stereo music()
{
    const std::vector<float> x = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    Stereo out(2 * kFrames, 0.0);
    for (size_t i = 0; i < out.size() && i < x.size(); ++i) out[i] = x[i] / 32768.0;
    return out;
}

// Both channels through a Blackman-windowed sinc low-pass of 511 taps.
Stereo lowPassed(const Stereo& x, double cutoffHz)
{
    constexpr int kTaps = 511;
    constexpr int kMid = kTaps / 2;
    const double fc = cutoffHz / kRate;
    std::vector<double> h(kTaps);
    for (int i = 0; i < kTaps; ++i) {
        const double n = i - kMid;
        const double sinc = n == 0 ? 2.0 * fc : std::sin(2.0 * M_PI * fc * n) / (M_PI * n);
        h[i] = sinc * (0.42 - 0.5 * std::cos(2.0 * M_PI * i / (kTaps - 1)) +
                       0.08 * std::cos(4.0 * M_PI * i / (kTaps - 1)));
    }
    const size_t frames = x.size() / 2;
    Stereo out(x.size(), 0.0);
    for (size_t c = 0; c < 2; ++c)
        for (size_t t = 0; t < frames; ++t) {
            double sum = 0.0;
            for (int i = 0; i < kTaps; ++i) {
                const long at = static_cast<long>(t) + i - kMid;
                if (at >= 0 && static_cast<size_t>(at) < frames)
                    sum += h[i] * x[2 * static_cast<size_t>(at) + c];
            }
            out[2 * t + c] = sum;
        }
    return out;
}

// Pink noise (white noise through a sum of one-pole low-passes), the same in
// both channels' statistics but independent, at about -14 dBFS.
Stereo pinkNoise()
{
    uint32_t state = 12345u;
    auto white = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    };
    Stereo out(2 * kFrames);
    for (size_t c = 0; c < 2; ++c) {
        double b[6] = {};
        for (size_t t = 0; t < kFrames; ++t) {
            const double w = white();
            b[0] = 0.99886 * b[0] + w * 0.0555179;
            b[1] = 0.99332 * b[1] + w * 0.0750759;
            b[2] = 0.96900 * b[2] + w * 0.1538520;
            b[3] = 0.86650 * b[3] + w * 0.3104856;
            b[4] = 0.55000 * b[4] + w * 0.5329522;
            b[5] = -0.7616 * b[5] - w * 0.0168980;
            out[2 * t + c] = 0.05 * (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + w * 0.5362);
        }
    }
    return out;
}

// The hole filler's input, made once for both of its cases.
const Stereo& lowPassedPinkNoise()
{
    static const Stereo x = lowPassed(pinkNoise(), 16000.0);
    return x;
}

Stereo tone(double hz, double amplitude)
{
    Stereo x(2 * kFrames);
    for (size_t t = 0; t < kFrames; ++t)
        x[2 * t] = x[2 * t + 1] = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(t) / kRate);
    return x;
}

// Energy of both channels from lo to hi Hz, over 4,096-point Hann-windowed
// segments between the skipped ends.
double bandEnergy(const Stereo& x, double lo, double hi)
{
    std::vector<float> segment(4098);
    std::vector<uint8_t> work(static_cast<size_t>(fftWorkBufferSize));
    const size_t frames = x.size() / 2;
    double energy = 0.0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t s = kSkip; s + 4096 + kSkip / 2 <= frames; s += 2048) {
            for (size_t i = 0; i < 4096; ++i)
                segment[i] = static_cast<float>(x[2 * (s + i) + c] *
                                                (0.5 - 0.5 * std::cos(2.0 * M_PI * i / 4096.0)));
            fkFftFwdRToCCS32(segment.data(), segment.data(), fftSpec(12), work.data());
            for (int k = static_cast<int>(std::ceil(lo * 4096 / kRate)); k <= 2048 && k <= hi * 4096 / kRate;
                 ++k)
                energy += static_cast<double>(segment[2 * k]) * segment[2 * k] +
                          static_cast<double>(segment[2 * k + 1]) * segment[2 * k + 1];
        }
    return energy;
}

double dB(double on, double off)
{
    return 10.0 * std::log10(on / off);
}

Stereo runProgram(const std::string& settings, const Stereo& input, const std::string& tag)
{
    const std::string file = "figures-" + tag + ".vnx", in = "figures-in-" + tag + ".wav",
                      out = "figures-out-" + tag + ".wav";
    writeFile(file, Bytes(settings.begin(), settings.end()));
    writeFile(in, makeWave(encodeSamples(input, 32, true), 32, true, false).whole());
    const RunResult r = velorin({"-q", "-s", file, in, out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Stereo y = decodeSamples(driver_test::readFile(out), makeWave({}, 32, true, false).head.size(),
                                   input.size(), 32, true);
    for (const std::string& name : {file, in, out}) std::remove(name.c_str());
    return y;
}

struct FigureCase {
    const char* name;
    std::function<Stereo()> input;
    const char* stageOn;   // the stage's lines, switching it on
    const char* stageOff;  // the same section with the stage off
    std::function<void(const Stereo& on, const Stereo& off)> check;
};

}  // namespace

TEST(SpectralStagesFigures, EachStageDoesWhatItIsForThroughTheProgram)
{
    // The measurements' transforms.
    initFftSpecs();
    struct Release {
        ~Release() { releaseFftSpecs(); }
    } release;
    const FigureCase cases[] = {
        {"hole filler at its defaults on pink noise low-passed at 16 kHz", lowPassedPinkNoise,
         "[Delossifier]\nEnabled=1\nSpectral hole filler - Enabled=1\n",
         "[Delossifier]\nEnabled=1\nSpectral hole filler - Enabled=0\n",
         [](const Stereo& on, const Stereo& off) {
             const double gain = dB(bandEnergy(on, 16000.0, 20000.0), bandEnergy(off, 16000.0, 20000.0));
             EXPECT_LT(std::fabs(gain), 0.5)
                 << "16 to 20 kHz: a steady low-pass is not taken for lossy material";
         }},
        {"hole filler generating the top on pink noise low-passed at 16 kHz", lowPassedPinkNoise,
         "[Delossifier]\nEnabled=1\nSpectral hole filler - Enabled=1\nSpectral hole filler - Detect MPEG=0\n"
         "Spectral hole filler - Reconstruct top style=Always\n",
         "[Delossifier]\nEnabled=1\nSpectral hole filler - Enabled=0\n",
         [](const Stereo& on, const Stereo& off) {
             const double gain = dB(bandEnergy(on, 16000.0, 20000.0), bandEnergy(off, 16000.0, 20000.0));
             RecordProperty("HoleFillerGainDb", std::to_string(gain));
             EXPECT_GE(gain, 10.0) << "16 to 20 kHz";
             EXPECT_LT(std::fabs(dB(bandEnergy(on, 1000.0, 4000.0), bandEnergy(off, 1000.0, 4000.0))), 0.5);
         }},
        {"highs generator on music low-passed at 11 kHz", [] { return lowPassed(music(), 11000.0); },
         "[Zivodiva Ridid]\nHighs On=1\n", "[Zivodiva Ridid]\nHighs On=0\n",
         [](const Stereo& on, const Stereo& off) {
             const double gain = dB(bandEnergy(on, 11500.0, 20000.0), bandEnergy(off, 11500.0, 20000.0));
             RecordProperty("HighsGainDb", std::to_string(gain));
             EXPECT_GE(gain, 10.0) << "11.5 to 20 kHz";
             EXPECT_LT(std::fabs(dB(bandEnergy(on, 1000.0, 4000.0), bandEnergy(off, 1000.0, 4000.0))), 0.5);
         }},
        {"bass exciter on a 60 Hz tone", [] { return tone(60.0, 0.3); },
         "[Bass Exciter]\nBass Exciter On=1\n", "[Bass Exciter]\nBass Exciter On=0\n",
         [](const Stereo& on, const Stereo& off) {
             const double gain = dB(bandEnergy(on, 115.0, 125.0), bandEnergy(off, 115.0, 125.0));
             RecordProperty("BassExciterSecondHarmonicDb", std::to_string(gain));
             EXPECT_GT(gain, 20.0) << "120 Hz";
         }},
    };
    // Outputs by case input and settings: the hole filler's cases share the
    // run with the stage off.
    std::map<std::pair<std::string, std::string>, Stereo> runs;
    auto output = [&runs](const char* name, const std::string& settings,
                          const Stereo& input) -> const Stereo& {
        const std::pair<std::string, std::string> key{name, settings};
        auto at = runs.find(key);
        if (at == runs.end())
            at = runs.emplace(key, runProgram(settings, input, std::to_string(runs.size()))).first;
        return at->second;
    };
    for (const FigureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Stereo input = c.input();
        const std::string inputName = std::string(c.name).substr(std::string(c.name).find(" on ") + 4);
        const Stereo& on = output(inputName.c_str(), c.stageOn, input);
        const Stereo& off = output(inputName.c_str(), c.stageOff, input);
        ASSERT_EQ(on.size(), input.size());
        ASSERT_EQ(off.size(), input.size());
        c.check(on, off);
    }
}

}  // namespace velorin
