// The parameter tree of one instance: every page, heading, setting, display,
// button and dialog, registered once at start, found by id or walked in
// creation order; with the per-view text buffers, status texts, locks and
// flags that the update cycle and the settings files share.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/Parameter.h"
#include "model/ParameterArena.h"
#include "model/ParameterIds.h"
#include "settings/Translation.h"

namespace velorin {

class Model;
class ModelServices;
class SettingsTree;
struct ParameterRow;

// Where a parameter came from: the row of the page tables that created it and
// the loop indices of that pass (-1 outside a loop). The builders record one
// per parameter, in creation order; the walkers follow the same record.
struct RowPosition {
    const ParameterRow* row = nullptr;
    int32_t index = -1;
    int32_t outerIndex = -1;
};

// The conditions under which the builders create parameters, taken once
// before the tree is built; the walkers test the same values.
struct TreeConditions {
    uint8_t standalone = 1;       // the model runs as a standalone application
    uint8_t standardEdition = 1;  // no OEM edition marker
    uint8_t vopEdition = 0;
    uint8_t wixEdition = 0;
    uint8_t codecOutput = 1;  // codec allowed, FM/MPX available and SSE2
    uint8_t fmMode = 0;       // the instance has FM/MPX output
};

// What the page builders keep with the tree (their run-time option lists);
// destroyed after the parameters, which point into it.
class ParSetAttachment {
public:
    virtual ~ParSetAttachment() = default;
};

class ParSet : public ParameterOwner {
public:
    static constexpr int kViews = 12;
    static constexpr int kTextBufferCount = 8;
    static constexpr int kStatusTextSize = 64;
    static constexpr int kLongStatusTextSize = 128;
    static constexpr int64_t kPresetLoadLockMs = 10000;

    explicit ParSet(Model* owner);
    // A tree is made with new, on zeroed storage: its id tables and text
    // buffers (half a megabyte) start at zero without a clear, their pages
    // untouched until used.
    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;
    // Deletes every registered parameter in creation order, then the locks.
    ~ParSet() override;

    ParSet(const ParSet&) = delete;
    ParSet& operator=(const ParSet&) = delete;

    // ---- registry ----
    // Appends the parameter to the creation order (always) and, when its id is
    // in 0..15,065 and not yet taken, indexes it by id with the creation index.
    // The ParSet owns the parameter from then on.
    void registerParameter(Parameter* parameter, int creationIndex);
    // A parameter built in the tree's own storage (the builders' way; one
    // made with new is owned and deleted the same).
    template <class T, class... Args>
    T* makeParameter(Args&&... args)
    {
        void* storage = parameterArena.allocate(sizeof(T), alignof(T));
        return ::new (storage) T(std::forward<Args>(args)...);
    }
    // The first parameter registered under id; null outside 0..15,065.
    Parameter* parameterById(int id) const;
    // Creation index of the parameter of id, -1 when there is none.
    int indexOfId(int id) const;
    // Recomputes the view flags of every parameter in creation order.
    void refreshAllViewFlags();

    // ---- rotating text buffers ----
    // Formats into the next of the eight text buffers and returns it.
    char* formatString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    char* formatInt(const char* format, int64_t value);
    char* formatFloat(const char* format, double value);
    // formatString(format, value) for a format of one "%d" and no other
    // conversion, put together without vsnprintf's parsing (the row texts
    // of the parameter tree); any other format goes through formatString.
    char* formatIndexed(const char* format, int value);

    // ---- save kinds (SaveKinds.cpp) ----
    // The half-open creation-index range of a save kind or page id; the caller
    // sets both outputs (normally to 0) beforehand.
    void saveKindRange(int saveKind, int* first, int* last) const;
    // Returns every entry of the kind's range to a value copy and runs the
    // kind's follow-up steps.
    void resetSaveKind(int saveKind, ValueCopy copy, bool refreshFirst, bool updateAfter, int saveSlot);

    // ---- update cycle (ModelUpdate.cpp) ----
    // After a settings text was applied: resets hidden deprecated settings;
    // true when it ran the greying and controls-to-settings walkers itself.
    bool cleanUpDeprecatedSettings();

    // ---- settings files (SettingsFileIo.cpp) ----
    // Reads a settings or preset text and applies it to the parameters of
    // saveKind; false when the lock timed out, the text could not be read or
    // nothing could be applied.
    bool loadSettingsFile(uint8_t kind, const char* path, int saveKind, bool verbose, int saveSlot);
    // The settings of saveKind as a tree (option 1: leave optional entries out).
    void writeSettingsTree(SettingsTree& tree, int saveKind, uint8_t option, int saveSlot);
    // Gives the tree's values to the parameters of saveKind; false when the
    // tree named none of them.
    bool applySettingsTree(const SettingsTree& tree, int saveKind, bool verbose, int saveSlot);
    // The preset-load lock with its 10-second limit: true when taken. On a
    // time-out nothing is held and nothing may be unlocked.
    bool lockPresetLoad();
    void unlockPresetLoad();

