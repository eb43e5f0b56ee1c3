// The composite output's emphasis passes: the RC pre-emphasis gain at the
// composite rate, and which buffers and channel orders the passes use.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DspTestSupport.h"
#include "dsp/AnalysisTables.h"
#include "dsp/OutputEmphasisFilter.h"
#include "dsp/RateConverter.h"

namespace velorin {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr int32_t kOrder = 14;
constexpr int32_t kLength = 1 << kOrder;
constexpr float kRate = 192000.0f;

// Amplitude of one frequency over x[from .. from + count).
double amplitudeAt(const float* x, int32_t from, int32_t count, double hz)
{
    double s = 0.0;
    double c = 0.0;
    for (int32_t i = from; i < from + count; ++i) {
        const double a = kTwoPi * hz * i / kRate;
        s += x[i] * std::sin(a);
        c += x[i] * std::cos(a);
    }
    return 2.0 * std::hypot(s, c) / count;
}

class OutputEmphasis : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        memory.release();  // the tests set up afresh more than once
        ASSERT_TRUE(memory.allocate(true));
        converter = std::make_unique<RateConverter>(&memory);
        ASSERT_TRUE(converter->prepare(chainBlockSpec()));
        processing.frameLength = 4096;
        frame.frameLength = kLength;
        frame.fftOrder = kOrder;
        frame.sampleRate = kRate;
        for (OutputEmphasisFilter* f : {&first, &second}) {
            f->setCustomTimeConstant(true);
            f->setNonPhaseLinear(true);
            f->setTimeConstantUs(0.0f);
        }
        // Hann-windowed tones: 10 kHz on channel 0, 3 kHz on channel 1.
        for (int32_t i = 0; i < kLength; ++i) {
            const float w = static_cast<float>(0.5 - 0.5 * std::cos(kTwoPi * i / kLength));
            source[i] = w * 1000.0f * static_cast<float>(std::sin(kTwoPi * 10000.0 * i / kRate));
            source[kIoBlockStride + i] = w * 1000.0f *
                                         static_cast<float>(std::sin(kTwoPi * 3000.0 * i / kRate));
        }
        destination.fill(3.0f);
    }
    void TearDown() override
    {
        converter.reset();
        memory.release();
    }

    void run(int32_t channels, uint8_t* toggle, bool inPlace)
    {
        OutputEmphasisFilter::filterSubBlocks(*converter, channels, toggle, inPlace, processing, frame,
                                              chainBlock.get(), source.get(), destination.get(), &first,
                                              &second);
    }
    double gainDb(int32_t channel, double hz)
    {
        const int32_t from = kLength / 4;
        const double out = amplitudeAt(destination.get() + channel * kIoBlockStride, from, kLength / 2, hz);
        const double in = amplitudeAt(source.get() + channel * kIoBlockStride, from, kLength / 2, hz);
        return 20.0 * std::log10(out / in);
    }

    FftWorkMemory memory;
    std::unique_ptr<RateConverter> converter;
    AnalysisTableSpec processing;
    AnalysisTableSpec frame;
    EmphasisSettings settingsA;
    EmphasisSettings settingsB;
    OutputEmphasisFilter first{true, &settingsA};
    OutputEmphasisFilter second{true, &settingsB};
    AlignedFloats chainBlock{2 * kProcessingBlockStride};
    AlignedFloats source{2 * kIoBlockStride};
    AlignedFloats destination{2 * kIoBlockStride};
};

}  // namespace

TEST_F(OutputEmphasis, PreEmphasisGainAtTenKilohertz)
{
    struct Case {
        float tauUs;
        double db;  // 20 log10 sqrt(1 + (2 pi f tau)^2)
    };
    for (const Case& c : {Case{50.0f, 10.36}, Case{75.0f, 13.66}}) {
        SCOPED_TRACE(c.tauUs);
        first.setTimeConstantUs(c.tauUs);
        uint8_t toggle = 0;
        run(2, &toggle, true);
        EXPECT_NEAR(gainDb(0, 10000.0), c.db, 0.1);
        const double x = kTwoPi * 3000.0 * c.tauUs * 1e-6;
        EXPECT_NEAR(gainDb(1, 3000.0), 10.0 * std::log10(1.0 + x * x), 0.1);
        EXPECT_TRUE(first.rcActive());
    }
}

TEST_F(OutputEmphasis, PassesBuffersAndChannelOrders)
{
    // Both off, block in place: nothing happens.
    uint8_t toggle = 0;
    run(2, &toggle, true);
    EXPECT_EQ(toggle, 0);
    EXPECT_EQ(destination[100], 3.0f);

    // Both off, block not in place: only the copy (and its toggle).
    for (int32_t i = 0; i < 4096; ++i) chainBlock[i] = chainBlock[kProcessingBlockStride + i] = 2.0f;
    run(2, &toggle, false);
    EXPECT_EQ(toggle, 1);
    EXPECT_EQ(source[10], 2.0f);
    EXPECT_EQ(source[kIoBlockStride + 4095], 2.0f);
    EXPECT_EQ(destination[100], 3.0f);

    // Copy, filter 1 and filter 2 with the toggle clear: it ends set.
    SetUp();
    first.setTimeConstantUs(50.0f);
    second.setTimeConstantUs(75.0f);
    toggle = 0;
    run(2, &toggle, false);
    EXPECT_EQ(toggle, 1);

    // Both on, in place: filter 2 works on filter 1's result.
    SetUp();
    first.setTimeConstantUs(50.0f);
    second.setTimeConstantUs(25.0f);
    toggle = 0;
    run(2, &toggle, true);
    EXPECT_EQ(toggle, 0);
    const double x1 = kTwoPi * 10000.0 * 50e-6;
    const double x2 = kTwoPi * 10000.0 * 25e-6;
    EXPECT_NEAR(gainDb(0, 10000.0), 10.0 * std::log10((1.0 + x1 * x1) * (1.0 + x2 * x2)), 0.15);

    // Only filter 2: one pass from the source.
    SetUp();
    second.setTimeConstantUs(75.0f);
    toggle = 1;
    run(2, &toggle, true);
    EXPECT_EQ(toggle, 0);
    EXPECT_NEAR(gainDb(0, 10000.0), 13.66, 0.1);

    // One channel: channel 1 of the destination stays as it was.
    SetUp();
    first.setTimeConstantUs(50.0f);
    toggle = 0;
    run(1, &toggle, true);
    EXPECT_EQ(destination[kIoBlockStride + 100], 3.0f);
    EXPECT_NEAR(gainDb(0, 10000.0), 10.36, 0.1);
}

}  // namespace velorin
