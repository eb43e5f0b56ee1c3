#include "modules/restoration/BandpassDesign.h"

#include <cmath>
#include <numbers>

namespace velorin {

namespace {

constexpr double kDesignRate = 44100.0;
constexpr double kRippleDb = 0.1;

struct GridRegion {
    int32_t first;  // Hz
    int32_t step;   // Hz
    int32_t count;
};

constexpr GridRegion kGridRegions[] = {{5, 5, 19}, {100, 10, 10}, {200, 20, 10}, {400, 40, 6}};

int32_t gridStep(int32_t hz)
{
    return hz < 100 ? 5 : hz < 200 ? 10 : hz < 400 ? 20 : 40;
}

struct BandpassTable {
    BandpassCoefficients sets[kBandpassOrders][kBandpassGridPoints];

    BandpassTable()
    {
        for (int32_t o = 0; o < kBandpassOrders; ++o) {
            int32_t index = 0;
            for (const GridRegion& region : kGridRegions)
                for (int32_t k = 0; k < region.count; ++k)
                    sets[o][index++] = designBandpass(2 * (o + 1), region.first + k * region.step);
        }
    }
};

const BandpassTable& table()
{
    static const BandpassTable kTable;
    return kTable;
}

}  // namespace

BandpassCoefficients designBandpass(int32_t order, int32_t gridHz)
{
    BandpassCoefficients c;
    const int32_t sections = order / 2;
    if (sections < 1 || sections > kBandpassMaxSections) return c;
    c.sections = sections;
    const double n = order;
    const double edge = 1.01 * gridHz + gridStep(gridHz) / 5.0;
    const double e = std::sqrt(std::pow(10.0, kRippleDb / 10.0) - 1.0);
    const double a = std::asinh(1.0 / e) / n;
    const double prewarped = std::tan(std::numbers::pi * edge / kDesignRate);
    double gain = 1.0;
    for (int32_t k = 1; k <= sections; ++k) {
        const double t = (2.0 * k - 1.0) * std::numbers::pi / (2.0 * n);
        const double re = -std::sinh(a) * std::sin(t);
        const double im = std::cosh(a) * std::cos(t);
        const double w = std::hypot(re, im);
        const double q = w / (2.0 * std::fabs(re));
        const double kk = prewarped / w;
        const double d = 1.0 + kk / q + kk * kk;
        const double a1 = 2.0 * (kk * kk - 1.0) / d;
        const double a2 = (1.0 - kk / q + kk * kk) / d;
        c.a1[k - 1] = a1;
        c.a2[k - 1] = a2;
        gain *= (1.0 - a1 + a2) / 4.0;
    }
    c.gain = gain;
    return c;
}

BandpassGridPoint bandpassGridPoint(float hz)
{
    float f = hz;
    if (!(f > 0.0f)) f = 0.0f;
    if (f > 1.0e6f) f = 1.0e6f;
    int32_t g;
    if (f < 100.0f) {
        g = 5 * static_cast<int32_t>(f * 0.2f + 0.5f);
        if (g < 5) g = 5;
    } else if (f < 200.0f) {
        g = 10 * static_cast<int32_t>(f * 0.1f + 0.5f);
    } else if (f < 400.0f) {
        g = 20 * static_cast<int32_t>(f * 0.05f + 0.5f);
    } else {
        g = 40 * static_cast<int32_t>(f * 0.025f + 0.5f);
    }
    if (g > 600) g = 600;
    int32_t index = 0;
    for (const GridRegion& region : kGridRegions) {
        const int32_t last = region.first + (region.count - 1) * region.step;
        if (g <= last) {
            index += (g - region.first) / region.step;
            break;
        }
        index += region.count;
    }
    return {g, index};
}

const BandpassCoefficients* bandpassSet(int32_t order, const BandpassGridPoint& point)
{
    if (order != 2 && order != 4 && order != 6 && order != 8) return nullptr;
    if (point.index < 0 || point.index >= kBandpassGridPoints) return nullptr;
    return &table().sets[order / 2 - 1][point.index];
}

}  // namespace velorin
