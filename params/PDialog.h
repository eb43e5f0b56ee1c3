// Dialogs: questions (PQuestion, kind 32) and warnings (PWarning, kind 42,
// or 43 without a title) that a client shows as pop-ups, each view on its
// own. A dialog may be bound to an enumerated setting that remembers an
// answer: its options are the dialog's answers, and while it holds one the
// dialog no longer stays shown but answers itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/Parameter.h"
#include "params/OptionList.h"

namespace velorin {

class PDialog;
class PEnum;
struct GuiStream;

// What a dialog button does when chosen: function(context, view).
struct DialogAction {
    void (*function)(void* context, int view) = nullptr;
    void* context = nullptr;
};

class DialogButton : public TranslatedCaption {
public:
    DialogButton(PDialog* owner, const char* caption, bool answer, bool isDefault, DialogAction action,
                 int32_t value);

    // For view v (-1 all): an answer button records itself as the remembered
    // answer (pending) while the dialog is enabled; the dialog is hidden in
    // v; then, under the processor's higher-level-action lock, the action and
    // the model update run. When the lock is not obtained the action and the
    // update still run, and nothing is unlocked.
    void press(int view);

    // The caption in the current language (through the dialog's tree).
    void translateCaptions() override;
    void writeCaptionTemplate(CaptionTemplate& tmpl) override;

    Model* model;
    PDialog* owner;
    uint8_t answerFlag;
    uint8_t defaultFlag;
    int32_t value;
    DialogAction action;
    char caption[kCaptionSize] = {};
    std::string englishCaption;
};

class PDialog : public Parameter {
public:
    // bound: the enumerated setting that remembers the answer, or null.
    // title and text may be null. Hidden in every view; joins the model's
    // dialog list (mini-warning list for kind 43).
    PDialog(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind, PEnum* bound,
            const char* title, const char* text);
    ~PDialog() override;

    // ---- slots of the base ----
    // The shown flags change only through setShown.
    void recomputeViewFlags() override {}
    const char* caption() const override { return title.c_str(); }
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    // Title and message when the view's value-changed flag (taken) or a full
    // refresh asks for them.
    void writeGuiUpdate(GuiStream& stream) override;
    // Presses the remembered answer first when the dialog would appear in the
    // view, then marks the redraw.
    Parameter* markRedraw(int view, int reason) override;
    void translateCaptions() override;
    void writeCaptionTemplate(CaptionTemplate& tmpl) override;

    // ---- the dialogs' own operations ----
    virtual void setAnswer(int32_t value, bool pending) = 0;
    virtual DialogButton* findButton(int32_t value) = 0;
    // Translates the message; true when the translated text changed.
    virtual bool translateMessage();
    virtual bool isSuppressed(int view, int32_t dialogId, bool show);

    // View -1 means views 0 to 11.
    void setShown(int view, bool show);
    bool isShown(int view) const { return view >= 0 && view < kViewCount && shownInView[view] != 0; }
    // With a bound setting: the answer list becomes its option list and its
    // active byte follows active.
    void bindAnswerList(bool active);
    // The walkers keep dialog and bound setting in step: a pending answer
    // goes into the setting, else the setting's value selects the answer.
    void syncBoundSetting();
    // The visibility rule of deprecated parameters, for the answering test.
    bool visibleUnderDeprecation() const;

    PEnum* bound;
    std::string title;
    std::string englishTitle;
    std::string message;
    std::string englishMessage;
    int32_t defaultValue = 0;
    uint8_t answerPending = 0;
    DialogButton* rememberedAnswer = nullptr;
    OptionVectorList answers;

protected:
    // Reads the button value of a client press (the first number after the
    // widget word for questions and mini warnings) and presses.
    int pressFromClient(int32_t value, int view);

private:
    uint8_t pressing_ = 0;
};

class PQuestion : public PDialog {
public:
    // With a bound setting the answer "Always ask" (value 0, key "0") is
    // offered first; the setting stays inactive until the first answer.
    PQuestion(ParameterOwner* owner, uint64_t viewMask, int32_t id, PEnum* bound, const char* title,
              const char* text);

    void writeGuiUpdate(GuiStream& stream) override;
    void translateCaptions() override;
    void writeCaptionTemplate(CaptionTemplate& tmpl) override;
    void setAnswer(int32_t value, bool pending) override;
    DialogButton* findButton(int32_t value) override;

    DialogButton* addButton(const char* caption, bool answer, bool isDefault, DialogAction action,
                            int32_t value);
    // A button with the answer flag and an option (value, key = the value in
    // decimal, answerText) of the bound setting, which becomes active.
    DialogButton* addAnswer(const char* caption, const char* answerText, DialogAction action, int32_t value,
                            bool isDefault);

    uint8_t buttonsChanged[kViewCount] = {};
    std::vector<std::unique_ptr<DialogButton>> buttons;
};

class PWarning : public PDialog {
public:
    static constexpr int32_t kCloseValue = 4;
    static constexpr int32_t kHelpBoxId = 14461;
    static constexpr int64_t kBurstSeconds = 17;
    static constexpr int64_t kBlockSeconds = 30;
    static constexpr int kBurstLimit = 3;

    // Kind 42, or 43 without a title. With offersDontWarn the answers "Warn
    // me" (0) and "Don't warn me again" (4, key "1") are bound, active.
    PWarning(ParameterOwner* owner, uint64_t viewMask, int32_t id, PEnum* bound, const char* title,
             const char* text, bool offersDontWarn);
    // The kind-43 warning without title, text, bound setting or answers;
    // not translatable.
    static PWarning* makeMini(ParameterOwner* owner, uint64_t viewMask, int32_t id);

    // A question-less press: the first number is the box state, the second
    // the button (0, the Close button, when it is missing).
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    // One word: the don't-warn-again offer.
    void writeGuiStatic(GuiStream& stream) override;
    bool isEditableInView(int view) const override
    {
        (void)view;
        return true;
    }
    void translateCaptions() override;
    void writeCaptionTemplate(CaptionTemplate& tmpl) override;
    void setAnswer(int32_t value, bool pending) override;
    DialogButton* findButton(int32_t value) override
    {
        (void)value;
        return &closeButton;
    }
    // The flood limit: the fourth showing in one view within 17 seconds of
    // the first of a burst is held back, and every showing until 30 seconds
    // after that first one. Mini warnings and the help box are never held.
    bool isSuppressed(int view, int32_t dialogId, bool show) override;

    // Texts that the model and the web server set; a changed text is
    // retranslated and marks every view changed.
    void setText(const char* text);
    void setTitle(const char* titleText);
    // Reserves room in the message (and title) texts.
    void reserveText(size_t messageRoom, size_t titleRoom = 0);

    // The clock of the flood limit (seconds); tests set their own.
    static int64_t (*clock)();

    uint8_t offersDontWarn;
    DialogButton closeButton;
    char boxText[kCaptionSize] = {};
    int32_t burstCount[kViewCount] = {};
    int64_t burstStart[kViewCount] = {};
    int64_t blockedUntil[kViewCount] = {};
};

}  // namespace velorin
