#include "params/PFloat.h"

#include <algorithm>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "params/FixedText.h"
#include "params/GuiStream.h"
#include "params/TextBuffer.h"

namespace velorin {

namespace {

// Thresholds of end labels are widened by |value| x 1e-6, except for 0 and 1.
float widen(float value, bool upward)
{
    if (value == 0.0f || value == 1.0f) return value;
    float d = std::fabs(value) * 1e-6f;
    return upward ? value + d : value - d;
}

bool startsWith(const char* text, const char* prefix)
{
    size_t n = std::strlen(prefix);
    return n > 0 && std::strncmp(text, prefix, n) == 0;
}

}  // namespace

double roundToStep(double x, double step)
{
    if (step <= 0.0) return x;
    double q = x / step;
    q = q < 0.0 ? -std::floor(-q + 0.5) : std::floor(q + 0.5);
    return q * step;
}

double displayRounding(int mode, double x)
{
    double a = std::fabs(x);
    switch (mode) {
    case 1: return roundToStep(x, 0.5);
    case 2:
        if (a > 1000.0) return roundToStep(x, 100.0);
        if (a > 500.0) return roundToStep(x, 50.0);
        if (a > 100.0) return roundToStep(x, 10.0);
        if (a > 50.0) return roundToStep(x, 5.0);
        if (a > 10.0) return roundToStep(x, 1.0);
        if (a > 5.0) return roundToStep(x, 0.2);
        if (a > 1.0) return roundToStep(x, 0.1);
        return x;
    case 3:
        if (a >= 10000.0) return roundToStep(x, 100.0);
        if (a >= 1000.0) return roundToStep(x, 10.0);
        if (a >= 100.0) return roundToStep(x, 1.0);
        if (a >= 10.0) return roundToStep(x, 0.1);
        return x;
    default: return x;
    }
}

void tidyNumberText(char* text)
{
    // '$' ends the number: strip trailing zeros and point before it.
    if (char* dollar = std::strchr(text, '$')) {
        char* end = dollar;
        char* numberStart = end;
        while (numberStart > text &&
               (std::isdigit(static_cast<unsigned char>(numberStart[-1])) || numberStart[-1] == '.'))
            --numberStart;
        if (std::memchr(numberStart, '.', end - numberStart)) {
            while (end > numberStart && end[-1] == '0') --end;
            if (end > numberStart && end[-1] == '.') --end;
        }
        std::memmove(end, dollar + 1, std::strlen(dollar + 1) + 1);
    }
    // A minus sign followed only by zeros and points is blanked.
    for (char* p = text; *p; ++p) {
        if (*p != '-') continue;
        char* q = p + 1;
        bool digits = false;
        while (*q == '0' || *q == '.') {
            if (*q == '0') digits = true;
            ++q;
        }
        if (digits && !std::isdigit(static_cast<unsigned char>(*q))) {
            std::memmove(p, p + 1, std::strlen(p + 1) + 1);
        }
        break;
    }
}

PFloat::Decimals PFloat::decodeDecimals(int32_t code)
{
    if (code < 0x0FFFFF9C) return {0, code};
    if (code <= 0x10FFFF9B) return {1, code - 0x10000000};
    if (code <= 0x11FFFF9B) return {2, code - 0x11000000};
    return {3, code - 0x12000000};
}

PFloat::PFloat(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t kindNumber, int32_t decimalsCode,
               float minimum, float maximum, float scaleArg, float initialValue, float curveArg,
               float displayScaleArg, const char* key, const LabelRecord* section, const LabelRecord* label,
               const char* captionArg, const char* formatArg, bool reversedArg, bool ratioArg)
    : PFloatBase(owner, mask, ident, kindNumber, captionArg, key, section, label)
    , decimals(decodeDecimals(decimalsCode))
    , scale(scaleArg)
    , curve(std::fabs(curveArg))
    , negativeCurve(curveArg < 0.0f ? 1 : 0)
    , displayScale(displayScaleArg)
    , reversed(reversedArg ? 1 : 0)
    , ratioDisplay(ratioArg ? 1 : 0)
    , minimum_(minimum)
    , maximum_(maximum)
    , builtMinimum_(minimum)
    , builtMaximum_(maximum)
    , maximumLog2_(std::log2(maximum))
    , minimumNegative_(minimum < 0.0f)
{
    copyBounded(format_, kFormatSize, formatArg);
    copyBounded(translatedFormat_, kFormatSize, formatArg);
    setAllValues(initialValue);
    computeSteps();
}

void PFloat::computeSteps()
{
    double steps = (static_cast<double>(maximum_) - minimum_) * displayScale *
                   std::pow(10.0, decimals.decimals);
    if (decimals.mode == 1) steps *= 2.0;
    stepCount_ = static_cast<float>(steps);
    if (decimals.decimals >= 2) {
        stepSizes_[0] = 10;
        stepSizes_[1] = steps > 5000.0 ? 50 : 10;
        stepSizes_[2] = 100;
    } else if (decimals.decimals == 1) {
        stepSizes_[0] = 5;
        stepSizes_[1] = steps > 500.0 ? 5 : 1;
        stepSizes_[2] = 10;
    } else {
        stepSizes_[0] = 1;
        stepSizes_[1] = 1;
        stepSizes_[2] = 5;
    }
}

double PFloat::shownNumber(float v) const
{
    return static_cast<double>(v) * displayScale * displayMultiplier + displayOffset;
}

float PFloat::valueForShown(double shown) const
{
    double factor = static_cast<double>(displayScale) * displayMultiplier;
    if (factor == 0.0) return static_cast<float>(shown);
    return static_cast<float>((shown - displayOffset) / factor);
}

const char* PFloat::formatNumber(char* buffer, size_t capacity, double shown) const
{
    double rounded = displayRounding(decimals.mode, shown);
    if (translatedFormat_[0]) {
        std::snprintf(buffer, capacity, translatedFormat_, rounded);
    } else {
        int n = decimals.decimals < 0 ? 0 : decimals.decimals;
        std::snprintf(buffer, capacity, "%.*f", n, rounded);
    }
    tidyNumberText(buffer);
    return buffer;
}

const char* PFloat::formatValue(char* buffer, size_t capacity, float v)
{
    if (atLowLabel(v)) return lowLabel();
    if (atHighLabel(v)) return highLabel();
    double shown = shownNumber(v);
    if (ratioDisplay && shown != 1.0) {
        char number[256];
        if (shown > 1.0) {
            formatNumber(number, sizeof number, shown);
            std::snprintf(buffer, capacity, "x %s", number);
        } else {
            formatNumber(number, sizeof number, shown != 0.0 ? 1.0 / shown : 0.0);
            std::snprintf(buffer, capacity, "/ %s", number);
        }
        return buffer;
    }
    return formatNumber(buffer, capacity, shown);
}

void PFloat::translateCaptions()
{
    Parameter::translateCaptions();
    if (!format_[0] || !ownerParSet) return;
    if (ownerParSet->translateText(translatedFormat_, kFormatSize, format_, translatable != 0)) {
        finishConstruction();
        markAllChanged(1);
    }
}

void PFloat::writeCaptionTemplate(CaptionTemplate& tmpl)
{
    Parameter::writeCaptionTemplate(tmpl);
    if (format_[0] && ownerParSet) ownerParSet->writeTranslationLine(tmpl, format_);
}

const char* PFloat::settingsValueText(int)
{
    size_t capacity = 0;
    char* buffer = scratchText(&capacity);
    float v = value(ValueCopy::Current);
    const size_t length = fixedText(buffer, capacity, static_cast<double>(v), 9);
    if (std::strchr(buffer, '.')) {
        size_t n = length;
        while (n > 0 && buffer[n - 1] == '0') buffer[--n] = 0;
        if (n > 0 && buffer[n - 1] == '.') buffer[--n] = 0;
    }
    const char* label = atLowLabel(v) ? lowLabel() : atHighLabel(v) ? highLabel() : nullptr;
    if (label) {
        size_t n = std::strlen(buffer);
        std::snprintf(buffer + n, capacity - n, " [%s]", label);
    }
    return buffer;
}

float PFloat::parseValue(const char* text)
{
    if (!text) return 0.0f;
    char* end = nullptr;
    float v = std::strtof(text, &end);
    if (end != text) return v;
    if (hasLowLabel_ && startsWith(text, lowLabel())) return lowValue_;
    if (hasHighLabel_ && startsWith(text, highLabel())) return highValue_;
    return v;
}

SettingsReading PFloat::readSettingsText(const char* text, float& v)
{
    const SettingsReading reading = PFloatBase::readSettingsText(text, v);
    if (reading != SettingsReading::Accepted) return reading;
    float low = std::min(builtMinimum_, minimum_);
    float high = std::max(builtMaximum_, maximum_);
    if (hasLowLabel_) low = std::min(low, lowValue_);
    if (hasHighLabel_) high = std::max(high, highValue_);
    if (v < low) {
        v = low;
        return SettingsReading::Clamped;
    }
    if (v > high) {
        v = high;
        return SettingsReading::Clamped;
    }
    return reading;
}

void PFloat::setFromClientText(int view, const char* text)
{
    if (!text) return;
    float v;
    if (hasLowLabel_ && startsWith(text, lowLabel())) {
        v = lowValue_;
    } else if (hasHighLabel_ && startsWith(text, highLabel())) {
        v = highValue_;
    } else {
        char* end = nullptr;
        double shown = std::strtod(text, &end);
        if (end == text) return;
        // A display factor of 0 or one that is not finite (set by a module
        // before it ran) gives no way back from the shown number: the typed
        // text leaves the value as it is.
        const double factor = static_cast<double>(displayScale) * displayMultiplier;
        if (factor == 0.0 || !std::isfinite(factor)) return;
        v = valueForShown(shown);
        if (!std::isfinite(v)) return;
    }
    if (isEditableInView(view < 0 ? -1 : view)) setFromClient(view, v);
}

float PFloat::valueAsFloat() const
{
    float x = value(ValueCopy::Current) / scale;
    return minimumNegative_ ? x + 0.5f : x;
}

float PFloat::valueFromFloat(float x) const
{
    return (minimumNegative_ ? x - 0.5f : x) * scale;
}

bool PFloat::setValue(float v)
{
    if (atLowLabel(v))
        v = lowValue_;
    else if (atHighLabel(v))
        v = highValue_;
    bool changed = PFloatBase::setValue(v);
    if (changed) valueScale.markChanged();
    return changed;
}

void PFloat::displayChanged()
{
    markChanged(-1, 0);
    valueScale.markChanged();
}

// words[0] is the widget's command word; the slider's own command follows.
int PFloat::handleClientCommand(const uint16_t* words, int wordCount, int view, ClientInputResult* result)
{
    if (wordCount < 2) return 0;
    return valueScale.handleClientInput(view, words + 1, wordCount - 1, result);
}

void PFloat::writeGuiUpdate(GuiStream& stream)
{
    valueScale.writeUpdateRecord(stream);
}

void PFloat::writeGuiStatic(GuiStream& stream)
{
    valueScale.writeStaticRecord(stream);
    valueScale.writeRangeRecord(stream);
}

// ---- FloatScale ----

FloatScale::FloatScale(PFloat* owner) : ValueScale(owner), slider_(owner)
{}

float FloatScale::currentStepCount() const
{
    return slider_->stepCount();
}

float FloatScale::normalisedValue() const
{
    return slider_->sliderPosition(slider_->value(ValueCopy::Current));
}

void FloatScale::setNormalisedValue(int view, float x)
{
    slider_->setFromClient(view, slider_->valueAtPosition(x));
}

void FloatScale::setValueFromText(int view, const char* text)
{
    slider_->setFromClientText(view, text);
}

uint16_t FloatScale::staticLength() const
{
    return static_cast<uint16_t>(slider_->stepCount());
}

const char* FloatScale::valueTextForView(int view)
{
    return slider_->displayText(view, ValueCopy::Current);
}

void FloatScale::recomputeRanges()
{
    const int* sizes = slider_->stepSizes();
    for (int i = 0; i < 3; ++i) ranges[i] = sizes[i];
    extraRanges[0] = sizes[0];
    extraRanges[1] = sizes[1];
}

PFloat* PFloat::setDisplayMultiplier(float multiplier)
{
    if (multiplier != displayMultiplier) {
        displayMultiplier = multiplier;
        displayChanged();
    }
    return this;
}

PFloat* PFloat::setDisplayOffset(float offset)
{
    if (offset != displayOffset) {
        displayOffset = offset;
        displayChanged();
    }
    return this;
}

PFloat::EndLabelTexts& PFloat::endLabels()
{
    if (!endLabels_) endLabels_ = std::make_unique<EndLabelTexts>();
    return *endLabels_;
}

PFloat* PFloat::setLowLabel(const char* text, float threshold)
{
    copyBounded(endLabels().low, kLabelSize, text);
    hasLowLabel_ = 1;
    lowValue_ = threshold;
    lowThreshold_ = widen(threshold, true);
    if (threshold > minimum_) minimum_ = threshold;
    computeSteps();
    displayChanged();
    return this;
}

PFloat* PFloat::setHighLabel(const char* text, float threshold)
{
    copyBounded(endLabels().high, kLabelSize, text);
    hasHighLabel_ = 1;
    highValue_ = threshold;
    highThreshold_ = widen(threshold, false);
    if (threshold < maximum_) maximum_ = threshold;
    computeSteps();
    displayChanged();
    return this;
}

void PFloat::setMaximum(float maximum)
{
    if (hardLimit > 0.0f && maximum > hardLimit) maximum = hardLimit;
    if (maximum == maximum_) return;
    maximum_ = maximum;
    maximumLog2_ = std::log2(maximum);
    if (hasHighLabel_ && highValue_ > maximum) {
        highValue_ = maximum;
        highThreshold_ = widen(maximum, false);
    }
    computeSteps();
    displayChanged();
}

void PFloat::setDefaultValue(float v)
{
    if (v == value(ValueCopy::Default)) return;
    bool before = displayState();
    defaultValue_ = v;
    markAllChanged(1);
    if (displayState() != before) markRedraw(-1, 1);
}

PFloat* PFloat::setLinkedSliders(PFloat* first, PFloat* second, PFloat* third, bool mode, float factorA,
                                 float factorB)
{
    linked_[0] = first;
    linked_[1] = second;
    linked_[2] = third;
    linkedMode_ = mode ? 1 : 0;
    linkedFactors_[0] = factorA;
    linkedFactors_[1] = factorB;
    displayChanged();
    return this;
}

bool PFloat::isBetweenLabels() const
{
    float v = value(ValueCopy::Current);
    if (hasLowLabel_ && !(v > lowValue_)) return false;
    if (hasHighLabel_ && !(v < highValue_)) return false;
    return true;
}

float PFloat::sliderPosition(float v) const
{
    float exponent = curve > 0.0f ? 1.0f / curve : 1.0f;
    float p;
    if (ratioDisplay && minimum_ > 0.0f && minimum_ < 1.0f && maximum_ > 1.0f) {
        if (v >= 1.0f) {
            float t = (v - 1.0f) / (maximum_ - 1.0f);
            p = 0.5f + 0.5f * std::pow(std::fmin(std::fmax(t, 0.0f), 1.0f), exponent);
        } else {
            float t = (1.0f / v - 1.0f) / (1.0f / minimum_ - 1.0f);
            p = 0.5f - 0.5f * std::pow(std::fmin(std::fmax(t, 0.0f), 1.0f), exponent);
        }
    } else {
        float range = maximum_ - minimum_;
        float t = range > 0.0f ? (v - minimum_) / range : 0.0f;
        p = std::pow(std::fmin(std::fmax(t, 0.0f), 1.0f), exponent);
    }
    return reversed ? 1.0f - p : p;
}

float PFloat::valueAtPosition(float position) const
{
    float p = std::fmin(std::fmax(position, 0.0f), 1.0f);
    if (reversed) p = 1.0f - p;
    float c = curve > 0.0f ? curve : 1.0f;
    if (ratioDisplay && minimum_ > 0.0f && minimum_ < 1.0f && maximum_ > 1.0f) {
        if (p >= 0.5f) return 1.0f + std::pow((p - 0.5f) * 2.0f, c) * (maximum_ - 1.0f);
        float t = std::pow((0.5f - p) * 2.0f, c);
        return 1.0f / (1.0f + t * (1.0f / minimum_ - 1.0f));
    }
    return minimum_ + std::pow(p, c) * (maximum_ - minimum_);
}

}  // namespace velorin
