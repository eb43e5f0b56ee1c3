#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DspTestSupport.h"
#include "FftProcessorState.h"
#include "dsp/FftProcessor.h"

namespace velorin {

namespace {

constexpr int kOrder = 11;
constexpr int kN = 2048;
constexpr float kRate = 44100.0f;
constexpr double kBeta = kN / 44100.0;  // bins per hertz

class BandLimitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureFftSpecs(); }
    void SetUp() override
    {
        ASSERT_TRUE(memory.allocate(true));
        p.reset(new FftProcessor(-12, 1, 2, nullptr, true));
        ASSERT_TRUE(p->prepare(BlockSpec{}));
        p->configure(kOrder, 0, 8);
        p->setSampleRate(kRate);
        p->attachWorkMemory(memory);
    }
    void TearDown() override { memory.release(); }

    // Gains that applyBandLimits gives bins 0 .. N/2 of an all-ones spectrum
    // (both channels; checks that they agree and that phases stay real).
    std::vector<double> spectrumGains()
    {
        AlignedFloats spectrum(4 * (kN / 2 + 2));
        spectrum.fill(1.0f);
        p->applyBandLimits(spectrum.get());
        std::vector<double> g(kN / 2 + 1);
        for (int k = 0; k <= kN / 2; ++k) {
            EXPECT_EQ(spectrum[4 * k], spectrum[4 * k + 1]);
            EXPECT_EQ(spectrum[4 * k], spectrum[4 * k + 2]);
            EXPECT_EQ(spectrum[4 * k], spectrum[4 * k + 3]);
            g[k] = spectrum[4 * k];
        }
        return g;
    }

    FftWorkMemory memory;
    std::unique_ptr<FftProcessor> p;
};

// Per-channel gains of a two-channel block filter, measured with a naive DFT
// of its impulse response (impulse 1 on channel 0, 2 on channel 1).
template <class Filter>
std::vector<double> interleavedGains(Filter filter)
{
    AlignedFloats block(2 * kN + 8);
    block[0] = 1.0f;
    block[1] = 2.0f;
    filter(block.get());
    const auto left = naiveDft(block.get(), kN, 2, 0);
    const auto right = naiveDft(block.get(), kN, 2, 1);
    std::vector<double> g(kN / 2 + 1);
    for (int k = 0; k <= kN / 2; ++k) {
        EXPECT_NEAR(left[k].imag(), 0.0, 1e-4) << "bin " << k;  // zero-phase
        EXPECT_NEAR(right[k].real(), 2.0 * left[k].real(), 1e-4) << "bin " << k;
        g[k] = left[k].real();
    }
    return g;
}

// Tones at bins 3, 100, 921, 925 and 1,000 on both channels: no energy at
// Nyquist, so the pair and interleaved paths agree and the split adds up.
void fillTones(float* x)
{
    const int bins[] = {3, 100, 921, 925, 1000};
    for (int i = 0; i < kN; ++i) {
        double l = 0.0, r = 0.0;
        for (int b = 0; b < 5; ++b) {
            l += 1000.0 * cos(2.0 * M_PI * bins[b] * i / kN + 0.3 * b);
            r += 700.0 * sin(2.0 * M_PI * bins[b] * i / kN + 0.7 * b);
        }
        x[2 * i] = static_cast<float>(l);
        x[2 * i + 1] = static_cast<float>(r);
    }
}

// The default record: ramp from bin 918 down by 0.1 per bin, cleared from
// the edge at bin 928 (928.8) on, Nyquist untouched.
std::vector<double> defaultGains()
{
    std::vector<double> g(kN / 2 + 1, 1.0);
    for (int k = 918; k < 928; ++k) g[k] = 1.0 - 0.1 * (k - 918);
    for (int k = 928; k < kN / 2; ++k) g[k] = 0.0;
    return g;
}

