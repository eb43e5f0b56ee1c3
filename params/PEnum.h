// PEnum: an enumerated setting. It holds the value of an option of its list
// (never its position); -9999 is the unknown value.
#pragma once

#include "params/OptionList.h"
#include "params/ValueParameter.h"

namespace velorin {

struct GuiStream;

// The two whole-set reset commands.
constexpr int32_t kEnumActionResetId = 10371;     // ID_ENUMACTION_RESET
constexpr int32_t kEnumActionResetWebId = 15002;  // ID_ENUMACTION_RESET_WEB

class PEnum : public PEnumBase {
public:
    static constexpr size_t kTextSize = 256;

    PEnum(ParameterOwner* owner, uint64_t viewMask, int32_t id, const OptionList* list, bool acceptsUnknown,
          float scale, int32_t initialValue, const char* key, const LabelRecord* section,
          const LabelRecord* label, const char* caption, uint8_t flag);

    // An enumeration without a bound setting (the reset commands): unknown
    // values not allowed, scale 0, nothing selected (-9999), no key, a
    // section with one empty name.
    static PEnum* constructUnbound(ParameterOwner* owner, uint64_t viewMask, int32_t id,
                                   const OptionList* list, const LabelRecord* label, const char* caption,
                                   uint8_t flag);

    // ---- overrides ----
    void writeGuiUpdate(GuiStream& stream) override;
    bool takeListChange(int view) override;
    bool hasListChange(int view) const override;
    void translateCaptions() override;
    void writeCaptionTemplate(CaptionTemplate& tmpl) override;
    const char* settingsValueText(int entry) override;
    const char* valueText() override;
    float valueAsFloat() const override;
    bool setValue(int32_t v) override;
    bool setFromClient(int view, int32_t v) override;
    const char* formatValue(char* buffer, size_t capacity, int32_t v) override;
    int32_t parseValue(const char* text) override;
    int32_t valueFromFloat(float x) const override;
    bool validateValue(int32_t& v) const override;
    // A key no option has reads as unknown (the fallback of setValue).
    SettingsReading readSettingsText(const char* text, int32_t& v) override;
    // "1 to 7" for a list of consecutive numbers, else the keys of a list
    // of at most 12 options, comma-separated.
    std::string settingsChoices() const override;

    // setValue under its own name: nothing when not changeable; -9999 while in
    // the unknown state stores -9999; otherwise selectValue.
    bool applyValue(int32_t v) { return setValue(v); }

    // Looks for the option with that value (the last one should the list hold
    // it twice). Found: holds the value, copies its key and display text and
    // leaves the unknown state. Not found: with unknown values accepted holds
    // the value in the unknown state, otherwise falls back to the default value
    // with empty copies (the reset commands do nothing instead). A change marks
    // every view. True when the current value changed.
    bool selectValue(int32_t v);

    // Stores a value (also -9999) as the current value and marks it changed;
    // redraws when the active state changed.
    using PEnumBase::storeValue;
    void storeValue(int32_t v);

    // Replaces the option list, re-applies the current value and marks the
    // option texts and the value changed in every view.
    void setOptionList(const OptionList* list);
    // Re-applies the current value to the (changed) option list.
    void reapplyValue();

    // The current value when an option of list holds it; -9999 without a list,
    // for an enumeration that accepts unknown values, or (with a message) when
    // no option holds it.
    int32_t currentIndex(const OptionList* list) const;
    // Display text of the option at a position. Outside the list (or without
    // one) the unknown display text, with a message unless the enumeration is
    // in the unknown state; the list is never read past its count.
    const char* optionText(const OptionList* list, int position) const;

    const OptionList* optionList() const { return list_; }
    bool inUnknownState() const { return unknownState_ != 0; }
    const char* keyText() const { return keyText_; }
    const char* unknownDisplayText() const { return unknownDisplay_; }

    uint8_t acceptsUnknown;
    float scale;
    uint8_t lastFlag;

private:
    // Translates the texts of the current list; true when one changed.
    bool translateListItems();
    bool isResetCommand() const { return id == kEnumActionResetId || id == kEnumActionResetWebId; }
    const OptionItem* findLast(int32_t v) const;
    const OptionItem* findFirst(int32_t v, int* position) const;
    void reapply();

    const OptionList* list_;
    uint8_t unknownState_ = 0;
    char keyText_[kTextSize] = {};
    char unknownDisplay_[kTextSize] = {};
    uint8_t listChanged_[kViewCount] = {};
};

}  // namespace velorin
