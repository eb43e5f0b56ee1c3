#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BlockStreamState.h"
#include "DspTestSupport.h"
#include "FftProcessorState.h"
#include "core/CpuFeatures.h"
#include "dsp/FftProcessor.h"

namespace velorin {

namespace {

class FftProcessorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureFftSpecs(); }
    void SetUp() override
    {
        savedSse = useSse;
        ASSERT_TRUE(memory.allocate(true));
    }
    void TearDown() override
    {
        memory.release();
        useSse = savedSse;
    }
    FftWorkMemory memory;
    bool savedSse = false;
};

// The pair transforms against a naive DFT of each channel, with both layout
// variants, and back to the input.
TEST_F(FftProcessorTest, PairTransformsMatchNaiveDftAndRoundTrip)
{
    const int order = 8, n = 1 << order;
    AlignedFloats source(2 * n), spectrum(2 * n + 8), back(2 * n);
    fillNoise(source.get(), 2 * n, 1000.0f, 11);
    const auto left = naiveDft(source.get(), n, 2, 0);
    const auto right = naiveDft(source.get(), n, 2, 1);
    for (bool sse : {false, true}) {
        useSse = sse;
        DspModule module;
        module.attachWorkMemory(memory);
        FftProcessor::forwardPair(&module, spectrum.get(), order, source.get());
        for (int k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(spectrum[4 * k], left[k].real(), 0.05) << k;
            EXPECT_NEAR(spectrum[4 * k + 1], left[k].imag(), 0.05) << k;
            EXPECT_NEAR(spectrum[4 * k + 2], right[k].real(), 0.05) << k;
            EXPECT_NEAR(spectrum[4 * k + 3], right[k].imag(), 0.05) << k;
        }
        FftProcessor::inversePair(&module, spectrum.get(), order, back.get());
        for (int i = 0; i < 2 * n; ++i) ASSERT_NEAR(back[i], source[i], 1e-3) << i;
    }
}

std::unique_ptr<FftProcessor> newProcessor(int32_t order, int32_t limited = 0, int32_t types = 0,
                                           bool keep = false)
{
    std::unique_ptr<FftProcessor> p(new FftProcessor(order, limited, types, nullptr, keep));
    EXPECT_TRUE(p->prepare(BlockSpec{}));
    return p;
}

// Band limits that change no bin: the low-pass edge and its ramp at the
// sample rate, far above the Nyquist bin.
void passEverything(FftProcessor& p)
{
    p.bandLimits()->lowPassHz = p.sampleRate();
    p.bandLimits()->lowPassRampStartHz = p.sampleRate();
    p.bandLimits()->highPassOn = false;
}

TEST_F(FftProcessorTest, ConstructedAndConfiguredToOrder11)
{
    auto p = newProcessor(14);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.get()) % 64, 0u);
    EXPECT_TRUE(p->ownsBandLimits());
    ASSERT_NE(p->bandLimits(), nullptr);
    EXPECT_EQ(p->bandLimits()->lowPassHz, 20000.0f);
    EXPECT_EQ(FftState::resampleCache(*p)[0], 0);
    EXPECT_EQ(FftState::limitedCache(*p)[1], 0);
    EXPECT_EQ(FftState::blockExtra(*p), 0);  // reset after the constructor's configure
    p->configure(11, 0, 8);
    EXPECT_EQ(p->fftSize(), 2048);
    EXPECT_EQ(p->overlapLength(), 1024);
    EXPECT_EQ(p->stream().hopLength(), 2048);
    EXPECT_EQ(p->stream().latency(), 0);
    EXPECT_EQ(p->stream().blockLength(), 4096);
    EXPECT_EQ(p->stream().outputRingSize(), 2050);
    EXPECT_EQ(p->stream().outputReadPosition(), 2049);
    EXPECT_EQ(FftState::blockExtra(*p), 8);
    const float* w = p->stream().fadeWindow();
    for (int i = 0; i <= 102; ++i) ASSERT_EQ(w[i], 0.0f) << i;
    EXPECT_GT(w[103], 0.0f);
    EXPECT_LT(w[921], 1.0f);
    for (int i = 922; i < 1024; ++i) ASSERT_EQ(w[i], 1.0f) << i;
    // The raised cosine halfway up.
    EXPECT_NEAR(w[512], 0.5 * (1.0 - cos(M_PI * (512 - 102.4) / 819.2)), 1e-6);

    p->stream().setFadeMode(true);
    p->buildFadeWindow();
    for (int i = 0; i <= 256; ++i) ASSERT_EQ(w[i], 0.0f) << i;
    EXPECT_GT(w[257], 0.0f);
    EXPECT_LT(w[767], 1.0f);
    for (int i = 768; i < 1024; ++i) ASSERT_EQ(w[i], 1.0f) << i;

    p->reset();
    EXPECT_EQ(FftState::blockExtra(*p), 0);
    EXPECT_EQ(FftState::blockCount(*p), 0);
    EXPECT_EQ(p->fftSize(), 2048);
}