void expectGains(const std::vector<double>& actual, const std::vector<double>& expected, int last, double tol)
{
    for (int k = 0; k <= last; ++k) ASSERT_NEAR(actual[k], expected[k], tol) << "bin " << k;
}

TEST_F(BandLimitsTest, DefaultLowPassRamp)
{
    const auto g = spectrumGains();
    expectGains(g, defaultGains(), kN / 2, 1e-5);
}

struct HighPassCase {
    double x;  // edge in bins
    int edgeBin;
    double edgeGain;
};

void PrintTo(const HighPassCase& c, std::ostream* os)
{
    *os << "edge at " << c.x << " bins";
}

class HighPassEdge : public BandLimitsTest, public ::testing::WithParamInterface<HighPassCase> {};

TEST_P(HighPassEdge, TaperBelowTheEdge)
{
    const HighPassCase c = GetParam();
    p->bandLimits()->highPassOn = true;
    p->bandLimits()->highPassHz = static_cast<float>(c.x / kBeta);
    const auto g = spectrumGains();
    double expected = c.edgeGain;
    for (int k = c.edgeBin; k >= 0; --k) {
        EXPECT_NEAR(g[k], expected, 1e-5) << "bin " << k;
        expected *= 0.1;  // 102.4 / 1,024
    }
    EXPECT_EQ(g[c.edgeBin + 1], 1.0);
}

INSTANTIATE_TEST_SUITE_P(Edges, HighPassEdge,
                         ::testing::Values(HighPassCase{30.0 * kBeta, 1, 2.0 - 30.0 * kBeta},  // 1.393: 0.607
                                           HighPassCase{1.8, 2, 0.8}, HighPassCase{1.85, 2, 0.75},
                                           HighPassCase{5.2, 5, 0.7}, HighPassCase{5.5, 5, 0.5}),
                         [](const auto& info) {
                             return "edge" + std::to_string(static_cast<int>(info.param.x * 1000.0 + 0.5));
                         });

TEST_F(BandLimitsTest, HighPassTaperRatioAtShortOverlap)
{
    p->setOverlapShift(3);
    p->configure(kOrder, 0, 8);
    ASSERT_EQ(p->overlapLength(), 128);
    p->bandLimits()->highPassOn = true;
    p->bandLimits()->highPassHz = static_cast<float>(3.4 / kBeta);
    const auto g = spectrumGains();
    EXPECT_NEAR(g[3], 0.6, 1e-5);
    EXPECT_NEAR(g[2], 0.3, 1e-5);
    EXPECT_NEAR(g[1], 0.15, 1e-5);
    EXPECT_NEAR(g[0], 0.075, 1e-5);
}

TEST_F(BandLimitsTest, ExactHighPassMovesTheEdgeDown)
{
    p->bandLimits()->highPassOn = true;
    p->bandLimits()->highPassExact = true;
    p->bandLimits()->highPassBinOffset = 2;
    p->bandLimits()->highPassHz = static_cast<float>(6.9 / kBeta);  // k 6, raw gain 0.1
    const auto g = spectrumGains();
    EXPECT_EQ(g[5], 1.0);
    EXPECT_NEAR(g[4], 0.1, 1e-4);
    EXPECT_NEAR(g[3], 0.01, 1e-5);
}

TEST_F(BandLimitsTest, BrickWallAndExplicitRampStart)
{
    p->bandLimits()->lowPassBrickWall = true;
    p->bandLimits()->lowPassHz = static_cast<float>(500.5 / kBeta);
    auto g = spectrumGains();
    for (int k = 0; k < 500; ++k) ASSERT_EQ(g[k], 1.0) << k;
    for (int k = 500; k < kN / 2; ++k) ASSERT_EQ(g[k], 0.0) << k;
    EXPECT_EQ(g[kN / 2], 1.0);

    p->bandLimits()->lowPassBrickWall = false;
    p->bandLimits()->lowPassHz = 250.0f;           // bin 11.6
    p->bandLimits()->lowPassRampStartHz = 150.0f;  // bin 6.97
    g = spectrumGains();
    const double step = 1.0 / (5 + 0.00001);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(g[k], 1.0);
    for (int k = 6; k < 11; ++k) EXPECT_NEAR(g[k], 1.0 - step * (k - 6), 1e-5) << k;
    EXPECT_EQ(g[11], 0.0);
}

