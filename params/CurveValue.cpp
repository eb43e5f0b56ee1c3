#include "params/CurveValue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
    std::snprintf(dest, capacity, "%s %d Hz", label != nullptr ? label : "", curveElementFrequency(i, count));
}

void curvePointText(char* dest, size_t capacity, float value)
{
    if (capacity == 0) return;
    std::snprintf(dest, capacity, "%.7f", static_cast<double>(value));
    size_t length = std::strlen(dest);
    while (length > 0 && dest[length - 1] == '0') dest[--length] = '\0';
    if (length > 0 && dest[length - 1] == '.') dest[--length] = '\0';
    if (length == 0 && capacity > 1) {
        dest[0] = '0';
        dest[1] = '\0';
    }
}

}  // namespace velorin
