// The bass clipper: its transfer shapes, the unity of its split below the
// clip level, the threshold floor, the channel toggle, the harmonics
// filter's band edges, and loud music through the lane framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "clipping/AdvancedClipper.h"
#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/bass/BassClipper.h"
#include "support/MusicData.h"

namespace velorin {

template <>
struct ModuleStateAccess<BassClipper> {
    static auto& levelIn(BassClipper& m) { return m.levelIn; }
    static auto& levelOut(BassClipper& m) { return m.levelOut; }
    static auto& levelRatio(BassClipper& m) { return m.levelRatio; }
};
using BassClipperState = ModuleStateAccess<BassClipper>;

namespace {

constexpr int32_t kOrder = 16;
constexpr int32_t kTotal = 1 << kOrder;

// A two-channel block of n samples: music from `from` of both channels at gain g.
std::vector<float> musicBlock(const std::vector<float>& music, size_t from, int32_t n, float g)
{
    std::vector<float> block(2 * kTestStride, 0.0f);
    for (int32_t i = 0; i < n; ++i) {
        block[i] = g * music[2 * (from + i)];
        block[kTestStride + i] = g * music[2 * (from + i) + 1];
    }
    return block;
}

double largestDifference(const std::vector<float>& a, const std::vector<float>& b, int32_t n)
{
    double d = 0.0;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < n; ++i)
            d = std::max(d, std::fabs(static_cast<double>(a[c * kTestStride + i]) - b[c * kTestStride + i]));
    return d;
}

}  // namespace

TEST(BassClipper, ShapeCurves)
{
    struct Case {
        int32_t shape;
        float u;
        float expected;
    };
    const Case cases[] = {
        {0, 0.5f, 0.5f},    {0, 3.0f, 1.0f}, {0, -3.0f, -1.0f},                     // hard
        {1, 0.5f, 0.4815f}, {1, 1.5f, 1.0f}, {1, 9.0f, 1.0f},   {1, -9.0f, -1.0f},  // cubic
        {2, 0.5f, 0.4794f}, {2, 9.0f, 1.0f}, {2, -9.0f, -1.0f},                     // sine
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BassClipper::shapeCurve(c.shape, c.u, 1.13f), c.expected, 1e-4f) << c.shape << " " << c.u;
    // Asymptotic: slope `deformFactor` at zero, approaching 1 + 1 / deformFactor.
    for (float deform : {0.75f, 1.13f, 1.5f}) {
        EXPECT_NEAR(BassClipper::shapeCurve(3, 1e-4f, deform) / 1e-4f, deform, 1e-3f);
        EXPECT_NEAR(BassClipper::shapeCurve(3, 1e6f, deform), 1.0f + 1.0f / deform, 1e-3f);
        EXPECT_NEAR(BassClipper::shapeCurve(3, -1e6f, deform), -(1.0f + 1.0f / deform), 1e-3f);
    }
}

