// The bass clipper, Immersive Bass, the legacy bass boost and the brilliance
// module through the whole processor on music: each changes the programme,
// the output stays finite, and 0, 1 and 4 lanes give the same output.
#include <gtest/gtest.h>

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
        if (!rig.framework || !rig.chain)
            return in;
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

}  // namespace velorin
