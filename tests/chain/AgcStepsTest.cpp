// The chain's AGC engine stages on real blocks: the Low Level Boost (two
// engines whose smaller gain, times the boost, never attenuates), the Post
// AGC compressor behind the AGC and the wideband AGC; every stage gives its
// scratch buffers back.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "StageTestSupport.h"
#include "dynamics/AgcEngine.h"

namespace velorin {

using namespace stagetest;

namespace {

int32_t freeBuffers(const ScratchPool* pool)
{
    int32_t n = 0;
    for (bool used : pool->ss_inuse)
        n += used ? 0 : 1;
    return n;
}

std::vector<float> sineBlock(float amplitude, int32_t block)
{
    std::vector<float> b(2 * kStride, 0.0f);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 4096; ++i)
            b[c * kStride + i] = amplitude * std::sin(0.07f * static_cast<float>(i + 2048 * block) + static_cast<float>(c));
    return b;
}

// The smallest and largest ratio of output to input magnitude, over the
// samples of the block's middle whose input is not tiny.
std::pair<float, float> gainRange(const std::vector<float>& in, const std::vector<float>& out)
{
    float lo = 1e9f;
    float hi = 0.0f;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 1024; i < 3072; ++i) {
            const float x = in[c * kStride + i];
            if (std::fabs(x) < 10.0f)
                continue;
            const float r = out[c * kStride + i] / x;
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
    return {lo, hi};
}

}  // namespace

TEST(AgcSteps, LowLevelBoostLiftsQuietAudioAndNeverAttenuates)
{
    struct Case {
        int32_t detectionType;
        float amplitude;
        float lowest;   // bounds of the gain after eight blocks
        float highest;
    };
    const Case cases[] = {
        {0, 200.0f, 1.5f, 4.01f},     // quiet: boosted, at most by "Max boost" 4
        {0, 30000.0f, 1.0f, 1.0001f}, // loud: held at the stop level, boost 1 (never attenuated)
        {9, 200.0f, 1.0f, 1.0f},      // its RMS loop is still to come: no boost at all
    };
    // The peak loop is there with both speeds unlimited (the Low Level
    // Boost's own defaults limit them, whose loops are still to come).
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.detectionType << " amplitude " << c.amplitude);
        ChainHarness h;
        h.setGeometry(4096, 2048, 12, 2);
        h.controls().runLowLevelBoost = 1;
        h.settings->lowLevelBoostSub.detectionType = c.detectionType;
        h.settings->lowLevelBoost.maxAttackSpeed = 50.0f;
        h.settings->lowLevelBoost.maxReleaseSpeed = 50.0f;
        h.settings->lowLevelBoostSub.attackMs = 10.0f;  // within the test's eight blocks
        h.settings->lowLevelBoostSub.releaseMs = 50.0f;
        std::pair<float, float> range;
        for (int32_t block = 0; block < 8; ++block) {
            const std::vector<float> in = sineBlock(c.amplitude, block);
            std::vector<float> out = in;
            h.runBlock(out.data());
            range = gainRange(in, out);
            EXPECT_EQ(freeBuffers(h.pool), max_ss);
        }
        EXPECT_GE(range.first, c.lowest - 1e-5f);
        EXPECT_LE(range.second, c.highest + 1e-5f);
    }
}

TEST(AgcSteps, PostAgcAndWidebandEnginesRunOnTheBlock)
{
    struct Case {
        const char* name;
        uint8_t ChainControl::*flag;
        float threshold;  // of the Post AGC compressor, relative to the AGC target
        bool reduces;
    };
    const Case cases[] = {
        {"Post AGC compressor", &ChainControl::runPostAgcCompressor, 0.25f, true},
        {"Post AGC compressor above the level", &ChainControl::runPostAgcCompressor, 4.0f, false},
        // The wideband engine detects in whole-band mode, whose loop is
        // still to come: unity gain.
        {"wideband AGC", &ChainControl::runWidebandEngine2, 0.25f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainHarness h;
        h.setGeometry(4096, 2048, 12, 2);
        h.controls().*c.flag = 1;
        h.settings->postAgcSub.threshold = c.threshold;
        h.settings->postAgcSub.ratio = 1000.0f;
        std::pair<float, float> range;
        for (int32_t block = 0; block < 8; ++block) {
            const std::vector<float> in = sineBlock(20000.0f, block);
            std::vector<float> out = in;
            h.runBlock(out.data());
            range = gainRange(in, out);
            EXPECT_EQ(freeBuffers(h.pool), max_ss);
        }
        if (c.reduces) {
            // The AGC target g is 21,344: the limit 0.25 g lies 11 dB below the peaks.
            EXPECT_LT(range.second, 0.4f);
        } else {
            // Unity, but for the curve's interpolation across the knee (0.01 dB).
            EXPECT_NEAR(range.first, 1.0f, 2e-3f);
            EXPECT_NEAR(range.second, 1.0f, 2e-3f);
        }
    }
}

}  // namespace velorin
