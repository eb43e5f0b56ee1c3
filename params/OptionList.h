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

class OptionItem {
public:
    OptionItem(int32_t value, const char* key, const char* text, int32_t level = 0, bool selectable = true);
    OptionItem(const OptionItem& other);
    OptionItem& operator=(const OptionItem& other);
    virtual ~OptionItem();

    virtual size_t displayLength() const;
    // The display text: empty until translated, then the translation or the
    // English text, cut to the capacity.
    virtual const char* displayText() const { return translation_; }
    virtual const char* key() const { return key_.c_str(); }
    // Refills the display text; true when it changed.
    virtual bool translate(ParameterOwner* table, bool translatable);
    virtual void writeTemplate(ParameterOwner* table, CaptionTemplate& tmpl);

    const char* text() const { return text_.c_str(); }

    int32_t value;
    int32_t level;
    uint8_t selectable;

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

// A list over a fixed array of items. item() does not check the position:
// every caller checks it against count() first. The program's static lists
// are constant-initialised empty and given their arrays at start-up; having
// no destructor to run, they stay whole until the process ends, whatever
// order the exit handlers and the other statics' destructors run in.
class StaticOptionList : public OptionList {
public:
    constexpr StaticOptionList() = default;
    constexpr StaticOptionList(OptionItem* items, int count) : items_(items), count_(count) {}
    const OptionItem* item(int position) const override { return &items_[position]; }
    OptionItem* mutableItem(int position) { return &items_[position]; }
    int count() const override { return count_; }
    void assign(OptionItem* items, int count)
    {
        items_ = items;
        count_ = count;
    }

private:
    OptionItem* items_ = nullptr;
    int count_ = 0;
};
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
    OptionItem* mutableItem(int position) { return &items_[position]; }

private:
    std::vector<OptionItem> items_;
};

}  // namespace velorin
