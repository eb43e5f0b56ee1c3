#include "params/PDialog.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "model/Model.h"
#include "params/GuiStream.h"
#include "params/PEnum.h"

namespace velorin {

namespace {

void copyCaption(char* destination, const char* text)
{
    std::snprintf(destination, kCaptionSize, "%s", text != nullptr ? text : "");
}

int64_t wallSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// Translates english into a std::string through the owner's table.
bool translateInto(ParameterOwner* owner, std::string& target, const std::string& english, bool translatable)
{
    if (owner == nullptr) {
        const bool changed = target != english;
        target = english;
        return changed;
    }
    std::vector<char> buffer(english.size() * 3 + 256, '\0');
    std::snprintf(buffer.data(), buffer.size(), "%s", target.c_str());
    const bool changed = owner->translateText(buffer.data(), buffer.size(), english.c_str(), translatable);
    if (changed) target = buffer.data();
    return changed;
}

}  // namespace

// ---- DialogButton ----

DialogButton::DialogButton(PDialog* dialog, const char* captionText, bool answer, bool isDefault,
                           DialogAction buttonAction, int32_t buttonValue)
    : model(dialog != nullptr ? dialog->model : nullptr)
    , owner(dialog)
    , answerFlag(answer ? 1 : 0)
    , defaultFlag(isDefault ? 1 : 0)
    , value(buttonValue)
    , action(buttonAction)
    , englishCaption(captionText != nullptr ? captionText : "")
{
    copyCaption(caption, captionText);
    if (model != nullptr) model->buttonList.push_back(this);
}

void DialogButton::translateCaptions()
{
    if (owner != nullptr && owner->ownerParSet != nullptr)
        owner->ownerParSet->translateText(caption, kCaptionSize, englishCaption.c_str(), true);
}

void DialogButton::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    if (owner != nullptr && owner->ownerParSet != nullptr)
        owner->ownerParSet->writeTranslationLine(tmpl, englishCaption.c_str());
}

void DialogButton::press(int view)
{
    if (answerFlag != 0 && owner->enabled != 0) owner->setAnswer(value, true);
    owner->setShown(view, false);
    ParameterOwner* tree = owner->ownerParSet;
    const bool locked = tree != nullptr && tree->lockHigherLevelAction();
    if (action.function != nullptr) action.function(action.context, view);
    if (tree != nullptr) tree->updateModel();
    if (locked) tree->unlockHigherLevelAction();
}

// ---- PDialog ----

PDialog::PDialog(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind, PEnum* boundSetting,
                 const char* titleText, const char* text)
    : Parameter(owner, viewMask, id, kind, "")
    , bound(boundSetting)
    , title(titleText != nullptr ? titleText : "")
    , englishTitle(title)
    , message(text != nullptr ? text : "")
    , englishMessage(message)
{
    for (uint8_t& shown : shownInView) shown = 0;
    markRedraw(-1, 1);
    if (model != nullptr) {
        if (kind == TYPE_WARNINGMINI)
            model->miniWarningList.push_back(this);
        else
            model->dialogList.push_back(this);
    }
    bindAnswerList(false);
}

PDialog::~PDialog() = default;

int PDialog::handleClientCommand(const uint16_t* words, int wordCount, int view, ClientInputResult* result)
{
    (void)result;
    if (wordCount < 2) return 0;
    return pressFromClient(static_cast<int16_t>(words[1]), view);
}

int PDialog::pressFromClient(int32_t value, int view)
{
    if (value == 0) {
        DialogButton* standard = defaultValue != 0 ? findButton(defaultValue) : nullptr;
        if (standard != nullptr)
            standard->press(view);
        else
            setShown(view, false);
        return 1;
    }
    DialogButton* button = findButton(value);
    if (button == nullptr) return 0;
    button->press(view);
    return 1;
}

void PDialog::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    const bool changed = view >= 0 && view < kViewCount && takeViewFlag(valueChanged, view) != 0;
    if (!changed && stream.fullRefresh == 0) return;
    stream.writeText(title.c_str());
    stream.writeText(message.c_str());
}

bool PDialog::visibleUnderDeprecation() const
{
    return deprecated == 0 || showDeprecated != 0 || enabled != 0;
}

Parameter* PDialog::markRedraw(int view, int reason)
{
    const bool appears = view == -1 || isShown(view);
    if (pressing_ == 0 && rememberedAnswer != nullptr && active != 0 && appears &&
        visibleUnderDeprecation() && available != 0) {
        pressing_ = 1;
        rememberedAnswer->press(view);
        pressing_ = 0;
    }
    return Parameter::markRedraw(view, reason);
}

void PDialog::translateCaptions()
{
    if (translateInto(ownerParSet, title, englishTitle, translatable != 0)) {
        for (uint8_t& flag : captionChanged) flag = 1;
    }
    if (translateMessage()) {
        markAllChanged(0);
        valueChanged[kSummaryIndex] = 1;
    }
}

