// The declipper's run fill eight samples a step against one sample a step,
// bit for bit: the fill itself on music with runs of every length round the
// eight-sample steps and NaN, infinities, signed zeros and subnormals in
// the shrunk signal, the input, the ceilings' weights and the edge-free
// weights, with and without forcing higher; and the stage's output on
// clipped and awkward music.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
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
constexpr float kInf = std::numeric_limits<float>::infinity();

struct WideFillBack {
    ~WideFillBack() { useWideDeclipperRunFill(true); }
};

float nanWithPayload(uint32_t payload, bool negative = false)
{
    return std::bit_cast<float>((negative ? 0xffc00000u : 0x7fc00000u) | (payload & 0x3fffffu));
}

// Rows of one channel's frame: music-a as raw, a shrunk signal near it, and
// the runs of unreliable samples.
struct FillCase {
    std::vector<float> raw, x, weight, edgeFree;
    std::vector<uint8_t> mask;
    std::vector<uint16_t> gaps;
};

// Runs of lengths 1 .. 41 and a few long ones, trusted gaps of 3 to 9 between
// them; awkward values where `awkward`: in x, raw, the weights.
FillCase fillCase(int n, int offset, bool awkward)
{
    const auto music = musicFrames();
    FillCase c;
    c.raw.assign(kRow, 0.0f);
    c.x.assign(kRow, 0.0f);
    c.weight.assign(kRow, 1.0f);
    c.edgeFree.assign(kRow, 1.0f);
    c.mask.assign(kRow, 1);
    c.gaps.assign(kRow, 0);
    for (int i = 0; i < n; ++i) {
        c.raw[i] = music[2 * (offset + i)];
        c.x[i] = 1.3f * music[2 * (offset + i) + 1] - 0.2f * c.raw[i];
        c.weight[i] = 0.5f + 0.5f * static_cast<float>((i * 37) % 101) / 100.0f;
        c.edgeFree[i] = static_cast<float>((i * 13) % 17) / 16.0f;
    }
    int length = 1;
    for (int start = 20; start + 200 + 20 < n;) {
        for (int i = start; i < start + length; ++i) c.mask[i] = 0;
        c.gaps[start] = static_cast<uint16_t>(length);
        start += length + 3 + length % 7;
        length = length < 41 ? length + 1 : length == 41 ? 100 : length == 100 ? 153 : 1;
    }
    if (awkward) {
        // Each kind in several runs at several places of their steps.
        for (int i = 30; i < n - 30; i += 97) {
            switch ((i / 97) % 9) {
            case 0: c.x[i] = nanWithPayload(i); break;
            case 1: c.raw[i] = nanWithPayload(i, true); break;
            case 2: c.weight[i] = nanWithPayload(3 * i); break;
            case 3: c.x[i] = kInf, c.x[i + 1] = -kInf; break;
            case 4: c.weight[i] = kInf; break;  // an infinite ceiling
            case 5:
                // Silence with zero ceilings: the clamp meets zeros of both signs.
                for (int k = -4; k < 24; ++k) c.raw[i + k] = c.x[i + k] = 0.0f;
                for (int k = 0; k < 20; k += 2)
                    c.weight[i + k] = k % 4 ? -0.0f : 0.0f, c.x[i + k + 1] = -0.0f;
                break;
            case 6: c.edgeFree[i] = kInf, c.edgeFree[i + 3] = nanWithPayload(7); break;
            case 7:
                for (int k = 0; k < 9; ++k)
                    c.x[i + k] = k % 2 ? -0.0f : 1e-41f, c.raw[i + k] = k % 3 ? 0.0f : -1e-42f;
                break;
            default: c.x[i] = nanWithPayload(5), c.raw[i] = nanWithPayload(9, true); break;
            }
        }
    }
    return c;
}

}  // namespace