    // ---- translation (ParSetTranslation.cpp) ----
    // Empties the translation table, loads the language (a built-in one or
    // folder/language.vnl) when one is named, then retranslates the caption
    // of every parameter in creation order and of the model's dialog buttons.
    void loadTranslation(const char* folder, const char* language);
    // Writes the language template "Export.vnl" of every caption into folder,
    // or into fallbackFolder when folder cannot be written; false when neither
    // could be written completely.
    bool exportTranslation(const char* folder, const char* fallbackFolder);

    // The services of the owning model (the fallbacks of ModelServices
    // without a model).
    ModelServices& services() const;

    // ---- outputs ----
    // Whether an HD signal goes out: with neither the FM nor the AM output
    // shown and on, always; otherwise only with output type 6 chosen and the
    // processor's HD output flag set. Mode 0 (the builders' question) is
    // false at once.
    bool isOutputtingHdSignal(int mode) const;
    // Gives both bandpass mini displays the rounded high-pass, low-pass and
    // transmitter low-pass frequencies and the transmitter note (AM low-pass
    // shown and on: AM; else FM low-pass shown and on: FM; else none; the
    // note shows with a transmitter and without an HD signal). Mode 0 does
    // nothing. Defined beside the display class (params/PBandpassMini.cpp).
    void updateBandpassMiniDisplays(int mode);

    // ---- ParameterOwner ----
    Model* ownerModel() override { return model; }
    uint32_t viewShowMask(int view) const override;
    uint32_t viewEditMask(int view) const override;
    bool processorBypassed() const override;
    void markUpdatePending() override;
    void requestUpdateAndSave() override;
    void showDialog(int dialogId, int view, bool shown) override;
    const char* idName(int id) const override { return parameterIdName(id); }
    char* viewText(int view) override;
    bool translateText(char* dest, size_t capacity, const char* english, bool translatable) override;
    void writeTranslationLine(CaptionTemplate& tmpl, const char* english) override;
    // The processor's higher-level-action lock; true without a processor (no
    // action can then run alongside). False after a time-out: nothing is held.
    bool lockHigherLevelAction() override;
    // Releases a lock that lockHigherLevelAction took.
    void unlockHigherLevelAction() override;
    void updateModel() override;
    void runResetAction(int value, int view) override;

    // ---- fields ----
    int32_t idToIndex[ID_IDCOUNT];
    Parameter* byId[ID_IDCOUNT];
    std::vector<Parameter*> creationOrder;
    // One entry per entry of creationOrder: the row and pass that made it.
    std::vector<RowPosition> rowPositions;
    TreeConditions conditions;
    std::unique_ptr<ParSetAttachment> attachment;
    Model* model;
    char viewTexts[kViews][kViewTextSize];
    // Set by the settings applier after a text was applied (1 or 2), consumed
    // by cleanUpDeprecatedSettings; 0 = nothing pending.
    int32_t cleanupMode = 0;
    char textBuffers[kTextBufferCount][kViewTextSize];
    int32_t textBufferIndex = 0;

    // Status texts shown by display parameters.
    char uptimeText[kStatusTextSize] = {};
    char rds2LogoStatus[kStatusTextSize] = {};
    char gpsTimeStamp[kStatusTextSize] = {};
    char gpsEncoderOffset[kStatusTextSize] = {};
    char stamperSampleRate[kStatusTextSize] = {};
    uint8_t statusBytes[5] = {};
    char dehummerStatus[kLongStatusTextSize] = {};
    char phaseStatus[kLongStatusTextSize] = {};

    // 1 while a settings text is being applied; the greying walker does
    // nothing then unless forced.
    std::atomic<uint8_t> busy{0};
    // 1 while the greying walker runs.
    std::atomic<uint8_t> greyingActive{0};
    // Held by settings load and save.
    pthread_mutex_t presetLoadMutex;
    // Time limit of lockPresetLoad.
    int64_t presetLoadLockMs = kPresetLoadLockMs;

    uint8_t equaliserRefresh = 0;  // equalisers recompute their curves
    uint8_t agcTargetPending = 0;  // set by applying and resetting, cleared by the walker
    uint8_t scheduleChanged = 0;   // a scheduler entry changed
    uint8_t legacyPromptFlag = 0;  // an applied text named neither legacy clipper key
    uint8_t legacyClipperWarning = 0;
    uint8_t codecEncoderSeen = 0;
    int32_t codecOutputCount = 0;
    // The processor's HD output flag (null without a processor).
    const uint8_t* hdOutputFlag = nullptr;

    // End of the ID_SAVE_TOTALINI range: every parameter created before the
    // pages that hold no settings. Recorded by the tree build.
    int32_t savedParameterCount = 0;
    int32_t lastVisitedPage = ID_SUBLEVEL_TOP2;

    TranslationTable translations;

    uint32_t showMasks[kViews];
    uint32_t editMasks[kViews];

private:
    char* nextTextBuffer();

    ParameterArena parameterArena;
};

}  // namespace velorin
