#include "settings/PresetEntry.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/stat.h>

#include "settings/AtomicFileSave.h"
#include "settings/BoundedText.h"
#include "settings/FileText.h"
#include "settings/PresetLibrary.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsTree.h"
#include "settings/SettingsWriter.h"

namespace velorin {

namespace {

constexpr std::string_view kContainsPrefix = "Contains ";
constexpr std::string_view kContainsSuffix = " settings";
constexpr std::string_view kOtherPrefix = "other ";
constexpr const char* kDateSeparator = "_-_";
constexpr size_t kDatedStemLimit = 377;
constexpr int kMaxNameSuffix = 99;
// File systems take file names of at most 255 bytes: room for ".vnx" and a
// suffix up to "_99".
constexpr size_t kFileNameStemLimit = 255 - 4 - 3;

const std::string* infoValue(const SettingsTree::Section* section, const char* key)
{
    if (!section) return nullptr;
    auto it = section->find(std::string_view(key));
    return it != section->end() ? &it->second : nullptr;
}

// The group of a contents key ("Contains <group> settings"), or empty.
std::string_view contentsGroup(std::string_view key)
{
    if (key.size() <= kContainsPrefix.size() + kContainsSuffix.size()) return {};
    if (key.substr(0, kContainsPrefix.size()) != kContainsPrefix) return {};
    if (key.substr(key.size() - kContainsSuffix.size()) != kContainsSuffix) return {};
    return key.substr(kContainsPrefix.size(), key.size() - kContainsPrefix.size() - kContainsSuffix.size());
}

// A contents value holds the group when it is a non-zero number.
bool contentsValueSet(const std::string& value)
{
    char* end = nullptr;
    long v = std::strtol(value.c_str(), &end, 10);
    return end != value.c_str() && v != 0;
}

bool readPresetTree(const char* path, SettingsTree& tree)
{
    std::string text;
    if (!readTextFile(path, kMaxSettingsFileSize, true, "Preset", text)) return false;
    if (!parseSettingsText(text, tree)) {
        fprintf(stderr, "Preset %s holds no settings.\n", path);
        return false;
    }
    return true;
}

bool utcTime(int64_t time, struct tm& out)
{
    time_t t = static_cast<time_t>(time);
    return gmtime_r(&t, &out) != nullptr;
}

// Appends text with every character that could leave the folder, end the
// name or disturb a listing replaced by '_'.
void appendFiltered(std::string& out, std::string_view text)
{
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        bool bad = u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
        out += bad ? '_' : c;
    }
}

}  // namespace

bool PresetInfo::containsGroup(std::string_view group, bool other) const
{
    if (!contentsListed) return true;
    for (const std::string& g : groups) {
        if (other) {
            if (g.size() == kOtherPrefix.size() + group.size() &&
                std::string_view(g).substr(0, kOtherPrefix.size()) == kOtherPrefix &&
                std::string_view(g).substr(kOtherPrefix.size()) == group)
                return true;
        } else if (g == group) {
            return true;
        }
    }
    return false;
}

std::string presetContentsKey(std::string_view group, bool other)
{
    std::string key(kContainsPrefix);
    if (other) key += kOtherPrefix;
    key += group;
    key += kContainsSuffix;
    return key;
}

void readPresetInfo(const char* path, const SettingsTree& tree, PresetInfo& info)
{
    info = PresetInfo();
    const SettingsTree::Section* section = tree.findSection(kPresetInfoSection);

    if (const std::string* v = infoValue(section, kPresetInfoName); v && !v->empty()) {
        copyBounded(info.name, sizeof info.name, *v);
    } else {
        std::string_view file = presetFileName(path ? path : "");
        size_t dot = file.rfind('.');
        if (dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
        copyBounded(info.name, sizeof info.name, file.empty() ? std::string_view(kDefaultPresetName) : file);
    }
    const std::string* author = infoValue(section, kPresetInfoAuthor);
    copyBounded(info.author, sizeof info.author,
                author && !author->empty() ? std::string_view(*author)
                                           : std::string_view(kUnknownPresetAuthor));
    if (const std::string* v = infoValue(section, kPresetInfoDate))
        info.date = std::strtoll(v->c_str(), nullptr, 10);
    if (const std::string* v = infoValue(section, kPresetInfoDescription))
        copyBounded(info.description, sizeof info.description, *v);
    if (const std::string* v = infoValue(section, kPresetInfoFormat))
        copyBounded(info.format, sizeof info.format, *v);
    if (const std::string* v = infoValue(section, kPresetInfoSoftwareVersion))
        copyBounded(info.softwareVersion, sizeof info.softwareVersion, *v);
    if (const std::string* v = infoValue(section, kPresetInfoSoftwareName))
        copyBounded(info.softwareName, sizeof info.softwareName, *v);
    if (const std::string* v = infoValue(section, kPresetInfoSoftwareClass))
        copyBounded(info.softwareClass, sizeof info.softwareClass, *v);

    if (section) {
        for (const auto& [key, value] : *section) {
            std::string_view group = contentsGroup(key);
            if (group.empty()) continue;
            info.contentsListed = true;
            if (contentsValueSet(value)) info.groups.emplace_back(group);
        }
    }
}

void writePresetInfo(SettingsTree& tree, const PresetInfo& info)
{
    tree.setValue(kPresetInfoSection, kPresetInfoName, info.name);
    tree.setValue(kPresetInfoSection, kPresetInfoAuthor, info.author);
    tree.setValue(kPresetInfoSection, kPresetInfoDate, std::to_string(static_cast<long long>(info.date)));
    tree.setValue(kPresetInfoSection, kPresetInfoDescription, info.description);
}

const char* presetFileName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

int32_t presetNameHash(std::string_view path)
{
    size_t start = path.find_last_of("/\\");
    start = start == std::string_view::npos ? 0 : start + 1;
    uint32_t h = 0;
    for (size_t i = start; i < path.size(); ++i)
        h = h * 37u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(path[i])));
    return static_cast<int32_t>(h & 0xFFFFFFu);
}

