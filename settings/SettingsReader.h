// Reading settings and preset texts into a SettingsTree.
//
// Text form: a section line "[name]" opens a section; each following line
// "key=value" (split at the first '=', nothing trimmed) sets a key of that
// section. Lines end in LF, CR LF or a lone CR. A later line for the same key
// replaces the earlier value.
//
// Lines that cannot be used are skipped and counted: blank lines (not
// counted), lines without '=', keys before the first section or after a
// malformed section line, section lines without the closing ']' (the keys
// that follow them are skipped too, up to the next good section line), and
// lines holding NUL bytes (a section line with one counts as malformed). A
// text that is not empty but yields no section at all (binary junk, a file of
// another kind) is a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/SettingsTree.h"

namespace velorin {

// The kind byte given with a settings path: where the text comes from.
enum SettingsTextKind : uint8_t {
    kSettingsTextFile = 0,     // a file on disk
    kSettingsTextBuiltIn = 1,  // a text built into the program (any non-zero byte)
};

// Settings and preset files larger than this are refused without being
// read: a whole settings file is far below it, and a text this size already
// takes a few hundred MB as a tree.
constexpr size_t kMaxSettingsFileSize = 8u * 1024u * 1024u;

// What a parse found.
struct SettingsReadReport {
    size_t lines = 0;         // lines in the text
    size_t skippedLines = 0;  // non-blank lines that were not used
    size_t sections = 0;      // good section lines
    size_t values = 0;        // key lines stored
};

// Parses text into tree (the tree is emptied first). False, with the tree
// emptied, when the text holds no section although it is not blank. With
// onlySection, only that section is kept; the result and the report's lines,
// sections and skipped lines are those of the whole text's parse (values
// counts the key lines kept).
bool parseSettingsText(std::string_view text, SettingsTree& tree, SettingsReadReport* report = nullptr,
                       std::string_view onlySection = {});

// Looks a built-in settings text up by name; true and the text when found.
// The text must stay valid for the life of the program.
using BuiltInSettingsLookup = bool (*)(const char* name, std::string_view* text);
// Installs the lookup that kSettingsTextBuiltIn reads through (null removes it).
void setBuiltInSettingsLookup(BuiltInSettingsLookup lookup);

// Reads a settings text into tree (emptied first). kind 0 reads the file at
// path; any other kind reads the built-in text of that name through the
// installed lookup. False, with a message on standard error and the tree
// empty, when the text cannot be found, opened, read (size above
// kMaxSettingsFileSize included) or parsed. With onlySection, only that
// section is kept; the result and the messages are those of the whole text.
bool readSettingsFile(uint8_t kind, const char* path, SettingsTree& tree,
                      SettingsReadReport* report = nullptr, std::string_view onlySection = {});

// Reads the file at path only as far as the end of its first section named
// section and keeps only that section (what a preset scan needs of the
// header). A file without that section gives an empty tree. The size limit,
// noFollow and the messages (starting with what) are readTextFile's; false
// as well, with "<what> <path> holds no settings.", for a text without any
// section.
bool readSettingsSection(const char* path, std::string_view section, bool noFollow, const char* what,
                         SettingsTree& tree);

// readSettingsFile for a file on disk.
bool readSettingsFileSimple(const char* path, SettingsTree& tree);

}  // namespace velorin
