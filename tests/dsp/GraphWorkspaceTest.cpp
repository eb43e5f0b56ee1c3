// The web graphs' workspace: the two-channel analyser, the sub-pixel dot
// pattern, the strided ring copy and the third-octave levels.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "dsp/DisplayRing.h"
#include "dsp/GraphWorkspace.h"
#include "support/FilledDisplayRing.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

TEST(WebSpectrumAnalyzer, ConstantChannelsLandInTheFirstBins)
{
    ensureFftSpecs();
    auto analyzer = makeAligned<WebSpectrumAnalyzer>();
    ASSERT_TRUE(analyzer->prepare(BlockSpec{}));
    EXPECT_EQ(analyzer->ready(0) + analyzer->ready(1), 0);
    for (int32_t i = 0; i < WebSpectrumAnalyzer::kBlockFrames; ++i) {
        analyzer->input()[4 * i] = 1.0f;
        analyzer->input()[4 * i + 1] = 99.0f;  // not a channel
        analyzer->input()[4 * i + 2] = -2.0f;
        analyzer->input()[4 * i + 3] = 99.0f;
    }
    analyzer->analyzeBlock();
    EXPECT_EQ(analyzer->ready(0), 1);
    EXPECT_EQ(analyzer->ready(1), 1);
    // Bin 0 of each channel: the constant times the sum of the full window.
    double windowSum = 0.0;
    for (int32_t k = 0; k < 1024; ++k) windowSum += 2.0 * analyzer->window()[k];
    const float* spectrum = analyzer->input();  // bins interleaved: a re, a im, b re, b im
    EXPECT_NEAR(spectrum[0], windowSum, 1e-3 * windowSum);
    EXPECT_NEAR(spectrum[2], -2.0 * windowSum, 2e-3 * windowSum);
    // A four-term window keeps the leakage within the first bins.
    for (int32_t k = 5; k < 1024; ++k) {
        EXPECT_LT(std::hypot(spectrum[4 * k], spectrum[4 * k + 1]), 1e-4 * windowSum) << k;
        EXPECT_LT(std::hypot(spectrum[4 * k + 2], spectrum[4 * k + 3]), 2e-4 * windowSum) << k;
    }
    analyzer->reset();
    EXPECT_EQ(analyzer->ready(0) + analyzer->ready(1), 0);
}

TEST(GraphWorkspace, DotPatternLevels)
{
    ensureFftSpecs();
    GraphWorkspace workspace;
    const struct {
        int cell;
        uint8_t levels[4];
    } cases[] = {
        {0, {3, 0, 0, 0}},          // on the pixel
        {4 * 8 + 4, {2, 2, 2, 2}},  // in the middle of four
        {4, {2, 2, 0, 0}},          // halfway to the right
        {7 * 8 + 7, {0, 0, 0, 3}},  // nearly on the next pixel down and right
    };
    for (const auto& c : cases) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(workspace.dots[c.cell][k], c.levels[k]) << c.cell << " " << k;
    }
}

// The copy ends 256 entries before the view's position without a delay,
// rate x delay entries before it with one.
TEST(GraphWorkspace, RingCopyEndsBehindTheViewPosition)
{
    std::vector<float> counting(20000);
    for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<float>(i);
    auto ring = filledDisplayRing(counting, 1000.0f);
    std::vector<float> copy(100);
    ASSERT_TRUE(copyRingSamples(*ring, 0, 0, copy.data(), 100, 0.0f));
    EXPECT_EQ(copy.front(), 20000.0f - 256 - 100);
    EXPECT_EQ(copy.back(), 20000.0f - 256 - 1);
    ASSERT_TRUE(copyRingSamples(*ring, 0, 0, copy.data(), 100, 0.5f));
    EXPECT_EQ(copy.back(), 20000.0f - 500 - 1);
    EXPECT_FALSE(copyRingSamples(*ring, 12, 0, copy.data(), 100, 0.0f));
}

// The band holding a 1 kHz tone is the loudest, and the words follow the
// level 6 ln(1 + sqrt(P)) + offset: 0 below 0, 32,767 above 1,023.95.
TEST(GraphWorkspace, ThirdOctaveLevels)
{
    ensureFftSpecs();
    GraphWorkspace workspace;
    const float rate = 48000.0f;
    std::vector<float> tone(20000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 10000.0f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate));
    auto ring = filledDisplayRing(tone, rate);
    uint16_t words[GraphWorkspace::kThirdOctaveBands];
    workspace.thirdOctaveWords(*ring, 0, 0.0f, -84.0f, words);
    // Bin of 1 kHz: 1000 x 8192 / 48000 = 170.7; band b covers
    // 2 x 2^((b-1)/3) .. 2 x 2^((b+1)/3) bins: bands 19 and 20 hold it.
    int loudest = 0;
    for (int b = 1; b < GraphWorkspace::kThirdOctaveBands; ++b)
        loudest = words[b] > words[loudest] ? b : loudest;
    EXPECT_TRUE(loudest == 19 || loudest == 20) << loudest;
    EXPECT_GT(words[loudest], 32 * 10);
    EXPECT_EQ(words[0], 0);  // far below: under 0 after the offset

    auto silent = filledDisplayRing(std::vector<float>(20000, 0.0f), rate);
    workspace.thirdOctaveWords(*silent, 0, 0.0f, -84.0f, words);
    for (uint16_t w : words) EXPECT_EQ(w, 0);
    workspace.thirdOctaveWords(*silent, 0, 0.0f, 2000.0f, words);
    for (uint16_t w : words) EXPECT_EQ(w, 32767);
    workspace.thirdOctaveWords(*silent, 0, 0.0f, 10.0f, words);
    for (uint16_t w : words) EXPECT_EQ(w, 320);
}

}  // namespace
}  // namespace velorin
