// The dequantizer's position-window sums run side by side (eight or four
// rows at a time) against one serial sum a row, bit for bit: music and
// awkward values, every row count the stage meets and lengths that leave
// a tail past the last full column group.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "modules/restoration/Dequantizer.h"
#include "modules/restoration/RestorationWideLoops.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

struct WideLoopsBack {
    ~WideLoopsBack() { useWideRestorationLoops(true); }
};

// The one-row loop as the dequantizer ran it: the sum the addition's first
// operand (its NaN kept where both are NaN).
float serialSum(const float* t, int32_t m)
{
    float sum = 0.0f;
    for (int32_t j = 0; j < m; ++j) {
        __m128 s = _mm_set_ss(sum);
        asm("addss %1, %0" : "+x"(s) : "x"(_mm_set_ss(t[j])));
        sum = _mm_cvtss_f32(s);
    }
    return sum;
}

float nanWithPayload(uint32_t payload)
{
    return std::bit_cast<float>(0x7fc00000u | (payload & 0x3fffffu));
}

// Rows of music (|x| / 32768, a window's range) with every few rows one
// kind of awkward value planted at a few places.
std::vector<float> windowRows(int32_t stride, int32_t rows, unsigned seed)
{
    static const std::vector<float> music = musicFrames();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> start(0, music.size() - static_cast<size_t>(stride) - 1);
    std::vector<float> t(static_cast<size_t>(stride) * rows);
    for (int32_t r = 0; r < rows; ++r) {
        const size_t from = start(rng);
        float* row = t.data() + static_cast<size_t>(r) * stride;
        for (int32_t j = 0; j < stride; ++j) row[j] = std::fabs(music[from + j]) / 32768.0f;
        std::uniform_int_distribution<int32_t> place(0, stride - 1);
        switch (r % 7) {
        case 1: row[place(rng)] = nanWithPayload(r); break;
        case 2:
            row[place(rng)] = nanWithPayload(3 * r + 1);
            row[place(rng)] = -nanWithPayload(5 * r + 2);
            break;
        case 3:
            row[place(rng)] = kInf;
            row[place(rng)] = -kInf;  // the sum turns NaN
            break;
        case 4:
            for (int32_t j = 0; j < stride; ++j)
                row[j] = j % 3 == 0 ? -0.0f : 1e-41f * static_cast<float>(j % 5);
            break;
        case 5:
            for (int32_t j = 0; j < stride; ++j) row[j] = -0.0f;  // all -0: the sum stays +0
            break;
        case 6: row[place(rng)] = 3e38f, row[place(rng)] = 3e38f; break;  // overflow to infinity
        default: break;
        }
    }
    return t;
}

}  // namespace

TEST(DequantizerWindowSums, SideBySideSumsAreTheSerialSums)
{
    WideLoopsBack back;
    struct Case {
        int32_t m, stride;
    };
    // The stage's lengths at its row stride, then tails of every length past
    // the eight- and four-column groups at an odd stride.
    const Case cases[] = {{256, 1024}, {512, 1024}, {1024, 1024}, {1, 37},  {3, 37},
                          {7, 37},     {9, 37},     {13, 37},     {31, 37}, {0, 37}};
    int32_t compared = 0;
    for (const Case& c : cases) {
        for (int32_t count : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33}) {
            const std::vector<float> rows = windowRows(c.stride, count,
                                                       static_cast<unsigned>(c.m * 97 + count));
            std::vector<float> expected(static_cast<size_t>(count));
            for (int32_t p = 0; p < count; ++p) expected[p] = serialSum(rows.data() + p * c.stride, c.m);
            for (bool wide : {false, true}) {
                if (wide && !useWideRestorationLoops(true)) continue;
                useWideRestorationLoops(wide);
                std::vector<float> sums(static_cast<size_t>(count) + 1, -7.0f);
                sumWindowRows(rows.data(), c.stride, count, c.m, sums.data());
                for (int32_t p = 0; p < count; ++p)
                    ASSERT_EQ(std::bit_cast<uint32_t>(sums[p]), std::bit_cast<uint32_t>(expected[p]))
                        << "m " << c.m << " count " << count << " row " << p << " wide " << wide;
                EXPECT_EQ(sums[count], -7.0f) << "written past the rows";
                ++compared;
            }
        }
    }
    EXPECT_GE(compared, 130);
}

}  // namespace velorin