// A ramp that starts below DC: bin 0 gets the ramp's gain there and the
// removed channel means are scaled by it too.
TEST_F(BandLimitsTest, RampBelowDcScalesTheMeans)
{
    p->bandLimits()->lowPassHz = 100.0f;  // bin 4.64, automatic start 4.64 - 10 = -5.36
    p->stream().setMeans(90.0f, -9.0f);
    const auto g = spectrumGains();
    const double step = 1.0 / (9 + 0.00001);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(g[k], 1.0 - step * (k + 5), 1e-5) << k;
    EXPECT_EQ(g[4], 0.0);
    EXPECT_NEAR(p->stream().meanLeft(), 90.0 * (1.0 - 5 * step), 1e-3);
    EXPECT_NEAR(p->stream().meanRight(), -9.0 * (1.0 - 5 * step), 1e-4);
}

// The interleaved filters give both channels the gains of the spectrum rule
// (with the high-pass edge limited to N instead of N/2).
TEST_F(BandLimitsTest, InterleavedFiltersAgainstNaiveDft)
{
    p->bandLimits()->highPassOn = true;
    p->bandLimits()->highPassHz = 30.0f;
    std::vector<double> expected = defaultGains();
    expected[1] = 2.0 - 30.0 * kBeta;
    expected[0] = expected[1] * 0.1;
    expected[kN / 2] = 0.0;  // the interleaved filters clear the Nyquist bin
    const auto inPlace = interleavedGains([&](float* b) { p->bandLimitInPlace(b); });
    expectGains(inPlace, expected, kN / 2, 1e-4);

    AlignedFloats copy(2 * kN + 8);
    const auto copied = interleavedGains([&](float* b) {
        p->bandLimitCopy(b, copy.get());
        memcpy(b, copy.get(), sizeof(float) * 2 * kN);
    });
    expectGains(copied, expected, kN / 2, 1e-4);

    // The low-pass complement: what the ramp removes, no high-pass.
    std::vector<double> complement(kN / 2 + 1);
    const auto plain = defaultGains();
    for (int k = 0; k < kN / 2; ++k) complement[k] = 1.0 - plain[k];
    complement[kN / 2] = 0.0;
    const auto low = interleavedGains([&](float* b) { p->lowPassInPlace(b); });
    expectGains(low, complement, kN / 2, 1e-4);
}

TEST_F(BandLimitsTest, PairFilterModes)
{
    AlignedFloats samples(2 * kN + 8), output(2 * kN + 8), removed(2 * kN + 8), spectrum(4 * kN + 16);
    fillTones(samples.get());
    AlignedFloats reference(2 * kN + 8);
    p->bandLimitCopy(samples.get(), reference.get());

    // Mode 3 without high-pass: output untouched, removed = the part above the ramp.
    output.fill(7.0f);
    p->bandLimitPair(memory, output.get(), spectrum.get(), samples.get(), removed.get(), kN, 3);
    EXPECT_EQ(FftState::filteredOutput(*p), output.get());
    for (int i = 0; i < 2 * kN; ++i) {
        ASSERT_EQ(output[i], 7.0f) << i;
        ASSERT_NEAR(removed[i] + reference[i], samples[i], 0.05) << i;
    }

    // Mode 3 with the high-pass: output = band-limited, removed = samples - output.
    p->bandLimits()->highPassOn = true;
    p->bandLimitCopy(samples.get(), reference.get());
    p->bandLimitPair(memory, output.get(), spectrum.get(), samples.get(), removed.get(), 100, 3);
    for (int i = 0; i < 2 * kN; ++i) ASSERT_NEAR(output[i], reference[i], 0.05) << i;
    for (int i = 0; i < 200; ++i) ASSERT_EQ(removed[i], samples[i] - output[i]) << i;

    // Mode 2: removed = band-limited copy. Other modes: output = band-limited.
    removed.fill(0.0f);
    p->bandLimitPair(memory, output.get(), spectrum.get(), samples.get(), removed.get(), kN, 2);
    for (int i = 0; i < 2 * kN; ++i) ASSERT_NEAR(removed[i], reference[i], 0.05) << i;
    output.fill(0.0f);
    p->bandLimitPair(memory, output.get(), spectrum.get(), samples.get(), removed.get(), kN, 0);
    for (int i = 0; i < 2 * kN; ++i) ASSERT_NEAR(output[i], reference[i], 0.05) << i;
}

