// The declipper's kept transforms against transforming every time, bit for
// bit: the restoration kernel with the dry and handed-on frames equal to the
// input frame or not, reliable and unreliable frames, long and short; the
// tilt probes' records and tilted frame over tilt ranges whose side probes
// land on bisection probes and ranges whose do not; the stage's output on
// clipped music and on music with NaN, infinities, signed zeros and
// subnormals.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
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
#include "support/MusicData.h"

namespace velorin {

namespace {

constexpr int kRow = 4224;

struct KeptBack {
    ~KeptBack() { useKeptDeclipperTransforms(true); }
};

// The left channel of clipped music from frame `from`, n samples.
std::vector<float> clippedChannel(size_t from, int n, float level)
{
    const auto x = clippedMusic(from + static_cast<size_t>(n), 4.0f, level);
    std::vector<float> row(kRow, 0.0f);
    for (int i = 0; i < n; ++i) row[i] = x[2 * (from + static_cast<size_t>(i))];
    return row;
}

// One channel of its own at order `order` with the default settings and
// unit weights.
struct ChannelRig {
    explicit ChannelRig(int order) : lane(order), n(1 << order)
    {
        channel = DeclipperChannel::create();
        channel->resetHistory(order);
        channel->attachWorkMemory(lane.work[0]);
        channel->setSampleRate(44100.0f);
        ones.assign(kRow, 1.0f);
        DeclipperFrameParameters& p = ChannelState::parameters(*channel);
        p.settings = settings;
        p.stepReduction = settings.stepReduction;
        p.distortion = std::max(settings.maxDistortion, 0.01f);
        p.lossyMargin = 1.0f;
        p.weight = p.reciprocal = p.edgeFree = ones.data();
    }
    LaneFraming lane;
    int n;
    DeclipperSettings settings;
    AlignedPtr<DeclipperChannel> channel;
    std::vector<float> ones;
};

struct Restoration {
    bool used = false;
    float gain = 0.0f;
    std::vector<float> frame, restored, buffer;
};

// The kernel on `raw` with the mask from the clip level, the dry frame and
// the handed-on frame as given.
Restoration restored(int order, const std::vector<float>& raw, const std::vector<float>& dry,
                     const std::vector<float>& frame, bool allReliable, bool kept)
{
    useKeptDeclipperTransforms(kept);
    ChannelRig rig(order);
    uint8_t* mask = ChannelState::mask(*rig.channel);
    std::memset(mask, 1, kRow);
    const float level = *std::max_element(raw.begin(), raw.begin() + rig.n);
    if (!allReliable) {
        for (int i = 0; i < rig.n; ++i) mask[i] = std::fabs(raw[i]) >= level ? 0 : 1;
    }
    Restoration r;
    r.frame = frame;
    r.restored.assign(kRow, 0.0f);
    std::vector<float> copy(kRow), work(kRow);
    r.used = rig.channel->restore(r.frame.data(), raw.data(), r.restored.data(), 6, &r.gain, dry.data(),
                                  copy.data(), work.data(), rig.n / 2, rig.n / 2);
    const float* buffer = ChannelState::restorationBuffer(*rig.channel);
    r.buffer.assign(buffer, buffer + rig.n);
    return r;
}

}  // namespace

TEST(DeclipperKeptTransforms, RestorationIsTheTransformedOne)
{
    KeptBack back;
    struct Case {
        const char* name;
        int order;
        bool allReliable;
        bool dryDiffers;
        bool frameDiffers;
    };
    const Case cases[] = {{"long, unreliable runs", 12, false, false, false},
                          {"long, dry frame differs", 12, false, true, false},
                          {"long, handed-on frame differs", 12, false, false, true},
                          {"long, reliable", 12, true, false, false},
                          {"long, reliable, both differ", 12, true, true, true},
                          {"short, unreliable runs", 8, false, false, false},
                          {"short, dry frame differs", 8, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = 1 << c.order;
        auto raw = clippedChannel(3000, n, 20000.0f);
        raw[n / 3] = -0.0f;
        raw[n / 3 + 1] = 1e-41f;
        auto dry = raw;
        if (c.dryDiffers) {
            for (int i = 0; i < n; ++i) dry[i] *= 0.75f;
        }
        auto frame = raw;
        if (c.frameDiffers) frame[n / 4] = -frame[n / 4];
        const Restoration kept = restored(c.order, raw, dry, frame, c.allReliable, true);
        const Restoration every = restored(c.order, raw, dry, frame, c.allReliable, false);
        EXPECT_EQ(kept.used, every.used);
        EXPECT_EQ(std::bit_cast<uint32_t>(kept.gain), std::bit_cast<uint32_t>(every.gain));
        EXPECT_TRUE(sameBits(kept.restored.data(), every.restored.data(), n));
        EXPECT_TRUE(sameBits(kept.frame.data(), every.frame.data(), n));
        EXPECT_TRUE(sameBits(kept.buffer.data(), every.buffer.data(), n));
    }
}

TEST(DeclipperKeptTransforms, TiltProbesAreTheTransformedOnes)
{
    KeptBack back;
    struct Case {
        const char* name;
        float minimum, maximum;
    };
    // The default range's side probes land on bisection probes whenever the
    // best tilt is within a quarter of the centre; the others place them
    // off the bisection grid or on its edges.
    const Case cases[] = {{"default range", -0.25f, 0.25f},
                          {"off-centre range", -0.1f, 0.4f},
                          {"wide range", -0.5f, 0.5f},
                          {"narrow range", -0.01f, 0.01f}};
    for (const Case& c : cases) {
        for (size_t from : {0u, 9000u, 40000u}) {
            SCOPED_TRACE(testing::Message() << c.name << " from " << from);
            std::vector<TiltProbe> records[2];
            std::vector<float> tilted[2];
            float tilt[2] = {};
            for (int k = 0; k < 2; ++k) {
                useKeptDeclipperTransforms(k == 0);
                ChannelRig rig(12);
                DeclipperSettings& s = ChannelState::parameters(*rig.channel).settings;
                s.tiltMinimum = c.minimum;
                s.tiltMaximum = c.maximum;
                const auto in = clippedChannel(from, rig.n, 20000.0f);
                rig.channel->analyseClipping(in.data(), 20000.0f);
                const TiltProbe* p = ChannelState::probes(*rig.channel);
                records[k].assign(p, p + DeclipperChannel::kMaxProbes);
                const float* t = ChannelState::tilted(*rig.channel);
                tilted[k].assign(t, t + rig.n);
                tilt[k] = ChannelState::tilt(*rig.channel);
            }
            const size_t recordBytes = records[0].size() * sizeof(TiltProbe);
            EXPECT_EQ(std::memcmp(records[0].data(), records[1].data(), recordBytes), 0);
            EXPECT_TRUE(sameBits(tilted[0].data(), tilted[1].data(), tilted[0].size()));
            EXPECT_EQ(std::bit_cast<uint32_t>(tilt[0]), std::bit_cast<uint32_t>(tilt[1]));
        }
    }
}

TEST(DeclipperKeptTransforms, StageOutputIsTheTransformedOne)
{
    KeptBack back;
    constexpr size_t kFrames = 12 * 4096;
    const auto awkward = awkwardClippedMusic();
    struct Case {
        const char* name;
        std::vector<float> input;
        float tiltMinimum;
    };
    const Case cases[] = {{"clipped hard", clippedMusic(kFrames, 4.0f, 20000.0f), -0.25f},
                          {"clipped lightly", clippedMusic(kFrames, 1.5f, 28000.0f), -0.25f},
                          {"off-centre tilt range", clippedMusic(kFrames, 4.0f, 20000.0f), -0.1f},
                          {"non-finite and tiny", awkward, -0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out[2];
        for (int k = 0; k < 2; ++k) {
            useKeptDeclipperTransforms(k == 0);
            LaneFraming lane(12);
            DeclipperSettings settings;
            AlignedPtr<Declipper> engine = Declipper::create(&settings, 10);
            AlignedPtr<DeclipperStage> stage = DeclipperStage::create(engine.get());
            settings.enabled = 1;
            settings.tiltMinimum = c.tiltMinimum;
            out[k] = runBlocks(lane, c.input, [&](float* block) { stage->process(lane.context(block, 2)); });
        }
        ASSERT_EQ(out[0].size(), out[1].size());
        EXPECT_TRUE(sameBits(out[0].data(), out[1].data(), out[0].size()));
    }
}

}  // namespace velorin
