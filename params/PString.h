// PString: a free-text setting (kind 37) of a maximum length in bytes; a
// text cut to that length never ends inside a UTF-8 sequence. Entries that
// depend on it are emptied whenever its text changes.
#pragma once

#include <set>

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
    const char* text() const { return currentValue(); }
    size_t maxLength() const { return maxLength_; }

    // Entries emptied when this one changes.
    void addDependent(PString* dependent) { dependents_.insert(dependent); }

    // value_text, then "value" (the text, unless hidden) and "type".
    void writeJson(JsonReply& reply) override;

    char formats[2][kFormatSize] = {};
    int32_t valueClass = -1;
    uint8_t state = 0;          // result of the last setText
    uint8_t hidden = 0;         // the text is not shown to clients
    int32_t refreshCounter = 0; // 10 after a non-empty text, 0 after an empty one

private:
    size_t maxLength_;
    std::set<PString*> dependents_;
};

}  // namespace velorin