TEST_F(BandLimitsTest, PairFilterKeepingTheSpectrum)
{
    AlignedFloats samples(2 * kN + 8), original(2 * kN), output(2 * kN + 8), removed(2 * kN + 8),
        destination(2 * kN), spectrum(4 * kN + 16), reference(2 * kN + 8), unfiltered(4 * kN + 16);
    fillTones(samples.get());
    memcpy(original.get(), samples.get(), sizeof(float) * 2 * kN);
    p->bandLimitCopy(samples.get(), reference.get());
    FftProcessor::forwardPair(p.get(), unfiltered.get(), kOrder, samples.get());

    const int pairs = 300;
    p->bandLimitPairKeepSpectrum(memory, output.get(), spectrum.get(), samples.get(), destination.get(),
                                 removed.get(), pairs);
    for (int i = 0; i < 2 * kN; ++i) ASSERT_NEAR(output[i], reference[i], 0.05) << i;
    for (int i = 0; i < 2 * pairs; ++i) {
        ASSERT_EQ(destination[i], output[i]);
        ASSERT_EQ(removed[i], original[i] - output[i]);
        ASSERT_EQ(samples[i], unfiltered[i]);  // the start of the unfiltered spectrum
    }
    ASSERT_EQ(samples[2 * pairs], original[2 * pairs]);
    for (int k = 0; k < kN / 2; ++k) ASSERT_EQ(p->keptSpectrum()[4 * k], unfiltered[4 * k]);
}

TEST_F(BandLimitsTest, SubBlocksAlternateAndFilterEachBlock)
{
    const int count = 3;
    AlignedFloats blocks(4224 * count);
    std::vector<std::vector<double>> expected(count);
    p->bandLimits()->lowPassHz = 5000.0f;
    p->bandLimits()->lowPassRampStartHz = 4000.0f;
    p->bandLimits()->highPassOn = true;
    // x = 4.55 bins: centred x' = 4.05, k 4, g = 0.05 * (0.1 - 1) = -0.045 > -0.1 -> 1.
    p->bandLimits()->highPassHz = static_cast<float>(4.55 / kBeta);

    // Expected gains: taper 1, 0.1, 0.01, ... below bin 4; ramp bins 185 .. 231.
    std::vector<double> g(kN / 2 + 1, 1.0);
    for (int k = 4; k >= 0; --k) g[k] = std::pow(0.1, 4 - k);
    const int s = static_cast<int>(4000.0f * static_cast<float>(kBeta));
    const int e = static_cast<int>(5000.0f * static_cast<float>(kBeta));
    for (int k = s; k < e; ++k) g[k] = 1.0 - (k - s) / ((e - s) + 0.00001);
    for (int k = e; k <= kN / 2; ++k) g[k] = 0.0;

    uint8_t toggle = 0;
    for (int call = 0; call < 2; ++call) {
        memset(blocks.get(), 0, sizeof(float) * blocks.size());
        for (int b = 0; b < count; ++b) blocks[4224 * b] = static_cast<float>(b + 1);  // impulses of 1, 2, 3
        p->filterSubBlocks(memory, blocks.get(), count, &toggle);
        EXPECT_EQ(toggle, call == 0 ? 1 : 0);
        for (int b = 0; b < count; ++b) {
            const auto bins = naiveDft(blocks.get() + 4224 * b, kN);
            for (int k = 0; k <= kN / 2; ++k) {
                ASSERT_NEAR(bins[k].real(), (b + 1) * g[k], 1e-4) << "block " << b << " bin " << k;
                ASSERT_NEAR(bins[k].imag(), 0.0, 1e-4);
            }
            EXPECT_EQ(blocks[4224 * b + kN], 0.0f);  // the margin after the block is left alone
        }
    }
}

