// The dequantizer after the lane's declipper, taking the declipper's kept
// input spectrum for the frames it handed on unchanged, against the
// dequantizer transforming every frame, bit for bit: music below the clip
// level (every frame handed on), clipped music (frames restored and frames
// handed on), music with NaN, infinities, signed zeros and subnormals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/DspTestSupport.h"
#include "modules/RepairTestSupport.h"
#include "modules/restoration/ClippedMusic.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Dequantizer.h"

namespace velorin {

namespace {

constexpr int kOrder = 12;
constexpr size_t kFrames = 12 * 4096;

// Steps of 2^(16 - bits) at the scale of +-32768.
std::vector<float> quantizedTo(std::vector<float> x, float bits)
{
    const float step = 65536.0f / std::exp2(bits);
    for (float& v : x) v = step * std::nearbyint(v / step);
    return x;
}

// The chain's declipper and a lane's, each with its stage, as the front
// builds them.
struct DeclipperPair {
    static DeclipperSettings enabled()
    {
        DeclipperSettings s;
        s.enabled = 1;
        return s;
    }
    DeclipperSettings clip = enabled();
    AlignedPtr<Declipper> chainEngine = Declipper::create(&clip, 10);
    AlignedPtr<Declipper> laneEngine = Declipper::create(&clip, 11);
    AlignedPtr<DeclipperStage> chainStage = DeclipperStage::create(chainEngine.get());
    AlignedPtr<DeclipperStage> laneStage = DeclipperStage::create(laneEngine.get());
};

struct ChainRun {
    std::vector<float> output;
    int offered = 0;  // channel frames whose kept spectrum the declipper offered
    int refused = 0;
};

// The chain's declipper analysing into the lane's, the lane's restoring,
// then the dequantizer, as the front runs them; `offer`: the dequantizer
// takes the lane declipper's kept spectra.
ChainRun declipThenDequantize(const std::vector<float>& input, float inputBits, bool offer)
{
    LaneFraming lane(kOrder);
    DeclipperPair declippers;
    auto& [clip, chainEngine, laneEngine, chainStage, laneStage] = declippers;
    (void)clip;
    DequantizerSettings quant;
    quant.inputBits = inputBits;
    AlignedPtr<Dequantizer> engine = Dequantizer::create(&quant, 50);
    auto stage = makeAligned<DequantizerStage>(engine.get());
    std::vector<float> subBlocks(2 * kPlanarStride);
    ChainRun run;
    run.output = runBlocks(lane, input, [&](float* block) {
        BlockContext c = lane.context(block, 2);
        if (chainStage->analyse(c, *laneStage)) {
            laneStage->restore();
            chainStage->finish(*laneStage);
        }
        for (int ch = 0; ch < 2; ++ch) {
            const bool kept = laneEngine->inputSpectrumOf(ch, kOrder, block + ch * kPlanarStride);
            (kept ? run.offered : run.refused) += 1;
        }
        c.scratch = subBlocks.data();
        stage->takeSpectraFrom(offer ? laneEngine.get() : nullptr);
        stage->process(c);
        stage->takeSpectraFrom(nullptr);
    });
    return run;
}

}  // namespace

TEST(DequantizerKeptSpectrum, OutputIsTheTransformedOne)
{
    struct Case {
        const char* name;
        std::vector<float> input;
        float inputBits;
    };
    const Case cases[] = {
        {"quiet music, 8 bits", quantizedTo(clippedMusic(kFrames, 0.05f, 32000.0f), 8.0f), 8.0f},
        {"music below the clip level, 8 bits", quantizedTo(clippedMusic(kFrames, 0.5f, 32000.0f), 8.0f),
         8.0f},
        {"clipped hard, 10 bits", quantizedTo(clippedMusic(kFrames, 4.0f, 20000.0f), 10.0f), 10.0f},
        {"clipped lightly, 16 bits", clippedMusic(kFrames, 1.5f, 28000.0f), 16.0f},
        {"non-finite and tiny", awkwardClippedMusic(), 12.0f},
    };
    int offered = 0, refused = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChainRun kept = declipThenDequantize(c.input, c.inputBits, true);
        const ChainRun plain = declipThenDequantize(c.input, c.inputBits, false);
        ASSERT_EQ(kept.output.size(), plain.output.size());
        EXPECT_EQ(std::memcmp(kept.output.data(), plain.output.data(), sizeof(float) * kept.output.size()),
                  0);
        offered += kept.offered;
        refused += kept.refused;
    }
    // The cases meet both kinds of frame: the restored ones must not take
    // the spectrum of the declipper's input.
    EXPECT_GT(offered, 20);
    EXPECT_GT(refused, 20);
}

// The spectrum is offered only at the order it was taken at, for the
// samples it was taken of, and not between a frame's set-up and its
// restoration.
TEST(DequantizerKeptSpectrum, OfferedOnlyForTheRestoredFrameAtItsOrder)
{
    LaneFraming lane(kOrder);
    DeclipperPair declippers;
    auto& [clip, chainEngine, laneEngine, chainStage, laneStage] = declippers;
    (void)clip;
    const auto music = clippedMusic(4096, 0.05f, 32000.0f);
    std::vector<float> block(2 * kPlanarStride + 64, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            block[ch * kPlanarStride + i] = music[2 * i + ch] * lane.tables->synthesisWindow[i];
    block[100] = 0.0f;
    const std::vector<float> in = block;
    EXPECT_EQ(laneEngine->inputSpectrumOf(0, kOrder, in.data()), nullptr);  // nothing restored yet

    BlockContext c = lane.context(block.data(), 2);
    ASSERT_TRUE(chainStage->analyse(c, *laneStage));
    EXPECT_EQ(laneEngine->inputSpectrumOf(0, kOrder, in.data()), nullptr);  // set up, not restored
    laneStage->restore();
    chainStage->finish(*laneStage);
    ASSERT_EQ(std::memcmp(block.data(), in.data(), sizeof(float) * block.size()), 0);  // handed on unchanged
    EXPECT_NE(laneEngine->inputSpectrumOf(0, kOrder, in.data()), nullptr);
    EXPECT_NE(laneEngine->inputSpectrumOf(1, kOrder, in.data() + kPlanarStride), nullptr);
    EXPECT_EQ(laneEngine->inputSpectrumOf(0, kOrder - 1, in.data()), nullptr);
    EXPECT_EQ(laneEngine->inputSpectrumOf(1, kOrder, in.data()), nullptr);  // the other channel's samples
    std::vector<float> changed = in;
    changed[4095] = std::nextafter(changed[4095], 1e9f);  // the last sample one step off
    EXPECT_EQ(laneEngine->inputSpectrumOf(0, kOrder, changed.data()), nullptr);
    changed[4095] = in[4095];
    changed[100] = -0.0f;  // +0 in the frame
    EXPECT_EQ(laneEngine->inputSpectrumOf(0, kOrder, changed.data()), nullptr);
}

}  // namespace velorin
