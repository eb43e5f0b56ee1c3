#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "DspTestSupport.h"
#include "core/AlignedAlloc.h"
#include "core/AssertLog.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/RateConverter.h"

namespace velorin {

template <>
struct ModuleStateAccess<RateConverter> {
    static auto& padArea(RateConverter& c) { return c.padArea; }
    static auto& dftSpec(RateConverter& c) { return c.dftSpec; }
    static auto& dftLength(RateConverter& c) { return c.dftLength; }
    static auto& dftBufferSize(RateConverter& c) { return c.dftBufferSize; }
};
using Converter = ModuleStateAccess<RateConverter>;

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// A frame geometry whose window tables are arrays of the test's own, so that
// the resampling can be compared with analytic signals.
struct TestGeometry {
    explicit TestGeometry(int32_t length, int32_t order, float synthesis = 1.0f, float ratio = 1.0f)
        : synthesisValues(static_cast<size_t>(length) + 64, synthesis)
        , ratioValues(static_cast<size_t>(length) + 64, ratio)
    {
        tables.synthesisWindow = synthesisValues.data();
        tables.analysisRatio = ratioValues.data();
        spec.frameLength = length;
        spec.overlap = length / 2;
        spec.tailOverlap = length / 2;
        spec.fftOrder = order;
        spec.hop = length - length / 2;
        spec.compactTables = &tables;
    }
    std::vector<float> synthesisValues;
    std::vector<float> ratioValues;
    CompactAnalysisTables tables;
    AnalysisTableSpec spec;
};

class RateConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        ASSERT_TRUE(memory.allocate(true));
        converter = new RateConverter(&memory);
        ASSERT_TRUE(converter->prepare(chainBlockSpec()));
        ASSERT_NE(converter->fftProcessor(), nullptr);
    }
    void TearDown() override
    {
        delete converter;
        memory.release();
    }

    FftWorkMemory memory;
    RateConverter* converter = nullptr;
    AlignedFloats processing{2 * kProcessingBlockStride};
    AlignedFloats io{2 * kIoBlockStride};
};

// Largest |actual[i] - expected(i)| over i < count.
template <class F>
double maxError(const float* actual, int32_t count, F expected)
{
    double worst = 0.0;
    for (int32_t i = 0; i < count; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(actual[i]) - expected(i)));
    return worst;
}

// A sine with a whole number of cycles per frame is band-limited and
// periodic, so every transform-domain resampling reproduces it exactly: the
// output must be the same sine sampled at the target rate.
struct BlockCase {
    int32_t sourceLength;
    int32_t middleLength;
    int32_t targetLength;
    int32_t cycles;
};

class RateConverterBlockTest : public RateConverterTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(RateConverterBlockTest, ResampledSineMatchesTheAnalyticSine)
{
    const BlockCase c = GetParam();
    const int32_t sourceOrder = static_cast<int32_t>(std::lround(std::log2(c.sourceLength)));
    const int32_t targetOrder = static_cast<int32_t>(std::ceil(std::log2(c.targetLength)));
    TestGeometry source(c.sourceLength, sourceOrder);
    TestGeometry middle(c.middleLength, sourceOrder);
    TestGeometry target(c.targetLength, targetOrder);
    const double amplitude = 10000.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < c.sourceLength; ++i)
            processing[ch * kProcessingBlockStride + i] = static_cast<float>(
                amplitude * std::sin(kTwoPi * c.cycles * i / c.sourceLength + 0.3 + ch));
    io.fill(12345.0f);

    converter->convertBlock(source.spec, middle.spec, target.spec, processing.get(), io.get(), 2);

    for (int ch = 0; ch < 2; ++ch) {
        const double error = maxError(io.get() + ch * kIoBlockStride, c.targetLength, [&](int32_t j) {
            return amplitude * std::sin(kTwoPi * c.cycles * j / c.targetLength + 0.3 + ch);
        });
        EXPECT_LT(error, amplitude * 5e-6) << "channel " << ch;
    }
    // The source block is left as it was.
    EXPECT_FLOAT_EQ(processing[1],
                    static_cast<float>(amplitude * std::sin(kTwoPi * c.cycles / c.sourceLength + 0.3)));
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, RateConverterBlockTest,
    ::testing::Values(BlockCase{4096, 4096, 4096, 37},      // equal lengths: windowed copy
                      BlockCase{4096, 4096, 16384, 1500},   // power-of-two ratio, 4x
                      BlockCase{2048, 2048, 4096, 700},     // power-of-two ratio, 2x
                      BlockCase{4096, 11025, 11025, 1234},  // 2^12 -> 11,025 by the DFT
                      BlockCase{4096, 4410, 4410, 2000},    // 2^12 -> 4,410 (44.1 kHz frame)
                      BlockCase{4096, 2205, 2205, 1000},    // shorter target: the spectrum is cut
                      BlockCase{1024, 25088, 25088, 511}),  // largest target
    [](const ::testing::TestParamInfo<BlockCase>& info) {
        return std::to_string(info.param.sourceLength) + "_to_" + std::to_string(info.param.targetLength);
    });

