// Band linking of Multiband 1 and 2 in dB, soft, non-linear and on speech,
// through the program on five seconds of music (and eight of speech) with
// five bands compressing (Drive 8): measured on the output against the
// input in regions well inside the bands (filtered levels over short
// windows), a dB link pulls its band's gain towards its leader's by at most
// its dB ("none": the leader's gain), soft linking slows the pull (upwards
// only: only its rises), the non-linear form lifts a band that follows a
// leader compressing less, and the speech links act only on speech. Each key
// at its exported default gives the bytes of the run without it.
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
    return in == Input::Music ? "mb-dblink-music.wav" : "mb-dblink-speech.wav";
}

// The output of one settings text on one input; each pair runs once.
const Bytes& outputOf(const std::string& settings, Input in)
{
    static SettingsRuns runs("mb-dblink-");
    static std::once_flag inputs;
    std::call_once(inputs, [] {
        if (!fileExists(inputFile(Input::Music)))
            writeFloatExcerpt("music-a.wav", inputFile(Input::Music), 5 * kRate);
        if (!fileExists(inputFile(Input::Speech)))
            writeFloatExcerpt("speech-en-gb.wav", inputFile(Input::Speech), 8 * kRate);
    });
    return runs.output(settings, inputFile(in));
}

// Every text run first, a few side by side.
void runAll(const std::vector<std::pair<std::string, Input>>& texts)
{
    runSideBySide(texts.size(), [&texts](size_t k) { outputOf(texts[k].first, texts[k].second); });
}

// The shared Butterworth reference at the excerpt's rate.
std::vector<double> filtered(std::vector<double> y, double hz, bool high)
{
    return butterworthTwice(std::move(y), hz, kRate, high);
}

// A frequency region: above `low` and below `high` Hz (0: no bound).
struct Region {
    double low, high;
};

std::vector<double> inRegion(std::vector<double> x, Region r)
{
    if (r.low > 0.0) x = filtered(std::move(x), r.low, true);
    if (r.high > 0.0) x = filtered(std::move(x), r.high, false);
    return x;
}

constexpr size_t kWindow = 4096;

// Per window of the region from one second in: the output's level over
// the input's in dB (NaN where the input is too quiet to tell).
std::vector<double> windowGainsDb(const Bytes& out, Input in, Region r)
{
    std::vector<double> o = monoOfFloatWav(out);
    std::vector<double> i = monoOfFloatWav(readFile(inputFile(in)));
    i.resize(std::min(i.size(), o.size()));
    o.resize(i.size());
    o = inRegion(std::move(o), r);
    i = inRegion(std::move(i), r);
    return windowLevelRatiosDb(o, i, kRate, kWindow, 1e-7);
}

// The mean over the windows of a band's gain (region `band`) less its
// leader's (region `leader`), in dB, signed or as a distance.
double meanGapDb(const Bytes& out, Input in, Region band, Region leader, bool distance)
{
    const std::vector<double> a = windowGainsDb(out, in, band);
    const std::vector<double> b = windowGainsDb(out, in, leader);
    double sum = 0.0;
    int n = 0;
    for (size_t w = 0; w < a.size() && w < b.size(); ++w) {
        if (std::isnan(a[w]) || std::isnan(b[w])) continue;
        sum += distance ? std::fabs(a[w] - b[w]) : a[w] - b[w];
        ++n;
    }
    EXPECT_GT(n, 10) << "too few windows hold both regions";
    return n > 0 ? sum / n : 0.0;
}

// The mean gain of a region over the windows, in dB.
double meanGainDb(const Bytes& out, Input in, Region r)
{
    double sum = 0.0;
    int n = 0;
    for (double g : windowGainsDb(out, in, r))
        if (!std::isnan(g)) {
            sum += g;
            ++n;
        }
    return n > 0 ? sum / n : 0.0;
}

