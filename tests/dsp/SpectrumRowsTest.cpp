// The filters that transform a block's channels in place through the real
// FFT and take the work block's row for the spectrum where there is one:
// the row's path (out-of-place forward, 1/n in the filter's pass, the
// scaled inverse) against the in-place path, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "DspTestSupport.h"
#include "core/FftSpecs.h"
#include "dsp/BlockContract.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/PhaseRotator.h"

namespace velorin {

namespace {

constexpr int kStride = kChainBlockStride;

// Two channels of noise with a silent stretch and a silent second half of
// channel 1 at small orders (the kit's +0 shortcuts on either path).
void fillBlock(float* block, int n, unsigned seed)
{
    for (int c = 0; c < 2; ++c) fillNoise(block + c * kStride, static_cast<size_t>(n), 3000.0f, seed + c);
    for (int i = n / 4; i < n / 2; ++i) block[i] = 0.0f;
    if (n <= 256) std::memset(block + kStride, 0, sizeof(float) * static_cast<size_t>(n));
}

bool sameChannels(const float* a, const float* b, int n)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp(a + c * kStride, b + c * kStride, sizeof(float) * static_cast<size_t>(n)) != 0)
            return false;
    return true;
}

class SpectrumRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        ASSERT_TRUE(withRow.allocate(true));
        withoutRow.fftBuffer = allocFftWorkBuffer();
        ASSERT_NE(withoutRow.fftBuffer, nullptr);
    }
    void TearDown() override
    {
        withRow.release();
        withoutRow.release();
    }

    // The module's process on a copy of `input` (2 channels of n), with the
    // given work record and the block at `at` (4 224 floats a channel).
    template <class Module>
    std::vector<float> run(Module& m, const FftWorkMemory& work, int order, const float* input, float* at)
    {
        std::memcpy(at, input, sizeof(float) * 2 * kStride);
        BlockInfo info;
        info.fftOrder = order;
        info.sampleRate = 44100.0f;
        uint8_t toggle = 0;
        BlockContext context;
        context.block = at;
        context.channels = 2;
        context.info = &info;
        context.work = &work;
        context.traversal = &toggle;
        m.process(context);
        return std::vector<float>(at, at + 2 * kStride);
    }

    FftWorkMemory withRow;
    FftWorkMemory withoutRow;
};

}  // namespace

// The row sits beside the block, or the block lies in the row itself (no
// row then: in place, as without a work block).
TEST(SpectrumRowBeside, OnlyARowThatMissesTheSamples)
{
    FftWorkMemory memory;
    std::vector<float> block(64);
    EXPECT_EQ(spectrumRowBeside(memory, 4098, block.data(), block.data() + 64), nullptr);
    ensureFftSpecs();
    ASSERT_TRUE(memory.allocate(true));
    float* const row = memory.workBlock + kChannelAOffset;
    EXPECT_EQ(spectrumRowBeside(memory, 4098, block.data(), block.data() + 64), row);
    EXPECT_EQ(spectrumRowBeside(memory, kChannelBufferFloats + 1, block.data(), block.data() + 64), nullptr);
    EXPECT_EQ(spectrumRowBeside(memory, 4098, row + 4097, row + 5000), nullptr);
    EXPECT_EQ(spectrumRowBeside(memory, 4098, row - 100, row + 1), nullptr);
    EXPECT_EQ(spectrumRowBeside(memory, 4098, row + 4098, row + 5000), row);
    EXPECT_EQ(spectrumRowBeside(memory, 4098, row - 100, row), row);
    memory.release();
}

// The emphasis filter, with the RC response in force and without, at the
// chain's orders: the same bits either way.
TEST_F(SpectrumRows, EmphasisGivesTheInPlaceBits)
{
    EmphasisSettings settings;
    settings.mode = 1;
    for (bool rc : {false, true}) {
        for (int order : {8, 11, 12}) {
            auto filter = std::make_unique<EmphasisFilter>(true, &settings);
            filter->setNonPhaseLinear(rc);
            const int n = 1 << order;
            AlignedFloats input(2 * kStride), block(2 * kStride);
            fillBlock(input.get(), n, 20u + static_cast<unsigned>(order));
            const std::vector<float> want = run(*filter, withoutRow, order, input.get(), block.get());
            EXPECT_EQ(filter->rcActive(), rc);
            const std::vector<float> got = run(*filter, withRow, order, input.get(), block.get());
            EXPECT_TRUE(sameChannels(got.data(), want.data(), n)) << "rc " << rc << " order " << order;
            // A block inside the row: in place, the same bits.
            float* inRow = withRow.workBlock + kChannelAOffset;
            const std::vector<float> inside = run(*filter, withRow, order, input.get(), inRow);
            EXPECT_TRUE(sameChannels(inside.data(), want.data(), n)) << "rc " << rc << " order " << order;
        }
    }
}

