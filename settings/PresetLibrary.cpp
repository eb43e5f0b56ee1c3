#include "settings/PresetLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "core/TimedLocks.h"
#include "settings/BoundedText.h"
#include "settings/FactoryPresets.h"
#include "settings/SettingsReader.h"

namespace velorin {

namespace {

// File names of user presets: ".vnx" and the second form ".vnq", in any
// letter case, after at least one character.
bool hasPresetExtension(std::string_view name)
{
    if (name.size() <= 4) return false;
    const char* ext = name.data() + name.size() - 4;
    return strncasecmp(ext, ".vnx", 4) == 0 || strncasecmp(ext, ".vnq", 4) == 0;
}

bool isDotName(std::string_view name)
{
    return name == "." || name == "..";
}

}  // namespace

PresetLibrary::PresetLibrary(Model* owner, const char* folder) : owner_(owner)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);

    std::string text = folder ? folder : "";
    if (!text.empty() && text.back() != '/') text += '/';
    if (text.size() >= kFolderSize) {
        fprintf(stderr, "Preset folder %s is too long; user presets are not available.\n", text.c_str());
        text.clear();
    }
    copyBounded(folder_, sizeof folder_, text);
}

PresetLibrary::~PresetLibrary()
{
    bool locked = lock();
    for (PresetEntry* entry : entries_) delete entry;
    entries_.clear();
    if (locked) unlock();
    pthread_mutex_destroy(&mutex_);
}

bool PresetLibrary::lock()
{
    return lockMutexTimed(&mutex_, lockTimeoutMs);
}

void PresetLibrary::unlock()
{
    pthread_mutex_unlock(&mutex_);
}

int PresetLibrary::registerFactoryPresets()
{
    setBuiltInSettingsLookup(lookUpFactoryPreset);
    factoryCount = factoryPresetCount();
    factoryNames.clear();
    int added = 0;
    for (int i = 0; i < factoryCount; ++i) {
        factoryNames.emplace_back(factoryPreset(i).name);
        if (addBuiltInPreset(i, factoryPreset(i).name)) ++added;
    }
    return added;
}

bool PresetLibrary::addBuiltInPreset(int factoryIndex, const char* name)
{
    auto* entry = new PresetEntry(factoryIndex, 0);
    entry->flags = PresetEntry::kBuiltIn;
    entry->setPath(name ? name : "");
    if (!loadPresetInfo(entry->kind(), *entry)) {
        fprintf(stderr, "Built-in preset %s is not available.\n", entry->path);
        delete entry;
        return false;
    }
    if (!lock()) {
        fprintf(stderr, "Built-in preset %s is not added: the preset library is busy.\n", entry->path);
        delete entry;
        return false;
    }
    auto firstUser = std::find_if(entries_.begin(), entries_.end(),
                                  [](PresetEntry* e) { return !e->isBuiltIn(); });
    entries_.insert(firstUser, entry);
    ++stateCounter;
    unlock();
    return true;
}

