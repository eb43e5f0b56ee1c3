// The clocks' phase remainders must give the bits of the library's
// remainder and wrap, since the pilot phase and the RDS bit phase travel
// in the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "codec/PhaseRemainders.h"

namespace velorin {
namespace {

float libraryUnitRemainder(float v)
{
    v = std::fmod(v, 1.0f);
    return v < 0 ? v + 1.0f : v;
}

float libraryCyclesModulo4(double cycles)
{
    double c = std::fmod(cycles, 4.0);
    if (c < 0.0) c += 4.0;
    const float f = static_cast<float>(c);
    return f < 4.0f ? f : 0.0f;
}

uint32_t bitsOf(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(PhaseRemainders, EdgesAndSweepsGiveTheLibraryBits)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float below1 = std::nextafter(1.0f, 0.0f);
    const float unitEdges[] = {0.0f,
                               -0.0f,
                               below1,
                               1.0f,
                               std::nextafter(2.0f, 0.0f),
                               2.0f,
                               -1.0f,
                               std::nextafter(-1.0f, 0.0f),
                               -std::nextafter(0.0f, 1.0f),
                               -2.5f,
                               3.75f,
                               1e30f,
                               -1e30f,
                               inf,
                               -inf,
                               nan};
    for (float v : unitEdges) EXPECT_EQ(bitsOf(unitPhaseRemainder(v)), bitsOf(libraryUnitRemainder(v))) << v;

    const double cycleEdges[] = {0.0,
                                 -0.0,
                                 4.0,
                                 std::nextafter(4.0, 0.0),
                                 8.0,
                                 1e-310,
                                 3.9999999999,
                                 -1e-9,
                                 -4.0,
                                 -7.25,
                                 19000.0 * 3600.0 * 24.0 + 0.3,
                                 std::ldexp(1.0, 62),
                                 std::nextafter(std::ldexp(1.0, 62), 0.0),
                                 std::ldexp(1.0, 53) + 6.0,
                                 1e300,
                                 static_cast<double>(inf),
                                 static_cast<double>(nan)};
    for (double c : cycleEdges)
        EXPECT_EQ(bitsOf(pilotCyclesModulo4(c)), bitsOf(libraryCyclesModulo4(c))) << c;

    std::mt19937_64 random(5);
    for (int i = 0; i < 200000; ++i) {
        const double magnitude = std::ldexp(static_cast<double>(random() >> 11),
                                            static_cast<int>(random() % 120) - 70);
        const double c = (random() & 1) ? magnitude : -magnitude;
        ASSERT_EQ(bitsOf(pilotCyclesModulo4(c)), bitsOf(libraryCyclesModulo4(c))) << c;
        const float v = static_cast<float>(c * 1e-10);
        ASSERT_EQ(bitsOf(unitPhaseRemainder(v)), bitsOf(libraryUnitRemainder(v))) << v;
    }
    // The bit phase's own range away from 0, every 7th float.
    for (const float from : {-1.5f, 0.5f}) {
        for (uint32_t b = bitsOf(from);; b = from < 0 ? b - 7 : b + 7) {
            float v;
            std::memcpy(&v, &b, sizeof v);
            if ((from < 0 && v > -0.5f) || v >= 2.5f) break;
            ASSERT_EQ(bitsOf(unitPhaseRemainder(v)), bitsOf(libraryUnitRemainder(v))) << v;
        }
    }
}

}  // namespace
}  // namespace velorin
