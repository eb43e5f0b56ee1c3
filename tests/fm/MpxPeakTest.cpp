// The multiplex's peak through build/velorin on hostile programme: one
// 32-bit float input made here (0 dBFS square waves at 50 Hz and 1 kHz, the
// second in opposite polarity on the two channels, an fs/4 sine at 45
// degrees whose samples sit at full scale and whose true peak is +3 dB,
// clipped pink noise, kick drums at +6 dBFS, a 20 Hz to 20 kHz sweep at
// 0 dBFS and real music 6 dB hot), run behind "Processing/FM Pop 50us" with
// every Broadcasting preset and through the default chain with "Extra
// loudness", stereo, RDS and "Hard limit output" off. The --mpx file
// (1.0 = 75 kHz deviation) never goes over 100 %. Few
// samples reach the ceiling: the audio leaves the pilot and RDS their room,
// and the last safety only trims what is left over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DriverTestSupport.h"

namespace velorin {

namespace {

using driver_test::Bytes;

constexpr double kRate = 44100.0;
constexpr double kSegmentSeconds = 1.0;

uint32_t u32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The multiplex samples of a --mpx file (mono 32-bit float).
std::vector<float> readMultiplex(const std::string& path)
{
    const Bytes wav = driver_test::readFile(path);
    std::vector<float> x;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = u32(wav, at + 4);
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            x.resize(std::min<size_t>(size, wav.size() - at - 8) / 4);
            if (!x.empty()) std::memcpy(x.data(), &wav[at + 8], 4 * x.size());
            break;
        }
        at += 8 + size + (size & 1);
    }
    return x;
}

// Interleaved stereo samples of the hostile programme, segment after segment.
std::vector<double> hostileProgramme()
{
    const auto frames = static_cast<size_t>(kSegmentSeconds * kRate);
    std::vector<double> x;
    auto add = [&](auto left, auto right) {
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            x.push_back(left(i, t));
            x.push_back(right(i, t));
        }
    };
    auto square = [](double hz, double t) { return std::fmod(hz * t, 1.0) < 0.5 ? 1.0 : -1.0; };
    add([&](size_t, double t) { return square(50.0, t); }, [&](size_t, double t) { return square(50.0, t); });
    add([&](size_t, double t) { return square(1000.0, t); },
        [&](size_t, double t) { return -square(1000.0, t); });
    // fs/4 at 45 degrees: every sample at +-1, the waveform between them at
    // +-1.414.
    auto quarter = [](size_t i, double) { return std::sqrt(2.0) * std::sin(M_PI / 2.0 * i + M_PI / 4.0); };
    add(quarter, quarter);
    // Pink noise (the three-pole approximation), 12 dB hot, clipped.
    std::mt19937 random(7);
    std::normal_distribution<double> white(0.0, 1.0);
    double b[2][3] = {};
    auto pink = [&](int c) {
        const double w = white(random);
        b[c][0] = 0.99765 * b[c][0] + w * 0.0990460;
        b[c][1] = 0.96300 * b[c][1] + w * 0.2965164;
        b[c][2] = 0.57000 * b[c][2] + w * 1.0526913;
        return std::clamp(4.0 * 0.25 * (b[c][0] + b[c][1] + b[c][2] + w * 0.1848), -1.0, 1.0);
    };
    add([&](size_t, double) { return pink(0); }, [&](size_t, double) { return pink(1); });
    // Kick drums at +6 dBFS, two a second: a falling 90 to 45 Hz sine.
    auto kick = [](size_t, double t) {
        const double s = std::fmod(t, 0.5);
        return 2.0 * std::exp(-s * 9.0) *
               std::sin(2.0 * M_PI * (45.0 * s + 4.5 * (1.0 - std::exp(-s * 10.0))));
    };
    add(kick, kick);
    // A logarithmic sweep from 20 Hz to 20 kHz at 0 dBFS.
    const double k = std::log(1000.0) / kSegmentSeconds;
    auto sweep = [&](size_t, double t) { return std::sin(2.0 * M_PI * 20.0 * (std::exp(k * t) - 1.0) / k); };
    add(sweep, sweep);
    // Real music, 6 dB hot.
    const Bytes wav = driver_test::readFile(std::string(VELORIN_TEST_DATA) + "/music-b.wav");
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) at += 8 + u32(wav, at + 4);
    const std::vector<double> music = driver_test::decodeSamples(wav, at + 8, 2 * frames, 16, false);
    for (double v : music) x.push_back(2.0 * v);
    return x;
}