// A compressor with five bands hard driven, of a type, with further lines;
// the regions well inside its bands 1 to 5.
struct Compressor {
    const char* section;
    Region first, second, third, fourth, fifth;
    std::string text(const char* type, const std::string& lines = "") const
    {
        return std::string("[") + section +
               "]\nEnabled=1\nNumber of bands=5\nDrive=8\nCompressor Type=" + type + "\n" + lines;
    }
};
const std::vector<Compressor> kCompressors = {
    {"Multiband Compressor 3", {0, 60}, {130, 190}, {420, 580}, {1300, 1800}, {6000, 0}},
    {"Multiband Compressor 5", {0, 55}, {100, 130}, {225, 290}, {520, 640}, {2500, 0}},
};
const std::string kSpeechOn = "[Speech Detection]\nEnabled=1\n";
// Band 1 compresses from -30 dB, well below band 2's gain.
const std::string kBassLow = "Threshold level band 1=1024\n";
const std::string kTopLow = "Threshold level band 5=1024\n";

}  // namespace

// Every key changes the output where it acts, and at its exported default
// gives the bytes of the run without it.
TEST(MultibandDbLinkProgram, EachKeyMovesTheOutputAndItsDefaultLeavesIt)
{
    struct Row {
        const char* key;
        const char* value;
        const char* defaultValue;
        std::string extra;
        const char* type;
        Input input;
    };
    const std::string linked = "Band coupling dB - 2 -> 1=32\n";
    const std::string soft = linked + "Band coupling dB - soft linking=1\n";
    const std::vector<Row> rows = {
        {"Band coupling dB - 2 -> 1", "4", "1", "", "Dynamic", Input::Music},
        {"Band coupling dB - 3 -> 2", "4", "1", "", "Dynamic", Input::Music},
        {"Band coupling dB - N-2 -> N-1", "4", "1", "", "Dynamic", Input::Music},
        {"Band coupling dB - N-1 -> N", "4", "1", "", "Dynamic", Input::Music},
        // The extra links act while their band's own link is not "none".
        {"Band coupling dB - N-2 -> N", "32", "1", "Band coupling dB - N-1 -> N=2\n", "Dynamic",
         Input::Music},
        {"Band coupling dB - soft linking", "Upwards", "0", linked, "Dynamic", Input::Music},
        {"Band coupling dB - slow soft linking", "0.5", "0", soft, "Dynamic", Input::Music},
        {"Band coupling - Non-linear", "1", "0", "Band coupling - 2 -> 1=0.5\n", "New", Input::Music},
        {"Extra band coupling 2 -> 1 on speech", "1", "0", "", "Dynamic", Input::Speech},
        {"Extra band coupling 3 -> 2 on speech", "1", "0", "", "Dynamic", Input::Speech},
    };
    for (const Compressor& c : kCompressors) {
        SCOPED_TRACE(c.section);
        // The top band from -30 dB too (Multiband 1's factory threshold there
        // lies above the music with the type Dynamic); the speech detection
        // on for the speech input.
        auto base = [&](const Row& r) {
            return (r.input == Input::Speech ? kSpeechOn : "") + c.text(r.type, kTopLow + r.extra);
        };
        auto with = [&](const Row& r, const char* v) { return base(r) + r.key + "=" + v + "\n"; };
        std::vector<std::pair<std::string, Input>> texts;
        for (const Row& r : rows)
            for (const std::string& s : {base(r), with(r, r.value), with(r, r.defaultValue)})
                texts.emplace_back(s, r.input);
        runAll(texts);
        for (const Row& r : rows) {
            const Bytes& without = outputOf(base(r), r.input);
            ASSERT_GT(without.size(), 44u + 8u * 4u * kRate) << r.key;
            EXPECT_TRUE(outputOf(with(r, r.value), r.input) != without)
                << r.key << "=" << r.value << " moves nothing";
            EXPECT_TRUE(outputOf(with(r, r.defaultValue), r.input) == without)
                << r.key << " at its default " << r.defaultValue << " changes the output";
        }
    }
}