PresetEntry* PresetLibrary::rescan(const char* path)
{
    if (!lock()) {
        fprintf(stderr, "The preset folder was not scanned: the preset library is busy.\n");
        return nullptr;
    }
    std::vector<std::string> names;
    if (folder_[0]) {
        DIR* dir = opendir(folder_);
        if (dir) {
            int fd = dirfd(dir);
            while (struct dirent* de = readdir(dir)) {
                std::string_view name = de->d_name;
                if (isDotName(name) || !hasPresetExtension(name)) continue;
                struct stat st;
                if (fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
                names.emplace_back(name);
            }
            closedir(dir);
        } else if (errno != ENOENT) {
            fprintf(stderr, "Preset folder %s cannot be read: %s\n", folder_, strerror(errno));
        }
    }
    std::sort(names.begin(), names.end());

    std::vector<PresetEntry*> next;
    std::unordered_map<std::string, PresetEntry*> previous;
    for (PresetEntry* entry : entries_) {
        if (entry->isBuiltIn())
            next.push_back(entry);
        else
            previous.emplace(entry->path, entry);
    }
    for (const std::string& name : names) {
        std::string full = std::string(folder_) + name;
        if (full.size() >= PresetEntry::kPathSize) {
            fprintf(stderr, "Preset file %s skipped: its path is too long.\n", full.c_str());
            continue;
        }
        PresetEntry* entry;
        auto it = previous.find(full);
        if (it != previous.end()) {
            entry = it->second;
            previous.erase(it);
        } else {
            entry = new PresetEntry(-1, 0);
            entry->setPath(full);
        }
        if (!loadPresetInfo(kSettingsTextFile, *entry)) {
            fprintf(stderr, "Preset file %s skipped.\n", full.c_str());
            delete entry;
            continue;
        }
        next.push_back(entry);
    }
    for (auto& [p, entry] : previous) delete entry;
    entries_ = std::move(next);
    ++stateCounter;
    PresetEntry* found = path ? findByPath(path) : nullptr;
    notifyListChanged();
    unlock();
    return found;
}

bool PresetLibrary::isUserPresetPath(const char* path) const
{
    if (!path || !folder_[0]) return false;
    size_t n = std::strlen(folder_);
    if (std::strncmp(path, folder_, n) != 0) return false;
    std::string_view rest = path + n;
    return !rest.empty() && !isDotName(rest) && rest.find('/') == std::string_view::npos;
}

bool PresetLibrary::userPresetPath(const char* fileName, char* out, size_t capacity) const
{
    if (!fileName || !out || capacity == 0 || !folder_[0]) return false;
    std::string_view name = fileName;
    if (name.empty() || isDotName(name) || name.find_first_of("/\\") != std::string_view::npos) return false;
    std::string full = std::string(folder_) + fileName;
    if (full.size() >= capacity) return false;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return true;
}

bool PresetLibrary::deletePresetFile(PresetEntry* entry)
{
    if (!lock()) {
        fprintf(stderr, "Preset not deleted: the preset library is busy.\n");
        return false;
    }
    bool listed = std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
    if (!listed || entry->isBuiltIn() || !isUserPresetPath(entry->path)) {
        unlock();
        return false;
    }
    std::string from = entry->path;
    std::string to = from + ".bak";
    bool moved = std::rename(from.c_str(), to.c_str()) == 0;
    if (!moved) fprintf(stderr, "Preset %s cannot be deleted: %s\n", from.c_str(), strerror(errno));
    rescan(nullptr);
    unlock();
    return moved;
}

PresetEntry* PresetLibrary::entryAt(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
    return entries_[static_cast<size_t>(index)];
}

PresetEntry* PresetLibrary::findByPath(const char* path) const
{
    if (!path) return nullptr;
    for (PresetEntry* entry : entries_)
        if (std::strncmp(entry->path, path, PresetEntry::kPathSize) == 0) return entry;
    return nullptr;
}

PresetEntry* PresetLibrary::findByFileName(const char* name) const
{
    if (!name) return nullptr;
    for (PresetEntry* entry : entries_) {
        const char* own = entry->isBuiltIn() ? entry->path : entry->fileName();
        if (std::strncmp(own, name, PresetEntry::kPathSize) == 0) return entry;
    }
    return nullptr;
}

void PresetLibrary::markActive(const PresetEntry* entry, int presetClass)
{
    if (presetClass < 0 || presetClass >= kPresetClassCount) return;
    if (entry) {
        copyBounded(activeNames[presetClass], kActiveNameSize, entry->info.name);
        activeHashes[presetClass] = entry->nameHash;
    } else {
        activeNames[presetClass][0] = 0;
        activeHashes[presetClass] = 0;
    }
    if (presetClass == kPresetClassProcessing)
        copyBounded(currentName, sizeof currentName, activeNames[presetClass]);
    if (listener_.activeChanged) listener_.activeChanged(listener_.context, presetClass);
}

PresetEntry* PresetLibrary::resolveActive(int presetClass)
{
    if (presetClass < 0 || presetClass >= kPresetClassCount) return nullptr;
    if (!lock()) {
        fprintf(stderr, "The active preset was not looked up: the preset library is busy.\n");
        return nullptr;
    }
    PresetEntry* found = nullptr;
    const int32_t hash = activeHashes[presetClass];
    const char* name = activeNames[presetClass];
    if (hash != 0 || name[0]) {
        for (PresetEntry* entry : entries_) {
            if (entry->nameHash != hash) continue;
            if (std::strcmp(entry->info.name, name) == 0) {
                found = entry;
                break;
            }
            if (!found) found = entry;
        }
    }
    if (presetClass == kPresetClassProcessing)
        copyBounded(currentName, sizeof currentName, found ? found->info.name : name);
    unlock();
    return found;
}

void PresetLibrary::markRecentlyUsed(PresetEntry* entry)
{
    if (!entry || !lock()) return;
    ++recentCounter;
    entry->setNumber(recentCounter);
    ++stateCounter;
    unlock();
}

void PresetLibrary::clearRecent()
{
    if (!lock()) {
        fprintf(stderr, "The recently used presets were not cleared: the preset library is busy.\n");
        return;
    }
    for (PresetEntry* entry : entries_) entry->setNumber(-1);
    recentCounter = -1;
    ++stateCounter;
    notifyListChanged();
    unlock();
}

void PresetLibrary::notifyListChanged()
{
    if (listener_.listChanged) listener_.listChanged(listener_.context);
}

}  // namespace velorin
