// The equalizer and phase delay pages through the program: the exported
// factory file says the look-ahead the phase delay runs with, and a settings
// file's look-ahead and the curves drawn on both pages change what the
// program writes (none of them reached its module before).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../app/DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

// The value of a key inside one section of a settings text.
std::string valueIn(const std::string& text, const std::string& section, const std::string& key)
{
    const size_t start = text.find("[" + section + "]\n");
    if (start == std::string::npos) return "";
    const size_t end = text.find("\n[", start + 1);
    const std::string needle = "\n" + key + "=";
    const size_t at = text.find(needle, start);
    if (at == std::string::npos || at > end) return "";
    const size_t from = at + needle.size();
    return text.substr(from, text.find('\n', from) - from);
}

// music-a.wav through the program with a settings text.
Bytes programRun(const std::string& name, const std::string& settings)
{
    const std::string file = "curve-pages-" + name + ".vnx";
    writeFile(file, Bytes(settings.begin(), settings.end()));
    const std::string out = "curve-pages-" + name + ".wav";
    const RunResult r = velorin({"-q", std::string(VELORIN_TEST_DATA) + "/music-a.wav", out, "-s", file});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    return readFile(out);
}

// The phase delay on, a delay curve that is not flat and the given
// look-ahead lines.
Bytes phaseDelayRun(const std::string& name, const std::string& lookahead)
{
    return programRun(name, "[Phase Equalizer]\nEnabled=1\nPEQ 101 Hz=2\nPEQ 1016 Hz=1\n" + lookahead);
}

}  // namespace

TEST(CurvePagesProgram, FactoryExportNamesTheLookAheadTheModuleRuns)
{
    unlink("curve-pages-factory.vnx");
    const RunResult r = velorin({"-q", "-x", "curve-pages-factory.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = readText("curve-pages-factory.vnx");
    EXPECT_EQ(valueIn(text, "Phase Equalizer", "Lookahead"), "1");
    EXPECT_EQ(valueIn(text, "Phase Equalizer", "Lookahead Slope"), "0.5");
}

TEST(CurvePagesProgram, SettingsFileLookAheadReachesTheModule)
{
    const Bytes factory = phaseDelayRun("default", "");
    const Bytes same = phaseDelayRun("explicit", "Lookahead=1\nLookahead Slope=0.5\n");
    const Bytes shorter = phaseDelayRun("short", "Lookahead=0.25\n");
    ASSERT_FALSE(factory.empty());
    EXPECT_EQ(same, factory);
    EXPECT_NE(shorter, factory);
}

// A curve drawn on the equalizer's or the phase delay's page (its points in
// a settings file) reaches the module: the output differs from the one with
// the module on and its curve flat.
TEST(CurvePagesProgram, DrawnCurvesReachTheirModules)
{
    for (const char* section : {"Equalizer", "Phase Equalizer"}) {
        SCOPED_TRACE(section);
        const std::string on = std::string("[") + section + "]\nEnabled=1\n";
        const Bytes flat = programRun("flat", on);
        const Bytes drawn = programRun("drawn", on + "PEQ 101 Hz=3\nPEQ 1016 Hz=3\n");
        ASSERT_FALSE(flat.empty());
        EXPECT_NE(drawn, flat);
    }
}

}  // namespace velorin
