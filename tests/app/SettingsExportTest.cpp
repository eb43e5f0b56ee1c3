// Settings files of the pages outside the audio pages, through the program:
// -x writes them, -s reads them back, bad lines are reported and skipped.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

std::set<std::string> sectionsOf(const std::string& text)
{
    std::set<std::string> sections;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') sections.insert(line.substr(1, line.find(']') - 1));
    }
    return sections;
}

// The line "name=..." of a settings text ("" when there is none).
std::string lineOf(const std::string& text, const std::string& name)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + "=", 0) == 0) return line;
    }
    return "";
}

void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, Bytes(text.begin(), text.end()));
}

}  // namespace

TEST(SettingsExport, WritesTheSectionsOfTheSavedPages)
{
    unlink("pages-a.vnx");
    const RunResult r = velorin({"-x", "pages-a.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string a = readText("pages-a.vnx");
    const std::set<std::string> sections = sectionsOf(a);
    for (const char* section : {"Common", "Preset info", "Quandor Corvex", "Skin and sizes",
                                "Velorin Configuration", "Velorin Dynamic Settings",
                                // the processing pages
                                "Phase Rotator", "Phase Equalizer", "Output Filter", "Equalizer",
                                "Spectrum Correction", "Natural Dynamics 2", "Low Level Boost",
                                "Pre Compressor", "Multiband Compressor 3", "Multiband Compressor 5"})
        EXPECT_EQ(sections.count(section), 1u) << section;
    for (const char* name :
         {"Bypass Velorin", "Title bar color", "Font pt Header (web", "Quandor Corvex  version"})
        EXPECT_NE(lineOf(a, name), "") << name;
    for (int n = 0; n < 100; ++n)
        EXPECT_NE(lineOf(a, "Quandor Corvex Enabled " + std::to_string(n)), "") << n;
    for (int n = 0; n < 30; ++n)
        EXPECT_NE(lineOf(a, "Quandor Corvex Multicast TTL " + std::to_string(n)), "") << n;
    EXPECT_EQ(lineOf(a, "Quandor Corvex Multicast TTL 30"), "");
    for (const char* absent : {"TreskVNQ Configuration", "CPU FEATURES AVX2", "Password (unsaved)",
                               "Hash key (unsaved)", "Test scheduler 0", "Display update notification"})
        EXPECT_FALSE(contains(a, absent)) << absent;
    // Short keys are never written and nothing is reported.
    EXPECT_FALSE(contains(a, "GlobByps"));
    EXPECT_FALSE(contains(r.err, "Settings:")) << r.err;
}

TEST(SettingsExport, ReadsBackByteForByte)
{
    unlink("pages-rt-a.vnx");
    unlink("pages-rt-b.vnx");
    ASSERT_EQ(velorin({"-x", "pages-rt-a.vnx"}).exitCode, 0);
    const RunResult r = velorin({"-s", "pages-rt-a.vnx", "-x", "pages-rt-b.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readText("pages-rt-b.vnx"), readText("pages-rt-a.vnx"));
    EXPECT_FALSE(contains(r.err, "Settings:")) << r.err;
}

// Two files read with -s (a value per line), then the line -x writes for
// each.
TEST(SettingsExport, LoadsNamedValues)
{
    const struct {
        const char* section;
        const char* name;
        const char* read[2];  // the value in the first and in the second file
        const char* written[2];
    } cases[] = {
        // 448 is no option of this list: the default.
        {"Quandor Corvex", "Quandor Corvex Bitrate", {"340", "448"}, {"340", "320"}},
        {"Quandor Corvex", "Quandor Corvex  version", {"2", "3"}, {"2", "3"}},
        {"Quandor Corvex",
         "Quandor Corvex GPS NMEA device",
         {"/dev/ttyACM0", "System clock"},
         {"/dev/ttyACM0", "System clock"}},
        {"Quandor Corvex",
         "Quandor Corvex Port RIST mode 3",
         {"Dynamic IPs", "Expert"},
         {"Dynamic IPs", "Expert"}},
        {"Quandor Corvex", "Quandor Corvex Port 2", {"70000", "0"}, {"65535", "1"}},
        {"Quandor Corvex", "Quandor Corvex Multicast TTL 4", {"300", "0"}, {"255", "1"}},
        {"Common", "Latency (samples)", {"1024", "2048"}, {"1024", "2048"}},
    };
    for (int file = 0; file < 2; ++file) {
        SCOPED_TRACE(file);
        std::string text;
        for (const auto& c : cases)
            text += "[" + std::string(c.section) + "]\n" + c.name + "=" + c.read[file] + "\n";
        // The name has two blanks; one blank is another (unknown) name.
        text += "[Quandor Corvex]\nQuandor Corvex version=1\n";
        writeText("pages-in.vnx", text);
        unlink("pages-out.vnx");
        const RunResult r = velorin({"-s", "pages-in.vnx", "-x", "pages-out.vnx"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string out = readText("pages-out.vnx");
        for (const auto& c : cases)
            EXPECT_EQ(lineOf(out, c.name), std::string(c.name) + "=" + c.written[file]);
        EXPECT_TRUE(contains(r.err, "Settings: unknown key [Quandor Corvex] Quandor Corvex version ignored"));
    }
}

// Bad lines beside good ones: each bad line gets its message and result,
// every other line loads, and the file loads as a good file does.
TEST(SettingsExport, BadLinesAreReportedAndSkipped)
{
    const struct {
        const char* section;
        const char* line;
        const char* message;
        const char* name;  // a line -x writes afterwards, or null
        const char* written;
    } cases[] = {
        {"Skin and sizes", "No such name=1", "Settings: unknown key [Skin and sizes] No such name ignored",
         nullptr, nullptr},
        {"AGC", "AGC On=1", "Settings: unknown key [AGC] AGC On ignored", nullptr, nullptr},
        {"Skin and sizes", "Block weight=1e9", "Block weight=1e9 out of range, stored 1", "Block weight",
         "1"},
        {"Quandor Corvex", "Quandor Corvex Port 3=-5", "Quandor Corvex Port 3=-5 out of range, stored 1",
         "Quandor Corvex Port 3", "1"},
        {"Skin and sizes", "Font pt Header (web=abc", "Font pt Header (web=abc is not a number, value kept",
         "Font pt Header (web", "14"},
        {"Skin and sizes", "Font pt Tiny (web)=nan", "Font pt Tiny (web)=nan is not a number, value kept",
         "Font pt Tiny (web)", "6"},
        {"Velorin Configuration", "CPU preferences=throughput",
         "CPU preferences=throughput is not an option, stored Latency", "CPU preferences", "Latency"},
        // The thread count's list is 1 to 7; the message names it.
        {"Velorin Configuration", "CPU threads=0",
         "CPU threads=0 is not an option, stored 1 (options: 1 to 7)", "CPU threads", "1"},
        {"Velorin Configuration", "Bypass Velorin=\x01\x02\xff",
         "Bypass Velorin=\\x01\\x02\\xFF is not a number, value kept", "Bypass Velorin", "0"},
        // Bytes of a binary file reach the terminal escaped; UTF-8 text as it is.
        {"Skin and sizes",
         "\x1b[31mRed\x9b"
         "1m=1",
         "Settings: unknown key [Skin and sizes] \\x1B[31mRed\\x9B1m ignored", nullptr, nullptr},
        {"\x1b[2J\xc2\x9b", "Key=1", "Settings: unknown key [\\x1B[2J\\xC2\\x9B] Key ignored", nullptr,
         nullptr},
        {"Skin and sizes",
         "Gr\xc3\xb6\xc3\x9f"
         "e=1",
         "Settings: unknown key [Skin and sizes] Gr\xc3\xb6\xc3\x9f"
         "e ignored",
         nullptr, nullptr},
    };
    std::string text;
    for (const auto& c : cases) {
        text += "[" + std::string(c.section) + "]\n" + c.line + "\n";
        text += "[Skin and sizes]\nTitle bar color=123456\n";
    }
    text += "[Quandor Corvex]\nQuandor Corvex Multicast TTL 2=7\n";
    writeText("pages-bad.vnx", text);
    unlink("pages-bad-out.vnx");
    const RunResult r = velorin({"-s", "pages-bad.vnx", "-x", "pages-bad-out.vnx", "-q"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = readText("pages-bad-out.vnx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        if (c.name != nullptr) {
            EXPECT_EQ(lineOf(out, c.name), std::string(c.name) + "=" + c.written);
        }
    }
    EXPECT_EQ(lineOf(out, "Title bar color"), "Title bar color=123456");
    EXPECT_EQ(lineOf(out, "Quandor Corvex Multicast TTL 2"), "Quandor Corvex Multicast TTL 2=7");
    EXPECT_FALSE(contains(r.err, "\x1b"));

    // At most twenty unknown names are listed, then their number; a file
    // of which nothing loads is not loaded.
    std::string many = "[Skin and sizes]\n";
    for (int n = 0; n < 25; ++n) many += "Unknown " + std::to_string(n) + "=1\n";
    writeText("pages-bad.vnx", many);
    const RunResult unknown = velorin({"-s", "pages-bad.vnx", "-x", "pages-bad-out.vnx", "-q"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(contains(unknown.err, "Settings file pages-bad.vnx not loaded")) << unknown.err;
    size_t lines = 0;
    for (size_t at = unknown.err.find("Settings: unknown key"); at != std::string::npos;
         at = unknown.err.find("Settings: unknown key", at + 1))
        ++lines;
    EXPECT_EQ(lines, 20u);
    EXPECT_TRUE(contains(unknown.err, "Settings: 5 more unknown keys ignored")) << unknown.err;
    EXPECT_TRUE(contains(unknown.err, "Settings file pages-bad.vnx holds no setting that could be applied"))
        << unknown.err;
}

// A text saved by another editor loads as it is: a UTF-8 byte order mark
// before the first section, CR LF line ends. A file with nothing to load
// (empty, only blank lines) says so beside the refusal.
TEST(SettingsExport, TextsOfOtherEditorsLoad)
{
    const struct {
        const char* name;
        const char* text;
    } loads[] = {
        {"mark", "\xEF\xBB\xBF[Velorin Configuration]\nCPU threads=3\n"},
        {"markAndCrLf", "\xEF\xBB\xBF[Velorin Configuration]\r\nCPU threads=3\r\n"},
        {"crLf", "[Velorin Configuration]\r\nCPU threads=3\r\n"},
    };
    for (const auto& c : loads) {
        SCOPED_TRACE(c.name);
        writeText("edited.vnx", c.text);
        unlink("edited-out.vnx");
        const RunResult r = velorin({"-q", "-s", "edited.vnx", "-X", "edited-out.vnx"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(lineOf(readText("edited-out.vnx"), "CPU threads"), "CPU threads=3");
    }
    for (const char* text : {"", "\n \n", "\xEF\xBB\xBF"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        writeText("edited.vnx", text);
        const RunResult r = velorin({"-q", "-s", "edited.vnx", "-x", "edited-out.vnx"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.err, "Settings file edited.vnx holds no setting that could be applied.\n"))
            << r.err;
    }
}

}  // namespace velorin
