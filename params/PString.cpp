#include "params/PString.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "model/ParameterKinds.h"
#include "params/JsonText.h"
#include "params/PDisplayText.h"
#include "params/TextBuffer.h"

namespace velorin {

namespace {

constexpr size_t kMaxClientText = 2048;
constexpr size_t kStoredTextInStream = 12;

// The format with the text in place of its first "%s".
void substituteFormat(char* buffer, size_t capacity, const char* format, const char* text)
{
    substituteText(buffer, capacity, format[0] != '\0' ? format : "%s", text != nullptr ? text : "");
}

}  // namespace

PString::PString(ParameterOwner* owner, uint64_t viewMask, int32_t id, size_t maxLength,
                 const char* initialText, const char* key, const LabelRecord* section,
                 const LabelRecord* label, const char* caption, const char* format)
    : PTextBase(owner, viewMask, id, TYPE_STRING, caption, key, section, label)
    , maxLength_(maxLength)
{
    for (char* f : {formats[0], formats[1]}) copyBounded(f, kFormatSize, format);
    currentValue_.resize(maxLength);
    defaultValue_.resize(maxLength);
    referenceValue_.resize(maxLength);
    storedValue_.resize(maxLength);
    setAllValues(initialText != nullptr ? initialText : "");
}

bool PString::setText(const char* newText)
{
    TextBuffer bounded(maxLength_);
    bounded.assign(newText != nullptr ? newText : "");
    const bool differs = !valuesEqual(bounded.c_str(), currentValue());
    if (differs) {
        for (PString* dependent : dependents_) {
            if (dependent != this) dependent->setText("");
        }
    }
    bool stored = false;
    if (differs && changeable) {
        const bool before = displayState();
        currentValue_.assign(bounded.c_str());
        markValueChanged(before);
        valueChanged[kSummaryIndex] = 1;
        lastChangeKind = kChangeKindValueSet;
        stored = true;
    }
    state = stored ? 1 : 0;
    refreshCounter = bounded.c_str()[0] != 0 ? 10 : 0;
    return stored;
}

bool PString::setFromClient(int view, const char* newText)
{
    if (!setText(newText)) return false;
    if (ownerParSet != nullptr) {
        if (linkedDialogId != -1) ownerParSet->showDialog(linkedDialogId, view, true);
        ownerParSet->requestUpdateAndSave();
    }
    return true;
}

bool PString::isSavedInView(int view) const
{
    return hidden == 0 && PTextBase::isSavedInView(view);
}

const char* PString::displayText(int view, ValueCopy copy)
{
    char* buffer = ownerParSet != nullptr ? ownerParSet->viewText(view) : nullptr;
    static thread_local char fallback[ParameterOwner::kViewTextSize];
    if (buffer == nullptr) buffer = fallback;
    const char* shown = value(copy);
    // A secret shows only whether it is set.
    if (hidden != 0) shown = shown[0] != '\0' ? "********" : "";
    substituteFormat(buffer, ParameterOwner::kViewTextSize, formats[1], shown);
    return buffer;
}

void PString::finishConstruction()
{
    const int width = static_cast<int>(strnlen(formats[1], kFormatSize) + maxLength_);
    if (width != measuredWidth + 2 && measuredWidth != -1) markAllChanged(1);
    measuredWidth = width - 2;
}

int PString::handleClientCommand(const uint16_t* words, int wordCount, int view, ClientInputResult* result)
{
    (void)result;
    if (wordCount < 2) return 0;
    const int command = words[1];
    if (command == 3 && wordCount >= 3) {
        const int announced = words[2];
        const int available = wordCount - 3;
        int length = std::min(announced, available);
        length = std::min(length, static_cast<int>(kMaxClientText));
        if (measuredWidth >= 0) length = std::min(length, measuredWidth + 2);
        std::string typed;
        typed.reserve(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            const char byte = static_cast<char>(words[3 + i] & 0xFF);
            if (byte == '\0') break;
            typed += byte;
        }
        if (isEditableInView(view)) setFromClient(view, typed.c_str());
        return 3 + std::max(announced, 0);
    }
    if (command == 99) {
        if (isEditableInView(view) && mayRevertToStored() && !valuesEqual(currentValue(), storedValue())) {
            resetTo(view, ValueCopy::Stored, true);
            if (ownerParSet != nullptr) ownerParSet->markUpdatePending();
        }
        return 2;
    }
    return 2;
}

void PString::writeGuiUpdate(GuiStream& stream)
{
    const int view = stream.view;
    const bool changed = view >= 0 && view < kViewCount && takeViewFlag(valueChanged, view) != 0;
    if (!changed && stream.fullRefresh == 0) return;
    stream.writeText(displayText(view, ValueCopy::Current));
    stream.writeText(hidden != 0 ? "" : currentValue());
    const bool resettable = isEditableInView(view) && (saveMode == 1 || saveMode == 3);
    uint16_t flags = resettable ? 1 : 0;
    if (resettable && !valuesEqual(currentValue(), storedValue())) flags |= 2;
    if (state != 0) flags |= 4;
    stream.writeWord(flags);
    if (resettable) stream.writeText(displayText(view, ValueCopy::Stored), kStoredTextInStream);
}

void PString::writeGuiStatic(GuiStream& stream)
{
    stream.writeWord(static_cast<uint16_t>(maxLength_));
    stream.writeWord(0);
    stream.writeWord(1);
    stream.writeWord(allowsNewlines);
    stream.writeWord((saveMode == 1 || saveMode == 3) ? 1 : 0);
    stream.writeInt32(-1);
}

void PString::translateCaptions()
{
    Parameter::translateCaptions();
    if (ownerParSet != nullptr && ownerParSet->translateText(formats[1], kFormatSize, formats[0], true))
        finishConstruction();
}

void PString::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    Parameter::writeCaptionTemplate(tmpl);
    if (ownerParSet != nullptr) ownerParSet->writeTranslationLine(tmpl, formats[0]);
}

void PString::writeJson(JsonReply& reply)
{
    jsonValueText(*this, reply);
    jsonAppend(reply, ", \"value\": \"");
    if (!hidden) jsonAppendEscaped(reply, currentValue());
    jsonAppend(reply, "\", \"type\": \"");
    jsonAppend(reply, "string");
    jsonAppend(reply, "\"");
}

}  // namespace velorin
