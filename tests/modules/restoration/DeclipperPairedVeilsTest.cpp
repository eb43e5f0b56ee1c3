// The declipper's two veils built in one loop against one after the other,
// bit for bit: the analysis of clipped music at four frame orders and from
// three places, and of frames with NaN, infinities, signed zeros and
// subnormals; the stage's output and marks on clipped and awkward music.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "dsp/DspTestSupport.h"
#include "modules/ModuleTestSupport.h"
#include "modules/RepairTestSupport.h"
#include "modules/restoration/ClippedMusic.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/RestorationKernelState.h"

namespace velorin {

namespace {

constexpr int kRow = 4224;

struct PairedBack {
    ~PairedBack() { usePairedDeclipperVeils(true); }
};

// Both veils of one channel's analysis of `in` at `order`.
std::vector<float> veilsOf(int order, const std::vector<float>& in, bool paired)
{
    usePairedDeclipperVeils(paired);
    LaneFraming lane(order);
    AlignedPtr<DeclipperChannel> channel = DeclipperChannel::create();
    channel->resetHistory(order);
    channel->attachWorkMemory(lane.work[0]);
    channel->setSampleRate(44100.0f);
    const std::vector<float> ones(kRow, 1.0f);
    DeclipperSettings settings;
    DeclipperFrameParameters& p = ChannelState::parameters(*channel);
    p.settings = settings;
    p.stepReduction = settings.stepReduction;
    p.distortion = std::max(settings.maxDistortion, 0.01f);
    p.lossyMargin = 1.0f;
    p.weight = p.reciprocal = p.edgeFree = ones.data();
    channel->analyseClipping(in.data(), 20000.0f);
    const int n = 1 << order;
    std::vector<float> veils(channel->positiveVeil(), channel->positiveVeil() + n);
    veils.insert(veils.end(), channel->negativeVeil(), channel->negativeVeil() + n);
    return veils;
}

}  // namespace

TEST(DeclipperPairedVeils, VeilsAreOneAfterTheOther)
{
    PairedBack back;
    const auto music = clippedMusic(60000, 4.0f, 20000.0f);
    for (int order : {9, 10, 11, 12}) {
        for (size_t from : {0u, 9000u, 40000u}) {
            for (bool awkward : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "order " << order << " from " << from << " awkward " << awkward);
                std::vector<float> in(kRow, 0.0f);
                for (int i = 0; i < (1 << order); ++i) in[i] = music[2 * (from + static_cast<size_t>(i))];
                if (awkward) {
                    in[17] = std::bit_cast<float>(0xFFC01234u);
                    in[100] = std::numeric_limits<float>::infinity();
                    in[101] = -std::numeric_limits<float>::infinity();
                    for (int i = 200; i < 240; ++i) in[i] = i % 2 ? -0.0f : 0.0f;
                    for (int i = 300; i < 340; ++i) in[i] = i % 2 ? -1e-42f : 1e-40f;
                    // Peaks of both signs where the backward passes start.
                    in[(1 << order) - 3] = -25000.0f;
                    in[(1 << order) - 2] = 25000.0f;
                }
                const auto paired = veilsOf(order, in, true);
                const auto apart = veilsOf(order, in, false);
                EXPECT_TRUE(sameBits(paired.data(), apart.data(), paired.size()));
            }
        }
    }
}

TEST(DeclipperPairedVeils, StageOutputIsOneAfterTheOther)
{
    PairedBack back;
    constexpr size_t kFrames = 12 * 4096;
    struct Case {
        const char* name;
        std::vector<float> input;
    };
    const Case cases[] = {{"clipped hard", clippedMusic(kFrames, 4.0f, 20000.0f)},
                          {"clipped lightly", clippedMusic(kFrames, 1.5f, 28000.0f)},
                          {"non-finite and tiny", awkwardClippedMusic()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out[2];
        std::vector<uint8_t> marks[2];
        for (int k = 0; k < 2; ++k) {
            usePairedDeclipperVeils(k == 0);
            LaneFraming lane(12);
            DeclipperSettings settings;
            settings.enabled = 1;
            AlignedPtr<Declipper> engine = Declipper::create(&settings, 10);
            AlignedPtr<DeclipperStage> stage = DeclipperStage::create(engine.get());
            out[k] = runBlocks(lane, c.input, [&](float* block) {
                stage->process(lane.context(block, 2));
                for (int ch = 0; ch < 2; ++ch)
                    marks[k].insert(marks[k].end(), engine->marks(ch), engine->marks(ch) + 4096);
            });
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        EXPECT_TRUE(sameBits(out[0].data(), out[1].data(), out[0].size()));
        EXPECT_EQ(marks[0], marks[1]);
    }
}

}  // namespace velorin
