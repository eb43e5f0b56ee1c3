// PInt: a 64-bit integer setting with limits, a normalising scale, end labels,
// a display format and offset. PDec and PHex derive from it.
#pragma once

#include "params/ValueParameter.h"

namespace velorin {

class PInt : public PIntBase {
public:
    static constexpr size_t kFormatSize = 48;
    static constexpr size_t kLabelSize = 48;

    PInt(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind, int64_t minimum, int64_t maximum,
         int64_t scale, int64_t initialValue, const char* key, const LabelRecord* section,
         const LabelRecord* label, const char* caption, const char* format);

    // ---- overrides ----
    const char* settingsValueText(int entry) override;
    float valueAsFloat() const override;
    bool setValue(int64_t v) override;
    const char* formatValue(char* buffer, size_t capacity, int64_t v) override;
    int64_t valueFromFloat(float x) const override;
    // A number outside the limits (as built or as moved since) is clamped.
    SettingsReading readSettingsText(const char* text, int64_t& v) override;

    using PIntBase::value;
    int64_t value() const { return currentValue(); }
    int32_t maximum() const { return static_cast<int32_t>(maximum_); }
    int64_t minimum64() const { return minimum_; }
    int64_t maximum64() const { return maximum_; }
    // Limits apply unless the maximum is -1 and the minimum 0.
    bool hasLimits() const { return !(maximum_ == -1 && minimum_ == 0); }
    int64_t clampToLimits(int64_t v) const;

    PInt* setMinimum(int64_t minimum);
    PInt* setMaximum(int64_t maximum);
    // The limits as they are now become the range settings texts are
    // clamped to (with any limits set later); the builder calls it once the
    // row has set its limits.
    void keepLimitsAsBuilt()
    {
        builtMinimum_ = minimum_;
        builtMaximum_ = maximum_;
    }
    // At or above (below) the threshold the text replaces the number.
    PInt* setHighLabel(const char* text, int64_t threshold);
    PInt* setLowLabel(const char* text, int64_t threshold);
    PInt* setDisplayOffset(int64_t offset);

    int64_t scale;
    int64_t displayOffset = 0;

protected:
    // A text shown in place of the number from a threshold on.
    struct EndLabel {
        bool set = false;
        int64_t threshold = 0;
        char text[kLabelSize] = {};
    };

    // Stores the value in the field and marks every view changed, when it differs.
    PInt* storeAndMark(int64_t& field, int64_t value);
    PInt* setEndLabel(EndLabel& label, const char* text, int64_t threshold);

    int64_t minimum_;
    int64_t maximum_;
    int64_t builtMinimum_;
    int64_t builtMaximum_;
    char format_[kFormatSize];
    EndLabel lowLabel_;   // at or below its threshold
    EndLabel highLabel_;  // at or above its threshold
};

// Prints one integer through a printf format whose first conversion takes it
// (d, i, u, x, X, o with any length modifier, or f, g, e); other text is copied,
// "%%" becomes "%". Without a conversion the format is copied as it is.
void formatInteger(char* buffer, size_t capacity, const char* format, int64_t value);

// PDec: a decimal number of a number of digits (maximum 10^digits - 1).
class PDec : public PInt {
public:
    PDec(ParameterOwner* owner, uint64_t viewMask, int32_t id, int digits, int64_t initialValue,
         const char* key, const LabelRecord* section, const LabelRecord* label, const char* caption,
         const char* format);
    int digits;
};

// PHex: a hexadecimal number of a number of digits (maximum 16^digits - 1;
// 16 digits is the full 64 bits).
class PHex : public PInt {
public:
    PHex(ParameterOwner* owner, uint64_t viewMask, int32_t id, int digits, int64_t initialValue,
         const char* key, const LabelRecord* section, const LabelRecord* label, const char* caption,
         const char* format, uint16_t hexStyle);
    const char* settingsValueText(int entry) override;
    const char* formatValue(char* buffer, size_t capacity, int64_t v) override;
    int64_t parseValue(const char* text) override;
    SettingsReading readSettingsText(const char* text, int64_t& v) override;
    int digits;
    uint16_t hexStyle;
};

}  // namespace velorin
