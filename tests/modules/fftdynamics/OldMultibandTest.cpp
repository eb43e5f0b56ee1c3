// The old multiband compressor: band layout, reassembly and the limiter's
// behaviour on real signals through the lane framing.
#include <gtest/gtest.h>

#include <memory>

#include "modules/ModuleTestSupport.h"
#include "modules/fftdynamics/OldMultiband.h"

namespace velorin {

template <>
struct ModuleStateAccess<OldMultiband> {
    static auto& shapes(OldMultiband& m) { return m.shapes; }
    static auto& running(OldMultiband& m) { return m.running; }
    static auto& committed(OldMultiband& m) { return m.committed; }
    static auto& accumulatedA(OldMultiband& m) { return m.accumulatedA; }
    static auto& clipCount(OldMultiband& m) { return m.clipCount; }
};
using MultibandState = ModuleStateAccess<OldMultiband>;

namespace {

// One lane block through the module; with difference the input minus the
// result.
void runMultiband(OldMultiband& m, TestLane& lane, float* block, bool difference)
{
    m.setDifference(difference);
    m.process(blockOf(block, 2, lane.layout, &lane.work));
}

struct MultibandRig {
    MultibandRig(int32_t length = 4096, int32_t overlap = 2048) : lane(length, overlap)
    {
        mb = OldMultiband::create(&settings);
    }
    std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& in, bool difference = false)
    {
        return lane.run(in, [&](float* block) { runMultiband(*mb, lane, block, difference); });
    }
    TestLane lane;
    OldMultibandSettings settings;
    AlignedPtr<OldMultiband> mb;
};

// Loud programme: tones in several bands well above their limits.
std::vector<float> loudTones(int32_t total)
{
    std::vector<float> x(total, 0.0f);
    for (double hz : {70.0, 300.0, 1200.0, 3000.0, 8000.0}) {
        const std::vector<float> t = sine(total, hz, 9000.0);
        for (int32_t i = 0; i < total; ++i) x[i] += t[i];
    }
    return x;
}

}  // namespace

TEST(OldMultiband, FactoryBandEdgesAt2048)
{
    MultibandRig rig(2048, 1024);
    std::vector<float> block(2 * kTestStride, 0.0f);
    runMultiband(*rig.mb, rig.lane, block.data(), false);
    const BandEdges expected[11] = {{},
                                    {0, 0, 2, 3},
                                    {2, 3, 4, 7},
                                    {4, 7, 8, 14},
                                    {8, 14, 17, 28},
                                    {17, 28, 35, 57},
                                    {35, 57, 70, 115},
                                    {70, 115, 140, 230},
                                    {140, 230, 276, 422},
                                    {276, 422, 487, 650},
                                    {487, 650, 1025, 1025}};
    for (int b = 1; b <= 10; ++b) {
        const BandEdges& e = MultibandState::shapes(*rig.mb)[b].edges;
        EXPECT_EQ(e.riseStart, expected[b].riseStart) << b;
        EXPECT_EQ(e.riseEnd, expected[b].riseEnd) << b;
        EXPECT_EQ(e.fallStart, expected[b].fallStart) << b;
        EXPECT_EQ(e.fallEnd, expected[b].fallEnd) << b;
    }
}

TEST(OldMultiband, RaisedCosineCurvesSumToOne)
{
    MultibandRig rig(2048, 1024);
    rig.settings.flatResponse = 0;
    std::vector<float> block(2 * kTestStride, 0.0f);
    runMultiband(*rig.mb, rig.lane, block.data(), false);
    for (int k = 0; k <= 1024; ++k) {
        double sum = 0.0, fourth = 0.0;
        for (int b = 1; b <= 10; ++b) sum += MultibandState::shapes(*rig.mb)[b].curve[k];
        ASSERT_NEAR(sum, 1.0, 1e-6) << k;
        (void)fourth;
    }
    // The flat response's fourth roots: their fourth powers sum to 1.
    rig.settings.flatResponse = 1;
    runMultiband(*rig.mb, rig.lane, block.data(), false);
    for (int k = 0; k <= 1024; ++k) {
        double fourth = 0.0;
        for (int b = 1; b <= 10; ++b) fourth += std::pow(MultibandState::shapes(*rig.mb)[b].curve[k], 4.0);
        ASSERT_NEAR(fourth, 1.0, 1e-5) << k;
    }
}

