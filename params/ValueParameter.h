// The value parameter families: one design for every setting that holds a
// value (float, integer, text, boolean, enumeration, equaliser curve),
// instantiated once per family. Four copies of the value (5 current, 0 and 1 default, 2 stored, 3 and
// 4 reference), a save mode, per-view editability, resets to a copy, loading
// from a settings text and setting from a client with confirmation and save
// request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/Parameter.h"
#include "model/SettingsTextReport.h"
#include "params/ValueFamilies.h"

namespace velorin {

// Returns key unchanged; prints keys of 9 or more characters, followed by a
// newline, on standard error.
const char* checkSettingsKey(const char* key);

// A small rotating set of text buffers for formatted value texts; a returned
// buffer stays valid until eight further calls on the same thread.
char* scratchText(size_t* capacity);

// Fields a family adds behind the common ones; none for most families.
template <class Family>
struct FamilyFields {};

// A curve is saved as one settings element per point; the name and the label
// of one element are built here on request.
template <>
struct FamilyFields<CurveFamily> {
    static constexpr size_t kElementNameSize = 127;
    char elementName[kElementNameSize] = {};
    LabelRecord elementLabel{};
};

template <class Family>
class ValueParameter : public Parameter {
public:
    using Value = typename Family::Value;
    using Storage = typename Family::Storage;
    static constexpr size_t kShortKeySize = 9;  // 8 characters and the terminator

    // section and label may be null (no name).
    ValueParameter(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind,
                   const char* captionText, const char* key, const LabelRecord* section,
                   const LabelRecord* label);

    // ---- slots of the base ----
    void recomputeViewFlags() override;                                       // 2
    bool resetIfHidden() override;                                            // 3
    const char* displayText(int view, ValueCopy copy) override;               // 5
    bool resetsWithSaveKind() const override;                                 // 18
    bool mayRevertToStored() const override;                                  // 19
    Parameter* setSaveMode(int mode) override;                                // 20
    bool resetTo(int view, ValueCopy copy, bool notify) override;             // 21
    bool isUnchangedFrom(ValueCopy copy) const override;                      // 22
    bool loadsFromSettings(bool conditional) const override;                  // 23
    bool loadsFromSettingsInView(bool conditional, int view) const override;  // 24
    Parameter* setLoadsFromSettings(bool flag) override;                      // 25
    Parameter* setLoadsFromSettingsConditional(bool flag) override;           // 26
    bool isEditableInView(int view) const override;                           // 27
    Parameter* setEditable(bool flag) override;                               // 28
    Parameter* markEditabilityChanged(int view) override;                     // 29
    bool takeEditabilityChange(int view) override;                            // 30
    const char* settingsSectionName() const override;                         // 31
    const LabelRecord* settingsSectionLabel() const override;                 // 32
    const LabelRecord* settingsKeyLabel(int entry) const override;            // 33
    int settingsEntryCount() const override;                                  // 34
    const char* settingsKey(int entry) const override;                        // 35
    bool isSaved() const override;                                            // 36
    bool isSavedInView(int view) const override;                              // 37
    Parameter* setSaved(bool flag) override;                                  // 38
    const char* settingsValueText(int entry) override;                        // 39
    bool setFromSettingsText(int entry, const char* text) override;           // 40
    const char* valueText() override;                                         // 41
    int valueCount() const override;                                          // 42
    const char* shortKey() const override;                                    // 43
    bool isOptionalInSave() const override;                                   // 44
    Parameter* setOptionalInSave(bool flag) override;                         // 45
    float valueAsFloat() const override;                                      // 46
    bool setFromFloat(float x) override;                                      // 47
    bool isAtDefault() const override;                                        // 48
    double numericValue() const override;
    void writeJson(JsonReply& reply) override;                    // 49
    void setFromClientText(int view, const char* text) override;  // 50
    // Integer family: stores the value as the stored copy, marks all views
    // changed with reason 1 and redraws on an active-state change.
    void storeValue64(int64_t v) override;

    // ---- slots 52 to 61 ----
    virtual Value value(ValueCopy copy) const;                                // 52
    virtual bool setValue(Value v);                                           // 53
    virtual bool setFromClient(int view, Value v);                            // 54
    virtual const char* formatValue(char* buffer, size_t capacity, Value v);  // 55
    // Slot 56 is class-specific and has no family form.
    virtual bool valuesEqual(Value a, Value b) const;        // 57
    virtual void storeValue(Storage& destination, Value v);  // 58
    virtual Value parseValue(const char* text);              // 59
    virtual Value valueFromFloat(float x) const;             // 60
    // Returns false when the value is rejected; may adjust it.
    virtual bool validateValue(Value& v) const;  // 61
    // Reads a settings text: the value, or why it cannot be taken as it is.
    virtual SettingsReading readSettingsText(const char* text, Value& v);
    // The texts a settings file may give, for the report of a text that is
    // not one of them; empty when there is nothing short to say.
    virtual std::string settingsChoices() const { return {}; }

