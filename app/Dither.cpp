#include "app/Dither.h"

#include <cstdlib>

namespace velorin {

int32_t ditherToInteger(float x, int32_t bits, uint32_t r)
{
    const int64_t half = int64_t(1) << (bits - 1);
    const float s = x * (static_cast<float>(half) / 32768.0f);
    const float d = static_cast<float>(s + (r / 65536.0 - 0.5) * 0.95);
    // Values beyond the 64-bit range (and NaN) are settled before the
    // conversion, which would be undefined for them.
    if (!(d == d))
        return 0;
    if (d >= static_cast<float>(half))
        return static_cast<int32_t>(half - 1);
    if (d <= static_cast<float>(-half))
        return static_cast<int32_t>(-half);
    int64_t v = static_cast<int64_t>(d);  // toward zero
    if (v > half - 1)
        v = half - 1;
    return static_cast<int32_t>(v);
}

int32_t ditherToInteger(float x, int32_t bits)
{
    return ditherToInteger(x, bits, static_cast<uint32_t>(std::rand()) & 0xffffu);
}

}  // namespace velorin
