#include "params/PEnum.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "params/GuiStream.h"
#include "params/TextBuffer.h"

namespace velorin {

namespace {

void copyText(char* dest, const char* text)
{
    copyBounded(dest, PEnum::kTextSize, text);
}

}  // namespace

PEnum::PEnum(ParameterOwner* owner, uint64_t mask, int32_t ident, const OptionList* list, bool unknownAllowed,
             float scaleArg, int32_t initialValue, const char* key, const LabelRecord* section,
             const LabelRecord* label, const char* captionArg, uint8_t flag)
    : PEnumBase(owner, mask, ident, TYPE_ENUM, captionArg, key, section, label)
    , acceptsUnknown(unknownAllowed ? 1 : 0)
    , scale(scaleArg)
    , lastFlag(flag)
    , list_(list)
{
    setAllValues(initialValue);
    if (changeable) selectValue(initialValue);
}

PEnum* PEnum::constructUnbound(ParameterOwner* owner, uint64_t viewMask, int32_t id, const OptionList* list,
                               const LabelRecord* label, const char* caption, uint8_t flag)
{
    LabelRecord emptySection;
    makeLabelRecord(emptySection, "", nullptr);
    return new PEnum(owner, viewMask, id, list, false, 0.0f, kEnumUnknown, "", &emptySection, label, caption,
                     flag);
}

const OptionItem* PEnum::findLast(int32_t v) const
{
    if (!list_) return nullptr;
    const OptionItem* found = nullptr;
    for (int i = 0, n = list_->count(); i < n; ++i) {
        const OptionItem* item = list_->item(i);
        if (item && item->value == v) found = item;
    }
    return found;
}

const OptionItem* PEnum::findFirst(int32_t v, int* position) const
{
    int n = list_ ? list_->count() : 0;
    for (int i = 0; i < n; ++i) {
        const OptionItem* item = list_->item(i);
        if (item && item->value == v) {
            if (position) *position = i;
            return item;
        }
    }
    if (position) *position = n;
    return nullptr;
}

bool PEnum::selectValue(int32_t v)
{
    int32_t next;
    const OptionItem* item = findLast(v);
    if (list_ == nullptr && v != kEnumUnknown) {
        next = v;
        unknownState_ = 0;
    } else if (item) {
        next = v;
        copyText(keyText_, item->key());
        unknownState_ = 0;
    } else if (acceptsUnknown) {
        next = v;
        unknownState_ = 1;
    } else {
        if (isResetCommand()) return false;
        next = value(ValueCopy::Default);
        keyText_[0] = 0;
    }
    if (next == value(ValueCopy::Current)) return false;
    bool before = displayState();
    PEnumBase::storeValue(currentValue_, next);
    markValueChanged(before);
    return true;
}

bool PEnum::setValue(int32_t v)
{
    if (!changeable) return false;
    if (v == kEnumUnknown && unknownState_) {
        if (value(ValueCopy::Current) == kEnumUnknown) return false;
        storeValue(kEnumUnknown);
        return true;
    }
    return selectValue(v);
}

void PEnum::storeValue(int32_t v)
{
    bool before = displayState();
    PEnumBase::storeValue(currentValue_, v);
    markValueChanged(before);
}

SettingsReading PEnum::readSettingsText(const char* text, int32_t& v)
{
    v = parseValue(text);
    return v == kEnumUnknown ? SettingsReading::NoOption : SettingsReading::Accepted;
}

std::string PEnum::settingsChoices() const
{
    constexpr int kListedOptions = 12;
    if (list_ == nullptr || list_->count() <= 0) return {};
    std::vector<std::string> keys;
    bool consecutive = true;
    long previous = 0;
    for (int i = 0; i < list_->count(); ++i) {
        const OptionItem* option = list_->item(i);
        if (option == nullptr || !option->selectable) continue;
        const char* key = option->key();
        char* end = nullptr;
        const long number = std::strtol(key, &end, 10);
        if (end == key || *end != '\0' || (!keys.empty() && number != previous + 1)) consecutive = false;
        previous = number;
        keys.emplace_back(key);
    }
    if (keys.empty()) return {};
    if (consecutive && keys.size() > 2) return keys.front() + " to " + keys.back();
    if (keys.size() > kListedOptions) return {};
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
    return text;
}

bool PEnum::validateValue(int32_t& v) const
{
    return acceptsUnknown || findLast(v) != nullptr;
}

bool PEnum::setFromClient(int view, int32_t v)
{
    bool changed = PEnumBase::setFromClient(view, v);
    // The reset commands act on every choice, changed or not.
    if (isResetCommand() && ownerParSet) ownerParSet->runResetAction(value(ValueCopy::Current), view);
    return changed;
}

const char* PEnum::settingsValueText(int)
{
    // Without any option list (a question setting whose dialog does not
    // exist) the value is written as its number.
    if (list_ == nullptr) {
        std::snprintf(keyText_, kTextSize, "%d", static_cast<int>(value(ValueCopy::Current)));
        return keyText_;
    }
    if (unknownState_) return keyText_;
    int position = 0;
    const OptionItem* item = findFirst(value(ValueCopy::Current), &position);
    if (item) return item->key();
    if (!isResetCommand()) {
        std::fprintf(stderr, "Enum %s index is %d/%d while unknown is not active\n",
                     ownerParSet ? ownerParSet->idName(id) : "", position, list_ ? list_->count() : 0);
    }
    return keyText_;
}

int32_t PEnum::parseValue(const char* text)
{
    char buffer[kTextSize];
    copyText(buffer, text);
    size_t n = std::strlen(buffer);
    while (n > 0 && buffer[n - 1] == ' ') buffer[--n] = 0;
    // The text is kept whole (trailing blanks included) as the key text.
    copyText(keyText_, text);
    if (text && text[0])
        std::snprintf(unknownDisplay_, kTextSize, "%.240s (not detected)", text);
    else
        copyText(unknownDisplay_, "(Last selected value unknown)");
    if (list_ == nullptr) {
        char* end = nullptr;
        const long number = std::strtol(buffer, &end, 10);
        return end != buffer && *end == '\0' ? static_cast<int32_t>(number) : kEnumUnknown;
    }
    int count = list_->count();
    for (int i = 0; i < count; ++i) {
        const OptionItem* item = list_->item(i);
        if (item && std::strcmp(item->key(), buffer) == 0) return item->value;
    }
    return kEnumUnknown;
}

const char* PEnum::formatValue(char*, size_t, int32_t v)
{
    if (!list_ || list_->count() == 0) return "ENUM INVALID";
    if (v == kEnumUnknown) return unknownDisplay_;
    const OptionItem* item = findFirst(v, nullptr);
    if (!item) return unknownDisplay_;
    if (!item->selectable) return "";
    return item->displayText();
}

const char* PEnum::valueText()
{
    if (!list_) return "---";
    return displayText(-1, ValueCopy::Current);
}

float PEnum::valueAsFloat() const
{
    return EnumFamily::toFloat(value(ValueCopy::Current), scale);
}

int32_t PEnum::valueFromFloat(float x) const
{
    return EnumFamily::fromFloat(x, scale);
}

bool PEnum::takeListChange(int view)
{
    return takeViewFlag(listChanged_, view) != 0;
}

bool PEnum::hasListChange(int view) const
{
    if (view < 0 || view >= kViewCount) return false;
    return listChanged_[view] != 0;
}

bool PEnum::translateListItems()
{
    if (!list_) return false;
    bool changed = false;
    // Option texts live in the list; a shared list is translated once per user.
    for (int i = 0, n = list_->count(); i < n; ++i) {
        const OptionItem* item = list_->item(i);
        if (item && item->translate(ownerParSet, translatable != 0)) changed = true;
    }
    return changed;
}

void PEnum::translateCaptions()
{
    Parameter::translateCaptions();
    if (translateListItems()) {
        for (int v = 0; v < kViewCount; ++v) listChanged_[v] = 1;
        markViewFlags(valueChanged, -1);
    }
}

void PEnum::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    if (translatable != 1) return;
    Parameter::writeCaptionTemplate(tmpl);
    if (!list_) return;
    for (int i = 0, n = list_->count(); i < n; ++i) {
        const OptionItem* item = list_->item(i);
        if (item) item->writeTemplate(ownerParSet, tmpl);
    }
}