TEST_F(FftProcessorTest, BlockModeAndLowLatencySizes)
{
    auto p = newProcessor(14);
    p->configure(11, 4, 8);
    EXPECT_EQ(FftState::blockAdvance(*p), 256);
    EXPECT_EQ(p->stream().hopLength(), 512);
    EXPECT_EQ(p->stream().latency(), 512);
    EXPECT_EQ(p->stream().blockLength(), 2 * (8 + 512));
    EXPECT_EQ(p->stream().outputRingSize(), 514);
    EXPECT_EQ(p->stream().outputReadPosition(), 513);
    FftState::lowLatency(*p) = true;
    p->configure(11, 0, 8);
    EXPECT_EQ(p->stream().blockLength(), 4096 - 64);
    EXPECT_EQ(p->stream().outputRingSize(), 2048);
    EXPECT_EQ(p->stream().outputReadPosition(), 0);
}

TEST_F(FftProcessorTest, BufferSetsByConstructionOrder)
{
    auto none = newProcessor(0);
    EXPECT_EQ(FftState::spectrum(*none), nullptr);
    EXPECT_EQ(none->stream().fadeWindow(), nullptr);
    EXPECT_EQ(none->stream().inputBlock(), nullptr);
    none->configure(12, 0, 8);  // no fade window to build
    EXPECT_EQ(none->overlapLength(), 2048);

    auto channels = newProcessor(-14, 1, 2);
    EXPECT_EQ(FftState::spectrum(*channels), nullptr);
    EXPECT_NE(FftState::channelBuffers(*channels)[0], nullptr);
    EXPECT_NE(FftState::channelBuffers(*channels)[1], nullptr);
    EXPECT_EQ(FftState::channelBuffers(*channels)[2], nullptr);
    EXPECT_NE(FftState::channelBuffers(*channels)[3], nullptr);  // the limited-analysis buffer
    EXPECT_EQ(FftState::previousTail(*channels), nullptr);

    // A small streaming object still holds the order-11 configuration that
    // the constructor sets up (fade window of 1,024 entries).
    auto small = newProcessor(9);
    EXPECT_EQ(small->overlapLength(), 1024);
    EXPECT_EQ(small->stream().fadeWindow()[1023], 1.0f);
    small->configure(9, 0, 8);
    EXPECT_EQ(small->overlapLength(), 256);

    auto full = newProcessor(12, 1, 4, true);
    EXPECT_NE(FftState::spectrum(*full), nullptr);
    EXPECT_NE(FftState::previousTail(*full), nullptr);
    EXPECT_NE(FftState::blockTail(*full), nullptr);
    EXPECT_NE(full->keptSpectrum(), nullptr);
    for (float* b : FftState::channelBuffers(*full)) EXPECT_NE(b, nullptr);

    // The construction only records the sizes: prepare makes the buffers,
    // once (a second call keeps them).
    std::unique_ptr<FftProcessor> later(new FftProcessor(12, 1, 4, nullptr, true));
    EXPECT_EQ(FftState::spectrum(*later), nullptr);
    EXPECT_EQ(later->stream().fadeWindow(), nullptr);
    EXPECT_EQ(later->keptSpectrum(), nullptr);
    for (float* b : FftState::channelBuffers(*later)) EXPECT_EQ(b, nullptr);
    ASSERT_TRUE(later->prepare(BlockSpec{}));
    float* const made = FftState::spectrum(*later);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(later->stream().fadeWindow()[1023], 1.0f);
    EXPECT_TRUE(later->prepare(BlockSpec{}));
    EXPECT_EQ(FftState::spectrum(*later), made);
}

// An all-ones frame without means through the output step: the first output
// pairs show the edge taper, 87 pairs, or 256 with the alternative fade shape.
TEST_F(FftProcessorTest, OutputEdgeTaper)
{
    for (bool fade : {false, true}) {
        auto p = newProcessor(12);
        p->configure(11, 0, 8);
        p->stream().setFadeMode(fade);
        p->attachWorkMemory(memory);
        AlignedFloats spectrum(4 * 2048);
        spectrum[0] = 2048.0f;  // DC of both channels
        spectrum[2] = 2048.0f;
        AlignedFloats tail(2 * 1024);
        FftProcessor::overlapAddOutput(p.get(), p->stream(), spectrum.get(), tail.get(), 0);
        const int m = fade ? 256 : 87;
        EXPECT_EQ(p->stream().outputWritePosition(), 2048);
        for (int i = 0; i < 1024; ++i) {
            const float expected = i < m ? static_cast<float>(i + 1) / m : 1.0f;
            ASSERT_NEAR(p->stream().outputRing()[2 * i], expected, 1e-5) << i;
            ASSERT_NEAR(p->stream().outputRing()[2 * i + 1], expected, 1e-5) << i;
        }
        // The frame's end, tapered the same way, is kept as the next tail.
        EXPECT_NEAR(tail[2 * 1023], 1.0f / m, 1e-5);
        EXPECT_NEAR(tail[0], 1.0f, 1e-5);
    }
}

