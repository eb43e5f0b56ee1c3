#include "codec/FastExp2.h"

#include <array>
#include <cmath>

namespace velorin {

namespace {

// 2^(i/64) for i = 0 to 64, and one spare entry that is only ever weighted 0.
template <typename T>
const std::array<T, 66>& powerTable()
{
    static const std::array<T, 66> table = [] {
        std::array<T, 66> t{};
        for (int i = 0; i < 66; ++i) t[i] = static_cast<T>(std::exp2(i / 64.0));
        return t;
    }();
    return table;
}

template <typename T>
T exp2ByTable(T x)
{
    if (std::isnan(x)) return x;
    x = std::fmax(std::fmin(x, T(2000)), T(-2000));
    const int n = static_cast<int>(std::trunc(x));
    T frac = x - static_cast<T>(n);
    T mult = std::ldexp(T(1), n);
    if (frac < 0) {
        mult = mult * T(0.5);
        frac = frac + T(1);
    }
    const T u = frac * T(64);
    const int i = static_cast<int>(std::trunc(u));
    const T f = static_cast<T>(static_cast<float>(u - static_cast<T>(i)));
    const auto& table = powerTable<T>();
    return ((T(1) - f) * table[i] + f * table[i + 1]) * mult;
}

}  // namespace

double fastExp2(double x)
{
    return exp2ByTable(x);
}
float fastExp2(float x)
{
    return exp2ByTable(x);
}

}  // namespace velorin
