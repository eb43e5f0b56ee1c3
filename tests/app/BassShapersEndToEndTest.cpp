// The bass clipper, Immersive Bass, the legacy bass boost and the brilliance
// module through the whole processor on music: each changes the programme,
// the output stays finite, and 0, 1 and 4 lanes give the same output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "modules/ModuleTestSupport.h"
#include "support/MusicData.h"
#include "tests/app/FramedProcessor.h"

namespace velorin {

TEST(BassShapersEndToEnd, EachChangesTheProgrammeAlikeOnAnyLaneCount)
{
    const auto music = musicFrames();
    const int32_t n = 2 * 44100;
    ASSERT_GE(static_cast<int32_t>(music.size()), 2 * n);
    std::vector<std::vector<float>> in(2, std::vector<float>(n));
    for (int32_t i = 0; i < n; ++i) {
        in[0][i] = 2.0f * music[2 * i];
        in[1][i] = 2.0f * music[2 * i + 1];
    }
    using Setup = std::function<void(ProcessorSettings&)>;
    auto runWith = [&](int32_t lanes, const Setup& setup) {
        FramedProcessor rig(lanes);
        EXPECT_TRUE(rig.framework && rig.chain);
        if (!rig.framework || !rig.chain) return in;
        setup(*rig.settings);
        return rig.run(in, 44100.0f);
    };
    const auto plain = runWith(1, [](ProcessorSettings&) {});
    struct Case {
        const char* name;
        Setup setup;
    };
    const Case cases[] = {
        {"bass clipper",
         [](ProcessorSettings& s) {
             s.bassClipper.enabled = 1;
             s.bassClipper.location = 1;
             s.bassClipper.threshold = 0.3f;
             s.bassClipper.overshootSoftness = 0.0f;
             s.bassClipper.removeHarmonics = 0.5f;
         }},
        {"immersive bass",
         [](ProcessorSettings& s) {
             s.immersiveBass.enabled = 1;
             s.immersiveBass.placement = 3;
             s.immersiveBass.cleanupAmount = 0.5f;
         }},
        {"legacy bass boost",
         [](ProcessorSettings& s) {
             s.bassBoost.enabled = 1;
             s.bassBoost.location = 1;
             s.legacyBassBoost.enabled = 1;
         }},
        {"brilliance", [](ProcessorSettings& s) { s.stereoClip[0].enabled = 1; }},
    };
    for (const Case& c : cases) {
        const auto one = runWith(1, c.setup);
        double change = 0.0, level = 0.0;
        for (int32_t ch = 0; ch < 2; ++ch) {
            for (int32_t i = 8192; i < n - 8192; ++i) {
                ASSERT_TRUE(std::isfinite(one[ch][i])) << c.name;
                change += std::pow(static_cast<double>(one[ch][i]) - plain[ch][i], 2.0);
                level += std::pow(static_cast<double>(plain[ch][i]), 2.0);
            }
        }
        EXPECT_GT(10.0 * std::log10(change / level), -60.0) << c.name;
        for (int32_t lanes : {0, 4}) {
            const auto other = runWith(lanes, c.setup);
            for (int32_t ch = 0; ch < 2; ++ch)
                for (int32_t i = 0; i < n; ++i)
                    ASSERT_NEAR(other[ch][i], one[ch][i], 0.01) << c.name << " " << lanes << " " << i;
        }
    }
}

namespace {

// The sample peak of x brick-wall band-passed to [lo, hi) Hz, and the band's
// mean square, from 2^16-sample segments half overlapped: each segment
// counts only its middle half, away from the circular edges.
struct BandFigures {
    double peak = 0.0;
    double power = 0.0;
};

BandFigures bandFigures(const std::vector<float>& x, FftWorkMemory& work, double lo, double hi)
{
    constexpr int32_t kOrder = 16, kSegment = 1 << kOrder, kQuarter = kSegment / 4;
    BandFigures f;
    size_t counted = 0;
    for (size_t start = 0; start + kSegment <= x.size(); start += 2 * kQuarter) {
        const std::vector<float> part(x.begin() + static_cast<ptrdiff_t>(start),
                                      x.begin() + static_cast<ptrdiff_t>(start + kSegment));
        const auto band = brickwallBand(part, work, kOrder, lo, hi);
        f.peak = std::max(f.peak, maxAbs(band, kQuarter, 3 * kQuarter));
        for (int32_t i = kQuarter; i < 3 * kQuarter; ++i) f.power += static_cast<double>(band[i]) * band[i];
        counted += 2 * kQuarter;
    }
    f.power /= static_cast<double>(std::max<size_t>(counted, 1));
    return f;
}

}  // namespace

// The bass clipper at its own defaults (threshold 0.71, cubic, softness 2,
// before the clipper) on music 6 dB louder, through the whole processor:
// the bass reaching it peaks near +2.4 dBFS, above its level of -3 dBFS, so
// the sample peak below 100 Hz comes down, while the 1 to 4 kHz band stays
// within 0.5 dB.
TEST(BassShapersEndToEnd, BassClipperAtItsDefaultsLowersTheBassOfLoudMusic)
{
    const auto music = musicFrames();
    const int32_t n = static_cast<int32_t>(music.size() / 2);
    std::vector<std::vector<float>> in(2, std::vector<float>(n));
    for (int32_t i = 0; i < n; ++i) {
        in[0][i] = 2.0f * music[2 * i];
        in[1][i] = 2.0f * music[2 * i + 1];
    }
    auto runWith = [&](bool on) {
        FramedProcessor rig(1);
        EXPECT_TRUE(rig.framework && rig.chain);
        if (!rig.framework || !rig.chain) return in;
        rig.settings->bassClipper.enabled = on ? 1 : 0;
        return rig.run(in, 44100.0f);
    };
    const auto plain = runWith(false);
    const auto clipped = runWith(true);
    FftWorkMemory work;
    work.allocate(true);
    for (int32_t c = 0; c < 2; ++c) {
        const BandFigures bassIn = bandFigures(plain[c], work, 0.0, 100.0);
        const BandFigures bassOut = bandFigures(clipped[c], work, 0.0, 100.0);
        const BandFigures midsIn = bandFigures(plain[c], work, 1000.0, 4000.0);
        const BandFigures midsOut = bandFigures(clipped[c], work, 1000.0, 4000.0);
        EXPECT_GT(bassIn.peak, 0.71 * 32768.0) << c;
        EXPECT_LT(bassOut.peak, 0.99 * bassIn.peak) << c;
        EXPECT_LT(std::fabs(10.0 * std::log10(midsOut.power / midsIn.power)), 0.5) << c;
    }
    work.release();
}

}  // namespace velorin
