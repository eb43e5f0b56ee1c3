#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/DspModule.h"

namespace velorin {

namespace {

TEST(DspModule, ConstructedFields)
{
    std::unique_ptr<DspModule> m(new DspModule);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.get()) % 64, 0u);
    EXPECT_EQ(m->fftOrder, 13);
    EXPECT_EQ(m->fftSize, 8192);
    EXPECT_EQ(m->fftMask, 8191);
    EXPECT_EQ(m->halfSize, 4096);
    EXPECT_EQ(m->halfMask, 4095);
    EXPECT_EQ(m->overlapLength, 1024);
    EXPECT_EQ(m->hopLength, 14336);
    EXPECT_EQ(m->latency, 12288);
    EXPECT_EQ(m->blockLength, 14272);
    EXPECT_EQ(m->outputRingSize, 14338);
    EXPECT_EQ(m->outputReadPosition, 14337);
    EXPECT_EQ(m->outputReadStep, 0);
    EXPECT_EQ(m->outputWritePosition, 0);
    EXPECT_EQ(m->fillPosition, 0);
    EXPECT_EQ(m->sampleRate, 0.0f);
    EXPECT_FALSE(m->active);
    EXPECT_FALSE(m->started);
    EXPECT_EQ(m->inputBlock, nullptr);
    EXPECT_EQ(m->fftWorkBuffer, nullptr);
}

TEST(DspModule, SetFftOrderChangesOnlyTheSizes)
{
    DspModule m;
    m.setFftOrder(11);
    EXPECT_EQ(m.fftOrder, 11);
    EXPECT_EQ(m.fftSize, 2048);
    EXPECT_EQ(m.fftMask, 2047);
    EXPECT_EQ(m.halfSize, 1024);
    EXPECT_EQ(m.halfMask, 1023);
    EXPECT_EQ(m.hopLength, 14336);
    EXPECT_EQ(m.outputRingSize, 14338);
    EXPECT_EQ(m.overlapLength, 1024);
    EXPECT_EQ(m.latency, 12288);
}

TEST(DspModule, DerivedSizesAtTheConstructedOrderMatchTheConstructor)
{
    DspModule m;
    m.recomputeDerivedSizes();
    EXPECT_EQ(m.overlapLength, 4096);  // half the frame with overlapShift 0
    m.overlapShift = 2;
    m.recomputeDerivedSizes();
    EXPECT_EQ(m.overlapLength, 1024);
    EXPECT_EQ(m.hopLength, 14336);
    EXPECT_EQ(m.latency, 12288);
    EXPECT_EQ(m.outputRingSize, 14338);
    EXPECT_EQ(m.outputReadPosition, 14337);
    EXPECT_EQ(m.blockLength, 16384);
}

// A module with its own streaming buffers.
struct BufferedModule : DspModule {
    explicit BufferedModule(size_t floats) : in(floats), ring(floats)
    {
        inputBlock = in.get();
        outputRing = ring.get();
    }
    AlignedFloats in;
    AlignedFloats ring;
};

TEST(DspModule, DefaultProcessWithoutHopChangesNothing)
{
    for (int32_t hop : {0, -4}) {
        BufferedModule m(64);
        m.ring.fill(3.0f);
        m.in.fill(1.0f);
        m.hopLength = hop;
        m.outputRingSize = 10;
        m.process();
        EXPECT_EQ(m.outputWritePosition, 0);
        EXPECT_EQ(m.ring[0], 3.0f);
    }
}

TEST(DspModule, DefaultProcessCopiesWholePairs)
{
    BufferedModule m(64);
    m.ring.fill(-1.0f);
    for (int i = 0; i < 8; ++i) m.in[i] = static_cast<float>(i + 1);
    m.hopLength = 5;
    m.outputRingSize = 20;
    m.process();
    EXPECT_EQ(m.outputWritePosition, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.ring[i], static_cast<float>(i + 1));
    EXPECT_EQ(m.ring[6], -1.0f);
}

TEST(DspModule, DefaultProcessSplitsAPairAtTheRingEnd)
{
    BufferedModule m(64);
    m.in[0] = 10.0f;
    m.in[1] = 20.0f;
    m.hopLength = 2;
    m.outputRingSize = 9;
    m.outputWritePosition = 8;
    m.process();
    EXPECT_EQ(m.ring[8], 10.0f);
    EXPECT_EQ(m.ring[0], 20.0f);
    EXPECT_EQ(m.outputWritePosition, 1);
}

TEST(DspModule, TwoFullBlocksAdvanceTheRing)
{
    BufferedModule m(16384);
    for (int i = 0; i < 14336; ++i) m.in[i] = static_cast<float>(i);
    m.process();
    EXPECT_EQ(m.outputWritePosition, 14336);
    m.process();
    EXPECT_EQ(m.outputWritePosition, 14334);
    // The second block starts in the two spare floats and continues at 0.
    EXPECT_EQ(m.ring[14336], 0.0f);
    EXPECT_EQ(m.ring[14337], 1.0f);
    EXPECT_EQ(m.ring[0], 2.0f);
    EXPECT_EQ(m.ring[14333], 14335.0f);
}

