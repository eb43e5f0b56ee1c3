#include "settings/SettingsWriter.h"

#include "settings/AtomicFileSave.h"

namespace velorin {

namespace {

// Appends s with CR and LF turned into blanks.
void appendOneLine(std::string& text, const std::string& s)
{
    size_t start = text.size();
    text += s;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] == '\n' || text[i] == '\r') text[i] = ' ';
}

}  // namespace

void formatSettingsText(const SettingsTree& tree, std::string& text)
{
    text.clear();
    size_t size = 0;
    for (const auto& [name, section] : tree.sections()) {
        size += name.size() + 3;
        for (const auto& [key, value] : section) size += key.size() + value.size() + 2;
    }
    text.reserve(size);
    for (const auto& [name, section] : tree.sections()) {
        text += '[';
        appendOneLine(text, name);
        text += "]\n";
        for (const auto& [key, value] : section) {
            appendOneLine(text, key);
            text += '=';
            appendOneLine(text, value);
            text += '\n';
        }
    }
}

bool writeSettingsFile(const char* path, const SettingsTree& tree)
{
    std::string text;
    formatSettingsText(tree, text);
    return saveFileAtomically(path, text);
}

}  // namespace velorin
