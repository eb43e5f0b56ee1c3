// One preset of the preset library: a built-in (factory) preset or a user
// preset file, with what its "[Preset info]" section tells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velorin {

class PresetLibrary;
class SettingsTree;

// The header section of every settings and preset text, and its keys.
constexpr const char* kPresetInfoSection = "Preset info";
constexpr const char* kPresetInfoName = "Name";
constexpr const char* kPresetInfoAuthor = "Author";
constexpr const char* kPresetInfoDate = "Date";
constexpr const char* kPresetInfoDescription = "Description";
constexpr const char* kPresetInfoFormat = "Format";
constexpr const char* kPresetInfoSoftwareVersion = "Software version";
constexpr const char* kPresetInfoSoftwareName = "Software name";
constexpr const char* kPresetInfoSoftwareClass = "Software class";

constexpr const char* kDefaultPresetName = "New preset";
constexpr const char* kUnknownPresetAuthor = "Unknown author";

// What the "[Preset info]" section of a preset tells.
struct PresetInfo {
    static constexpr size_t kNameSize = 65;          // 64 characters
    static constexpr size_t kAuthorSize = 65;        // 64 characters
    static constexpr size_t kDescriptionSize = 385;  // 384 characters
    static constexpr size_t kFieldSize = 65;         // 64 characters

    char name[kNameSize] = {};
    char author[kAuthorSize] = {};
    int64_t date = 0;  // seconds since 1970 (UTC), 0 when unknown
    char description[kDescriptionSize] = {};
    char format[kFieldSize] = {};
    char softwareVersion[kFieldSize] = {};
    char softwareName[kFieldSize] = {};
    char softwareClass[kFieldSize] = {};

    // The settings groups of the preset's lines "Contains <group> settings=1"
    // ("other <group>" for the own settings of a group page that also has
    // sub-groups). A preset without any such line (an older preset or a whole
    // settings file) has contentsListed false and counts as holding every group.
    std::vector<std::string> groups;
    bool contentsListed = false;

    // Whether the preset holds the group (other: the group page's own settings).
    bool containsGroup(std::string_view group, bool other) const;
};

// The settings key that records whether a preset holds a group:
// "Contains <group> settings", or "Contains other <group> settings".
std::string presetContentsKey(std::string_view group, bool other);

// Fills info from the tree's "[Preset info]" section: "Name" (else the file
// name of path without folder and extension, else "New preset"), "Author"
// (else "Unknown author"), "Date", "Description", the format and software
// texts and the contents lines. Texts are cut to their fields.
void readPresetInfo(const char* path, const SettingsTree& tree, PresetInfo& info);

// Writes the header of a new preset into the tree's "[Preset info]": "Name",
// "Author", "Date" (decimal seconds) and "Description".
void writePresetInfo(SettingsTree& tree, const PresetInfo& info);

// The part of a path after its last '/' or '\' (the whole path without one).
const char* presetFileName(const char* path);

// The name hash of a preset: h = h * 37 + c (c as a signed byte) over the
// characters after the last '/' or '\' of path, kept to 24 bits.
int32_t presetNameHash(std::string_view path);

class PresetEntry {
public:
    static constexpr size_t kPathSize = 385;  // 384 characters
    static constexpr size_t kNumberTextSize = 12;
    static constexpr size_t kDateTextSize = 32;
    static constexpr uint8_t kBuiltIn = 1;

    // value: the factory index of a built-in preset, -1 otherwise; id: 0 for
    // a library entry, 1 for the library's new-entry record.
    PresetEntry(int32_t value, int32_t id);

    bool isBuiltIn() const { return (flags & kBuiltIn) != 0; }
    // The kind byte given to the settings reader: 0 for a file, 1 built in.
    uint8_t kind() const { return isBuiltIn() ? 1 : 0; }
    // The name shown in lists.
    const char* displayName() const { return info.name; }
    // The path after its last separator; a built-in preset's whole name.
    const char* fileName() const { return presetFileName(path); }

    // Stores the path (cut to 384 characters) and its name hash; false when
    // the path did not fit.
    bool setPath(std::string_view text);
    // Stores the time and its two texts ("YYYY-MM-DD" and "HH:MM:SS", UTC;
    // both empty for time 0).
    void setDate(int64_t time);
    // Stores the recent-use number and its decimal text (-1: not recently used).
    void setNumber(int32_t value);

    // Rewrites the "[Preset info]" name, author and description of the
    // entry's file from the entry, then rescans the library (which keeps this
    // entry while its file stays a readable preset). False for a built-in
    // preset, a file outside the library's folder, or a failed read or write.
    bool saveInfo(PresetLibrary& library);

    // ---- fields ----
    uint8_t flags = 0;
    int32_t value;
    int32_t id;
    char path[kPathSize] = {};
    int32_t nameHash = 0;
    PresetInfo info;
    char dateText[kDateTextSize] = {};
    char timeText[kDateTextSize] = {};
    int32_t number = -1;
    char numberText[kNumberTextSize] = "-1";
};

// Reads the header of a preset into entry.info (and its date texts): kind 0
// reads the file at entry.path, any other kind the built-in text named by
// entry.path through the installed built-in lookup. A file that is a
// symbolic link, not a regular file, too large or holds no settings is
// refused. False, with a message on standard error naming the preset, when
// it cannot be read.
bool loadPresetInfo(uint8_t kind, PresetEntry& entry);

// Makes the path of a new user preset: folder + author + "_-_" + name +
// "_-_YYYY-MM-DD_HH-MM-SS" (UTC of date, or of the current time for 0) +
// ".vnx"; without an author the author part and its "_-_" are left out.
// Author and name are filtered so that the result names a file directly in
// folder (path separators, control and reserved characters become '_'), and
// are shortened so that the part before the extension holds at most 377
// characters and the file name fits a file system's 255 bytes. When a file of that name exists already, "_2",
// "_3", ... is added before the extension, so that no preset is overwritten. False when the folder leaves no
// room or no free name was found.
bool makeDatedPresetPath(char* out, size_t capacity, const char* folder, const char* author, const char* name,
                         int64_t date);

}  // namespace velorin