// A block's clip, taken several values a step, is each value's clip alone
// bit for bit, and its energies are 1 + the squares added in order: values
// around the cubic's flat top, signed zeros, subnormals, infinities, NaN of
// either sign, a zero and an infinite window weight, odd lengths for the
// tail.
TEST(BassClipper, BlockClipIsTheOneValueClipBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {0.0f,  -0.0f,   1.0e-42f, -1.0e-42f, 0.5f,   1.49999f, 1.5f,  1.50001f,
                            -1.4f, -1.5f,   -1.6f,    -3.0f,     30.0f,  inf,      -inf,  nan,
                            -nan,  2.0e38f, -2.0e38f, 0.75f,     -0.75f, 1.0e-3f,  12.5f, -0.1f};
    const float weights[] = {1.0f, 0.5f, 0.0f, 2.0f, inf, 1.0e-30f, 0.9f};
    // Every value at every weight, the values times the level (so u meets
    // the flat top's edge exactly), and three more for the tail.
    constexpr int32_t kCount = 24 * 7 + 3;
    std::vector<float> bass(kCount), window(kCount);
    for (int32_t shape = 0; shape < 4; ++shape) {
        for (const float T : {1.0f, 700.0f}) {
            for (int32_t i = 0; i < kCount; ++i) {
                bass[i] = values[i % 24] * T;
                window[i] = weights[(i / 24) % 7];
            }
            for (const int32_t n : {kCount, kCount - 1, 5}) {
                std::vector<float> clipped(n);
                float energies[2];
                BassClipper::clipRow(shape, bass.data(), clipped.data(), window.data(), n, T, 1.13f,
                                     energies);
                float bassSum = 1.0f, clippedSum = 1.0f;
                for (int32_t i = 0; i < n; ++i) {
                    float alone = 0.0f, single[2];
                    BassClipper::clipRow(shape, &bass[i], &alone, &window[i], 1, T, 1.13f, single);
                    ASSERT_EQ(std::bit_cast<uint32_t>(clipped[i]), std::bit_cast<uint32_t>(alone))
                        << shape << " " << T << " " << i << " " << bass[i] << " " << window[i];
                    bassSum += bass[i] * bass[i];
                    clippedSum += alone * alone;
                }
                // A sum that met a NaN is a NaN whose sign follows the
                // compiler's operand order (in the scalar sums too).
                const auto sameSum = [](float a, float b) {
                    return std::isnan(a) ? std::isnan(b)
                                         : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
                };
                EXPECT_TRUE(sameSum(energies[0], bassSum)) << shape << " " << n;
                EXPECT_TRUE(sameSum(energies[1], clippedSum)) << shape << " " << n;
            }
        }
    }
}

namespace {

// The valley filling's pushes one sample a step, as the module took them
// before its four-sample scan; returns how many pushes changed a value.
int32_t pushIntoValleysOneByOne(const float* bass, float* clipped, const float* out, int32_t count,
                                const float* window, float level)
{
    int32_t v = -1, w = -1, changes = 0;
    auto push = [&](int32_t j) {
        const float pushed = clipped[j] + 4.0f * (clipped[j] - out[j]);
        changes += std::bit_cast<uint32_t>(pushed) != std::bit_cast<uint32_t>(clipped[j]);
        clipped[j] = pushed;
    };
    for (int32_t i = 0; i < count; ++i) {
        const float L = window[i] * level;
        const float b = bass[i];
        const float y = out[i];
        if (b < L) {
            v = y >= L ? i : -1;
        } else if (y >= L) {
            if (v != -1)
                for (int32_t j = v + 1; j < i; ++j)
                    if (out[j] <= clipped[j]) push(j);
            v = i;
        }
        if (b > -L) {
            w = y <= -L ? i : -1;
        } else if (y <= -L) {
            if (w != -1)
                for (int32_t j = w + 1; j < i; ++j)
                    if (clipped[j] <= out[j]) push(j);
            w = i;
        }
    }
    return changes;
}

}  // namespace

