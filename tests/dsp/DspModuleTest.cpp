#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BlockStreamState.h"
#include "DspTestSupport.h"
#include "FftProcessorState.h"
#include "dsp/DspModule.h"
#include "dsp/FftProcessor.h"

namespace velorin {

namespace {

// A module with a stream of its own, as the streaming modules hold one.
struct StreamingModule : DspModule {
    BlockStream stream;
};

TEST(DspModule, ConstructedFields)
{
    std::unique_ptr<StreamingModule> m(new StreamingModule);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.get()) % 64, 0u);
    EXPECT_EQ(m->fftOrder(), 13);
    EXPECT_EQ(m->fftSize(), 8192);
    EXPECT_EQ(m->fftMask(), 8191);
    EXPECT_EQ(m->halfSize(), 4096);
    EXPECT_EQ(m->halfMask(), 4095);
    EXPECT_EQ(m->overlapLength(), 1024);
    EXPECT_EQ(m->stream.hopLength(), 14336);
    EXPECT_EQ(m->stream.latency(), 12288);
    EXPECT_EQ(m->stream.blockLength(), 14272);
    EXPECT_EQ(m->stream.outputRingSize(), 14338);
    EXPECT_EQ(m->stream.outputReadPosition(), 14337);
    EXPECT_EQ(m->stream.outputReadStep(), 0);
    EXPECT_EQ(m->stream.outputWritePosition(), 0);
    EXPECT_EQ(m->stream.fillPosition(), 0);
    EXPECT_EQ(m->sampleRate(), 0.0f);
    EXPECT_FALSE(m->stream.active());
    EXPECT_FALSE(m->stream.started());
    EXPECT_EQ(m->stream.inputBlock(), nullptr);
    EXPECT_EQ(m->fftWorkBuffer(), nullptr);
}

TEST(DspModule, SetFftOrderChangesOnlyTheSizes)
{
    StreamingModule m;
    m.setFftOrder(11);
    EXPECT_EQ(m.fftOrder(), 11);
    EXPECT_EQ(m.fftSize(), 2048);
    EXPECT_EQ(m.fftMask(), 2047);
    EXPECT_EQ(m.halfSize(), 1024);
    EXPECT_EQ(m.halfMask(), 1023);
    EXPECT_EQ(m.stream.hopLength(), 14336);
    EXPECT_EQ(m.stream.outputRingSize(), 14338);
    EXPECT_EQ(m.overlapLength(), 1024);
    EXPECT_EQ(m.stream.latency(), 12288);
}

TEST(DspModule, DerivedSizesAtTheConstructedOrderMatchTheConstructor)
{
    StreamingModule m;
    m.recomputeDerivedSizes(m.stream);
    EXPECT_EQ(m.overlapLength(), 4096);  // half the frame with overlapShift 0
    m.setOverlapShift(2);
    m.recomputeDerivedSizes(m.stream);
    EXPECT_EQ(m.overlapLength(), 1024);
    EXPECT_EQ(m.stream.hopLength(), 14336);
    EXPECT_EQ(m.stream.latency(), 12288);
    EXPECT_EQ(m.stream.outputRingSize(), 14338);
    EXPECT_EQ(m.stream.outputReadPosition(), 14337);
    EXPECT_EQ(m.stream.blockLength(), 16384);
}

// A module with its own streaming buffers.
struct BufferedModule : StreamingModule {
    explicit BufferedModule(size_t floats) : in(floats), ring(floats)
    {
        stream.attachBuffers(in.get(), ring.get(), nullptr, nullptr);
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
        StreamState::hopLength(m.stream) = hop;
        StreamState::outputRingSize(m.stream) = 10;
        m.stream.passThrough();
        EXPECT_EQ(m.stream.outputWritePosition(), 0);
        EXPECT_EQ(m.ring[0], 3.0f);
    }
}

