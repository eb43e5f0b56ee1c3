#include "params/PDisplayText.h"

#include <cstring>

#include "params/TextBuffer.h"

namespace velorin {

void substituteText(char* buffer, size_t capacity, const char* pattern, const char* text)
{
    if (capacity == 0) return;
    size_t length = 0;
    bool substituted = false;
    auto put = [&](char c) {
        if (length + 1 < capacity) buffer[length++] = c;
    };
    for (const char* p = pattern ? pattern : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else if (!substituted && p[0] == '%' && p[1] == 's') {
            for (const char* t = text ? text : ""; *t; ++t) put(*t);
            substituted = true;
            ++p;
        } else {
            put(*p);
        }
    }
    buffer[length] = 0;
}

PDisplayText::PDisplayText(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t kindNumber,
                           size_t maxLength, const char* initialText, const char* captionArg,
                           const char* format)
    : PTextBase(owner, mask, ident, kindNumber, captionArg, "", nullptr, nullptr)
    , maxLength_(maxLength)
{
    copyBounded(format_, kFormatSize, format);
    currentValue_.resize(maxLength);
    defaultValue_.resize(maxLength);
    referenceValue_.resize(maxLength);
    storedValue_.resize(maxLength);
    setAllValues(initialText);
}

const char* PDisplayText::caption() const
{
    if (format_[0] || maxLength_ == 0) return captionText;
    substituteText(captionBuffer_, sizeof captionBuffer_, captionText, currentValue());
    return captionBuffer_;
}

void PDisplayText::setText(const char* newText)
{
    // Compare what would be stored: a longer text whose kept part equals the
    // current text is no change.
    TextBuffer bounded(maxLength_);
    bounded.assign(newText);
    if (valuesEqual(bounded.c_str(), currentValue())) return;
    currentValue_.assign(bounded.c_str());
    textChanged_ = 1;
    markChanged(-1, 0);
}

void PDisplayText::copyTextIfChanged(char* destination)
{
    if (!textChanged_) return;
    std::memcpy(destination, currentValue(), maxLength_ + 1);
    textChanged_ = 0;
}

}  // namespace velorin
