// The L-R stereo reverb: its room model and the stage on real framing.
#include <gtest/gtest.h>

#include <memory>

#include "ModuleTestSupport.h"
#include "framework/base/AlignedAlloc.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

namespace {

struct ReverbRig {
    explicit ReverbRig(int32_t overlap = 3072) : lane(4096, overlap)
    {
        eq->setDefaults();
        module = makeAligned<StereoReverb>("test", settings.get(), eq.get(), 0);
    }

    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in)
    {
        uint8_t toggle = 0;
        return lane.run(in, [&](float* block) { module->process(lane.work, lane.layout, block, &toggle); });
    }

    TestLane lane;
    std::unique_ptr<StereoReverbSettings> settings = std::make_unique<StereoReverbSettings>();
    std::unique_ptr<EqualizerSettings> eq = std::make_unique<EqualizerSettings>();
    AlignedPtr<StereoReverb> module;
};

}  // namespace

// L = R passes unchanged; an impulse on one side gets a tail on L - R while
// L + R stays as it was; reflectiveness 0 is silent.
TEST(StereoReverb, SideOnlyTailAndSilentWalls)
{
    const int32_t n = 40000;
    {
        ReverbRig rig;
        rig.settings->blocking = 1;
        const auto m = noise(n, 6000.0, 3);
        const auto out = rig.run({m, m});
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 4096; i < n - 4096; ++i)
                ASSERT_NEAR(out[c][i], m[i], 0.01) << i;
        ASSERT_TRUE(rig.module->ready());
        EXPECT_EQ(rig.module->chunksDone, rig.module->chunkCount);
    }
    std::vector<float> impulse(n, 0.0f), zero(n, 0.0f);
    impulse[5000] = 10000.0f;
    {
        ReverbRig rig;
        rig.settings->blocking = 1;
        const auto out = rig.run({impulse, zero});
        std::vector<float> tail(n);
        for (int32_t i = 4096; i < n - 4096; ++i) {
            ASSERT_NEAR(out[0][i] + out[1][i], impulse[i], 0.02) << i;
            tail[i] = out[0][i] - out[1][i];
        }
        EXPECT_GT(rms(tail, 5100, 30000), 1.0);
    }
    {
        ReverbRig rig;
        rig.settings->blocking = 1;
        rig.settings->reflectiveness = 0.0f;
        const auto out = rig.run({impulse, zero});
        for (int32_t i = 4096; i < n - 4096; ++i) {
            ASSERT_NEAR(out[0][i], impulse[i], 1e-3) << i;
            ASSERT_NEAR(out[1][i], 0.0f, 1e-3) << i;
        }
    }
}

// The model: a room of 0.5 m gives 511 images each way; without blocking it
// grows chunk by chunk, nearest first; the wet gain or the equaliser leave it
// alone, a size change starts it again; hostile values stay finite.
TEST(StereoReverb, ModelBoundsGrowthAndRestarts)
{
    ReverbRig rig(1024);
    rig.settings->size[0] = 0.5f;
    std::vector<float> block(2 * kTestStride, 0.0f);
    const auto x = noise(4096, 3000.0, 7);
    uint8_t toggle = 0;
    auto step = [&] {
        std::copy(x.begin(), x.end(), block.begin());
        rig.module->process(rig.lane.work, rig.lane.layout, block.data(), &toggle);
        for (int32_t i = 0; i < 4096; ++i)
            ASSERT_TRUE(std::isfinite(block[i]) && std::isfinite(block[kTestStride + i]));
    };
    step();
    StereoReverb& r = *rig.module;
    EXPECT_EQ(r.imageBound[0], 511);
    EXPECT_EQ(r.modelsStarted, 1);
    EXPECT_GT(r.chunkCount, 1);
    EXPECT_EQ(r.chunksDone, 1);
    step();
    EXPECT_EQ(r.chunksDone, 2);
    rig.settings->wet = 0.25f;
    rig.eq->enabled = 1;
    step();
    EXPECT_EQ(r.modelsStarted, 1);
    rig.settings->size[2] = 3.0f;
    step();
    EXPECT_EQ(r.modelsStarted, 2);
    EXPECT_EQ(r.chunksDone, 1);

    rig.settings->size[0] = std::numeric_limits<float>::quiet_NaN();
    rig.settings->source[1] = 1e30f;
    rig.settings->roughness = -std::numeric_limits<float>::infinity();
    rig.settings->type = -7;
    rig.settings->wet = std::numeric_limits<float>::infinity();
    step();
    EXPECT_EQ(r.cached.size[0], 15.0f);
    EXPECT_EQ(r.cached.source[1], 1.0f);
    // A plate has no height reflections.
    rig.settings->type = 1;
    step();
    EXPECT_EQ(r.imageBound[2], 0);
}

}  // namespace velorin
