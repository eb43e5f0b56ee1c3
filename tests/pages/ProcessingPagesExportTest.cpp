// The processing pages as a whole: which ids the builder makes, the section
// it leaves behind, and the names of the settings file the program writes
// (sections, per-band keys, the coupling matrix, the slopes), and a quiet
// run that prints nothing of the builder.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../app/DriverTestSupport.h"
#include "TreeTestSupport.h"

namespace velorin {

namespace {

using namespace driver_test;

// The keys of a settings text by section.
using KeysBySection = std::map<std::string, std::set<std::string>>;

KeysBySection keysOf(const std::string& text)
{
    KeysBySection keys;
    std::istringstream in(text);
    std::set<std::string>* section = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            section = &keys[line.substr(1, line.size() - 2)];
        else if (const size_t eq = line.find('='); section != nullptr && eq != std::string::npos)
            section->insert(line.substr(0, eq));
    }
    return keys;
}

// The file the program writes at start-up, once per test process.
const std::string& exportedSettings()
{
    static const std::string text = [] {
        unlink("procx-a.vnx");
        const RunResult r = velorin({"-x", "procx-a.vnx"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return readText("procx-a.vnx");
    }();
    return text;
}

const char* const kProcessingSections[] = {
    "Phase Rotator",          "Phase Equalizer",      "Output Filter",          "Equalizer",
    "Spectrum Correction",    "Natural Dynamics 2",   "Low Level Boost",        "Pre Compressor",
    "Multiband Compressor 3", "Multiband Compressor", "Multiband Compressor 5", "Stereo",
    "Stereo Delay",           "Stereo L-R Reverb",    "Channel Delay",
};

}  // namespace

TEST(ProcessingPagesIds, MadeAndNeverMadeIdsAndTheSectionLeftBehind)
{
    BuiltTree tree;
    for (int32_t id : {14110, 13567, 3849, 4524, 4803, 984, 1000, 4921}) EXPECT_GE(tree.indexOf(id), 0) << id;
    for (int32_t id : {4525, 4802, 983, 1001, 4820, 4922, 2990}) EXPECT_EQ(tree.indexOf(id), -1) << id;
    // The processing builder alone, on a tree of its own: it makes its
    // parameters and leaves the "Stereo" record current for the pages after
    // it.
    ParSet pages(&tree.model);
    LabelRecord section;
    makeLabelRecord(section, "Before", nullptr);
    uint32_t counter = 0;
    PageBuild build{pages, counter, section, tree.sources};
    buildProcessingPages(build);
    EXPECT_EQ(counter, 4173u);
    EXPECT_STREQ(section.name, "Stereo");
}

// A slider whose page starts it elsewhere than its field's factory value
// keeps that start through the program's first load walk: the compressor
// after the AGC starts at 100 % feedback.
TEST(ProcessingPagesExport, PageStartValuesSurviveTheFirstLoad)
{
    std::istringstream in(exportedSettings());
    bool inSection = false;
    std::string value;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[')
            inSection = line == "[Post Agc Compressor]";
        else if (inSection && line.rfind("Feedback=", 0) == 0)
            value = line.substr(9);
    }
    EXPECT_EQ(value, "1");
}

TEST(ProcessingPagesExport, SectionsAndNamesOfTheWrittenFileAndAQuietRun)
{
    const std::string& a = exportedSettings();
    ASSERT_FALSE(a.empty());
    const KeysBySection keys = keysOf(a);
    const auto hasKey = [&keys](const std::string& section, const std::string& key) {
        const auto it = keys.find(section);
        return it != keys.end() && it->second.count(key) != 0;
    };
    const auto present = [&keys](const std::string& section) { return keys.count(section) != 0; };
    for (const char* s : kProcessingSections) EXPECT_TRUE(present(s)) << s;
    // The sections the processing parameters are saved under: nineteen, all
    // of them written.
    BuiltTree tree;
    const int start = tree.indexOf(ID_OPEN_PHASE_EFFECTS);
    const int end = tree.indexOf(ID_SUBLEVEL_BASSEFFECTS) >= 0 ? tree.indexOf(ID_SUBLEVEL_BASSEFFECTS)
                                                               : tree.indexOf(ID_BEGIN_PROCESSING_END);
    ASSERT_GE(start, 0);
    std::set<std::string> saved;
    for (int i = start; i < end; ++i) {
        const Parameter* p = tree.parSet->creationOrder[static_cast<size_t>(i)];
        const char* name = p->settingsSectionName();
        if (p->isSaved() && name != nullptr && *name != 0) saved.insert(name);
    }
    EXPECT_EQ(saved.size(), 19u);
    for (const std::string& s : saved) EXPECT_TRUE(present(s)) << s;
    for (const char* s : {"Bandpass Filter", "AGC", "Multiband Compressor 1"}) EXPECT_FALSE(present(s)) << s;

    // The attack time under one key in four sections, per band in both
    // multiband compressors.
    int attackSections = 0;
    for (const std::string& s : saved)
        attackSections += hasKey(s, "Attack (time to drop 86%% in ms)") ? 1 : 0;
    EXPECT_EQ(attackSections, 4);
    for (const char* mb : {"Multiband Compressor 3", "Multiband Compressor 5"}) {
        SCOPED_TRACE(mb);
        for (int b = 1; b <= 9; ++b) {
            const std::string n = std::to_string(b);
            EXPECT_TRUE(hasKey(mb, "Attack (time to drop 86% in ms) band " + n)) << b;
        }
        EXPECT_FALSE(hasKey(mb, "Attack (time to drop 86% in ms) band 10"));
        // Left slopes of bands 2..9, right slopes of bands 1..8.
        for (int b = 1; b <= 9; ++b) {
            const std::string n = std::to_string(b);
            EXPECT_EQ(hasKey(mb, "Steepness left band " + n), b >= 2) << b;
            EXPECT_EQ(hasKey(mb, "Steepness right band " + n), b <= 8) << b;
        }
        int coupling = 0;
        for (int r = 1; r <= 9; ++r)
            for (int c = 1; c <= 9; ++c)
                coupling += hasKey(mb,
                                   "Band " + std::to_string(r) + " coupling to band " + std::to_string(c));
        EXPECT_EQ(coupling, 81);
    }
    for (int b = -1; b <= 8; ++b)
        EXPECT_TRUE(hasKey("Multiband Compressor", "Center frequency - Band " + std::to_string(b))) << b;
    EXPECT_FALSE(hasKey("Multiband Compressor", "Center frequency - Band 9"));
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(hasKey("Equalizer", "Parametric equalizer gain " + std::to_string(k))) << k;

    // A quiet run on a short file (in the same process: the program's first
    // run in a fresh home measures its FFT plans) prints nothing on standard
    // output, and no line of the builder (a short key alone on its line) on
    // standard error.
    const WaveParts w = makeWave(encodeSamples(testSignal(4410), 16, false), 16, false, false);
    writeFile("procx-in.wav", w.whole());
    const RunResult r = velorin({"-q", "procx-in.wav", "procx-out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        EXPECT_NE(line.find(' ', first), std::string::npos) << line;
    }
}

}  // namespace velorin
