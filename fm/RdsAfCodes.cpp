#include "fm/RdsAfCodes.h"

namespace velorin {

int32_t rdsAfValueOf(const char* text, int32_t length)
{
    // Whole part and at most one decimal.
    int64_t whole = 0;
    int32_t digits = 0;
    int32_t i = 0;
    while (i < length && text[i] >= '0' && text[i] <= '9' && digits < 7) {
        whole = whole * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0) return kRdsNoFrequency;
    if (i < length && text[i] == '.') {
        ++i;
        if (i >= length || text[i] < '0' || text[i] > '9') return kRdsNoFrequency;
        const int64_t tenths = whole * 10 + (text[i] - '0');
        ++i;
        if (i != length) return kRdsNoFrequency;
        const int64_t code = tenths - 875;
        return code >= 1 && code <= 204 ? static_cast<int32_t>(code) : kRdsNoFrequency;
    }
    if (i != length) return kRdsNoFrequency;
    if (whole >= 153 && whole <= 279 && (whole - 153) % 9 == 0)
        return static_cast<int32_t>(205 + (whole - 153) / 9);
    if (whole >= 531 && whole <= 1602 && (whole - 531) % 9 == 0)
        return static_cast<int32_t>(220 + (whole - 531) / 9);
    return kRdsNoFrequency;
}

}  // namespace velorin
