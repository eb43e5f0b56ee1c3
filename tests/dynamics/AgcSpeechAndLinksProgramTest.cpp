// The current AGC's release hold switch, its speech values and its bass band
// link, through the program: on five seconds of music (and of speech for the
// speech values) each key moves the output in the direction its caption
// promises, measured on the output against the input (levels, and the
// bass band's gain against the main band's from filtered levels), and at
// its exported default it leaves the bytes of the run without it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"
#include "support/ButterworthTwice.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr int kRate = 44100;

enum class Input { Music, Speech };

const char* inputFile(Input in)
{
    return in == Input::Music ? "agc-keys-music.wav" : "agc-keys-speech.wav";
}

// The output of one settings text on one input; each pair runs once.
const Bytes& outputOf(const std::string& settings, Input in)
{
    static SettingsRuns runs("agc-keys-");
    static std::once_flag inputs;
    std::call_once(inputs, [] {
        if (!fileExists(inputFile(Input::Music)))
            writeFloatExcerpt("music-a.wav", inputFile(Input::Music), 5 * kRate);
        if (!fileExists(inputFile(Input::Speech)))
            writeFloatExcerpt("speech-en-gb.wav", inputFile(Input::Speech), 8 * kRate);
    });
    return runs.output(settings, inputFile(in));
}

// The shared Butterworth reference at the excerpt's rate.
std::vector<double> filtered(const std::vector<double>& x, double hz, bool high)
{
    return butterworthTwice(x, hz, kRate, high);
}

// RMS in dB from one second in.
double levelDb(const std::vector<double>& x)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = kRate; i < x.size(); ++i, ++n) sum += x[i] * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(std::max<size_t>(n, 1)) + 1e-30);
}

// The output's level over the input's, in dB, of the whole band or below
// `lowHz` or above `highHz` (0: no filter).
double gainDb(const Bytes& out, Input in, double lowHz = 0.0, double highHz = 0.0)
{
    std::vector<double> o = monoOfFloatWav(out);
    std::vector<double> i = monoOfFloatWav(readFile(inputFile(in)));
    i.resize(std::min(i.size(), o.size()));
    o.resize(i.size());
    if (lowHz > 0.0) {
        o = filtered(o, lowHz, false);
        i = filtered(i, lowHz, false);
    } else if (highHz > 0.0) {
        o = filtered(o, highHz, true);
        i = filtered(i, highHz, true);
    }
    return levelDb(o) - levelDb(i);
}

// The current AGC on (a file without the type gets the legacy AGC), hard
// driven (Drive 8), with further lines.
std::string agc(const std::string& lines = "")
{
    return "[Pre Compressor]\nEnabled=1\nAGC Type=AGC 2\nDrive=8\n" + lines;
}
const std::string kSpeechOn = "[Speech Detection]\nEnabled=1\n";
// Two bands: the bass band and the main band.
const std::string kTwoBands = "Number of AGC2 bands=2\n";

// The gap between the bass band's gain and the main band's (dB), measured
// well inside each band.
double bassGapDb(const Bytes& out, Input in)
{
    return gainDb(out, in, 120.0) - gainDb(out, in, 0.0, 1200.0);
}

}  // namespace