void PEnum::writeGuiUpdate(GuiStream& stream)
{
    stream.writeInt32(value(ValueCopy::Current));
    if (!stream.fullRefresh) return;
    int count = list_ ? list_->count() : 0;
    stream.writeWord(static_cast<uint16_t>(count + (unknownState_ ? 1 : 0)));
    for (int i = 0; i < count; ++i) {
        const OptionItem* item = list_->item(i);
        stream.writeInt32(item->value);
        stream.writeWord(static_cast<uint16_t>(item->level));
        stream.writeWord(item->selectable);
        stream.writeText(item->displayText());
    }
    if (unknownState_) {
        stream.writeInt32(kEnumUnknown);
        stream.writeWord(static_cast<uint16_t>(-1));
        stream.writeWord(1);
        stream.writeText(unknownDisplay_);
    }
}

void PEnum::reapply()
{
    if (scale == 0.0f) return;
    if (acceptsUnknown || keyText_[0]) {
        char key[kTextSize];
        copyText(key, keyText_);
        setFromSettingsText(0, key);
    } else if (value(ValueCopy::Current) != kEnumUnknown) {
        setValue(value(ValueCopy::Current));
    }
}

void PEnum::setOptionList(const OptionList* list)
{
    if (list == list_) return;
    list_ = list;
    // A list swapped in has empty texts until it is translated.
    translateListItems();
    reapply();
    for (int v = 0; v < kViewCount; ++v) listChanged_[v] = 1;
    markAllChanged(0);
}

void PEnum::reapplyValue()
{
    reapply();
    for (int v = 0; v < kViewCount; ++v) listChanged_[v] = 1;
    markAllChanged(0);
}

int32_t PEnum::currentIndex(const OptionList* list) const
{
    if (!list || list->count() == 0) return kEnumUnknown;
    if (acceptsUnknown) return kEnumUnknown;
    int32_t current = value(ValueCopy::Current);
    int count = list->count();
    int position = count;
    if (current != kEnumUnknown) {
        for (int i = 0; i < count; ++i) {
            const OptionItem* item = list->item(i);
            if (item && item->value == current) {
                position = i;
                break;
            }
        }
    }
    if (position < count) return current;
    if (!isResetCommand()) {
        std::fprintf(stderr, "Enum %s index is %d/%d while unknown is not active\n",
                     ownerParSet ? ownerParSet->idName(id) : "", position, count);
    }
    return kEnumUnknown;
}

const char* PEnum::optionText(const OptionList* list, int position) const
{
    int count = list ? list->count() : 0;
    if (position < 0 || position >= count) {
        if (!unknownState_) {
            std::fprintf(stderr, "Enum %s index is %d/%d while unknown is not active\n",
                         ownerParSet ? ownerParSet->idName(id) : "", position, count);
        }
        return unknownDisplay_;
    }
    return list->item(position)->displayText();
}

}  // namespace velorin
