// Bass protection: the harmonic generator's shaping on hand-made spectra,
// and the whole stage on louder-than-full-scale music.
#include <gtest/gtest.h>

#include <cmath>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "modules/ModuleTestSupport.h"
#include "modules/bass/BassExciter.h"
#include "platform/FftKit.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

constexpr int32_t kStride = 4224;
constexpr int32_t kOrder = 16;
constexpr int32_t kTotal = 1 << kOrder;

// Bins (X, Y) of one channel for shapeChannel, n = 256 (half 128).
struct Bins {
    std::vector<float> v = std::vector<float>(4 * 129, 0.0f);
    void set(int32_t k, float xr, float xi, float yr, float yi)
    {
        v[4 * k] = xr;
        v[4 * k + 1] = xi;
        v[4 * k + 2] = yr;
        v[4 * k + 3] = yi;
    }
    float x(int32_t k) const { return std::hypot(v[4 * k], v[4 * k + 1]); }
};

std::vector<float> band(const std::vector<float>& x, FftWorkMemory& work, double lo, double hi)
{
    return brickwallBand(x, work, kOrder, lo, hi);
}

double peak(const std::vector<float>& x, size_t from, size_t to)
{
    return maxAbs(x, from, to);
}

std::vector<std::vector<float>> protectedMusic(TestLane& lane, BassExciterSettings& settings,
                                               const std::vector<std::vector<float>>& in)
{
    auto m = makeAligned<BassExciter>(&settings);
    EXPECT_TRUE(m->prepare(chainBlockSpec()));
    std::vector<float> pairs(2 * kStride + 64), out(2 * kStride + 64);
    const int32_t n = lane.length();
    return lane.run(in, [&](float* b) {
        for (int32_t i = 0; i < n; ++i) {
            pairs[2 * i] = b[i];
            pairs[2 * i + 1] = b[kStride + i];
        }
        m->process(interleavedOf(blockOf(pairs.data(), 2, lane.layout, &lane.work, nullptr, out.data())));
        for (int32_t i = 0; i < n; ++i) {
            b[i] = out[2 * i];
            b[kStride + i] = out[2 * i + 1];
        }
    });
}

}  // namespace

// A bin above the reference leaves with the reference's magnitude and its
// own phase; a far weaker one grows by exactly 3; bins 0 and the top pass;
// with all energy in the lowest ten bins nothing is raised.
TEST(HarmonicGenerator, ShapesEachBinAgainstTheReference)
{
    HarmonicGenerator g;
    Bins b;
    b.set(0, 5.0f, 0.0f, 1.0f, 0.0f);
    b.set(3, 30.0f, 40.0f, 10.0f, 0.0f);   // |X| 50 above |Y| 10
    b.set(50, 1.0f, 0.0f, 1000.0f, 0.0f);  // r = 1000: raised by the limit 3
    b.set(60, 2.0f, 0.0f, 2.0f, 0.0f);     // r = 1: unchanged (h / S < 1)
    b.set(128, 7.0f, 0.0f, 1.0f, 0.0f);
    g.shapeChannel(b.v.data(), 128, 256);
    EXPECT_FLOAT_EQ(b.v[0], 5.0f);
    EXPECT_NEAR(b.x(3), 10.0f, 1e-4f);
    EXPECT_NEAR(b.v[4 * 3 + 1] / b.v[4 * 3], 40.0f / 30.0f, 1e-5f);
    EXPECT_NEAR(b.v[4 * 50], 3.0f, 1e-5f);
    EXPECT_NEAR(b.v[4 * 60], 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(b.v[4 * 128], 7.0f);

    Bins low;
    for (int32_t k = 0; k < 10; ++k) low.set(k, 1.0e9f, 0.0f, 1.0e9f, 0.0f);
    low.set(50, 1.0f, 0.0f, 1000.0f, 0.0f);
    g.shapeChannel(low.v.data(), 128, 256);
    EXPECT_NEAR(low.v[4 * 50], 1.0f, 1e-6f);
}

// Music 6 dB above full scale with a clip level of 20 %: the peaks of the
// bass below 100 Hz come down, the 1 to 4 kHz band moves by less than
// 0.5 dB; in one and two steps, with and without the deep bass boost.
TEST(BassExciter, ClipsTheBassOfLoudMusic)
{
    size_t frames = 0;
    const auto in = planarMusic(kTotal, 2.0f, &frames);
    TestLane lane(4096, 2048);
    const auto bassIn = band(in[0], lane.work, 0.0, 100.0);
    const auto midsIn = band(in[0], lane.work, 1000.0, 4000.0);
    struct Case {
        uint8_t twoSteps;
        float deep;
    };
    for (const Case c : {Case{0, 0.0f}, Case{1, 0.0f}, Case{0, 25.0f}}) {
        BassExciterSettings s;
        s.drive = 20.0f;
        s.twoSteps = c.twoSteps;
        s.amount = c.deep;
        const auto out = protectedMusic(lane, s, in);
        for (float v : out[0]) ASSERT_TRUE(std::isfinite(v));
        const size_t from = 8192, to = frames - 8192;
        const auto bassOut = band(out[0], lane.work, 0.0, 100.0);
        EXPECT_LT(peak(bassOut, from, to), 0.95 * peak(bassIn, from, to)) << int(c.twoSteps) << " " << c.deep;
        const auto midsOut = band(out[0], lane.work, 1000.0, 4000.0);
        EXPECT_LT(std::fabs(db(rms(midsOut, from, to) / rms(midsIn, from, to))), 0.5)
            << int(c.twoSteps) << " " << c.deep;
    }
}

// With fewer scratch buffers free than the stage needs the output is the
// input, and the buffers it took are given back.
TEST(BassExciter, ShortPoolPassesTheBlock)
{
    TestLane lane(4096, 2048);
    BassExciterSettings s;
    auto m = makeAligned<BassExciter>(&s);
    ASSERT_TRUE(m->prepare(chainBlockSpec()));
    for (int i = 0; i < max_ss - 3; ++i) claim_ss(lane.pool);
    std::vector<float> in(2 * kStride), out(2 * kStride, 0.0f);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i % 97) - 48.0f;
    const auto copy = in;
    m->process(interleavedOf(blockOf(in.data(), 2, lane.layout, &lane.work, nullptr, out.data())));
    EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + 8192, out.begin()));
    for (int i = 0; i < 3; ++i) EXPECT_NE(claim_ss(lane.pool), nullptr);
}

}  // namespace velorin