TEST_F(RateConverterTest, ANewConverterOnAReusedHeapHasASilentPadArea)
{
    // The pad area is not cleared at construction: the storage is.
    for (int round = 0; round < 3; ++round) {
        void* dirty = allocAligned64(static_cast<int32_t>(sizeof(RateConverter)));
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0x5A, sizeof(RateConverter));
        freeAligned(dirty);
    }
    std::unique_ptr<RateConverter> fresh(new RateConverter(&memory));
    fresh->prepare(chainBlockSpec());
    const float* pad = Converter::padArea(*fresh);
    EXPECT_TRUE(std::all_of(pad, pad + RateConverter::kPadFloats, [](float v) { return v == 0.0f; }));
    EXPECT_EQ(fresh->workMemory(), &memory);
    EXPECT_EQ(Converter::dftSpec(*fresh), nullptr);
    EXPECT_EQ(Converter::dftLength(*fresh), 0);
    EXPECT_NE(fresh->fftProcessor(), nullptr);
}

TEST_F(RateConverterTest, OutputWindowAndGainAreApplied)
{
    // Equal lengths: destination = source * analysis ratio * M / N.
    TestGeometry geometry(4096, 12, 1.0f, 0.0f);
    for (int32_t i = 0; i < 4096; ++i) {
        geometry.ratioValues[i] = static_cast<float>(i) / 4096.0f;
        processing[i] = 3.0f;
        processing[kProcessingBlockStride + i] = -2.0f;
    }
    converter->convertBlock(geometry.spec, geometry.spec, geometry.spec, processing.get(), io.get(), 2);
    for (int32_t i = 0; i < 4096; i += 97) {
        EXPECT_FLOAT_EQ(io[i], 3.0f * geometry.ratioValues[i]);
        EXPECT_FLOAT_EQ(io[kIoBlockStride + i], -2.0f * geometry.ratioValues[i]);
    }

    // Resampled by the DFT: the window multiplies the resampled signal.
    TestGeometry source(4096, 12);
    TestGeometry target(4410, 13, 1.0f, 0.0f);
    for (int32_t j = 0; j < 4410; ++j)
        target.ratioValues[j] = 0.5f + 0.5f * static_cast<float>(std::cos(kTwoPi * j / 4410.0));
    for (int32_t i = 0; i < 4096; ++i)
        processing[i] = static_cast<float>(1000.0 * std::cos(kTwoPi * 5 * i / 4096.0));
    converter->convertBlock(source.spec, target.spec, target.spec, processing.get(), io.get(), 1);
    const double error = maxError(io.get(), 4410, [&](int32_t j) {
        return 1000.0 * std::cos(kTwoPi * 5 * j / 4410.0) * target.ratioValues[j];
    });
    EXPECT_LT(error, 0.02);
}

TEST_F(RateConverterTest, OneChannelLeavesTheSecondAlone)
{
    TestGeometry source(4096, 12);
    TestGeometry target(11025, 14);
    for (int32_t i = 0; i < 4096; ++i) processing[i] = processing[kProcessingBlockStride + i] = 1.0f;
    io.fill(7.0f);
    converter->convertBlock(source.spec, target.spec, target.spec, processing.get(), io.get(), 1);
    EXPECT_NEAR(io[100], 1.0f, 1e-4);
    for (int32_t j = 0; j < 11025; j += 11) ASSERT_EQ(io[kIoBlockStride + j], 7.0f);
}

