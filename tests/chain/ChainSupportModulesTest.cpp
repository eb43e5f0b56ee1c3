// The chain's support modules: spectral matching of 256-sample frames
// against a naive reference and the ring modules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ChainTestSupport.h"
#include "RingModuleState.h"
#include "chain/LongSampleRingModule.h"
#include "chain/SampleRingModule.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/MatchSpectrumFrames256.h"

namespace velorin {

namespace {

std::vector<float> sineWindow256()
{
    std::vector<float> w(256);
    for (int i = 0; i < 256; ++i) w[i] = static_cast<float>(std::sin(M_PI * (i + 0.5) / 256.0));
    return w;
}

std::vector<float> noise(int n, unsigned seed, float scale)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = scale * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

class MatchFrames : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        savedSse = useSse;
        useSse = GetParam();
        fftWork = allocFftWorkBuffer();
        ASSERT_NE(fftWork, nullptr);
    }
    void TearDown() override
    {
        useSse = savedSse;
        fkFree(fftWork);
    }

    bool savedSse = false;
    uint8_t* fftWork = nullptr;
    float work[2 * kMatchFrameFloats];
};

TEST_P(MatchFrames, FewerThan256SamplesWriteNothing)
{
    const std::vector<float> w = sineWindow256();
    std::vector<float> x = noise(255, 1, 1000.0f), out(255, 7.0f);
    matchSpectrumFrames256(work, 255, x.data(), x.data(), out.data(), w.data(), 1.0f, fftWork);
    for (float v : out) ASSERT_EQ(v, 7.0f);
}

// One frame (no window on either half, nothing added): a reference of half
// the signal halves every bin, a larger one leaves the signal as it is, and
// a silent one clears it.
TEST_P(MatchFrames, OneFrameLimitsEveryBinToTheReference)
{
    const std::vector<float> w = sineWindow256();
    const std::vector<float> x = noise(256, 2, 1000.0f);
    struct Case {
        float referenceScale;
        float factor;
        float expectedScale;
    };
    for (const Case& c :
         {Case{0.5f, 1.0f, 0.5f}, Case{2.0f, 1.0f, 1.0f}, Case{0.25f, 2.0f, 0.5f}, Case{0.0f, 1.0f, 0.0f}}) {
        std::vector<float> y(256), out(256, 0.0f);
        for (int i = 0; i < 256; ++i) y[i] = x[i] * c.referenceScale;
        matchSpectrumFrames256(work, 256, x.data(), y.data(), out.data(), w.data(), c.factor, fftWork);
        // The vector form takes magnitudes from 12-bit estimates.
        const float relative = GetParam() ? 1e-3f : 0.0f;
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR(out[i], c.expectedScale * x[i], 0.05f + relative * std::fabs(x[i]))
                << c.referenceScale << " " << i;
    }
}

// Only the bins where the signal exceeds the reference are lowered: a tone
// that the reference lacks is removed, the shared tone stays.
TEST_P(MatchFrames, RemovesWhatTheReferenceLacksAcrossFrames)
{
    const std::vector<float> w = sineWindow256();
    const int n = 128 * 9;
    std::vector<float> shared(n), extra(n), x(n), out(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        shared[i] = 1000.0f * static_cast<float>(std::sin(2.0 * M_PI * 8.0 * i / 256.0));
        extra[i] = 500.0f * static_cast<float>(std::sin(2.0 * M_PI * 40.0 * i / 256.0));
        x[i] = shared[i] + extra[i];
    }
    matchSpectrumFrames256(work, n, x.data(), shared.data(), out.data(), w.data(), 1.0f, fftWork);
    // Interior samples, away from the unwindowed outer halves.
    double errorEnergy = 0.0, extraEnergy = 0.0;
    for (int i = 128; i < n - 128; ++i) {
        errorEnergy += (out[i] - shared[i]) * (out[i] - shared[i]);
        extraEnergy += extra[i] * extra[i];
    }
    EXPECT_LT(errorEnergy, 0.01 * extraEnergy);
}

INSTANTIATE_TEST_SUITE_P(Variants, MatchFrames, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Sse" : "Plain";
                         });

TEST(RingModules, ResetEmptiesTheRingAndMarksNoAdvanceSeen)
{
    AlignedPtr<SampleRingModule> ring = makeAligned<SampleRingModule>(nullptr);
    AlignedPtr<LongSampleRingModule> longRing = makeAligned<LongSampleRingModule>(nullptr);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(longRing, nullptr);
    RingState::ring(*ring)[16383] = 1.0f;
    RingState::block(*ring)[4223] = 1.0f;
    RingState::writePosition(*ring) = 99;
    RingState::lastAdvance(*ring) = 512;
    RingState::ring(*longRing)[1048575] = 1.0f;
    RingState::block(*longRing)[8447] = 1.0f;
    RingState::writePosition(*longRing) = 99;
    RingState::marker(*longRing) = 3;
    ring->reset();
    longRing->reset();
    EXPECT_EQ(RingState::ring(*ring)[16383], 0.0f);
    EXPECT_EQ(RingState::block(*ring)[4223], 0.0f);
    EXPECT_EQ(RingState::writePosition(*ring), 0);
    EXPECT_EQ(RingState::lastAdvance(*ring), -1);
    EXPECT_EQ(RingState::marker(*ring), -1);
    EXPECT_EQ(RingState::ring(*longRing)[1048575], 0.0f);
    EXPECT_EQ(RingState::block(*longRing)[8447], 0.0f);
    EXPECT_EQ(RingState::writePosition(*longRing), 0);
    EXPECT_EQ(RingState::lastAdvance(*longRing), -1);
    EXPECT_EQ(RingState::marker(*longRing), -1);
}

}  // namespace

}  // namespace velorin
