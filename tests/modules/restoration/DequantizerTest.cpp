// The dequantizer: pass counts, the sub-block positions, the cell bound,
// the identity without shrinking, an 8-bit sine, the alternate window's
// round trip, threaded and inline runs, order changes and a short pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/DspTestSupport.h"
#include "modules/RepairTestSupport.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/restoration/RestorationKernelState.h"

namespace velorin {

template <>
struct ModuleStateAccess<DequantizerStage> {
    static auto& alternateWindow(DequantizerStage& m) { return m.alternateWindow; }
};
using DequantizerStageState = ModuleStateAccess<DequantizerStage>;

template <>
struct ModuleStateAccess<Dequantizer> {
    static auto& channels(Dequantizer& m) { return m.channels; }
};
using EngineState = ModuleStateAccess<Dequantizer>;

namespace {

struct DequantizerRig {
    explicit DequantizerRig(int order) : lane(order)
    {
        engine = Dequantizer::create(&settings, 50);
        stage = makeAligned<DequantizerStage>(engine.get());
        subBlocks.resize(2 * kPlanarStride);
    }
    void frame(float* block, ChainJobSlot* slot = nullptr)
    {
        BlockContext c = lane.context(block, 2, slot);
        c.scratch = subBlocks.data();
        stage->process(c);
    }
    std::vector<float> run(const std::vector<float>& input, ChainJobSlot* slot = nullptr)
    {
        return runBlocks(lane, input, [&](float* block) {
            const int free = lane.freeBuffers();
            frame(block, slot);
            EXPECT_EQ(lane.freeBuffers(), free);
        });
    }
    LaneFraming lane;
    DequantizerSettings settings;
    AlignedPtr<Dequantizer> engine;
    AlignedPtr<DequantizerStage> stage;
    std::vector<float> subBlocks;
};

// An 8-bit version of a signal: steps of 256 at the scale of +-32768.
std::vector<float> quantized(const std::vector<float>& x, int bits)
{
    const float step = 65536.0f / static_cast<float>(1 << bits);
    std::vector<float> q(x.size());
    for (size_t i = 0; i < x.size(); ++i) q[i] = step * std::round(x[i] / step);
    return q;
}

}  // namespace

TEST(Dequantizer, PassCounts)
{
    struct Case {
        float quality, stepReduction;
        int extra;
        float sum;
    };
    const Case cases[] = {
        {0.8f, 0.71f, 4, 3.0065f},  // defaults: five passes
        {0.0f, 0.5f, 0, 1.5f},      // quality 0: one pass
        {1.0f, 0.99f, 40, -1.0f},   // stops at 40 extra passes
        {0.5f, 0.0f, 0, 1.0f},      // no step reduction
    };
    for (const Case& c : cases) {
        const DequantizerPasses p = dequantizerPasses(c.quality, c.stepReduction);
        EXPECT_EQ(p.extra, c.extra) << c.quality << " " << c.stepReduction;
        if (c.sum > 0.0f) {
            EXPECT_NEAR(p.sum, c.sum, 1e-3f) << c.quality;
        }
    }
}

// "All" at 1,024 samples: one position of 1,024 (no limiting), three of
// 512 and seven of 256; "big and intermediate" at 512 samples: one position.
TEST(Dequantizer, SubBlockPositions)
{
    struct Case {
        int order, sizes;
        int positions[3];  // of orders 8, 9, 10
    };
    for (const Case& c : {Case{10, 2, {7, 3, 1}}, Case{9, 1, {0, 1, 0}}, Case{12, 2, {31, 15, 7}}}) {
        DequantizerRig rig(c.order);
        rig.settings.blockSizes = c.sizes;
        for (auto& sums : DequantizerChannelState::positionSums(EngineState::channels(*rig.engine)[0]))
            for (float& v : sums) v = -1.0f;
        std::vector<float> block(2 * kPlanarStride);
        fillNoise(block.data(), block.size(), 3000.0f, 4);
        rig.frame(block.data());
        for (int o = 0; o < 3; ++o) {
            int written = 0;
            for (float v : DequantizerChannelState::positionSums(EngineState::channels(*rig.engine)[0])[o])
                written += v >= 0.0f ? 1 : 0;
            EXPECT_EQ(written, c.positions[o]) << c.order << " order " << 8 + o;
        }
    }
}

// Without shrinking (maximum reduction and start 0) the input comes back;
// with any settings every sample of a whole-frame restoration stays inside
// its input sample's cell, scaled by the window.
TEST(Dequantizer, CellBoundAndIdentity)
{
    DequantizerRig rig(12);
    DequantizerChannel& ch = EngineState::channels(*rig.engine)[0];
    std::vector<float> x(4224), y(4224), window(4096, 1.0f);
    fillNoise(x.data(), 4096, 20000.0f, 9);
    ch.attachWorkMemory(rig.lane.work[0]);
    ch.setFftOrder(12);
    DequantizerChannelState::stepReduction(ch) = 0.71f;
    DequantizerChannelState::maxReduction(ch) = 0.0f;
    DequantizerChannelState::reductionStartShare(ch) = 0.0f;
    ch.restoreBlock(12, x.data(), y.data(), 4, window.data(), 4096.0f, 256.0f);
    for (int i = 0; i < 4096; ++i) ASSERT_NEAR(y[i], x[i], 0.05f) << i;

    DequantizerChannelState::maxReduction(ch) = 20.0f;
    DequantizerChannelState::reductionStartShare(ch) = 5.0f;
    for (int i = 0; i < 4096; ++i) window[i] = 0.5f + 0.5f * static_cast<float>(i) / 4096.0f;
    ch.restoreBlock(12, x.data(), y.data(), 6, window.data(), 3000.0f, 256.0f);
    const float h = 32768.0f / 256.0f;
    double moved = 0.0;
    for (int i = 0; i < 4096; ++i) {
        ASSERT_LE(std::fabs(y[i] - x[i]), window[i] * h * 1.0001f) << i;
        moved += std::fabs(y[i] - x[i]);
    }
    EXPECT_GT(moved / 4096.0, 10.0);  // it did shrink
}

// An 8-bit sine at -6 dBFS, told its 8 bits: at least 6 dB less error than
// the quantized input; the alternate window changes little of that; the
// worker gives the same bits as the inline run.
TEST(Dequantizer, EightBitSineComesBackCloser)
{
    const size_t frames = 30000, from = 6000, to = frames - 6000;
    const std::vector<float> clean = stereoSine(frames, 997.3, 16384.0);
    const std::vector<float> in = quantized(clean, 8);
    const double before = rmsDifference(in, clean, from, to);

    DequantizerRig rig(12);
    rig.settings.inputBits = 8.0f;
    const std::vector<float> out = rig.run(in);
    const double after = rmsDifference(out, clean, from, to);
    EXPECT_LT(decibels(after / before), -6.0) << before << " " << after;

    DequantizerRig threadedRig(12);
    threadedRig.settings.inputBits = 8.0f;
    SlotWorker worker([&](int c) { threadedRig.engine->channelJob(c); });
    const std::vector<float> threaded = threadedRig.run(in, &worker.slot);
    EXPECT_EQ(std::memcmp(threaded.data(), out.data(), sizeof(float) * out.size()), 0);
    EXPECT_GT(worker.jobs.load(), 10);
}

// Alternate window, nothing shrunk: the frame comes back (x S/U U/S).
// An order change acts in the same frame for the stage, the engine and both
// channels.
TEST(Dequantizer, AlternateWindowRoundTripAndOrderChange)
{
    DequantizerRig rig(11);
    rig.settings.maxReduction = 0.0f;
    rig.settings.reductionStart = 0.0f;
    rig.settings.blockSizes = 0;
    DequantizerStageState::alternateWindow(*rig.stage) = 1;
    std::vector<float> block(2 * kPlanarStride);
    fillNoise(block.data(), block.size(), 8000.0f, 3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            block[c * kPlanarStride + i] *= rig.lane.tables->synthesisWindow[i];  // frames carry U
    const std::vector<float> before = block;
    rig.frame(block.data());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR(block[c * kPlanarStride + i], before[c * kPlanarStride + i],
                        0.05f + 1e-5f * std::fabs(before[c * kPlanarStride + i]))
                << c << " " << i;
    EXPECT_EQ(rig.stage->fftOrder(), 11);
    EXPECT_EQ(rig.engine->fftOrder(), 11);
    EXPECT_EQ(EngineState::channels(*rig.engine)[1].fftOrder(), 11);
}

// A lane pool that cannot give the stage its buffers: the frame passes
// unchanged and the pool is as it was.
TEST(Dequantizer, ShortPoolPassesTheFrame)
{
    DequantizerRig rig(10);
    const PoolHog hog(rig.lane, 1);
    std::vector<float> block(2 * kPlanarStride);
    fillNoise(block.data(), block.size(), 8000.0f, 3);
    const std::vector<float> before = block;
    rig.frame(block.data());
    EXPECT_EQ(block, before);
    EXPECT_EQ(rig.lane.freeBuffers(), 1);
}

}  // namespace velorin
