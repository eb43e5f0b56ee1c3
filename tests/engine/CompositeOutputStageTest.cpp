// The lane's composite output stage over the pass-through chain (no MPX
// settings): the weighting by the composite frame's analysis ratio, the
// composite gain, the emphasised and shaped second output, a composite frame
// whose length is no power of two, and a frame beyond the output buffers.
// Block probes keep the processed block (point 2) and the two outputs
// (point 3) of one block.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "FrameWorkTestSupport.h"
#include "chain/ProcessingChain.h"
#include "core/AssertLog.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FmCalibrationSettings.h"
#include "dsp/OutputEmphasisFilter.h"
#include "dsp/RateConverter.h"
#include "dsp/SpectrumShaper.h"
#include "engine/ProcessingThread.h"

using namespace velorin;
using namespace frametest;

template <>
struct velorin::ModuleStateAccess<RateConverter> {
    static auto& dftSpec(RateConverter& c) { return c.dftSpec; }
    static auto& dftLength(RateConverter& c) { return c.dftLength; }
};
using Converter = ModuleStateAccess<RateConverter>;

namespace {

constexpr int32_t kStride = kIoBlockStride;
constexpr float kMarker = 12345.0f;

struct Capture {
    int32_t wantedBlock = 3;
    int32_t block = 0;
    std::vector<float> chainBlock = std::vector<float>(2 * kProcessingBlockStride);
    std::vector<float> out1 = std::vector<float>(2 * kStride);
    std::vector<float> out2 = std::vector<float>(2 * kStride);
    std::vector<float> ratio;
    int32_t length = 0;
    const FkDftSpec32* dft[8] = {};
    int32_t dftLength = 0;
};
Capture capture;

void captureProbe(ProcessingThread* lane, int32_t point)
{
    if (point == 2) {
        if (capture.block == capture.wantedBlock)
            std::memcpy(capture.chainBlock.data(), lane->chainBlock,
                        capture.chainBlock.size() * sizeof(float));
        // Marks the second output: what the stage does not write keeps it.
        for (int32_t i = 0; i < 2 * kStride; ++i) lane->compositeOutput2[i] = kMarker;
        return;
    }
    if (point != 3) return;
    if (capture.block < 8) capture.dft[capture.block] = Converter::dftSpec(*lane->compositeConverter);
    capture.dftLength = Converter::dftLength(*lane->compositeConverter);
    if (capture.block++ != capture.wantedBlock) return;
    std::memcpy(capture.out1.data(), lane->compositeOutput1, capture.out1.size() * sizeof(float));
    std::memcpy(capture.out2.data(), lane->compositeOutput2, capture.out2.size() * sizeof(float));
    const AnalysisTableSpec& spec = *lane->compositeSpec;
    capture.length = spec.frameLength;
    capture.ratio.assign(spec.compactTables->analysisRatio,
                         spec.compactTables->analysisRatio + spec.frameLength);
}

// 3,675-sample decimated frames under 4,096-sample processing frames,
// composite factor 4: a composite frame of 14,700 samples.
BlockParameters decimatedGeometry(int32_t decimatedLength)
{
    BlockParameters p = unityGeometry();
    p.ioLength = p.decimatedLength = decimatedLength;
    p.ioOverlap = p.decimatedOverlap = decimatedLength / 2;
    p.processingRate = 44100.0f * 4096.0f / static_cast<float>(decimatedLength);
    p.compositeFactor = 4;
    p.compositeRate = 4.0f * p.decimatedRate;
    return p;
}

class CompositeOutputStage : public ::testing::Test {
protected:
    void build(const BlockParameters& params)
    {
        capture = Capture();
        path = std::make_unique<FramePath>(params, 0);
        ASSERT_TRUE(path->framework && path->chain);
        fw = path->framework;
        path->chain->snapshot.compositeClipperInMpx = 1;
        fw->switches.compositeGain = 1.0f;
        hop = params.ioLength - params.ioOverlap;
        ProcessingThread::blockProbe = captureProbe;
    }
    void TearDown() override
    {
        ProcessingThread::blockProbe = nullptr;
        path.reset();
    }
    void runBlocks(int32_t blocks) { path->run(static_cast<int64_t>(blocks) * hop, nullptr); }
    OutputEmphasisFilter* addEmphasis(float tauUs)
    {
        auto* filter = new OutputEmphasisFilter(true, &emphasisSettings);
        filter->setCustomTimeConstant(true);
        filter->setNonPhaseLinear(true);
        fw->outputEmphasis[0] = filter;
        fw->switches.emphasisTimeConstantUs[0] = tauUs;
        fw->switches.emphasis = true;
        return filter;
    }

