// Option lists of a fixed capacity whose texts are shown as they are (never
// translated): the network interfaces (512 options) and the reset commands
// (48 options). Inserting into a full list, or at a position outside
// 0 .. count, is ignored.
#pragma once

#include <vector>

#include "params/OptionList.h"

namespace velorin {

// An option whose display text is its text itself.
class FixedOptionItem final : public OptionItem {
public:
    FixedOptionItem(int32_t value, const char* key, const char* text, size_t fieldSize, int32_t extra = 0,
                    uint8_t flag = 1);

    size_t displayLength() const override { return text_.size(); }
    const char* displayText() const override { return text_.c_str(); }
    const char* key() const override { return key_.c_str(); }
    // No English text: the shown text is not one to translate.
    const char* text() const override { return ""; }
    bool translate(ParameterOwner* table, bool translatable) const override;
    void writeTemplate(ParameterOwner* table, CaptionTemplate& tmpl) const override;

    int32_t extra;
    uint8_t flag;

private:
    std::string key_;
    std::string text_;
};

class FixedOptionList : public OptionList {
public:
    // capacity: the number of options it holds at most; fieldSize: the
    // longest text and key, in characters.
    FixedOptionList(int capacity, size_t fieldSize) : capacity_(capacity), fieldSize_(fieldSize) {}

    const OptionItem* item(int position) const override { return &items_[static_cast<size_t>(position)]; }
    int count() const override { return static_cast<int>(items_.size()); }
    int capacity() const { return capacity_; }
    void clear() { items_.clear(); }
    // Inserts at a position of 0 .. count (every caller appends).
    bool insert(int position, int32_t value, const char* key, const char* text, int32_t extra = 0,
                uint8_t flag = 1);
    bool append(int32_t value, const char* key, const char* text)
    {
        return insert(count(), value, key, text);
    }

private:
    int capacity_;
    size_t fieldSize_;
    std::vector<FixedOptionItem> items_;
};

}  // namespace velorin
