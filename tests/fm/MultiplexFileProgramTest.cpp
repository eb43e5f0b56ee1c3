// The multiplex file (--mpx) through build/velorin: every Broadcasting
// preset alone at 44.1, 48 and 192 kHz writes a multiplex with its stereo
// pilot at 9 % of full deviation (the polar presets their 31.25 kHz carrier
// and no pilot, mono and stream outputs the programme alone); a run that
// cannot form one (an input rate at which the composite does not reach four
// times the internal rate) is refused before processing with exit 1,
// leaving no file; a FIFO receives the streaming
// form (every size 0xFFFFFFFF, the real rate) while the run goes on. The
// polar system's multiplex decodes as that system is built: a left-only
// tone gives sidebands around a 31.25 kHz carrier at a sixth of full
// deviation, and nothing lies above 53 kHz. Levels by a naive DFT here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DriverTestSupport.h"

namespace velorin {

namespace {

using driver_test::Bytes;

uint32_t u32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct Multiplex {
    uint32_t rate = 0;
    uint32_t riffSize = 0;
    uint32_t dataSize = 0;
    std::vector<float> x;
};

Multiplex parseMultiplex(const Bytes& wav)
{
    Multiplex m;
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0) return m;
    m.riffSize = u32(wav, 4);
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = u32(wav, at + 4);
        if (std::memcmp(&wav[at], "fmt ", 4) == 0 && at + 16 <= wav.size()) m.rate = u32(wav, at + 12);
        if (std::memcmp(&wav[at], "data", 4) == 0) {
            m.dataSize = size;
            m.x.resize((wav.size() - at - 8) / 4);
            if (!m.x.empty()) std::memcpy(m.x.data(), &wav[at + 8], 4 * m.x.size());
            break;
        }
        at += 8 + size + (size & 1);
    }
    return m;
}

// The amplitude of `hz` in x[from, from + count) by a plain DFT.
double amplitude(const std::vector<float>& x, size_t from, size_t count, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double a = 2.0 * M_PI * hz * static_cast<double>(from + i) / rate;
        re += x[from + i] * std::cos(a);
        im += x[from + i] * std::sin(a);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

// A 16-bit stereo WAV at `rate` of `seconds` of music-a, its samples
// repeated as needed (only the header's rate differs from the file's).
void writeMusicAt(const std::string& path, uint32_t rate, double seconds)
{
    const Bytes wav = driver_test::readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    size_t at = 12;
    while (at + 8 <= wav.size() && std::memcmp(&wav[at], "data", 4) != 0) at += 8 + u32(wav, at + 4);
    const std::vector<double> music = driver_test::decodeSamples(wav, at + 8, 2 * 10 * 44100, 16, false);
    std::vector<double> x(2 * static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i) x[i] = music[i % music.size()];
    Bytes body;
    body.insert(body.end(), {'W', 'A', 'V', 'E'});
    driver_test::putChunk(body, "fmt ", driver_test::formatBody(16, false, static_cast<int>(rate)));
    driver_test::putChunk(body, "data", driver_test::encodeSamples(x, 16, false));
    Bytes file;
    driver_test::putChunk(file, "RIFF", body);
    driver_test::writeFile(path, file);
}

std::vector<std::string> broadcastingPresets()
{
    const std::filesystem::path folder = std::filesystem::path(VELORIN_TEST_DATA) /
                                         "../../presets/Broadcasting";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".vnx") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Case {
    std::string preset;
    uint32_t rate;
    driver_test::RunResult result;
    bool mpxExists = false;
    Multiplex mpx;
};

void runCases(std::vector<Case>& cases)
{
    const size_t lanes = std::max<size_t>(2, std::min<size_t>(6, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (size_t first = 0; first < lanes; ++first) {
        threads.emplace_back([&cases, first, lanes] {
            for (size_t k = first; k < cases.size(); k += lanes) {
                Case& c = cases[k];
                const std::string tag = "mpx-file-" + std::to_string(k);
                const std::string in = "mpx-file-in-" + std::to_string(c.rate) + ".wav";
                const std::string out = tag + "-out.wav", mpx = tag + "-mpx.wav";
                c.result = driver_test::velorin(
                    {in, out, "-q", "-p", "Broadcasting/" + c.preset, "--mpx", mpx});
                c.mpxExists = driver_test::fileExists(mpx);
                c.mpx = parseMultiplex(driver_test::readFile(mpx));
                std::remove(out.c_str());
                std::remove(mpx.c_str());
            }
        });
    }
    for (std::thread& t : threads) t.join();
}

constexpr double kSeconds = 1.5;

}  // namespace

TEST(MultiplexFileProgram, EveryBroadcastingPresetAloneFormsTheMultiplexAtEveryRateOrIsRefused)
{
    const uint32_t rates[] = {44100, 48000, 192000};
    for (uint32_t rate : rates) writeMusicAt("mpx-file-in-" + std::to_string(rate) + ".wav", rate, kSeconds);
    std::vector<Case> cases;
    const std::vector<std::string> presets = broadcastingPresets();
    ASSERT_GE(presets.size(), 15u);
    for (const std::string& preset : presets)
        for (uint32_t rate : rates) cases.push_back({preset, rate, {}, false, {}});
    runCases(cases);

    int formed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset + " at " + std::to_string(c.rate) + " Hz");
        if (c.result.exitCode != 0) {
            // Refused before processing, with the reason, leaving no file.
            EXPECT_EQ(c.result.exitCode, 1) << c.result.err;
            EXPECT_TRUE(driver_test::contains(c.result.err, "No MPX signal can be formed")) << c.result.err;
            EXPECT_FALSE(c.mpxExists);
            continue;
        }
        ++formed;
        const Multiplex& m = c.mpx;
        // Four times the internal rate: 176.4 and 192 kHz.
        EXPECT_EQ(m.rate, c.rate < 100000 ? 4 * c.rate : c.rate);
        ASSERT_GT(m.x.size(), static_cast<size_t>(0.9 * kSeconds * m.rate));
        EXPECT_EQ(m.dataSize, 4 * m.x.size());
        const size_t from = static_cast<size_t>(0.25 * m.rate);
        const size_t count = static_cast<size_t>(m.rate);
        const double pilot = amplitude(m.x, from, count, 19000.0, m.rate);
        const std::string text = driver_test::readText(std::string(VELORIN_TEST_DATA) +
                                                       "/../../presets/Broadcasting/" + c.preset + ".vnx");
        if (!driver_test::contains(text, "Stereo encoder enabled=1")) {
            // Mono and stream outputs: the programme alone.
            EXPECT_LT(pilot, 0.002);
        } else if (c.preset.find("Polar") != std::string::npos) {
            // The carrier (its exact level is the tone test's below) and,
            // riding on it, the programme's own difference near 0 Hz.
            EXPECT_LT(pilot, 0.002);
            EXPECT_NEAR(amplitude(m.x, from, count, 31250.0, m.rate), 1.0 / 6.0, 0.06);
            EXPECT_LT(amplitude(m.x, from, count, 62500.0, m.rate), 0.002);
        } else {
            EXPECT_NEAR(pilot, 0.09, 0.002);
        }
    }
    // The FM output is on in every one of them.
    EXPECT_EQ(formed, static_cast<int>(cases.size()));
}

