// Settings files of the repair, bass, highs, clipping and broadcasting pages
// through the program: the names -x writes, and how -s reads them back.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "walkers/QuickProgram.h"

namespace velorin {

using namespace driver_test;

namespace {

// The lines of one section of a settings text.
std::vector<std::string> sectionLines(const std::string& text, const std::string& section)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        if (inside && !line.empty()) lines.push_back(line);
    }
    return lines;
}

int countPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    int n = 0;
    for (const std::string& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

std::string valueIn(const std::string& text, const std::string& section, const std::string& name)
{
    for (const std::string& line : sectionLines(text, section)) {
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return "<none>";
}

void writeText(const std::string& path, const std::string& text)
{
    writeFile(path, Bytes(text.begin(), text.end()));
}

}  // namespace

TEST(AudioSettingsExport, NamesOfTheAudioAndSignalPagesReadBack)
{
    unlink("audio-a.vnx");
    const RunResult r = velorin({"-x", "audio-a.vnx"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string a = readText("audio-a.vnx");
    // The two curves: 240 points each, the 6299 Hz name read as 6298 Hz.
    const auto common = sectionLines(a, "Common");
    EXPECT_EQ(countPrefix(common, "PER "), 240);
    EXPECT_NE(valueIn(a, "Common", "PER 10 Hz"), "<none>");
    EXPECT_NE(valueIn(a, "Common", "PER 23281 Hz"), "<none>");
    EXPECT_NE(valueIn(a, "Common", "PER 6298 Hz"), "<none>");
    EXPECT_EQ(valueIn(a, "Common", "PER 6299 Hz"), "<none>");
    EXPECT_EQ(countPrefix(sectionLines(a, "True Bass"), "PEQ "), 240);
    // Families.
    const auto fm = sectionLines(a, "FM Transmitter");
    EXPECT_EQ(countPrefix(fm, "AF same "), 205);
    EXPECT_EQ(countPrefix(fm, "AF local "), 205);
    EXPECT_NE(valueIn(a, "BS412", "Multiply 60.0 sec by"), "<none>");
    EXPECT_NE(valueIn(a, "BS412", "Multiply 3.8 sec by"), "<none>");
    EXPECT_NE(valueIn(a, "BS412", "Multiply 0.5 sec by"), "<none>");
    EXPECT_NE(valueIn(a, "PNR", "Differenec"), "<none>");
    EXPECT_NE(valueIn(a, "Spectrum Bass Correction", "Relative target band 9"), "<none>");
    EXPECT_NE(valueIn(a, "Bass Clipper", "Maximum harmonic x19"), "<none>");
    EXPECT_NE(valueIn(a, "Basspeltozer", "Maximum harmonic x18"), "<none>");
    EXPECT_EQ(a.find("MPX Oversampling mode"), std::string::npos);

    // The file reads back as written.
    unlink("audio-b.vnx");
    const RunResult back = velorin({"-s", "audio-a.vnx", "-x", "audio-b.vnx"});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    const std::string b = readText("audio-b.vnx");
    // Every section reads back as written.
    std::istringstream in(a);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != '[') continue;
        const std::string section = line.substr(1, line.find(']') - 1);
        EXPECT_EQ(sectionLines(b, section), sectionLines(a, section)) << section;
    }
}

// Curve points and list values from a settings text: each bad line gets
// its message and result, the rest of the file loads.
TEST(AudioSettingsExport, BadValuesAreReportedAndTheRestLoads)
{
    const struct {
        const char* section;
        const char* line;
        const char* message;  // null: none
        const char* name;
        const char* written;
    } cases[] = {
        {"Common", "PER 101 Hz=inf", "Settings: [Common] PER 101 Hz=inf is not a number, value kept",
         "PER 101 Hz", nullptr},
        {"Common", "PER 203 Hz=nan", "Settings: [Common] PER 203 Hz=nan is not a number, value kept",
         "PER 203 Hz", nullptr},
        {"Common", "PER 301 Hz=1e6", "Settings: [Common] PER 301 Hz=1e6 out of range, stored 9", "PER 301 Hz",
         "9"},
        {"Common", "PER 6299 Hz=-3", nullptr, "PER 6298 Hz", "-3"},
        // A number past the float's range is still a number: brought into
        // the control's range as any large number is.
        {"Common", "Post amplifier=1e308", "Settings: [Common] Post amplifier=1e308 out of range, stored 10",
         "Post amplifier", "10"},
        {"Common", "PER 10 Hz=1.25", nullptr, "PER 10 Hz", "1.25"},
        {"FM Transmitter", "RDS Alternative frequency 1=108.0", nullptr, "RDS Alternative frequency 1",
         nullptr},
        {"FM Transmitter", "RDS PTY=10   ", nullptr, "RDS PTY", "10"},
        {"FM Transmitter", "UECP Port=0", "Settings: [FM Transmitter] UECP Port=0 out of range, stored 1",
         "UECP Port", "1"},
        {"FM Transmitter", "UECP Port 2=70000",
         "Settings: [FM Transmitter] UECP Port 2=70000 out of range, stored 65535", "UECP Port 2", "65535"},
        {"FM Transmitter", "UECP Port 3=4001", nullptr, "UECP Port 3", "4001"},
        {"Noise Gate", "Relative noise gate level - Band 3=abc",
         "Settings: [Noise Gate] Relative noise gate level - Band 3=abc is not a number, value kept",
         "Relative noise gate level - Band 3", nullptr},
        // Switches read numbers whole: only 0 and 1 are taken silently.
        {"Stereo", "Stereo Image Enabled=1e30",
         "Settings: [Stereo] Stereo Image Enabled=1e30 out of range, stored 1", "Stereo Image Enabled", "1"},
        {"Stereo", "Stereo Boost Enabled=0.5",
         "Settings: [Stereo] Stereo Boost Enabled=0.5 out of range, stored 1", "Stereo Boost Enabled", "1"},
        {"Stereo", "Stereo AZIMUTH Enabled=1.0", nullptr, "Stereo AZIMUTH Enabled", "1"},
        {"Stereo", "Limit Phase Enabled=1e999",
         "Settings: [Stereo] Limit Phase Enabled=1e999 is not a number, value kept", "Limit Phase Enabled",
         nullptr},
    };
    unlink("audio-default.vnx");
    ASSERT_EQ(velorin({"-x", "audio-default.vnx"}).exitCode, 0);
    const std::string defaults = readText("audio-default.vnx");
    std::string text;
    for (const auto& c : cases) text += "[" + std::string(c.section) + "]\n" + c.line + "\n";
    text += "[PNR]\nDifferenec=1\n";
    writeText("audio-bad.vnx", text);
    unlink("audio-bad-out.vnx");
    const RunResult r = velorin({"-s", "audio-bad.vnx", "-x", "audio-bad-out.vnx", "-q"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = readText("audio-bad-out.vnx");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.message != nullptr) {
            EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        }
        const std::string expected = c.written != nullptr ? c.written : valueIn(defaults, c.section, c.name);
        EXPECT_EQ(valueIn(out, c.section, c.name), expected);
    }
    EXPECT_EQ(valueIn(out, "PNR", "Differenec"), "1");
    EXPECT_FALSE(contains(r.err, "Stereo AZIMUTH Enabled")) << r.err;
}

// Both curves with seeded random points (quarter steps, so every value has
// one text) survive -s then -x; the points that share a name read one value.
TEST(AudioSettingsExport, RandomCurvePointsRoundTrip)
{
    unlink("curve-default.vnx");
    ASSERT_EQ(velorinWithEstimatedPlans({"-q", "-x", "curve-default.vnx"}).exitCode, 0);
    const std::string defaults = readText("curve-default.vnx");
    std::mt19937 random(31);
    std::uniform_int_distribution<int> quarter(0, 12);
    std::string text;
    std::vector<std::pair<std::string, std::string>> expected;  // section, line
    for (const auto& [section, prefix] :
         {std::pair<std::string, std::string>{"Common", "PER "}, {"True Bass", "PEQ "}}) {
        text += "[" + section + "]\n";
        for (const std::string& line : sectionLines(defaults, section)) {
            if (line.rfind(prefix, 0) != 0) continue;
            char value[16];
            std::snprintf(value, sizeof value, "%g", quarter(random) * 0.25);
            const std::string written = line.substr(0, line.find('=') + 1) + value;
            text += written + "\n";
            expected.emplace_back(section, written);
        }
    }
    ASSERT_EQ(expected.size(), 480u);
    writeText("curve-a.vnx", text);
    unlink("curve-b.vnx");
    ASSERT_EQ(velorinWithEstimatedPlans({"-q", "-s", "curve-a.vnx", "-x", "curve-b.vnx"}).exitCode, 0);
    const std::string b = readText("curve-b.vnx");
    // A point whose name a neighbour shares holds the later line's value.
    int held = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [section, line] = expected[i];
        const std::string name = line.substr(0, line.find('='));
        const bool sharedLater = i + 1 < expected.size() && expected[i + 1].second.rfind(name + "=", 0) == 0;
        if (sharedLater) continue;
        EXPECT_EQ(valueIn(b, section, name), line.substr(line.find('=') + 1)) << line;
        ++held;
    }
    EXPECT_GT(held, 400);
}

}  // namespace velorin
