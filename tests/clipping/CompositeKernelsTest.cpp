// The composite clipper's MPX-domain steps with a real lane encoder: the
// FFT resamplers and the pilot low-pass against tones, the clip kernels, the
// half-block seams, the soft-clip table and the eight soft-clip loops
// against a naive loop written from their rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "clipping/CompositeClipper.h"
#include "tests/clipping/CompositeFixture.h"
#include "tests/clipping/CompositeState.h"

namespace velorin {

using namespace compositetest;

TEST_F(Composite, ResamplersAreTheIdentityOnBandLimitedSignals)
{
    tones({{21, 9000.0f}, {107, 5000.0f}, {299, 3000.0f}}, {{64, 7000.0f}, {320, 2000.0f}});
    const std::vector<float> left(channel[0].begin(), channel[0].begin() + kN);
    const std::vector<float> right(channel[1].begin(), channel[1].begin() + kN);
    for (MaskPart part : {MaskPart::WholeBlock, MaskPart::FirstHalf, MaskPart::SecondHalf}) {
        SCOPED_TRACE(static_cast<int>(part));
        // Halves: each half periodic on its own (tones of even bins only).
        if (part != MaskPart::WholeBlock)
            tones({{22, 9000.0f}, {108, 5000.0f}}, {{64, 7000.0f}, {320, 2000.0f}});
        const std::vector<float> l0(channel[0].begin(), channel[0].begin() + kN);
        float* a = CompositeState::encoderA(*clipper);
        float* b = CompositeState::encoderB(*clipper);
        clipper->upsampleStereo4x(part, channel[0].data(), channel[1].data(), a, b);
        const int32_t from = part == MaskPart::SecondHalf ? kN / 2 : 0;
        const int32_t to = part == MaskPart::FirstHalf ? kN / 2 : kN;
        // Every 4th sample is the input at a quarter of its amplitude.
        for (int32_t j = from; j < to; ++j) ASSERT_NEAR(a[4 * j], 0.25f * l0[j], 0.02f) << j;
        // Up to the RF rate and back.
        std::vector<float> keep(a + 4 * from, a + 4 * to);
        clipper->upsampleComposite4x(part, a, CompositeState::mpxOversampled(*clipper));
        clipper->downsampleComposite4x(part, CompositeState::mpxOversampled(*clipper), a);
        for (int32_t k = 4 * from; k < 4 * to; ++k)
            ASSERT_NEAR(a[k], keep[k - 4 * from], 1e-4f * 16000.0f) << k;
        // Down to the block rate through the pilot low-pass (nothing near it).
        clipper->pilotLowpassAndDecimate(part, a, b, channel[0].data(), channel[1].data(), false);
        for (int32_t j = from; j < to; ++j) ASSERT_NEAR(channel[0][j], l0[j], 1e-4f * 16000.0f) << j;
    }
    (void)left;
    (void)right;
}

// The x2 pair inside shapeComposite2x (up to 8 fs and back) is the identity
// on band-limited input: with nothing clipped (a high envelope) the step
// gives what the same step without the pair (shapeComposite) gives.
TEST_F(Composite, TheTwiceOversampledStepAddsNothingWhereNothingClips)
{
    tones({{21, 9000.0f}, {107, 5000.0f}, {299, 3000.0f}}, {{64, 7000.0f}, {320, 2000.0f}});
    const std::vector<float> in[2] = {channel[0], channel[1]};
    std::vector<float> high(kN + 64, 100.0f);
    clipper->shapeComposite(MaskPart::WholeBlock, pair(), high.data(), 1, 16384.0f, 0.0f, 1.0f);
    const std::vector<float> plain[2] = {channel[0], channel[1]};
    channel[0] = in[0];
    channel[1] = in[1];
    clipper->shapeComposite2x(MaskPart::WholeBlock, false, pair(), high.data(), 1, 16384.0f, 0.0f, 1.0f, 0);
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kN; ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(channel[c][i] - plain[c][i])));
    EXPECT_LT(worst, 1e-4 * 16000.0);
    RecordProperty("twice_difference", std::to_string(worst));
}

