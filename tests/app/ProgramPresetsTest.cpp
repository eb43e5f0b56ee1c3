// Factory presets chosen on the command line, by category: each load succeeds,
// is announced, and its values read back through an export.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>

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

struct FactoryPreset {
    int category;
    const char* name;
    const char* text;
};

#define VELORIN_FACTORY_PRESET(category, name, text) {category, name, text},
const FactoryPreset kFactoryPresets[] = {
#include "settings/FactoryPresetTexts.inc"
};
#undef VELORIN_FACTORY_PRESET

constexpr int kProcessingCategory = 3;

using SettingsKey = std::pair<std::string, std::string>;  // section, key

// Every key=value line of a settings text, by section and key.
std::map<SettingsKey, std::string> settingsValues(const std::string& text)
{
    std::map<SettingsKey, std::string> values;
    std::istringstream lines(text);
    std::string section;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.front() == '[') {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[{section, line.substr(0, equals)}] = line.substr(equals + 1);
    }
    return values;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Keys a processing preset's reset moves although the preset leaves them:
// the band frequencies and per-band values the reset lays out for the
// band count, and the band controls whose builder default is off while their
// setting starts on.
bool movedByTheReset(const std::string& key)
{
    static const char* const kPrefixes[] = {
        "Center frequency band ", "Limiter attack distortion band ",
        "Adaptive - Ravivi escape strength band ", "Release Gate Speed follow RMS band ",
        "Speedup start of attack band ",
    };
    for (const char* prefix : kPrefixes) {
        if (startsWith(key, prefix)) return true;
    }
    return startsWith(key, "Ratio progressive") && key.find("__UPDATED__") != std::string::npos;
}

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
        if (c.drive != nullptr) {
            EXPECT_EQ(valueOf(out, "Multiband Compressor 3", "Drive"), c.drive);
        }
    }
}

// A processing preset changes what it holds and nothing else: every other key
// reads back as in the factory export.
TEST(ProgramPresets, ProcessingPresetLeavesTheKeysItDoesNotHold)
{
    velorin({"-q", "-x", "reset-factory.vnx"});
    const std::map<SettingsKey, std::string> factory = settingsValues(readText("reset-factory.vnx"));
    ASSERT_FALSE(factory.empty());
    int presets = 0;
    for (const FactoryPreset& preset : kFactoryPresets) {
        if (preset.category != kProcessingCategory) continue;
        ++presets;
        SCOPED_TRACE(preset.name);
        const std::map<SettingsKey, std::string> held = settingsValues(preset.text);
        const RunResult run = velorin({"-q", "-p", std::string("Processing/") + preset.name, "-x", "reset-out.vnx"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::map<SettingsKey, std::string> loaded = settingsValues(readText("reset-out.vnx"));
        int changed = 0;
        for (const auto& [where, value] : factory) {
            const auto after = loaded.find(where);
            ASSERT_NE(after, loaded.end()) << "[" << where.first << "] " << where.second;
            if (held.count(where) != 0) {
                changed += after->second != value ? 1 : 0;
                continue;
            }
            if (movedByTheReset(where.second)) continue;
            EXPECT_EQ(after->second, value) << "[" << where.first << "] " << where.second;
        }
        EXPECT_GT(changed, 0);
    }
    EXPECT_GE(presets, 5);
}

TEST(ProgramPresets, QuietLoadPrintsNoAnnouncement)
{
    const RunResult run = velorin({"-q", "-p", "All/Speech Clear", "-x", "preset-quiet.vnx"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("using "), std::string::npos) << run.err;
    EXPECT_EQ(valueOf(readText("preset-quiet.vnx"), "Multiband Compressor 3", "Number of bands"), "3");
}

}  // namespace velorin
