// Sample conversions between the float scale and the file formats, and the
// dither of integer output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "app/Dither.h"
#include "app/SampleCodec.h"

namespace velorin {

TEST(AudioFile, SampleConversions)
{
    const SampleFormat i16{16, false}, i24{24, false}, i32{32, false}, f32{32, true};
    const uint8_t min16[2] = {0x00, 0x80}, max16[2] = {0xff, 0x7f};
    EXPECT_EQ(decodeSample(min16, i16), -32768.0f);
    EXPECT_EQ(decodeSample(max16, i16), 32767.0f);
    const uint8_t min24[3] = {0, 0, 0x80}, one24[3] = {1, 0, 0};
    EXPECT_EQ(decodeSample(min24, i24), -32768.0f);
    EXPECT_EQ(decodeSample(one24, i24), 1.0f / 256.0f);
    const uint8_t min32[4] = {0, 0, 0, 0x80};
    EXPECT_EQ(decodeSample(min32, i32), -32768.0f);

    // Float 1.0 is 32768 inside and 1.0 again on output.
    uint8_t b[4];
    const float one = 1.0f;
    std::memcpy(b, &one, 4);
    EXPECT_EQ(decodeSample(b, f32), 32768.0f);
    encodeSample(32768.0f, f32, b);
    EXPECT_EQ(std::memcmp(b, &one, 4), 0);

    // Temporary-file order: high half first, each half low byte first.
    encodeTemporarySample(1.0f, b);  // 0x3f800000
    EXPECT_EQ(b[0], 0x80);
    EXPECT_EQ(b[1], 0x3f);
    EXPECT_EQ(b[2], 0x00);
    EXPECT_EQ(b[3], 0x00);
    for (float x : {-1.5e-7f, 12345.678f, -32768.0f, 3.4e38f}) {
        encodeTemporarySample(x, b);
        EXPECT_EQ(decodeTemporarySample(b), x);
    }
}

TEST(AudioFile, DitherTruncatesTowardZeroAndClamps)
{
    struct Range {
        float x;
        int bits;
        int32_t low, high;
    } ranges[] = {
        {100.25f, 16, 99, 100},
        {-100.25f, 16, -100, -99},
        {0.52f, 16, 0, 0},
        {-0.52f, 16, 0, 0},
        {0.53f, 16, 0, 1},
        {32768.0f, 16, 32767, 32767},
        {-32768.0f, 16, -32768, -32767},
        {1e9f, 16, 32767, 32767},
        {-1e9f, 16, -32768, -32768},
        {32768.0f, 24, 8388607, 8388607},
        {-40000.0f, 24, -8388608, -8388608},
        {32768.0f, 32, 2147483647, 2147483647},
        {-32768.0f, 32, -2147483647 - 1, -2147483647 - 1},
        {1e30f, 32, 2147483647, 2147483647},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.x);
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (uint32_t d = 0; d < 65536; d += 7) {
            const int32_t v = ditherToInteger(r.x, r.bits, d);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        lo = std::min(lo, ditherToInteger(r.x, r.bits, 65535u));
        hi = std::max(hi, ditherToInteger(r.x, r.bits, 65535u));
        EXPECT_EQ(lo, r.low);
        EXPECT_EQ(hi, r.high);
    }
    EXPECT_EQ(ditherToInteger(std::nanf(""), 16, 0), 0);
    // The dither is 0.95 of a step wide, centred: 100.25 is written as 100
    // with the probability (100.725 - 100) / 0.95.
    int ups = 0;
    for (uint32_t d = 0; d < 65536; ++d) ups += ditherToInteger(100.25f, 16, d) == 100;
    EXPECT_NEAR(ups / 65536.0, 0.725 / 0.95, 1e-3);
}

// The vectorised run gives the single conversion's values for 16 and 24
// bits: at the clamps, at the edges of the truncation, for non-numbers and
// for ordinary values, with dither values across their range.
TEST(AudioFile, DitherRunEqualsSingleConversions)
{
    std::vector<float> xs = {0.0f,      -0.0f,     0.52f,    -0.53f,        100.25f,   -100.25f,  32767.0f,
                             32767.49f, 32767.99f, 32768.0f, -32768.0f,     -32768.5f, 40000.0f,  -40000.0f,
                             1e9f,      -1e9f,     3.4e38f,  std::nanf(""), INFINITY,  -INFINITY, 1e-30f};
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> music(-35000.0f, 35000.0f);
    for (int i = 0; i < 4000; ++i) xs.push_back(music(gen));
    for (int bits : {16, 24}) {
        for (uint32_t step : {0u, 1u, 7919u}) {
            std::vector<uint32_t> r(xs.size());
            for (size_t i = 0; i < r.size(); ++i)
                r[i] = step == 0 ? (i % 2 ? 65535u : 0u) : static_cast<uint32_t>(i * step) & 0xffffu;
            std::vector<int32_t> out(xs.size());
            ditherRun(xs.data(), r.data(), static_cast<int32_t>(xs.size()), bits, out.data());
            for (size_t i = 0; i < xs.size(); ++i)
                ASSERT_EQ(out[i], ditherToInteger(xs[i], bits, r[i]))
                    << bits << " bits, x " << xs[i] << ", r " << r[i];
            if (!ditherWideAvailable()) continue;
            // The wide run, from every start within a register, so that each
            // value passes through every lane and the one-by-one tail.
            for (int32_t from = 0; from < 8; ++from) {
                std::vector<int32_t> wide(xs.size(), -7);
                const auto n = static_cast<int32_t>(xs.size()) - from;
                ditherRunWide(xs.data() + from, r.data() + from, n, bits, wide.data() + from);
                for (size_t i = from; i < xs.size(); ++i)
                    ASSERT_EQ(wide[i], out[i])
                        << bits << " bits, x " << xs[i] << ", r " << r[i] << ", from " << from;
            }
        }
    }
}

// The wide fill gives the values of the one-by-one fill and leaves the
// stream where it would: runs of every length around a register's width,
// from a start that makes the hash's first step wrap around 2^32.
TEST(AudioFile, DitherWideFillEqualsFill)
{
    if (!ditherWideAvailable()) GTEST_SKIP() << "no AVX2";
    for (uint32_t seed : {0u, 0x2545F491u, 0xFFFFFFFFu}) {
        DitherNoise narrow(seed);
        DitherNoise wide(seed);
        std::vector<uint32_t> a(300);
        std::vector<uint32_t> b(300);
        for (int32_t n : {0, 1, 7, 8, 9, 16, 255, 256, 300, 3}) {
            narrow.fill(a.data(), n);
            wide.fillWide(b.data(), n);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(b[i], a[i]) << "seed " << seed << ", run " << n << ", value " << i;
            ASSERT_EQ(wide.next(), narrow.next()) << "seed " << seed << " after a run of " << n;
        }
    }
}

}  // namespace velorin
