// The program with the advanced clipper on and every other stage off, in
// process (the settings that switch the clipper are set on the processor),
// 32-bit float WAV in and out, in the limiter form that the chain's final
// clipper runs and the lane clipper's clip form: real music driven into the
// clipper comes out at or below the clipper's ceiling (full scale), quiet
// signals pass,
// silence stays silent without a failed scratch claim, and the lane count
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/AudioPasses.h"
#include "app/Processor.h"
#include "app/SampleProcessor.h"
#include "app/StaticSetup.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "clipping/AdvancedClipper.h"
#include "core/AssertLog.h"
#include "model/Model.h"
#include "support/MusicFiles.h"
#include "tests/app/DriverTestSupport.h"
#include "tests/app/InProcessRun.h"

namespace velorin {

using namespace driver_test;

namespace {

// Interleaved samples of a 16-bit stereo WAV file at +-1.0, times gain, at
// most `frames` frames.
std::vector<double> musicSamples(const std::string& name, double gainDb, size_t frames)
{
    const Bytes wav = readFile(std::string(VELORIN_TEST_DATA) + "/" + name);
    size_t at = 12;
    std::vector<double> out;
    const double g = std::pow(10.0, gainDb / 20.0);
    while (at + 8 <= wav.size()) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            const std::vector<double> s = decodeSamples(wav, at + 8, size / 2, 16, false);
            for (size_t i = 0; i < s.size() && i < 2 * frames; ++i) out.push_back(s[i] * g);
            break;
        }
        at += 8 + size + (size & 1);
    }
    return out;
}

