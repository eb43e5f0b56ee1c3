#include "model/SettingsFileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "model/GlobalModelRecord.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "model/SettingsTextReport.h"
#include "settings/AtomicFileSave.h"
#include "settings/PresetLibrary.h"
#include "settings/PrintableText.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsTree.h"
#include "settings/SettingsWriter.h"
#include "settings/SublevelTree.h"

namespace velorin {

namespace {

// Settings names of the two legacy clipper options; a text that names
// neither makes the walkers offer the legacy prompt.
constexpr const char* kLegacyClipperKeys[] = {
    "Extra loudness - New highs gap protection - Highest highs vs lowest highs priority legacy method",
    "Extra loudness - Legacy bass killer",
};

constexpr int kGreyingWaitSteps = 100;  // 1 ms each
constexpr int kUnknownKeyLines = 20;

// Walks the entries of a save kind's range in creation order; with
// ID_SAVE_SELECTED_SUBLEVELS and a save slot only the selected pages.
template <class Visit>
void forEachEntryOfKind(ParSet& parSet, int saveKind, int saveSlot, Visit visit)
{
    int first = 0;
    int last = 0;
    parSet.saveKindRange(saveKind, &first, &last);
    const bool selectedOnly = saveKind == ID_SAVE_SELECTED_SUBLEVELS && saveSlot >= 0;
    bool skipping = false;
    const int end = std::min(last, static_cast<int>(parSet.creationOrder.size()));
    for (int i = std::max(first, 0); i < end; ++i) {
        Parameter* entry = parSet.creationOrder[static_cast<size_t>(i)];
        if (selectedOnly && entry->kind == TYPE_SUBLEVEL) {
            skipping = parSet.model != nullptr &&
                       parSet.services().isSublevelUnselectedAlt(*parSet.model, saveSlot, entry->id, 0, true);
            continue;
        }
        if (!skipping) visit(entry);
    }
}

// The section of the tree that a label (or, without one, a name) names: the
// label's written name first (the section its values are saved under), then
// its other name. Several labels share file sections, so a label whose other
// name is a section of the file still finds its own values.
const SettingsTree::Section* findSection(const SettingsTree& tree, const LabelRecord* label, const char* name)
{
    if (label != nullptr && label->count > 0) {
        const char* written = label->writeName();
        if (const SettingsTree::Section* section = tree.findSection(written)) return section;
        const char* other = written == label->name ? label->alternativeName : label->name;
        return other[0] != '\0' ? tree.findSection(other) : nullptr;
    }
    return name != nullptr ? tree.findSection(name) : nullptr;
}

const std::string* findKey(const SettingsTree::Section& section, const LabelRecord* label, const char* name)
{
    auto lookUp = [&section](const char* key) -> const std::string* {
        auto it = section.find(std::string_view(key));
        return it != section.end() ? &it->second : nullptr;
    };
    if (label != nullptr && label->count > 0) {
        if (const std::string* value = lookUp(label->name)) return value;
        if (label->count > 1 && label->alternativeName[0] != '\0') return lookUp(label->alternativeName);
        return nullptr;
    }
    return (name != nullptr && name[0] != '\0') ? lookUp(name) : nullptr;
}

// Sections that other readers take (preset header, recent presets, the
// noise remover's training data).
bool readElsewhere(const std::string& section)
{
    return section == "Preset info" || section == "Recent presets" || section.rfind("PNR ", 0) == 0;
}

// The names addNames would give, without copies: at most two, the second
// null when there is none.
struct NamePair {
    const char* first = nullptr;
    const char* second = nullptr;
};

NamePair namesOf(const LabelRecord* label, const char* plain)
{
    if (label != nullptr && label->count > 0)
        return {label->name,
                label->count > 1 && label->alternativeName[0] != '\0' ? label->alternativeName : nullptr};
    if (plain != nullptr && plain[0] != '\0') return {plain, nullptr};
    return {};
}

// Reports the lines of the tree that no parameter reads, in any save kind:
// at most kUnknownKeyLines of them, then their number. The lines parameters
// name are marked in the tree's own sections (a parameter whose sections the
// tree lacks names none of its lines); the report walks the tree in order.
void reportUnknownKeys(const ParSet& parSet, const SettingsTree& tree)
{
    std::set<const std::string*> known;
    for (Parameter* entry : parSet.creationOrder) {
        if (!entry->isSaved()) continue;
        const int count = entry->settingsEntryCount();
        if (count <= 0) continue;
        const NamePair sectionNames = namesOf(entry->settingsSectionLabel(), entry->settingsSectionName());
        const SettingsTree::Section* sections[2] = {
            sectionNames.first != nullptr ? tree.findSection(sectionNames.first) : nullptr,
            sectionNames.second != nullptr ? tree.findSection(sectionNames.second) : nullptr};
        if (sections[1] == sections[0]) sections[1] = nullptr;
        if (sections[0] == nullptr && sections[1] == nullptr) continue;
        for (int element = 0; element < count; ++element) {
            const NamePair keys = namesOf(entry->settingsKeyLabel(element), entry->settingsKey(element));
            for (const SettingsTree::Section* section : sections) {
                if (section == nullptr) continue;
                for (const char* key : {keys.first, keys.second}) {
                    if (key == nullptr) continue;
                    const auto it = section->find(std::string_view(key));
                    if (it != section->end()) known.insert(&it->first);
                }
            }
        }
    }
    int unknown = 0;
    for (const auto& [sectionName, section] : tree.sections()) {
        if (readElsewhere(sectionName)) continue;
        for (const auto& [key, value] : section) {
            if (known.count(&key) != 0) continue;
            if (++unknown <= kUnknownKeyLines)
                std::fprintf(stderr, "Settings: unknown key [%s] %s ignored\n",
                             printableText(sectionName).c_str(), printableText(key).c_str());
        }
    }
    if (unknown > kUnknownKeyLines)
        std::fprintf(stderr, "Settings: %d more unknown keys ignored\n", unknown - kUnknownKeyLines);
}

bool namesLegacyClipperKey(const SettingsTree& tree)
{
    for (const auto& [sectionName, section] : tree.sections()) {
        for (const char* key : kLegacyClipperKeys) {
            if (section.find(std::string_view(key)) != section.end()) return true;
        }
    }
    return false;
}

}  // namespace

void ParSet::writeSettingsTree(SettingsTree& tree, int saveKind, uint8_t option, int saveSlot)
{
    // Entries of a section mostly follow one another: the section last
    // written to is kept with its name (the tree's nodes stay in place).
    SettingsTree::Section* current = nullptr;
    std::string currentName;
    forEachEntryOfKind(*this, saveKind, saveSlot, [&](Parameter* entry) {
        if (!(saveSlot < 0 ? entry->isSaved() : entry->isSavedInView(saveSlot))) return;
        if (option != 0 && entry->isOptionalInSave()) return;
        const int count = entry->settingsEntryCount();
        if (count <= 0) return;
        const char* sectionText = entry->settingsSectionName();
        const std::string section = sectionText != nullptr ? sectionText : "";
        std::string previousKey;
        for (int element = 0; element < count; ++element) {
            const char* keyText = entry->settingsKey(element);
            if (keyText == nullptr || keyText[0] == '\0') continue;
            // The key may live in a rotating buffer: keep a copy.
            std::string key = keyText;
            if (element > 0 && key == previousKey) continue;
            const char* value = entry->settingsValueText(element);
            if (current == nullptr || currentName != section) {
                current = &tree.createSectionNode(section);
                currentName = section;
            }
            SettingsTree::setValue(*current, key, value != nullptr ? value : "");
            previousKey = std::move(key);
        }
    });
    // A preset of selected pages records which pages it holds, and its header.
    if (saveKind == ID_SAVE_SELECTED_SUBLEVELS && saveSlot >= 0 && model != nullptr) {
        if (model->sublevelTree != nullptr) model->sublevelTree->recordContents(tree, saveSlot);
        if (model->presetLibrary != nullptr) writePresetInfo(tree, model->presetLibrary->newEntry.info);
    }
}

bool ParSet::applySettingsTree(const SettingsTree& tree, int saveKind, bool verbose, int saveSlot)
{
    // Entries with the conditional flag load only from a full settings file.
    const bool fullFile = saveKind == ID_SAVE_TOTALINI;
    reportUnknownKeys(*this, tree);
    SettingsTextReport report;
    int applied = 0;
    forEachEntryOfKind(*this, saveKind, saveSlot, [&](Parameter* entry) {
        // An entry that is not saved is not read either (the hear switches,
        // the monitor switches): its key is one reportUnknownKeys names.
        if (!entry->isSaved() || !entry->loadsFromSettingsInView(fullFile, saveSlot)) return;
        const int count = entry->settingsEntryCount();
        if (count <= 0) return;
        const SettingsTree::Section* section = findSection(tree, entry->settingsSectionLabel(),
                                                           entry->settingsSectionName());
        if (section == nullptr) return;
        for (int element = 0; element < count; ++element) {
            const std::string* value = findKey(*section, entry->settingsKeyLabel(element),
                                               entry->settingsKey(element));
            if (value == nullptr) continue;
            const int refusedBefore = report.refused;
            entry->setFromSettingsText(element, value->c_str());
            if (report.refused == refusedBefore) ++applied;
        }
    });
    if (verbose) std::fprintf(stderr, "Settings: %d values applied\n", applied);
    if (applied == 0) return false;

    cleanupMode = fullFile ? 2 : 1;
    agcTargetPending = 1;
    if (!namesLegacyClipperKey(tree)) legacyPromptFlag = 1;
    services().storeParametersInSettings(*this);
    services().updateGreying(*this, true);
    if (model != nullptr) model->updateModel();
    return true;
}

bool ParSet::loadSettingsFile(uint8_t kind, const char* path, int saveKind, bool verbose, int saveSlot)
{
    if (path == nullptr) return false;
    if (!lockPresetLoad()) {
        std::fprintf(stderr, "Settings %s not loaded: the preset-load lock timed out\n", path);
        return false;
    }
    busy = 1;
    // A running greying walk ends first (it does not start while busy is set).
    for (int step = 0; step < kGreyingWaitSteps && greyingActive != 0; ++step) usleep(1000);
    // A greying walk still running after the wait holds the global model
    // mutex (the walkers take it); the text is applied under the same mutex,
    // so the two never overlap.
    const bool modelLocked = lockGlobalModel();

    SettingsTree tree;
    bool ok = readSettingsFile(kind, path, tree);
    if (ok) {
        ok = applySettingsTree(tree, saveKind, verbose, saveSlot);
        if (!ok) std::fprintf(stderr, "Settings file %s holds no setting that could be applied.\n", path);
    }
    if (modelLocked) unlockGlobalModel();
    busy = 0;
    unlockPresetLoad();
    tree.eraseNodes();

    // The settings changed: the autosave and the final save write them.
    if (ok && model != nullptr) model->wakeAutoSave(1);
    return ok;
}

namespace {

enum class EmptyTree : bool { Refused, Written };

bool writeSettings(ParSet* parSet, const char* path, int saveKind, uint8_t option, bool noRescan,
                   int saveSlot, EmptyTree empty)
{
    if (parSet == nullptr || path == nullptr || path[0] == '\0') {
        std::fprintf(stderr, "Settings not saved: no settings or no file name\n");
        return false;
    }
    if (parSet->model != nullptr) parSet->model->wakeAutoSave(0);
    if (!parSet->lockPresetLoad()) {
        std::fprintf(stderr, "Settings not saved to %s: the preset-load lock timed out\n", path);
        return false;
    }
    // The values are taken under the model mutex, which every writer of the
    // tree holds while it sets values (client requests, walkers, settings
    // loads): the tree is a snapshot of one moment. The file is written
    // after the mutex is released.
    SettingsTree tree;
    const bool modelLocked = lockGlobalModel();
    parSet->writeSettingsTree(tree, saveKind, option, saveSlot);
    if (modelLocked) unlockGlobalModel();
    bool ok = false;
    if (tree.empty() && empty == EmptyTree::Refused) {
        // Never replace a settings file with an empty text.
        std::fprintf(stderr, "Settings not saved to %s: there is nothing to save\n", path);
    } else {
        std::string text;
        formatSettingsText(tree, text);
        // The codec's stream key is a secret: a file that holds one is
        // readable by its owner only.
        const std::string* key = tree.findValue("Quandor Corvex", "Stream hash key");
        const bool secret = key != nullptr && !key->empty();
        ok = saveFileAtomically(path, text, secret ? SavedFileAccess::OwnerOnly : SavedFileAccess::AsBefore);
    }
    if (ok && !noRescan && parSet->model != nullptr) parSet->services().rescanPresetLibrary(*parSet->model);
    parSet->unlockPresetLoad();
    return ok;
}

}  // namespace

bool saveSettings(ParSet* parSet, const char* path, int saveKind, uint8_t option, bool noRescan, int saveSlot)
{
    return writeSettings(parSet, path, saveKind, option, noRescan, saveSlot, EmptyTree::Refused);
}

bool saveProcessorSettings(Model* model, const char* path, uint8_t option)
{
    if (model == nullptr) return false;
    return saveSettings(model->parSet(), path, ID_SAVE_TOTALINI, option, true, -1);
}

bool exportProcessorSettings(Model* model, const char* path, uint8_t option)
{
    if (model == nullptr) return false;
    return writeSettings(model->parSet(), path, ID_SAVE_TOTALINI, option, true, -1, EmptyTree::Written);
}

bool autoSaveProcessorSettings(Model* model, bool clearPending)
{
    if (model == nullptr || !model->settingsSavePending()) return true;
    if (clearPending) model->clearSettingsChanged();
    const bool ok = saveProcessorSettings(model, model->settingsFilePath(), 0);
    if (!ok) {
        // The change is still unsaved.
        if (clearPending) model->markSettingsChanged();
        const char* path = model->settingsFilePath();
        std::fprintf(stderr, "The settings could not be saved to %s\n", path != nullptr ? path : "(no path)");
    }
    return ok;
}

int loadProcessorSettings(Model* model, const char* path, uint8_t option, bool resetFirst)
{
    if (model == nullptr || model->parSet() == nullptr) return 0;
    ParSet* parSet = model->parSet();
    // The reset and the load are one change for a save meanwhile (the
    // autosave writes under the same lock, which the load takes again).
    if (!parSet->lockPresetLoad()) {
        std::fprintf(stderr, "Settings %s not loaded: the preset-load lock timed out\n", path);
        return 0;
    }
    if (resetFirst) {
        parSet->resetSaveKind(ID_SAVE_AUDIOFM, ValueCopy::ReferenceIfDifferent, true, true, -1);
        if (Parameter* version = parSet->parameterById(PARAM_CRVX_Version)) {
            version->resetTo(-1, ValueCopy::ReferenceIfDifferent, false);
        }
    }
    const bool loaded = parSet->loadSettingsFile(0, path, ID_SAVE_TOTALINI, option != 0, -1);
    parSet->unlockPresetLoad();
    applyGuiOverrideFile(parSet, kGuiOverrideFileName);
    model->mirrorProcessorState();
    return loaded ? 1 : 0;
}

namespace {

// The first kGuiOverrideMaxBytes bytes of a regular file, opened without
// waiting (a FIFO opens at once and is then refused). False when it cannot
// be opened or is not a regular file.
bool readOverrideText(const char* path, std::string& text)
{
    int fd;
    do fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    text.clear();
    char buffer[65536];
    while (text.size() < kGuiOverrideMaxBytes) {
        const size_t want = std::min(sizeof buffer, kGuiOverrideMaxBytes - text.size());
        const ssize_t n = read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// The next piece of text from `at` as fgets takes it into a buffer of
// kGuiOverrideLineSize: up to and with a line end, at most 127 characters.
bool nextOverridePiece(const std::string& text, size_t& at, char* line)
{
    if (at >= text.size()) return false;
    size_t length = 0;
    while (at < text.size() && length < kGuiOverrideLineSize - 1) {
        const char c = text[at++];
        line[length++] = c;
        if (c == '\n') break;
    }
    line[length] = '\0';
    return true;
}

}  // namespace

int applyGuiOverrideFile(ParSet* parSet, const char* path)
{
    if (parSet == nullptr || path == nullptr) return -1;
    std::string text;
    if (!readOverrideText(path, text)) return -1;
    int applied = 0;
    char line[kGuiOverrideLineSize];
    size_t at = 0;
    while (nextOverridePiece(text, at, line)) {
        size_t length = std::strlen(line);
        while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n')) line[--length] = '\0';
        const long id = std::strtol(line, nullptr, 10);
        if (id <= 0 || id >= ID_IDCOUNT) continue;
        Parameter* parameter = parSet->parameterById(static_cast<int>(id));
        if (parameter == nullptr) continue;
        const bool hide = std::strstr(line, "hide") != nullptr;
        const bool block = std::strstr(line, "block") != nullptr;
        parameter->setGuiOverride(!hide, !block);
        ++applied;
    }
    return applied;
}

}  // namespace velorin