    std::unique_ptr<FramePath> path;
    FrameWork* fw = nullptr;
    int32_t hop = 0;
    EmphasisSettings emphasisSettings;
};

}  // namespace

TEST_F(CompositeOutputStage, UnityFactorWeightsTheProcessedBlockAndLeavesTheSecondOutput)
{
    build(unityGeometry());
    runBlocks(6);
    ASSERT_EQ(capture.length, 4096);
    for (int c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < 4096; ++i) {
            ASSERT_EQ(capture.out1[c * kStride + i],
                      capture.chainBlock[c * kProcessingBlockStride + i] * capture.ratio[i])
                << c << " " << i;
            ASSERT_EQ(capture.out2[c * kStride + i], kMarker);
        }
    }
}

TEST_F(CompositeOutputStage, CompositeGainHalvesBothChannelsFirstAlsoForOneChannel)
{
    BlockParameters mono = unityGeometry();
    mono.channels = 1;
    build(mono);
    fw->switches.compositeGain = 0.5f;
    runBlocks(6);
    for (int32_t i = 0; i < 4096; ++i) {
        ASSERT_FLOAT_EQ(capture.out1[i], capture.chainBlock[i] * 0.5f * capture.ratio[i]) << i;
        // Channel 1 takes the half block before anything else; a mono block
        // weights channel 0 only.
        ASSERT_EQ(capture.out1[kStride + i], capture.chainBlock[kProcessingBlockStride + i] * 0.5f) << i;
    }
}

TEST_F(CompositeOutputStage, EmphasisedOrShapedSecondOutput)
{
    build(unityGeometry());
    addEmphasis(50.0f);
    runBlocks(6);
    // The emphasised frame, by the same filter on the processed block.
    EmphasisSettings settings;
    OutputEmphasisFilter reference(true, &settings);
    reference.setCustomTimeConstant(true);
    reference.setNonPhaseLinear(true);
    reference.setTimeConstantUs(50.0f);
    FftWorkMemory memory;
    ASSERT_TRUE(memory.allocate(true));
    {
        RateConverter converter(&memory);
        ASSERT_TRUE(converter.prepare(chainBlockSpec()));
        AnalysisTableSpec processing;
        processing.frameLength = 4096;
        AnalysisTableSpec frame;
        frame.frameLength = 4096;
        frame.fftOrder = 12;
        frame.sampleRate = 44100.0f;
        std::vector<float> source(2 * kStride), emphasised(2 * kStride);
        uint8_t toggle = 0;
        OutputEmphasisFilter::filterSubBlocks(converter, 2, &toggle, false, processing, frame,
                                              capture.chainBlock.data(), source.data(), emphasised.data(),
                                              &reference, nullptr);
        double worst = 0.0;
        double peak = 0.0;
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < 4096; ++i) {
                const double want = emphasised[c * kStride + i] * capture.ratio[i];
                worst = std::max(worst, std::fabs(capture.out2[c * kStride + i] - want));
                peak = std::max(peak, std::fabs(want));
            }
        }
        EXPECT_LT(worst, 1e-4 * peak);
    }
    memory.release();

    // With the calibration shaper (neutral gains and phases): the shaped
    // frame replaces the emphasised one, here the first output but for the
    // top bin, which the shaper clears.
    TearDown();
    build(unityGeometry());
    addEmphasis(50.0f);
    FmCalibrationSettings calibration;
    FftWorkMemory shaperMemory;
    ASSERT_TRUE(shaperMemory.allocate(false));
    fw->spectrumShaper = new SpectrumShaper(&calibration, shaperMemory);
    ASSERT_TRUE(fw->spectrumShaper->prepare(chainBlockSpec()));
    fw->switches.calibration = true;
    runBlocks(6);
    double worst = 0.0;
    double peak = 0.0;
    for (int c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < 4096; ++i) {
            worst = std::max(worst, static_cast<double>(std::fabs(capture.out2[c * kStride + i] -
                                                                  capture.out1[c * kStride + i])));
            peak = std::max(peak, static_cast<double>(std::fabs(capture.out1[c * kStride + i])));
        }
    }
    EXPECT_LT(worst, 5e-3 * peak);
    TearDown();
    shaperMemory.release();
}

