// The end of the program's run: every thread joined, the settings saved,
// the output whole and the exit code the run's, whether or not the objects
// are freed one by one before the process exits; a run whose settings the
// saved files already hold leaves them as they are.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

// The final save of runs with the same settings: the second leaves the file
// and its ".bak" both holding the text, the third then writes nothing (the
// same file, not a new one under the name), and a run with other settings
// saves again, the previous text going to ".bak".
TEST(ProgramExit, RunsWithUnchangedSettingsLeaveTheSavedFilesAlone)
{
    const Bytes input = encodeSamples(testSignal(8000), 16, false);
    writeFile("in.raw", input);
    for (const char* name : {"on.vnx", "off.vnx"}) {
        const std::string text = std::string("[PNR]\nEnabled=") + (name[1] == 'n' ? "1" : "0") + "\n";
        writeFile(name, Bytes(text.begin(), text.end()));
    }
    const std::string file = settingsFile();
    const std::string bak = file + ".bak";
    auto inode = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    for (int run = 0; run < 2; ++run) {
        const RunResult r = velorin({"-q", "-s", "on.vnx", "in.raw", "out.raw"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string saved = readText(file);
    ASSERT_EQ(settingsValue(saved, "PNR", "Enabled"), "1");
    ASSERT_EQ(readText(bak), saved);
    const auto before = inode(file);
    const auto bakBefore = inode(bak);
    ASSERT_NE(before, 0u);

    RunResult r = velorin({"-q", "-s", "on.vnx", "in.raw", "out.raw"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile("out.raw").size(), input.size());
    EXPECT_EQ(inode(file), before) << "the unchanged settings were written again";
    EXPECT_EQ(inode(bak), bakBefore);
    EXPECT_EQ(readText(file), saved);

    r = velorin({"-q", "-s", "off.vnx", "in.raw", "out.raw"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(settingsValue(readText(file), "PNR", "Enabled"), "0");
    EXPECT_EQ(readText(bak), saved);
    EXPECT_NE(inode(file), before);
}

}  // namespace velorin