// With an output shift of 1 the frame is half as long: every frame pair is
// output twice at half the level, and the taper steps by two positions.
TEST_F(FftProcessorTest, OutputStepWithDecimation)
{
    auto p = newProcessor(12);
    p->configure(11, 0, 8);
    p->attachWorkMemory(memory);
    AlignedFloats spectrum(4 * 2048);
    spectrum[0] = 1024.0f;  // an all-ones frame of order 10
    spectrum[2] = 1024.0f;
    AlignedFloats tail(2 * 1024);
    StreamState::outputWritePosition(p->stream()) = 2040;  // the appended floats wrap at the ring's end
    FftProcessor::overlapAddOutput(p.get(), p->stream(), spectrum.get(), tail.get(), 1);
    EXPECT_EQ(p->stream().outputWritePosition(), (2040 + 2048) % 2050);
    for (int i = 0; i < 1024; ++i) {
        const int frameIndex = i >> 1;
        const float taper = frameIndex < 44 ? static_cast<float>(2 * frameIndex + 1) / 87.0f : 1.0f;
        const int at = (2040 + 2 * i) % 2050;
        ASSERT_NEAR(p->stream().outputRing()[at], 0.5f * taper, 1e-5) << i;
        ASSERT_NEAR(p->stream().outputRing()[(at + 1) % 2050], 0.5f * taper, 1e-5) << i;
    }
    // The frame's tapered end (pairs 512 .. 1023) is the next tail.
    EXPECT_NEAR(tail[2 * 511], 1.0f / 87.0f, 1e-5);
    EXPECT_NEAR(tail[2 * 510], 3.0f / 87.0f, 1e-5);
    EXPECT_NEAR(tail[0], 1.0f, 1e-5);
}

// Runs streaming steps on interleaved input; returns the appended output.
std::vector<float> runSteps(FftProcessor& p, const float* input, int steps)
{
    std::vector<float> out;
    for (int s = 0; s < steps; ++s) {
        memcpy(p.stream().inputBlock(), input + static_cast<size_t>(s) * p.stream().hopLength(),
               sizeof(float) * p.stream().hopLength());
        const int32_t start = p.stream().outputWritePosition();
        FftState::processHop(p);
        for (int i = 0; i < p.stream().hopLength(); ++i)
            out.push_back(p.stream().outputRing()[(start + i) % p.stream().outputRingSize()]);
    }
    return out;
}

TEST_F(FftProcessorTest, ConstantInputReturnsFromTheThirdStep)
{
    for (bool highPass : {false, true}) {
        auto p = newProcessor(14);
        p->configure(11, 0, 8);
        p->setSampleRate(44100.0f);
        p->bandLimits()->highPassOn = highPass;
        p->attachWorkMemory(memory);
        const int steps = 5;
        AlignedFloats input(static_cast<size_t>(steps) * 2048);
        for (size_t i = 0; i < input.size(); i += 2) {
            input[i] = 1234.5f;
            input[i + 1] = -321.25f;
        }
        const std::vector<float> out = runSteps(*p, input.get(), steps);
        for (size_t i = 2 * 2048; i < out.size(); i += 2) {
            ASSERT_NEAR(out[i], 1234.5f, 0.01) << "high-pass " << highPass << " float " << i;
            ASSERT_NEAR(out[i + 1], -321.25f, 0.01) << "high-pass " << highPass << " float " << i;
        }
    }
}

// With band limits that pass everything, every step returns the input one
// overlap (1,024 pairs) later, for both layout variants and at two orders.
TEST_F(FftProcessorTest, IdentityRoundTripAfterOneOverlap)
{
    for (int order : {11, 13}) {
        for (bool sse : {false, true}) {
            useSse = sse;
            auto p = newProcessor(14);
            p->configure(order, 0, 8);
            p->setSampleRate(44100.0f);
            passEverything(*p);
            p->attachWorkMemory(memory);
            const int steps = 6;
            const int hop = p->stream().hopLength();
            const int delay = 2 * p->overlapLength();  // floats
            AlignedFloats input(static_cast<size_t>(steps) * hop);
            fillNoise(input.get(), input.size(), 10000.0f, 21);
            const std::vector<float> out = runSteps(*p, input.get(), steps);
            for (size_t i = hop; i < out.size(); ++i)
                ASSERT_NEAR(out[i], input[i - delay], 0.05) << "order " << order << " float " << i;
        }
    }
}

