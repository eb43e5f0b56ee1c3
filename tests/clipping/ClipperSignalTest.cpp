// The clipper on real signals, block by block as a lane runs it: driven
// music ends at the ceiling, a quiet or full-scale sine passes, a loud one
// is clipped to it, the scratch pool's old contents change nothing, wild
// settings give finite, bounded output, and in the chain one lane, four
// lanes and the inline channel give the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "ClipTestSupport.h"
#include "chain/ChainControl.h"
#include "chain/StageTestSupport.h"

namespace velorin {

using namespace cliptest;

TEST(ClipperSignal, DrivenMusicEndsAtTheCeiling)
{
    const float halfDbOver = kFullScale * std::pow(10.0f, 0.5f / 20.0f);
    for (float drive : {6.0f, 12.0f}) {
        SCOPED_TRACE(drive);
        ClipperRig rig;
        const Stereo x = music("music-a.wav", drive, 44100 * 3);
        ASSERT_GT(levelsOf(x).peak, 1.2f * kFullScale);
        const Stereo y = rig.run(x, rig.call());
        size_t over = 0;
        size_t total = 0;
        for (const auto& ch : y.channel) {
            for (size_t i = 4096; i + 4096 < ch.size(); ++i) {
                ++total;
                over += std::fabs(ch[i]) > kFullScale;
                ASSERT_LE(std::fabs(ch[i]), halfDbOver) << i;
            }
        }
        EXPECT_LE(static_cast<double>(over), 2e-4 * static_cast<double>(total)) << over;
        // Clipping, not gain: the loudness stays within 2 dB of the input's.
        EXPECT_GT(levelsOf(y, 4096).rms, levelsOf(x, 4096).rms * 0.79);
    }
}

TEST(ClipperSignal, SinesBelowTheCeilingPassAndLouderOnesAreClipped)
{
    const struct {
        float dbfs;
        double gainDb;  // output level over input level
        double tolerance;
    } cases[] = {{-20.0f, 0.0, 0.1}, {-6.0f, 0.0, 0.1}, {0.0f, 0.0, 0.1}, {6.0f, -6.0, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dbfs);
        ClipperRig rig;
        const Stereo x = sine(44100, 1000.0f, c.dbfs);
        const Stereo y = rig.run(x, rig.call());
        const Levels in = levelsOf(x, 8192);
        const Levels out = levelsOf(y, 8192);
        EXPECT_NEAR(20.0 * std::log10(out.rms / in.rms), c.gainDb, c.tolerance);
        EXPECT_LE(out.peak, 1.01f * kFullScale);
    }
}

TEST(ClipperSignal, OldScratchContentsChangeNothing)
{
    const Stereo x = music("music-a.wav", 12.0f, 44100);
    ClipperRig clean;
    const Stereo a = clean.run(x, clean.call());
    ClipperRig dirty;
    for (int32_t k = 0; k < max_ss; ++k) {
        for (int32_t i = 0; i < kScratchFloats; ++i)
            dirty.pool->ss[k][i] = static_cast<float>((i * 7919 + k) % 1000) * 1e3f;
        dirty.pool->ss_filled[k] = true;  // handed out before: claims give these contents
    }
    const Stereo b = dirty.run(x, dirty.call());
    for (int c = 0; c < 2; ++c) EXPECT_TRUE(a.channel[c] == b.channel[c]) << c;
}

namespace {

// Every keyed or fixed setting of one type set to the value.
template <class T>
void setEvery(ClipperSettings& s, T value)
{
    constexpr FieldKind kind = std::is_floating_point_v<T> ? FieldKind::Real
                               : sizeof(T) == 1            ? FieldKind::Byte
                                                           : FieldKind::Integer;
    for (const FieldRow<ClipperSettings>& row : kClipperSettingsFields)
        if (row.kind == kind) row.assign(s, static_cast<double>(value));
}

}  // namespace

TEST(ClipperSignal, WildSettingsGiveFiniteBoundedOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float f;
        int32_t i;
        uint8_t b;
    } profiles[] = {{nan, -1, 255},
                    {1e30f, 1 << 30, 1},
                    {-1e30f, -(1 << 30), 0},
                    {0.0f, 0, 0},
                    {std::numeric_limits<float>::infinity(), 1000, 7}};
    const Stereo x = music("music-a.wav", 12.0f, 44100 / 2);
    for (const auto& p : profiles) {
        SCOPED_TRACE(p.f);
        ClipperRig rig;
        setEvery<float>(rig.settings, p.f);
        setEvery<int32_t>(rig.settings, p.i);
        setEvery<uint8_t>(rig.settings, p.b);
        for (bool measuring : {false, true}) {
            ClipperOptions call = rig.call();
            call.measuring = measuring;
            const Stereo y = rig.run(x, call);
            for (const auto& ch : y.channel)
                for (float v : ch) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 800000.0f) << v;
        }
    }
}

namespace {

// Music at +12 dB through the chain's final clipper, block by block on
// `lanes` lanes, channel 1 on the worker or inline.
std::vector<std::vector<float>> chainRun(int32_t lanes, bool worker)
{
    stagetest::ChainHarness h;
    h.setGeometry(4096, 2048, 12, 2);
    h.info.sampleRate = 44100.0f;
    h.controls().runPreemphasisLimiting = 1;
    h.settings->laneClipper.runAsLimiter = 1;
    for (int32_t l = 1; l < lanes; ++l) h.chain->lanes[l] = ChainInstance::create(h.chain, l);
    if (!worker) {
        ClipperOptions o = h.chain->finalClipper->options();
        o.parallelStages = 0;
        h.chain->finalClipper->setOptions(o);
    }
    const Stereo x = music("music-a.wav", 12.0f, 44100 * 2);
    std::vector<std::vector<float>> out;
    for (size_t start = 0; start + 4096 <= x.size(); start += 2048) {
        std::vector<float> b(2 * kStride, 0.0f);
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < 4096; ++i) {
                const double s = std::sin(M_PI * (i + 0.5) / 4096);
                b[c * kStride + i] = x.channel[c][start + i] * static_cast<float>(s * s);
            }
        }
        h.runBlock(b.data(), static_cast<int>(out.size() % lanes));
        out.push_back(b);
    }
    return out;
}

}  // namespace

TEST(ClipperSignal, ChainLanesAndInlineChannelGiveTheSameSamples)
{
    const auto one = chainRun(1, true);
    ASSERT_GT(one.size(), 20u);
    float peak = 0.0f;
    for (const auto& b : one)
        for (float v : b) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 1.1f * kFullScale);  // the final clipper did run
    EXPECT_TRUE(one == chainRun(4, true));
    EXPECT_TRUE(one == chainRun(1, false));
}

}  // namespace velorin
