#include "fm/FmValueChecks.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/AssertLog.h"

namespace velorin {

namespace {

uint64_t bitsOf(double x)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

}  // namespace

void FmValueCheck::note(bool bad, uint64_t key, const char* what, double raw, double used)
{
    if (!bad) {
        reported = false;
        return;
    }
    if (reported && key == lastKey) return;
    reported = true;
    lastKey = key;
    char text[160];
    snprintf(text, sizeof text, "FM output: %s %g out of range, %g used", what, raw, used);
    AssertLog(false, text);
}

float FmValueCheck::clamp(float raw, float lo, float hi, float fallback, const char* what)
{
    float used = raw;
    if (std::isnan(raw))
        used = fallback;
    else if (raw < lo)
        used = lo;
    else if (raw > hi)
        used = hi;
    note(used != raw || std::isnan(raw), bitsOf(raw), what, raw, used);
    return used;
}

int32_t FmValueCheck::clamp(int32_t raw, int32_t lo, int32_t hi, const char* what)
{
    const int32_t used = raw < lo ? lo : (raw > hi ? hi : raw);
    note(used != raw, static_cast<uint64_t>(static_cast<uint32_t>(raw)), what, raw, used);
    return used;
}

bool FmValueCheck::report(bool bad, const char* text)
{
    if (bad && !reported) AssertLog(false, text);
    reported = bad;
    lastKey = 0;
    return bad;
}

}  // namespace velorin
