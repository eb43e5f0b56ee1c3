// The band rows' sums of squares four rows side by side against each row's
// own running sum in double (the form the sudden-drop measure and the
// spectrum correction took before), bit for bit: row counts around the
// groups of four, lengths with and without a tail, sums carried in from a
// first pass (a band's second channel continues its first's sum).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dynamics/SquareSums.h"

namespace velorin {

namespace {

double plainSquares(double sum, const float* x, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
    return sum;
}

}  // namespace

TEST(SquareSums, RowsSideBySideEqualEachRowsOwnSum)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    // Awkward values: signed zeros, subnormals (whose squares are exact in
    // double), huge values whose squares pass float's range, infinities and
    // one NaN kind (of two NaN operands an add keeps the one the compiler
    // put first, which neither form fixes).
    const float awkward[] = {-0.0f,
                             0.0f,
                             1e-45f,
                             -1e-40f,
                             3.4e38f,
                             -3.4e38f,
                             std::numeric_limits<float>::infinity(),
                             1e19f,
                             -1e-19f,
                             std::numeric_limits<float>::quiet_NaN()};
    for (int32_t rows : {1, 2, 3, 4, 5, 7, 8, 9, 18}) {
        for (int32_t n : {0, 1, 3, 4, 5, 255, 1024, 1027}) {
            SCOPED_TRACE(testing::Message() << rows << " rows, n " << n);
            std::vector<std::vector<float>> x(rows, std::vector<float>(n + 1));
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t i = 0; i <= n; ++i) {
                    // Rows 0 and 1 music-like, the third of every group with
                    // awkward values now and then, every value of the rest at one of two
                    // far scales (a reordered sum shows).
                    const float v = u(rng);
                    x[r][i] = r < 2                            ? 0.3f * v
                              : (r % 4 == 2 && rng() % 9 == 0) ? awkward[rng() % 10]
                                                               : v * (rng() % 2 ? 1e4f : 1e-4f);
                }
            std::vector<const float*> p(rows);
            for (int32_t r = 0; r < rows; ++r) p[r] = x[r].data();
            // A first pass from 0, then a second carrying the first's sums.
            std::vector<double> got(rows, 0.0), want(rows, 0.0);
            addSquaresRows(p.data(), got.data(), rows, n);
            for (int32_t r = 0; r < rows; ++r) want[r] = plainSquares(0.0, x[r].data(), n);
            EXPECT_EQ(0, std::memcmp(got.data(), want.data(), rows * sizeof(double)));
            for (int32_t r = 0; r < rows; ++r) std::reverse(x[r].begin(), x[r].end());
            addSquaresRows(p.data(), got.data(), rows, n);
            for (int32_t r = 0; r < rows; ++r) want[r] = plainSquares(want[r], x[r].data(), n);
            EXPECT_EQ(0, std::memcmp(got.data(), want.data(), rows * sizeof(double)));
        }
    }
}

}  // namespace velorin