// A dB link pulls its band towards its leader's gain by at most its dB:
// with band 1 compressing from -30 dB (some 10 dB below band 2), "none"
// closes most of the gap between the two bands' gains, 3 dB part of it
// (band 2's own sound below 60 Hz, at its higher gain, hides some of the
// pull) and never more than 3 dB.
TEST(MultibandDbLinkProgram, LinksCloseTheGapByAtMostTheirDb)
{
    for (const Compressor& c : kCompressors) {
        SCOPED_TRACE(c.section);
        const std::string own = c.text("Dynamic", kBassLow);
        const std::string key = "Band coupling dB - 2 -> 1=";
        runAll({{own, Input::Music},
                {own + key + "32\n", Input::Music},
                {own + key + "1.4125\n", Input::Music}});
        const double apart = meanGapDb(outputOf(own, Input::Music), Input::Music, c.first, c.second, true);
        const double none = meanGapDb(outputOf(own + key + "32\n", Input::Music), Input::Music, c.first,
                                      c.second, true);
        const double three = meanGapDb(outputOf(own + key + "1.4125\n", Input::Music), Input::Music, c.first,
                                       c.second, true);
        EXPECT_GT(apart, 6.0) << "band 1 hardly compresses more than band 2";
        EXPECT_LT(none, 0.4 * apart) << "\"none\" leaves band 1 its own gain";
        EXPECT_LT(three, apart - 0.5) << "a 3 dB link pulls nothing";
        EXPECT_GT(three, apart - 3.5) << "a 3 dB link pulls further than 3 dB";
        EXPECT_GT(three, none + 3.0) << "a 3 dB link pulls as far as \"none\"";
    }
}

// Soft linking: the pull reaches the band at the response speed, so a slow
// full soft link leaves more of the gap than the immediate one, which gives
// the bytes of the link without soft linking; upwards only, the band is
// never raised more than the immediate link raises it, and is raised less.
TEST(MultibandDbLinkProgram, SoftLinkingSlowsThePull)
{
    for (const Compressor& c : kCompressors) {
        SCOPED_TRACE(c.section);
        const std::string linked = c.text("Dynamic", kBassLow + "Band coupling dB - 2 -> 1=32\n");
        auto soft = [&](const char* form, const char* speed) {
            return linked + "Band coupling dB - soft linking=" + form +
                   "\nBand coupling dB - slow soft linking=" + speed + "\n";
        };
        runAll({{linked, Input::Music},
                {soft("1", "0.999"), Input::Music},
                {soft("1", "0.3"), Input::Music},
                {soft("Upwards", "0.3"), Input::Music}});
        const Bytes& immediate = outputOf(linked, Input::Music);
        EXPECT_TRUE(outputOf(soft("1", "0.999"), Input::Music) == immediate)
            << "the immediate response is not the link itself";
        const double gap = meanGapDb(immediate, Input::Music, c.first, c.second, true);
        const double slow = meanGapDb(outputOf(soft("1", "0.3"), Input::Music), Input::Music, c.first,
                                      c.second, true);
        EXPECT_GT(slow, gap + 0.5) << "a slow soft link pulls as fast as the immediate one";
        // Upwards only: window by window the band's gain against the
        // immediate link's.
        const std::vector<double> up = windowGainsDb(outputOf(soft("Upwards", "0.3"), Input::Music),
                                                     Input::Music, c.first);
        const std::vector<double> now = windowGainsDb(immediate, Input::Music, c.first);
        double most = -100.0, mean = 0.0;
        int n = 0;
        for (size_t w = 0; w < up.size() && w < now.size(); ++w) {
            if (std::isnan(up[w]) || std::isnan(now[w])) continue;
            most = std::max(most, up[w] - now[w]);
            mean += up[w] - now[w];
            ++n;
        }
        ASSERT_GT(n, 10);
        mean /= n;
        EXPECT_LT(most, 0.3) << "upwards only raises the band above the immediate link";
        EXPECT_LT(mean, -0.3) << "upwards only raises the band as fast as the immediate link";
    }
}

