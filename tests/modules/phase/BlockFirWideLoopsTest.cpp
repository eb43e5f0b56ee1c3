// The block FIR convolver's FFT method with its eight-value spectrum
// product and overlap sum against the four-lane forms, bit for bit, at the
// phase delay's and the reverb's sizes, in the normal and the full-overlap
// framing: music, music scaled to overflow and to subnormals, and music
// with NaN, infinities and signed zeros (whose bytes are also held to a
// hash taken with the convolver before these forms).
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

struct WideLoopsBack {
    ~WideLoopsBack() { useWideConvolverLoops(true); }
};

// Music's first channel times gain over `samples` samples.
std::vector<float> musicTimes(float gain, int32_t samples)
{
    const auto music = musicFrames();
    std::vector<float> x(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples; ++i) x[i] = gain * music[(2 * static_cast<size_t>(i)) % music.size()];
    return x;
}

// Music with NaN of either sign, infinities of both signs and a run of
// signed zeros, each after several finite blocks.
std::vector<float> musicWithNonFinite(int32_t samples)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    std::vector<float> x = musicTimes(1.0f, samples);
    x[samples / 2 + 11] = std::bit_cast<float>(0xFFC01234u);
    x[samples / 2 + 700] = std::bit_cast<float>(0x7FC00077u);
    x[3 * samples / 4] = kInf;
    x[3 * samples / 4 + 1] = -kInf;
    for (int32_t i = 0; i < 40; ++i) x[samples / 4 + i] = i % 2 ? -0.0f : 0.0f;
    return x;
}

// Every block's output of a convolver of the given size and taps over x.
template <class Core>
std::vector<float> blockOutputs(const std::vector<float>& x, int32_t length, int32_t overlap, int32_t taps,
                                bool wide)
{
    useWideConvolverLoops(wide);
    TestLane lane(length, overlap);
    AlignedPtr<Core> core = makeAligned<Core>();
    core->prepare(chainBlockSpec());
    float* storage = core->tapStorage();
    for (int32_t j = 0; j < taps; ++j)
        storage[j] = std::sin(0.37f * static_cast<float>(j)) *
                     std::exp(-4.0f * static_cast<float>(taps - j) / taps);
    core->setTapCounts(0, taps);
    std::vector<float> result;
    uint8_t toggle = 0;
    lane.run({x}, [&](float* block) {
        core->setDesign(0.0f, false);
        core->process(blockOf(block, 1, lane.layout, &lane.work, &toggle));
        result.insert(result.end(), block, block + length);
    });
    return result;
}

struct Case {
    const char* name;
    int32_t length, overlap, taps;
    bool reverb;
};

const Case kCases[] = {{"phase delay", 4096, 1024, 700, false},
                       {"phase delay, full overlap", 4096, 3072, 2500, false},
                       {"phase delay, short blocks", 512, 128, 5000, false},
                       {"reverb", 4096, 1024, 30000, true},
                       {"reverb, full overlap", 4096, 3072, 20000, true}};

std::vector<float> outputsOf(const Case& c, const std::vector<float>& x, bool wide)
{
    return c.reverb ? blockOutputs<StereoReverbCore>(x, c.length, c.overlap, c.taps, wide)
                    : blockOutputs<PhaseDelayCore>(x, c.length, c.overlap, c.taps, wide);
}

uint64_t hashOf(const std::vector<float>& x)
{
    uint64_t h = 0xCBF29CE484222325ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(x.data());
    for (size_t i = 0; i < x.size() * sizeof(float); ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
    return h;
}

}  // namespace

TEST(BlockFirWideLoops, BlockOutputsAreTheFourLaneForms)
{
    WideLoopsBack back;
    if (!useWideConvolverLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const int32_t samples = 16 * c.length + 2 * c.taps;
        for (const auto& x : {musicTimes(1.0f, samples), musicTimes(1e36f, samples),
                              musicTimes(1e-41f, samples), musicWithNonFinite(samples)}) {
            const auto wide = outputsOf(c, x, true);
            const auto four = outputsOf(c, x, false);
            ASSERT_EQ(wide.size(), four.size());
            EXPECT_EQ(std::memcmp(wide.data(), four.data(), wide.size() * sizeof(float)), 0);
        }
    }
}

// The non-finite run's bytes as the convolver gave them before the wide
// forms, the overlap sum's operands pinned and the tail's copy (the hashes
// taken with that code, and again with the current fixed FFT plans where
// the code gave the same bytes as before), in whichever form runs.
TEST(BlockFirWideLoops, NonFiniteMusicKeepsItsBytes)
{
    WideLoopsBack back;
    const uint64_t expected[] = {14515704196799185712ull, 4664467066549015939ull, 944097634844840869ull,
                                 682877404162491978ull, 2658727341990066884ull};
    for (const bool wide : {true, false}) {
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const Case& c = kCases[i];
            SCOPED_TRACE(c.name);
            const int32_t samples = 16 * c.length + 2 * c.taps;
            EXPECT_EQ(hashOf(outputsOf(c, musicWithNonFinite(samples), wide)), expected[i]);
        }
    }
}

}  // namespace velorin