struct PresetRun {
    std::string name;
    std::vector<std::string> options;
    int exitCode = -1;
    std::string err;
    std::vector<float> mpx;
};

void runAll(std::vector<PresetRun>& runs, const std::string& input)
{
    std::vector<std::thread> threads;
    const size_t lanes = std::max<size_t>(2, std::min<size_t>(6, std::thread::hardware_concurrency()));
    for (size_t first = 0; first < lanes; ++first) {
        threads.emplace_back([&, first] {
            for (size_t k = first; k < runs.size(); k += lanes) {
                PresetRun& r = runs[k];
                const std::string out = "mpx-peak-" + std::to_string(k) + "-out.wav";
                const std::string mpx = "mpx-peak-" + std::to_string(k) + "-mpx.wav";
                std::vector<std::string> args = {input, out, "-q", "--mpx", mpx};
                args.insert(args.end(), r.options.begin(), r.options.end());
                const driver_test::RunResult result = driver_test::velorin(args);
                r.exitCode = result.exitCode;
                r.err = result.err;
                r.mpx = readMultiplex(mpx);
                std::remove(out.c_str());
                std::remove(mpx.c_str());
            }
        });
    }
    for (std::thread& t : threads) t.join();
}

}  // namespace

TEST(MpxPeak, HostileProgrammeNeverTakesTheMultiplexOverFullDeviation)
{
    const std::string input = "mpx-peak-in.wav";
    const std::vector<double> programme = hostileProgramme();
    driver_test::writeFile(
        input,
        driver_test::makeWave(driver_test::encodeSamples(programme, 32, true), 32, true, false).whole());

    std::vector<PresetRun> runs;
    runs.push_back({"default chain, Extra loudness, stereo and RDS, no hard limit",
                    {"-s", "mpx-peak-default.vnx"},
                    -1,
                    {},
                    {}});
    const std::string text = "[Common]\nExtra loudness - Enabled=1\nHard limit output=0\n[FM Transmitter]\n"
                             "Enabled=1\nStereo encoder enabled=1\nRDS encoder enabled=1\n";
    driver_test::writeFile("mpx-peak-default.vnx", Bytes(text.begin(), text.end()));
    const std::filesystem::path presets = std::filesystem::path(VELORIN_TEST_DATA) /
                                          "../../presets/Broadcasting";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(presets))
        if (entry.path().extension() == ".vnx") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 15u);
    for (const std::string& name : names)
        runs.push_back({name, {"-p", "Processing/FM Pop 50us", "-p", "Broadcasting/" + name}, -1, {}, {}});
    runAll(runs, input);

    const size_t expected = static_cast<size_t>(0.9 * static_cast<double>(programme.size() / 2) * 4.0);
    for (const PresetRun& r : runs) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_GT(r.mpx.size(), expected);
        double peak = 0.0;
        size_t atCeiling = 0;
        for (float v : r.mpx) {
            peak = std::max(peak, std::fabs(static_cast<double>(v)));
            atCeiling += std::fabs(v) >= 0.999f;
        }
        const double share = static_cast<double>(atCeiling) / static_cast<double>(r.mpx.size());
        EXPECT_LE(100.0 * peak, 100.0);
        // The last safety trims the inter-sample overs the audio still
        // has at the composite rate (the fs/4 tone's); it never has to
        // hold the programme itself.
        EXPECT_LT(share, 0.01) << atCeiling << " samples at the ceiling";
        RecordProperty(r.name + " peak %", std::to_string(100.0 * peak));
    }
}

}  // namespace velorin
