// The non-phase-linear high-pass: its design table against the design rule's
// reference values and its response, and the filter on the lane framing
// against one double-precision cascade over the whole signal.
#include <gtest/gtest.h>

#include <complex>
#include <memory>

#include "modules/ModuleTestSupport.h"
#include "modules/restoration/Bandpass.h"
#include "support/HighPassCascade.h"

namespace velorin {

template <>
struct ModuleStateAccess<Bandpass> {
    static auto& state(Bandpass& m) { return m.state; }
    static auto& coefficients(Bandpass& m) { return m.coefficients; }
};
using BandpassState = ModuleStateAccess<Bandpass>;

namespace {

// |H(e^jw)| of a set at frequency hz for the 44,100 Hz design rate.
double responseDb(const BandpassCoefficients& c, double hz)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / 44100.0);
    std::complex<double> h = c.gain;
    for (int s = 0; s < c.sections; ++s)
        h *= (1.0 - 2.0 * z1 + z1 * z1) / (1.0 + c.a1[s] * z1 + c.a2[s] * z1 * z1);
    return db(std::abs(h));
}

std::unique_ptr<Bandpass> makeBandpass(BandpassSettings& s)
{
    return std::unique_ptr<Bandpass>(new Bandpass(&s));
}

}  // namespace

TEST(BandpassDesign, GridPoints)
{
    const struct {
        float hz;
        int32_t grid;
    } cases[] = {{99.9f, 100}, {195.0f, 200}, {390.0f, 400},  {620.0f, 600}, {0.0f, 5},
                 {-3.0f, 5},   {NAN, 5},      {27.5625f, 30}, {30.0f, 30},   {1e30f, 600}};
    for (const auto& c : cases) EXPECT_EQ(bandpassGridPoint(c.hz).hz, c.grid) << c.hz;
}

TEST(BandpassDesign, CoefficientExamples)
{
    const BandpassCoefficients* low = bandpassSet(2, bandpassGridPoint(5.0f));
    ASSERT_NE(low, nullptr);
    EXPECT_NEAR(low->gain, 0.999691514947719, 1e-12);
    EXPECT_NEAR(low->a2[0], 0.9993831419609577, 1e-12);
    EXPECT_NEAR(low->a1[0], -1.999382917829919, 1e-12);
    const BandpassCoefficients* high = bandpassSet(8, bandpassGridPoint(600.0f));
    ASSERT_NE(high, nullptr);
    EXPECT_NEAR(high->gain, 0.7580801905456668, 1e-12);
    EXPECT_NEAR(high->a2[0], 0.9895997716741213, 1e-12);
    EXPECT_NEAR(high->a1[0], -1.982485105363496, 1e-12);
    EXPECT_EQ(bandpassSet(5, bandpassGridPoint(30.0f)), nullptr);
    EXPECT_EQ(bandpassSet(10, bandpassGridPoint(30.0f)), nullptr);
}

TEST(BandpassDesign, ResponseOfEverySet)
{
    int sets = 0;
    for (int order : {2, 4, 6, 8}) {
        for (float hz = 5.0f; hz <= 600.0f; hz += 5.0f) {
            const BandpassGridPoint p = bandpassGridPoint(hz);
            if (p.hz != static_cast<int32_t>(hz)) continue;
            const BandpassCoefficients* c = bandpassSet(order, p);
            ASSERT_NE(c, nullptr);
            ASSERT_EQ(c->sections, order / 2);
            ASSERT_NEAR(responseDb(*c, 22050.0), 0.0, 1e-9) << order << " " << hz;
            ++sets;
        }
    }
    EXPECT_EQ(sets, 180);
    // At the grid frequency itself (grid 30 and grid 5).
    const double at30[] = {-0.04, -0.21, -0.72, -2.07};
    for (int o = 0; o < 4; ++o)
        EXPECT_NEAR(responseDb(*bandpassSet(2 * (o + 1), bandpassGridPoint(30.0f)), 30.0), at30[o], 0.01)
            << o;
    EXPECT_NEAR(responseDb(*bandpassSet(8, bandpassGridPoint(5.0f)), 5.0), -21.9, 0.05);
}