// Noise far below every limit: every gain stays at 1, and with the flat
// response, clipping, clean-up and steepness off the output keeps its level
// within 0.1 dB (-40 dBFS, AES17).
TEST(OldMultiband, QuietNoisePasses)
{
    MultibandRig rig;
    rig.settings.flatResponse = 0;
    rig.settings.clippingEnabled = 0;
    rig.settings.postFilter = 0;
    rig.settings.steepnessProtection = 0;
    const int32_t total = 3 * 44100;
    const double level = 32768.0 / std::sqrt(2.0) * 0.01;
    const std::vector<float> x = noise(total, level * std::sqrt(3.0), 11);
    const auto out = rig.run({x, x});
    EXPECT_LT(std::fabs(db(rms(out[0], 8192, total - 8192) / rms(x, 8192, total - 8192))), 0.1);
    for (int b = 1; b <= 10; ++b)
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR(MultibandState::committed(*rig.mb).gain[ch][b], 1.0f, 1e-5) << b;
}

// With nothing clipped and neither flat response nor post filter, the bands
// are added directly: no synthesis transform runs.
TEST(OldMultiband, NoSynthesisTransformWithoutClipping)
{
    MultibandRig rig;
    rig.settings.flatResponse = 0;
    rig.settings.postFilter = 0;
    const int32_t total = 40000;
    const std::vector<float> x = noise(total, 100.0, 12);
    MultibandState::accumulatedA(*rig.mb)[0] = 12345.0f;
    rig.run({x, x});
    EXPECT_EQ(MultibandState::accumulatedA(*rig.mb)[0], 12345.0f);
    rig.settings.postFilter = 1;
    rig.run({x, x});
    EXPECT_NE(MultibandState::accumulatedA(*rig.mb)[0], 12345.0f);
}

TEST(OldMultiband, DifferenceOfAnUntouchedSignalIsNearZero)
{
    MultibandRig rig;
    rig.settings.flatResponse = 0;
    const int32_t total = 40000;
    const std::vector<float> x = noise(total, 300.0, 13);
    const auto out = rig.run({x, x}, true);
    EXPECT_LT(db(rms(out[0], 8192, total - 8192) / rms(x, 8192, total - 8192)), -60.0);
}

// Voice protection at 1.05 or below changes nothing; above it, it does.
// Voice bands outside 1..10 are taken as the nearest band.
TEST(OldMultiband, VoiceProtection)
{
    const int32_t total = 50000;
    const std::vector<float> x = loudTones(total);
    MultibandRig plain;
    plain.settings.voiceProtection = 1.0f;
    const auto ref = plain.run({x, x});
    MultibandRig inert;
    inert.settings.voiceProtection = 1.05f;
    inert.settings.voiceFirstBand = 1;
    inert.settings.voiceLastBand = 10;
    EXPECT_EQ(inert.run({x, x}), ref);
    MultibandRig active;
    active.settings.voiceProtection = 3.0f;
    active.settings.voiceFirstBand = -5;
    active.settings.voiceLastBand = 50;
    const auto out = active.run({x, x});
    EXPECT_NE(out, ref);
    for (float v : out[0]) ASSERT_TRUE(std::isfinite(v));
}

// Loud tones are limited: the output is quieter than the input and the
// clipped bands are counted.
TEST(OldMultiband, LoudTonesAreLimited)
{
    MultibandRig rig;
    const int32_t total = 60000;
    const std::vector<float> x = loudTones(total);
    int32_t clipped = 0;
    const auto out = rig.lane.run({x, x}, [&](float* block) {
        runMultiband(*rig.mb, rig.lane, block, false);
        for (int b = 1; b <= 10; ++b) clipped += MultibandState::clipCount(*rig.mb)[b];
    });
    EXPECT_LT(maxAbs(out[0], 20000, total - 8192), maxAbs(x, 20000, total - 8192));
    EXPECT_GT(clipped, 0);
    for (int b = 1; b <= 10; ++b) EXPECT_LT(MultibandState::running(*rig.mb).gain[0][b], 1.0f + 1e-6f);
}

}  // namespace velorin
