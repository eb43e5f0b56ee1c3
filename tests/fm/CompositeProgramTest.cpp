// The composite clipper and the FM path's RF limiter in build/velorin: FM
// with stereo and RDS at 192 kHz, the composite clipping, the RF bandwidth
// limiter and its strict post filter switched on by a settings file through
// their page keys, loud music (music-a then music-b, +12 dB) in a 192 kHz
// file, the lane count left to the program. Two runs give the same output
// and multiplex bytes, and the multiplex the program writes (--mpx, pilot
// and RDS included; 1.0 is full deviation) stays at or under full deviation.
// The alternate composite route, switched on by its page keys, notes once in
// the assertion log that its frame and ceiling passes pass the block through.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "core/AssertLog.h"
#include "support/MusicFiles.h"
#include "tests/app/DriverTestSupport.h"

namespace velorin {

namespace {

using namespace driver_test;

constexpr int32_t kRate = 192000;

constexpr const char* kSettings =
    "[Clipper]\nExtra loudness - Enabled=1\n"
    "[Composite Clipper]\nUse composite clipping=1\n"
    "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\nPre-emphasize=0\n"
    "Extra loudness - Zezararoze enabled=1\nExtra loudness - Zezararoze - Strict post filter=1\n";

// `seconds` of each music file at 192 kHz, four times as loud (clamped to
// full scale), one after the other, as a 32-bit float WAV.
void writeLoudMusic(const std::string& path, double seconds)
{
    std::vector<double> v;
    for (const char* name : {"music-a.wav", "music-b.wav"}) {
        const std::vector<float> file = readStereoWave(std::string(VELORIN_TEST_DATA) + "/" + name);
        std::vector<float> part;
        const size_t wanted = static_cast<size_t>(2.0 * seconds * 44100.0);
        while (part.size() < wanted && !file.empty()) part.insert(part.end(), file.begin(), file.end());
        part.resize(wanted);
        for (float x : resampleStereo(part, 44100, kRate))
            v.push_back(std::clamp(4.0 * x / 32768.0, -32767.0 / 32768.0, 32767.0 / 32768.0));
    }
    Bytes wav = makeWave(encodeSamples(v, 32, true), 32, true, false).whole();
    // The format chunk's rate and byte rate (makeWave writes 44.1 kHz).
    auto put = [&wav](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) wav[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    ASSERT_EQ(std::memcmp(&wav[12], "fmt ", 4), 0);
    put(24, kRate);
    put(28, kRate * 2 * 4);
    writeFile(path, wav);
}

// The samples of a mono 32-bit float WAV's data chunk.
std::vector<float> monoSamples(const Bytes& wav)
{
    std::vector<float> x;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            x.resize(std::min<size_t>(size, wav.size() - at - 8) / 4);
            if (!x.empty()) std::memcpy(x.data(), &wav[at + 8], 4 * x.size());
            break;
        }
        at += 8 + size + (size & 1);
    }
    return x;
}

}  // namespace

