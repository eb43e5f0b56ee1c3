// The calibration's windowed noise eight draws a step against the draws
// one by one: the same values bit for bit and the same generator state
// after them, for any count and seed, on a real window and on windows
// with special values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "modules/spectral/SpectralWorkerMath.h"

namespace velorin {
namespace {

using namespace spectral_worker;

std::vector<float> windowOf(int32_t count, bool special)
{
    std::vector<float> w(static_cast<size_t>(count) + 8);
    for (int32_t i = 0; i < count + 8; ++i)
        w[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979 * i / (count + 8)));
    if (special) {
        const float values[] = {
            0.0f,
            -0.0f,
            std::numeric_limits<float>::denorm_min(),
            -1e-40f,
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN(),
            -std::numeric_limits<float>::quiet_NaN(),
            std::bit_cast<float>(0x7fa00001u),
            std::numeric_limits<float>::max(),
            1.0f,
        };
        const int32_t kinds = static_cast<int32_t>(std::size(values));
        for (int32_t i = 0; i < count; i += 3) w[i] = values[(i / 3) % kinds];
    }
    return w;
}

TEST(SpectralCalibrationNoise, EightDrawStepIsTheDrawByDrawForm)
{
    if (!noiseLanesRun()) GTEST_SKIP() << "no AVX2";
    const uint32_t seeds[] = {1u, 0u, 0xffffffffu, 0x12345678u, 0x80000000u, 2463534242u};
    const int32_t counts[] = {0, 1, 7, 8, 9, 15, 16, 17, 63, 200, 1029, 4096};
    int32_t checked = 0;
    for (bool special : {false, true}) {
        for (uint32_t seed : seeds) {
            for (int32_t count : counts) {
                SCOPED_TRACE(::testing::Message()
                             << "seed " << seed << " count " << count << (special ? " special window" : ""));
                const std::vector<float> window = windowOf(count, special);
                std::vector<float> plain(static_cast<size_t>(count) + 8, 7.0f);
                std::vector<float> wide(plain);
                uint32_t plainState = seed;
                for (int32_t i = 0; i < count; ++i) plain[i] = noiseDraw(plainState) * window[i];
                uint32_t wideState = seed;
                int32_t i = windowedNoiseWide(wideState, window.data(), wide.data(), count);
                EXPECT_EQ(i, count / 8 * 8);
                for (; i < count; ++i) wide[i] = noiseDraw(wideState) * window[i];
                EXPECT_EQ(wideState, plainState);
                // Nothing past the count is written.
                ASSERT_EQ(std::memcmp(plain.data(), wide.data(), sizeof(float) * plain.size()), 0);
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 2 * 6 * 12);
}

}  // namespace
}  // namespace velorin