TEST_F(BandLimitsTest, CentredHighPassEdgeGain)
{
    // x = 100 Hz = 4.64 bins: x' = 4.14, g = 0.14 * (0.1 - 1) = -0.13 -> 0.97.
    {
        p->bandLimits()->highPassOn = true;
        p->bandLimits()->highPassHz = 100.0f;
        AlignedFloats block(4224);
        block[0] = 1.0f;
        uint8_t toggle = 0;
        p->filterSubBlocks(memory, block.get(), 1, &toggle);
        const auto bins = naiveDft(block.get(), kN);
        const double x = 100.0 * kBeta - 0.5;
        const double g = (x - 4.0) * (0.1 - 1.0) + 1.1;
        EXPECT_NEAR(bins[4].real(), g, 1e-4);
        EXPECT_NEAR(bins[3].real(), g * 0.1, 1e-4);
        EXPECT_NEAR(bins[5].real(), 1.0, 1e-4);
    }
    // x = 0.5 + 3.5 = 4.0 bins: x' = 3.5, k 3, g = 0.5 * (0.1 - 1) = -0.45 -> 0.65.
    p->bandLimits()->highPassOn = true;
    p->bandLimits()->highPassHz = static_cast<float>(4.0 / kBeta);
    p->bandLimits()->lowPassHz = kRate;
    p->bandLimits()->lowPassRampStartHz = kRate;
    AlignedFloats block(4224);
    block[0] = 1.0f;
    uint8_t toggle = 0;
    p->filterSubBlocks(memory, block.get(), 1, &toggle);
    const auto bins = naiveDft(block.get(), kN);
    EXPECT_NEAR(bins[3].real(), 0.65, 1e-4);
    EXPECT_NEAR(bins[2].real(), 0.065, 1e-4);
    EXPECT_NEAR(bins[4].real(), 1.0, 1e-4);
    EXPECT_NEAR(bins[kN / 2].real(), 0.0, 1e-4);  // the sub-block filter clears Nyquist
}

// Upsampling a tone from order 11 to order 13: the same tone at a quarter of
// the amplitude; the padding is cleared once, then only values 1,023 and 1,024.
TEST_F(BandLimitsTest, AnalyzeBlockResamples)
{
    AlignedFloats source(kN), destination(4 * kN + 8);
    for (int i = 0; i < kN; ++i) source[i] = static_cast<float>(1000.0 * sin(2.0 * M_PI * 10.0 * i / kN));
    source[0] += 500.0f;  // energy in every bin, the top ones included
    p->analyzeBlock(memory, source.get(), 11, destination.get(), 13);
    EXPECT_EQ(FftState::resampleCache(*p)[0], 1023);
    EXPECT_EQ(FftState::resampleCache(*p)[1], 4096);
    float* buffer = FftState::channelBuffers(*p)[0];
    for (int k = 1023; k <= 4096; ++k) ASSERT_EQ(buffer[2 * k], 0.0f) << k;

    // Plant values: the next call with the same orders clears only 1,023 and 1,024.
    buffer[2 * 1024] = 99.0f;
    buffer[2 * 3000] = 99.0f;
    p->analyzeBlock(memory, source.get(), 11, destination.get(), 13);
    EXPECT_EQ(buffer[2 * 1024], 0.0f);
    EXPECT_EQ(buffer[2 * 3000], 99.0f);
    // Other orders clear the whole range again.
    p->analyzeBlock(memory, source.get(), 11, destination.get(), 12);
    EXPECT_EQ(buffer[2 * 2048], 0.0f);
    p->analyzeBlock(memory, source.get(), 11, destination.get(), 13);
    EXPECT_EQ(buffer[2 * 3000], 0.0f);

    // A pure tone: exactly the tone at a quarter of its amplitude.
    source[0] -= 500.0f;
    p->analyzeBlock(memory, source.get(), 11, destination.get(), 13);
    for (int j = 0; j < 4 * kN; ++j)
        ASSERT_NEAR(destination[j], 250.0 * sin(2.0 * M_PI * 10.0 * j / (4.0 * kN)), 0.01) << j;
}