TEST(DeclipperWideRunFill, EightSamplesAStepAreOneAtATime)
{
    WideFillBack back;
    if (!useWideDeclipperRunFill(true)) GTEST_SKIP() << "no 256-bit registers";
    constexpr int kOrder = 12, kN = 1 << kOrder;
    LaneFraming lane(kOrder);
    int compared = 0;
    for (bool awkward : {false, true})
        for (int offset : {5000, 71000}) {
            const FillCase c = fillCase(kN, offset, awkward);
            for (uint8_t forceHigher : {0, 1})
                for (float peak : {30000.0f, 4000.0f, 300.0f}) {  // ceilings above, among and below the fills
                    SCOPED_TRACE(::testing::Message()
                                 << "awkward " << awkward << " offset " << offset << " forceHigher "
                                 << int(forceHigher) << " peak " << peak);
                    std::vector<float> restored[2];
                    float change[2][2];
                    for (int wide = 0; wide < 2; ++wide) {
                        useWideDeclipperRunFill(wide == 1);
                        AlignedPtr<DeclipperChannel> channel = DeclipperChannel::create();
                        channel->resetHistory(kOrder);
                        channel->attachWorkMemory(lane.work[0]);
                        channel->setSampleRate(44100.0f);
                        DeclipperFrameParameters& p = ChannelState::parameters(*channel);
                        p.settings = DeclipperSettings{};
                        p.settings.forceHigher = forceHigher;
                        p.settings.maxRestoredPeak = 1.0f;
                        p.weight = p.reciprocal = c.weight.data();
                        p.edgeFree = c.edgeFree.data();
                        std::memcpy(ChannelState::mask(*channel), c.mask.data(), kN);
                        std::memcpy(ChannelState::gapLength(*channel), c.gaps.data(), sizeof(uint16_t) * kN);
                        restored[wide] = c.raw;
                        change[wide][0] = channel->fillRuns(c.raw.data(), c.x.data(), restored[wide].data(),
                                                            peak, true);
                        // A later pass: the fades kept from the first.
                        std::vector<float> x2(c.x);
                        for (int i = 0; i < kN; ++i) x2[i] = 0.9f * x2[i];
                        change[wide][1] = channel->fillRuns(c.raw.data(), x2.data(), restored[wide].data(),
                                                            peak, false);
                    }
                    ASSERT_EQ(std::memcmp(restored[0].data(), restored[1].data(), sizeof(float) * kRow), 0);
                    EXPECT_EQ(std::bit_cast<uint32_t>(change[0][0]), std::bit_cast<uint32_t>(change[1][0]));
                    EXPECT_EQ(std::bit_cast<uint32_t>(change[0][1]), std::bit_cast<uint32_t>(change[1][1]));
                    ++compared;
                }
        }
    EXPECT_EQ(compared, 24);
}

TEST(DeclipperWideRunFill, StageOutputIsOneSampleAStep)
{
    WideFillBack back;
    if (!useWideDeclipperRunFill(true)) GTEST_SKIP() << "no 256-bit registers";
    constexpr size_t kFrames = 12 * 4096;
    struct Case {
        const char* name;
        std::vector<float> input;
    };
    const Case cases[] = {{"clipped hard", clippedMusic(kFrames, 4.0f, 20000.0f)},
                          {"clipped lightly", clippedMusic(kFrames, 1.5f, 28000.0f)},
                          {"non-finite and tiny", awkwardClippedMusic()}};
    for (const Case& c : cases)
        for (uint8_t forceHigher : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << c.name << " forceHigher " << int(forceHigher));
            std::vector<float> out[2];
            for (int k = 0; k < 2; ++k) {
                useWideDeclipperRunFill(k == 1);
                LaneFraming lane(12);
                DeclipperSettings settings;
                settings.enabled = 1;
                settings.forceHigher = forceHigher;
                AlignedPtr<Declipper> engine = Declipper::create(&settings, 10);
                AlignedPtr<DeclipperStage> stage = DeclipperStage::create(engine.get());
                out[k] = runBlocks(lane, c.input,
                                   [&](float* block) { stage->process(lane.context(block, 2)); });
            }
            ASSERT_EQ(out[0].size(), out[1].size());
            EXPECT_TRUE(sameBits(out[0].data(), out[1].data(), out[0].size()));
        }
}

}  // namespace velorin
