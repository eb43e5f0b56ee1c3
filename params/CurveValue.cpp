#include "params/CurveValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "params/FixedText.h"

namespace velorin {

CurveValue::CurveValue() : record_(std::make_unique<ParametricEq>())
{}

void CurveValue::assign(const ParametricEq* source)
{
    ParametricEq* record = record_.get();
    if (source == nullptr || source == record) return;
    record->copyWithBandSettings(*source);
}

int curvePointCount(const ParametricEq& record)
{
    return std::clamp(record.pointCount(), 0, kPeqPoints);
}

bool curvePointsEqual(const ParametricEq* a, const ParametricEq* b)
{
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    const int n = curvePointCount(*a);
    for (int i = 0; i < n; ++i) {
        if (a->curve()[i] != b->curve()[i]) return false;
    }
    return true;
}

int curveElementFrequency(int i, int count)
{
    if (count <= 0) return 0;
    float exponent = static_cast<float>(i) / static_cast<float>(count) * 7.7832236f + 2.3025851f;
    exponent *= 0.43429446f;
    const float f = std::pow(10.0f, exponent);
    int hz = static_cast<int>(f + (f >= 0.0f ? 0.49999997f : -0.49999997f));
    if (hz == kCurveAliasFrequency) hz = kCurveAliasFrequency - 1;
    return hz;
}

void curveElementName(char* dest, size_t capacity, const char* label, int i, int count)
{
    if (capacity == 0) return;
    // "<label> <frequency> Hz", cut to capacity - 1 characters as snprintf
    // would, without its format parsing (a settings walk names every point).
    char number[16];
    const char* numberEnd =
        std::to_chars(number, number + sizeof number, curveElementFrequency(i, count)).ptr;
    size_t at = 0;
    const auto put = [&](const char* text, size_t length) {
        const size_t room = capacity - 1 - at;
        const size_t n = length < room ? length : room;
        std::memmove(dest + at, text, n);
        at += n;
    };
    const char* name = label != nullptr ? label : "";
    put(name, std::strlen(name));
    put(" ", 1);
    put(number, static_cast<size_t>(numberEnd - number));
    put(" Hz", 3);
    dest[at] = '\0';
}

void curvePointText(char* dest, size_t capacity, float value)
{
    if (capacity == 0) return;
    size_t length = fixedText(dest, capacity, static_cast<double>(value), 7);
    while (length > 0 && dest[length - 1] == '0') dest[--length] = '\0';
    if (length > 0 && dest[length - 1] == '.') dest[--length] = '\0';
    if (length == 0 && capacity > 1) {
        dest[0] = '0';
        dest[1] = '\0';
    }
}

}  // namespace velorin
