#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BlockStreamState.h"
#include "dsp/GraphAnalyzer.h"
#include "dsp/WindowBuilders.h"

namespace velorin {

template <>
struct ModuleStateAccess<GraphAnalyzer> {
    static float* window(GraphAnalyzer& m) { return m.window_; }
};
using GraphAnalyzerState = ModuleStateAccess<GraphAnalyzer>;

namespace {

std::vector<float> fadeWindow(int n, int fade)
{
    std::vector<float> w(n + 1, -7.0f);  // one guard entry past the end
    buildFadeWindow(w.data(), n, fade);
    EXPECT_EQ(w[n], -7.0f) << "wrote past the length";
    w.pop_back();
    return w;
}

// Power-1.71 edge value from its definition, in double precision.
double edge171(int i, int h)
{
    const double x = (2.0 * i + 1.0) * M_PI / (4.0 * h);
    return std::pow((1.0 - std::cos(x)) / 2.0, 1.71);
}

}  // namespace

TEST(FadeWindow, FullOverlapFrameOf256)
{
    const auto w = fadeWindow(256, 128);
    for (int i = 0; i < 128; ++i) EXPECT_NEAR(w[i] + w[i + 128], 1.0f, 1e-6f) << i;
    EXPECT_NEAR(w[0], 4.45e-8, 0.02e-8);
    EXPECT_NEAR(w[63], 0.4895, 5e-4);
    EXPECT_NEAR(w[64], 0.5105, 5e-4);
    // Independent value of the rising edge: S * w(i) with S from its definition.
    const double s = 1.0 / (edge171(64, 64) + edge171(63, 64));
    for (int i : {0, 10, 40, 63}) EXPECT_NEAR(w[i], s * edge171(i, 64), 2e-6 + 1e-5 * w[i]) << i;
    for (int i = 0; i < 256; ++i) {
        EXPECT_GT(w[i], 0.0f);
        EXPECT_NEAR(w[255 - i], w[i], 1e-6f + 1e-5f * w[i]) << i;  // mirror within float rounding
    }
    for (int i = 1; i < 128; ++i) EXPECT_GE(w[i], w[i - 1]) << i;
}

TEST(FadeWindow, ShortFadesAndNoFade)
{
    for (int fade : {2, 3}) {
        const auto w = fadeWindow(16, fade);
        EXPECT_NEAR(w[0], 0.0468, 1e-4) << fade;
        EXPECT_NEAR(w[1], 0.9532, 1e-4) << fade;
        for (int i = 2; i < 14; ++i) EXPECT_EQ(w[i], 1.0f) << fade << " " << i;
        EXPECT_NEAR(w[14], w[1], 1e-6f);
        EXPECT_NEAR(w[15], w[0], 1e-6f);
    }
    for (int fade : {0, 1})
        for (float v : fadeWindow(16, fade)) EXPECT_EQ(v, 1.0f);
}

TEST(FadeWindow, FlatMiddleAndComplementaryOverlap)
{
    // A frame of 1,000 with an overlap of 200: edges of 200, ones between.
    const int n = 1000;
    const int fade = 200;
    const auto w = fadeWindow(n, fade);
    for (int i = fade; i < n - fade; ++i) ASSERT_EQ(w[i], 1.0f) << i;
    // Two frames a hop of n - fade apart add up to 1 over their overlap.
    for (int i = 0; i < fade; ++i) EXPECT_NEAR(w[n - fade + i] + w[i], 1.0f, 1e-6f) << i;
}

TEST(FadeWindow, Fixed1024MatchesGeneralBuilder)
{
    std::vector<float> fixed(1024);
    buildFadeWindow1024(fixed.data(), 512);
    const auto general = fadeWindow(1024, 512);
    EXPECT_EQ(fixed, general);
    // No flat part: the falling edge starts right after the rising one.
    for (int i = 0; i < 512; ++i) EXPECT_NEAR(fixed[i] + fixed[i + 512], 1.0f, 1e-6f) << i;
    EXPECT_LT(fixed[256], 0.99f);
    EXPECT_LT(fixed[768], 0.99f);
    for (int i = 1; i < 512; ++i) EXPECT_GE(fixed[i], fixed[i - 1]);
    for (int i = 513; i < 1024; ++i) EXPECT_LE(fixed[i], fixed[i - 1]);
}

TEST(SquaredHann, FlagSelectsHannAndIgnoresFade)
{
    std::vector<float> a(4), b(4);
    buildFadeWindowOrHann(a.data(), 4, 0, true);
    buildFadeWindowOrHann(b.data(), 4, 3, true);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a[0], 0.0214466, 1e-6);
    EXPECT_NEAR(a[1], std::pow(std::sin(3 * M_PI / 8), 4), 1e-6);

