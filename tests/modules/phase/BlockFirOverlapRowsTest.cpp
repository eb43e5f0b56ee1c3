// The block FIR convolver's FFT method keeping each channel's last inverse
// row as its overlap (the rows change places) against the copy of the
// overlap out of the row, bit for bit: two channels of music in either
// order, at the phase delay's and the reverb's sizes, in the normal and the
// full-overlap framing, with overlaps whose tail ends in the zeros past the
// transform's samples, across a change of the filter's length and a reset,
// on music with NaN, infinities, signed zeros and subnormals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/phase/BlockFirConvolver.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

struct RowSwapBack {
    ~RowSwapBack() { useOverlapRowSwap(true); }
};

// Channel c of music-b over `samples` samples; `awkward` adds NaN of either
// sign, infinities, a run of signed zeros and a run of subnormals.
std::vector<float> channelOf(int32_t c, int32_t samples, bool awkward)
{
    static const auto music = musicFrames("music-b.wav");
    std::vector<float> x(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples; ++i) x[i] = music[(2 * static_cast<size_t>(i) + c) % music.size()];
    if (awkward) {
        constexpr float kInf = std::numeric_limits<float>::infinity();
        x[samples / 2 + 11 + c] = std::bit_cast<float>(0xFFC01234u);
        x[samples / 2 + 700] = std::bit_cast<float>(0x7FC00077u);
        x[3 * samples / 4 + c] = c ? -kInf : kInf;
        for (int32_t i = 0; i < 40; ++i) x[samples / 5 + i] = i % 2 ? -0.0f : 0.0f;
        for (int32_t i = 0; i < 300; ++i) x[samples / 3 + i] = std::ldexp(x[samples / 3 + i], -150);
    }
    return x;
}

struct Case {
    const char* name;
    int32_t length, overlap, taps, laterTaps;
    bool reverb;
};

// laterTaps: the filter's length from block 9 on (0: unchanged); the run
// resets the convolver at block 14. Where the block and the filter fill the
// transform exactly and the overlap is odd, the overlap's last values are
// the zeros past the transform's samples.
const Case kCases[] = {
    {"phase delay", 4096, 1024, 700, 0, false},
    {"phase delay, full overlap, shorter filter", 4096, 3072, 2500, 700, false},
    {"phase delay, short blocks, length change", 512, 128, 5000, 1300, false},
    {"phase delay, zeros past the samples", 4096, 1021, 4096, 0, false},
    {"reverb", 4096, 1024, 30000, 0, true},
    {"reverb, full overlap, length change", 4096, 3072, 20000, 41000, true},
    {"reverb, zeros past the samples", 4096, 1021, 61440, 0, true},
};

template <class Core>
std::vector<float> stereoOutputs(const Case& c, const std::vector<std::vector<float>>& in, bool swap)
{
    useOverlapRowSwap(swap);
    TestLane lane(c.length, c.overlap);
    AlignedPtr<Core> core = makeAligned<Core>();
    core->prepare(chainBlockSpec());
    const auto design = [&](int32_t taps) {
        float* storage = core->tapStorage();
        for (int32_t j = 0; j < taps; ++j)
            storage[j] = std::sin(0.37f * static_cast<float>(j)) *
                         std::exp(-4.0f * static_cast<float>(taps - j) / static_cast<float>(taps));
        core->setTapCounts(0, taps);
    };
    design(c.taps);
    std::vector<float> result;
    uint8_t toggle = 0;
    int32_t blocks = 0;
    lane.run(in, [&](float* block) {
        if (blocks == 9 && c.laterTaps > 0) design(c.laterTaps);
        if (blocks == 14) core->reset();
        ++blocks;
        core->setDesign(0.0f, false);
        core->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
        result.insert(result.end(), block, block + c.length);
        result.insert(result.end(), block + kTestStride, block + kTestStride + c.length);
    });
    return result;
}

std::vector<float> outputsOf(const Case& c, const std::vector<std::vector<float>>& in, bool swap)
{
    return c.reverb ? stereoOutputs<StereoReverbCore>(c, in, swap)
                    : stereoOutputs<PhaseDelayCore>(c, in, swap);
}

}  // namespace

TEST(BlockFirOverlapRows, SwappedRowsAreTheCopiedOverlap)
{
    RowSwapBack back;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const int32_t samples = 24 * (c.length - c.overlap) + 2 * c.taps;
        for (const bool awkward : {false, true}) {
            SCOPED_TRACE(awkward ? "awkward values" : "music");
            const std::vector<std::vector<float>> in = {channelOf(0, samples, awkward),
                                                        channelOf(1, samples, awkward)};
            const auto swapped = outputsOf(c, in, true);
            const auto copied = outputsOf(c, in, false);
            ASSERT_EQ(swapped.size(), copied.size());
            ASSERT_GT(swapped.size(), 0u);
            EXPECT_EQ(std::memcmp(swapped.data(), copied.data(), swapped.size() * sizeof(float)), 0);
        }
    }
}

}  // namespace velorin
