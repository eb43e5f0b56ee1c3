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