void PDialog::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    if (ownerParSet == nullptr || translatable == 0) return;
    ownerParSet->writeTranslationLine(tmpl, englishTitle.c_str());
    ownerParSet->writeTranslationLine(tmpl, englishMessage.c_str());
}

bool PDialog::translateMessage()
{
    return translateInto(ownerParSet, message, englishMessage, translatable != 0);
}

bool PDialog::isSuppressed(int view, int32_t dialogId, bool show)
{
    (void)view;
    (void)dialogId;
    (void)show;
    return false;
}

void PDialog::setShown(int view, bool show)
{
    const int first = view == -1 ? 0 : view;
    const int last = view == -1 ? kViewCount - 1 : view;
    if (first < 0 || last >= kViewCount) return;
    for (int v = first; v <= last; ++v) {
        const uint8_t shown = (show && !isSuppressed(v, id, show)) ? 1 : 0;
        if (shown != shownInView[v]) {
            shownInView[v] = shown;
            markRedraw(v, 0);
        }
    }
}

void PDialog::bindAnswerList(bool activeSetting)
{
    if (bound == nullptr) return;
    for (int i = 0; i < answers.count(); ++i)
        answers.mutableItem(i)->translate(ownerParSet, translatable != 0);
    if (bound->optionList() == &answers)
        bound->reapplyValue();
    else
        bound->setOptionList(&answers);
    bound->setActive(activeSetting);
}

void PDialog::syncBoundSetting()
{
    if (bound == nullptr) return;
    if (answerPending != 0) {
        bound->applyValue(rememberedAnswer != nullptr ? rememberedAnswer->value : 0);
        answerPending = 0;
        return;
    }
    setAnswer(bound->currentValue(), false);
}

// ---- PQuestion ----

PQuestion::PQuestion(ParameterOwner* owner, uint64_t viewMask, int32_t id, PEnum* boundSetting,
                     const char* titleText, const char* text)
    : PDialog(owner, viewMask, id, TYPE_QUESTION, boundSetting, titleText, text)
{
    if (bound != nullptr) {
        answers.add(0, "0", "Always ask");
        bindAnswerList(false);
    }
}

void PQuestion::writeGuiUpdate(GuiStream& stream)
{
    PDialog::writeGuiUpdate(stream);
    const int view = stream.view;
    const bool changed = view >= 0 && view < kViewCount && buttonsChanged[view] != 0;
    if (!changed && stream.fullRefresh == 0) return;
    stream.writeInt32(static_cast<int32_t>(buttons.size()));
    for (const auto& button : buttons) {
        stream.writeText(button->caption);
        stream.writeInt32(button->value);
    }
}

void PQuestion::translateCaptions()
{
    PDialog::translateCaptions();
    bool changed = false;
    for (const auto& button : buttons) {
        if (ownerParSet != nullptr &&
            ownerParSet->translateText(button->caption, kCaptionSize, button->englishCaption.c_str(), true))
            changed = true;
    }
    if (changed) {
        markViewFlags(buttonsChanged, -1);
        markViewFlags(valueChanged, -1);
        lastChangeKind = kChangeKindValueSet;
    }
}

void PQuestion::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    PDialog::writeCaptionTemplate(tmpl);
    if (ownerParSet == nullptr) return;
    for (const auto& button : buttons)
        ownerParSet->writeTranslationLine(tmpl, button->englishCaption.c_str());
}

void PQuestion::setAnswer(int32_t value, bool pending)
{
    rememberedAnswer = (value == 0 || value == kEnumUnknown) ? nullptr : findButton(value);
    answerPending = pending ? 1 : 0;
    if (pending && model != nullptr) model->updatePending = 1;
}

DialogButton* PQuestion::findButton(int32_t value)
{
    if (value == 0 || value == kEnumUnknown) return nullptr;
    for (const auto& button : buttons) {
        if (button->value == value) return button.get();
    }
    return nullptr;
}

DialogButton* PQuestion::addButton(const char* captionText, bool answer, bool isDefault, DialogAction action,
                                   int32_t value)
{
    buttons.push_back(std::make_unique<DialogButton>(this, captionText, answer, isDefault, action, value));
    DialogButton* button = buttons.back().get();
    if (isDefault) defaultValue = value;
    markViewFlags(buttonsChanged, -1);
    buttonsChanged[kSummaryIndex] = 1;
    markAllChanged(0);
    valueChanged[kSummaryIndex] = 1;
    return button;
}

DialogButton* PQuestion::addAnswer(const char* captionText, const char* answerText, DialogAction action,
                                   int32_t value, bool isDefault)
{
    DialogButton* button = addButton(captionText, true, isDefault, action, value);
    char key[16];
    std::snprintf(key, sizeof key, "%d", value);
    answers.add(value, key, answerText);
    bindAnswerList(true);
    return button;
}

