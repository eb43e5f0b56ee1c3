// PDisplayText: a text shown to clients (kind 12), a value of the text family.
// With an empty format and a length above 0 the caption is a pattern that
// receives the text ("%s" shows the text); with length 0 it is a fixed label.
#pragma once

#include "params/ValueParameter.h"

namespace velorin {

class PDisplayText : public PTextBase {
public:
    static constexpr size_t kFormatSize = 48;

    PDisplayText(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind, size_t maxLength,
                 const char* initialText, const char* caption, const char* format);

    const char* caption() const override;

    // Stores a text that differs from the current one (bounded by the maximum
    // length) and marks every view changed. No failure.
    virtual void setText(const char* text);
    // When the text changed since the last copy: copies it into destination
    // (maxLength + 1 bytes) and clears the changed byte.
    void copyTextIfChanged(char* destination);

    const char* text() const { return currentValue(); }
    size_t maxLength() const { return maxLength_; }

private:
    size_t maxLength_;
    char format_[kFormatSize];
    uint8_t textChanged_ = 0;
    mutable char captionBuffer_[kCaptionSize * 2];
};

// Replaces the first "%s" of pattern with text ("%%" becomes "%") without
// handing the pattern to printf.
void substituteText(char* buffer, size_t capacity, const char* pattern, const char* text);

}  // namespace velorin