// Bass crossing the level now and then, an output that overshoots and dips
// around it (runs on both sides, starting and ending anywhere in a
// four-sample step), NaN and infinities in every row, and lengths that end
// anywhere in a step: the pushes and the flag are the one-sample scan's.
TEST(BassClipper, ValleyScanIsTheOneSampleScanBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t seed = 12345u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    };
    int32_t totalChanges = 0;
    for (const float amplitude : {0.5f, 1.3f, 3.0f}) {
        for (const bool special : {false, true}) {
            constexpr int32_t kCount = 1031;
            std::vector<float> bass(kCount), out(kCount), clipped(kCount), window(kCount);
            for (int32_t i = 0; i < kCount; ++i) {
                window[i] = 0.6f + 0.4f * std::sin(0.003f * static_cast<float>(i));
                bass[i] = amplitude * std::sin(0.05f * static_cast<float>(i)) + 0.2f * noise();
                const float L = window[i] * 0.9f;
                clipped[i] = std::clamp(bass[i], -L, L);
                out[i] = 0.95f * clipped[i] + 0.3f * noise();
            }
            if (special) {
                bass[17] = nan;
                bass[402] = -nan;
                out[64] = nan;
                out[65] = inf;
                out[700] = -inf;
                clipped[300] = inf;
                clipped[301] = nan;
                window[900] = nan;
                window[901] = inf;
                bass[902] = -0.0f;
            }
            for (const int32_t n : {kCount, kCount - 1, kCount - 2, kCount - 3, 4, 3, 0}) {
                std::vector<float> expected = clipped, got = clipped;
                const int32_t changes = pushIntoValleysOneByOne(bass.data(), expected.data(), out.data(), n,
                                                                window.data(), 0.9f);
                totalChanges += changes;
                const bool changed = BassClipper::pushIntoValleys(bass.data(), got.data(), out.data(), n,
                                                                  window.data(), 0.9f);
                EXPECT_EQ(changed, changes > 0) << amplitude << " " << special << " " << n;
                for (int32_t i = 0; i < kCount; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(expected[i]))
                        << amplitude << " " << special << " " << n << " at " << i;
            }
        }
    }
    EXPECT_GT(totalChanges, 100);  // the fixture pushes

    // A NaN bass as the last of a step leaves the open runs as they are
    // (it restarts neither): the next sample beyond the level pushes the
    // value before it, on either side.
    for (const float side : {1.0f, -1.0f}) {
        std::vector<float> bass = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, nan, 1.5f};
        std::vector<float> out = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 1.2f, 0.5f, 1.5f};
        std::vector<float> clipped = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f, 1.0f};
        for (auto* row : {&bass, &out, &clipped})
            for (float& x : *row) x *= side;
        const std::vector<float> window(bass.size(), 1.0f);
        std::vector<float> expected = clipped, got = clipped;
        const int32_t n = static_cast<int32_t>(bass.size());
        EXPECT_EQ(pushIntoValleysOneByOne(bass.data(), expected.data(), out.data(), n, window.data(), 1.0f),
                  1);
        EXPECT_TRUE(
            BassClipper::pushIntoValleys(bass.data(), got.data(), out.data(), n, window.data(), 1.0f));
        for (int32_t i = 0; i < n; ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(expected[i]))
                << side << " " << i;
    }
}

// Hard shape, drive 1, no harmonics filter: music whose bass stays below the
// clip level passes (the split adds up to unity); an unknown shape passes
// exactly; a threshold below 2^-15 clips at 1, not at 0.
TEST(BassClipper, PassesBassBelowTheLevelAndBypassesUnknownShapes)
{
    const auto music = musicFrames();
    ASSERT_GT(music.size(), 200000u);
    TestLane lane(4096, 2048);
    BassClipperSettings s;
    s.shape = 0;
    auto m = makeAligned<BassClipper>(&s);
    uint8_t toggle = 0;
    auto in = musicBlock(music, 60000, 4096, 0.05f);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 4096; ++i) in[c * kTestStride + i] *= lane.tables->synthesisWindow[i];
    auto out = in;
    m->process(blockOf(out.data(), 2, lane.layout, &lane.work, &toggle));
    EXPECT_LT(largestDifference(in, out, 4096), 1e-3 * maxAbs(in, 0, 4096));
    EXPECT_NEAR(BassClipperState::levelRatio(*m)[0], 1.0f, 1e-6f);

    for (int32_t shape : {-1, 4, 7}) {
        s.shape = shape;
        auto y = musicBlock(music, 60000, 4096, 4.0f);
        const auto x = y;
        m->process(blockOf(y.data(), 2, lane.layout, &lane.work, &toggle));
        EXPECT_EQ(x, y) << shape;
    }

    s.shape = 0;
    s.threshold = 1e-6f;
    s.overshootSoftness = 0.0f;
    s.reduceValleys = 0;
    auto y = musicBlock(music, 60000, 4096, 1.0f);
    m->process(blockOf(y.data(), 2, lane.layout, &lane.work, &toggle));
    // What is left of the bass below 60 Hz: clipped to about one unit, not removed.
    std::vector<float> left(y.begin(), y.begin() + 4096);
    const auto low = brickwallBand(left, lane.work, 12, 0.0, 60.0);
    EXPECT_GT(maxAbs(low, 1024, 3072), 0.05);
    EXPECT_LT(maxAbs(low, 1024, 3072), 20.0);
}