    // Quarter-hop overlap-add of the squared Hann window is 1.5.
    const int n = 512;
    std::vector<float> w(n);
    buildFadeWindowOrHann(w.data(), n, 0, true);
    for (int i = 0; i < n / 4; ++i)
        EXPECT_NEAR(w[i] + w[i + n / 4] + w[i + n / 2] + w[i + 3 * n / 4], 1.5f, 2e-6f) << i;
    for (float v : w) EXPECT_GT(v, 0.0f);

    // Without the flag it is exactly the fade window.
    std::vector<float> c(300);
    buildFadeWindowOrHann(c.data(), 300, 100, false);
    EXPECT_EQ(c, fadeWindow(300, 100));

    // A length below 1 writes nothing.
    float untouched = -3.0f;
    buildFadeWindowOrHann(&untouched, 0, 0, true);
    EXPECT_EQ(untouched, -3.0f);
}

TEST(RaisedCosine, EdgesMiddleAndFullCosine)
{
    std::vector<float> w(64, -1.0f);
    buildRaisedCosineWindow(w.data(), 64, 0);
    for (float v : w) EXPECT_EQ(v, 1.0f);

    buildRaisedCosineWindow(w.data(), 64, 16);
    for (int i = 0; i < 16; ++i) {
        const double expected = (1.0 - std::cos((2.0 * i + 1.0) * M_PI / 32.0)) / 2.0;
        EXPECT_NEAR(w[i], expected, 1e-6) << i;
        EXPECT_NEAR(w[i] + w[15 - i], 1.0f, 1e-6f) << i;
        EXPECT_EQ(w[63 - i], w[i]) << i;
    }
    for (int i = 16; i < 48; ++i) EXPECT_EQ(w[i], 1.0f) << i;

    // Fade of half the length: a full raised cosine whose halves sum to 1.
    std::vector<float> full(256);
    buildRaisedCosineWindow(full.data(), 256, 128);
    for (int i = 0; i < 128; ++i) EXPECT_NEAR(full[i] + full[i + 128], 1.0f, 1e-6f) << i;
    EXPECT_LT(full[127], 1.0f);
    EXPECT_GT(full[0], 0.0f);
}

// The closing edge is written as the opening one mirrored: every entry keeps
// the bits of the value formed at its own place, overlapping edges (the
// closing one written last) and odd lengths included.
TEST(RaisedCosine, EntriesHaveTheBitsOfTheFormAtEachPlace)
{
    const auto value = [](int32_t i, int32_t span) {
        const float x = static_cast<float>(2 * i + 1) * 3.1415927f / static_cast<float>(2 * span);
        const float v = (1.0f - std::cos(x)) * 0.5f;
        return v > 1e-13f ? v : 1e-13f;
    };
    const struct {
        int32_t n, a;
    } cases[] = {{64, 16}, {64, 32}, {63, 31}, {63, 32},     {64, 40},
                 {5, 3},   {1, 1},   {2, 1},   {4096, 2048}, {9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.a);
        std::vector<float> expected(static_cast<size_t>(c.n) + 1, -5.0f);
        for (int32_t i = 0; i < c.a; ++i) expected[static_cast<size_t>(i)] = value(i, c.a);
        for (int32_t i = c.a; i < c.n - c.a; ++i) expected[static_cast<size_t>(i)] = 1.0f;
        for (int32_t i = c.n - c.a; i < c.n; ++i) expected[static_cast<size_t>(i)] = value(c.n - 1 - i, c.a);
        std::vector<float> w(static_cast<size_t>(c.n) + 1, -5.0f);
        buildRaisedCosineWindow(w.data(), c.n, c.a);
        EXPECT_EQ(std::memcmp(w.data(), expected.data(), w.size() * sizeof(float)), 0);
    }
}

