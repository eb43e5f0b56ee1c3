// The delossifier's pre-ringing killer through the framework's block
// overlap-add: the fixed delay, steady tones untouched, onsets, the
// first-channel test mode, the difference output and the restart after a
// bypass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/RepairTestSupport.h"
#include "modules/restoration/Delossifier.h"

namespace velorin {

namespace {

constexpr size_t kDelay = Delossifier::kDelay;

struct DelossifierRig {
    explicit DelossifierRig(int order) : lane(order) { delossifier = makeAligned<Delossifier>(&settings); }
    std::vector<float> run(const std::vector<float>& input, bool difference = false)
    {
        return runBlocks(lane, input, [&](float* block) {
            BlockContext c = lane.context(block);
            c.traversal = &toggle;
            delossifier->setDifference(difference);
            delossifier->process(c);
        });
    }
    LaneFraming lane;
    DelossifierSettings settings;
    AlignedPtr<Delossifier> delossifier;
    uint8_t toggle = 0;
};

// Bursts of loud noise with sharp onsets over a quiet noise floor (whose
// high bands are what lies before each onset).
std::vector<float> bursts(size_t frames)
{
    std::vector<float> x(2 * frames);
    unsigned seed = 5;
    for (size_t i = 0; i < frames; ++i) {
        const bool on = (i / 3000) % 3 == 2;
        seed = seed * 1664525u + 1013904223u;
        const float v = (on ? 8000.0f : 200.0f) * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        x[2 * i] = v;
        x[2 * i + 1] = 0.5f * v;
    }
    return x;
}

}  // namespace

// A steady tone comes out as the tone of 2,880 samples earlier, at 4,096
// and at 256 samples per block; the module reports that latency.
TEST(Delossifier, SteadyToneIsDelayedBy2880)
{
    for (int order : {12, 8}) {
        SCOPED_TRACE(order);
        DelossifierRig rig(order);
        EXPECT_EQ(rig.delossifier->latency(), 2880);
        const size_t frames = 60000;
        const std::vector<float> in = stereoSine(frames, 1000.0, 16000.0);
        const std::vector<float> out = rig.run(in);
        const size_t from = 12000, to = frames - 8192;
        EXPECT_LT(rmsDifference(out, in, from, to, kDelay), 1e-3 * rmsOf(in, from, to));
        EXPECT_NEAR(decibels(rmsOf(out, from, to) / rmsOf(in, from, to)), 0.0, 0.01);
    }
}

// With blocks of 256 samples (27 analysis frames) neither the onset
// suppression nor the strength floor runs: onsets pass delayed but
// unchanged. With 4,096 they are worked on.
TEST(Delossifier, ShortBlocksSkipTheOnsetSteps)
{
    const size_t frames = 60000, from = 12000, to = frames - 8192;
    const std::vector<float> in = bursts(frames);
    DelossifierRig shortBlocks(8);
    EXPECT_LT(rmsDifference(shortBlocks.run(in), in, from, to, kDelay), 1e-3 * rmsOf(in, from, to));
    DelossifierRig longBlocks(12);
    EXPECT_GT(rmsDifference(longBlocks.run(in), in, from, to, kDelay), 2e-3 * rmsOf(in, from, to));
}

// What lies just before an onset is lowered (down to 1/strength); the
// onset itself and the burst after it are kept.
TEST(Delossifier, NoiseBeforeOnsetsIsLowered)
{
    DelossifierRig rig(12);
    const size_t frames = 60000;
    const std::vector<float> in = bursts(frames);
    const std::vector<float> out = rig.run(in);
    double before = 0.0, beforeIn = 0.0, after = 0.0, afterIn = 0.0;
    for (size_t onset = 15000; onset + 4000 < frames - 8192; onset += 9000) {
        for (size_t t = onset - 600; t < onset; ++t) {
            before += std::pow(out[2 * (t + kDelay)], 2);
            beforeIn += std::pow(in[2 * t], 2);
        }
        for (size_t t = onset + 300; t < onset + 2000; ++t) {
            after += std::pow(out[2 * (t + kDelay)], 2);
            afterIn += std::pow(in[2 * t], 2);
        }
    }
    EXPECT_LT(decibels(std::sqrt(before / beforeIn)), -1.0);
    EXPECT_GT(decibels(std::sqrt(before / beforeIn)), decibels(1.0 / 1.5) - 0.5);
    EXPECT_NEAR(decibels(std::sqrt(after / afterIn)), 0.0, 0.1);
}

// The first-channel test mode: the second channel only delayed, also in
// difference mode; the first one processed (its difference is not silent).
TEST(Delossifier, TestLeftOnlyDelaysTheOtherChannel)
{
    const size_t frames = 60000, from = 12000, to = frames - 8192;
    const std::vector<float> in = bursts(frames);
    for (bool difference : {false, true}) {
        DelossifierRig rig(12);
        rig.settings.testLeftOnly = 1;
        const std::vector<float> out = rig.run(in, difference);
        double right = 0.0, left = 0.0, level = 0.0;
        for (size_t t = from; t < to; ++t) {
            right += std::pow(out[2 * t + 1] - in[2 * (t - kDelay) + 1], 2);
            left += std::pow(out[2 * t] - in[2 * (t - kDelay)], 2);
            level += std::pow(in[2 * t + 1], 2);
        }
        EXPECT_LT(right, 1e-6 * level) << difference;
        EXPECT_GT(left, 1e-5 * level) << difference;
    }
}

// A channel that passed in the test mode for a few blocks comes back with
// the output of a delossifier that processed it throughout, bit for bit
// from its first block back: what it analysed before the gap stands for
// none of the ring's samples after it. The other channel is the same all
// along.
TEST(Delossifier, ChannelBackFromTheTestModeMatchesOneThatNeverPassed)
{
    const std::vector<float> in = bursts(80000);
    const int32_t length = 4096;
    const int32_t hop = length / 2;
    const int32_t blocks = 30;
    DelossifierRig gap(12), throughout(12);
    std::vector<float> a(2 * kPlanarStride), b(2 * kPlanarStride);
    for (int32_t k = 0; k < blocks; ++k) {
        gap.settings.testLeftOnly = k >= 10 && k < 12;
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < length; ++i)
                a[c * kPlanarStride + i] = in[2 * static_cast<size_t>(k * hop + i) + c] *
                                           gap.lane.tables->synthesisWindow[i];
        b = a;
        BlockContext ca = gap.lane.context(a.data());
        ca.traversal = &gap.toggle;
        gap.delossifier->process(ca);
        BlockContext cb = throughout.lane.context(b.data());
        cb.traversal = &throughout.toggle;
        throughout.delossifier->process(cb);
        for (int32_t i = 0; i < length; ++i) {
            ASSERT_EQ(a[i], b[i]) << k << " " << i;
            if (k < 10 || k >= 12) {
                ASSERT_EQ(a[kPlanarStride + i], b[kPlanarStride + i]) << k << " " << i;
            }
        }
    }
}

