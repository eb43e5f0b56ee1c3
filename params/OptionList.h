// One choice of an enumerated setting and the list interface through which an
// enumeration reads its choices. An enumeration stores an item's value, never
// its position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "model/ParameterOwner.h"

namespace velorin {

// An option as an enumeration sees it: value, level and whether it can be
// chosen, the key settings texts store, the English text and the display
// text (the text as translated). The display text is empty until the first
// translation, then the translation or the English text, cut to the item's
// capacity: three times the English length, 128 to 256 bytes.
//
// The kinds of item keep their texts where they like: StaticOptionItem in
// constant tables with its display text in a buffer it names,
// OwnedOptionItem in strings and a buffer of its own. Items are never
// deleted through this interface.
class OptionItem {
public:
    virtual size_t displayLength() const = 0;
    virtual const char* displayText() const = 0;
    virtual const char* key() const = 0;
    virtual const char* text() const = 0;
    // Refills the display text; true when it changed. The display text is no
    // part of the item's value: a constant item translates too.
    virtual bool translate(ParameterOwner* table, bool translatable) const = 0;
    virtual void writeTemplate(ParameterOwner* table, CaptionTemplate& tmpl) const;

    int32_t value;
    int32_t level;
    uint8_t selectable;

protected:
    constexpr OptionItem(int32_t v, int32_t lvl, bool sel) : value(v), level(lvl), selectable(sel ? 1 : 0) {}
    constexpr OptionItem(const OptionItem&) = default;
    constexpr OptionItem& operator=(const OptionItem&) = default;
    ~OptionItem() = default;
};

// The display text's capacity for an English text of `length` bytes.
constexpr size_t optionDisplayCapacity(size_t length)
{
    const size_t c = length * 3;
    return c < 128 ? 128 : (c > 256 ? 256 : c);
}

// Translates into `display` (capacity + 1 bytes): through the table, else
// the English text itself. True when the display text changed.
bool translateOptionText(ParameterOwner* table, bool translatable, char* display, size_t capacity,
                         const char* english);

// An option of the program's constant tables: value, key and text are
// constant data; the display text lives in a buffer of capacity + 1 bytes
// the table gives it (see pages/options/OptionTables.cpp).
class StaticOptionItem final : public OptionItem {
public:
    constexpr StaticOptionItem(int32_t v, const char* key, const char* text, char* display, uint16_t capacity)
        : OptionItem(v, 0, true)
        , key_(key)
        , text_(text)
        , display_(display)
        , capacity_(capacity)
    {}

    size_t displayLength() const override;
    const char* displayText() const override { return display_; }
    const char* key() const override { return key_; }
    const char* text() const override { return text_; }
    bool translate(ParameterOwner* table, bool translatable) const override;

private:
    const char* key_;
    const char* text_;
    char* display_;
    uint16_t capacity_;
};
static_assert(std::is_trivially_destructible_v<StaticOptionItem>,
              "the constant tables are read by exit handlers that may run after every static destructor");

// An option that keeps copies of its texts and a display buffer of its own
// (the lists built while the program runs, and tests).
class OwnedOptionItem final : public OptionItem {
public:
    OwnedOptionItem(int32_t value, const char* key, const char* text, int32_t level = 0,
                    bool selectable = true);
    OwnedOptionItem(const OwnedOptionItem& other);
    OwnedOptionItem& operator=(const OwnedOptionItem& other);
    ~OwnedOptionItem();

    size_t displayLength() const override;
    const char* displayText() const override { return translation_; }
    const char* key() const override { return key_.c_str(); }
    const char* text() const override { return text_.c_str(); }
    bool translate(ParameterOwner* table, bool translatable) const override;

private:
    void allocateTranslation();

    size_t capacity_ = 0;
    char* translation_ = nullptr;
    std::string key_;
    std::string text_;
};

// Lists are never deleted through this interface, so its destructor is not
// virtual: a list without members to destroy (StaticOptionList) is then
// trivially destructible.
class OptionList {
public:
    virtual const OptionItem* item(int position) const = 0;
    virtual int count() const = 0;

protected:
    ~OptionList() = default;
};

// A list over a fixed array of items it does not own. item() does not check
// the position: every caller checks it against count() first.
template <class Item>
class ItemArrayList : public OptionList {
public:
    constexpr ItemArrayList() = default;
    constexpr ItemArrayList(Item* items, int count) : items_(items), count_(count) {}
    const OptionItem* item(int position) const override { return &items_[position]; }
    int count() const override { return count_; }

private:
    Item* items_ = nullptr;
    int count_ = 0;
};

// The program's static lists: constant-initialised over their constant
// tables. Having no destructor to run, they stay whole until the process
// ends, whatever order the exit handlers and the other statics' destructors
// run in.
using StaticOptionList = ItemArrayList<const StaticOptionItem>;
static_assert(std::is_trivially_destructible_v<StaticOptionList>,
              "the static lists are read by exit handlers that may run after every static destructor");

// A list that owns a growable vector of items.
class OptionVectorList : public OptionList {
public:
    // Returns null for a position outside the list.
    const OptionItem* item(int position) const override;
    int count() const override { return static_cast<int>(items_.size()); }
    void add(int32_t value, const char* key, const char* text)
    {
        items_.emplace_back(value, key, text, 0, true);
    }
    OwnedOptionItem* mutableItem(int position) { return &items_[position]; }

private:
    std::vector<OwnedOptionItem> items_;
};

}  // namespace velorin
