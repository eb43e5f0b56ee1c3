// The chain front's own work around its modules: the speech detection as
// the stage runs it, the declipper's display feeds, the FM hiss
// remover's interleave, subtraction and write-back; and the final limiter's
// difference tap at FC.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "StageTestSupport.h"
#include "chain/StageTable.h"
#include "chain/steps/RestorationSteps.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DisplayRing.h"
#include "dsp/DisplayRingState.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/VoiceDetectionSettings.h"

namespace velorin {

using namespace stagetest;
using M = StageModule;

namespace {

// Stereo noise whose difference is a tenth of its sum, block by block.
std::vector<float> noiseBlock(const ChainHarness& h, int64_t b)
{
    std::vector<float> x(2 * kStride, 0.0f);
    const int64_t advance = h.length - h.overlap;
    for (int32_t i = 0; i < h.length; ++i) {
        const uint32_t t = static_cast<uint32_t>(b * advance + i);
        const float m = static_cast<float>((t * 2654435761u) >> 16) - 32768.0f;
        const float d = 0.1f * (static_cast<float>((t * 40503u + 17u) & 0xFFFF) - 32768.0f);
        x[static_cast<size_t>(i)] = 0.25f * (m + d);
        x[static_cast<size_t>(kStride) + static_cast<size_t>(i)] = 0.25f * (m - d);
    }
    return x;
}

// Analysis tables for the harness's block geometry.
class TablesScope {
public:
    explicit TablesScope(ChainHarness& h) : h_(h), tables_(AnalysisTables::create(kStride))
    {
        h_.info.tables = tables_;
        h_.info.refresh(0);
    }
    ~TablesScope()
    {
        h_.info.tables = nullptr;
        AnalysisTables::destroy(tables_);
    }
    const AnalysisTables* tables() const { return tables_; }

private:
    ChainHarness& h_;
    AnalysisTables* tables_;
};

}  // namespace

// The stage runs the chain's speech detection on each block with the lane's
// accumulation window and leaves its result in the lane's record; with the
// on byte clear the record holds 0 and the detection is not touched.
TEST(ChainFront, SpeechDetectionResultGoesToTheLane)
{
    ChainHarness h;
    h.setGeometry(2048, 1024, 11, 2);
    TablesScope tables(h);
    ASSERT_NE(tables.tables(), nullptr);
    h.settings->analFmDe.on = 1;
    h.settings->analFmDe.monoAdjustSeconds = 0.1f;
    h.settings->analFmDe.stereoVoiceBelow = -10.0f;  // the noise's difference counts as mono
    h.settings->analFmDe.sibilanceOn = 0;

    VoiceDetectionSettings alone = h.settings->analFmDe;
    AlignedPtr<AnalFmDeModule> reference = makeAligned<AnalFmDeModule>(&alone);
    FftWorkMemory work;
    ASSERT_TRUE(work.allocate(false));
    BlockInfo info;
    info.frameLength = h.length;
    info.overlap = h.overlap;
    info.sampleRate = h.info.sampleRate;
    info.tables = const_cast<AnalysisTables*>(tables.tables());

    const ChainInstance* lane = h.chain->instance(0);
    bool moved = false;
    for (int64_t b = 0; b < 12; ++b) {
        std::vector<float> x = noiseBlock(h, b);
        BlockContext c = blockOf(x.data(), 2, info, &work);
        c.length = h.length;
        reference->process(c);
        const float expected = reference->voiceResult();
        h.runBlock(x.data());
        ASSERT_EQ(lane->voiceValue, expected) << "block " << b;
        moved = moved || (expected > 0.0f && expected < 1.0f);
    }
    EXPECT_TRUE(moved);

    h.settings->analFmDe.on = 0;
    const int32_t readPosition = h.chain->analFmDe->ringReadPosition();
    std::vector<float> x = noiseBlock(h, 12);
    h.runBlock(x.data());
    EXPECT_EQ(lane->voiceValue, 0.0f);
    EXPECT_EQ(h.chain->analFmDe->ringReadPosition(), readPosition);
    work.release();
}

// The mark ring gets L - O values per block: 4.0 where the declipper left
// the sample alone, 0.0 where it repaired it, zeros without marks; a frozen
// ring takes no value, moves on with marks and stands still with zeros.
TEST(ChainFront, DeclipperMarkFeed)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    DisplayRing ring(nullptr, 8000, 1, false);
    h.prepare(0);
    std::vector<float> block = h.testBlock();
    StageFrame f;
    ASSERT_TRUE(beginStageFrame(f, h.chain, 0, block.data(), nullptr));
    const int32_t count = h.length - h.overlap;
    const int32_t row = h.chain->laneRow[0];

