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
    for (bool used : pool->ss_inuse) n += used ? 0 : 1;
    return n;
}

std::vector<float> sineBlock(float amplitude, int32_t block)
{
    std::vector<float> b(2 * kStride, 0.0f);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 4096; ++i)
            b[c * kStride + i] = amplitude * std::sin(0.07f * static_cast<float>(i + 2048 * block) +
                                                      static_cast<float>(c));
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
            if (std::fabs(x) < 10.0f) continue;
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
        float lowest;  // bounds of the gain after eight blocks
        float highest;
    };
    const Case cases[] = {
        {0, 200.0f, 1.5f, 4.01f},      // quiet: boosted, at most by "Max boost" 4
        {0, 30000.0f, 1.0f, 1.0001f},  // loud: held at the stop level, boost 1 (never attenuated)
        {9, 200.0f, 1.5f, 4.01f},      // the symmetrical RMS loop alike
    };
    // Both speeds unlimited here; the stage's own limited defaults run in
    // LowLevelBoostOnItsDefaults.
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
        float most;       // largest gain of the last block; 0: unity
    };
    const Case cases[] = {
        // The AGC target g is 21,344: the limit 0.25 g lies 11 dB below the peaks.
        {"Post AGC compressor", &ChainControl::runPostAgcCompressor, 0.25f, 0.4f},
        {"Post AGC compressor above the level", &ChainControl::runPostAgcCompressor, 4.0f, 0.0f},
        // The wideband engine runs the adaptive whole-band loop: a sine near
        // full scale is brought down.
        {"wideband AGC", &ChainControl::runWidebandEngine2, 0.25f, 0.98f},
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
        if (c.most > 0.0f) {
            EXPECT_LT(range.second, c.most);
        } else {
            // Unity, but for the curve's interpolation across the knee (0.01 dB).
            EXPECT_NEAR(range.first, 1.0f, 2e-3f);
            EXPECT_NEAR(range.second, 1.0f, 2e-3f);
        }
    }
}

namespace {

constexpr int32_t kHop = 2048;
constexpr float kFullScale = 32768.0f;

// Block `block` of a continuous 1 kHz sine at `dbfs`.
std::vector<float> toneBlock(float dbfs, int64_t block)
{
    const float amplitude = kFullScale * std::pow(10.0f, dbfs / 20.0f);
    std::vector<float> b(2 * kStride, 0.0f);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 4096; ++i) {
            const double t = static_cast<double>(block * kHop + i) / 48000.0;
            b[c * kStride + i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * t));
        }
    return b;
}

// Blocks of `seconds` at 48 kHz with a hop of 2048.
int64_t blocksOf(double seconds)
{
    return static_cast<int64_t>(seconds * 48000.0 / kHop);
}

struct BoostRun {
    BoostRun()
    {
        h.setGeometry(4096, 2048, 12, 2);
        h.controls().runLowLevelBoost = 1;
    }
    // The largest gain of the block's middle after `seconds` at `dbfs`.
    float run(float dbfs, double seconds)
    {
        std::pair<float, float> range;
        for (int64_t end = block + blocksOf(seconds); block < end; ++block) {
            const std::vector<float> in = toneBlock(dbfs, block);
            std::vector<float> out = in;
            h.runBlock(out.data());
            range = gainRange(in, out);
        }
        return range.second;
    }
    ChainHarness h;
    int64_t block = 0;
};

float db(float g)
{
    return 20.0f * std::log10(g);
}

}  // namespace

TEST(AgcSteps, LowLevelBoostOnItsDefaults)
{
    // Symmetrical RMS with both speeds limited: a quiet tone is lifted by
    // at most "Max boost" (12.04 dB), a loud one passes unchanged.
    {
        BoostRun quiet;
        const float g = quiet.run(-40.0f, 20.0);
        EXPECT_GT(db(g), 1.0f);
        EXPECT_LE(db(g), 12.04f + 1e-3f);
    }
    {
        BoostRun loud;
        EXPECT_NEAR(loud.run(-6.0f, 20.0), 1.0f, 1e-4f);
    }
    {
        // After a step from -40 to -20 dBFS the gain settles within 1 dB in 8 s.
        BoostRun step;
        step.run(-40.0f, 20.0);
        const float after8 = step.run(-20.0f, 8.0);
        const float settled = step.run(-20.0f, 20.0);
        EXPECT_LT(std::fabs(db(after8) - db(settled)), 1.0f) << db(after8) << " " << db(settled);
    }
}

TEST(AgcSteps, PostAgcCompressorInEveryGroupAndDetectionType)
{
    // 5 s of noise with +-12 dB steps through every speed and release
    // group and detection type: finite output, never above its input.
    struct Group {
        float exponential, attack, release;
    };
    const Group groups[] = {{0, 50, 50},    {0, 50, 20},    {0, 20, 50},    {0, 20, 20},
                            {0.5f, 50, 50}, {0.5f, 50, 20}, {0.5f, 20, 50}, {0.5f, 20, 20}};
    const int64_t blocks = blocksOf(5.0);
    for (const Group& g : groups)
        for (int32_t type : {0, 1, 5, 9, 10}) {
            SCOPED_TRACE(testing::Message() << "exp " << g.exponential << " attack " << g.attack
                                            << " release " << g.release << " type " << type);
            ChainHarness h;
            h.setGeometry(4096, 2048, 12, 2);
            h.controls().runPostAgcCompressor = 1;
            h.settings->postAgcSub.detectionType = type;
            h.settings->postAgcSub.threshold = 0.25f;
            h.settings->postAgcCompressor.exponentialRelease = g.exponential;
            h.settings->postAgcCompressor.maxAttackSpeed = g.attack;
            h.settings->postAgcCompressor.maxReleaseSpeed = g.release;
            uint32_t seed = 1;
            bool clean = true;
            for (int64_t b = 0; b < blocks && clean; ++b) {
                const float level = 6000.0f * ((b / 20) % 2 ? 4.0f : 0.25f);
                std::vector<float> in(2 * kStride, 0.0f);
                for (int32_t c = 0; c < 2; ++c)
                    for (int32_t i = 0; i < 4096; ++i) {
                        seed = seed * 1664525u + 1013904223u;
                        in[c * kStride + i] = level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
                    }
                std::vector<float> out = in;
                h.runBlock(out.data());
                for (int32_t c = 0; c < 2 && clean; ++c)
                    for (int32_t i = 0; i < 4096; ++i) {
                        const float x = in[c * kStride + i];
                        const float y = out[c * kStride + i];
                        if (!std::isfinite(y) || std::fabs(y) > std::fabs(x) * 1.0001f + 1e-3f) {
                            ADD_FAILURE() << "block " << b << " sample " << i << ": " << x << " -> " << y;
                            clean = false;
                            break;
                        }
                    }
            }
        }
}

}  // namespace velorin
