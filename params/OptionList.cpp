#include "params/OptionList.h"

#include <cstring>

namespace velorin {

void OptionItem::writeTemplate(ParameterOwner* table, CaptionTemplate& tmpl) const
{
    if (table) table->writeTranslationLine(tmpl, text());
}

bool translateOptionText(ParameterOwner* table, bool translatable, char* display, size_t capacity,
                         const char* english)
{
    if (table) return table->translateText(display, capacity + 1, english, translatable);
    bool changed = std::strncmp(display, english, capacity) != 0;
    std::strncpy(display, english, capacity);
    display[capacity] = 0;
    return changed;
}

size_t StaticOptionItem::displayLength() const
{
    return strnlen(display_, capacity_);
}

bool StaticOptionItem::translate(ParameterOwner* table, bool translatable) const
{
    return translateOptionText(table, translatable, display_, capacity_, text_);
}

OwnedOptionItem::OwnedOptionItem(int32_t v, const char* key, const char* text, int32_t lvl, bool sel)
    : OptionItem(v, lvl, sel)
    , key_(key ? key : "")
    , text_(text ? text : "")
{
    allocateTranslation();
}

OwnedOptionItem::OwnedOptionItem(const OwnedOptionItem& other)
    : OptionItem(other)
    , key_(other.key_)
    , text_(other.text_)
{
    allocateTranslation();
}

OwnedOptionItem& OwnedOptionItem::operator=(const OwnedOptionItem& other)
{
    if (this != &other) {
        OptionItem::operator=(other);
        key_ = other.key_;
        text_ = other.text_;
        delete[] translation_;
        allocateTranslation();
    }
    return *this;
}

OwnedOptionItem::~OwnedOptionItem()
{
    delete[] translation_;
}

void OwnedOptionItem::allocateTranslation()
{
    capacity_ = optionDisplayCapacity(text_.size());
    translation_ = new char[capacity_ + 1]();
}

size_t OwnedOptionItem::displayLength() const
{
    return strnlen(translation_, capacity_);
}

bool OwnedOptionItem::translate(ParameterOwner* table, bool translatable) const
{
    return translateOptionText(table, translatable, translation_, capacity_, text_.c_str());
}

const OptionItem* OptionVectorList::item(int position) const
{
    if (position < 0 || position >= count()) return nullptr;
    return &items_[position];
}

}  // namespace velorin
