#include "clipping/FrameRowSpread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace velorin {

namespace {

// The spread one bin a step, reading the row it writes.
void spreadRule(float* row, const float* m, int32_t top, int32_t size, int32_t cutTop, float al)
{
    const auto setPair = [row](int32_t k, float v) { row[2 * k] = row[2 * k + 1] = v; };
    const float sizeF = static_cast<float>(size);
    setPair(0, m[0]);
    setPair(1, m[1]);
    for (int32_t k = 2; k <= top; ++k)
        setPair(k, std::max(m[k], al * (static_cast<float>(k - 1) / sizeF) * row[2 * (k - 1)]));
    setPair(top, 0.0f);
    if (cutTop < 1) return;
    float d = std::max(m[cutTop - 1], al * (static_cast<float>(top + 1) / sizeF) * m[std::min(cutTop, top)]);
    setPair(cutTop - 1, std::min(row[2 * (cutTop - 1)], d));
    for (int32_t k = cutTop - 2; k >= 0; --k) {
        d = std::max(m[k], al * (static_cast<float>(k + 1) / sizeF) * d);
        setPair(k, std::min(row[2 * k], d));
    }
}

}  // namespace

// The frame sizes of the rows (top 64, 128, 512), small tops, cut tops from
// none to the top, spread factors that make either side of each maximum
// win, magnitudes over many scales with a not-a-number and an infinity;
// the values after pair top stay as they were.
TEST(FrameRowSpread, MatchesTheStepByStepRule)
{
    std::mt19937 rng(4242u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-12, 12);
    struct Case {
        int32_t top;
        int32_t size;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {2, 4}, {5, 10}, {64, 128}, {128, 256}, {512, 1024}};
    for (const Case& c : cases) {
        for (const int32_t cutTop : {0, 1, c.top / 3, c.top - 1, c.top}) {
            for (const float al : {0.0f, 0.9f, 60.0f, 2000.0f}) {
                if (cutTop < 0) continue;
                std::vector<float> m(c.top + 2);
                for (float& v : m) v = std::ldexp(unit(rng), scale(rng));
                if (c.top > 10) {
                    m[3] = std::numeric_limits<float>::quiet_NaN();
                    m[c.top / 2] = std::numeric_limits<float>::infinity();
                }
                std::vector<float> expected(2 * c.top + 12, -7.0f);
                std::vector<float> got = expected;
                spreadRule(expected.data(), m.data(), c.top, c.size, cutTop, al);
                spreadFrameRow(got.data(), m.data(), c.top, c.size, cutTop, al);
                EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0)
                    << "top " << c.top << " cut " << cutTop << " al " << al;
            }
        }
    }
}

}  // namespace velorin
