#include "params/PString.h"

#include <cstring>

#include "model/ParameterKinds.h"
#include "params/JsonText.h"
#include "params/TextBuffer.h"

namespace velorin {

PString::PString(ParameterOwner* owner, uint64_t viewMask, int32_t id, size_t maxLength, const char* initialText,
                 const char* key, const LabelRecord* section, const LabelRecord* label, const char* caption,
                 const char* format)
    : PTextBase(owner, viewMask, id, TYPE_STRING, caption, key, section, label)
    , maxLength_(maxLength)
{
    for (char* f : {formats[0], formats[1]})
        copyBounded(f, kFormatSize, format);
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
            if (dependent != this)
                dependent->setText("");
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

void PString::writeJson(JsonReply& reply)
{
    jsonValueText(*this, reply);
    jsonAppend(reply, ", \"value\": \"");
    if (!hidden)
        jsonAppendEscaped(reply, currentValue());
    jsonAppend(reply, "\", \"type\": \"");
    jsonAppend(reply, "string");
    jsonAppend(reply, "\"");
}

}  // namespace velorin