// The lane framing, light (overlap N/2) and heavy (overlap 1,280 of 2,048),
// gives the double cascade over the whole signal.
TEST(Bandpass, FramedBlocksEqualOneCascade)
{
    const struct {
        int32_t length, overlap;
    } framings[] = {{4096, 2048}, {2048, 1280}, {4096, 1024}};
    for (const auto& fr : framings) {
        SCOPED_TRACE(fr.overlap);
        TestLane lane(fr.length, fr.overlap);
        BandpassSettings s;
        s.order = 8;
        auto bp = makeBandpass(s);
        bp->setCutoff(100.0f);
        const int32_t total = 60000;
        std::vector<float> x = noise(total, 8000.0, 3);
        const std::vector<float> tone = sine(total, 40.0, 6000.0);
        for (int32_t i = 0; i < total; ++i) x[i] += tone[i];
        const auto out = lane.run({x, x}, [&](float* block) {
            uint8_t toggle = 0;
            bp->process(blockOf(block, 2, lane.layout, nullptr, &toggle));
        });
        // The reference filters what the framing alone gives (the first
        // block fades the signal in).
        const auto framed = lane.run({x}, [](float*) {});
        const std::vector<double> ref = highPassCascade(*bandpassSet(8, bandpassGridPoint(100.0f)),
                                                        framed[0]);
        double peak = 0.0, err = 0.0;
        for (int32_t i = fr.length; i < total - fr.length; ++i) {
            peak = std::max(peak, std::fabs(ref[i]));
            err = std::max(err, std::fabs(out[0][i] - ref[i]));
            ASSERT_EQ(out[0][i], out[1][i]);
        }
        EXPECT_LT(err / peak, 1e-4);
    }
}

TEST(Bandpass, ToggleDoesNotChangeTheResult)
{
    TestLane lane(4096, 2048);
    BandpassSettings s;
    auto a = makeBandpass(s);
    auto b = makeBandpass(s);
    a->setCutoff(60.0f);
    b->setCutoff(60.0f);
    const std::vector<float> left = noise(20000, 5000.0, 1), right = noise(20000, 5000.0, 2);
    uint8_t toggleA = 0, toggleB = 1;
    const auto outA = lane.run(
        {left, right}, [&](float* block) { a->process(blockOf(block, 2, lane.layout, nullptr, &toggleA)); });
    const auto outB = lane.run(
        {left, right}, [&](float* block) { b->process(blockOf(block, 2, lane.layout, nullptr, &toggleB)); });
    EXPECT_EQ(outA, outB);
    EXPECT_EQ(toggleA, (20000 / 2048 + 1) % 2);  // inverted at every block
}

// A block that drives the state beyond 4e20 leaves a zero state; a value
// outside the four orders keeps the last set, and never more than four
// sections run.
TEST(Bandpass, OverflowAndOrderFaults)
{
    TestLane lane(4096, 2048);
    BandpassSettings s;
    auto bp = makeBandpass(s);
    bp->setCutoff(30.0f);
    std::vector<float> block(2 * kTestStride, 3e38f);
    uint8_t toggle = 0;
    bp->process(blockOf(block.data(), 2, lane.layout, nullptr, &toggle));
    for (int c = 0; c < 2; ++c)
        for (double v : BandpassState::state(*bp)[c]) EXPECT_EQ(v, 0.0);

    const BandpassCoefficients six = BandpassState::coefficients(*bp);
    ASSERT_EQ(six.sections, 3);
    for (int32_t bad : {5, 10, -7, 1 << 30}) {
        s.order = bad;
        bp->process(blockOf(block.data(), 2, lane.layout, nullptr, &toggle));
        EXPECT_EQ(BandpassState::coefficients(*bp).sections, 3) << bad;
        EXPECT_EQ(BandpassState::coefficients(*bp).a1[0], six.a1[0]);
    }
    s.order = 8;
    bp->process(blockOf(block.data(), 2, lane.layout, nullptr, &toggle));
    EXPECT_EQ(BandpassState::coefficients(*bp).sections, 4);
}

}  // namespace velorin