TEST_F(Composite, PilotLowPassRampsFrom17500HzAndClearsFrom18700Hz)
{
    // Tones in the 4x buffers at bins of the 4N transform (fs / N apart).
    const double spacing = kFs / kN;
    const int32_t bins[] = {341, 380, 390, 400, 420};  // 16.0, 17.8, 18.3, 18.75, 19.7 kHz
    float* a = CompositeState::encoderA(*clipper);
    float* b = CompositeState::encoderB(*clipper);
    const int32_t k175 = static_cast<int32_t>(17500.0f * kN / kFs);
    const int32_t k187 = static_cast<int32_t>(18700.0f * kN / kFs);
    const int32_t lo = 4 * (2 * k175 / 4);
    const int32_t hi = 4 * (2 * k187 / 4);
    for (int32_t bin : bins) {
        SCOPED_TRACE(bin * spacing);
        for (int32_t i = 0; i < 4 * kN; ++i)
            a[i] = b[i] = 1000.0f * static_cast<float>(std::sin(kTwoPi * bin * i / (4.0 * kN)));
        clipper->pilotLowpassAndDecimate(MaskPart::WholeBlock, a, b, channel[0].data(), channel[1].data(),
                                         false);
        const Tone t = lockIn(channel[0].data(), kN, bin * spacing, kFs);
        const int32_t j = 2 * bin;
        const double want = j < lo ? 1.0 : j >= hi ? 0.0 : static_cast<double>(hi - j) / (hi - lo + 1);
        EXPECT_NEAR(t.amplitude / 4000.0, want, 1e-3);
    }
    // Each half on its own (2N-point transforms, the ramp in its bins:
    // float positions from 2 (2 K17.5 / 4) to 2 (2 K18.7 / 4)); tones
    // periodic in a half (even bins).
    for (const MaskPart part : {MaskPart::FirstHalf, MaskPart::SecondHalf}) {
        const int32_t from = part == MaskPart::SecondHalf ? kN / 2 : 0;
        for (int32_t bin : {340, 380, 390, 400, 420}) {
            SCOPED_TRACE(::testing::Message() << static_cast<int>(part) << " " << bin * spacing);
            for (int32_t i = 0; i < 4 * kN; ++i)
                a[i] = b[i] = 1000.0f * static_cast<float>(std::sin(kTwoPi * bin * i / (4.0 * kN)));
            clipper->pilotLowpassAndDecimate(part, a, b, channel[0].data(), channel[1].data(), false);
            const Tone t = lockIn(channel[0].data() + from, kN / 2, bin * spacing, kFs);
            const int32_t j = bin;
            const int32_t halfLo = lo / 2;
            const int32_t halfHi = hi / 2;
            const double want = j < halfLo    ? 1.0
                                : j >= halfHi ? 0.0
                                              : static_cast<double>(halfHi - j) / (halfHi - halfLo + 1);
            EXPECT_NEAR(t.amplitude / 4000.0, want, 1e-3);
        }
    }
}