    std::vector<uint8_t> marks(static_cast<size_t>(h.length));
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = i % 3 == 0 ? 1 : 0;
    float* storage = RingState::buffer(ring).load()->storage;
    storage[0] = -7.0f;
    steps::writeDeclipMarks(f, ring, marks.data());
    for (int32_t j = 0; j < count; ++j)
        ASSERT_EQ(storage[j], marks[static_cast<size_t>(h.overlap / 2 + j)] == 0 ? 4.0f : 0.0f) << j;
    EXPECT_EQ(ring.writePos().load(), count);
    EXPECT_EQ(ring.slotPos(row).load(), count);

    for (int32_t j = 0; j < count; ++j) storage[count + j] = 5.0f;
    steps::writeDeclipMarks(f, ring, nullptr);
    for (int32_t j = 0; j < count; ++j) ASSERT_EQ(storage[count + j], 0.0f) << j;
    EXPECT_EQ(ring.writePos().load(), 2 * count);

    // Frozen while a growth is committed.
    storage[2 * count] = 5.0f;
    RingState::committing(ring).store(1);
    steps::writeDeclipMarks(f, ring, nullptr);
    EXPECT_EQ(ring.writePos().load(), 2 * count);
    steps::writeDeclipMarks(f, ring, marks.data());
    EXPECT_EQ(ring.writePos().load(), 3 * count);
    EXPECT_EQ(storage[2 * count], 5.0f);
    RingState::committing(ring).store(0);

    // The stage itself with the declipper switched on: a block without a
    // clipped sample gives zeros (the declipper trusted every sample).
    h.chain->displayLinks.declipMarkRing = &ring;
    h.controls().runDeclipper = 1;
    for (int32_t j = 0; j < count; ++j) storage[3 * count + j] = 5.0f;
    h.runBlock(block.data());
    for (int32_t j = 0; j < count; ++j) ASSERT_EQ(storage[3 * count + j], 0.0f) << j;
    EXPECT_EQ(ring.writePos().load(), 4 * count);
    h.chain->displayLinks.declipMarkRing = nullptr;
}