TEST(CompositeProgram, TwoRunsWithTheProgramsLaneChoiceGiveTheSameBytes)
{
    const std::string settings = "composite-program.vnx", music = "composite-program-in.wav";
    writeFile(settings, Bytes(kSettings, kSettings + std::strlen(kSettings)));
    constexpr double kSeconds = 2.5;
    writeLoudMusic(music, kSeconds);
    Bytes output[2];
    Bytes multiplex[2];
    for (int run = 0; run < 2; ++run) {
        const std::string out = "composite-program-out.wav", mpx = "composite-program-mpx.wav";
        const RunResult r = velorin({music, out, "-s", settings, "--mpx", mpx, "-q"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        output[run] = readFile(out);
        multiplex[run] = readFile(mpx);
        std::remove(out.c_str());
        std::remove(mpx.c_str());
    }
    std::remove(settings.c_str());
    std::remove(music.c_str());
    ASSERT_GT(output[0].size(), static_cast<size_t>(2.0 * kSeconds * kRate * 2 * 4 * 0.9));
    EXPECT_TRUE(output[0] == output[1]);
    EXPECT_TRUE(multiplex[0] == multiplex[1]);

    // The multiplex after the first half second: at or under full deviation.
    const std::vector<float> x = monoSamples(multiplex[0]);
    ASSERT_GT(x.size(), static_cast<size_t>(2.0 * kSeconds * kRate * 0.9));
    double peak = 0.0;
    for (size_t i = kRate / 2; i < x.size(); ++i) peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
    RecordProperty("mpx_peak_percent", std::to_string(100.0 * peak));
    EXPECT_LE(peak, 1.0);
}

// FM without the stereo and RDS encoders, by a settings file: the
// multiplex the program writes carries the programme alone, with no 19 kHz
// pilot and no 38 or 57 kHz subcarrier, and two runs give the same bytes;
// the same run with the stereo encoder on carries its pilot.
TEST(CompositeProgram, MonoMultiplexCarriesNoPilotOrSubcarriers)
{
    const std::string music = "composite-mono-in.wav";
    writeLoudMusic(music, 1.0);
    auto multiplexOf = [&music](bool stereo) {
        const std::string settings = "composite-mono.vnx", out = "composite-mono-out.wav",
                          mpx = "composite-mono-mpx.wav";
        const std::string text = std::string("[FM Transmitter]\nEnabled=1\nStereo encoder enabled=") +
                                 (stereo ? "1" : "0") + "\nRDS encoder enabled=0\nPre-emphasize=0\n";
        writeFile(settings, Bytes(text.begin(), text.end()));
        const RunResult r = velorin({music, out, "-s", settings, "--mpx", mpx, "-q"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        Bytes bytes = readFile(mpx);
        std::remove(settings.c_str());
        std::remove(out.c_str());
        std::remove(mpx.c_str());
        return bytes;
    };
    const Bytes mono[2] = {multiplexOf(false), multiplexOf(false)};
    const Bytes stereo = multiplexOf(true);
    std::remove(music.c_str());
    EXPECT_TRUE(mono[0] == mono[1]);

    // Power per band over 8,192 samples from 1 s on (a naive DFT, Hann window).
    constexpr int32_t kN = 8192;
    auto bandPower = [](const std::vector<float>& x, double lowHz, double highHz) {
        double sum = 0.0;
        const int32_t first = static_cast<int32_t>(std::ceil(lowHz * kN / kRate));
        const int32_t last = static_cast<int32_t>(std::floor(highHz * kN / kRate));
        for (int32_t k = first; k <= last; ++k) {
            double re = 0.0, im = 0.0;
            for (int32_t i = 0; i < kN; ++i) {
                const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / kN);
                const double a = 2.0 * std::numbers::pi * static_cast<double>(k) * i / kN;
                const double v = w * x[static_cast<size_t>(kRate + i)];
                re += v * std::cos(a);
                im -= v * std::sin(a);
            }
            sum += re * re + im * im;
        }
        return sum;
    };
    const std::vector<float> m = monoSamples(mono[0]);
    const std::vector<float> st = monoSamples(stereo);
    ASSERT_GT(m.size(), static_cast<size_t>(kRate + kN));
    ASSERT_GT(st.size(), static_cast<size_t>(kRate + kN));
    const double programme = bandPower(m, 100.0, 15000.0);
    const double pilot = bandPower(m, 18900.0, 19100.0);
    const double subcarrier = bandPower(m, 23000.0, 53000.0);
    const double rds = bandPower(m, 55000.0, 59000.0);
    const double stereoPilot = bandPower(st, 18900.0, 19100.0);
    RecordProperty("mono_pilot_db", std::to_string(10.0 * std::log10(pilot / programme + 1e-30)));
    ASSERT_GT(programme, 0.0);
    // The stereo run's pilot (9 % deviation) stands out; the mono run has none.
    EXPECT_GT(stereoPilot, 1e-3 * programme);
    EXPECT_LT(pilot, 1e-4 * stereoPilot);
    EXPECT_LT(subcarrier, 1e-6 * programme);
    EXPECT_LT(rds, 1e-6 * programme);
}

// The alternate route (its pre-clipping switch with the demodulated-peak
// clip) logs one assertion in a run on music, and its window size (the
// upsample quality, which only its frame pass reads) changes no byte; without
// the switch the same run logs none.
TEST(CompositeProgram, TheAlternateRouteLogsOneAssertionWhenItRuns)
{
    const std::string base =
        "[Clipper]\nExtra loudness - Enabled=1\n"
        "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nPre-emphasize=0\n"
        "Extra loudness - Zezararoze enabled=1\n"
        "[BS412]\nUse composite clipping=1\nComposite clipper - Clip demodulated peaks=1\n";
    const std::string alternate = "Composite clipping - Use oversampling during pre-clipping=1\n";
    const std::string quality = "Composite clipping - Extra loudness - Orvo's clipping Upsample quality=";
    const std::string note =
        "Quandor Velorin: ASSERT failed: AdvancedClipper: the alternate composite route's "
        "frame and ceiling passes pass the block through\n";
    struct Case {
        const char* what;
        std::string settings;
        std::string log;
    };
    const Case cases[] = {
        {"alternate route, quality 3", base + alternate + quality + "3\n", note},
        {"alternate route, quality 8", base + alternate + quality + "8\n", note},
        {"alternate route off", base, ""},
    };
    const std::string music = std::string(VELORIN_TEST_DATA) + "/music-a.wav";
    Bytes output[2];
    for (int k = 0; k < 3; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        char dir[] = "alternate-route-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        const std::string at = std::string(dir) + "/";
        writeFile(at + "alt.vnx", Bytes(c.settings.begin(), c.settings.end()));
        const RunResult r = shell("cd " + at + " && exec " + VELORIN_BINARY + " -q -s alt.vnx " + music +
                                  " out.wav");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string log = fileExists(at + kExceptionsLogName) ? readText(at + kExceptionsLogName) : "";
        EXPECT_EQ(log, c.log);
        if (k < 2) output[k] = readFile(at + "out.wav");
        std::remove((at + kExceptionsLogName).c_str());
        std::remove((at + "alt.vnx").c_str());
        std::remove((at + "out.wav").c_str());
        rmdir(dir);
    }
    ASSERT_GT(output[0].size(), static_cast<size_t>(44100));
    EXPECT_TRUE(output[0] == output[1]);
}

}  // namespace velorin
