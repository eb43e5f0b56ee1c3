#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DspTestSupport.h"
#include "dsp/FftProcessor.h"
#include "framework/CpuFeatures.h"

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
        for (int i = 0; i < 2 * n; ++i)
            ASSERT_NEAR(back[i], source[i], 1e-3) << i;
    }
}

}  // namespace
