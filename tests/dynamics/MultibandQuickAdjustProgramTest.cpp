// The Quick adjust factors reach Multiband 1 and 2 through the program, on
// five seconds of music with nine bands compressing (Drive 8): measured on
// the output against the input in regions well inside the lowest and the
// highest bands (filtered levels over short windows), a group's density
// moves only its own bands, a group's band mix lowers only its own bands'
// output, and a higher aggressiveness (faster attack and release) makes the
// gain follow the music more closely. Every key at its exported default
// gives the bytes of the run without it.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"
#include "support/ButterworthTwice.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr int kRate = 44100;
constexpr const char* kInput = "mb-quick-music.wav";

const Bytes& outputOf(const std::string& settings)
{
    static SettingsRuns runs("mb-quick-");
    static std::once_flag input;
    std::call_once(input, [] {
        if (!fileExists(kInput)) writeFloatExcerpt("music-a.wav", kInput, 5 * kRate);
    });
    return runs.output(settings, kInput);
}

void runAll(const std::vector<std::string>& texts)
{
    runSideBySide(texts.size(), [&texts](size_t k) { outputOf(texts[k]); });
}

// The shared Butterworth reference at the excerpt's rate.
std::vector<double> filtered(std::vector<double> y, double hz, bool high)
{
    return butterworthTwice(std::move(y), hz, kRate, high);
}

// Bass: below 50 Hz (inside band 1); highs: above 10 kHz (inside band 9).
enum class Region { Bass, Highs };

constexpr size_t kWindow = 4096;

// Per window from one second in: the region's output level over its input
// level in dB (NaN where the input is too quiet to tell).
std::vector<double> windowGainsDb(const Bytes& out, Region r)
{
    std::vector<double> o = monoOfFloatWav(out);
    std::vector<double> i = monoOfFloatWav(readFile(kInput));
    i.resize(std::min(i.size(), o.size()));
    o.resize(i.size());
    const bool high = r == Region::Highs;
    const double hz = high ? 10000.0 : 50.0;
    o = filtered(std::move(o), hz, high);
    i = filtered(std::move(i), hz, high);
    return windowLevelRatiosDb(o, i, kRate, kWindow, 1e-9);
}

struct GainStats {
    double mean = 0.0;
    double spread = 0.0;  // the standard deviation over the windows
};

GainStats statsOf(const Bytes& out, Region r)
{
    double sum = 0.0, squares = 0.0;
    int n = 0;
    for (double g : windowGainsDb(out, r))
        if (!std::isnan(g)) {
            sum += g;
            squares += g * g;
            ++n;
        }
    EXPECT_GT(n, 20) << "too few windows hold the region";
    GainStats s;
    if (n > 0) {
        s.mean = sum / n;
        s.spread = std::sqrt(std::max(squares / n - s.mean * s.mean, 0.0));
    }
    return s;
}

const std::vector<const char*> kSections = {"Multiband Compressor 5", "Multiband Compressor 3"};

std::string compressor(const char* section)
{
    return std::string("[") + section + "]\nEnabled=1\nNumber of bands=9\nDrive=8\n";
}

std::string quick(const std::string& lines)
{
    return "[Quick adjust]\n" + lines;
}

}  // namespace

// A group's density and band mix act on its own bands only: the lows'
// density changes the bass band's gain (little where the band levels to its
// target, as the block's "Density" does) and leaves the highs within 0.1 dB;
// a band mix at -3 dB lowers its group's bands by most of that (the final
// stages take some) and leaves the other end within 0.1 dB; the Quick
// density of the block moves both. Each key
// at its exported default 1 gives the bytes of the run without it.
TEST(MultibandQuickAdjustProgram, GroupFactorsMoveTheirOwnBands)
{
    struct Row {
        const char* lines;
        double bassAtLeast;  // |change of the bass gain| at least, dB (0: within 0.1 dB)
        double highsAtLeast;
        double sign;  // sign the moving region's change must have (0: any)
    };
    const std::vector<Row> rows = {
        {"Lows Density=2\n", 0.05, 0.0, 0.0}, {"Highs Band Mix=0.70711\n", 0.0, 1.5, -1.0},
        {"Highs Density=2\n", 0.0, 0.5, 0.0}, {"Lows Band Mix=0.70711\n", 1.5, 0.0, -1.0},
        {"Density=2\n", 0.05, 0.5, 0.0},
    };
    const std::vector<const char*> neutral = {
        "Aggressiveness=1\n", "Density=1\n",       "Lows Density=1\n",     "Lows Band Mix=1\n",
        "Mids Density=1\n",   "Mids Band Mix=1\n", "Presence Density=1\n", "Presence Band Mix=1\n",
        "Highs Density=1\n",  "Highs Band Mix=1\n"};
    for (const char* section : kSections) {
        SCOPED_TRACE(section);
        const std::string base = compressor(section);
        std::vector<std::string> texts = {base};
        for (const Row& r : rows) texts.push_back(base + quick(r.lines));
        std::string allNeutral;
        for (const char* n : neutral) allNeutral += n;
        texts.push_back(base + quick(allNeutral));
        runAll(texts);
        const Bytes& without = outputOf(base);
        ASSERT_GT(without.size(), 44u + 8u * 4u * kRate);
        EXPECT_TRUE(outputOf(base + quick(allNeutral)) == without) << "the factory values move the output";
        const GainStats bass = statsOf(without, Region::Bass);
        const GainStats highs = statsOf(without, Region::Highs);
        for (const Row& r : rows) {
            SCOPED_TRACE(r.lines);
            const Bytes& with = outputOf(base + quick(r.lines));
            const double bassMove = statsOf(with, Region::Bass).mean - bass.mean;
            const double highsMove = statsOf(with, Region::Highs).mean - highs.mean;
            if (r.bassAtLeast > 0.0) {
                EXPECT_GT(std::fabs(bassMove), r.bassAtLeast) << "the bass band's gain hardly moves";
            } else {
                EXPECT_LT(std::fabs(bassMove), 0.1) << "the bass band moves with another group's factor";
            }
            if (r.highsAtLeast > 0.0) {
                EXPECT_GT(std::fabs(highsMove), r.highsAtLeast) << "the highs' gain hardly moves";
            } else {
                EXPECT_LT(std::fabs(highsMove), 0.1) << "the highs move with another group's factor";
            }
            if (r.sign != 0.0) {
                EXPECT_GT((r.highsAtLeast > 0.0 ? highsMove : bassMove) * r.sign, 0.0)
                    << "the band moves the wrong way";
            }
        }
    }
}

// Aggressiveness multiplies the attack and release speeds: at 2 the bass
// band's gain follows the music faster, so it varies more from window to
// window than at 1, and at 0.5 less (the highs of this music lie below the
// thresholds: their gain stays put).
TEST(MultibandQuickAdjustProgram, AggressivenessSpeedsTheGainUp)
{
    for (const char* section : kSections) {
        SCOPED_TRACE(section);
        const std::string base = compressor(section);
        const std::string fast = base + quick("Aggressiveness=2\n");
        const std::string slow = base + quick("Aggressiveness=0.5\n");
        runAll({base, fast, slow});
        const GainStats own = statsOf(outputOf(base), Region::Bass);
        const GainStats quicker = statsOf(outputOf(fast), Region::Bass);
        const GainStats slower = statsOf(outputOf(slow), Region::Bass);
        EXPECT_GT(quicker.spread, own.spread + 0.05) << "a higher aggressiveness leaves the gain as slow";
        EXPECT_LT(slower.spread, own.spread - 0.05) << "a lower aggressiveness leaves the gain as fast";
    }
}

}  // namespace velorin
