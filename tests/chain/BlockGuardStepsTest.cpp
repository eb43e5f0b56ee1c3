// The noise floor and the sample guard on a block: each against its rule
// value by value (the noise as rand_r makes it).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "chain/StageFrame.h"
#include "chain/steps/InputStereoSteps.h"
#include "chain/steps/LimitingClippingSteps.h"
#include "chain/steps/NoiseFloorValues.h"

namespace velorin {

namespace {

constexpr int32_t kStride = 4224;

float ruleNoise(unsigned int& seed)
{
    return static_cast<float>(rand_r(&seed) & 0xFFFF) * 1.5258789e-14f;
}

uint32_t bitsOf(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

}  // namespace

// Calls of every length to 17 and a long one, in turn on one seed, from
// seeds whose states cross every bit; the eight-lane form (where the
// processor has it) and the four-lane one.
TEST(NoiseFloorValues, AreRandRsValuesInCallsOfAnyLength)
{
    for (const bool wide : {true, false})
        for (uint32_t start : {1u, 2654435762u, 0u, 0xFFFFFFFFu, 0x80000000u}) {
            steps::noiseFloorWideLanes = wide;
            unsigned int ruleSeed = start;
            uint32_t seed = start;
            std::vector<float> out(700);
            for (int32_t count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 700, 3}) {
                steps::noiseFloorValues(seed, out.data(), count);
                for (int32_t i = 0; i < count; ++i)
                    ASSERT_EQ(bitsOf(out[i]), bitsOf(ruleNoise(ruleSeed)))
                        << (wide ? "wide" : "narrow") << ", start " << start << ", call of " << count
                        << ", value " << i;
                ASSERT_EQ(seed, ruleSeed) << "start " << start << ", after a call of " << count;
            }
        }
    steps::noiseFloorWideLanes = true;
}

// The step on blocks longer than its pieces, of one and two channels: every
// channel gets the same value a sample, from the block's progress row.
TEST(NoiseFloorStep, AddsTheSeededNoiseToEveryChannel)
{
    struct Case {
        int32_t length;
        int32_t channels;
        int32_t progressRow;
    };
    for (const Case k : {Case{2048, 2, 0}, Case{2048, 2, 7}, Case{611, 1, 3}, Case{257, 2, 5}}) {
        std::vector<float> block(2 * kStride);
        for (size_t i = 0; i < block.size(); ++i) block[i] = 1e-3f * std::sin(0.01f * static_cast<float>(i));
        std::vector<float> expected = block;
        unsigned int seed = static_cast<unsigned int>(k.progressRow) * 2654435761u + 1u;
        for (int32_t i = 0; i < k.length; ++i) {
            const float v = ruleNoise(seed);
            for (int32_t c = 0; c < k.channels; ++c) expected[c * kStride + i] += v;
        }
        StageFrame f;
        f.block = block.data();
        f.length = k.length;
        f.channels = k.channels;
        f.progressRow = k.progressRow;
        f.channelOrderToggle = 1;
        steps::noiseFloor(f);
        EXPECT_EQ(f.channelOrderToggle, 0);
        for (size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(bitsOf(block[i]), bitsOf(expected[i])) << "length " << k.length << ", position " << i;
    }
}

// Edge values in every position of blocks of every length to 11: NaN and
// magnitudes at or beyond 4e27 become +0, values below -3.9e27 are held
// there, all else (-0 and denormals among them) keeps its bits, and nothing
// past the length is touched.
TEST(SampleGuardStep, ClearsAndHoldsTheEdgeValuesInEveryPosition)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {nan,
                            -nan,
                            inf,
                            -inf,
                            4e27f,
                            -4e27f,
                            std::nextafter(4e27f, 0.0f),
                            -3.95e27f,
                            -3.9e27f,
                            std::nextafter(-3.9e27f, 0.0f),
                            -0.0f,
                            0.0f,
                            1e-45f,
                            -1.0f,
                            0.5f};
    auto rule = [](float v) {
        if (std::isnan(v) || v <= -4e27f || v >= 4e27f) return 0.0f;
        return v < -3.9e27f ? -3.9e27f : v;
    };
    for (int32_t length = 0; length <= 11; ++length) {
        for (int32_t shift = 0; shift < 15; ++shift) {
            std::vector<float> block(2 * kStride, 7.0f);
            block[length] = nan;  // past the end
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < length; ++i)
                    block[c * kStride + i] = values[(i + shift + 3 * c) % 15];
            std::vector<float> expected = block;
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t i = 0; i < length; ++i) expected[c * kStride + i] = rule(block[c * kStride + i]);
            StageFrame f;
            f.length = length;
            f.channels = 2;
            steps::sampleGuard(f, block.data());
            for (size_t i = 0; i < block.size(); ++i)
                ASSERT_EQ(bitsOf(block[i]), bitsOf(expected[i]))
                    << "length " << length << ", shift " << shift << ", position " << i;
        }
    }
}

}  // namespace velorin