// The non-linear form mixes the gains as amplitudes: a mix of amplitudes is
// never below the mix in dB, so band 1 comes out louder than with the same
// share linear in dB (and the rest of the bands about as they were).
TEST(MultibandDbLinkProgram, NonLinearLinkLiftsTheFollower)
{
    for (const Compressor& c : kCompressors) {
        SCOPED_TRACE(c.section);
        const std::string linear = c.text("New", kBassLow + "Band coupling - 2 -> 1=0.5\n");
        const std::string nonLinear = linear + "Band coupling - Non-linear=1\n";
        runAll({{linear, Input::Music}, {nonLinear, Input::Music}});
        const double lift = meanGainDb(outputOf(nonLinear, Input::Music), Input::Music, c.first) -
                            meanGainDb(outputOf(linear, Input::Music), Input::Music, c.first);
        const double fourth = meanGainDb(outputOf(nonLinear, Input::Music), Input::Music, c.fourth) -
                              meanGainDb(outputOf(linear, Input::Music), Input::Music, c.fourth);
        EXPECT_GT(lift, 0.2) << "the non-linear link does not lift band 1";
        EXPECT_LT(std::fabs(fourth), 0.2) << "the non-linear link moves band 4";
    }
}

// The speech links make band 1 follow band 2 (and band 2 band 3) further
// on speech: with the band compressing from -30 dB, below its leader, its
// gain on speech with the speech detection on rises towards the gain a full
// link gives it (by the voice value's share of that); on music (no speech)
// the output keeps its bytes.
TEST(MultibandDbLinkProgram, SpeechLinksActOnSpeechOnly)
{
    for (const Compressor& c : kCompressors) {
        SCOPED_TRACE(c.section);
        struct Pair {
            const char* key;
            const char* link;  // the band's full percentage link
            std::string low;   // the band compressing from -30 dB
            Region band;
        };
        const std::vector<Pair> pairs = {
            {"Extra band coupling 2 -> 1 on speech", "Band coupling - 2 -> 1", kBassLow, c.first},
            {"Extra band coupling 3 -> 2 on speech", "Band coupling - 3 -> 2",
             "Threshold level band 2=1024\n", c.second},
        };
        std::vector<std::pair<std::string, Input>> texts;
        for (const Pair& p : pairs) {
            const std::string own = kSpeechOn + c.text("Dynamic", p.low);
            for (const std::string& t : {own, own + p.key + "=1\n", own + p.link + "=1\n"})
                texts.emplace_back(t, Input::Speech);
            texts.emplace_back(own, Input::Music);
            texts.emplace_back(own + p.key + "=1\n", Input::Music);
        }
        runAll(texts);
        for (const Pair& p : pairs) {
            SCOPED_TRACE(p.key);
            const std::string own = kSpeechOn + c.text("Dynamic", p.low);
            const std::string more = own + p.key + "=1\n";
            const double before = meanGainDb(outputOf(own, Input::Speech), Input::Speech, p.band);
            const double lift = meanGainDb(outputOf(more, Input::Speech), Input::Speech, p.band) - before;
            const double full =
                meanGainDb(outputOf(own + p.link + "=1\n", Input::Speech), Input::Speech, p.band) - before;
            EXPECT_GT(lift, 0.3) << "on speech the band does not follow its leader";
            EXPECT_LT(lift, full + 0.2) << "on speech the band follows further than a full link";
            EXPECT_TRUE(outputOf(more, Input::Music) == outputOf(own, Input::Music))
                << "the speech link acts on music";
        }
    }
}

}  // namespace velorin