// The limited resampler clears from the cut-off plus 12 bins up, on every
// call: also when the sizes repeat.
TEST_F(BandLimitsTest, AnalyzeBlockLimitedCutsOffOnEveryCall)
{
    AlignedFloats source(kN), destination(4 * kN + 8);
    for (int i = 0; i < kN; ++i)
        source[i] = static_cast<float>(1000.0 * sin(2.0 * M_PI * 100.0 * i / kN) +
                                       1000.0 * sin(2.0 * M_PI * 300.0 * i / kN));
    for (int call = 0; call < 3; ++call) {
        p->analyzeBlockLimited(memory, source.get(), 11, destination.get(), 13, 1.0f, 10.0f);
        EXPECT_EQ(FftState::limitedCache(*p)[0], 204 + 12);
        EXPECT_EQ(FftState::limitedCache(*p)[1], 4096);
        for (int j = 0; j < 4 * kN; ++j)
            ASSERT_NEAR(destination[j], 250.0 * sin(2.0 * M_PI * 100.0 * j / (4.0 * kN)), 0.02)
                << "call " << call << " sample " << j;
    }
}

TEST_F(BandLimitsTest, ResamplersWithoutTheirBufferWriteNothing)
{
    std::unique_ptr<FftProcessor> bare(new FftProcessor(0, 0, 0, nullptr, false));
    ASSERT_TRUE(bare->prepare(BlockSpec{}));
    AlignedFloats source(kN), destination(4 * kN);
    source.fill(1.0f);
    destination.fill(5.0f);
    bare->analyzeBlock(memory, source.get(), 11, destination.get(), 13);
    bare->analyzeBlockLimited(memory, source.get(), 11, destination.get(), 13, 1.0f, 10.0f);
    for (size_t i = 0; i < destination.size(); ++i) ASSERT_EQ(destination[i], 5.0f);
}

TEST_F(BandLimitsTest, GivenRecordIsUsedAndNotOwned)
{
    BandLimits limits;
    limits.lowPassHz = 1000.0f;
    {
        std::unique_ptr<FftProcessor> q(new FftProcessor(0, 0, 0, &limits, false));
        ASSERT_TRUE(q->prepare(BlockSpec{}));
        EXPECT_EQ(q->bandLimits(), &limits);
        EXPECT_FALSE(q->ownsBandLimits());
    }
    EXPECT_EQ(limits.lowPassHz, 1000.0f);
    EXPECT_EQ(limits.secondLowPassHz, 16400.0f);
    EXPECT_TRUE(limits.secondLowPassOn);
    EXPECT_EQ(limits.thirdLowPassHz, 4500.0f);
    EXPECT_TRUE(limits.thirdLowPassOn);
    EXPECT_TRUE(limits.highPassCentred);
    EXPECT_EQ(limits.highPassBinOffset, 1);
}

}  // namespace

}  // namespace velorin
