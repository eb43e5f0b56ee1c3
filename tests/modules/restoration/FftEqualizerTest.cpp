// The FFT equaliser against a naive DFT of the block.
#include <gtest/gtest.h>

#include <complex>
#include <memory>

#include "dsp/DspTestSupport.h"
#include "modules/ModuleTestSupport.h"
#include "modules/restoration/FftEqualizer.h"

namespace velorin {

template <>
struct ModuleStateAccess<FftEqualizer> {
    static auto& curve(FftEqualizer& m) { return m.curve; }
    static auto& gains(FftEqualizer& m) { return m.gains; }
    static auto& force(FftEqualizer& m) { return m.force; }
};
using FftEqualizerState = ModuleStateAccess<FftEqualizer>;

namespace {

struct EqRig {
    explicit EqRig(int32_t length = 4096) : lane(length, length / 2)
    {
        settings->setDefaults();
        eq.reset(new FftEqualizer(settings.get(), 0, 0));
        block.assign(2 * kTestStride, 0.0f);
        fillNoise(block.data(), static_cast<size_t>(length), 3000.0f, 7);
        fillNoise(block.data() + kTestStride, static_cast<size_t>(length), 3000.0f, 8);
    }
    void process() { eq->process(blockOf(block.data(), 2, lane.layout, &lane.work, &toggle)); }
    TestLane lane;
    std::unique_ptr<EqualizerSettings> settings{new EqualizerSettings()};
    std::unique_ptr<FftEqualizer> eq;
    std::vector<float> block;
    uint8_t toggle = 0;
};

}  // namespace

TEST(FftEqualizer, FlatCurveReturnsTheInput)
{
    EqRig rig;
    const std::vector<float> in = rig.block;
    rig.process();
    EXPECT_FLOAT_EQ(rig.eq->peakGain(), 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR(rig.block[c * kTestStride + i], in[c * kTestStride + i], 2e-3) << i;
    EXPECT_EQ(rig.toggle, 1);
    rig.process();
    EXPECT_EQ(rig.toggle, 0);
}

// +6.0206 dB at one bin doubles that bin of the naive DFT and nothing else.
TEST(FftEqualizer, OneBinAtSixDecibels)
{
    EqRig rig(256);
    rig.process();  // flat gains, curve cached
    fillNoise(rig.block.data(), 256, 3000.0f, 9);
    const std::vector<float> in(rig.block.begin(), rig.block.begin() + 256);
    const int k = 17;
    FftEqualizerState::curve(*rig.eq)[k] = 6.0206f;
    EXPECT_NEAR(rig.eq->convertCurve(), 2.0f, 1e-4);
    EXPECT_NEAR(FftEqualizerState::gains(*rig.eq)[k], 2.0f, 1e-4);
    rig.process();  // the curve did not change: these gains stay
    auto bins = naiveDft(in.data(), 256);
    bins[k] *= static_cast<double>(FftEqualizerState::gains(*rig.eq)[k]);
    const std::vector<double> ref = naiveInverse(bins, 256);
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(rig.block[i], ref[i], 2e-2) << i;
}

TEST(FftEqualizer, ForceRecomputesAndClears)
{
    EqRig rig;
    rig.process();
    FftEqualizerState::gains(*rig.eq)[10] = 5.0f;
    rig.process();
    EXPECT_EQ(FftEqualizerState::gains(*rig.eq)[10], 5.0f);  // nothing changed, nothing recomputed
    rig.eq->recomputeOnNextBlock();
    rig.process();
    EXPECT_FLOAT_EQ(FftEqualizerState::gains(*rig.eq)[10], 1.0f);
    EXPECT_EQ(FftEqualizerState::force(*rig.eq), 0);
}

TEST(FftEqualizer, OrderFollowsTheLayout)
{
    EqRig rig(4096);
    rig.process();
    EXPECT_EQ(rig.eq->halfSize(), 2048);
    TestLane smaller(2048, 1024);
    const std::vector<float> in = rig.block;
    rig.eq->process(blockOf(rig.block.data(), 2, smaller.layout, &smaller.work, &rig.toggle));
    EXPECT_EQ(rig.eq->fftSize(), 2048);
    EXPECT_EQ(rig.eq->halfSize() + 1, 1025);
    for (int i = 0; i < 2048; ++i) ASSERT_NEAR(rig.block[i], in[i], 2e-3);
    // An order the module cannot hold passes the block.
    TestLane big(4096, 2048);
    big.layout.fftOrder = 13;
    rig.eq->process(blockOf(rig.block.data(), 2, big.layout, &big.work, &rig.toggle));
    EXPECT_EQ(rig.eq->fftSize(), 2048);
}

}  // namespace velorin
