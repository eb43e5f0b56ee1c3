#include "params/PPresets.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "model/SettingsFileIo.h"
#include "params/GuiStream.h"
#include "params/JsonText.h"
#include "params/PButton.h"
#include "settings/PresetEntry.h"
#include "settings/PresetLibrary.h"
#include "settings/SublevelTree.h"

namespace velorin {

namespace {

// Reads a text of the command: a length number, then that many numbers of
// one byte each; a longer text is cut to the limit, the rest skipped.
std::string readText(const uint16_t* words, int wordCount, int& position, size_t limit)
{
    std::string text;
    if (position >= wordCount) return text;
    const int length = words[position++];
    for (int i = 0; i < length && position < wordCount; ++i, ++position) {
        if (text.size() < limit) text += static_cast<char>(words[position] & 0xFF);
    }
    return text;
}

// The preset kinds whose page the save marks active.
constexpr int kActiveKindPages[5] = {ID_SUBLEVEL_GLOBAL, ID_SUBLEVEL_BIMP, ID_SUBLEVEL_TOP1, ID_SUBLEVEL_TOP2,
                                     ID_SUBLEVEL_SIGNAL};

ParSet* treeOf(ParameterOwner* owner)
{
    return dynamic_cast<ParSet*>(owner);
}

}  // namespace

PPresets::PPresets(ParameterOwner* owner, uint64_t viewMask, int32_t id, const char* initialName,
                   int32_t clearRecent)
    : PDisplayText(owner, viewMask, id, TYPE_PRESETS, kNameLength, initialName, "Presets", "Preset: %s")
    , clearRecentId(clearRecent)
{
    editable = 1;
}

PresetLibrary* PPresets::library() const
{
    return model != nullptr ? model->presetLibrary : nullptr;
}

void PPresets::markListChanged()
{
    for (uint8_t& flag : listChanged) flag = 1;
}

bool PPresets::takeListChange(int view)
{
    return takeViewFlag(listChanged, view) != 0;
}

bool PPresets::hasListChange(int view) const
{
    return view >= 0 && view < kViewCount && listChanged[view] != 0;
}

bool PPresets::loadEntry(const PresetEntry& entry, int view)
{
    ParSet* tree = treeOf(ownerParSet);
    if (tree == nullptr) return false;
    tree->resetSaveKind(ID_SAVE_SELECTED_SUBLEVELS, ValueCopy::Reference, true, false, view);
    const bool loaded = tree->loadSettingsFile(entry.kind(), entry.path, ID_SAVE_SELECTED_SUBLEVELS, false,
                                               view);
    tree->services().resetGainHistograms(*tree, false);
    return loaded;
}

int PPresets::handleClientCommand(const uint16_t* words, int wordCount, int view, ClientInputResult* result)
{
    (void)result;
    if (wordCount < 2) return 0;
    for (uint8_t& byte : results) byte = 0;
    const int command = words[1];
    int position = 2;
    PresetLibrary* presets = library();
    SublevelTree* tree = model != nullptr ? model->sublevelTree : nullptr;
    const bool editableHere = isEditableInView(view);

    PresetEntry* entry = nullptr;
    if (command == kCommandLoad || command == kCommandEdit || command == kCommandDelete) {
        const int index = position < wordCount ? words[position++] : -1;
        if (presets != nullptr && presets->lock()) {
            entry = presets->entryAt(index);
            presets->unlock();
        }
    }
    auto fileMatches = [&](const std::string& name) {
        return entry != nullptr && std::strncmp(entry->fileName(), name.c_str(), kFileNameLimit + 1) == 0;
    };

    switch (command) {
    case kCommandLoad: {
        if (tree != nullptr) tree->applyStatesAll(view, entry, 0, words, wordCount, &position);
        const std::string name = readText(words, wordCount, position, kFileNameLimit);
        bool loaded = false;
        if (editableHere && fileMatches(name)) loaded = loadEntry(*entry, view);
        results[kPresetLoaded] = loaded ? 1 : 0;
        results[kPresetLoadFailed] = loaded ? 0 : 1;
        break;
    }
    case kCommandSaveFailed: results[kPresetSaveFailed] = 1; break;
    case kCommandSave: {
        const std::string name = readText(words, wordCount, position, kAuthorLimit);
        const std::string author = readText(words, wordCount, position, kAuthorLimit);
        const std::string description = readText(words, wordCount, position, kDescriptionLimit);
        if (presets != nullptr && tree != nullptr)
            tree->applyStatesAll(view, &presets->newEntry, 1, words, wordCount, &position);
        bool saved = false;
        ParSet* parSet = treeOf(ownerParSet);
        if (editableHere && presets != nullptr && parSet != nullptr) {
            PresetEntry& fresh = presets->newEntry;
            std::snprintf(fresh.info.name, sizeof fresh.info.name, "%s", name.c_str());
            std::snprintf(fresh.info.author, sizeof fresh.info.author, "%s", author.c_str());
            std::snprintf(fresh.info.description, sizeof fresh.info.description, "%s", description.c_str());
            const int64_t now = static_cast<int64_t>(std::time(nullptr));
            fresh.setDate(now);
            fresh.info.date = now;
            char path[PresetEntry::kPathSize];
            if (makeDatedPresetPath(path, sizeof path, presets->folder(), fresh.info.author, fresh.info.name,
                                    now)) {
                fresh.setPath(path);
                saved = saveSettings(parSet, path, ID_SAVE_SELECTED_SUBLEVELS, 0, false, view);
            }
            if (saved && presets->lock()) {
                PresetEntry* written = presets->findByPath(path);
                if (written != nullptr) {
                    ++presets->recentCounter;
                    written->setNumber(presets->recentCounter);
                    markAllChanged(1);
                }
                for (int kind = 0; kind < 5; ++kind) {
                    if (model->isSublevelSelected(kActiveKindPages[kind], view, 0))
                        presets->markActive(written, kind);
                }
                presets->unlock();
            }
        }
        results[kPresetSaved] = saved ? 1 : 0;
        results[kPresetSaveFailed] = saved ? 0 : 1;
        break;
    }
    case kCommandEdit: {
        const std::string file = readText(words, wordCount, position, kFileNameLimit);
        const std::string name = readText(words, wordCount, position, kAuthorLimit);
        const std::string author = readText(words, wordCount, position, kAuthorLimit);
        const std::string description = readText(words, wordCount, position, kDescriptionLimit);
        bool saved = false;
        if (editableHere && presets != nullptr && fileMatches(file)) {
            std::snprintf(entry->info.name, sizeof entry->info.name, "%s", name.c_str());
            std::snprintf(entry->info.author, sizeof entry->info.author, "%s", author.c_str());
            std::snprintf(entry->info.description, sizeof entry->info.description, "%s", description.c_str());
            saved = entry->saveInfo(*presets);
        }
        results[kPresetSaved] = saved ? 1 : 0;
        results[kPresetSaveFailed] = saved ? 0 : 1;
        break;
    }
    case kCommandDelete: {
        const std::string file = readText(words, wordCount, position, kFileNameLimit);
        bool deleted = false;
        if (editableHere && presets != nullptr && fileMatches(file))
            deleted = presets->deletePresetFile(entry);
        results[kPresetDeleted] = deleted ? 1 : 0;
        results[kPresetDeleteFailed] = deleted ? 0 : 1;
        break;
    }
    case kCommandClearRecent:
        if (editable != 0 && isEditableInView(view)) {
            ParSet* parSet = treeOf(ownerParSet);
            auto* button = parSet != nullptr ? dynamic_cast<PButton*>(parSet->parameterById(clearRecentId))
                                             : nullptr;
            if (button != nullptr) button->press(view);
        }
        break;
    default: break;
    }
    return 1;
}

void PPresets::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    if (view < 0 || view >= kViewCount) return;
    const bool full = takeViewFlag(listChanged, view) != 0 || stream.fullRefresh != 0;
    const bool changed = takeViewFlag(valueChanged, view) != 0;
    if (!full && !changed) return;
    PresetLibrary* presets = library();
    SublevelTree* tree = model != nullptr ? model->sublevelTree : nullptr;
    const bool locked = presets != nullptr && presets->lock();
    // The library's state counter: a client compares it with the one of the
    // list it holds.
    stream.writeInt32(locked ? static_cast<int32_t>(presets->stateCounter) : 0);
    uint8_t bytes[6];
    for (int i = 0; i < 6; ++i) bytes[i] = static_cast<uint8_t>(stream.options[i] | results[i]);
    uint16_t flags = 0;
    if (bytes[kPresetLoaded]) flags |= 1;
    if (bytes[kPresetSaved]) flags |= 2;
    if (bytes[kPresetDeleted]) flags |= 4;
    if (bytes[kPresetLoadFailed]) flags |= 8;
    if (bytes[kPresetSaveFailed]) flags |= 16;
    if (bytes[kPresetDeleteFailed]) flags |= 32;
    if (full) flags |= 0x40;
    stream.writeWord(flags);
    for (uint8_t& byte : results) byte = 0;
    // The current preset name as a value text block.
    stream.writeText(displayText(view, ValueCopy::Current));
    stream.writeText(currentValue());
    stream.writeWord(0);
    if (tree != nullptr) {
        WordWriter writer;
        std::vector<uint16_t> packed(tree->nodeCount() + 8, 0);
        writer.words = packed.data();
        writer.capacity = packed.size();
        NibblePacker packer(writer);
        for (SublevelNode* root : tree->roots()) {
            root->applyStates(view, 0);
            packSublevelStates(*root, view, packer);
        }
        packer.close();
        for (size_t i = 0; i < writer.position; ++i) stream.writeWord(packed[i]);
    }
    if (locked) {
        for (PresetEntry* entry : presets->entries()) {
            stream.writeInt32(entry->number);
            if (!full) continue;
            stream.writeWord(entry->flags);
            if (tree != nullptr) {
                enumeratePresetTree(*tree, view, *entry);
                WordWriter writer;
                std::vector<uint16_t> packed(tree->nodeCount() + 8, 0);
                writer.words = packed.data();
                writer.capacity = packed.size();
                NibblePacker packer(writer);
                for (SublevelNode* root : tree->roots()) packSublevelSelection(*root, view, packer);
                packer.close();
                for (size_t i = 0; i < writer.position; ++i) stream.writeWord(packed[i]);
            }
            const uint64_t date = entry->isBuiltIn() ? 0 : static_cast<uint64_t>(entry->info.date);
            for (int shift = 0; shift < 64; shift += 16)
                stream.writeWord(static_cast<uint16_t>(date >> shift));
            stream.writeText(entry->fileName(), kFileNameLimit);
            stream.writeText(entry->info.author, kAuthorLimit);
            stream.writeText(entry->info.name, kNameLength);
            stream.writeText(entry->info.description, kDescriptionLimit);
        }
        presets->unlock();
    }
}

