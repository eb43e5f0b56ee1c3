// The orders of the stage's pre-steps (bass protection and pre-limiter, and
// the pre-limiter ending the run as monitor or difference output), each run
// over many consecutive blocks of loud music: the output stays finite and
// bounded block after block, and every order that runs a pre-step gives
// other samples than the plain run. The suite runs 40 blocks per order;
// scripts/clip-history-soak.sh runs 1,000.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ClipTestSupport.h"

namespace velorin {

using namespace cliptest;

namespace {

int32_t blocksPerOrder()
{
    const char* soak = std::getenv("VELORIN_CLIP_ROW_BLOCKS");
    const int32_t n = soak ? std::atoi(soak) : 0;
    return n > 0 ? n : 40;
}

struct PreStepOrder {
    const char* name;
    uint8_t bassProtection;
    uint8_t preLimiterAfter;
    uint8_t preLimiterOn;
    uint8_t monitor;
    uint8_t difference;
    bool light;
};

// The music looped to `frames`, 6 dB over its level.
Stereo loopedMusic(size_t frames)
{
    static const Stereo x = music("music-a.wav", 6.0f);
    Stereo y;
    for (int c = 0; c < 2; ++c) {
        y.channel[c].resize(frames);
        for (size_t i = 0; i < frames; ++i) y.channel[c][i] = x.channel[c][i % x.size()];
    }
    return y;
}

}  // namespace

TEST(ClipPreStepRows, EveryOrderRunsLongAndStaysBounded)
{
    const PreStepOrder orders[] = {
        {"nothing", 0, 0, 0, 0, 0, false},
        {"pre-limiter", 0, 0, 1, 0, 0, false},
        {"protection", 1, 0, 0, 0, 0, false},
        {"pre-limiter then protection", 1, 0, 1, 0, 0, false},
        {"protection then pre-limiter", 1, 1, 1, 0, 0, false},
        {"pre-limiter as monitor output", 0, 0, 1, 1, 0, false},
        {"pre-limiter difference", 1, 0, 1, 0, 1, false},
        {"light form, pre-limiter skipped", 0, 0, 1, 0, 0, true},
    };
    const int32_t blocks = blocksPerOrder();
    const Stereo x = loopedMusic(static_cast<size_t>(blocks + 1) * 2048);
    std::vector<float> plain;
    for (const PreStepOrder& o : orders) {
        SCOPED_TRACE(o.name);
        ClipperRig rig;
        rig.settings.bassProtection = o.bassProtection;
        rig.settings.preLimiterAfterBassProtection = o.preLimiterAfter;
        rig.settings.preLimiterOn = o.preLimiterOn;
        rig.settings.preLimiterMonitor = o.monitor;
        rig.settings.preLimiterDifference = o.difference;
        ClipperOptions call = rig.call();
        call.measuring = o.light;
        const Stereo y = rig.run(x, call);
        // The difference output is the pre-limiter's change to the block:
        // bounded by the block itself.
        const float bound = 4.0f * kFullScale;
        for (const auto& ch : y.channel)
            for (size_t i = 0; i < ch.size(); ++i)
                ASSERT_TRUE(std::isfinite(ch[i]) && std::fabs(ch[i]) <= bound) << i << " " << ch[i];
        if (plain.empty()) {
            plain = y.channel[0];
            continue;
        }
        size_t differing = 0;
        for (size_t i = 0; i < plain.size(); ++i) differing += plain[i] != y.channel[0][i];
        EXPECT_GT(differing, plain.size() / 100);
    }
}

}  // namespace velorin