// The samples through the program (32-bit float WAV in and out) with the
// advanced clipper as the only stage, on `lanes` processing lanes: in its
// limiter form (the chain's final clipper) unless `clipForm` asks for the
// lane clipper's clip form.
std::vector<double> throughFinalClipper(const std::vector<double>& samples, int32_t lanes, const char* tag,
                                        bool clipForm = false)
{
    const std::string in = std::string("clip-in-") + tag + ".wav";
    const std::string out = std::string("clip-out-") + tag + ".wav";
    const WaveParts w = makeWave(encodeSamples(samples, 32, true), 32, true, false);
    writeFile(in, w.whole());

    const int code = runInProcess(in, out, lanes, [clipForm](Processor& processor) {
        processor.sw.clipperOn = 1;
        processor.settings->laneClipper.runAsLimiter = clipForm ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    const std::vector<double> result = code == 0 ? decodeSamples(readFile(out), w.head.size(), samples.size(),
                                                                 32, true)
                                                 : std::vector<double>();
    std::remove(in.c_str());
    std::remove(out.c_str());
    return result;
}

double rms(const std::vector<double>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

constexpr size_t kTenSeconds = 441000;

}  // namespace

TEST(ClipperProgram, DrivenMusicStaysAtTheCeiling)
{
    const double halfDbOver = std::pow(10.0, 0.5 / 20.0);
    // (form, share of the samples that may lie just over full scale)
    const struct {
        const char* form;
        bool clipForm;
        double overShare;
    } forms[] = {
        {"clip form", true, 3e-4},      // measured: at most 0.021 %
        {"limiter form", false, 3e-3},  // measured: at most 0.13 %
    };
    for (const auto& f : forms) {
        for (const char* name : {"music-a.wav", "music-b.wav"}) {
            for (double drive : {6.0, 12.0}) {
                SCOPED_TRACE(std::string(f.form) + ", " + name + " +" +
                             std::to_string(static_cast<int>(drive)) + " dB");
                const std::vector<double> x = musicSamples(name, drive, kTenSeconds);
                ASSERT_FALSE(x.empty());
                double inPeak = 0.0;
                for (double v : x) inPeak = std::max(inPeak, std::fabs(v));
                ASSERT_GT(inPeak, 1.5);  // the drive does push the music over full scale
                const std::vector<double> y = throughFinalClipper(x, 1, "drive", f.clipForm);
                ASSERT_EQ(y.size(), x.size());
                size_t over = 0;
                double peak = 0.0;
                for (double v : y) {
                    peak = std::max(peak, std::fabs(v));
                    over += std::fabs(v) > 1.0;
                }
                EXPECT_LE(peak, halfDbOver);
                EXPECT_LE(static_cast<double>(over), f.overShare * static_cast<double>(y.size()))
                    << over << " over, peak " << peak;
            }
        }
    }
}

TEST(ClipperProgram, OneAndFourLanesGiveTheSameSamples)
{
    // music-b opens with digital silence: the lanes' first blocks must not
    // carry anything of another lane's history.
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        SCOPED_TRACE(name);
        const std::vector<double> x = musicSamples(name, 12.0, kTenSeconds / 2);
        const std::vector<double> one = throughFinalClipper(x, 1, "one");
        const std::vector<double> four = throughFinalClipper(x, 4, "four");
        ASSERT_EQ(one.size(), x.size());
        EXPECT_TRUE(one == four);
    }
}

TEST(ClipperProgram, QuietSinePassesAndSilenceStaysSilent)
{
    const size_t frames = 88200;
    std::vector<double> tone(2 * frames);
    const double a = std::pow(10.0, -20.0 / 20.0);
    for (size_t i = 0; i < frames; ++i)
        tone[2 * i] = tone[2 * i + 1] = a * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / 44100.0);
    const std::vector<double> y = throughFinalClipper(tone, 1, "sine");
    ASSERT_EQ(y.size(), tone.size());
    // Away from the start and the end, the level is the input's.
    const double inLevel = rms(tone, 2 * 8192, tone.size() - 2 * 8192);
    const double outLevel = rms(y, 2 * 8192, y.size() - 2 * 8192);
    EXPECT_NEAR(20.0 * std::log10(outLevel / inLevel), 0.0, 0.1);

    std::remove(kExceptionsLogName);
    const std::vector<double> silence(2 * frames, 0.0);
    const std::vector<double> quiet = throughFinalClipper(silence, 2, "silence");
    // The chain keeps a tiny offset against denormals (near 1e-13 with
    // the clipper off as well); nothing audible comes out.
    ASSERT_EQ(quiet.size(), silence.size());
    double loudest = 0.0;
    for (double v : quiet) loudest = std::max(loudest, std::fabs(v));
    EXPECT_LT(loudest, 1e-9);
    EXPECT_EQ(readText(kExceptionsLogName).find("claim_ss"), std::string::npos);
}

// At the rates the chain decimates (63 kHz and above) the lane clipper with
// its bass protection shares its channels' clip history between blocks
// through the progress table's second slot. That slot of a reused row used
// to hold the block of eight before until the new block reached the clipper,
// so the next block could read and write the history first: spans of six to
// fourteen blocks of other bytes in some runs.
TEST(ClipperProgram, DecimatedRatesGiveTheSameBytesEveryRun)
{
    const std::string settings = "[Common]\nExtra loudness - Enabled=1\n";
    writeFile("decimated.vnx", Bytes(settings.begin(), settings.end()));
    // The music as raw 32-bit float samples, taken at 96 kHz (a WAV's own
    // format and rate would win over -b and -r).
    const std::vector<float> frames = readStereoWave(std::string(VELORIN_TEST_DATA) + "/music-b.wav");
    writeFile("decimated-in.raw", encodeSamples(std::vector<double>(frames.begin(), frames.end()), 32, true));
    Bytes first;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        const RunResult r = velorin({"-q", "-b", "32f", "-r", "96000", "decimated-in.raw",
                                     "decimated-out.raw", "-s", "decimated.vnx"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Bytes out = readFile("decimated-out.raw");
        if (run == 0)
            first = out;
        else
            EXPECT_TRUE(out == first);
    }
}

}  // namespace velorin