TEST_F(CompositeOutputStage, FrameOfNoPowerOfTwoPreparesItsDftOnceAndSilencesTheUnwrittenEmphasis)
{
    build(decimatedGeometry(3675));
    addEmphasis(50.0f);
    capture.wantedBlock = 4;
    runBlocks(7);
    ASSERT_EQ(capture.length, 14700);
    EXPECT_EQ(capture.dftLength, 14700);
    ASSERT_NE(capture.dft[0], nullptr);
    for (int b = 1; b < 7; ++b) EXPECT_EQ(capture.dft[b], capture.dft[0]) << b;
    // s = L / C: the processed block at the composite frame's length, at the
    // processed block's level.
    double peakIn = 0.0;
    double peakOut = 0.0;
    for (int32_t i = 0; i < 4096; ++i)
        peakIn = std::max(peakIn, static_cast<double>(std::fabs(capture.chainBlock[i])));
    for (int32_t i = 0; i < 14700; ++i)
        peakOut = std::max(
            peakOut, static_cast<double>(std::fabs(capture.out1[i] / std::max(capture.ratio[i], 0.5f))));
    EXPECT_GT(peakOut, 0.5 * peakIn);
    EXPECT_LT(peakOut, 2.0 * peakIn);
    // Not encoded, no emphasis pass: the second output is silent, not an
    // earlier block's.
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 14700; ++i) ASSERT_EQ(capture.out2[c * kStride + i], 0.0f) << c << " " << i;
}

TEST_F(CompositeOutputStage, FrameBeyondTheOutputBuffersIsSkippedWithOneLogLine)
{
    const std::string before = readFile(kExceptionsLogName);
    build(decimatedGeometry(6272));  // L = 25,088
    runBlocks(5);
    ASSERT_EQ(capture.length, 25088);
    for (int c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < kStride; ++i) {
            ASSERT_EQ(capture.out1[c * kStride + i], 0.0f);
            ASSERT_EQ(capture.out2[c * kStride + i], 0.0f);
        }
    }
    const std::string after = readFile(kExceptionsLogName).substr(before.size());
    size_t lines = 0;
    for (size_t p = after.find("stage skipped"); p != std::string::npos;
         p = after.find("stage skipped", p + 1))
        ++lines;
    EXPECT_EQ(lines, 1u);
}

// The emphasised second output is read only by the displays' viewers: with
// none (quiet or console runs) the filters' passes are left out and the
// second output keeps what it held, while the first output and, with the
// calibration shaper, the shaped second output (its channels in the order
// the passes' toggle leaves) keep their bits.
TEST_F(CompositeOutputStage, WithoutViewersTheEmphasisPassesAreLeftOutAndTheRestStays)
{
    for (const bool shaped : {false, true}) {
        SCOPED_TRACE(shaped ? "shaped" : "emphasis only");
        std::vector<float> out1[2];
        std::vector<float> out2[2];
        FmCalibrationSettings calibration;
        for (const DisplayReaders readers : {DisplayReaders::Viewers, DisplayReaders::None}) {
            const int r = readers == DisplayReaders::Viewers ? 0 : 1;
            build(unityGeometry());
            fw->displayReaders = readers;
            addEmphasis(50.0f);
            FftWorkMemory shaperMemory;
            if (shaped) {
                ASSERT_TRUE(shaperMemory.allocate(false));
                fw->spectrumShaper = new SpectrumShaper(&calibration, shaperMemory);
                ASSERT_TRUE(fw->spectrumShaper->prepare(chainBlockSpec()));
                fw->switches.calibration = true;
            }
            runBlocks(6);
            out1[r] = capture.out1;
            out2[r] = capture.out2;
            TearDown();
            if (shaped) shaperMemory.release();
        }
        for (size_t j = 0; j < out1[0].size(); ++j)
            ASSERT_EQ(std::bit_cast<uint32_t>(out1[1][j]), std::bit_cast<uint32_t>(out1[0][j])) << j;
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < 4096; ++i) {
                const size_t j = static_cast<size_t>(c * kStride + i);
                ASSERT_NE(out2[0][j], kMarker) << j;
                if (shaped)
                    ASSERT_EQ(std::bit_cast<uint32_t>(out2[1][j]), std::bit_cast<uint32_t>(out2[0][j])) << j;
                else
                    ASSERT_EQ(out2[1][j], kMarker) << j;
            }
        }
    }
}