TEST(DspModule, AttachWorkMemory)
{
    ensureFftSpecs();
    FftWorkMemory withBlock, withoutBlock;
    ASSERT_TRUE(withBlock.allocate(true));
    ASSERT_TRUE(withoutBlock.allocate(false));
    DspModule m;
    m.attachWorkMemory(withBlock);
    EXPECT_EQ(m.workBlock, withBlock.workBlock);
    EXPECT_EQ(m.channelA, withBlock.workBlock + 132096);
    EXPECT_EQ(m.channelB, withBlock.workBlock + 197648);
    EXPECT_EQ(m.fftWorkBuffer, withBlock.fftBuffer);
    m.attachWorkMemory(withoutBlock);
    EXPECT_EQ(m.workBlock, nullptr);
    EXPECT_EQ(m.channelA, nullptr);
    EXPECT_EQ(m.channelB, nullptr);
    EXPECT_EQ(m.fftWorkBuffer, withoutBlock.fftBuffer);

    FftWorkMemory pair[2];
    ASSERT_TRUE(pair[0].allocate(false));
    ASSERT_TRUE(pair[1].allocate(false));
    bindWorkPointers(&m, pair);
    EXPECT_EQ(m.workPointers[0], pair[0].fftBuffer);
    EXPECT_EQ(m.workPointers[1], pair[1].fftBuffer);

    withBlock.release();
    withoutBlock.release();
    pair[0].release();
    pair[1].release();
    EXPECT_EQ(withBlock.workBlock, nullptr);
    EXPECT_EQ(withBlock.fftBuffer, nullptr);
}

TEST(DspModule, ResetClearsOnlyActivityAndBlockMode)
{
    BufferedModule m(64);
    m.setFftOrder(11);
    m.active = true;
    m.blockCount = 3;
    m.blockExtra = 8;
    m.blockRingPosition = 5;
    m.outputWritePosition = 7;
    m.fillPosition = 4;
    m.reset();
    EXPECT_FALSE(m.active);
    EXPECT_EQ(m.blockCount, 0);
    EXPECT_EQ(m.blockExtra, 0);
    EXPECT_EQ(m.blockRingPosition, 0);
    EXPECT_EQ(m.fftOrder, 11);
    EXPECT_EQ(m.outputWritePosition, 7);
    EXPECT_EQ(m.fillPosition, 4);
    EXPECT_EQ(m.inputBlock, m.in.get());
}

// Counts process calls and records what each one sees.
struct RecordingModule : BufferedModule {
    RecordingModule() : BufferedModule(64) {}
    void process() override
    {
        seen.emplace_back(inputBlock, inputBlock + hopLength);
        DspModule::process();
    }
    std::vector<std::vector<float>> seen;
};

// The per-float feed at order 3 (hop 8, latency 0, ring 10): a hop passes
// through, the module then becomes active without a process call, the first
// process sees cleared buffers, and the output is the input one hop later.
TEST(DspModule, StreamSampleFeed)
{
    RecordingModule m;
    m.setFftOrder(3);
    m.recomputeDerivedSizes();
    ASSERT_EQ(m.hopLength, 8);
    ASSERT_EQ(m.latency, 0);
    ASSERT_EQ(m.outputRingSize, 10);
    std::vector<float> out;
    for (int s = 0; s < 48; ++s) {
        out.push_back(m.streamSample(static_cast<float>(s + 1)));
        if (s == 7) {
            EXPECT_TRUE(m.active);
            EXPECT_EQ(m.outputReadStep, 1);
            EXPECT_EQ(m.fillPosition, 0);
            EXPECT_TRUE(m.seen.empty());
        }
        if (s == 15) {
            EXPECT_TRUE(m.started);
            ASSERT_EQ(m.seen.size(), 1u);
            EXPECT_EQ(m.seen[0], std::vector<float>(8, 0.0f));  // cleared before the first process
        }
    }
    ASSERT_EQ(m.seen.size(), 5u);
    EXPECT_EQ(m.seen[1], (std::vector<float>{17, 18, 19, 20, 21, 22, 23, 24}));
    for (int s = 0; s < 7; ++s) EXPECT_EQ(out[s], 0.0f) << s;  // reads the ring's last float until active
    for (int s = 8; s < 15; ++s) EXPECT_EQ(out[s], static_cast<float>(s - 8 + 1)) << s;
    for (int s = 15; s < 24; ++s) EXPECT_EQ(out[s], 0.0f) << s;  // the first processed hop was cleared
    for (int s = 24; s < 48; ++s) EXPECT_EQ(out[s], static_cast<float>(s - 8 + 1)) << s;
}

}  // namespace

}  // namespace velorin
