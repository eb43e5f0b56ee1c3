#include "params/FixedOptionList.h"

namespace velorin {

FixedOptionItem::FixedOptionItem(int32_t value, const char* key, const char* text, size_t fieldSize,
                                 int32_t extraValue, uint8_t flagValue)
    : OptionItem(value, 0, true)
    , extra(extraValue)
    , flag(flagValue)
    , key_(std::string(key != nullptr ? key : "").substr(0, fieldSize))
    , text_(std::string(text != nullptr ? text : "").substr(0, fieldSize))
{}

bool FixedOptionItem::translate(ParameterOwner*, bool) const
{
    return false;
}

void FixedOptionItem::writeTemplate(ParameterOwner*, CaptionTemplate&) const
{}

bool FixedOptionList::insert(int position, int32_t value, const char* key, const char* text, int32_t extra,
                             uint8_t flag)
{
    if (count() >= capacity_ || position < 0 || position > count()) return false;
    items_.insert(items_.begin() + position, FixedOptionItem(value, key, text, fieldSize_, extra, flag));
    return true;
}

}  // namespace velorin