// The channel toggle is inverted exactly once per call, with one channel,
// two channels, a bypassed shape and an empty scratch pool.
TEST(BassClipper, ToggleFlipsOncePerCall)
{
    TestLane lane(4096, 2048);
    BassClipperSettings s;
    auto m = makeAligned<BassClipper>(&s);
    std::vector<float> block(2 * kTestStride, 0.0f);
    struct Case {
        int32_t channels;
        int32_t shape;
        bool emptyPool;
    };
    for (const Case c : {Case{1, 1, false}, Case{2, 1, false}, Case{2, 9, false}, Case{2, 1, true}}) {
        s.shape = c.shape;
        lane.pool->reset();
        if (c.emptyPool)
            for (int i = 0; i < max_ss - 2; ++i) claim_ss(lane.pool);
        uint8_t toggle = 0;
        m->process(blockOf(block.data(), c.channels, lane.layout, &lane.work, &toggle));
        EXPECT_EQ(toggle, 1) << c.channels << " " << c.shape;
        if (c.emptyPool) {  // what the call took is back
            EXPECT_NE(claim_ss(lane.pool), nullptr);
            EXPECT_NE(claim_ss(lane.pool), nullptr);
        }
    }
}

// The harmonics filter: amount 0 leaves the bass alone (the reference is
// still filled); the limit type at 44.1 kHz and N 4,096 fades bins 241 to
// 297 and clears bins 298 and up; the reduce type leaves an unclipped bass.
TEST(BassClipper, HarmonicsFilterBandEdges)
{
    TestLane lane(4096, 2048);
    BassClipperSettings s;
    auto m = makeAligned<BassClipper>(&s);
    uint8_t toggle = 0;
    std::vector<float> block(2 * kTestStride, 0.0f);
    m->process(blockOf(block.data(), 1, lane.layout, &lane.work, &toggle));  // builds the tables
    const float* B = m->outputLowpassTable();
    FftContext context;
    const auto x = noise(4096, 3000.0, 5);
    const auto rest = noise(4096, 100.0, 6);
    std::vector<float> X(kTestStride, 0.0f), gains(kTestStride, 0.0f), reference(kTestStride, 0.0f);
    auto spectrumOf = [&](const std::vector<float>& v) {
        std::vector<float> y(4098, 0.0f);
        fkFftFwdRToCCS32(v.data(), y.data(), fftSpec(12), lane.work.fftBuffer);
        return y;
    };
    auto filtered = [&](float amount, int32_t type, const std::vector<float>& bass) {
        const auto spectrum = spectrumOf(x);
        std::copy(spectrum.begin(), spectrum.end(), X.begin());
        // The output is transformed in place: it holds a spectrum of N + 2.
        std::vector<float> out(kTestStride, 0.0f);
        std::copy(bass.begin(), bass.end(), out.begin());
        m->filterHarmonics(context, lane.work, lane.layout, rest.data(), X.data(), out.data(), amount, 0.0f,
                           0.0f, reference.data(), type, s.harmonicMaxLevel, B, gains.data());
        out.resize(bass.size());
        return out;
    };
    const auto bass = noise(4096, 2000.0, 7);
    EXPECT_EQ(filtered(0.0f, 1, bass), bass);
    for (int32_t i = 0; i < 4096; ++i) ASSERT_FLOAT_EQ(reference[i], rest[i] + bass[i]);

    const auto limited = spectrumOf(filtered(1.0f, 1, bass));
    const auto original = spectrumOf(bass);
    auto magnitude = [](const std::vector<float>& v, int32_t k) {
        return std::hypot(v[2 * k], v[2 * k + 1]);
    };
    for (int32_t k = 298; k <= 2048; ++k)
        ASSERT_LT(magnitude(limited, k), 1e-2f * magnitude(original, 200) + 1e-3f) << k;
    EXPECT_GT(magnitude(limited, 241), 0.0f);

    // The unclipped bass (X x B) passes the reduce type unchanged.
    std::vector<float> unclipped(4098);
    const auto xs = spectrumOf(x);
    for (int32_t k = 0; k <= 2048; ++k) {
        unclipped[2 * k] = xs[2 * k] * B[k];
        unclipped[2 * k + 1] = xs[2 * k + 1] * B[k];
    }
    fkFftInvCCSToR32(unclipped.data(), unclipped.data(), fftSpec(12), lane.work.fftBuffer);
    unclipped.resize(4096);
    const auto same = filtered(1.0f, 0, unclipped);
    for (int32_t i = 0; i < 4096; ++i) ASSERT_NEAR(same[i], unclipped[i], 1e-2f);
}

