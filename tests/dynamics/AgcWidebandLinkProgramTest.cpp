// The AGC's wideband linking through the program, on eight seconds of
// music with the current AGC hard driven: each band's gain (its level in the
// output over its level in the input, by the test's own FFT) is held near
// the wideband gain while a band's "link above" or "link below" is on, and
// at the "off" ends the lines leave every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/ProgramSpectrum.h"

namespace velorin {

using program_spectrum::bandDb;
using program_spectrum::musicOutput;

namespace {

const char* const kTag = "agc-wideband-link";

// Well inside the bass band, the main band and the two bands above at the
// AGC's four-band split.
const program_spectrum::Band kBands[] = {{40, 150}, {300, 1500}, {2500, 5000}, {7000, 14000}};

std::string agc(const std::string& type, int bands, const std::string& lines = "")
{
    return "[Pre Compressor]\nEnabled=1\nAGC Type=" + type + "\nDrive=8\nNumber of AGC2 bands=" +
           std::to_string(bands) + "\n" + lines;
}

// Every band's link above and below at 1 (0 dB): as tight as the rows go.
std::string tightLinks()
{
    std::string s;
    for (const char* band : {" bass", "", " - band 3", " - band 4"}) {
        const bool suffix = band[0] == ' ' && band[1] == '-';
        for (const char* side : {"above", "below"}) {
            s += std::string("Singleband link") + (suffix ? "" : band) + " " + side + (suffix ? band : "") +
                 "=1\n";
        }
    }
    return s;
}

// The input the runs were given (musicOutput writes it), its channels summed.
const std::vector<double>& input()
{
    using namespace driver_test;
    static const std::vector<double> mono = [] {
        constexpr size_t kFrames = 8 * 44100;
        const Bytes wav = readFile(std::string(kTag) + "-in-" + std::to_string(kFrames) + ".wav");
        const size_t head = makeWave({}, 32, true, false).head.size();
        std::vector<double> m;
        if (wav.size() < head + 8 * kFrames) return m;
        const std::vector<double> x = decodeSamples(wav, head, 2 * kFrames, 32, true);
        for (size_t i = 0; i + 1 < x.size(); i += 2) m.push_back(x[i] + x[i + 1]);
        return m;
    }();
    return mono;
}

// Band b's gain in dB.
double bandGainDb(const std::vector<double>& out, int b)
{
    return bandDb(out, kBands[b].low, kBands[b].high) - bandDb(input(), kBands[b].low, kBands[b].high);
}

// The spread of the bands' gains (dB) over the first `bands` bands of the
// four-band split (three bands: the bass, the main band and band 3).
double spreadDb(const std::vector<double>& out, int bands)
{
    double low = 1e9, high = -1e9;
    for (int b = 0; b < bands; ++b) {
        const double g = bandGainDb(out, b);
        low = std::min(low, g);
        high = std::max(high, g);
    }
    return high - low;
}

}  // namespace

// Tightly linked, the bands' gains move together: their spread narrows by
// more than 1 dB against the run without the lines, for the current and
// the adaptive AGC at three and four bands. At the "off" ends (0.25 above,
// 4 below) the eight lines give the bytes of the run without them.
TEST(AgcWidebandLinkProgram, TightLinksNarrowTheSpreadOfTheBandGains)
{
    struct Row {
        const char* type;
        int bands;
    };
    for (const Row& r : {Row{"AGC 2", 4}, Row{"AGC 2", 3}, Row{"Adaptive", 4}}) {
        const std::vector<double>& free = musicOutput(agc(r.type, r.bands), kTag);
        ASSERT_FALSE(input().empty());
        const double loose = spreadDb(free, r.bands);
        const double linked = spreadDb(musicOutput(agc(r.type, r.bands, tightLinks()), kTag), r.bands);
        EXPECT_GT(loose, 2.0) << r.type << " at " << r.bands << " bands: no spread to narrow";
        EXPECT_LT(linked, loose - 1.0) << r.type << " at " << r.bands << " bands: " << loose << " dB became "
                                       << linked << " dB";
    }
    std::string off;
    for (const char* key : {"Singleband link bass above=0.25\n", "Singleband link bass below=4\n",
                            "Singleband link above=0.25\n", "Singleband link below=4\n",
                            "Singleband link above - band 3=0.25\n", "Singleband link below - band 3=4\n",
                            "Singleband link above - band 4=0.25\n", "Singleband link below - band 4=4\n"})
        off += key;
    EXPECT_TRUE(musicOutput(agc("AGC 2", 4, off), kTag) == musicOutput(agc("AGC 2", 4), kTag))
        << "the off ends change the output";
}

// Each key acts on its own band and in its own direction: on this music
// the bass band's gain sits under the wideband gain and the top band's
// over it, so "link above" raises the bass band and "link below" lowers the
// top band; the other side of each does nothing to them. The main band and
// band 3 keys move their own band's level.
TEST(AgcWidebandLinkProgram, EachKeyHoldsItsOwnBandOnItsOwnSide)
{
    struct Row {
        const char* line;
        int band;
        double low;  // dB of the band's level over the run without the line
        double high;
    };
    const std::vector<Row> rows = {
        {"Singleband link bass above=1\n", 0, 1.0, 20.0},
        {"Singleband link bass below=1\n", 0, -0.05, 0.05},
        {"Singleband link below - band 4=1\n", 3, -20.0, -1.0},
        {"Singleband link above - band 4=1\n", 3, -0.05, 0.05},
        {"Singleband link below=1\n", 1, -20.0, -0.3},
        {"Singleband link below - band 3=1\n", 2, -20.0, -0.3},
    };
    const std::vector<double>& free = musicOutput(agc("AGC 2", 4), kTag);
    for (const Row& r : rows) {
        const std::vector<double>& out = musicOutput(agc("AGC 2", 4, r.line), kTag);
        const double change = bandDb(out, kBands[r.band].low, kBands[r.band].high) -
                              bandDb(free, kBands[r.band].low, kBands[r.band].high);
        EXPECT_GE(change, r.low) << r.line;
        EXPECT_LE(change, r.high) << r.line;
    }
}

}  // namespace velorin