// Each key changes the output where it acts, and at its exported default
// gives the bytes of the run without it.
TEST(AgcKeysProgram, EachKeyMovesTheOutputAndItsDefaultLeavesIt)
{
    struct Row {
        const char* key;
        const char* value;
        const char* defaultValue;
        std::string base;
        Input input;
    };
    const std::vector<Row> rows = {
        {"Release hold enabled", "1", "0", agc("Release hold speed=2500\n"), Input::Music},
        {"Reduction on speech", "0.5", "1", kSpeechOn + agc(), Input::Speech},
        {"Bass band linking", "1", "16", agc(kTwoBands), Input::Music},
        {"Link bass band on speech", "1", "0", kSpeechOn + agc(kTwoBands), Input::Speech},
    };
    auto with = [](const Row& r, const char* v) { return r.base + r.key + "=" + v + "\n"; };
    std::vector<std::future<void>> started;
    for (const Row& r : rows)
        for (const std::string& s : {r.base, with(r, r.value), with(r, r.defaultValue)})
            started.push_back(std::async(std::launch::async, [s, &r] { outputOf(s, r.input); }));
    for (auto& f : started) f.get();
    for (const Row& r : rows) {
        const Bytes& without = outputOf(r.base, r.input);
        ASSERT_GT(without.size(), 44u + 8u * 4u * kRate) << r.key;
        EXPECT_TRUE(outputOf(with(r, r.value), r.input) != without)
            << r.key << "=" << r.value << " moves nothing";
        EXPECT_TRUE(outputOf(with(r, r.defaultValue), r.input) == without)
            << r.key << " at its default " << r.defaultValue << " changes the output";
    }
}

// The release hold slows the AGC's release after loud passages, so its
// switch lowers the level of the music; with no hold speed it does nothing.
TEST(AgcKeysProgram, ReleaseHoldSwitchHoldsTheGainDown)
{
    const std::string held = agc("Release hold speed=2500\n");
    const double open = gainDb(outputOf(held + "Release hold enabled=0\n", Input::Music), Input::Music);
    const double tight = gainDb(outputOf(held + "Release hold enabled=1\n", Input::Music), Input::Music);
    EXPECT_LT(tight, open - 0.2) << "the hold leaves the music's level";
    EXPECT_TRUE(outputOf(agc("Release hold enabled=1\n"), Input::Music) == outputOf(agc(), Input::Music))
        << "the switch acts without a hold speed";
}

// On speech the AGC aims at its target times "Reduction on speech": half
// the target brings the speech down by several dB. Without the speech
// detection the value has nothing to act on.
TEST(AgcKeysProgram, ReductionOnSpeechLowersTheSpeech)
{
    const double full = gainDb(outputOf(kSpeechOn + agc(), Input::Speech), Input::Speech);
    const double reduced = gainDb(outputOf(kSpeechOn + agc("Reduction on speech=0.5\n"), Input::Speech),
                                  Input::Speech);
    EXPECT_LT(reduced, full - 1.0);
    EXPECT_GT(reduced, full - 7.0) << "more than the 6 dB asked for";
    EXPECT_TRUE(outputOf(agc("Reduction on speech=0.5\n"), Input::Speech) == outputOf(agc(), Input::Speech))
        << "acts without the speech detection";
}

// The bass band's link keeps its gain near the main band's: fully linked
// (1, 0 dB) the gap between the two bands' gains shrinks against the loosest
// link; on speech "Link bass band on speech" does the same, and only with
// the speech detection on.
TEST(AgcKeysProgram, BassLinksNarrowTheGapToTheMainBand)
{
    const std::string two = agc(kTwoBands);
    const double loose = bassGapDb(outputOf(two, Input::Music), Input::Music);
    const double linked = bassGapDb(outputOf(two + "Bass band linking=1\n", Input::Music), Input::Music);
    EXPECT_GT(std::fabs(loose), 1.0) << "the bands' gains hardly differ: no gap to narrow";
    EXPECT_LT(std::fabs(linked), std::fabs(loose) * 0.5) << loose << " dB became " << linked << " dB";

    const double speechLoose = bassGapDb(outputOf(kSpeechOn + two, Input::Speech), Input::Speech);
    const double speechLinked = bassGapDb(
        outputOf(kSpeechOn + two + "Link bass band on speech=1\n", Input::Speech), Input::Speech);
    EXPECT_GT(std::fabs(speechLoose), 1.0);
    EXPECT_LT(std::fabs(speechLinked), std::fabs(speechLoose) * 0.7)
        << speechLoose << " dB became " << speechLinked << " dB";
    EXPECT_TRUE(outputOf(two + "Link bass band on speech=1\n", Input::Speech) == outputOf(two, Input::Speech))
        << "acts without the speech detection";
}

}  // namespace velorin
