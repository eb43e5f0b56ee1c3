// The output rings' wide overlap add for two channels against the sums one
// by one: every value bit for bit on music with awkward values in the ring
// and in both channels, over lengths around the eight-frame step.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/FrameWork.h"
#include "platform/VectorForms.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

// frames[2k] += left[k], frames[2k + 1] += right[k], as writeRing's
// one-by-one loop has them.
void addFramesOneByOne(float* frames, const float* left, const float* right, int32_t from, int32_t count)
{
    for (int32_t k = from; k < count; ++k) {
        frames[2 * k] += left[k];
        frames[2 * k + 1] += right[k];
    }
}

TEST(RingOverlapAdd, WideSumsHaveTheBitsOfTheSumsOneByOne)
{
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no 256-bit registers";
    std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 6000u);
    const float inf = std::numeric_limits<float>::infinity();
    // Ring (interleaved) and channels from different parts of the music,
    // with NaN of different payloads meeting in one sum (either payload
    // then) and in separate ones, infinities of both signs (their sum the
    // default NaN), signed zeros (-0 + -0 stays -0, -0 + +0 is +0) and
    // subnormals.
    std::vector<float> ring(music.begin(), music.begin() + 2048);
    std::vector<float> left(1024);
    std::vector<float> right(1024);
    for (int32_t k = 0; k < 1024; ++k) {
        left[k] = music[2 * (1500 + k)];
        right[k] = music[2 * (1500 + k) + 1];
    }
    ring[6] = std::bit_cast<float>(0x7fc00011u);
    left[3] = std::bit_cast<float>(0xffc00022u);
    right[9] = std::bit_cast<float>(0x7fc00033u);
    ring[40] = inf;
    left[20] = -inf;
    ring[51] = -0.0f;
    right[25] = -0.0f;
    ring[52] = -0.0f;
    left[26] = 0.0f;
    left[30] = std::bit_cast<float>(0x00000321u);
    ring[61] = -std::bit_cast<float>(0x00000123u);
    ring[70] = std::bit_cast<float>(0xffc00044u);
    for (const int32_t count : {0, 1, 7, 8, 9, 15, 16, 17, 40, 1023, 1024}) {
        SCOPED_TRACE(count);
        for (const int32_t offset : {0, 1, 3}) {
            std::vector<float> want = ring;
            std::vector<float> got = ring;
            addFramesOneByOne(want.data(), left.data() + offset, right.data() + offset, 0,
                              std::min(count, 1024 - offset));
            const int32_t n = std::min(count, 1024 - offset);
            const int32_t taken = addFramesToRingWide(got.data(), left.data() + offset, right.data() + offset,
                                                      n);
            EXPECT_EQ(taken, n - n % 8);
            addFramesOneByOne(got.data(), left.data() + offset, right.data() + offset, taken, n);
            for (size_t j = 0; j < ring.size(); ++j) {
                // Where two NaN meet, C++ leaves open which payload the sum
                // keeps (the compiler may take either operand first, and
                // does so differently at other levels): any NaN of the
                // two is the sum then.
                const int32_t k = static_cast<int32_t>(j / 2);
                const float added = k < n ? (j % 2 ? right : left)[offset + k] : 0.0f;
                if (std::isnan(ring[j]) && std::isnan(added)) {
                    const uint32_t bits = std::bit_cast<uint32_t>(got[j]);
                    EXPECT_TRUE(bits == std::bit_cast<uint32_t>(ring[j]) ||
                                bits == std::bit_cast<uint32_t>(added))
                        << "offset " << offset << " value " << j;
                    continue;
                }
                ASSERT_EQ(std::bit_cast<uint32_t>(got[j]), std::bit_cast<uint32_t>(want[j]))
                    << "offset " << offset << " value " << j;
            }
        }
    }
}

}  // namespace
}  // namespace velorin
