// PPresets (kind 31): the web client's preset browser. Its text is the name
// of the current preset; through it a client lists the presets of the
// library, loads one into chosen page-tree sections, saves the settings of
// chosen sections as a new preset, edits a preset's information, deletes one
// and clears the recently used presets. It is never saved.
#pragma once

#include "params/PDisplayText.h"

namespace velorin {

class PresetEntry;
class PresetLibrary;

// The six result bytes of one widget request, in their stored order.
enum PresetResult : int {
    kPresetLoaded = 0,
    kPresetLoadFailed = 1,
    kPresetSaved = 2,
    kPresetSaveFailed = 3,
    kPresetDeleted = 4,
    kPresetDeleteFailed = 5,
};

class PPresets : public PDisplayText {
public:
    static constexpr size_t kNameLength = 64;
    static constexpr size_t kFileNameLimit = 384;
    static constexpr size_t kAuthorLimit = 64;
    static constexpr size_t kDescriptionLimit = 384;
    static constexpr int kCommandLoad = 1;
    static constexpr int kCommandSaveFailed = 2;
    static constexpr int kCommandSave = 3;
    static constexpr int kCommandClearRecent = 97;
    static constexpr int kCommandEdit = 98;
    static constexpr int kCommandDelete = 99;

    PPresets(ParameterOwner* owner, uint64_t viewMask, int32_t id, const char* initialName,
             int32_t clearRecentId);

    // ---- slots ----
    // Binary commands; the results go into the stream's option bytes
    // through the ClientInputResult's change reason bits.
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    void writeGuiUpdate(GuiStream& stream) override;
    void writeGuiStatic(GuiStream& stream) override;
    bool takeListChange(int view) override;
    bool hasListChange(int view) const override;
    void writeJson(JsonReply& reply) override;
    void setFromClientText(int view, const char* text) override;

    // Every view resends the whole list (a library rescan).
    void markListChanged();

    // The request's result bytes of the last binary command.
    uint8_t results[6] = {};
    uint8_t enumerateFlag = 0;
    int32_t loadStatus = 0;
    uint8_t listChanged[kViewCount] = {};
    int32_t clearRecentId;

private:
    PresetLibrary* library() const;
    // Loads an entry into the selected sections of the view; true on success.
    bool loadEntry(const PresetEntry& entry, int view);
};

}  // namespace velorin