// ---- PresetEntry ----

PresetEntry::PresetEntry(int32_t value_, int32_t id_) : value(value_), id(id_)
{}

bool PresetEntry::setPath(std::string_view text)
{
    bool fits = copyBounded(path, sizeof path, text);
    nameHash = presetNameHash(path);
    return fits;
}

void PresetEntry::setDate(int64_t time)
{
    info.date = time;
    dateText[0] = 0;
    timeText[0] = 0;
    struct tm t;
    if (time == 0 || !utcTime(time, t)) return;
    snprintf(dateText, sizeof dateText, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    snprintf(timeText, sizeof timeText, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
}

void PresetEntry::setNumber(int32_t n)
{
    number = n;
    snprintf(numberText, sizeof numberText, "%" PRId32, n);
}

bool PresetEntry::saveInfo(PresetLibrary& library)
{
    if (isBuiltIn() || !library.isUserPresetPath(path)) {
        fprintf(stderr, "Preset %s is not a user preset; its information is not changed.\n", path);
        return false;
    }
    // The path is copied: the rescan below may replace this entry.
    std::string file = path;
    SettingsTree tree;
    if (!readPresetTree(file.c_str(), tree)) return false;
    tree.setValue(kPresetInfoSection, kPresetInfoName, info.name);
    tree.setValue(kPresetInfoSection, kPresetInfoAuthor, info.author);
    tree.setValue(kPresetInfoSection, kPresetInfoDescription, info.description);
    bool saved = writeSettingsFile(file.c_str(), tree);
    library.rescan(nullptr);
    return saved;
}

bool loadPresetInfo(uint8_t kind, PresetEntry& entry)
{
    SettingsTree tree;
    bool ok;
    if (kind != kSettingsTextFile)
        ok = readSettingsFile(kind, entry.path, tree, nullptr, kPresetInfoSection);
    else
        ok = readSettingsSection(entry.path, kPresetInfoSection, true, "Preset", tree);
    if (!ok) return false;
    readPresetInfo(entry.path, tree, entry.info);
    entry.setDate(entry.info.date);
    return true;
}

bool makeDatedPresetPath(char* out, size_t capacity, const char* folder, const char* author, const char* name,
                         int64_t date)
{
    if (!out || capacity == 0) return false;
    out[0] = 0;
    if (date == 0) date = static_cast<int64_t>(std::time(nullptr));
    struct tm t;
    if (!utcTime(date, t)) return false;
    char stamp[48];
    snprintf(stamp, sizeof stamp, "_-_%04d-%02d-%02d_%02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);

    std::string folderText = folder ? folder : "";
    std::string authorPart;
    if (author && *author) {
        appendFiltered(authorPart, author);
        authorPart += kDateSeparator;
    }
    std::string namePart;
    appendFiltered(namePart, name ? name : "");

    // Shorten the name, then the author, so that the stem keeps its stamp.
    const size_t stampLength = std::strlen(stamp);
    if (folderText.size() + stampLength > kDatedStemLimit) return false;
    size_t room = std::min(kDatedStemLimit - folderText.size(), kFileNameStemLimit) - stampLength;
    if (authorPart.size() + namePart.size() > room) {
        size_t nameRoom = room > authorPart.size() ? room - authorPart.size() : 0;
        namePart.resize(utf8FitLength(namePart, nameRoom));
        if (authorPart.size() + namePart.size() > room)
            authorPart.resize(utf8FitLength(authorPart, room - namePart.size()));
    }
    const std::string stem = folderText + authorPart + namePart + stamp;

    for (int n = 1; n <= kMaxNameSuffix; ++n) {
        std::string candidate = stem;
        if (n > 1) candidate += "_" + std::to_string(n);
        candidate += ".vnx";
        if (candidate.size() >= capacity) return false;
        struct stat st;
        if (lstat(candidate.c_str(), &st) != 0 && errno == ENOENT) {
            std::memcpy(out, candidate.c_str(), candidate.size() + 1);
            return true;
        }
    }
    fprintf(stderr, "No free preset file name for %s.\n", stem.c_str());
    return false;
}

}  // namespace velorin
