// Choosing presets on the command line by category and name ("-p
// <category>/<name>"): both may be abbreviated; an exact name wins over a
// case-insensitive part of a name. Incomplete requests list categories or
// presets instead.
#pragma once

#include <cstdint>
#include <cstdio>

namespace velorin {

class PresetLibrary;
class SublevelTree;

constexpr int kPresetCategoryCount = 5;
constexpr int kMaxPresetRequests = 32;

// "All", "BIMP", "Repair", "Processing", "Broadcasting"; "Unknown category"
// for any other number.
const char* presetCategoryName(int category);
// The root page of a category: 10178, 11295, 10177, 10707, 14604; -1 for
// any other number.
int presetCategorySublevel(int category);

// Whether pattern occurs in text, the letters a to z compared as A to Z (no
// other character is folded). An empty pattern occurs in every text.
bool containsIgnoreCase(const char* text, const char* pattern);

// One preset to load, in command-line order.
struct PresetRequest {
    static constexpr int kPathSize = 256;  // 255 characters
    int16_t category = 0;
    uint8_t kind = 0;  // the entry's kind byte, given to the settings reader
    char path[kPathSize] = {};
};

struct PresetRequestList {
    PresetRequest requests[kMaxPresetRequests];
    int count = 0;
};

// Resolves one -p option. option is the option as typed ("-p" or
// "--preset"), value its argument or null when it has none, banner the
// program's banner line (without line end). Listings and errors are printed
// to out. True when the value named presets, which were appended to
// requests; false when the program is to end with exit code 1 (a listing, no
// match, an ambiguous match, more than 32 requests, or a library that stayed
// busy). Built-in and user presets are selectable. The sublevel tree's view 0 is
// used to evaluate the presets.
bool resolvePresetOption(const char* option, const char* value, PresetLibrary& library, SublevelTree& tree,
                         PresetRequestList& requests, const char* banner, std::FILE* out = stderr);

}  // namespace velorin
