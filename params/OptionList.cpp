#include "params/OptionList.h"

#include <cstring>

namespace velorin {

OptionItem::OptionItem(int32_t v, const char* key, const char* text, int32_t lvl, bool sel)
    : value(v)
    , level(lvl)
    , selectable(sel ? 1 : 0)
    , key_(key ? key : "")
    , text_(text ? text : "")
{
    allocateTranslation();
}

OptionItem::OptionItem(const OptionItem& other)
    : value(other.value)
    , level(other.level)
    , selectable(other.selectable)
    , key_(other.key_)
    , text_(other.text_)
{
    allocateTranslation();
}

OptionItem& OptionItem::operator=(const OptionItem& other)
{
    if (this != &other) {
        value = other.value;
        level = other.level;
        selectable = other.selectable;
        key_ = other.key_;
        text_ = other.text_;
        delete[] translation_;
        allocateTranslation();
    }
    return *this;
}

OptionItem::~OptionItem()
{
    delete[] translation_;
}

void OptionItem::allocateTranslation()
{
    size_t c = text_.size() * 3;
    if (c < 128) c = 128;
    if (c > 256) c = 256;
    capacity_ = c;
    translation_ = new char[c + 1]();
}

size_t OptionItem::displayLength() const
{
    return strnlen(translation_, capacity_);
}

bool OptionItem::translate(ParameterOwner* table, bool translatable)
{
    if (table) return table->translateText(translation_, capacity_ + 1, text_.c_str(), translatable);
    bool changed = std::strncmp(translation_, text_.c_str(), capacity_) != 0;
    std::strncpy(translation_, text_.c_str(), capacity_);
    translation_[capacity_] = 0;
    return changed;
}

void OptionItem::writeTemplate(ParameterOwner* table, CaptionTemplate& tmpl)
{
    if (table) table->writeTranslationLine(tmpl, text_.c_str());
}

const OptionItem* OptionVectorList::item(int position) const
{
    if (position < 0 || position >= count()) return nullptr;
    return &items_[position];
}

}  // namespace velorin
