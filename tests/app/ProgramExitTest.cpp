// The end of the program's run: every thread joined, the settings saved,
// the output whole and the exit code the run's, whether or not the objects
// are freed one by one before the process exits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

std::string settingsFile()
{
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/velo_rin";
}

// The value of key in [section] of a settings text; empty when absent.
std::string settingsValue(const std::string& text, const std::string& section, const std::string& key)
{
    size_t at = text.find("[" + section + "]\n");
    if (at == std::string::npos) return "";
    const size_t end = text.find("\n[", at);
    at = text.find("\n" + key + "=", at);
    if (at == std::string::npos || at > end) return "";
    at += key.size() + 2;
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST(ProgramExit, SavesTheSettingsAndKeepsTheExitCode)
{
    const Bytes input = encodeSamples(testSignal(20000), 16, false);
    writeFile("in.raw", input);
    const std::string pnr = "[PNR]\nEnabled=1\n";
    writeFile("pnr.vnx", Bytes(pnr.begin(), pnr.end()));

    RunResult r = velorin({"-q", "-s", "pnr.vnx", "in.raw", "out.raw"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile("out.raw").size(), input.size());
    EXPECT_EQ(settingsValue(readText(settingsFile()), "PNR", "Enabled"), "1");

    // A settings file that cannot be loaded: the run goes on with the
    // defaults, writes its whole output and still ends with 1.
    r = velorin({"-q", "-s", "absent.vnx", "in.raw", "out2.raw"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.find("Settings file absent.vnx not loaded") != std::string::npos) << r.err;
    EXPECT_EQ(readFile("out2.raw").size(), input.size());
}

}  // namespace velorin