// Music 6 dB louder (its bass peaks near -8 dBFS) clipped at -10.5 dBFS
// through the lane framing: the sample peak below 100 Hz comes down by more
// than 5 % and the 1 to 4 kHz band moves by less than 0.5 dB; with the
// harmonics filter and the lane clipper's short-time limit as well.
TEST(BassClipper, ClipsTheBassOfLoudMusic)
{
    size_t frames = 0;
    const auto in = planarMusic(kTotal, 2.0f, &frames);
    TestLane lane(4096, 2048);
    ClipperSettings clipperSettings;
    clipperSettings.setDefaults();
    auto clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &clipperSettings, -1, false, true, nullptr, -1);
    const auto bassIn = brickwallBand(in[0], lane.work, kOrder, 0.0, 100.0);
    const auto midsIn = brickwallBand(in[0], lane.work, kOrder, 1000.0, 4000.0);
    for (float clean : {0.0f, 0.5f}) {
        BassClipperSettings s;
        s.threshold = 0.3f;
        s.overshootSoftness = 0.0f;
        s.removeHarmonics = clean;
        auto m = makeAligned<BassClipper>(&s);
        uint8_t toggle = 0;
        const auto out = lane.run(in, [&](float* block) {
            m->useClipper(clipper.get());
            m->process(blockOf(block, 2, lane.layout, &lane.work, &toggle));
        });
        for (float v : out[0]) ASSERT_TRUE(std::isfinite(v));
        const size_t from = 8192, to = frames - 8192;
        const auto bassOut = brickwallBand(out[0], lane.work, kOrder, 0.0, 100.0);
        EXPECT_LT(maxAbs(bassOut, from, to), 0.95 * maxAbs(bassIn, from, to)) << clean;
        const auto midsOut = brickwallBand(out[0], lane.work, kOrder, 1000.0, 4000.0);
        EXPECT_LT(std::fabs(db(rms(midsOut, from, to) / rms(midsIn, from, to))), 0.5) << clean;
        EXPECT_GT(BassClipperState::levelIn(*m)[0], BassClipperState::levelOut(*m)[0]);
    }
}

// Where the valleys leave the clipped bass as it was and the low pass moved
// the Nyquist bin, the valley filling's low pass without that bin is the
// inverse of the spectrum the first low pass kept: the output bit for bit
// as with a second transform, in every block and channel, for the settings
// that lead there (the post clip before the filter, soft overshoots).
TEST(BassClipper, ValleyFillingFromTheKeptSpectrumIsBitForBit)
{
    size_t frames = 0;
    const auto in = planarMusic(kTotal, 2.0f, &frames);
    TestLane lane(4096, 2048);
    struct Case {
        float softness;
        uint8_t postClip;
    };
    for (const Case k : {Case{0.0f, 0}, Case{0.5f, 0}, Case{0.0f, 1}}) {
        SCOPED_TRACE(testing::Message() << "softness " << k.softness << ", post clip " << int(k.postClip));
        BassClipperSettings s;
        s.threshold = 0.3f;
        s.overshootSoftness = k.softness;
        s.postClip = k.postClip;
        s.reduceValleys = 1;
        std::vector<float> out[2][2];
        int64_t taken[2] = {};
        for (bool keep : {false, true}) {
            const bool before = BassClipper::useKeptValleySpectrum(keep);
            auto m = makeAligned<BassClipper>(&s);
            uint8_t toggle = 0;
            const auto o = lane.run(
                in, [&](float* block) { m->process(blockOf(block, 2, lane.layout, &lane.work, &toggle)); });
            BassClipper::useKeptValleySpectrum(before);
            out[keep][0] = o[0];
            out[keep][1] = o[1];
            taken[keep] = m->keptValleySpectraTaken();
        }
        EXPECT_EQ(taken[0], 0);
        EXPECT_GT(taken[1], 10);  // the path runs in this music
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(out[0][c].size(), out[1][c].size());
            for (size_t i = 0; i < out[0][c].size(); ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(out[0][c][i]), std::bit_cast<uint32_t>(out[1][c][i]))
                    << "channel " << c << " sample " << i;
        }
    }
}

}  // namespace velorin
