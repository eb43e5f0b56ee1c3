// What a parameter needs from the tree that owns it and from that tree's model.
// The ParSet implements this interface (class ParSet : public ParameterOwner);
// tests implement it with a small tree of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace velorin {

class Model;
struct LabelRecord;

// A language template being written: the file and the set of English texts
// already written to it (owned by the settings and translation code).
struct CaptionTemplate {
    std::FILE* file = nullptr;
    void* writtenTexts = nullptr;
};

// A text outside the parameter list whose caption follows the language (the
// buttons of the dialogs); the model keeps them in its button list.
class TranslatedCaption {
public:
    virtual ~TranslatedCaption() = default;
    virtual void translateCaptions() = 0;
    virtual void writeCaptionTemplate(CaptionTemplate& tmpl) = 0;
};

class ParameterOwner {
public:
    static constexpr int kViewTextSize = 16386;

    ParameterOwner();
    virtual ~ParameterOwner();
    ParameterOwner(const ParameterOwner&) = delete;
    ParameterOwner& operator=(const ParameterOwner&) = delete;

    // A copy of a settings section label that lives as long as the owner.
    // The settings of one section are built one after another, so they share
    // the copy: a label equal to the one kept last is that one. An empty
    // label is one shared empty record.
    const LabelRecord* keepSectionLabel(const LabelRecord& label);
    // Room for a caption of size bytes (its terminator included) that lives
    // as long as the owner: captions lie packed one after another instead
    // of each in a buffer of the longest size.
    char* keepCaptionRoom(size_t size);

    // The model that changes are reported to.
    virtual Model* ownerModel() = 0;

    // Category masks of client view 0..11: a parameter is shown in view v when
    // the show mask shares a bit with the low half of its view mask, and is
    // editable there when the edit mask shares a bit with the high half.
    virtual uint32_t viewShowMask(int view) const = 0;
    virtual uint32_t viewEditMask(int view) const = 0;

    // The processor's bypass switch.
    virtual bool processorBypassed() const = 0;

    // Sets the model's update-pending flag.
    virtual void markUpdatePending() = 0;

    // Sets the model's update-pending flag and save request and posts its
    // autosave signal (a client changed a value).
    virtual void requestUpdateAndSave() = 0;

    // PDialog::setShown on the dialog parameter with that id, for one view
    // (-1: every view). Nothing when no such dialog exists.
    virtual void showDialog(int dialogId, int view, bool shown)
    {
        (void)dialogId;
        (void)view;
        (void)shown;
    }

    // translateText with the tree's translation table: copies the translation
    // of english (or english itself) into dest, cut to capacity - 1 characters.
    // True when dest changed.
    virtual bool translateText(char* dest, size_t capacity, const char* english, bool translatable);

    // writeTranslationLine of one English text into a language template.
    virtual void writeTranslationLine(CaptionTemplate& tmpl, const char* english)
    {
        (void)tmpl;
        (void)english;
    }

    // Processor::lockHigherLevelAction / unlock around a button's action, and
    // Model::updateModel after it. The lock reports false when it timed out.
    virtual bool lockHigherLevelAction() { return true; }
    virtual void unlockHigherLevelAction() {}
    virtual void updateModel() {}

    // Name of a parameter id ("ID_NONE" for -1); used in console messages.
    virtual const char* idName(int id) const
    {
        (void)id;
        return "";
    }

    // The JSON text buffer of a view (kViewTextSize bytes), or null.
    virtual char* viewText(int view)
    {
        (void)view;
        return nullptr;
    }

    // The whole-set reset that ID_ENUMACTION_RESET and ID_ENUMACTION_RESET_WEB
    // run: ParSet::resetSaveKind(value, ValueCopy::Default, true, true, view) and the gain-histogram
    // reset of the multiband containers.
    virtual void runResetAction(int value, int view)
    {
        (void)value;
        (void)view;
    }

private:
    static constexpr size_t kCaptionChunkBytes = 16384;

    std::vector<std::unique_ptr<LabelRecord>> keptSectionLabels_;
    std::vector<std::unique_ptr<char[]>> captionChunks_;
    char* captionChunk_ = nullptr;  // the chunk captions are placed in
    size_t captionChunkUsed_ = 0;
};

}  // namespace velorin
