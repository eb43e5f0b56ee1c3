// Factory presets chosen on the command line, by category: each load succeeds,
// is announced, and its values read back through an export; the category
// listings; and every preset on real music: finite, under full scale, the
// same bytes on every run, and the processing and broadcasting presets
// change the sound.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

// The value of a key inside one section of an exported settings text.
std::string valueOf(const std::string& text, const std::string& section, const std::string& key)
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
    {"All/Live Low Latency", "All", "Live Low Latency", "1"},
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

constexpr const char* kCategoryNames[] = {"All", "BIMP", "Repair", "Processing", "Broadcasting"};
constexpr int kProcessingCategory = 3;
constexpr int kBroadcastingCategory = 4;

std::string requestOf(const FactoryPreset& preset)
{
    return std::string(kCategoryNames[preset.category]) + "/" + preset.name;
}

// A number as the program writes it ("1.299999952", "1000 [INF]") against a
// preset's text ("1.3"); other texts compare as they are.
bool sameValue(const std::string& exported, const std::string& written)
{
    const std::string plain = exported.substr(0, exported.find(" ["));
    char* endA = nullptr;
    char* endB = nullptr;
    const double a = std::strtod(plain.c_str(), &endA);
    const double b = std::strtod(written.c_str(), &endB);
    if (endA != plain.c_str() && *endA == 0 && endB != written.c_str() && *endB == 0)
        return std::fabs(a - b) <= 1e-5 * std::max(1.0, std::fabs(b));
    return plain == written;
}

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
        "Center frequency band ",
        "Limiter attack distortion band ",
        "RMS block size band ",
        "Adaptive - Ravivi escape strength band ",
        "Release Gate Speed follow RMS band ",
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
        EXPECT_NE(run.err.find(std::string("using ") + c.category + " preset " + c.name + "."),
                  std::string::npos)
            << run.err;
        const std::string out = readText("preset-out.vnx");
        EXPECT_NE(out, factory);
        if (c.drive != nullptr) {
            EXPECT_EQ(valueOf(out, "Multiband Compressor 3", "Drive"), c.drive);
        }
    }
}

// A preset changes what it holds and nothing else: each of its keys reads
// back with its value, every other key as in the factory export, and the
// load names no unknown key. The library holds 105 of them.
TEST(ProgramPresets, EveryPresetSetsItsKeysAndLeavesTheRest)
{
    ASSERT_EQ(std::size(kFactoryPresets), 105u);
    velorin({"-q", "-x", "reset-factory.vnx"});
    const std::map<SettingsKey, std::string> factory = settingsValues(readText("reset-factory.vnx"));
    ASSERT_FALSE(factory.empty());
    std::vector<std::string> failures(std::size(kFactoryPresets));
    runSideBySide(std::size(kFactoryPresets), [&](size_t i) {
        const FactoryPreset& preset = kFactoryPresets[i];
        std::ostringstream fault;
        const std::string out = "reset-out-" + std::to_string(i) + ".vnx";
        const RunResult run = velorin({"-V", "-p", requestOf(preset), "-x", out});
        if (run.exitCode != 0) fault << " exit " << run.exitCode;
        if (run.err.find("unknown key") != std::string::npos) fault << " unknown key";
        if (run.err.find(std::string("using ") + kCategoryNames[preset.category] + " preset " + preset.name +
                         ".") == std::string::npos)
            fault << " no announcement";
        const std::map<SettingsKey, std::string> held = settingsValues(preset.text);
        const std::map<SettingsKey, std::string> loaded = settingsValues(readText(out));
        for (const auto& [where, value] : held) {
            if (where.first == "Preset info") continue;
            const auto after = loaded.find(where);
            if (after == loaded.end() || !sameValue(after->second, value))
                fault << " [" << where.first << "] " << where.second << "=" << value << " reads back as "
                      << (after == loaded.end() ? "nothing" : after->second);
        }
        for (const auto& [where, value] : factory) {
            if (held.count(where) != 0 || movedByTheReset(where.second)) continue;
            const auto after = loaded.find(where);
            if (after == loaded.end() || after->second != value)
                fault << " [" << where.first << "] " << where.second << " moved from " << value;
        }
        failures[i] = fault.str();
        std::remove(out.c_str());
    });
    for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i], "") << requestOf(kFactoryPresets[i]);
}

// "-p Category" lists the presets of that category in library order and ends
// with exit code 1; "All" lists every preset.
TEST(ProgramPresets, EachCategoryListsItsPresets)
{
    for (int category = 0; category < 5; ++category) {
        SCOPED_TRACE(kCategoryNames[category]);
        std::string expected;
        for (const FactoryPreset& preset : kFactoryPresets)
            if (category == 0 || preset.category == category)
                expected += std::string("  ") + kCategoryNames[category] + "/" + preset.name + "\n";
        const RunResult run = velorin({"-p", kCategoryNames[category]});
        EXPECT_EQ(run.exitCode, 1);
        const std::string heading = "listing all presets in category.\n";
        const size_t at = run.err.find(heading);
        ASSERT_NE(at, std::string::npos) << run.err;
        EXPECT_EQ(run.err.substr(at + heading.size()), expected);
    }
}