TEST(GraphAnalyzer, Order11OnFreshAnalyser)
{
    auto analyser = std::make_unique<GraphAnalyzer>();
    EXPECT_EQ(analyser->fftOrder(), -1);
    analyser->setFftOrder(11);
    EXPECT_EQ(analyser->fftSize(), 2048);
    EXPECT_EQ(analyser->fftMask(), 2047);
    EXPECT_EQ(analyser->halfSize(), 1024);
    EXPECT_EQ(analyser->overlapLength(), 1024);
    EXPECT_EQ(analyser->stream().hopLength(), 2048);
    EXPECT_EQ(analyser->stream().latency(), 0);
    EXPECT_EQ(analyser->stream().outputRingSize(), 2050);
    EXPECT_EQ(analyser->stream().outputReadPosition(), 2049);
    EXPECT_EQ(analyser->stream().blockLength(), 4096);
    EXPECT_NEAR(analyser->window()[0], 0.0003628f, 1e-7f);
    // The rising half of the Blackman-Nuttall window of length 2c.
    for (int k : {1, 256, 512, 1023}) {
        const double f = k / 2048.0;
        const double expected = 0.3635819 - 0.4891775 * std::cos(2 * M_PI * f) +
                                0.1365995 * std::cos(4 * M_PI * f) - 0.0106411 * std::cos(6 * M_PI * f);
        EXPECT_NEAR(analyser->window()[k], expected, 2e-6) << k;
    }
    EXPECT_NEAR(analyser->window()[1023], 1.0f, 1e-4f);
    EXPECT_EQ(analyser->window()[1024], 0.0f);

    // The same order again leaves everything untouched.
    GraphAnalyzerState::window(*analyser)[5] = 42.0f;
    StreamState::fillPosition(analyser->stream()) = 6;
    analyser->setFftOrder(11);
    EXPECT_EQ(analyser->window()[5], 42.0f);
    EXPECT_EQ(analyser->stream().fillPosition(), 6);

    // Another order recomputes sizes and window.
    analyser->setFftOrder(13);
    EXPECT_EQ(analyser->fftSize(), 8192);
    EXPECT_EQ(analyser->overlapLength(), 4096);
    EXPECT_EQ(analyser->stream().fillPosition(), 0);
    EXPECT_NEAR(analyser->window()[0], 0.0003628f, 1e-7f);
    EXPECT_NEAR(analyser->window()[4095], 1.0f, 1e-4f);
}

TEST(GraphAnalyzer, OrderBeyondWindowTableIsRefused)
{
    auto analyser = std::make_unique<GraphAnalyzer>();
    analyser->setFftOrder(11);
    analyser->setFftOrder(17);
    analyser->setFftOrder(0);
    EXPECT_EQ(analyser->fftOrder(), 11);
    EXPECT_EQ(analyser->fftSize(), 2048);
    analyser->setFftOrder(16);  // the largest order still fits the table
    EXPECT_EQ(analyser->overlapLength(), 32768);
    EXPECT_NEAR(analyser->window()[32767], 1.0f, 1e-4f);
}

}  // namespace velorin
