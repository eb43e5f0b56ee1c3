// The preset library of a model: the built-in presets and the user presets
// found in the preset folder, in list order, guarded by a recursive mutex.
//
// List order: the built-in presets in the order they were added, then the
// user presets by file name (byte order). A rescan keeps the entry objects of
// files that are still there (with their recent-use numbers), so that a
// pointer to an entry stays valid while its file stays a readable preset.
//
// The folder is the only place the library reads, writes, renames or lists:
// user entries are regular files directly in it (symbolic links and
// sub-folders are skipped), and every path taken from a client or a file is
// checked against it first.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "settings/PresetEntry.h"

namespace velorin {

class Model;

// Preset classes: which part of the settings a preset was active for.
constexpr int kPresetClassCount =
    5;  // 0 configuration, 1 microphone processor, 2 repair, 3 processing, 4 transmitter
constexpr int kPresetClassProcessing = 3;

class PresetLibrary {
public:
    static constexpr size_t kFolderSize = 256;       // 255 characters
    static constexpr size_t kActiveNameSize = 385;   // 384 characters
    static constexpr size_t kCurrentNameSize = 65;   // 64 characters
    static constexpr size_t kSelectedTextSize = 65;  // 64 characters
    static constexpr int64_t kLockTimeoutMs = 10000;

    // What the library tells the model: the list was rebuilt (the presets
    // list parameter resends it), the active preset of a class changed.
    struct Listener {
        void (*listChanged)(void* context) = nullptr;
        void (*activeChanged)(void* context, int presetClass) = nullptr;
        void* context = nullptr;
    };

    // folder: the user preset folder; a path separator is added when it lacks
    // one. A folder that does not fit (or none) leaves the library without
    // user presets.
    PresetLibrary(Model* owner, const char* folder);
    // Frees every entry and the mutex.
    ~PresetLibrary();

    PresetLibrary(const PresetLibrary&) = delete;
    PresetLibrary& operator=(const PresetLibrary&) = delete;

    // The recursive library mutex with its time limit: true when taken. On a
    // time-out nothing is held and nothing may be unlocked.
    bool lock();
    void unlock();

    const char* folder() const { return folder_; }
    Model* owner() const { return owner_; }

    // ---- built-in presets ----
    // Installs the factory preset texts as the built-in settings texts and
    // adds an entry for each factory preset whose header can be read. Returns
    // the number added.
    int registerFactoryPresets();
    // Adds the built-in preset of that name (read through the installed
    // built-in settings lookup) with its factory index; false, and nothing
    // added, when its header cannot be read.
    bool addBuiltInPreset(int factoryIndex, const char* name);

    // ---- user presets ----
    // Rebuilds the user entries from the folder under the mutex, tells the
    // listener and returns the entry whose path equals path (null for none or
    // a null path). Files that cannot be read as presets are reported and
    // left out.
    PresetEntry* rescan(const char* path);
    // True when path names a file directly in the folder (no separator after
    // the folder part, not "." or "..").
    bool isUserPresetPath(const char* path) const;
    // Folder + fileName into out, for a plain file name (no separator, not
    // "." or "..", not empty) that fits; false otherwise.
    bool userPresetPath(const char* fileName, char* out, size_t capacity) const;
    // Moves a user entry's file aside to its path + ".bak" and rescans.
    // False for a built-in entry, an entry not in the list or a failed rename.
    bool deletePresetFile(PresetEntry* entry);

    // ---- look-ups (call with the mutex held) ----
    const std::vector<PresetEntry*>& entries() const { return entries_; }
    PresetEntry* entryAt(int index) const;
    PresetEntry* findByPath(const char* path) const;
    // The first entry whose file name (user preset) or whole name (built-in
    // preset) equals name.
    PresetEntry* findByFileName(const char* name) const;

    // ---- active presets and recent use ----
    // Sets the active-preset name and hash of a class from the entry, or
    // clears them for null; the processing class also sets the current
    // preset name. Classes outside 0..4 are ignored. Hold the mutex while the
    // entry comes from the list.
    void markActive(const PresetEntry* entry, int presetClass);
    // Finds the entry of a class's active hash (preferring one whose name is
    // the active name) under the mutex; for the processing class the current
    // preset name follows. Returns it, or null.
    PresetEntry* resolveActive(int presetClass);
    // Gives the entry the next recent-use number.
    void markRecentlyUsed(PresetEntry* entry);
    // Every entry back to -1, the counter too; the list is resent.
    void clearRecent();

    void setListener(const Listener& listener) { listener_ = listener; }

    // ---- fields ----
    int64_t lockTimeoutMs = kLockTimeoutMs;
    int32_t factoryCount = 0;
    std::vector<std::string> factoryNames;
    // The record a new preset is prepared in before it is saved.
    PresetEntry newEntry{-1, 1};
    int32_t recentCounter = -1;
    // Incremented whenever the list or an entry's number changes.
    uint32_t stateCounter = 0;
    char currentName[kCurrentNameSize] = {};
    char activeNames[kPresetClassCount][kActiveNameSize] = {};
    int32_t activeHashes[kPresetClassCount] = {};
    // The presets list's selected-preset text, written by the walkers.
    char selectedText[kSelectedTextSize] = {};

private:
    void notifyListChanged();

    Model* owner_;
    char folder_[kFolderSize] = {};
    pthread_mutex_t mutex_;
    std::vector<PresetEntry*> entries_;
    Listener listener_;
};

}  // namespace velorin
