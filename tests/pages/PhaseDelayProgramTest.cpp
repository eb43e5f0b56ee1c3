// The phase delay's look-ahead through the program: the exported factory
// file says the look-ahead the module runs with, and a settings file's
// look-ahead changes what the program writes (it reached nothing before).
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

// music-a.wav through the program with the phase delay on, a delay curve
// that is not flat and the given look-ahead lines.
Bytes phaseDelayRun(const std::string& name, const std::string& lookahead)
{
    const std::string settings = "[Phase Equalizer]\nEnabled=1\nPEQ 101 Hz=2\nPEQ 1016 Hz=1\n" + lookahead;
    const std::string file = "phase-delay-" + name + ".vnx";
    writeFile(file, Bytes(settings.begin(), settings.end()));
    const std::string out = "phase-delay-" + name + ".wav";
    const RunResult r = velorin({"-q", std::string(VELORIN_TEST_DATA) + "/music-a.wav", out, "-s", file});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
    return readFile(out);
}

}  // namespace

TEST(PhaseDelayProgram, FactoryExportNamesTheLookAheadTheModuleRuns)
{
    unlink("phase-delay-factory.vnx");
    const RunResult r = velorin({"-q", "-x", "phase-delay-factory.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string text = readText("phase-delay-factory.vnx");
    EXPECT_EQ(valueIn(text, "Phase Equalizer", "Lookahead"), "1");
    EXPECT_EQ(valueIn(text, "Phase Equalizer", "Lookahead Slope"), "0.5");
}

TEST(PhaseDelayProgram, SettingsFileLookAheadReachesTheModule)
{
    const Bytes factory = phaseDelayRun("default", "");
    const Bytes same = phaseDelayRun("explicit", "Lookahead=1\nLookahead Slope=0.5\n");
    const Bytes shorter = phaseDelayRun("short", "Lookahead=0.25\n");
    ASSERT_FALSE(factory.empty());
    EXPECT_EQ(same, factory);
    EXPECT_NE(shorter, factory);
}

}  // namespace velorin
