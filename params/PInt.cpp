#include "params/PInt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "params/TextBuffer.h"

namespace velorin {

namespace {

// Appends a literal piece of a format ("%%" becomes "%").
size_t appendLiteral(char* buffer, size_t capacity, size_t length, const char* from, const char* to)
{
    for (const char* p = from; p < to && length + 1 < capacity; ++p) {
        if (p[0] == '%' && p + 1 < to && p[1] == '%') ++p;
        buffer[length++] = *p;
    }
    buffer[length] = 0;
    return length;
}

}  // namespace

void formatInteger(char* buffer, size_t capacity, const char* format, int64_t value)
{
    if (capacity == 0) return;
    buffer[0] = 0;
    if (!format || !format[0]) format = "%lld";
    // Find the first conversion.
    const char* p = format;
    while ((p = std::strchr(p, '%')) != nullptr && p[1] == '%') p += 2;
    if (!p) {
        appendLiteral(buffer, capacity, 0, format, format + std::strlen(format));
        return;
    }
    const char* conversionStart = p + 1;
    const char* q = conversionStart;
    while (*q && std::strchr("-+ #0123456789.", *q)) ++q;
    const char* flagsEnd = q;
    while (*q && std::strchr("hlqjzt", *q)) ++q;
    char conversion = *q;
    if (!conversion) {
        appendLiteral(buffer, capacity, 0, format, format + std::strlen(format));
        return;
    }
    size_t length = appendLiteral(buffer, capacity, 0, format, p);
    char one[64];
    std::string_view flags(conversionStart, static_cast<size_t>(flagsEnd - conversionStart));
    char piece[128];
    if (std::strchr("diuxXo", conversion)) {
        std::snprintf(one, sizeof one, "%%%.*sll%c", static_cast<int>(flags.size()), flags.data(),
                      conversion);
        std::snprintf(piece, sizeof piece, one, static_cast<long long>(value));
    } else if (std::strchr("fFgGeE", conversion)) {
        std::snprintf(one, sizeof one, "%%%.*s%c", static_cast<int>(flags.size()), flags.data(), conversion);
        std::snprintf(piece, sizeof piece, one, static_cast<double>(value));
    } else {
        piece[0] = 0;
    }
    length = appendLiteral(buffer, capacity, length, piece, piece + std::strlen(piece));
    // appendLiteral turns "%%" into "%", which a printed number never holds.
    const char* rest = q + 1;
    appendLiteral(buffer, capacity, length, rest, rest + std::strlen(rest));
}

PInt::PInt(ParameterOwner* owner, uint64_t mask, int32_t ident, int32_t kindNumber, int64_t minimum,
           int64_t maximum, int64_t scaleArg, int64_t initialValue, const char* key,
           const LabelRecord* section, const LabelRecord* label, const char* captionArg, const char* format)
    : PIntBase(owner, mask, ident, kindNumber, captionArg, key, section, label)
    , scale(scaleArg)
    , minimum_(minimum)
    , maximum_(maximum)
    , builtMinimum_(minimum)
    , builtMaximum_(maximum)
{
    copyBounded(format_, kFormatSize, format);
    setAllValues(initialValue);
}

int64_t PInt::clampToLimits(int64_t v) const
{
    if (!hasLimits()) return v;
    if (v < minimum_) v = minimum_;
    if (v > maximum_) v = maximum_;
    return v;
}

const char* PInt::settingsValueText(int)
{
    size_t capacity = 0;
    char* buffer = scratchText(&capacity);
    std::snprintf(buffer, capacity, "%lld", static_cast<long long>(currentValue()));
    return buffer;
}

float PInt::valueAsFloat() const
{
    return IntFamily::toFloat(currentValue(), scale);
}

int64_t PInt::valueFromFloat(float x) const
{
    return IntFamily::fromFloat(x, scale, minimum_, maximum_);
}

bool PInt::setValue(int64_t v)
{
    return PIntBase::setValue(clampToLimits(v));
}

SettingsReading PInt::readSettingsText(const char* text, int64_t& v)
{
    const SettingsReading reading = PIntBase::readSettingsText(text, v);
    if (reading != SettingsReading::Accepted || !hasLimits()) return reading;
    const int64_t low = std::min(builtMinimum_, minimum_);
    const int64_t high = std::max(builtMaximum_, maximum_);
    if (v < low || v > high) {
        v = v < low ? low : high;
        return SettingsReading::Clamped;
    }
    return reading;
}

const char* PInt::formatValue(char* buffer, size_t capacity, int64_t v)
{
    if (lowLabel_.set && v <= lowLabel_.threshold) return lowLabel_.text;
    if (highLabel_.set && v >= highLabel_.threshold) return highLabel_.text;
    formatInteger(buffer, capacity, format_, v + displayOffset);
    return buffer;
}

PInt* PInt::storeAndMark(int64_t& field, int64_t value)
{
    if (value != field) {
        field = value;
        markChanged(-1, 0);
    }
    return this;
}

PInt* PInt::setEndLabel(EndLabel& label, const char* text, int64_t threshold)
{
    copyBounded(label.text, kLabelSize, text);
    label.set = true;
    label.threshold = threshold;
    markChanged(-1, 0);
    return this;
}

PInt* PInt::setMinimum(int64_t minimum)
{
    return storeAndMark(minimum_, minimum);
}

PInt* PInt::setMaximum(int64_t maximum)
{
    return storeAndMark(maximum_, maximum);
}

PInt* PInt::setHighLabel(const char* text, int64_t threshold)
{
    return setEndLabel(highLabel_, text, threshold);
}

PInt* PInt::setLowLabel(const char* text, int64_t threshold)
{
    return setEndLabel(lowLabel_, text, threshold);
}

PInt* PInt::setDisplayOffset(int64_t offset)
{
    return storeAndMark(displayOffset, offset);
}

// ---- PDec ----

namespace {

int64_t decimalMaximum(int digits)
{
    int64_t m = 1;
    for (int i = 0; i < digits && i < 18; ++i) m *= 10;
    return m - 1;
}

int64_t hexMaximum(int digits)
{
    if (digits >= 16) return -1;  // all 64 bits: no limits
    return static_cast<int64_t>((uint64_t{1} << (4 * digits)) - 1);
}

}  // namespace

PDec::PDec(ParameterOwner* owner, uint64_t mask, int32_t ident, int digitCount, int64_t initialValue,
           const char* key, const LabelRecord* section, const LabelRecord* label, const char* captionArg,
           const char* format)
    : PInt(owner, mask, ident, TYPE_DEC, 0, decimalMaximum(digitCount), 1, initialValue, key, section, label,
           captionArg, format)
    , digits(digitCount)
{}

// ---- PHex ----

PHex::PHex(ParameterOwner* owner, uint64_t mask, int32_t ident, int digitCount, int64_t initialValue,
           const char* key, const LabelRecord* section, const LabelRecord* label, const char* captionArg,
           const char* format, uint16_t style)
    : PInt(owner, mask, ident, TYPE_HEX, 0, hexMaximum(digitCount), 1, initialValue, key, section, label,
           captionArg, format)
    , digits(digitCount)
    , hexStyle(style)
{}

const char* PHex::formatValue(char* buffer, size_t capacity, int64_t v)
{
    if (format_[0]) return PInt::formatValue(buffer, capacity, v);
    std::snprintf(buffer, capacity, "%0*llX", digits, static_cast<unsigned long long>(v));
    return buffer;
}

const char* PHex::settingsValueText(int)
{
    size_t capacity = 0;
    char* buffer = scratchText(&capacity);
    std::snprintf(buffer, capacity, "%0*llX", digits, static_cast<unsigned long long>(currentValue()));
    return buffer;
}

int64_t PHex::parseValue(const char* text)
{
    return text ? static_cast<int64_t>(std::strtoull(text, nullptr, 16)) : 0;
}

SettingsReading PHex::readSettingsText(const char* text, int64_t& v)
{
    const char* t = text != nullptr ? text : "";
    char* end = nullptr;
    v = static_cast<int64_t>(std::strtoull(t, &end, 16));
    if (end == t) return SettingsReading::NotANumber;
    if (!hasLimits()) return SettingsReading::Accepted;
    if (v < minimum_ || v > maximum_) {
        v = v < minimum_ ? minimum_ : maximum_;
        return SettingsReading::Clamped;
    }
    return SettingsReading::Accepted;
}

}  // namespace velorin