// Through the per-float feed the filtered output is the input 2N floats
// (N pairs) later once the module runs: a hop of pass-through, one cleared
// hop, then the filter.
TEST_F(FftProcessorTest, IdentityThroughThePerSampleFeed)
{
    auto p = newProcessor(14);
    p->configure(11, 0, 8);
    p->setSampleRate(48000.0f);
    passEverything(*p);
    p->attachWorkMemory(memory);
    const int total = 8 * 2048;
    AlignedFloats input(total);
    fillNoise(input.get(), total, 10000.0f, 22);
    std::vector<float> out(total);
    for (int s = 0; s < total; ++s) out[s] = p->streamSample(input[s]);
    for (int s = 2048; s < 2047 + 2048; ++s) ASSERT_EQ(out[s], input[s - 2048]) << s;  // pass-through hop
    for (int s = 4 * 2048; s < total; ++s) ASSERT_NEAR(out[s], input[s - 4096], 0.05) << s;
}

// A tone in the pass band comes through, one above the low-pass edge is
// removed and one inside the ramp is attenuated by the ramp's gain.
TEST_F(FftProcessorTest, StreamingLowPassOnTones)
{
    auto p = newProcessor(14);
    p->configure(11, 0, 8);
    const float rate = 44100.0f;
    p->setSampleRate(rate);
    p->bandLimits()->lowPassHz = 5000.0f;
    p->bandLimits()->lowPassRampStartHz = 4000.0f;
    p->attachWorkMemory(memory);
    const int steps = 12;
    const size_t floats = static_cast<size_t>(steps) * 2048;
    // Tones at exact bins (bin width rate / 2048): one in the pass band, one
    // halfway down the ramp (bins 185 .. 231 at these edges), one above it.
    const double binHz = rate / 2048.0;
    struct Tone {
        int bin;
        double expectedGain;
    };
    const double beta = 2048.0 / rate;
    const int s = static_cast<int>(4000.0 * beta), e = static_cast<int>(5000.0 * beta);
    const int rampBin = (s + e) / 2;
    const double rampGain = 1.0 - (rampBin - s) / ((e - s) + 0.00001);
    for (const Tone t : {Tone{43, 1.0}, Tone{rampBin, rampGain}, Tone{300, 0.0}}) {
        p->reset();
        p->configure(11, 0, 8);
        memset(FftState::previousTail(*p), 0, sizeof(float) * 2048);
        memset(FftState::outputTail(*p), 0, sizeof(float) * 4096);
        AlignedFloats input(floats);
        for (size_t i = 0; i < floats / 2; ++i) {
            const double v = 8000.0 * sin(2.0 * M_PI * t.bin * binHz * static_cast<double>(i) / rate);
            input[2 * i] = static_cast<float>(v);
            input[2 * i + 1] = static_cast<float>(-0.5 * v);
        }
        const std::vector<float> out = runSteps(*p, input.get(), steps);
        double worst = 0.0;
        for (size_t i = 4 * 2048; i < out.size(); ++i) {
            const double expected = t.expectedGain * input[i - 2048];
            worst = std::max(worst, std::fabs(out[i] - expected));
        }
        EXPECT_LT(worst, 1.0) << "bin " << t.bin;  // 8,000 in, error below -78 dB
    }
}

// Block mode with band limits that pass everything: each step returns its
// blockAdvance pairs, crossfaded between two frames that hold the same
// samples, blockAdvance + blockExtra pairs late.
TEST_F(FftProcessorTest, BlockModeIdentityDelay)
{
    auto p = newProcessor(12);
    p->configure(11, 4, 8);
    p->setSampleRate(44100.0f);
    passEverything(*p);
    p->attachWorkMemory(memory);
    const int q = FftState::blockAdvance(*p);
    ASSERT_EQ(q, 256);
    const int steps = 12;
    AlignedFloats input(static_cast<size_t>(steps) * 2 * q);
    fillNoise(input.get(), input.size(), 10000.0f, 23);
    const std::vector<float> out = runSteps(*p, input.get(), steps);
    const int delay = 2 * (q + 8);
    for (size_t i = 8 * 2 * q; i < out.size(); ++i) ASSERT_NEAR(out[i], input[i - delay], 0.05) << i;
}

}  // namespace

}  // namespace velorin