TEST_F(RateConverterTest, DftIsPreparedOnceAndItsBufferOnlyGrows)
{
    TestGeometry source(4096, 12);
    TestGeometry large(11025, 14);
    TestGeometry small(4410, 13);
    for (int32_t i = 0; i < 4096; ++i) processing[i] = 1.0f;

    EXPECT_EQ(Converter::dftSpec(*converter), nullptr);
    EXPECT_EQ(Converter::dftLength(*converter), 0);
    converter->convertBlock(source.spec, large.spec, large.spec, processing.get(), io.get(), 1);
    ASSERT_NE(Converter::dftSpec(*converter), nullptr);
    EXPECT_EQ(Converter::dftLength(*converter), 11025);
    const FkDftSpec32* first = Converter::dftSpec(*converter);
    const int32_t largeBuffer = Converter::dftBufferSize(*converter);
    EXPECT_GT(largeBuffer, 0);

    converter->convertBlock(source.spec, large.spec, large.spec, processing.get(), io.get(), 1);
    EXPECT_EQ(Converter::dftSpec(*converter), first);

    converter->convertBlock(source.spec, small.spec, small.spec, processing.get(), io.get(), 1);
    EXPECT_EQ(Converter::dftLength(*converter), 4410);
    EXPECT_EQ(fkDftLength32(Converter::dftSpec(*converter)), 4410);
    EXPECT_EQ(Converter::dftBufferSize(*converter), largeBuffer);
    EXPECT_NEAR(io[17], 1.0f, 1e-4);

    // A power-of-two conversion needs no DFT.
    RateConverter fresh(&memory);
    ASSERT_TRUE(fresh.prepare(chainBlockSpec()));
    TestGeometry four(16384, 14);
    fresh.convertBlock(source.spec, source.spec, four.spec, processing.get(), io.get(), 1);
    EXPECT_EQ(Converter::dftSpec(fresh), nullptr);
    EXPECT_EQ(Converter::dftBufferSize(fresh), 0);
}

// One channel of the composite stage from a power-of-two frame to a length
// that is none (4 x 3,675 = 14,700): the sine comes out at the new rate, the
// DFT is prepared once; a DFT that cannot be prepared leaves silence and its
// activity text, not a transform through a missing spec.
TEST_F(RateConverterTest, ResampleChannelToAnyLengthAndSilenceWhenTheDftFails)
{
    constexpr int32_t kLength = 14700;
    for (int32_t i = 0; i < 4096; ++i)
        processing[i] = static_cast<float>(std::sin(kTwoPi * 7.0 * i / 4096.0));
    ASSERT_TRUE(converter->resampleChannel(processing.get(), 12, io.get(), kLength));
    const FkDftSpec32* prepared = Converter::dftSpec(*converter);
    // The forward transform is unscaled and the inverse divides by L: the
    // amplitude is 4,096 / 14,700 of the input's.
    const double gain = 4096.0 / kLength;
    EXPECT_LT(
        maxError(io.get(), kLength, [&](int32_t i) { return gain * std::sin(kTwoPi * 7.0 * i / kLength); }),
        1e-5);
    ASSERT_TRUE(converter->resampleChannel(io.get(), 12, io.get(), kLength));  // in place
    EXPECT_EQ(Converter::dftSpec(*converter), prepared);
    EXPECT_EQ(Converter::dftLength(*converter), kLength);

    clearActivityText();
    fkFailNextSpecInits(1);
    for (int32_t i = 0; i < kLength; ++i) io[i] = 5.0f;
    EXPECT_FALSE(converter->resampleChannel(processing.get(), 12, io.get(), 14000));
    EXPECT_EQ(Converter::dftSpec(*converter), nullptr);
    EXPECT_STREQ(lastMessage, "ippsDFTInitAlloc_R_32f failed, unable to proceed.");
    for (int32_t i = 0; i < 14000; ++i) ASSERT_EQ(io[i], 0.0f) << i;
    // Still no spec for the same length: silence again, the text stays.
    EXPECT_FALSE(converter->resampleChannel(processing.get(), 12, io.get(), 14000));
    EXPECT_STREQ(lastMessage, "ippsDFTInitAlloc_R_32f failed, unable to proceed.");
    fkFailNextSpecInits(0);
}

