// The phase delay through the whole processor: a flat delay curve is a plain
// delay of 16 samples, which the reported processing delay takes up, so the
// aligned output is the output without the stage; 0, 1 and 4 lanes agree.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/ModuleTestSupport.h"
#include "tests/app/FramedProcessor.h"

namespace velorin {

TEST(PhaseDelayEndToEnd, FlatCurveRaisesTheDelayAndKeepsTheProgramme)
{
    const int32_t n = 3 * 44100;
    const std::vector<std::vector<float>> in = {noise(n, 6000.0, 1), noise(n, 6000.0, 2)};
    auto runWith = [&](int32_t lanes, bool on, int32_t* latency) {
        FramedProcessor rig(lanes);
        EXPECT_TRUE(rig.framework && rig.chain);
        if (!rig.framework || !rig.chain) return in;
        rig.settings->phaseDelay.curve.enabled = on ? 1 : 0;
        auto out = rig.run(in, 44100.0f);
        *latency = rig.p->latencyTotal;
        return out;
    };
    int32_t off = 0, on = 0;
    const auto plain = runWith(1, false, &off);
    const auto delayed = runWith(1, true, &on);
    EXPECT_EQ(on - off, 32);
    for (int c = 0; c < 2; ++c) {
        double diff = 0.0, sum = 0.0;
        for (int32_t i = 8192; i < n - 8192; ++i) {
            diff += std::pow(static_cast<double>(delayed[c][i]) - plain[c][i], 2.0);
            sum += std::pow(static_cast<double>(plain[c][i]), 2.0);
        }
        EXPECT_LT(10.0 * std::log10(diff / sum), -60.0) << c;
    }
    for (int32_t lanes : {0, 4}) {
        int32_t latency = 0;
        const auto other = runWith(lanes, true, &latency);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < n; ++i)
                ASSERT_NEAR(other[c][i], delayed[c][i], 0.01) << lanes << " " << i;
    }
}

}  // namespace velorin
