// PString: a free-text setting (kind 37) of a maximum length in bytes; a
// text cut to that length never ends inside a UTF-8 sequence. Entries that
// depend on it are emptied whenever its text changes.
#pragma once

#include <set>

#include "params/GuiStream.h"

#include "params/ValueParameter.h"

namespace velorin {

class PString : public PTextBase {
public:
    static constexpr size_t kFormatSize = 48;

    PString(ParameterOwner* owner, uint64_t viewMask, int32_t id, size_t maxLength, const char* initialText,
            const char* key, const LabelRecord* section, const LabelRecord* label, const char* caption,
            const char* format);

    // Stores a changed text (dependents emptied first); false when the text
    // is unchanged or the entry cannot be changed.
    bool setText(const char* text);
    // setText under the name button actions use.
    bool setTextDirect(const char* text) { return setText(text); }
    // A client's text: stored like setText; a change shows the linked
    // dialog, sets the model's update-pending flag and requests a save.
    bool setFromClient(int view, const char* text) override;
    const char* text() const { return currentValue(); }
    size_t maxLength() const { return maxLength_; }

    // Entries emptied when this one changes.
    void addDependent(PString* dependent) { dependents_.insert(dependent); }

    // value_text, then "value" (the text, unless hidden) and "type".
    void writeJson(JsonReply& reply) override;
    // The format with the text, in the view's text buffer.
    const char* displayText(int view, ValueCopy copy) override;
    // The measured width: format length plus the maximum length.
    void finishConstruction() override;
    // Command 3: a text (byte count, then one byte per number), cut to the
    // measured width and 2,048 bytes; command 99: back to the stored text.
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    // Display text, editable text, flags word and (with flag bit 0) the stored
    // text cut to 12 bytes, when the view's change flag (taken) or a full
    // refresh asks for it.
    void writeGuiUpdate(GuiStream& stream) override;
    // Maximum length, password flag 0, do-not-store flag 1, newline flag,
    // resettable flag and -1 as a 32-bit partner id.
    void writeGuiStatic(GuiStream& stream) override;
    void translateCaptions() override;
    void writeCaptionTemplate(CaptionTemplate& tmpl) override;
    // A hidden text (a key or a password) goes into whole settings files
    // only, never into a preset of chosen pages.
    bool isSavedInView(int view) const override;

    char formats[2][kFormatSize] = {};
    int32_t valueClass = -1;
    uint8_t state = 0;           // result of the last setText
    uint8_t hidden = 0;          // the text is not shown to clients (a secret)
    int32_t refreshCounter = 0;  // 10 after a non-empty text, 0 after an empty one
    uint8_t allowsNewlines = 0;  // the client may enter line breaks (the allow-list)
    int32_t measuredWidth = -1;
    int32_t linkedDialogId = -1;

private:
    size_t maxLength_;
    std::set<PString*> dependents_;
};

}  // namespace velorin