// The input side: window, decimation by the I/O factor with its band limit,
// rate change to the processing length by the DFT and the gain correction.
struct InputCase {
    int32_t ioFactor;
    int32_t decimatedLength;
    int32_t cycles;      // per I/O frame
    bool expectRemoved;  // above the band limit: the output is silent
};

class RateConverterInputTest : public RateConverterTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(RateConverterInputTest, ConvertedInputMatchesTheAnalyticSine)
{
    const InputCase c = GetParam();
    BlockParameters params;
    params.fftOrder = 12;
    params.processingLength = 4096;
    params.processingOverlap = 2048;
    params.decimatedLength = c.decimatedLength;
    params.decimatedOverlap = c.decimatedLength / 2;
    params.ioFactor = c.ioFactor;
    params.ioLength = c.decimatedLength * c.ioFactor;
    params.ioOverlap = params.ioLength / 2;
    params.processingRate = 44100.0f;
    params.decimatedRate = 44100.0f * static_cast<float>(c.decimatedLength) / 4096.0f;
    params.ioRate = params.decimatedRate * static_cast<float>(c.ioFactor);
    params.channels = 2;
    const int32_t ioOrder = 12 + (c.ioFactor == 4 ? 2 : (c.ioFactor == 2 ? 1 : 0));

    const int32_t length = params.ioLength;
    // A smooth window (sin^2) keeps the frame free of edge steps, as the
    // lane's own synthesis window does; its product with the sine is still
    // band-limited to a few bins around the sine.
    TestGeometry ioGeometry(length, ioOrder);
    for (int32_t i = 0; i < length; ++i) {
        const double s = std::sin(M_PI * (i + 0.5) / length);
        ioGeometry.synthesisValues[i] = static_cast<float>(s * s);
    }
    TestGeometry processingGeometry(4096, 12);
    const double amplitude = 8000.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < length; ++i)
            io[ch * kIoBlockStride + i] = static_cast<float>(
                amplitude * std::sin(kTwoPi * c.cycles * i / length + 1.0 + ch));
    processing.fill(-1.0f);

    converter->convertInput(ioGeometry.spec, processingGeometry.spec, params, io.get(), processing.get());

    for (int ch = 0; ch < 2; ++ch) {
        const double error = maxError(processing.get() + ch * kProcessingBlockStride, 4096, [&](int32_t i) {
            if (c.expectRemoved) return 0.0;
            // Output sample i lies at I/O position t = i * length / 4096.
            const double t = static_cast<double>(i) * length / 4096.0;
            const double s = std::sin(M_PI * (t + 0.5) / length);
            return amplitude * std::sin(kTwoPi * c.cycles * t / length + 1.0 + ch) * s * s;
        });
        EXPECT_LT(error, amplitude * 5e-6) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, RateConverterInputTest,
    ::testing::Values(InputCase{1, 4096, 300, false},    // equal rates: windowed copy
                      InputCase{4, 4096, 1200, false},   // 16,384 -> 4,096 in one transform
                      InputCase{4, 4096, 7000, true},    // above 0.4875 x processing rate: removed
                      InputCase{2, 4096, 900, false},    // 8,192 -> 4,096
                      InputCase{1, 11025, 2000, false},  // 11,025 -> 2^12 by the DFT
                      InputCase{1, 2205, 600, false},    // 2,205 -> 2^12: the spectrum is padded
                      InputCase{4, 4410, 1500, false}),  // 17,640 -> 4,410 (padded) -> 2^12
    [](const ::testing::TestParamInfo<InputCase>& info) {
        return "f" + std::to_string(info.param.ioFactor) + "_d" + std::to_string(info.param.decimatedLength) +
               "_k" + std::to_string(info.param.cycles);
    });

}  // namespace

}  // namespace velorin
