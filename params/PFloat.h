// PFloat: a float setting shown as a slider, with its display rules (decimals
// and rounding modes, display scale, multiplier and offset, end labels, ratio
// display) and slider law. PFloatDb, PFloatInvDisp and PFloatRev derive from it.
#pragma once

#include <memory>

#include "params/ValueParameter.h"
#include "params/ValueScale.h"

namespace velorin {

class PFloat;

// The slider value part of a PFloat: normalised value = slider position.
class FloatScale : public ValueScale {
public:
    explicit FloatScale(PFloat* owner);
    float currentStepCount() const override;
    float normalisedValue() const override;
    void setNormalisedValue(int view, float x) override;
    void setValueFromText(int view, const char* text) override;
    size_t maxTextLength() const override { return 64; }
    uint16_t staticLength() const override;
    const char* valueTextForView(int view) override;
    void recomputeRanges() override;

private:
    PFloat* slider_;
};

class PFloat : public PFloatBase {
public:
    static constexpr size_t kFormatSize = 48;  // 47 characters and the terminator
    static constexpr size_t kLabelSize = 48;

    // decimalsCode: the number of decimals, or a display mode in the high byte
    // (0x10, 0x11, 0x12: codes from 0x0FFFFF9C on, see decodeDecimals).
    PFloat(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t kind, int32_t decimalsCode,
           float minimum, float maximum, float scale, float initialValue, float curve, float displayScale,
           const char* key, const LabelRecord* section, const LabelRecord* label, const char* caption,
           const char* format, bool reversed, bool ratioDisplay);

    struct Decimals {
        int mode;      // 0 plain, 1 halves, 2 and 3 rounding by magnitude
        int decimals;  // may be negative
    };
    static Decimals decodeDecimals(int32_t code);

    // ---- overrides ----
    int handleClientCommand(const uint16_t* words, int wordCount, int view,
                            ClientInputResult* result) override;
    void writeGuiUpdate(GuiStream& stream) override;
    void writeGuiStatic(GuiStream& stream) override;
    // The caption, then the display format; a changed format re-measures the
    // value texts and marks every view with reason 1.
    void translateCaptions() override;
    // The caption (when translatable) and always the display format.
    void writeCaptionTemplate(CaptionTemplate& tmpl) override;
    const char* settingsValueText(int entry) override;
    float valueAsFloat() const override;
    void setFromClientText(int view, const char* text) override;
    bool setValue(float v) override;
    const char* formatValue(char* buffer, size_t capacity, float v) override;
    float parseValue(const char* text) override;
    float valueFromFloat(float x) const override;
    // A number outside every range the slider had (as built, as moved by
    // its rules, its end labels) is clamped to the nearest end.
    SettingsReading readSettingsText(const char* text, float& v) override;

    // ---- display setters (each marks the parameter changed when it changes) ----
    PFloat* setDisplayMultiplier(float multiplier);
    PFloat* setDisplayOffset(float offset);
    // At or below (above) the threshold the text replaces the number; the
    // slider's end moves to the threshold, bounded by the minimum (maximum).
    virtual PFloat* setLowLabel(const char* text, float threshold);
    virtual PFloat* setHighLabel(const char* text, float threshold);
    PFloat* setLowEndLabel(const char* text, float threshold) { return setLowLabel(text, threshold); }
    PFloat* setHighEndLabel(const char* text, float threshold) { return setHighLabel(text, threshold); }
    // Sets the upper limit (bounded by the hard limit when one is set).
    virtual void setMaximum(float maximum);
    // Stores v as the default; when it differs marks every view with reason 1.
    void setDefaultValue(float v);
    PFloat* setLinkedSliders(PFloat* first, PFloat* second, PFloat* third, bool mode, float factorA,
                             float factorB);
    // Snaps to an end label's value at or beyond its threshold, then sets.
    bool setValueSnapped(float v) { return setValue(v); }

    // True when the value lies strictly above the low label value (when there
    // is a low label) and strictly below the high label value (when there is a
    // high label).
    bool isBetweenLabels() const;

    // The number shown for a value: value x display scale x multiplier + offset.
    virtual double shownNumber(float v) const;
    // The value for a shown number (inverse of shownNumber).
    virtual float valueForShown(double shown) const;
    // Slider position 0..1 of a value and back.
    virtual float sliderPosition(float v) const;
    virtual float valueAtPosition(float position) const;

    float minimum() const { return minimum_; }
    float maximum() const { return maximum_; }
    float maximumLog2() const { return maximumLog2_; }
    float stepCount() const { return stepCount_; }
    const int* stepSizes() const { return stepSizes_; }
    const char* format() const { return format_; }

    Decimals decimals;
    float scale;
    float curve;  // magnitude of the slider exponent
    uint8_t negativeCurve;
    float displayScale;
    float displayMultiplier = 1.0f;
    float displayOffset = 0.0f;
    uint8_t reversed;
    uint8_t ratioDisplay;
    float hardLimit = 0.0f;  // 0: none
    FloatScale valueScale{this};

protected:
    // Prints the number (with the display rounding) through the format.
    const char* formatNumber(char* buffer, size_t capacity, double shown) const;
    void computeSteps();
    // Marks every view changed (no reason) and the value part's views.
    void displayChanged();
    bool atLowLabel(float v) const { return hasLowLabel_ && v <= lowThreshold_; }
    bool atHighLabel(float v) const { return hasHighLabel_ && v >= highThreshold_; }

    float minimum_;
    float maximum_;
    float builtMinimum_;
    float builtMaximum_;
    float maximumLog2_;
    uint8_t minimumNegative_;  // the normalised form adds 0.5
    float stepCount_ = 0.0f;
    int stepSizes_[3] = {1, 1, 5};
    char format_[kFormatSize];
    char translatedFormat_[kFormatSize];

    uint8_t hasLowLabel_ = 0;
    uint8_t hasHighLabel_ = 0;
    // The end labels' texts, held only by the sliders that have one (a few
    // of the thousands of a tree); empty without.
    struct EndLabelTexts {
        char low[kLabelSize] = {};
        char high[kLabelSize] = {};
    };
    std::unique_ptr<EndLabelTexts> endLabels_;
    const char* lowLabel() const { return endLabels_ ? endLabels_->low : ""; }
    const char* highLabel() const { return endLabels_ ? endLabels_->high : ""; }
    EndLabelTexts& endLabels();
    float lowValue_ = 0.0f;
    float highValue_ = 0.0f;
    float lowThreshold_ = 0.0f;
    float highThreshold_ = 0.0f;

    PFloat* linked_[3] = {nullptr, nullptr, nullptr};
    uint8_t linkedMode_ = 0;
    float linkedFactors_[2] = {0.0f, 0.0f};
};

// Rounds half away from zero to a multiple of step.
double roundToStep(double x, double step);
// The display rounding of modes 1 to 3; mode 0 returns x.
double displayRounding(int mode, double x);
// Removes trailing zeros and a trailing point before a '$' and drops the '$';
// blanks a minus sign that is followed only by zeros and points.
void tidyNumberText(char* text);

}  // namespace velorin