// ---- PWarning ----

int64_t (*PWarning::clock)() = wallSeconds;

PWarning::PWarning(ParameterOwner* owner, uint64_t viewMask, int32_t id, PEnum* boundSetting,
                   const char* titleText, const char* text, bool offers)
    : PDialog(owner, viewMask, id, titleText != nullptr ? TYPE_WARNING : TYPE_WARNINGMINI, boundSetting,
              titleText, text)
    , offersDontWarn(offers ? 1 : 0)
    , closeButton(this, "Close", false, true, DialogAction{}, kCloseValue)
{
    defaultValue = kCloseValue;
    copyCaption(boxText, "Don't show this warning again");
    if (offersDontWarn != 0) {
        answers.add(0, "0", "Warn me");
        answers.add(kCloseValue, "1", "Don't warn me again");
        bindAnswerList(true);
    }
}

PWarning* PWarning::makeMini(ParameterOwner* owner, uint64_t viewMask, int32_t id)
{
    auto* warning = new PWarning(owner, viewMask, id, nullptr, nullptr, nullptr, false);
    warning->translatable = 0;
    return warning;
}

int PWarning::handleClientCommand(const uint16_t* words, int wordCount, int view, ClientInputResult* result)
{
    (void)result;
    if (wordCount < 2) return 0;
    if (kind == TYPE_WARNINGMINI) return pressFromClient(static_cast<int16_t>(words[1]), view);
    closeButton.answerFlag = words[1] != 0 ? 1 : 0;
    const int32_t value = wordCount >= 3 ? static_cast<int16_t>(words[2]) : 0;
    return pressFromClient(value, view);
}

void PWarning::writeGuiStatic(GuiStream& stream)
{
    stream.writeWord(offersDontWarn);
}

void PWarning::translateCaptions()
{
    PDialog::translateCaptions();
    if (ownerParSet == nullptr) return;
    bool changed = ownerParSet->translateText(closeButton.caption, kCaptionSize, "Close", true);
    changed = ownerParSet->translateText(boxText, kCaptionSize, "Don't show this warning again", true) ||
              changed;
    if (changed) {
        for (uint8_t& flag : captionChanged) flag = 1;
    }
}

void PWarning::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    PDialog::writeCaptionTemplate(tmpl);
    if (ownerParSet == nullptr) return;
    ownerParSet->writeTranslationLine(tmpl, "Close");
    ownerParSet->writeTranslationLine(tmpl, "Don't show this warning again");
}

void PWarning::setAnswer(int32_t value, bool pending)
{
    if (value == 0)
        rememberedAnswer = nullptr;
    else if (value == kCloseValue)
        rememberedAnswer = &closeButton;
    answerPending = pending ? 1 : 0;
    if (pending && model != nullptr) model->updatePending = 1;
}

bool PWarning::isSuppressed(int view, int32_t dialogId, bool show)
{
    const bool displayed = active != 0 && (view == -1 || isShown(view)) && visibleUnderDeprecation() &&
                           available != 0;
    if (show == displayed) return false;
    if (kind == TYPE_WARNINGMINI || dialogId == kHelpBoxId) return false;
    if (view < 0 || view >= kViewCount) return false;
    const int64_t now = clock();
    if (now < blockedUntil[view]) return true;
    if (now - burstStart[view] >= kBurstSeconds) {
        burstCount[view] = 0;
        if (show) {
            burstStart[view] = now;
            burstCount[view] = 1;
        }
    } else if (show) {
        if (burstCount[view] == 0) {
            burstCount[view] = 1;
            burstStart[view] = now;
        } else {
            ++burstCount[view];
        }
        if (burstCount[view] > kBurstLimit) {
            blockedUntil[view] = burstStart[view] + kBlockSeconds;
            burstCount[view] = 0;
        }
    }
    return now < blockedUntil[view];
}

void PWarning::setText(const char* text)
{
    const char* newText = text != nullptr ? text : "";
    if (englishMessage == newText) return;
    englishMessage = newText;
    if (translateMessage()) {
        markAllChanged(0);
        valueChanged[kSummaryIndex] = 1;
    }
}

void PWarning::setTitle(const char* titleText)
{
    const char* newTitle = titleText != nullptr ? titleText : "";
    if (englishTitle == newTitle) return;
    englishTitle = newTitle;
    if (translateInto(ownerParSet, title, englishTitle, translatable != 0)) {
        markAllChanged(0);
        valueChanged[kSummaryIndex] = 1;
    }
}

void PWarning::reserveText(size_t messageRoom, size_t titleRoom)
{
    message.reserve(messageRoom);
    englishMessage.reserve(messageRoom);
    if (titleRoom > 0) {
        title.reserve(titleRoom);
        englishTitle.reserve(titleRoom);
    }
}

}  // namespace velorin
