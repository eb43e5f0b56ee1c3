// The wideband release gate of Multiband 1 and 2 ("Gate freeze", "Gate
// slowdown", "Gate speed"), through the program: four seconds of music
// compressed hard (Drive 8), then the same music 24 dB down. Without the
// gate the bands release into the quiet part and bring it back up; the gate
// holds (freeze) or slows (slowdown) that release while the wideband level
// lies below its levels, so the quiet part stays down, and the faster the
// level follows the drop ("Gate speed") the less release gets through
// first. Measured as the output's RMS over the quiet part. The exported
// levels ("off") leave the bytes as they are, and the Digital type (its
// band engines; the rows are greyed) does not take the gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kRate = 44100;
constexpr size_t kLoudFrames = 4 * kRate;
constexpr size_t kFrames = 8 * kRate;

// Music at full level, then the music that follows 24 dB down.
void writeDropInput(const std::string& path)
{
    std::vector<double> music = musicExcerpt(kFrames);
    ASSERT_EQ(music.size(), 2 * kFrames);
    const double quiet = std::pow(10.0, -24.0 / 20.0);
    for (size_t i = 2 * kLoudFrames; i < music.size(); ++i) music[i] *= quiet;
    writeFile(path, makeWave(encodeSamples(music, 32, true), 32, true, false).whole());
}

// The output of a settings text on the drop input, each text its own files.
Bytes runOnDrop(const std::string& settings, const std::string& name)
{
    return settingsRunOutput(settings, "wbgate-in.wav", name);
}

// The RMS of the program's float output from `from` to `to` seconds.
double rmsBetween(const Bytes& wav, double from, double to)
{
    const size_t head = makeWave({}, 32, true, false).head.size();
    if (wav.size() <= head) return 0.0;
    const std::vector<double> x = decodeSamples(wav, head, (wav.size() - head) / 4, 32, true);
    const size_t a = 2 * static_cast<size_t>(from * kRate);
    const size_t b = std::min(x.size(), 2 * static_cast<size_t>(to * kRate));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i) sum += x[i] * x[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

double db(double ratio)
{
    return 20.0 * std::log10(ratio);
}

struct Section {
    const char* name;
    const char* type;
};

std::string compressing(const Section& s, const char* type)
{
    return std::string("[") + s.name + "]\nEnabled=1\nNumber of bands=5\nDrive=8\nCompressor Type=" + type +
           "\n";
}

}  // namespace

TEST(MultibandWidebandGateProgram, HoldsAndSlowsTheReleaseBelowTheWidebandLevels)
{
    writeDropInput("wbgate-in.wav");
    // Freeze and slowdown between the loud part's wideband level and the
    // quiet part's (about +1 dB and -20 dB with Drive 8), the level
    // followed at x20 unless the case says otherwise.
    const std::string fast = "Release Gate Speed=20\n";
    const std::string freeze = "Release Gate Stop=8192\nGate level=8192\n";
    const std::
        vector<std::string>
            cases =
                {
                    "",  // off
                    "Release Gate Stop=0.300000012 [off]\nGate level=0.300000012 [off]\nRelease Gate "
                    "Speed=1\n",                  // exported
                    freeze + fast,                // freeze
                    "Gate level=16384\n" + fast,  // slowdown
                    freeze,                       // freeze at x1
                };
    // The analog type's bands hold their release outright; the adaptive
    // type's gain loop lets release through past its own gate, so there
    // only the freeze shows, and less.
    struct Row {
        Section section;
        double held;  // dB the freeze at least keeps the quiet part down
        bool slowed;  // the slowdown and the speed show too
    };
    const std::vector<Row> rows = {{{"Multiband Compressor 3", "New"}, 2.0, true},
                                   {{"Multiband Compressor 5", "New"}, 2.0, true},
                                   {{"Multiband Compressor 3", "Dynamic"}, 0.3, false}};
    std::vector<std::vector<std::future<Bytes>>> runs(rows.size());
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < cases.size(); ++c) {
            const std::string text = compressing(rows[r].section, rows[r].section.type) + cases[c];
            const std::string name = "wbgate-" + std::to_string(r) + "-" + std::to_string(c);
            runs[r].push_back(std::async(std::launch::async, [text, name] { return runOnDrop(text, name); }));
        }
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(std::string(rows[r].section.name) + ", " + rows[r].section.type);
        std::vector<Bytes> out;
        for (auto& run : runs[r]) out.push_back(run.get());
        // The first one and a half seconds of the quiet part, where the
        // bands release without the gate.
        std::vector<double> quiet;
        for (const Bytes& o : out) quiet.push_back(rmsBetween(o, 4.25, 5.75));
        ASSERT_GT(quiet[0], 1e-4);
        EXPECT_TRUE(out[1] == out[0]) << "the exported gate changes the output";
        // Held: the bands stay nearer where the loud part left them.
        EXPECT_LT(db(quiet[2] / quiet[0]), -rows[r].held) << "the freeze does not hold the release";
        if (!rows[r].slowed) continue;
        // Slowed: less release than without the gate, more than held.
        EXPECT_LT(db(quiet[3] / quiet[0]), -0.3) << "the slowdown does not slow the release";
        EXPECT_GT(db(quiet[3] / quiet[2]), 1.0) << "the slowdown holds the release as the freeze does";
        // A level that follows the drop slowly lets release through first.
        EXPECT_GT(db(quiet[4] / quiet[2]), 1.0) << "the gate speed does not change when the gate closes";
    }
}

TEST(MultibandWidebandGateProgram, TheDigitalTypeDoesNotTakeTheGate)
{
    writeDropInput("wbgate-in.wav");
    const Section mb1{"Multiband Compressor 3", "Old"};
    const std::string base = compressing(mb1, mb1.type);
    auto plain = std::async(std::launch::async, [&] { return runOnDrop(base, "wbgate-d0"); });
    const Bytes gated = runOnDrop(base + "Release Gate Stop=8192\nGate level=8192\nRelease Gate Speed=20\n",
                                  "wbgate-d1");
    EXPECT_TRUE(plain.get() == gated);
}

}  // namespace velorin