// Rates at which the composite does not reach four times the internal rate:
// refused before processing, nothing written.
TEST(MultiplexFileProgram, InputRateWithoutMultiplexIsRefusedBeforeProcessing)
{
    for (uint32_t rate : {22050u, 61000u, 122000u}) {
        SCOPED_TRACE(rate);
        const std::string in = "mpx-rate-in.wav", out = "mpx-rate-out.wav", mpx = "mpx-rate-mpx.wav";
        writeMusicAt(in, rate, 0.5);
        const driver_test::RunResult r = driver_test::velorin(
            {in, out, "-q", "-p", "Broadcasting/FM Stereo 50us RDS", "--mpx", mpx});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(driver_test::contains(r.err, "at an input rate of " + std::to_string(rate) + " Hz"))
            << r.err;
        EXPECT_FALSE(driver_test::fileExists(mpx));
        EXPECT_FALSE(driver_test::fileExists(out));
    }
}

// A FIFO gets the streaming form while the run goes on: the header with
// the real rate and every size 0xFFFFFFFF, then the multiplex.
TEST(MultiplexFileProgram, FifoReceivesTheStreamingForm)
{
    const std::string in = "mpx-fifo-in.wav", out = "mpx-fifo-out.wav", fifo = "mpx-fifo";
    writeMusicAt(in, 44100, kSeconds);
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes received;
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY);
        if (fd < 0) return;
        unsigned char buffer[65536];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            received.insert(received.end(), buffer, buffer + n);
        close(fd);
    });
    const driver_test::RunResult r = driver_test::velorin(
        {in, out, "-q", "-p", "Broadcasting/FM Stereo 50us", "--mpx", fifo});
    // A run that never opened the FIFO leaves the reader waiting for a
    // writer: one that opens and closes it lets the reader end.
    const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (release >= 0) close(release);
    reader.join();
    std::remove(fifo.c_str());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Multiplex m = parseMultiplex(received);
    EXPECT_EQ(m.riffSize, 0xFFFFFFFFu);
    EXPECT_EQ(m.dataSize, 0xFFFFFFFFu);
    EXPECT_EQ(m.rate, 176400u);
    ASSERT_GT(m.x.size(), static_cast<size_t>(0.9 * kSeconds * 176400));
    EXPECT_NEAR(amplitude(m.x, 44100, 176400, 19000.0, 176400.0), 0.09, 0.002);
}

