// The band signals' overlap-add against its rule, value by value.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "modules/fftdynamics/BandSplit.h"

namespace velorin {

// ov[i] = cur[i] w[i] + ov[i + hop] as it was before the call, for pairs
// below c (below max(c, hop) with heavy framing), cur[i] w[i] above: hops of
// one to three pairs (the old values inside a step of four), counts that are
// no multiple of four, no overlap and the whole block overlapped.
TEST(BandSplit, OverlapAddTakesTheOldValuesAhead)
{
    struct Case {
        int32_t n, c;
        bool heavy;
    } cases[] = {{16, 15, false}, {16, 14, false}, {19, 16, false}, {32, 7, true},       {32, 7, false},
                 {32, 0, false},  {32, 32, false}, {64, 21, true},  {2048, 1024, false}, {4096, 1023, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.n << " " << k.c << " " << k.heavy);
        std::vector<float> cur(2 * k.n), w(k.n), ov(4 * k.n);
        for (int32_t i = 0; i < 2 * k.n; ++i) cur[i] = 0.37f * static_cast<float>(i % 23) - 3.1f;
        for (int32_t i = 0; i < k.n; ++i) w[i] = 1.0f / static_cast<float>(i + 3);
        for (size_t i = 0; i < ov.size(); ++i) ov[i] = 100.0f + static_cast<float>(i);
        const std::vector<float> old = ov;
        overlapAddBand(ov.data(), cur.data(), w.data(), k.n, k.c, k.heavy);
        const int32_t hop = k.n - k.c;
        const int32_t m = k.heavy ? std::max(k.c, hop) : k.c;
        for (int32_t i = 0; i < 2 * k.n; ++i) {
            const float product = cur[i] * w[i / 2];
            const float expected = i / 2 < m ? product + old[i + 2 * hop] : product;
            ASSERT_EQ(std::bit_cast<uint32_t>(ov[i]), std::bit_cast<uint32_t>(expected)) << i;
        }
        for (size_t i = 2 * k.n; i < ov.size(); ++i) ASSERT_EQ(ov[i], old[i]) << i;
    }
}

}  // namespace velorin