void PPresets::writeGuiStatic(GuiStream& stream)
{
    SublevelTree* tree = model != nullptr ? model->sublevelTree : nullptr;
    if (tree == nullptr) {
        stream.writeWord(0);
        return;
    }
    std::vector<uint16_t> words(tree->nodeCount() * 3 + 8, 0);
    WordWriter writer;
    writer.words = words.data();
    writer.capacity = words.size();
    tree->serialize(writer);
    for (size_t i = 0; i < writer.position; ++i) stream.writeWord(words[i]);
}

void PPresets::writeJson(JsonReply& reply)
{
    if (enumerateFlag != 0) {
        enumerateFlag = 0;
        jsonAppend(reply, ", \"presets\": [");
        PresetLibrary* presets = library();
        if (presets != nullptr && presets->lock()) {
            bool first = true;
            for (PresetEntry* entry : presets->entries()) {
                if (!first) jsonAppend(reply, ", ");
                jsonAppend(reply, "\"");
                jsonAppendEscaped(reply, entry->fileName());
                jsonAppend(reply, "\"");
                first = false;
            }
            presets->unlock();
        }
        jsonAppend(reply, "]");
        return;
    }
    jsonAppend(reply, ", \"value\": \"");
    jsonAppendEscaped(reply, currentValue());
    jsonAppend(reply, "\", \"type\": \"");
    jsonAppend(reply, "active_preset");
    jsonAppend(reply, "\"");
    if (loadStatus == 1) jsonAppend(reply, ", \"PRESET_ERROR\": \"Could not find requested preset\"");
    if (loadStatus == 2) jsonAppend(reply, ", \"PRESET_ERROR\": \"Could not load requested preset\"");
    loadStatus = 0;
}

void PPresets::setFromClientText(int view, const char* text)
{
    if (text == nullptr) return;
    if (std::strcmp(text, "enumerate") == 0) {
        enumerateFlag = 1;
        return;
    }
    if (!isEditableInView(view)) return;
    PresetLibrary* presets = library();
    if (presets == nullptr || !presets->lock()) {
        loadStatus = 1;
        return;
    }
    PresetEntry* entry = nullptr;
    for (PresetEntry* candidate : presets->entries()) {
        if (std::strncmp(candidate->fileName(), text, kFileNameLimit) == 0) {
            entry = candidate;
            break;
        }
    }
    presets->unlock();
    if (entry == nullptr) {
        loadStatus = 1;
        return;
    }
    if (model != nullptr && model->sublevelTree != nullptr)
        enumeratePresetTree(*model->sublevelTree, view, *entry);
    loadStatus = loadEntry(*entry, view) ? 0 : 2;
}

}  // namespace velorin
