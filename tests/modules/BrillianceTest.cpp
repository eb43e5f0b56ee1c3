// The brilliance module: a tone's octave below, nothing without strength,
// the stop and the AM instance's channel low-pass, and the frame order.
#include <gtest/gtest.h>

#include <cmath>

#include "ModuleTestSupport.h"
#include "framework/base/AlignedAlloc.h"
#include "modules/stereo/BrillianceModule.h"

namespace velorin {

namespace {

struct Rig {
    Rig() : module(makeAligned<BrillianceModule>("test", &settings)) {}

    std::vector<std::vector<float>> run(const std::vector<float>& x)
    {
        uint8_t toggle = 0;
        return lane.run({x, x}, [&](float* block) {
            module->process(lane.work, common.data(), lane.layout, block, 2, &toggle);
        });
    }

    TestLane lane{4096, 2048};
    BrillianceSettings settings;
    AlignedPtr<BrillianceModule> module;
    std::vector<float> common = std::vector<float>(2 * kTestStride + 64, 0.0f);
};

}  // namespace

TEST(Brilliance, FrameOrder)
{
    struct Case {
        int32_t setting;
        int32_t blockOrder;
        int32_t expected;
    };
    for (const Case c : {Case{8, 12, 8}, Case{2, 12, 6}, Case{-5, 12, 6}, Case{11, 12, 10}, Case{30, 12, 10},
                         Case{8, 5, 3}, Case{6, 9, 6}, Case{8, 9, 7}})
        EXPECT_EQ(BrillianceModule::frameOrderFor(c.setting, c.blockOrder), c.expected)
            << c.setting << " " << c.blockOrder;
}

// A steady 8 kHz tone gains brilliance around 4 kHz and nothing at 8 kHz.
TEST(Brilliance, ToneGainsItsOctaveBelow)
{
    Rig rig;
    ASSERT_TRUE(rig.module->ready());
    const auto x = sine(44100, 8000.0, 8000.0);
    const auto out = rig.run(x);
    for (float v : out[0])
        ASSERT_TRUE(std::isfinite(v));
    std::vector<float> added(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        added[i] = out[0][i] - x[i];
    const double octave = windowedAmplitude(added, 8192, 16384, 4000.0);
    const double tone = windowedAmplitude(added, 8192, 16384, 8000.0);
    const double far = windowedAmplitude(added, 8192, 16384, 1000.0);
    EXPECT_GT(octave, 10.0);
    EXPECT_LT(tone, 0.1 * octave);
    EXPECT_LT(far, 0.1 * octave);
}

// Strength 0, and a stop at two thirds of the start, leave the block as it
// was; the AM instance's low-pass with the stop only applies to the row,
// without it to the whole channel.
TEST(Brilliance, StrengthStopAndChannelLowPass)
{
    const auto x = sine(44100, 8000.0, 8000.0);
    {
        Rig rig;
        rig.settings.effectStrength = 0.0f;
        const auto out = rig.run(x);
        EXPECT_LT(maxAbs(out[0], 4096, 40000), 1.01 * 8000.0);
        EXPECT_NEAR(windowedAmplitude(out[0], 8192, 16384, 4000.0), 0.0, 0.05);
    }
    {
        Rig rig;
        rig.settings.stopAboveHz = rig.settings.hpfStartHz * 2.0f / 3.0f;
        const auto out = rig.run(x);
        EXPECT_NEAR(windowedAmplitude(out[0], 8192, 16384, 4000.0), 0.0, 0.05);
    }
    {
        Rig rig;
        rig.settings.effectStrength = 0.0f;
        rig.module->lowpassHz = 3000.0f;
        rig.module->lowpassAllowed = 0;
        const auto out = rig.run(x);
        EXPECT_LT(windowedAmplitude(out[0], 8192, 16384, 8000.0), 1.0);
        rig.module->lowpassAllowed = 1;
        const auto kept = rig.run(x);
        EXPECT_NEAR(windowedAmplitude(kept[0], 8192, 16384, 8000.0), 8000.0, 80.0);
    }
}

}  // namespace velorin
