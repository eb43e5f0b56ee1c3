// The delossifier's spectral hole filler through the program on five
// seconds of music-a.wav band-limited in the test as a codec leaves it:
// every bin above a cutoff cleared in frames of 2,048 samples (sine
// windows, half overlap), the cutoff drawn per frame within 500 Hz of
// 16 kHz, written as 32-bit float so that no rounding noise refills the top.
// There the filler's lossy-material score rises (the knee of its sorted
// spectrum sits at the cutoff and moves with it), so its shaping values and
// the highs generator's "Highpass filter follows Delossifier" act.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"
#include "support/RadixTwoFft.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kRate = 44100;
constexpr size_t kFrames = 5 * kRate;
constexpr const char* kLossy = "delossifier-lossy.wav";

std::vector<double> bandLimited(const std::vector<double>& music)
{
    constexpr size_t n = 2048, hop = n / 2;
    std::vector<double> window(n);
    for (size_t k = 0; k < n; ++k) window[k] = std::sin(M_PI * (static_cast<double>(k) + 0.5) / n);
    const size_t frames = music.size() / 2;
    // One hop of silence before, a frame after: every sample lies in two frames.
    std::vector<double> padded(2 * (frames + hop + n), 0.0), out(padded.size(), 0.0);
    std::copy(music.begin(), music.end(), padded.begin() + 2 * hop);
    std::mt19937 gen(16);
    std::uniform_real_distribution<double> spread(-500.0, 500.0);
    for (size_t at = 0; at + n <= padded.size() / 2; at += hop) {
        const double cutoff = 16000.0 + spread(gen);
        for (size_t c = 0; c < 2; ++c) {
            std::vector<std::complex<double>> a(n);
            for (size_t k = 0; k < n; ++k) a[k] = window[k] * padded[2 * (at + k) + c];
            radixTwoTransform(a, -1);
            for (size_t k = 1; k < n; ++k) {
                const size_t bin = k <= n / 2 ? k : n - k;
                if (static_cast<double>(bin) * kRate / n > cutoff) a[k] = 0.0;
            }
            radixTwoTransform(a, 1);
            for (size_t k = 0; k < n; ++k) out[2 * (at + k) + c] += window[k] * a[k].real() / n;
        }
    }
    return std::vector<double>(out.begin() + 2 * hop, out.begin() + 2 * (hop + frames));
}

const Bytes& outputOf(const std::string& settings, const char* input)
{
    static SettingsRuns runs("delossifier-run-");
    static std::once_flag once;
    std::call_once(once, [] {
        const std::vector<double> music = musicExcerpt(kFrames);
        ASSERT_EQ(music.size(), 2 * kFrames);
        writeFile(kLossy, makeWave(encodeSamples(bandLimited(music), 32, true), 32, true, false).whole());
    });
    return runs.output(settings, input);
}

// Energy in dB of the first channel between lo and hi Hz over the 2^17
// samples from one second in.
double bandDb(const Bytes& wav, double lo, double hi)
{
    constexpr size_t n = 1 << 17;
    const size_t head = makeWave({}, 32, true, false).head.size();
    const std::vector<double> y = decodeSamples(wav, head, 2 * (kRate + n), 32, true);
    if (y.size() < 2 * (kRate + n)) return NAN;
    std::vector<std::complex<double>> a(n);
    for (size_t t = 0; t < n; ++t) a[t] = y[2 * (kRate + t)];
    radixTwoTransform(a, -1);
    double e = 0.0;
    for (size_t k = 0; k <= n / 2; ++k) {
        const double hz = static_cast<double>(k) * kRate / n;
        if (hz >= lo && hz < hi) e += std::norm(a[k]);
    }
    return 10.0 * std::log10(e + 1e-30);
}

const std::string kOn = "[Delossifier]\nEnabled=1\n";
const std::string kHighs = "[Zivodiva Ridid]\nHighs On=1\n";

struct KeyCase {
    const char* section;
    const char* key;
    const char* other;  // another legal value; the exported one is the run without the line
    std::string stage;  // besides the delossifier
};

}  // namespace

// Each key changes the output of the band-limited excerpt.
TEST(DelossifierLossyProgram, HoleFillerKeysChangeBandLimitedMusic)
{
    const std::vector<KeyCase> cases = {
        {"Delossifier",
         "Spectral hole filler - Reconstruct top part if likely - Slow rise - Avoid highs flutter", "0", ""},
        {"Delossifier",
         "Spectral hole filler - Reconstruct top part if likely - Slow rise - Avoid highs flutter - Stronger",
         "1", ""},
        {"Delossifier", "Spectral hole filler - Reconstruct top style", "Always", ""},
        {"Delossifier", "Spectral hole filler - maximum gap size", "0.9", ""},
        // The level factor is full while the top past the knee lies below
        // half this value of the top bin: about 1e-8 here.
        {"Delossifier", "Spectral hole filler - detection background noise level", "0.00000001", ""},
        {"Delossifier", "Spectral hole filler - strength", "1.9", ""},
        {"Delossifier", "Spectral hole filler - threshold", "9.1", ""},
        {"Zivodiva Ridid", "Highpass filter follows Delossifier", "0", kHighs},
    };
    auto base = [](const KeyCase& c) { return kOn + c.stage; };
    auto moved = [&](const KeyCase& c) {
        return base(c) + "[" + c.section + "]\n" + c.key + "=" + c.other + "\n";
    };
    std::vector<std::string> texts;
    for (const KeyCase& c : cases) {
        texts.push_back(base(c));
        texts.push_back(moved(c));
    }
    runSideBySide(texts.size(), [&](size_t i) { outputOf(texts[i], kLossy); });
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(moved(c));
        const Bytes& lossy = outputOf(base(c), kLossy);
        ASSERT_TRUE(allSamplesFinite(lossy));
        EXPECT_NE(lossy, outputOf(moved(c), kLossy)) << "no change on band-limited music";
    }
}

// What the keys do there, measured on the output's spectrum: "Always"
// generating the top adds energy above the cutoff (a few tenths of a dB on
// this excerpt) where "Never" leaves the input's;
// the highs generator that follows the detected cutoff adds less below it
// (from 12 to 15 kHz) than the one that starts at its own 9,200 Hz, and
// about as much above it.
TEST(DelossifierLossyProgram, TopStyleAndHighsFollowTheDetectedCutoff)
{
    const std::string style = kOn + "Spectral hole filler - Reconstruct top style=";
    const std::string follows = kOn + kHighs;
    const std::string own = follows + "Highpass filter follows Delossifier=0\n";
    const std::vector<std::string> texts = {style + "Always\n", style + "Never\n", follows, own};
    runSideBySide(texts.size(), [&](size_t i) { outputOf(texts[i], kLossy); });
    const double always = bandDb(outputOf(texts[0], kLossy), 16500.0, 20000.0);
    const double never = bandDb(outputOf(texts[1], kLossy), 16500.0, 20000.0);
    EXPECT_GT(always, never + 0.2);
    EXPECT_NEAR(never, bandDb(readFile(kLossy), 16500.0, 20000.0), 0.3) << "\"Never\" generated a top";
    const Bytes& following = outputOf(follows, kLossy);
    const Bytes& starting = outputOf(own, kLossy);
    EXPECT_GT(bandDb(starting, 12000.0, 15000.0), bandDb(following, 12000.0, 15000.0) + 0.5);
    EXPECT_NEAR(bandDb(starting, 16500.0, 20000.0), bandDb(following, 16500.0, 20000.0), 0.5);
}

}  // namespace velorin