// Every preset on a few seconds of music, twice, as a user runs it (no
// settings file: one loads after the presets and moves their keys): finite
// samples under 16-bit full scale and the same bytes both times. Processing
// presets must not pass the music through, broadcasting presets (run behind
// a processing preset of their emphasis, as on air) must change what that
// processing preset alone gives.
TEST(ProgramPresets, EveryPresetGivesFiniteRepeatableAudio)
{
    writeFloatMusicExcerpt("presets-in.wav", 44100 * 2);
    auto process = [](const std::vector<std::string>& presets, const std::string& out) {
        std::vector<std::string> args{"-q"};
        for (const std::string& p : presets) {
            args.push_back("-p");
            args.push_back(p);
        }
        args.push_back("presets-in.wav");
        args.push_back(out);
        const RunResult run = velorin(args);
        return run.exitCode == 0 ? readFile(out) : Bytes{};
    };
    const Bytes passThrough = process({}, "presets-pass.wav");
    ASSERT_FALSE(passThrough.empty());
    const std::string behind50 = "Processing/FM Pop 50us";
    const std::string behind75 = "Processing/FM Pop 75us";
    const Bytes processed50 = process({behind50}, "presets-pop50.wav");
    const Bytes processed75 = process({behind75}, "presets-pop75.wav");
    ASSERT_FALSE(processed50.empty());
    ASSERT_FALSE(processed75.empty());

    const size_t audioAt = makeWave({}, 32, true, false).head.size();
    std::vector<std::string> failures(std::size(kFactoryPresets));
    runSideBySide(std::size(kFactoryPresets), [&](size_t i) {
        const FactoryPreset& preset = kFactoryPresets[i];
        const bool broadcasting = preset.category == kBroadcastingCategory;
        const bool emphasis75 = std::string(preset.name).find("75us") != std::string::npos;
        std::vector<std::string> presets;
        if (broadcasting) presets.push_back(emphasis75 ? behind75 : behind50);
        presets.push_back(requestOf(preset));
        const std::string out = "presets-out-" + std::to_string(i) + ".wav";
        const Bytes first = process(presets, out);
        const Bytes second = process(presets, out);
        std::remove(out.c_str());
        std::ostringstream fault;
        if (first.empty() || !allSamplesFinite(first)) fault << " no finite output";
        if (first != second) fault << " differs between runs";
        double peak = 0;
        for (size_t at = audioAt; at + 4 <= first.size(); at += 4) {
            float v;
            std::memcpy(&v, &first[at], 4);
            peak = std::max(peak, std::fabs(static_cast<double>(v)));
        }
        if (peak >= 32767.0 / 32768.0) fault << " peak " << peak << " reaches full scale";
        if (preset.category == kProcessingCategory && first == passThrough)
            fault << " passes the music through";
        if (broadcasting && first == (emphasis75 ? processed75 : processed50)) fault << " changes nothing";
        failures[i] = fault.str();
    });
    for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i], "") << requestOf(kFactoryPresets[i]);
}

// A settings file given with -s loads on a reset that returns the
// compatibility settings (legacy modes, older AGC and compressor types) to
// their values for files that lack them; a preset exported whole with -x
// names every key, so it loads back with -s as the same sound. This is the
// way to change a key of a preset.
TEST(ProgramPresets, AnExportedPresetLoadsBackAsTheSameSound)
{
    writeFloatMusicExcerpt("presets-export-in.wav", 44100 * 2);
    const char* const requests[] = {"Processing/FM Pop 50us", "Processing/Streaming Music -16 LUFS",
                                    "Processing/FM Classical 75us", "Broadcasting/FM Stereo 50us BS412",
                                    "Repair/Noisy Tape Transfer"};
    std::vector<std::string> failures(std::size(requests));
    runSideBySide(std::size(requests), [&](size_t i) {
        const std::string tag = std::to_string(i);
        const std::string exported = "presets-export-" + tag + ".vnx";
        const RunResult exportRun = velorin({"-q", "-p", requests[i], "-x", exported});
        const RunResult presetRun = velorin(
            {"-q", "-p", requests[i], "presets-export-in.wav", "presets-export-p" + tag + ".wav"});
        const RunResult fileRun = velorin(
            {"-q", "-s", exported, "presets-export-in.wav", "presets-export-s" + tag + ".wav"});
        std::ostringstream fault;
        if (exportRun.exitCode != 0 || presetRun.exitCode != 0 || fileRun.exitCode != 0)
            fault << " run failed: " << exportRun.err << presetRun.err << fileRun.err;
        if (contains(fileRun.err, "Settings")) fault << " loading the export reports: " << fileRun.err;
        const Bytes fromPreset = readFile("presets-export-p" + tag + ".wav");
        if (fromPreset.empty() || fromPreset != readFile("presets-export-s" + tag + ".wav"))
            fault << " the exported file sounds different";
        failures[i] = fault.str();
    });
    for (size_t i = 0; i < failures.size(); ++i) EXPECT_EQ(failures[i], "") << requests[i];
}

TEST(ProgramPresets, QuietLoadPrintsNoAnnouncement)
{
    const RunResult run = velorin({"-q", "-p", "All/Speech Clear", "-x", "preset-quiet.vnx"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("using "), std::string::npos) << run.err;
    EXPECT_EQ(valueOf(readText("preset-quiet.vnx"), "Multiband Compressor 3", "Number of bands"), "3");
}

}  // namespace velorin