TEST_F(SpectrumRows, PhaseRotatorGivesTheInPlaceBits)
{
    PhaseRotatorSettings settings;
    settings.rotations = 1.5f;
    for (int order : {8, 11, 12}) {
        PhaseRotator rotator(&settings);
        const int n = 1 << order;
        AlignedFloats input(2 * kStride), block(2 * kStride);
        fillBlock(input.get(), n, 40u + static_cast<unsigned>(order));
        const std::vector<float> want = run(rotator, withoutRow, order, input.get(), block.get());
        const std::vector<float> got = run(rotator, withRow, order, input.get(), block.get());
        EXPECT_TRUE(sameChannels(got.data(), want.data(), n)) << "order " << order;
        ASSERT_FALSE(sameChannels(got.data(), input.get(), n));  // the rotation ran
    }
}

// The band limits of the bench chains' callers: a band with a high-pass
// and a ramp, the bass boost's low band (few bins kept), and nothing kept.
struct BandCase {
    bool highPass;
    float highPassHz;
    float lowPassHz;
    float rampStartHz;
};
constexpr BandCase kBandCases[] = {
    {true, 40.0f, 6000.0f, 5000.0f}, {false, 30.0f, 150.0f, 100.0f}, {false, 30.0f, 0.0f, 0.0f}};

void setBand(FftProcessor& p, const BandCase& c)
{
    p.bandLimits()->highPassOn = c.highPass;
    p.bandLimits()->highPassHz = c.highPassHz;
    p.bandLimits()->lowPassHz = c.lowPassHz;
    p.bandLimits()->lowPassRampStartHz = c.rampStartHz;
}

// The interleaved band limit through a row of the caller's (the forward
// out of place, not staged, the kept bins taking the inverse's 1/n and the
// scaled inverse run from the row) gives the bits of the in-place form over
// all 2N + 2 floats, the filtered top bin kept; at 2^15 points (in place in
// the kit) it runs in place.
TEST_F(SpectrumRows, BandLimitThroughARowGivesTheInPlaceBits)
{
    for (const BandCase& band : kBandCases) {
        for (int order : {8, 12, 14}) {
            const int pairs = 1 << order;
            const int values = 2 * pairs + 2;
            FftProcessor p(0, 0, 0, nullptr, false);
            p.configure(order, 0, 8);
            p.setSampleRate(44100.0f);
            setBand(p, band);
            p.attachWorkMemory(withoutRow);
            AlignedFloats input(values), want(values), got(values), room(values);
            fillNoise(input.get(), values, 2000.0f, 60u + static_cast<unsigned>(order));
            std::memcpy(want.get(), input.get(), sizeof(float) * values);
            p.bandLimitInPlace(want.get());
            std::memcpy(got.get(), input.get(), sizeof(float) * values);
            p.bandLimitThrough(got.get(), room.get());
            EXPECT_EQ(std::memcmp(got.get(), want.get(), sizeof(float) * values), 0)
                << "order " << order << " low-pass " << band.lowPassHz;
            EXPECT_NE(std::memcmp(want.get(), input.get(), sizeof(float) * 2 * pairs), 0);
        }
    }
}

// The sub-block filter with the work block's row (out of place, the kept
// bins taking the 1/n, the scaled inverse) against the same blocks filtered
// in place: every float of the blocks and their margins the same.
TEST_F(SpectrumRows, SubBlocksThroughTheRowGiveTheInPlaceBits)
{
    constexpr int kBlockStride = 4224;
    constexpr int kCount = 3;
    for (const BandCase& band : kBandCases) {
        for (int order : {8, 12}) {
            FftProcessor p(0, 0, 0, nullptr, false);
            p.configure(order, 0, 8);
            p.setSampleRate(44100.0f);
            setBand(p, band);
            AlignedFloats input(kBlockStride * kCount);
            for (int b = 0; b < kCount; ++b)
                fillNoise(input.get() + kBlockStride * b, static_cast<size_t>(1) << order, 2000.0f,
                          70u + static_cast<unsigned>(order + b));
            std::memset(input.get() + kBlockStride, 0, sizeof(float) * (static_cast<size_t>(1) << order));
            const auto filtered = [&](const FftWorkMemory& memory) {
                std::vector<float> blocks(input.get(), input.get() + kBlockStride * kCount);
                AlignedFloats at(kBlockStride * kCount);
                std::memcpy(at.get(), blocks.data(), sizeof(float) * blocks.size());
                uint8_t toggle = 0;
                p.filterSubBlocks(memory, at.get(), kCount, &toggle);
                return std::vector<float>(at.get(), at.get() + kBlockStride * kCount);
            };
            const std::vector<float> want = filtered(withoutRow);
            const std::vector<float> got = filtered(withRow);
            EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * want.size()), 0)
                << "order " << order << " low-pass " << band.lowPassHz;
            if (band.lowPassHz > 0.0f) {
                EXPECT_NE(std::memcmp(want.data(), input.get(), sizeof(float) * 256), 0);
            }
        }
    }
}

}  // namespace velorin