TEST(DspModule, DefaultProcessCopiesWholePairs)
{
    BufferedModule m(64);
    m.ring.fill(-1.0f);
    for (int i = 0; i < 8; ++i) m.in[i] = static_cast<float>(i + 1);
    StreamState::hopLength(m.stream) = 5;
    StreamState::outputRingSize(m.stream) = 20;
    m.stream.passThrough();
    EXPECT_EQ(m.stream.outputWritePosition(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.ring[i], static_cast<float>(i + 1));
    EXPECT_EQ(m.ring[6], -1.0f);
}

TEST(DspModule, DefaultProcessSplitsAPairAtTheRingEnd)
{
    BufferedModule m(64);
    m.in[0] = 10.0f;
    m.in[1] = 20.0f;
    StreamState::hopLength(m.stream) = 2;
    StreamState::outputRingSize(m.stream) = 9;
    StreamState::outputWritePosition(m.stream) = 8;
    m.stream.passThrough();
    EXPECT_EQ(m.ring[8], 10.0f);
    EXPECT_EQ(m.ring[0], 20.0f);
    EXPECT_EQ(m.stream.outputWritePosition(), 1);
}

TEST(DspModule, TwoFullBlocksAdvanceTheRing)
{
    BufferedModule m(16384);
    for (int i = 0; i < 14336; ++i) m.in[i] = static_cast<float>(i);
    m.stream.passThrough();
    EXPECT_EQ(m.stream.outputWritePosition(), 14336);
    m.stream.passThrough();
    EXPECT_EQ(m.stream.outputWritePosition(), 14334);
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
    EXPECT_EQ(m.workBlock(), withBlock.workBlock);
    EXPECT_EQ(m.channelA(), withBlock.workBlock + 132096);
    EXPECT_EQ(m.channelB(), withBlock.workBlock + 197648);
    EXPECT_EQ(m.fftWorkBuffer(), withBlock.fftBuffer);
    m.attachWorkMemory(withoutBlock);
    EXPECT_EQ(m.workBlock(), nullptr);
    EXPECT_EQ(m.channelA(), nullptr);
    EXPECT_EQ(m.channelB(), nullptr);
    EXPECT_EQ(m.fftWorkBuffer(), withoutBlock.fftBuffer);

    FftWorkMemory pair[2];
    ASSERT_TRUE(pair[0].allocate(false));
    ASSERT_TRUE(pair[1].allocate(false));
    bindWorkPointers(&m, pair);
    EXPECT_EQ(m.workPointer(0), pair[0].fftBuffer);
    EXPECT_EQ(m.workPointer(1), pair[1].fftBuffer);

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
    StreamState::active(m.stream) = true;
    StreamState::outputWritePosition(m.stream) = 7;
    StreamState::fillPosition(m.stream) = 4;
    m.reset();
    m.stream.reset();
    EXPECT_FALSE(m.stream.active());
    EXPECT_EQ(m.fftOrder(), 11);
    EXPECT_EQ(m.stream.outputWritePosition(), 7);
    EXPECT_EQ(m.stream.fillPosition(), 4);
    EXPECT_EQ(m.stream.inputBlock(), m.in.get());

    // The block mode's counters belong to the processor that has one.
    std::unique_ptr<FftProcessor> p(new FftProcessor(0, 0, 0, nullptr, false));
    ASSERT_TRUE(p->prepare(BlockSpec{}));
    FftState::blockCount(*p) = 3;
    FftState::blockExtra(*p) = 8;
    FftState::blockRingPosition(*p) = 5;
    p->reset();
    EXPECT_EQ(FftState::blockCount(*p), 0);
    EXPECT_EQ(FftState::blockExtra(*p), 0);
    EXPECT_EQ(FftState::blockRingPosition(*p), 0);
}

// Counts process calls and records what each one sees.
struct RecordingModule : BufferedModule {
    RecordingModule() : BufferedModule(64) {}
    float streamSample(float input)
    {
        return stream.streamSample(input, fftSize(), [this] {
            seen.emplace_back(stream.inputBlock(), stream.inputBlock() + stream.hopLength());
            stream.passThrough();
        });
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
    m.recomputeDerivedSizes(m.stream);
    ASSERT_EQ(m.stream.hopLength(), 8);
    ASSERT_EQ(m.stream.latency(), 0);
    ASSERT_EQ(m.stream.outputRingSize(), 10);
    std::vector<float> out;
    for (int s = 0; s < 48; ++s) {
        out.push_back(m.streamSample(static_cast<float>(s + 1)));
        if (s == 7) {
            EXPECT_TRUE(m.stream.active());
            EXPECT_EQ(m.stream.outputReadStep(), 1);
            EXPECT_EQ(m.stream.fillPosition(), 0);
            EXPECT_TRUE(m.seen.empty());
        }
        if (s == 15) {
            EXPECT_TRUE(m.stream.started());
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