// The polar system: a 1 kHz tone on the left alone is the sum and the
// difference signal at once, so the difference's sidebands at 30.25 and
// 32.25 kHz each carry half the sum's level around the partly suppressed
// 31.25 kHz carrier (a sixth of full deviation: 14 dB under the audio's
// five sixths); no 19 kHz pilot, nothing above 53 kHz.
TEST(MultiplexFileProgram, PolarStereoPutsTheDifferenceAround31kHzWithItsCarrier)
{
    const std::string in = "polar-in.wav", out = "polar-out.wav", mpx = "polar-mpx.wav",
                      settings = "polar.vnx";
    const size_t frames = 2 * 44100;
    std::vector<double> tone(2 * frames, 0.0);
    for (size_t i = 0; i < frames; ++i) tone[2 * i] = 0.25 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0);
    driver_test::writeFile(
        in, driver_test::makeWave(driver_test::encodeSamples(tone, 32, true), 32, true, false).whole());
    const std::string text = "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\nPolar stereo=1\n"
                             "Pre-emphasize=0\n";
    driver_test::writeFile(settings, Bytes(text.begin(), text.end()));
    const driver_test::RunResult r = driver_test::velorin({in, out, "-q", "-s", settings, "--mpx", mpx});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Multiplex m = parseMultiplex(driver_test::readFile(mpx));
    ASSERT_EQ(m.rate, 176400u);
    ASSERT_GT(m.x.size(), static_cast<size_t>(1.8 * m.rate));
    const double rate = m.rate;
    const size_t from = static_cast<size_t>(0.5 * rate), count = static_cast<size_t>(rate);
    const double sum = amplitude(m.x, from, count, 1000.0, rate);
    const double lower = amplitude(m.x, from, count, 30250.0, rate);
    const double upper = amplitude(m.x, from, count, 32250.0, rate);
    const double carrier = amplitude(m.x, from, count, 31250.0, rate);
    ASSERT_GT(sum, 0.05);
    EXPECT_NEAR(lower / sum, 0.5, 0.05);
    EXPECT_NEAR(upper / sum, 0.5, 0.05);
    EXPECT_NEAR(carrier, 1.0 / 6.0, 0.005);
    EXPECT_LT(amplitude(m.x, from, count, 19000.0, rate), 0.001);
    // Above 53 kHz (every 250 Hz to 85 kHz over a quarter second): nothing
    // 60 dB under full deviation or more.
    double highest = 0.0;
    for (double hz = 53000.0; hz <= 85000.0; hz += 250.0)
        highest = std::max(highest, amplitude(m.x, from, count / 4, hz, rate));
    EXPECT_LT(highest, 0.001);
    RecordProperty("carrier", std::to_string(carrier));
    RecordProperty("sidebands_over_sum", std::to_string((lower + upper) / (2.0 * sum)));
}

// The FM output without the stereo and RDS encoders sends the mono sum: a
// tone on the left alone reaches the multiplex at half its level in the
// programme output, whose right channel stays silent.
TEST(MultiplexFileProgram, MonoMultiplexIsTheSumOfBothChannels)
{
    const std::string in = "mono-in.wav", out = "mono-out.wav", mpx = "mono-mpx.wav";
    const size_t frames = 2 * 44100;
    std::vector<double> tone(2 * frames, 0.0);
    for (size_t i = 0; i < frames; ++i) tone[2 * i] = 0.25 * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0);
    const driver_test::WaveParts wave = driver_test::makeWave(driver_test::encodeSamples(tone, 32, true), 32,
                                                              true, false);
    driver_test::writeFile(in, wave.whole());
    const driver_test::RunResult r = driver_test::velorin(
        {in, out, "-q", "-p", "Broadcasting/FM Mono 50us", "--mpx", mpx});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<double> programme = driver_test::decodeSamples(driver_test::readFile(out),
                                                                     wave.head.size(), 2 * frames, 32, true);
    ASSERT_EQ(programme.size(), 2 * frames);
    std::vector<float> left(frames), right(frames);
    for (size_t i = 0; i < frames; ++i) {
        left[i] = static_cast<float>(programme[2 * i]);
        right[i] = static_cast<float>(programme[2 * i + 1]);
    }
    const size_t from = 22050, count = 44100;
    const double l = amplitude(left, from, count, 1000.0, 44100.0);
    ASSERT_GT(l, 0.05);
    EXPECT_LT(amplitude(right, from, count, 1000.0, 44100.0), 1e-3 * l);
    const Multiplex m = parseMultiplex(driver_test::readFile(mpx));
    ASSERT_EQ(m.rate, 176400u);
    ASSERT_GT(m.x.size(), 4 * (from + count));
    EXPECT_NEAR(amplitude(m.x, 4 * from, 4 * count, 1000.0, 176400.0) / l, 0.5, 0.01);
}

}  // namespace velorin