// The FM hiss remover gets the block as interleaved pairs (a mono block
// doubled); the block takes its output back, or with its Hear byte what it
// took away; a mono block takes the mean of each pair.
TEST(ChainFront, HissRemoverSubtractionAndWriteBack)
{
    ChainHarness h;
    Recorder recorder;
    ObserverScope scope(&recorder);
    // The stand-in keeps a quarter of the left values and turns the right
    // ones into minus a half.
    recorder.act = [](const ModuleCall& c) {
        if (c.module != M::FmHissRemover) return;
        ASSERT_EQ(c.buffer, StageBuffer::Interleaved);
        for (int32_t i = 0; i < c.length; ++i) {
            c.samples[2 * i] *= 0.25f;
            c.samples[2 * i + 1] *= -0.5f;
        }
    };
    h.controls().runFmHissRemover = 1;
    h.settings->hear.hearButtonsEnabled = 1;
    h.settings->hear.hearIndex = 7;

    struct Case {
        int32_t channels;
        uint8_t hear;
        float left;  // what the block's first channel becomes, times the input
        float right;
    };
    const Case cases[] = {
        {2, 0, 0.25f, -0.5f},
        {2, 1, 0.75f, 1.5f},
        {1, 0, 0.5f * (0.25f - 0.5f), 0.0f},
        {1, 1, 0.5f * (0.75f + 1.5f), 0.0f},
    };
    for (const Case& c : cases) {
        h.setGeometry(2048, 512, 11, c.channels);
        h.settings->fmHissRemover.hear = c.hear;
        const std::vector<float> in = h.testBlock();
        std::vector<float> b = in;
        recorder.clear();
        h.runBlock(b.data());
        ASSERT_EQ(recorder.callsOf(M::FmHissRemover, StageBuffer::Interleaved).size(), 1u);
        for (int32_t i = 0; i < h.length; ++i) {
            ASSERT_EQ(b[i], c.left * in[i]) << c.channels << " channels, hear " << int(c.hear) << ", " << i;
            if (c.channels == 2) {
                ASSERT_EQ(b[kStride + i], c.right * in[kStride + i]) << "hear " << int(c.hear) << ", " << i;
            }
        }
    }
}

// The real hiss remover on a block of order 9 (one spectrum): a mono block
// (doubled into identical pairs) comes back as it went in; equal anti-phase
// noise on the two channels is taken away, and with the Hear byte the block
// becomes what was taken away, close to the input.
TEST(ChainFront, HissRemoverOnOneSpectrumBlock)
{
    ChainHarness h;
    h.controls().runFmHissRemover = 1;
    h.settings->hear.hearButtonsEnabled = 1;
    h.settings->hear.hearIndex = 7;
    struct Case {
        int32_t channels;
        uint8_t hear;
        double maxKept;  // output RMS over input RMS
        double minKept;
    };
    const Case cases[] = {{1, 0, 1.0001, 0.9999}, {2, 0, 0.05, 0.0}, {2, 1, 1.05, 0.95}};
    for (const Case& c : cases) {
        h.setGeometry(512, 128, 9, c.channels);
        h.settings->fmHissRemover.hear = c.hear;
        std::vector<float> b(2 * kStride, 0.0f);
        unsigned s = 99u;
        for (int32_t i = 0; i < h.length; ++i) {
            s = s * 1664525u + 1013904223u;
            b[i] = 3000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
            if (c.channels == 2) b[kStride + i] = -b[i];
        }
        const std::vector<float> in = b;
        h.runBlock(b.data());
        double inSum = 0.0, outSum = 0.0;
        for (int32_t ch = 0; ch < c.channels; ++ch) {
            for (int32_t i = 0; i < h.length; ++i) {
                inSum += static_cast<double>(in[ch * kStride + i]) * in[ch * kStride + i];
                outSum += static_cast<double>(b[ch * kStride + i]) * b[ch * kStride + i];
            }
        }
        const double kept = std::sqrt(outSum / inSum);
        EXPECT_LE(kept, c.maxKept) << c.channels << " channels, hear " << int(c.hear);
        EXPECT_GE(kept, c.minKept) << c.channels << " channels, hear " << int(c.hear);
    }
}

// FC's difference tap takes the final limiter's output gain (1.0 while the
// chain has no final limiter): input - output.
TEST(ChainFront, FinalLimiterDifference)
{
    ChainHarness h;
    Recorder recorder;
    ObserverScope scope(&recorder);
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::FinalLimiter) scaleCall(c, 0.25f);
    };
    h.setGeometry(2048, 512, 11, 2);
    h.settings->finalLimiter.enabled = 1;
    h.settings->finalLimiter.difference = 1;
    h.controls().runPreemphasisLimiting = 1;
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = in;
    h.runBlock(b.data());
    ASSERT_EQ(recorder.callsOf(M::FinalLimiter).size(), 1u);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < h.length; ++i)
            ASSERT_EQ(b[c * kStride + i], 0.75f * in[c * kStride + i]) << i;
}

}  // namespace velorin