// Difference output on a steady tone: nothing is removed, so it is silent.
TEST(Delossifier, DifferenceOfASteadyToneIsSilent)
{
    DelossifierRig rig(12);
    const size_t frames = 50000, from = 12000, to = frames - 8192;
    const std::vector<float> in = stereoSine(frames, 700.0, 16000.0);
    const std::vector<float> out = rig.run(in, true);
    EXPECT_LT(decibels(rmsOf(out, from, to) / rmsOf(in, from, to)), -80.0);
}

// After a bypass (primed cleared) the rings start empty: the first 2,880
// samples of the next block are silent (the last 128 but for what the gains
// of the analysis frame across the restart spread, 80 dB down). Also after
// nine blocks, when the input ring has wrapped and the frames before the
// restart lay where the restarted block's frames lie.
TEST(Delossifier, RestartAfterABypassStartsSilent)
{
    for (int rounds : {3, 9}) {
        DelossifierRig rig(12);
        LaneFraming& lane = rig.lane;
        std::vector<float> block(2 * kPlanarStride);
        for (int round = 0; round < rounds; ++round) {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 4096; ++i) block[c * kPlanarStride + i] = 5000.0f;
            if (round == rounds - 1) rig.delossifier->clearRingsBeforeNextBlock();
            BlockContext c = lane.context(block.data());
            c.traversal = &rig.toggle;
            rig.delossifier->process(c);
        }
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 2880 - 128; ++i)
                ASSERT_EQ(block[c * kPlanarStride + i], 0.0f) << rounds << " " << c << " " << i;
            for (int i = 2880 - 128; i < 2880; ++i)
                ASSERT_LT(std::fabs(block[c * kPlanarStride + i]), 0.5f) << rounds << " " << c << " " << i;
            EXPECT_NE(block[c * kPlanarStride + 3000], 0.0f);
        }
        EXPECT_EQ(rig.toggle, rounds % 2);  // inverted on every call
    }
}

}  // namespace velorin
