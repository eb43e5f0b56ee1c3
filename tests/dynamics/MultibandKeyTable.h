// A table of per-band keys of a multiband section, each run through the
// program on 5 s of music: the key written for bands 1 to 5 at another value
// must change the output bytes, and written at its exported default it must
// give the bytes of the run without it (so it is the key, not the writing of
// a line, that moves the audio). Runs go side by side, each file once.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/DriverTestSupport.h"

namespace velorin::multiband_key_table {

using namespace driver_test;

struct KeyRow {
    const char* key;           // without " band N" (or with '#' where the band number goes)
    const char* value;         // the value that must move the output
    const char* defaultValue;  // the exported default: must leave the bytes (null: not checked)
    std::string extra = "";    // further lines of the section the key needs to act
    bool single = false;       // a key of the whole section, not of each band
};

// "name band N" for bands 1 to `bands`, or name with each '#' replaced.
inline std::string bandLines(const std::string& key, const std::string& value, int bands = 5)
{
    std::string s;
    for (int b = 1; b <= bands; ++b) {
        std::string name = key;
        if (name.find('#') == std::string::npos) {
            name += " band " + std::to_string(b);
        } else {
            for (size_t p; (p = name.find('#')) != std::string::npos;) name.replace(p, 1, std::to_string(b));
        }
        s += name + "=" + value + "\n";
    }
    return s;
}

// The output of one settings text on five seconds of music; each text runs
// once. A key the program does not take, or takes at another value, is a
// fault of the table.
inline const Bytes& outputOf(const std::string& settings)
{
    static SettingsRuns runs("mb-keys-");
    static std::once_flag input;
    std::call_once(input, [] {
        if (!fileExists("mb-keys-in.wav")) writeFloatMusicExcerpt("mb-keys-in.wav", 5 * 44100);
    });
    return runs.output(settings, "mb-keys-in.wav");
}

// The lines of a row's key at a value.
inline std::string keyLines(const KeyRow& row, const char* value, int bands)
{
    return row.single ? std::string(row.key) + "=" + value + "\n" : bandLines(row.key, value, bands);
}

// Every row of the table against the section text `base`.
inline void expectEachKeyMoves(const std::string& base, const std::vector<KeyRow>& rows, int bands = 5)
{
    // Start every run first, at most a few at a time, then compare.
    std::vector<std::string> texts;
    for (const KeyRow& row : rows) {
        texts.push_back(base + row.extra);
        texts.push_back(base + row.extra + keyLines(row, row.value, bands));
        if (row.defaultValue) texts.push_back(base + row.extra + keyLines(row, row.defaultValue, bands));
    }
    runSideBySide(texts.size(), [&texts](size_t k) { outputOf(texts[k]); });
    for (const KeyRow& row : rows) {
        const Bytes& without = outputOf(base + row.extra);
        const Bytes& with = outputOf(base + row.extra + keyLines(row, row.value, bands));
        ASSERT_GT(without.size(), 44u + 8u * 44100u) << row.key;
        EXPECT_TRUE(with != without) << row.key << "=" << row.value << " changes no output sample";
        if (row.defaultValue) {
            EXPECT_TRUE(outputOf(base + row.extra + keyLines(row, row.defaultValue, bands)) == without)
                << row.key << " at its default " << row.defaultValue << " changes the output";
        }
    }
}

}  // namespace velorin::multiband_key_table
