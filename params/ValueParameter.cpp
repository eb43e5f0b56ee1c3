#include "params/ValueParameter.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "params/JsonText.h"
#include "params/ViewFlags.h"

namespace velorin {

// ---- shared helpers ----

const char* checkSettingsKey(const char* key)
{
    if (key && std::strlen(key) >= 9) std::fprintf(stderr, "%s\n", key);
    return key;
}

char* scratchText(size_t* capacity)
{
    constexpr int kCount = 8;
    constexpr size_t kSize = 1024;
    thread_local char buffers[kCount][kSize];
    thread_local int next = 0;
    char* b = buffers[next];
    next = (next + 1) % kCount;
    b[0] = 0;
    if (capacity) *capacity = kSize;
    return b;
}

IntFamily::Value IntFamily::parse(const char* text)
{
    return text ? std::strtoll(text, nullptr, 10) : 0;
}

float IntFamily::toFloat(Value v, int64_t scale)
{
    return static_cast<float>(v) / static_cast<float>(scale);
}

IntFamily::Value IntFamily::fromFloat(float x, int64_t scale, int64_t minimum, int64_t maximum)
{
    float product = static_cast<float>(scale) * x;
    Value v = static_cast<Value>(static_cast<double>(product) + 0.125);
    if (maximum == -1 && minimum == 0) return v;
    if (v < minimum) v = minimum;
    if (v > maximum) v = maximum;
    return v;
}

BoolFamily::Value BoolFamily::parse(const char* text)
{
    return text ? std::strtol(text, nullptr, 10) != 0 : false;
}

float EnumFamily::toFloat(Value v, float scale)
{
    return static_cast<float>(v) / scale;
}

EnumFamily::Value EnumFamily::fromFloat(float x, float scale)
{
    float product = scale * x;
    double rounded = x >= 0.0f ? static_cast<double>(product) + 0.125 : static_cast<double>(product) - 0.125;
    return static_cast<Value>(rounded);
}

namespace {

// The name a settings file is written with: the label's write name, empty
// for an empty label. Read from the label itself rather than kept as a copy
// beside it (the labels do not change after construction, and two copies
// cost 200 bytes in every setting of a tree of thousands).
const char* writtenName(const LabelRecord& label)
{
    return label.count != 0 ? label.writeName() : "";
}

}  // namespace

// ---- ValueParameter ----

template <class Family>
ValueParameter<Family>::ValueParameter(ParameterOwner* owner, uint64_t mask, int32_t ident,
                                       int32_t kindNumber, const char* captionArg, const char* key,
                                       const LabelRecord* section, const LabelRecord* label)
    : Parameter(owner, mask, ident, kindNumber, captionArg)
{
    if (section == nullptr) {
        sectionLabel = &kNoLabel;
    } else if (owner != nullptr) {
        sectionLabel = owner->keepSectionLabel(*section);
    } else {
        ownSectionLabel_ = std::make_unique<LabelRecord>(*section);
        sectionLabel = ownSectionLabel_.get();
    }
    if (label)
        keyLabel = *label;
    else
        makeLabelRecord(keyLabel, nullptr, nullptr);
    std::memset(shortKeyText, 0, sizeof shortKeyText);
    const char* k = checkSettingsKey(key);
    if (k) std::strncpy(shortKeyText, k, kShortKeySize - 1);
}

template <class Family>
typename ValueParameter<Family>::Storage& ValueParameter<Family>::copyStorage(ValueCopy copy)
{
    switch (copy) {
    case ValueCopy::Default:
    case ValueCopy::DefaultOnly: return defaultValue_;
    case ValueCopy::Stored: return storedValue_;
    case ValueCopy::Reference:
    case ValueCopy::ReferenceIfDifferent: return referenceValue_;
    case ValueCopy::Current: break;
    }
    return currentValue_;
}

template <class Family>
const typename ValueParameter<Family>::Storage& ValueParameter<Family>::copyStorage(ValueCopy copy) const
{
    return const_cast<ValueParameter*>(this)->copyStorage(copy);
}

template <class Family>
typename ValueParameter<Family>::Value ValueParameter<Family>::value(ValueCopy copy) const
{
    return Family::get(copyStorage(copy));
}

template <class Family>
void ValueParameter<Family>::recomputeViewFlags()
{
    Parameter::recomputeViewFlags();
    uint32_t high = static_cast<uint32_t>(viewMask >> 32);
    for (int v = 0; v < kViewCount; ++v) {
        uint32_t editMask = ownerParSet ? ownerParSet->viewEditMask(v) : 0xFFFFFFFFu;
        uint8_t b = (editMask & high) != 0 ? 1 : 0;
        if (b != editableInView[v]) {
            editableInView[v] = b;
            if (editable == 1) markEditabilityChanged(v);
        }
    }
}

template <class Family>
bool ValueParameter<Family>::resetIfHidden()
{
    if (enabled == 1 || resetWhenHidden == 0) return false;
    if (!valuesEqual(value(ValueCopy::Current), value(ValueCopy::Reference))) return false;
    if (changeable && saveMode != 0) {
        setValue(value(ValueCopy::Default));
        lastChangeKind = ValueCopy::DefaultOnly;
    }
    return true;
}

template <class Family>
const char* ValueParameter<Family>::displayText(int, ValueCopy copy)
{
    size_t capacity = 0;
    char* buffer = scratchText(&capacity);
    return formatValue(buffer, capacity, value(copy));
}

template <class Family>
bool ValueParameter<Family>::resetsWithSaveKind() const
{
    return (saveMode & 2) != 0;
}

template <class Family>
bool ValueParameter<Family>::mayRevertToStored() const
{
    return (saveMode & 1) != 0;
}

template <class Family>
Parameter* ValueParameter<Family>::setSaveMode(int mode)
{
    saveMode = mode;
    return this;
}

template <class Family>
void ValueParameter<Family>::markValueChanged(bool displayBefore)
{
    markAllChanged(1);
    if (displayState() != displayBefore) markRedraw(-1, 1);
}

template <class Family>
void ValueParameter<Family>::notifyClientChange(int view)
{
    if (!ownerParSet) return;
    if (confirmDialogId != -1) ownerParSet->showDialog(confirmDialogId, view, true);
    ownerParSet->requestUpdateAndSave();
}

template <class Family>
bool ValueParameter<Family>::resetTo(int view, ValueCopy copy, bool notify)
{
    if (!changeable || saveMode == 0) return false;
    if (copy == ValueCopy::ReferenceIfDifferent &&
        valuesEqual(value(ValueCopy::Reference), value(ValueCopy::Default))) {
        lastChangeKind = ValueCopy::ReferenceIfDifferent;
        return false;
    }
    if (copy == ValueCopy::Default || copy == ValueCopy::Reference ||
        copy == ValueCopy::ReferenceIfDifferent) {
        Value source = value(copy == ValueCopy::Default ? ValueCopy::Default : ValueCopy::Reference);
        if (!valuesEqual(value(ValueCopy::Stored), source)) {
            bool before = displayState();
            storeValue(storedValue_, source);
            markValueChanged(before);
        }
    }
    Value next = copy == ValueCopy::DefaultOnly ? value(ValueCopy::Default) : value(ValueCopy::Stored);
    bool result = setValue(next);
    if (notify && result) notifyClientChange(view);
    lastChangeKind = copy;
    // A reset without notification reports no change to its caller.
    return result && notify;
}

template <class Family>
bool ValueParameter<Family>::isUnchangedFrom(ValueCopy copy) const
{
    if (lastChangeKind == copy) return true;
    if (valuesEqual(value(ValueCopy::Current), value(copy))) return true;
    if (lastChangeKind == kChangeKindValueSet) return false;
    return valuesEqual(value(lastChangeKind), value(copy));
}

template <class Family>
bool ValueParameter<Family>::loadsFromSettings(bool conditional) const
{
    return loadsFromSettingsFlag || (conditional && loadsFromSettingsConditionalFlag);
}

template <class Family>
bool ValueParameter<Family>::loadsFromSettingsInView(bool conditional, int view) const
{
    // An entry that only a full settings file restores (the active stream
    // key) loads there even when no client may edit it.
    if (conditional && loadsFromSettingsConditionalFlag != 0 && loadsFromSettingsFlag == 0 && editable == 0)
        return true;
    return loadsFromSettings(conditional) && isEditableInView(view);
}

template <class Family>
Parameter* ValueParameter<Family>::setLoadsFromSettings(bool flag)
{
    loadsFromSettingsFlag = flag ? 1 : 0;
    return this;
}

template <class Family>
Parameter* ValueParameter<Family>::setLoadsFromSettingsConditional(bool flag)
{
    loadsFromSettingsConditionalFlag = flag ? 1 : 0;
    return this;
}

template <class Family>
bool ValueParameter<Family>::isEditableInView(int view) const
{
    return editable && viewFlagSet(editableInView, view);
}

template <class Family>
Parameter* ValueParameter<Family>::setEditable(bool flag)
{
    uint8_t b = flag ? 1 : 0;
    if (b != editable) {
        editable = b;
        markEditabilityChanged(-1);
    }
    return this;
}

template <class Family>
Parameter* ValueParameter<Family>::markEditabilityChanged(int view)
{
    markViewFlags(editabilityChanged, view);
    editabilityChanged[kSummaryIndex] = 1;
    return this;
}

template <class Family>
bool ValueParameter<Family>::takeEditabilityChange(int view)
{
    return takeViewFlag(editabilityChanged, view) != 0;
}

template <class Family>
const char* ValueParameter<Family>::settingsSectionName() const
{
    return writtenName(*sectionLabel);
}

template <class Family>
const LabelRecord* ValueParameter<Family>::settingsSectionLabel() const
{
    return sectionLabel;
}

template <class Family>
const LabelRecord* ValueParameter<Family>::settingsKeyLabel(int) const
{
    return &keyLabel;
}

template <class Family>
int ValueParameter<Family>::settingsEntryCount() const
{
    return 1;
}

template <class Family>
const char* ValueParameter<Family>::settingsKey(int) const
{
    return writtenName(keyLabel);
}

template <class Family>
bool ValueParameter<Family>::isSaved() const
{
    return saved != 0;
}

template <class Family>
bool ValueParameter<Family>::isSavedInView(int view) const
{
    return saved && viewFlagSet(shownInView, view);
}

template <class Family>
Parameter* ValueParameter<Family>::setSaved(bool flag)
{
    saved = flag ? 1 : 0;
    return this;
}

template <class Family>
const char* ValueParameter<Family>::settingsValueText(int)
{
    // Settings texts hold booleans as numbers (read back with strtol); the
    // display text "YES"/"NO" is for people only.
    if constexpr (std::is_same_v<Family, BoolFamily>) return value(ValueCopy::Current) ? "1" : "0";
    size_t capacity = 0;
    char* buffer = scratchText(&capacity);
    return formatValue(buffer, capacity, value(ValueCopy::Current));
}

template <class Family>
SettingsReading ValueParameter<Family>::readSettingsText(const char* text, Value& v)
{
    const char* t = text != nullptr ? text : "";
    if constexpr (std::is_same_v<Family, FloatFamily>) {
        char* end = nullptr;
        const double number = std::strtod(t, &end);
        if (end == t || !std::isfinite(number)) return SettingsReading::NotANumber;
        // A number past the float's range ("1e308") is the largest float
        // of its sign, which the control's range then brings in.
        constexpr double kLargest = std::numeric_limits<float>::max();
        v = static_cast<float>(std::clamp(number, -kLargest, kLargest));
        return SettingsReading::Accepted;
    } else if constexpr (std::is_same_v<Family, IntFamily>) {
        char* end = nullptr;
        const long long number = std::strtoll(t, &end, 10);
        if (end == t) return SettingsReading::NotANumber;
        v = number;
        return SettingsReading::Accepted;
    } else if constexpr (std::is_same_v<Family, BoolFamily>) {
        char* end = nullptr;
        double number = static_cast<double>(std::strtol(t, &end, 10));
        if (end == t) return SettingsReading::NotANumber;
        // A decimal fraction or exponent ("1e30", "0.5") is read whole, so
        // that it is judged as the number it is.
        if (*end == '.' || *end == 'e' || *end == 'E') {
            number = std::strtod(t, &end);
            if (!std::isfinite(number)) return SettingsReading::NotANumber;
        }
        v = number != 0;
        return (number == 0 || number == 1) ? SettingsReading::Accepted : SettingsReading::Clamped;
    } else {
        v = parseValue(text);
        return SettingsReading::Accepted;
    }
}

template <class Family>
bool ValueParameter<Family>::setFromSettingsText(int, const char* text)
{
    Value v{};
    const SettingsReading reading = readSettingsText(text, v);
    SettingsTextReport* report = SettingsTextReport::active();
    if (reading == SettingsReading::NotANumber) {
        if (report != nullptr) report->report(*this, text, reading, nullptr);
        return false;
    }
    bool result = setValue(v);
    if (!valuesEqual(value(ValueCopy::Stored), value(ValueCopy::Current))) {
        bool before = displayState();
        storeValue(storedValue_, value(ValueCopy::Current));
        if (!result) {
            markViewFlags(valueChanged, -1);
            lastChangeKind = kChangeKindValueSet;
        }
        if (displayState() != before) markRedraw(-1, 1);
    }
    lastChangeKind = ValueCopy::Stored;
    if (reading != SettingsReading::Accepted && report != nullptr)
        report->report(*this, text, reading, settingsValueText(0),
                       reading == SettingsReading::NoOption ? settingsChoices().c_str() : nullptr);
    return result;
}

template <class Family>
const char* ValueParameter<Family>::valueText()
{
    return displayText(-1, ValueCopy::Current);
}

template <class Family>
int ValueParameter<Family>::valueCount() const
{
    return 1;
}

template <class Family>
const char* ValueParameter<Family>::shortKey() const
{
    return shortKeyText;
}

template <class Family>
bool ValueParameter<Family>::isOptionalInSave() const
{
    return optionalInSave && isSaved();
}

template <class Family>
Parameter* ValueParameter<Family>::setOptionalInSave(bool flag)
{
    optionalInSave = flag ? 1 : 0;
    return this;
}

template <class Family>
double ValueParameter<Family>::numericValue() const
{
    if constexpr (std::is_same_v<Family, BoolFamily>) {
        return currentValue() ? 1.0 : 0.0;
    } else if constexpr (std::is_same_v<Family, IntFamily> || std::is_same_v<Family, EnumFamily> ||
                         std::is_same_v<Family, FloatFamily>) {
        return static_cast<double>(currentValue());
    } else {
        return 0.0;
    }
}

template <class Family>
float ValueParameter<Family>::valueAsFloat() const
{
    Value v = value(ValueCopy::Current);
    if constexpr (std::is_same_v<Family, TextFamily>) {
        (void)v;
        return 0.0f;
    } else if constexpr (std::is_same_v<Family, BoolFamily>) {
        return BoolFamily::toFloat(v);
    } else if constexpr (std::is_same_v<Family, IntFamily>) {
        return IntFamily::toFloat(v, 1);
    } else if constexpr (std::is_same_v<Family, FloatFamily>) {
        return v;
    } else {
        return EnumFamily::toFloat(v, 1.0f);
    }
}

template <class Family>
void ValueParameter<Family>::storeValue64(int64_t v)
{
    if constexpr (std::is_same_v<Family, IntFamily>) {
        bool before = displayState();
        storeValue(storedValue_, v);
        markValueChanged(before);
    } else {
        (void)v;
    }
}

template <class Family>
bool ValueParameter<Family>::setFromFloat(float x)
{
    ValueCopy previous = lastChangeKind;
    bool differs = x != valueAsFloat();
    bool result = setValue(valueFromFloat(x));
    lastChangeKind = (differs || previous == kChangeKindValueSet) ? kChangeKindValueSet : previous;
    return result;
}

template <class Family>
bool ValueParameter<Family>::isAtDefault() const
{
    return valuesEqual(value(ValueCopy::Current), value(ValueCopy::Default)) &&
           valuesEqual(value(ValueCopy::Stored), value(ValueCopy::Default));
}

template <class Family>
void ValueParameter<Family>::writeJson(JsonReply& reply)
{
    jsonValueText(*this, reply);
    if constexpr (std::is_same_v<Family, BoolFamily>)
        jsonAppendMember(reply, "value", value(ValueCopy::Current) ? "YES" : "NO");
    else
        jsonAppendMember(reply, "value", settingsValueText(0));
    jsonAppendMember(reply, "type", Family::kJsonType);
}

template <class Family>
void ValueParameter<Family>::setFromClientText(int view, const char* text)
{
    if (!text) return;
    Value v = parseValue(text);
    if (isEditableInView(view < 0 ? -1 : view)) setFromClient(view, v);
}

template <class Family>
bool ValueParameter<Family>::setValue(Value v)
{
    if (!changeable || valuesEqual(v, value(ValueCopy::Current))) return false;
    bool before = displayState();
    storeValue(currentValue_, v);
    markValueChanged(before);
    return true;
}

template <class Family>
bool ValueParameter<Family>::setFromClient(int view, Value v)
{
    if (!validateValue(v)) return false;
    if (!setValue(v)) return false;
    notifyClientChange(view);
    return true;
}

template <class Family>
const char* ValueParameter<Family>::formatValue(char* buffer, size_t capacity, Value v)
{
    if constexpr (std::is_same_v<Family, TextFamily>) {
        (void)buffer;
        (void)capacity;
        return v ? v : "";
    } else if constexpr (std::is_same_v<Family, BoolFamily>) {
        (void)buffer;
        (void)capacity;
        return v ? "YES" : "NO";
    } else if constexpr (std::is_same_v<Family, FloatFamily>) {
        std::snprintf(buffer, capacity, "%g", static_cast<double>(v));
        return buffer;
    } else if constexpr (std::is_same_v<Family, IntFamily>) {
        std::snprintf(buffer, capacity, "%" PRId64, v);
        return buffer;
    } else {
        std::snprintf(buffer, capacity, "%d", static_cast<int>(v));
        return buffer;
    }
}

template <class Family>
bool ValueParameter<Family>::valuesEqual(Value a, Value b) const
{
    return Family::equal(a, b);
}

template <class Family>
void ValueParameter<Family>::storeValue(Storage& destination, Value v)
{
    Family::assign(destination, v);
}

template <class Family>
typename ValueParameter<Family>::Value ValueParameter<Family>::parseValue(const char* text)
{
    if constexpr (std::is_same_v<Family, TextFamily>) {
        return text ? text : "";
    } else if constexpr (std::is_same_v<Family, BoolFamily>) {
        return BoolFamily::parse(text);
    } else if constexpr (std::is_same_v<Family, IntFamily>) {
        return IntFamily::parse(text);
    } else if constexpr (std::is_same_v<Family, FloatFamily>) {
        return text ? std::strtof(text, nullptr) : 0.0f;
    } else {
        return text ? static_cast<Value>(std::strtol(text, nullptr, 10)) : 0;
    }
}

template <class Family>
typename ValueParameter<Family>::Value ValueParameter<Family>::valueFromFloat(float x) const
{
    if constexpr (std::is_same_v<Family, TextFamily>) {
        (void)x;
        return value(ValueCopy::Current);
    } else if constexpr (std::is_same_v<Family, BoolFamily>) {
        return BoolFamily::fromFloat(x);
    } else if constexpr (std::is_same_v<Family, IntFamily>) {
        return IntFamily::fromFloat(x, 1, 0, -1);
    } else if constexpr (std::is_same_v<Family, FloatFamily>) {
        return x;
    } else {
        return EnumFamily::fromFloat(x, 1.0f);
    }
}

template <class Family>
bool ValueParameter<Family>::validateValue(Value&) const
{
    return true;
}

template <class Family>
void ValueParameter<Family>::setAllValues(Value v)
{
    storeValue(currentValue_, v);
    storeValue(defaultValue_, v);
    storeValue(referenceValue_, v);
    storeValue(storedValue_, v);
}

template <class Family>
ValueParameter<Family>* ValueParameter<Family>::initValue(Value v)
{
    if (!valuesEqual(v, value(ValueCopy::Reference))) {
        resetWhenHidden = 1;
        storeValue(referenceValue_, v);
        markAllChanged(1);
    }
    return this;
}

// ---- the equaliser-curve family ----

template <>
int ValueParameter<CurveFamily>::settingsEntryCount() const
{
    return curvePointCount(*currentValue_.get());
}

template <>
int ValueParameter<CurveFamily>::valueCount() const
{
    return settingsEntryCount();
}

template <>
const char* ValueParameter<CurveFamily>::settingsKey(int entry) const
{
    char* name = familyFields.elementName;
    name[0] = '\0';
    const int count = settingsEntryCount();
    if (entry >= 0 && entry < count)
        curveElementName(name, sizeof familyFields.elementName, writtenName(keyLabel), entry, count);
    return name;
}

template <>
const LabelRecord* ValueParameter<CurveFamily>::settingsKeyLabel(int entry) const
{
    LabelRecord& label = familyFields.elementLabel;
    const int count = settingsEntryCount();
    if (entry < 0 || entry >= count) {
        makeLabelRecord(label, nullptr, nullptr);
        return &label;
    }
    const char* name = settingsKey(entry);
    if (count == kPeqPoints && entry == kCurveAliasElement) {
        // The name is looked up first; the older name only when it is absent.
        char older[FamilyFields<CurveFamily>::kElementNameSize];
        std::snprintf(older, sizeof older, "%s %d Hz", writtenName(keyLabel), kCurveAliasFrequency);
        makeLabelRecord(label, name, older);
    } else {
        makeLabelRecord(label, name, nullptr);
    }
    return &label;
}

template <>
const char* ValueParameter<CurveFamily>::settingsValueText(int entry)
{
    size_t capacity = 0;
    char* buffer = scratchText(&capacity);
    const ParametricEq* current = currentValue_.get();
    if (entry >= 0 && entry < curvePointCount(*current))
        curvePointText(buffer, capacity, current->curve()[entry]);
    return buffer;
}

template <>
bool ValueParameter<CurveFamily>::setFromSettingsText(int entry, const char* text)
{
    if (text == nullptr || text[0] == '\0') return false;
    ParametricEq* current = currentValue_.get();
    ParametricEq* loaded = storedValue_.get();
    bool stored = false;
    if (entry >= 0 && entry < curvePointCount(*current)) {
        const float v = static_cast<float>(std::strtod(text, nullptr));
        if (v != current->curve()[entry]) {
            const bool before = displayState();
            current->editCurvePoint(entry, v);
            if (loaded->curve()[entry] != v) loaded->setCurvePoint(entry, v);
            markValueChanged(before);
            stored = true;
        } else if (loaded->curve()[entry] != v) {
            loaded->setCurvePoint(entry, v);
            markAllChanged(1);
            stored = true;
        }
    }
    lastChangeKind = ValueCopy::Stored;
    return stored;
}

template <>
float ValueParameter<CurveFamily>::valueAsFloat() const
{
    return 0.0f;
}

template <>
bool ValueParameter<CurveFamily>::setFromFloat(float)
{
    return false;
}

template <>
void ValueParameter<CurveFamily>::writeJson(JsonReply& reply)
{
    jsonValueTextCurve(*this, reply);
}

template <>
bool ValueParameter<CurveFamily>::setValue(Value v)
{
    ParametricEq* current = currentValue_.get();
    if (!changeable || v == nullptr || v == current) return false;
    const bool before = displayState();
    const int n = curvePointCount(*current);
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        if (v->curve()[i] != current->curve()[i]) {
            current->editCurvePoint(i, v->curve()[i]);
            changed = true;
        }
    }
    if (changed) markValueChanged(before);
    return changed;
}

template <>
const char* ValueParameter<CurveFamily>::formatValue(char*, size_t, Value)
{
    return "";
}

template <>
ValueParameter<CurveFamily>::Value ValueParameter<CurveFamily>::parseValue(const char*)
{
    return nullptr;
}

template <>
ValueParameter<CurveFamily>::Value ValueParameter<CurveFamily>::valueFromFloat(float) const
{
    return nullptr;
}

template class ValueParameter<FloatFamily>;
template class ValueParameter<IntFamily>;
template class ValueParameter<TextFamily>;
template class ValueParameter<BoolFamily>;
template class ValueParameter<EnumFamily>;
template class ValueParameter<CurveFamily>;

}  // namespace velorin
