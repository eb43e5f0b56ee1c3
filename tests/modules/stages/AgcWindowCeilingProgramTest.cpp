// The current AGC's gain ceiling through the program: "Legacy Windowing
// level calculations" (on by default) holds the main band's gain to 1, so a
// band "Window" lowers what the AGC gives a quiet programme; cleared, the
// ceiling is the band's window ratio and the window no longer lowers it.
// On eight seconds of music-a 24 dB down, which the AGC at Drive 8 lifts
// as far as the ceiling lets it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

constexpr size_t kFrames = 8 * 44100;
constexpr const char* kInput = "agc-ceiling-in.wav";

void writeQuietMusic()
{
    std::vector<double> x = musicExcerpt(kFrames);
    ASSERT_FALSE(x.empty());
    const double down = std::pow(10.0, -24.0 / 20.0);
    for (double& v : x) v *= down;
    writeFile(kInput, makeWave(encodeSamples(x, 32, true), 32, true, false).whole());
}

// The settings text: the current AGC at Drive 8 with the main band's window
// at `windowDb`, and `legacy` lines of the ceiling switch.
std::string settings(double windowDb, const std::string& legacy)
{
    return "[Pre Compressor]\nEnabled=1\nAGC Type=AGC 2\nDrive=8\nWindow=" + std::to_string(windowDb) + "\n" +
           legacy;
}

double levelDb(const Bytes& wav)
{
    return 20.0 * std::log10(floatWavRms(wav));
}

}  // namespace

TEST(AgcWindowCeiling, LegacyLevelCalculationsHoldTheGainToOne)
{
    writeQuietMusic();
    SettingsRuns runs("agc-ceiling-");
    const std::string set = "Legacy Windowing level calculations=1\n";
    const std::string clear = "Legacy Windowing level calculations=0\n";
    struct Case {
        const char* name;
        double windowDb;
        std::string legacy;
    };
    const std::vector<Case> cases = {
        {"no window", 0.0, ""},        {"no window, set", 0.0, set}, {"no window, clear", 0.0, clear},
        {"6 dB window", 6.0, ""},      {"6 dB, set", 6.0, set},      {"6 dB, clear", 6.0, clear},
        {"12 dB, clear", 12.0, clear},
    };
    std::vector<Bytes> out(cases.size());
    runSideBySide(cases.size(), [&](size_t i) {
        out[i] = runs.output(settings(cases[i].windowDb, cases[i].legacy), kInput);
    });
    std::vector<double> db(cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(allSamplesFinite(out[i])) << cases[i].name;
        db[i] = levelDb(out[i]);
    }
    // A file without the line runs the switch set (its reset value).
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[3], out[4]);
    // Without a window the ceiling is 1 either way.
    EXPECT_EQ(out[1], out[2]);
    // Set, a 6 dB window takes the quiet music down by dBs.
    EXPECT_LT(db[4], db[1] - 2.0) << db[4] << " against " << db[1];
    // Cleared, the ceiling follows the window: the music keeps its level
    // with a 6 dB and a 12 dB window alike.
    EXPECT_NEAR(db[5], db[2], 0.3);
    EXPECT_NEAR(db[6], db[2], 0.3);
    EXPECT_GT(db[5], db[4] + 2.0) << db[5] << " against " << db[4];
    unlink(kInput);
}

}  // namespace velorin