TEST_F(Composite, ClipKernels)
{
    for (bool lanes : {false, true}) {
        SseSwitch sse(lanes);
        SCOPED_TRACE(lanes);
        std::vector<float> env(8, 1.0f);
        struct Case {
            float u;
            float t;
            float want;
        };
        // partialClip at a level of 100: t = 1 clips, t = 0 keeps, t = 0.5
        // halves the overshoot, t = 2 stops at zero.
        const Case cases[] = {{150.0f, 1.0f, 100.0f}, {-150.0f, 1.0f, -100.0f}, {150.0f, 0.0f, 150.0f},
                              {150.0f, 0.5f, 125.0f}, {90.0f, 0.5f, 90.0f},     {300.0f, 2.0f, 0.0f},
                              {-300.0f, 2.0f, 0.0f}};
        for (const Case& c : cases) {
            std::vector<float> u(16 * 8, c.u);
            clipper->partialClip(u.data(), env.data(), 100.0f, c.t, 16, 0, 8);
            EXPECT_EQ(u[37], c.want) << c.u << " " << c.t;
        }
        // A first overshoot (no residue) is removed by ov h / (1 - h) more,
        // at most the level; the residue remembers the total.
        std::fill(CompositeState::residue(*clipper), CompositeState::residue(*clipper) + 64, 0.0f);
        std::vector<float> u(64, 110.0f);
        u[1] = 200.0f;
        u[2] = -100.5f;
        clipper->adaptiveOverclip(u.data(), env.data(), 100.0f, 0.5f, 16, 0, 4);
        EXPECT_NEAR(u[0], 100.0f - 10.0f, 1e-3f);  // h = 0.5: once more
        EXPECT_NEAR(CompositeState::residue(*clipper)[0], 20.0f, 1e-3f);
        EXPECT_NEAR(u[1], 0.0f, 1e-3f);  // 100 more would be 100: at most the level
        EXPECT_NEAR(u[2], -99.5f, 1e-3f);
        // hardClipWithResidue clips and records what it took.
        std::vector<float> v(64, -130.0f);
        clipper->hardClipWithResidue(v.data(), env.data(), 100.0f, 16, 0, 4);
        EXPECT_EQ(v[5], -100.0f);
        EXPECT_EQ(CompositeState::residue(*clipper)[5], 30.0f);
        // The two clamps, 4 and 16 samples per block sample, over their
        // block samples only; the limit follows the envelope.
        std::vector<float> e2 = {1.0f, 0.5f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
        std::vector<float> g(4 * 8, 150.0f);
        clipper->clampGroups(g.data(), e2.data(), 100.0f, 1, 3);
        EXPECT_EQ(g[3], 150.0f);   // block sample 0: outside
        EXPECT_EQ(g[4], 50.0f);    // block sample 1: 100 x 0.5
        EXPECT_EQ(g[11], 150.0f);  // block sample 2: 200, not reached
        EXPECT_EQ(g[12], 150.0f);  // block sample 3: outside
        std::vector<float> r(16 * 8, -150.0f);
        clipper->clampRfGroups(r.data(), e2.data(), 100.0f, 0, 4);
        EXPECT_EQ(r[15], -100.0f);
        EXPECT_EQ(r[16], -50.0f);
        EXPECT_EQ(r[47], -150.0f);  // block sample 2: within 200
        EXPECT_EQ(r[64], -150.0f);  // block sample 4: outside
    }
}

TEST_F(Composite, HalfSeamsAtOrder12WithoutTheSideband)
{
    clipper->setOrder(12);
    constexpr int32_t n = 1 << 12;
    std::vector<float> l(n + 64), r(n + 64);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> u(-5000.0f, 5000.0f);
    for (int32_t i = 0; i < n; ++i) {
        l[i] = u(random);
        r[i] = u(random);
    }
    const std::vector<float> l0 = l;
    clipper->prepareHalfSeams(l.data(), r.data(), false);
    EXPECT_EQ(CompositeState::seamKey(*clipper)[0], 32);
    EXPECT_EQ(CompositeState::seamKey(*clipper)[1], 8);
    for (int32_t i = 0; i <= 8; ++i) EXPECT_EQ(CompositeState::seamTable(*clipper)[i], 1.0f) << i;
    EXPECT_NEAR(CompositeState::seamTable(*clipper)[20], 0.5f, 1e-6f);
    for (int32_t i = 0; i < n; ++i) {
        const bool edge = i < 32 || i >= n - 32;
        if (!edge) {
            ASSERT_EQ(l[i], l0[i]) << i;
        }
        if (i < 8) {
            ASSERT_EQ(l[i], l0[n / 2 + i]) << i;  // the half's start continues its own end
        }
    }
    // Joined without a change in between: the edges come back, the seam
    // (N/2 - 8 .. N/2 + 7) mixes two equal versions... of different
    // samples: each half's wrapped copy is its partner's.
    std::vector<float> envelopeLarge(n, 1.0f);
    std::vector<float> second = l;
    clipper->joinHalfSeams(l.data(), r.data(), envelopeLarge.data(), false, 32768.0f);
    for (int32_t i = 0; i < n; ++i) {
        if (i >= n / 2 - 8 && i < n / 2 + 8) continue;
        ASSERT_EQ(l[i], l0[i]) << i;
    }
    // The seam crossfade: the first half's own result at N/2 - 8 falls to
    // its wrapped copy at N/2 + 7.
    EXPECT_EQ(CompositeState::joinKey(*clipper)[1], 8);
    // Restored edges are limited to the envelope.
    clipper->prepareHalfSeams(l.data(), r.data(), false);
    std::vector<float> small(n, 0.01f);
    clipper->joinHalfSeams(l.data(), r.data(), small.data(), false, 32768.0f);
    for (int32_t i = 0; i < 32; ++i) ASSERT_LE(std::fabs(l[i]), 327.68f + 1e-3f) << i;
}

TEST_F(Composite, SoftClipTableWithTheDefaults)
{
    clipper->setSampleRate(48000.0f);
    clipper->buildSoftClipTable(10);
    // T = 0.56 x 5.208e-6 x 0.3066 fs / (0.707^10 + 1) = 0.0416.
    const float c = 0.3066038f * 48000.0f / (std::pow(0.707f, 10.0f) + 1.0f);
    EXPECT_NEAR(0.56f * 5.20833328e-06f * c, 0.0416f, 1e-4f);
    EXPECT_EQ(CompositeState::tableKey(*clipper)[1], 1.10677083e-05f * c);
    const auto& t = CompositeState::softClipTable(*clipper);
    // Levels 1 and 2 (entries 768 + 256 x level): below the clamp.
    EXPECT_NEAR(t[768 + 256][1], 0.088f, 0.004f);
    EXPECT_NEAR(t[768 + 511][1], 0.040f, 0.003f);
    EXPECT_NEAR(t[768 - 256][0], -0.088f, 0.004f);
    // At zero the step (about 0.26) is cut to the clamp, about 0.234.
    float largest = 0.0f;
    for (int32_t i = 0; i < CompositeClipper::kTableEntries; ++i) {
        largest = std::max({largest, std::fabs(t[i][0]), std::fabs(t[i][1])});
        ASSERT_EQ(t[i][0], -t[1535 - i][1]) << i;  // mirror-symmetric
    }
    EXPECT_NEAR(largest, 0.234f, 0.006f);
    EXPECT_EQ(t[768][1], largest);
    // The key holds: a second build changes nothing.
    const float before = t[900][1];
    CompositeState::softClipTable(*clipper)[900][1] = 5.0f;
    clipper->buildSoftClipTable(10);
    EXPECT_EQ(t[900][1], 5.0f);
    CompositeState::softClipTable(*clipper)[900][1] = before;

    // Curve settings that are not numbers take their defaults: the same
    // table; a changed offset makes another one.
    std::vector<float> defaults(&t[0][0], &t[0][0] + 2 * CompositeClipper::kTableEntries);
    settings.softClipCurveOffset = NAN;
    settings.softClipCurvePower = INFINITY;
    settings.softClipStepScale = -INFINITY;
    CompositeState::tableKey(*clipper)[0] = -1.0f;
    clipper->buildSoftClipTable(10);
    EXPECT_TRUE(std::equal(defaults.begin(), defaults.end(), &t[0][0]));
    settings.softClipCurveOffset = 0.6f;
    clipper->buildSoftClipTable(10);
    EXPECT_FALSE(std::equal(defaults.begin(), defaults.end(), &t[0][0]));
    settings = ClipperSettings();
}

namespace {

// The loops written out from their rules, one lane or track at a time.
void naiveLoop(SoftClipVariant variant, bool lanes, const SoftClipRange& g, std::vector<float>& signal,
               std::vector<float>& excess)
{
    auto at = [&g](int32_t i) { return g.positionBase | (g.positionMask & i); };
    const std::vector<float> input = signal;
    const int32_t tracks = lanes ? 4 : 1;
    const int32_t q = (g.end - g.windowStart) / tracks;
    if (lanes) {
        excess[g.end / 16] = 0.01f;
        excess[g.end / 16 + 1] = 0.01f;
        std::fill(signal.begin() + g.guard, signal.begin() + g.guard + 16, 0.0f);
    }
    std::vector<float> out(signal.size(), NAN);
    const std::vector<float>& source = lanes ? signal : input;
    std::vector<float> live = source;
    for (int32_t lane = 0; lane < tracks; ++lane) {
        const int32_t s = g.windowStart + lane * q;
        float prev = s > 0 ? (lanes ? signal[at(s - 1)] : live[at(s - 1)]) : live[at(0)];
        for (int32_t a = s; a < s + q; a += 16) {
            const int32_t k = a / 16;
            const float y = 4096.0f * g.envelope[k];
            prev = std::clamp(prev, -y, y);
            const float l = 512.0f / (1.01f * y);
            const float rb = k > 0 ? excess[k - 1] : 0.04f;
            const float r0 = excess[k];
            const float ra = excess[k + 1];
            const bool near = rb > 1.0f || r0 > 1.0f || ra > 1.0f;
            const float m = lanes ? (near ? r0 * g.stepScale : 0.01f)
                                  : r0 * g.stepScale * (near ? 1.0f : 0.01f);
            for (int32_t j = 0; j < 16; ++j) {
                float t = lanes ? signal[at(a + j)] : live[at(a + j)];
                const float mj = std::max(std::max((16 - j) / 16.0f * (std::max(rb, 1.0f) - 1.0f),
                                                   (j + 1) / 16.0f * (std::max(ra, 1.0f) - 1.0f)) +
                                              1.0f,
                                          std::max(r0, 1.0f));
                if (variant == SoftClipVariant::Quarter)
                    t /= std::sqrt(std::sqrt(mj));
                else if (variant == SoftClipVariant::Half)
                    t /= std::sqrt(mj);
                else if (variant == SoftClipVariant::Full)
                    t /= mj;
                const int32_t idx = std::clamp(
                    static_cast<int32_t>(std::trunc(l * prev + (lanes ? 0.0f : 0.5f))), -512, 512);
                const float down = g.table[768 + idx][0] * y;
                const float up = g.table[768 + idx][1] * y;
                const float w = t - prev;
                const float c = std::max(std::min(w, up), down);
                const float gain = c != 0.0f ? std::max(w / (c * m), 1.0f) : 1.0f;
                const float v = std::max(std::min(prev + up * gain, t), prev + down * gain);
                prev = v;
                if (lanes)
                    out[a + j] = v;
                else
                    live[at(a + j)] = v;
            }
        }
    }
    if (!lanes) {
        signal = live;
        return;
    }
    // Every result at its mapped position: a half's lead-out (lead-in) into
    // its own start (end), as the one-track loops write it.
    for (int32_t i = g.windowStart; i < g.end; ++i) signal[at(i)] = out[i];
}

}  // namespace

// Which loop each mask pass runs: A (the target) up to pass y, then B, C, D.
TEST_F(Composite, MaskPassesChooseTheirSoftClipLoop)
{
    using V = SoftClipVariant;
    struct Case {
        int32_t k;
        bool legacy;
        std::vector<V> want;  // passes r = 0, 1, ...
    };
    const Case cases[] = {
        {10,
         false,
         {V::Plain, V::Plain, V::Plain, V::Plain, V::Plain, V::Quarter, V::Half, V::Full, V::Full}},
        {3, false, {V::Plain, V::Plain, V::Plain}},
        {5, false, {V::Plain, V::Plain, V::Plain, V::Plain, V::Quarter}},
        {12,
         false,
         {V::Plain, V::Plain, V::Plain, V::Plain, V::Plain, V::Plain, V::Quarter, V::Half, V::Full}},
        {10, true, std::vector<V>(10, V::Plain)},
    };
    for (const Case& c : cases)
        for (size_t r = 0; r < c.want.size(); ++r)
            EXPECT_EQ(CompositeClipper::softClipVariantOf(c.k, static_cast<int32_t>(r), c.legacy), c.want[r])
                << c.k << " " << c.legacy << " " << r;
}

TEST_F(Composite, TheEightSoftClipLoopsFollowTheirRules)
{
    clipper->buildSoftClipTable(10);
    constexpr int32_t big = 16 * kN;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> signal(big + 32);
    std::vector<float> env(kN + 64);
    for (int32_t j = 0; j < kN + 64; ++j) env[j] = 0.8f + 0.4f * static_cast<float>(std::sin(j * 0.01));
    for (int32_t i = 0; i < big; ++i)
        signal[i] = 5000.0f * static_cast<float>(std::sin(i * 0.003)) + 1500.0f * u(random);
    std::vector<float> excess(RfSpectrumMask::kExcessFloats, 0.04f);
    for (int32_t j = 300; j < 420; ++j) excess[j] = 1.0f + 0.02f * static_cast<float>(j - 300);
    for (int32_t j = 800; j < 812; ++j) excess[j] = 3.0f;
    // Across the middle: the halves' lead-out and lead-in clip too.
    for (int32_t j = kN / 2 - 12; j < kN / 2 + 12; ++j) excess[j] = 2.0f;

    struct Part {
        MaskPart part;
        int32_t start;
        int32_t end;
        int32_t mask;
        int32_t base;
    };
    const Part parts[] = {{MaskPart::WholeBlock, 0, big, -1, 0},
                          {MaskPart::WholeBlock, 1024, big - 1024, -1, 0},
                          {MaskPart::FirstHalf, 512, big / 2 + 256, big / 2 - 1, 0},
                          {MaskPart::SecondHalf, big / 2 - 256, big - 512, big / 2 - 1, big / 2}};
    for (bool lanes : {false, true}) {
        for (SoftClipVariant v : {SoftClipVariant::Plain, SoftClipVariant::Quarter, SoftClipVariant::Half,
                                  SoftClipVariant::Full}) {
            for (const Part& p : parts) {
                SCOPED_TRACE(::testing::Message()
                             << "lanes " << lanes << " variant " << static_cast<int>(v) << " part "
                             << static_cast<int>(p.part) << " from " << p.start);
                SoftClipRange g;
                g.envelope = env.data();
                g.table = CompositeState::softClipTable(*clipper);
                g.windowStart = p.start;
                g.end = p.end;
                g.positionMask = p.mask;
                g.positionBase = p.base;
                g.stepScale = 2.5f;
                g.part = p.part;
                g.cacheKey = p.start;
                g.guard = big;
                std::vector<float> got = signal;
                std::vector<float> gotExcess = excess;
                g.signal = got.data();
                g.excess = gotExcess.data();
                if (lanes)
                    softClipLoopLanes(
                        v, g, CompositeState::ceilingCache(*clipper)[p.part == MaskPart::SecondHalf ? 1 : 0]);
                else
                    softClipLoopTrack(v, g);
                std::vector<float> want = signal;
                std::vector<float> wantExcess = excess;
                naiveLoop(v, lanes, g, want, wantExcess);
                int32_t changed = 0;
                for (int32_t i = 0; i < big; ++i) {
                    ASSERT_NEAR(got[i], want[i], 1e-3f) << i;
                    changed += got[i] != signal[i];
                }
                EXPECT_GT(changed, 0);
            }
        }
    }
    // At the baseline excess every loop returns the target.
    std::vector<float> baseline(RfSpectrumMask::kExcessFloats, 0.04f);
    for (bool lanes : {false, true}) {
        for (SoftClipVariant v : {SoftClipVariant::Plain, SoftClipVariant::Full}) {
            std::vector<float> got = signal;
            std::vector<float> r = baseline;
            SoftClipRange g;
            g.signal = got.data();
            g.envelope = env.data();
            g.excess = r.data();
            g.table = CompositeState::softClipTable(*clipper);
            g.windowStart = 1024;
            g.end = big - 1024;
            g.guard = big;
            g.cacheKey = 1024;
            if (lanes)
                softClipLoopLanes(v, g, CompositeState::ceilingCache(*clipper)[0]);
            else
                softClipLoopTrack(v, g);
            for (int32_t i = 1024; i < big - 1024; ++i) {
                const float y = 4096.0f * env[i / 16];
                if (std::fabs(signal[i]) < y) {
                    ASSERT_EQ(got[i], signal[i]) << i;
                }
            }
        }
    }
}

TEST_F(Composite, ACeilingCacheFollowsEveryEnvelopeValue)
{
    SseSwitch sse(true);
    clipper->buildSoftClipTable(10);
    constexpr int32_t big = 16 * kN;
    std::vector<float> signal(big + 32);
    for (int32_t i = 0; i < big; ++i) signal[i] = 6000.0f * static_cast<float>(std::sin(i * 0.05));
    std::vector<float> excess(RfSpectrumMask::kExcessFloats, 1.2f);  // steps cut to a third
    std::vector<float> env(kN + 64, 1.0f);
    SoftClipRange g;
    g.envelope = env.data();
    g.excess = excess.data();
    g.table = CompositeState::softClipTable(*clipper);
    g.windowStart = 1024;
    g.end = big - 1024;
    g.guard = big;
    g.cacheKey = 1024;
    std::vector<float> first = signal;
    g.signal = first.data();
    softClipLoopLanes(SoftClipVariant::Plain, g, CompositeState::ceilingCache(*clipper)[0]);
    // A lower envelope far from samples 40 and 56: its ceiling must count.
    for (int32_t j = 500; j < 520; ++j) env[j] = 0.5f;
    std::vector<float> second = signal;
    g.signal = second.data();
    softClipLoopLanes(SoftClipVariant::Plain, g, CompositeState::ceilingCache(*clipper)[0]);
    // As a loop with a cleared cache.
    std::vector<float> fresh = signal;
    g.signal = fresh.data();
    CompositeState::ceilingCache(*clipper)[0].keyEnd = -1;
    softClipLoopLanes(SoftClipVariant::Plain, g, CompositeState::ceilingCache(*clipper)[0]);
    EXPECT_EQ(second, fresh);
    EXPECT_NE(second, first);
}

}  // namespace velorin
