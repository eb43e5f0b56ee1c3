#include "pages/HelpTexts.h"

#include <cstring>
#include <algorithm>
#include <iterator>
#include <string_view>
#include <unordered_map>

namespace velorin {

const char* helpTexts[ID_IDCOUNT];

namespace {

#define VELORIN_HELP(ids, text) {ids, text},
constexpr HelpEntry kHelpEntries[] = {
#include "pages/HelpTextData.inc"
};
#undef VELORIN_HELP

bool built = false;
int listedCount = 0;
int resolvedCount = 0;

// Calls visit(name) for each blank-separated id name of an entry.
template <class Visit>
void forEachIdName(const HelpEntry& entry, Visit visit) {
    std::string_view ids(entry.ids);
    while (!ids.empty()) {
        const size_t start = ids.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        ids.remove_prefix(start);
        const size_t end = std::min(ids.find(' '), ids.size());
        visit(ids.substr(0, end));
        ids.remove_prefix(end);
    }
}

using NameIndex = std::unordered_map<std::string_view, const char*>;

NameIndex buildNameIndex() {
    NameIndex index;
    index.reserve(2048);
    for (const HelpEntry& entry : kHelpEntries) {
        forEachIdName(entry, [&](std::string_view name) { index.emplace(name, entry.text); });
    }
    return index;
}

}  // namespace

void initHelpTexts() {
    if (built) return;
    built = true;
    for (const char*& text : helpTexts) text = "";
    const NameIndex index = buildNameIndex();
    listedCount = static_cast<int>(index.size());
    resolvedCount = 0;
    for (int id = 0; id < ID_IDCOUNT; ++id) {
        auto it = index.find(parameterIdName(id));
        if (it == index.end()) continue;
        helpTexts[id] = it->second;
        ++resolvedCount;
    }
}

const char* helpText(int id) {
    if (id < 0 || id >= ID_IDCOUNT) return "";
    const char* text = helpTexts[id];
    return text != nullptr ? text : "";
}

bool hasHelp(int id) { return id >= 1 && id < ID_IDCOUNT && helpText(id)[0] != '\0'; }

int helpEntryCount() { return static_cast<int>(std::size(kHelpEntries)); }

const HelpEntry& helpEntry(int index) { return kHelpEntries[index]; }

const char* helpTextForName(std::string_view idName) {
    for (const HelpEntry& entry : kHelpEntries) {
        bool found = false;
        forEachIdName(entry, [&](std::string_view name) { found = found || name == idName; });
        if (found) return entry.text;
    }
    return "";
}

int listedHelpIdCount() { return listedCount; }

int resolvedHelpIdCount() { return resolvedCount; }

}  // namespace velorin
