#include "settings/PresetSelection.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "settings/BoundedText.h"
#include "settings/PresetLibrary.h"
#include "settings/PrintableText.h"
#include "settings/SublevelTree.h"

namespace velorin {

namespace {

constexpr const char* kCategoryNames[kPresetCategoryCount] = {
    "All", "BIMP", "Repair", "Processing", "Broadcasting",
};
constexpr int kCategorySublevels[kPresetCategoryCount] = {10178, 11295, 10177, 10707, 14604};
constexpr size_t kMatchSize = 256;

std::string upperAscii(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

void printBanner(std::FILE* out, const char* banner)
{
    fprintf(out, "%s\n\n", banner ? banner : "");
}

void listCategories(std::FILE* out, const char* option, const char* banner)
{
    printBanner(out, banner);
    fprintf(out, "%s: No preset name specified, listing all preset categories.\n", option);
    fprintf(out, "\n");
    for (const char* name : kCategoryNames) fprintf(out, "Category: %s\n", name);
    fprintf(out, "\n");
    fprintf(out, "To select a preset, specify the category name and the preset name, separated\n");
    fprintf(out, "by a / . Preset names may be abbreviated, but must be unambiguous.\n");
    fprintf(out, "For example: -p process shows all processing presets.\n");
    fprintf(out, "             -p process/dense resolves to\n");
    fprintf(out, "                Processing/Adaptive Bass Monster Dense\n");
}

void libraryBusy(std::FILE* out)
{
    fprintf(out, "The preset library is busy. Aborting.\n");
}

}  // namespace

const char* presetCategoryName(int category)
{
    if (category < 0 || category >= kPresetCategoryCount) return "Unknown category";
    return kCategoryNames[category];
}

int presetCategorySublevel(int category)
{
    if (category < 0 || category >= kPresetCategoryCount) return -1;
    return kCategorySublevels[category];
}

bool containsIgnoreCase(const char* text, const char* pattern)
{
    return upperAscii(text).find(upperAscii(pattern)) != std::string::npos;
}

bool resolvePresetOption(const char* option, const char* value, PresetLibrary& library, SublevelTree& tree,
                         PresetRequestList& requests, const char* banner, std::FILE* out)
{
    if (!option) option = "-p";
    if (!value) {
        listCategories(out, option, banner);
        return false;
    }
    std::string categoryText = value;
    std::string name;
    if (size_t slash = categoryText.find('/'); slash != std::string::npos) {
        name = categoryText.substr(slash + 1);
        categoryText.resize(slash);
    }

    // No category before the "/": the categories are listed, as the
    // message says (and as -p without a value lists them).
    if (categoryText.empty()) {
        listCategories(out, option, banner);
        return false;
    }
    if (name.empty()) {
        printBanner(out, banner);
        fprintf(out, "Preset name not specified; listing all presets in category.\n");
    }

    char match[kMatchSize] = {};
    for (int category = 0; category < kPresetCategoryCount; ++category) {
        const char* categoryName = kCategoryNames[category];
        if (!containsIgnoreCase(categoryName, categoryText.c_str())) continue;
        if (!library.lock()) {
            libraryBusy(out);
            return false;
        }
        for (int round = 0; round < 2; ++round) {
            if (round == 1 && (match[0] || name.empty())) break;
            for (PresetEntry* entry : library.entries()) {
                // Built-in and user presets alike; only a record that is no
                // library entry (the new-entry record) is passed over.
                if (entry->id != 0) continue;
                enumeratePresetTree(tree, 0, *entry);
                if (category > 0) {
                    const SublevelNode* root = tree.findById(kCategorySublevels[category]);
                    if (!root || !root->mark) continue;
                }
                const char* display = entry->displayName();
                if (name.empty()) {
                    fprintf(out, "  %s/%s\n", categoryName, printableText(display, 512).c_str());
                    continue;
                }
                bool matches = round == 0 ? std::strcmp(display, name.c_str()) == 0
                                          : containsIgnoreCase(display, name.c_str());
                if (!matches) continue;
                if (match[0]) {
                    printBanner(out, banner);
                    fprintf(out,
                            "Preset name is ambiguous. Use -p without arguments to get a list of allowed "
                            "presets. Aborting.\n");
                    fprintf(out, "Match 1: %s\n", printableText(match, 512).c_str());
                    fprintf(out, "Match 2: %s/%s\n", categoryName, printableText(display, 512).c_str());
                    library.unlock();
                    return false;
                }
                snprintf(match, sizeof match, "%s/%s", categoryName, display);
                if (requests.count >= kMaxPresetRequests) {
                    fprintf(out, "Too many presets given, maximum is %d. Aborting.\n", kMaxPresetRequests);
                    library.unlock();
                    return false;
                }
                PresetRequest& request = requests.requests[requests.count++];
                request.category = static_cast<int16_t>(category);
                request.kind = entry->kind();
                copyBounded(request.path, sizeof request.path, entry->path);
            }
        }
        library.unlock();
    }
    if (name.empty()) return false;
    if (match[0]) return true;
    fprintf(out, "No preset found matching %s. Aborting.\n", printableText(name, 512).c_str());
    return false;
}

}  // namespace velorin
