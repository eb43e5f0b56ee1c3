// The declipper's inline fmax and fmin against the C library's, bit for bit,
// over every pair of a set of awkward floats: signed zeros, equal values,
// subnormals, the extremes, infinities and NaN (quiet and signalling,
// either sign, two payloads).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "modules/restoration/LibraryMinMax.h"

namespace velorin {

TEST(LibraryMinMax, EveryPairIsTheLibrarysResult)
{
    using L = std::numeric_limits<float>;
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.0f,
                                 1.5f,
                                 32767.0f,
                                 -32768.0f,
                                 L::denorm_min(),
                                 -L::denorm_min(),
                                 1e-39f,
                                 L::min(),
                                 L::max(),
                                 L::lowest(),
                                 L::infinity(),
                                 -L::infinity()};
    for (const uint32_t bits : {0x7FC00000u, 0xFFC00000u, 0x7FC01234u, 0xFFC00077u, 0x7F800001u, 0xFF812345u})
        values.push_back(std::bit_cast<float>(bits));
    // The library's own functions, called with (x, y) as written (a direct
    // std::fmax may have its operands swapped by the compiler).
    float (*volatile const fmaxOfLibrary)(float, float) = ::fmaxf;
    float (*volatile const fminOfLibrary)(float, float) = ::fminf;
    for (const float x : values) {
        for (const float y : values) {
            EXPECT_EQ(std::bit_cast<uint32_t>(libraryFmax(x, y)),
                      std::bit_cast<uint32_t>(fmaxOfLibrary(x, y)))
                << std::hex << std::bit_cast<uint32_t>(x) << " " << std::bit_cast<uint32_t>(y);
            EXPECT_EQ(std::bit_cast<uint32_t>(libraryFmin(x, y)),
                      std::bit_cast<uint32_t>(fminOfLibrary(x, y)))
                << std::hex << std::bit_cast<uint32_t>(x) << " " << std::bit_cast<uint32_t>(y);
        }
    }
}

}  // namespace velorin