    // ---- builder operations (no changeable check) ----
    // Stores one value into all four copies.
    void setAllValues(Value v);
    // When v differs from the reference value: resetWhenHidden = 1, v becomes
    // the reference value, all views are marked changed with reason 1.
    ValueParameter* initValue(Value v);

    Value currentValue() const { return Family::get(currentValue_); }
    Value defaultValue() const { return Family::get(defaultValue_); }
    Value referenceValue() const { return Family::get(referenceValue_); }
    Value storedValue() const { return Family::get(storedValue_); }

    // ---- fields ----
    Storage currentValue_{};
    Storage defaultValue_{};
    Storage referenceValue_{};
    Storage storedValue_{};
    uint8_t editable = 1;
    uint8_t editableInView[kViewCount] = {};
    uint8_t editabilityChanged[kViewCount] = {};
    int32_t saveMode = 3;
    uint8_t saved = 1;
    uint8_t loadsFromSettingsFlag = 1;
    uint8_t loadsFromSettingsConditionalFlag = 0;
    // The settings section: the owner's copy of the section label (shared
    // by the settings of one section), or this parameter's own without an
    // owner.
    const LabelRecord* sectionLabel = nullptr;
    std::unique_ptr<LabelRecord> ownSectionLabel_;
    LabelRecord keyLabel;
    char shortKeyText[kShortKeySize];
    uint8_t optionalInSave = 1;
    int32_t confirmDialogId = -1;
    uint8_t resetWhenHidden = 0;
    [[no_unique_address]] mutable FamilyFields<Family> familyFields;

protected:
    Storage& copyStorage(ValueCopy copy);
    const Storage& copyStorage(ValueCopy copy) const;
    // Marks all views changed with reason 1 and redraws when the web "active"
    // state differs from the one given.
    void markValueChanged(bool displayBefore);
    // After a change from a client or a reset with notify: confirmation dialog,
    // model update and save request.
    void notifyClientChange(int view);
};

// The curve family's own forms of the operations that differ. A curve is
// saved as one element per point: slot 34 and slot 42 give the point count,
// slot 35 names element i "<key label> <frequency> Hz", slot 33 gives the
// names accepted when reading it (for element 212 of a 256-point curve also
// the older name with 6299 Hz, used when the 6298 Hz line is absent), slot 39
// is the point's text and slot 40 reads one point into the current and the
// stored curve. A curve has no display text, no float form and no client
// text; setting a curve copies its points one by one, counting every changed
// point in the current curve's change counter.
template <>
const LabelRecord* ValueParameter<CurveFamily>::settingsKeyLabel(int entry) const;
template <>
int ValueParameter<CurveFamily>::settingsEntryCount() const;
template <>
const char* ValueParameter<CurveFamily>::settingsKey(int entry) const;
template <>
const char* ValueParameter<CurveFamily>::settingsValueText(int entry);
template <>
bool ValueParameter<CurveFamily>::setFromSettingsText(int entry, const char* text);
template <>
int ValueParameter<CurveFamily>::valueCount() const;
template <>
float ValueParameter<CurveFamily>::valueAsFloat() const;
template <>
bool ValueParameter<CurveFamily>::setFromFloat(float x);
template <>
void ValueParameter<CurveFamily>::writeJson(JsonReply& reply);
template <>
bool ValueParameter<CurveFamily>::setValue(Value v);
template <>
const char* ValueParameter<CurveFamily>::formatValue(char* buffer, size_t capacity, Value v);
template <>
ValueParameter<CurveFamily>::Value ValueParameter<CurveFamily>::parseValue(const char* text);
template <>
ValueParameter<CurveFamily>::Value ValueParameter<CurveFamily>::valueFromFloat(float x) const;

extern template class ValueParameter<FloatFamily>;
extern template class ValueParameter<IntFamily>;
extern template class ValueParameter<TextFamily>;
extern template class ValueParameter<BoolFamily>;
extern template class ValueParameter<EnumFamily>;
extern template class ValueParameter<CurveFamily>;

using PFloatBase = ValueParameter<FloatFamily>;
using PIntBase = ValueParameter<IntFamily>;
using PTextBase = ValueParameter<TextFamily>;
using PBoolBase = ValueParameter<BoolFamily>;
using PEnumBase = ValueParameter<EnumFamily>;
using PCurveBase = ValueParameter<CurveFamily>;

}  // namespace velorin
