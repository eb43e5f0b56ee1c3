// The detector's RMS passes. The smoothing: the eight- and sixteen-point
// lanes (those at the row's ends among them) and the one-point form
// against the detector's loop, bit for bit, on music levels and on rows
// with NaN, infinities, zeros of both signs, subnormals and negative
// weights, for window half-widths and row lengths on both sides of the
// lanes' edges. The decimation: see its test below.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/AgcRmsWindow.h"
#include "platform/VectorForms.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

// The detector's loop as it was written before the lanes.
std::vector<float> referencePoints(const std::vector<float>& y, const std::vector<float>& w,
                                   const std::vector<float>& r, const std::vector<float>& norm, int32_t ld,
                                   int32_t kw, int32_t step)
{
    std::vector<float> det(ld, 7.0f);
    for (int32_t j = 0; j < ld; j += step) {
        float sum = 0.0f;
        const int32_t lo = -std::min(j, kw);
        const int32_t hi = std::min(ld - 1 - j, kw);
        for (int32_t k = lo; k <= hi; ++k) sum += y[j + k] * y[j + k] * w[j + k] * r[kw + k];
        det[j] = std::sqrt(sum * norm[j]);
    }
    return det;
}

// Awkward values for the lanes: the processor's own NaN (sign set; of two
// NaN operands an add keeps the one the compiler put first, which neither
// form fixes, so every NaN here, given or made from infinities, has the
// same bits), infinities, signed zeros, subnormals and extremes.
const float odd[] = {std::bit_cast<float>(0xffc00000u),
                     std::numeric_limits<float>::infinity(),
                     -std::numeric_limits<float>::infinity(),
                     0.0f,
                     -0.0f,
                     1e-40f,
                     -1e-40f,
                     -3.0f,
                     3.4e38f};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(AgcRmsWindow, LanesGiveTheOnePointBits)
{
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no AVX";
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 40000u);
    for (const int32_t kw : {0, 1, 7, 52, 63}) {
        for (const int32_t ld :
             {1, 8, 9, 2 * kw + 8, 2 * kw + 15, 2 * kw + 16, 2 * kw + 17, 2 * kw + 40, 256}) {
            for (const int32_t form : {0, 1}) {  // 0 music levels, 1 with awkward values
                SCOPED_TRACE(testing::Message() << "kw " << kw << " ld " << ld << " form " << form);
                std::vector<float> y(ld), w(ld), norm(ld), r(2 * kw + 1);
                for (int32_t i = 0; i < ld; ++i) {
                    y[i] = std::fabs(music[static_cast<size_t>(2 * (i + 9000 + 31 * kw))]);
                    w[i] = i < ld / 2 ? 1.0f : 0.5f + 0.001f * static_cast<float>(i % 37);
                    norm[i] = 1.0f / (1.0f + 0.1f * static_cast<float>(i % 5));
                    if (form == 1 && i % 5 == 2) y[i] = odd[(i / 5) % 9];
                    if (form == 1 && i % 13 == 4) w[i] = odd[(i / 13 + 4) % 9];
                }
                for (int32_t k = 0; k <= 2 * kw; ++k) {
                    const double x = static_cast<double>(k - kw) / static_cast<double>(kw + 1);
                    r[k] = static_cast<float>(1.0 - x * x);
                }
                if (form == 1 && kw > 2) r[kw + 2] = -0.0f;
                for (const int32_t step : {1, 3}) {
                    SCOPED_TRACE(testing::Message() << "step " << step);
                    const std::vector<float> expected = referencePoints(y, w, r, norm, ld, kw, step);
                    for (const bool wide : {true, false}) {
                        std::vector<float> det(ld, 7.0f);
                        rmsWindowPoints(y.data(), w.data(), r.data(), norm.data(), det.data(), ld, kw, step,
                                        wide);
                        EXPECT_TRUE(sameBits(det, expected)) << "wide " << wide;
                    }
                }
            }
        }
    }
}

// The decimation by root mean square: the eight-group lanes against the
// detector's former loop, in place, for groups of 8, 16 and 64 values,
// lengths with and without a short last group and with fewer than eight
// groups, on music levels and with NaN, infinities, signed zeros and
// subnormals (one NaN kind, as above).
TEST(AgcRmsWindow, DecimationLanesGiveTheGroupLoopsBits)
{
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no AVX";
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 40000u);
    for (const int32_t shift : {3, 4, 6}) {
        const int32_t d = 1 << shift;
        for (const int32_t length : {d - 1, 7 * d, 8 * d, 8 * d + 5, 17 * d + 3, 4096}) {
            for (const int32_t form : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "d " << d << " length " << length << " form " << form);
                std::vector<float> y(static_cast<size_t>(length));
                for (int32_t i = 0; i < length; ++i) {
                    y[i] = std::fabs(music[static_cast<size_t>(2 * (i + 5000))]) * 3000.0f;
                    if (form == 1 && i % 11 == 6) y[i] = odd[(i / 11) % 9];
                }
                const float scale = 1.0f / static_cast<float>(d);
                // The loop as the detector wrote it.
                std::vector<float> want = y;
                for (int32_t s0 = 0; s0 < length; s0 += d) {
                    const int32_t end = std::min(s0 + d, length);
                    float value = 0.0f;
                    for (int32_t i = s0; i < end; ++i) value += want[i] * want[i];
                    want[s0 >> shift] = std::sqrt(value * scale);
                }
                for (const bool wide : {true, false}) {
                    std::vector<float> got = y;
                    rmsDecimate(got.data(), length, d, shift, scale, wide);
                    EXPECT_TRUE(sameBits(got, want)) << "wide " << wide;
                }
            }
        }
    }
}

}  // namespace
}  // namespace velorin
