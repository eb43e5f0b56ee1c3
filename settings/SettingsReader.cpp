#include "settings/SettingsReader.h"

#include <cstdio>
#include <string>

#include "settings/FileText.h"

namespace velorin {

namespace {

BuiltInSettingsLookup builtInLookup = nullptr;

// The next line of text from pos: its text, and pos moved past its end (LF,
// CR LF or a lone CR). complete is false when the text ends without a line
// end (the line may go on in text that is not read yet).
std::string_view nextLine(std::string_view text, size_t& pos, bool* complete = nullptr)
{
    size_t end = pos;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    std::string_view line = text.substr(pos, end - pos);
    if (complete) *complete = end < text.size();
    if (end < text.size()) {
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        ++end;
    }
    pos = end;
    return line;
}

// The name of a good section line "[name]", or false.
bool sectionName(std::string_view line, std::string_view& name)
{
    if (line.empty() || line.front() != '[' || line.find('\0') != std::string_view::npos) return false;
    size_t close = line.rfind(']');
    if (close == std::string_view::npos) return false;
    name = line.substr(1, close - 1);
    return true;
}

// The UTF-8 byte order mark some editors put at the start of a text file:
// no part of its first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool startsWithByteOrderMark(std::string_view text)
{
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark;
}

bool isBlank(std::string_view line)
{
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

}  // namespace

bool parseSettingsText(std::string_view text, SettingsTree& tree, SettingsReadReport* report,
                       std::string_view onlySection)
{
    tree.eraseNodes();
    SettingsReadReport r;
    SettingsTree::Section* current = nullptr;
    bool placed = false;  // the keys that follow have a good section line
    bool anyContent = false;
    size_t pos = startsWithByteOrderMark(text) ? kByteOrderMark.size() : 0;
    while (pos < text.size()) {
        std::string_view line = nextLine(text, pos);
        ++r.lines;

        if (isBlank(line)) continue;
        anyContent = true;
        if (line.find('\0') != std::string_view::npos) {
            if (line.front() == '[') {
                current = nullptr;
                placed = false;
            }
            ++r.skippedLines;
            continue;
        }
        if (line.front() == '[') {
            std::string_view name;
            if (!sectionName(line, name)) {
                // Unterminated: what follows cannot be placed safely.
                current = nullptr;
                placed = false;
                ++r.skippedLines;
                continue;
            }
            placed = true;
            current = onlySection.empty() || name == onlySection ? &tree.createSectionNode(name) : nullptr;
            ++r.sections;
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos || !placed) {
            ++r.skippedLines;
            continue;
        }
        if (!current) continue;  // a line of a section that is not kept
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        auto it = current->find(key);
        if (it == current->end())
            current->emplace(std::string(key), std::string(value));
        else
            it->second.assign(value);
        ++r.values;
    }
    if (report) *report = r;
    if (anyContent && r.sections == 0) {
        tree.eraseNodes();
        return false;
    }
    return true;
}

void setBuiltInSettingsLookup(BuiltInSettingsLookup lookup)
{
    builtInLookup = lookup;
}

bool readSettingsFile(uint8_t kind, const char* path, SettingsTree& tree, SettingsReadReport* report,
                      std::string_view onlySection)
{
    tree.eraseNodes();
    if (report) *report = SettingsReadReport();
    if (!path || !*path) {
        fprintf(stderr, "Settings file name is empty.\n");
        return false;
    }
    bool ok;
    SettingsReadReport r;
    if (kind != kSettingsTextFile) {
        std::string_view text;
        if (!builtInLookup || !builtInLookup(path, &text)) {
            fprintf(stderr, "Built-in settings %s not found.\n", path);
            return false;
        }
        ok = parseSettingsText(text, tree, &r, onlySection);
    } else {
        std::string text;
        if (!readTextFile(path, kMaxSettingsFileSize, false, "Settings file", text)) return false;
        ok = parseSettingsText(text, tree, &r, onlySection);
    }
    if (report) *report = r;
    if (!ok) {
        fprintf(stderr, "Settings file %s holds no settings section.\n", path);
        return false;
    }
    if (r.skippedLines)
        fprintf(stderr, "Settings file %s: %zu unreadable line%s skipped.\n", path, r.skippedLines,
                r.skippedLines == 1 ? "" : "s");
    return true;
}

bool readSettingsSection(const char* path, std::string_view section, bool noFollow, const char* what,
                         SettingsTree& tree)
{
    tree.eraseNodes();
    // Complete lines are looked at as they arrive; reading stops at the
    // first section line after the wanted section.
    size_t scanned = 0;
    bool inside = false;
    size_t end = std::string_view::npos;
    auto enough = [&](std::string_view text) {
        if (scanned == 0) {
            // A byte order mark is skipped once it is whole (or the text
            // cannot start with one).
            if (text.size() < kByteOrderMark.size() && kByteOrderMark.substr(0, text.size()) == text)
                return false;
            if (startsWithByteOrderMark(text)) scanned = kByteOrderMark.size();
        }
        while (scanned < text.size()) {
            size_t pos = scanned;
            bool complete = false;
            std::string_view line = nextLine(text, pos, &complete);
            if (!complete) return false;
            std::string_view name;
            if (sectionName(line, name)) {
                if (inside) {
                    end = scanned;
                    return true;
                }
                inside = name == section;
            }
            scanned = pos;
        }
        return false;
    };
    std::string text;
    if (!readTextFile(path, kMaxSettingsFileSize, noFollow, what, text, enough)) return false;
    if (end != std::string_view::npos) text.resize(end);
    if (!parseSettingsText(text, tree, nullptr, section)) {
        fprintf(stderr, "%s %s holds no settings.\n", what, path);
        return false;
    }
    return true;
}

bool readSettingsFileSimple(const char* path, SettingsTree& tree)
{
    return readSettingsFile(kSettingsTextFile, path, tree);
}

}  // namespace velorin
