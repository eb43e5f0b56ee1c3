// Factory presets chosen on the command line, by category: each load succeeds,
// is announced, and its values read back through an export.
#include <gtest/gtest.h>

#include <string>

#include "DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

// The value of a key inside one section of an exported settings text.
std::string valueOf(const std::string& text, const std::string& section, const std::string& key)
{
    const size_t start = text.find("[" + section + "]\n");
    if (start == std::string::npos)
        return "";
    const size_t end = text.find("\n[", start + 1);
    const std::string needle = "\n" + key + "=";
    const size_t at = text.find(needle, start);
    if (at == std::string::npos || at > end)
        return "";
    const size_t from = at + needle.size();
    return text.substr(from, text.find('\n', from) - from);
}

struct PresetCase {
    const char* request;
    const char* category;
    const char* name;
    const char* drive;  // "Drive" of the first multiband compressor after the load
};

const PresetCase kCases[] = {
    {"All/Speech Clear", "All", "Speech Clear", "1.299999952"},
    {"all/two stage", "All", "Two Stage Loud", "3"},
    {"Processing/Speech Clear", "Processing", "Speech Clear", "1.299999952"},
    {"process/dense", "Processing", "Adaptive Bass Monster Dense", nullptr},
};

}  // namespace

TEST(ProgramPresets, EachCategoryLoadsAndReadsBack)
{
    const std::string factory = [] {
        velorin({"-q", "-x", "preset-factory.vnx"});
        return readText("preset-factory.vnx");
    }();
    ASSERT_EQ(valueOf(factory, "Multiband Compressor 3", "Drive"), "1");
    for (const PresetCase& c : kCases) {
        SCOPED_TRACE(c.request);
        const RunResult run = velorin({"-p", c.request, "-x", "preset-out.vnx"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find(std::string("using ") + c.category + " preset " + c.name + "."), std::string::npos)
            << run.err;
        const std::string out = readText("preset-out.vnx");
        EXPECT_NE(out, factory);
        if (c.drive != nullptr)
            EXPECT_EQ(valueOf(out, "Multiband Compressor 3", "Drive"), c.drive);
    }
}

TEST(ProgramPresets, QuietLoadPrintsNoAnnouncement)
{
    const RunResult run = velorin({"-q", "-p", "All/Speech Clear", "-x", "preset-quiet.vnx"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("using "), std::string::npos) << run.err;
    EXPECT_EQ(valueOf(readText("preset-quiet.vnx"), "Multiband Compressor 3", "Number of bands"), "3");
}

}  // namespace velorin
