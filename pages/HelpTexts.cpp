#include "pages/HelpTexts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace velorin {

const char* helpTexts[ID_IDCOUNT];

namespace {

#define VELORIN_HELP(ids, text) {ids, text},
constexpr HelpEntry kHelpEntries[] = {
#include "pages/HelpTextData.inc"
};
#undef VELORIN_HELP

bool built = false;
int resolvedCount = 0;

// Calls visit(name) for each blank-separated id name of an entry.
template <class Visit>
void forEachIdName(const HelpEntry& entry, Visit visit)
{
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

// Number of id names the data lists (blank-separated names of all entries).
constexpr int countListedNames()
{
    int count = 0;
    for (const HelpEntry& entry : kHelpEntries) {
        bool inName = false;
        for (const char* p = entry.ids; *p; ++p) {
            const bool blank = *p == ' ';
            if (!blank && !inName) ++count;
            inName = !blank;
        }
    }
    return count;
}

constexpr int kListedNames = countListedNames();
// Open addressing over the listed names: a power of two at least twice their
// number; a slot holds a name's position + 1, 0 when empty.
constexpr int kSlots = 4096;
static_assert(kListedNames * 2 <= kSlots, "the name index needs more slots");

struct NamedText {
    std::string_view name;
    const char* text;
};

// Built once by initHelpTexts; flat arrays keep start-up cheap.
NamedText namedTexts[kListedNames];
uint16_t nameSlots[kSlots];

uint32_t nameHash(std::string_view name)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    return h;
}

void buildNameIndex()
{
    int count = 0;
    for (const HelpEntry& entry : kHelpEntries) {
        forEachIdName(entry, [&](std::string_view name) {
            namedTexts[count] = {name, entry.text};
            uint32_t slot = nameHash(name) & (kSlots - 1);
            while (nameSlots[slot] != 0) slot = (slot + 1) & (kSlots - 1);
            nameSlots[slot] = static_cast<uint16_t>(++count);
        });
    }
}

const char* findListedText(std::string_view name)
{
    for (uint32_t slot = nameHash(name) & (kSlots - 1); nameSlots[slot] != 0;
         slot = (slot + 1) & (kSlots - 1)) {
        const NamedText& named = namedTexts[nameSlots[slot] - 1];
        if (named.name == name) return named.text;
    }
    return nullptr;
}

}  // namespace

void initHelpTexts()
{
    if (built) return;
    built = true;
    for (const char*& text : helpTexts) text = "";
    buildNameIndex();
    resolvedCount = 0;
    for (int id = 0; id < ID_IDCOUNT; ++id) {
        const char* text = findListedText(parameterIdName(id));
        if (text == nullptr) continue;
        helpTexts[id] = text;
        ++resolvedCount;
    }
}

const char* helpText(int id)
{
    if (id < 0 || id >= ID_IDCOUNT) return "";
    const char* text = helpTexts[id];
    return text != nullptr ? text : "";
}

bool hasHelp(int id)
{
    return id >= 1 && id < ID_IDCOUNT && helpText(id)[0] != '\0';
}

int helpEntryCount()
{
    return static_cast<int>(std::size(kHelpEntries));
}

const HelpEntry& helpEntry(int index)
{
    return kHelpEntries[index];
}

const char* helpTextForName(std::string_view idName)
{
    for (const HelpEntry& entry : kHelpEntries) {
        bool found = false;
        forEachIdName(entry, [&](std::string_view name) { found = found || name == idName; });
        if (found) return entry.text;
    }
    return "";
}

int listedHelpIdCount()
{
    return kListedNames;
}

int resolvedHelpIdCount()
{
    return resolvedCount;
}

}  // namespace velorin
