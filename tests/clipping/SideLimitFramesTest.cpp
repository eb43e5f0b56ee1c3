// The side limiter's frame limits with the reference's spectrum made by the
// caller (the first pass's forward of the stage output, which the limiter
// shares) against the limits making it themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "ClipTestSupport.h"
#include "clipping/ClipStage.h"
#include "dsp/WindowBuilders.h"

namespace velorin {

using namespace cliptest;

namespace {

std::vector<uint32_t> bitsOf(const float* x, size_t count)
{
    std::vector<uint32_t> bits(count);
    std::memcpy(bits.data(), x, count * sizeof(float));
    return bits;
}

}  // namespace

// Frames of 256 and 128 (the two sizes the limiter takes) over loud music,
// with a reference of the same music quieter, a run of +0 and -0 values and
// (apart) a not-a-number in the signal: the signal, the reference's spectrum, work
// row 1 and the answer the same bits either way.
TEST(SideLimitFrames, ReferenceSpectrumFromTheCallerAsMadeInside)
{
    const Stereo x = music("music-b.wav", 12.0f, 44100);
    ASSERT_GE(x.size(), size_t{20000});
    for (const int32_t windowOrder : {8, 7, -8}) {
        // -8: frames of 256 with a not-a-number in the signal.
        const bool withNan = windowOrder < 0;
        const int32_t w = 1 << (withNan ? 8 : windowOrder);
        const int32_t wo = withNan ? 8 : windowOrder;
        const int32_t h = w / 2;
        ClipperRig rigs[2];
        std::vector<float> scratch[2];
        ClipStage* stages[2];
        for (int32_t r = 0; r < 2; ++r) {
            rigs[r].runBlock(rigs[r].call());
            ClipStage& st = *rigs[r].clipper->stage(0);
            scratch[r].assign(static_cast<size_t>(ClipStage::kScratchSlices) * kStride, 0.0f);
            float* slices[ClipStage::kScratchSlices];
            for (int32_t j = 0; j < ClipStage::kScratchSlices; ++j)
                slices[j] = scratch[r].data() + j * kStride;
            st.bindScratch(slices);
            st.prepareCeilings(w);
            float* window = StageState::frameWindow(st);
            buildFadeWindow(window, w, h);
            for (int32_t i = 0; i < w; ++i) window[i] = std::sqrt(window[i]);
            ASSERT_NE(CoreState::altSignal(st), nullptr);
            stages[r] = &st;
        }
        const int32_t n = stages[0]->fftSize();
        std::vector<float> referenceSamples(x.channel[0].begin() + 8000, x.channel[0].begin() + 8000 + n);
        for (float& v : referenceSamples) v *= 0.25f;
        std::vector<float> signal[2];
        std::vector<float> reference[2];
        std::vector<float> frameBuffer[2];
        bool free[2] = {};
        for (int32_t r = 0; r < 2; ++r) {
            signal[r].assign(x.channel[1].begin() + 6000, x.channel[1].begin() + 6000 + n);
            for (int32_t i = 700; i < 760; ++i) signal[r][i] = (i & 1) ? -0.0f : 0.0f;
            if (withNan) signal[r][2500] = std::numeric_limits<float>::quiet_NaN();
            reference[r].assign(kStride, 7.0f);
            frameBuffer[r].assign(kStride, 0.0f);
            std::fill(CoreState::altSignal(*stages[r]), CoreState::altSignal(*stages[r]) + n, 3.0f);
        }
        free[0] = stages[0]->limitToFrameCeilings(frameBuffer[0].data(), wo, w, h, signal[0].data(),
                                                  referenceSamples.data(), reference[0].data(), true);
        stages[1]->forward(referenceSamples.data(), reference[1].data());
        free[1] = stages[1]->limitToFrameCeilings(frameBuffer[1].data(), wo, w, h, signal[1].data(),
                                                  referenceSamples.data(), reference[1].data(), true, true);
        EXPECT_EQ(free[0], free[1]) << w;
        EXPECT_EQ(bitsOf(signal[0].data(), n), bitsOf(signal[1].data(), n)) << w;
        EXPECT_EQ(bitsOf(reference[0].data(), n + 2), bitsOf(reference[1].data(), n + 2)) << w;
        EXPECT_EQ(bitsOf(CoreState::altSignal(*stages[0]), n), bitsOf(CoreState::altSignal(*stages[1]), n))
            << w;
        // The limits did something: the signal is not what it was, and is
        // finite without the not-a-number.
        if (!withNan) {
            for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(signal[0][i])) << w << " " << i;
        }
        EXPECT_NE(std::memcmp(signal[0].data(), x.channel[1].data() + 6000, sizeof(float) * 600), 0) << w;
    }
}

}  // namespace velorin
