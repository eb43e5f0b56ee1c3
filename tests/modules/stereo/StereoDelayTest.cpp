// The wideband delayed stereo enhancer through the lanes' block framing.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/stereo/StereoDelay.h"

namespace velorin {

template <>
struct ModuleStateAccess<StereoDelay> {
    static auto& delaySamples(StereoDelay& m) { return m.delaySamples; }
    static auto& displayEffect(StereoDelay& m) { return m.displayEffect; }
};
using StereoDelayState = ModuleStateAccess<StereoDelay>;

namespace {

using Signal = std::vector<std::vector<float>>;

// A nearly mono programme: a common part and a small difference.
Signal narrowStereo(int32_t count, double width)
{
    const auto m = noise(count, 6000.0, 1);
    const auto d = noise(count, 6000.0 * width, 2);
    Signal x(2, std::vector<float>(count));
    for (int32_t i = 0; i < count; ++i) {
        x[0][i] = m[i] + d[i];
        x[1][i] = m[i] - d[i];
    }
    return x;
}

std::vector<float> side(const Signal& x)
{
    std::vector<float> s(x[0].size());
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * (x[0][i] - x[1][i]);
    return s;
}

Signal runDelay(StereoDelaySettings& settings, const Signal& in, int32_t length = 4096,
                int32_t overlap = 1024)
{
    TestLane lane(length, overlap);
    auto module = makeAligned<StereoDelay>("test", &settings);
    return lane.run(in, [&](float* block) { module->process(blockOf(block, 2, lane.layout, &lane.work)); });
}

}  // namespace

// Mono passes unchanged; a narrow image gets wider, in the normal and the
// full-overlap framing.
TEST(StereoDelay, MonoPassesNarrowImageWidens)
{
    StereoDelaySettings s;
    const int32_t n = 60000;
    const auto m = noise(n, 6000.0, 4);
    const Signal mono = {m, m};
    const Signal out = runDelay(s, mono);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 4096; i < n - 4096; ++i) ASSERT_NEAR(out[c][i], m[i], 0.05) << c << " " << i;

    const Signal narrow = narrowStereo(n, 0.1);
    for (const int32_t overlap : {1024, 3072}) {
        const Signal widened = runDelay(s, narrow, 4096, overlap);
        const double before = rms(side(narrow), 20000, n - 4096);
        const double after = rms(side(widened), 20000, n - 4096);
        EXPECT_GT(db(after / before), 0.3) << overlap;
        for (int32_t c = 0; c < 2; ++c)
            for (float v : widened[c]) ASSERT_TRUE(std::isfinite(v));
    }
}

// Flip needs a delay above 0: with delay 0 the flip setting changes nothing;
// with a delay it turns the added signal over.
TEST(StereoDelay, FlipOnlyWithADelay)
{
    const Signal narrow = narrowStereo(30000, 0.1);
    StereoDelaySettings a, b;
    a.delayMs = b.delayMs = 0.0f;
    a.flip = 1;
    b.flip = 0;
    EXPECT_EQ(runDelay(a, narrow), runDelay(b, narrow));
    a.delayMs = b.delayMs = 5.0f;
    EXPECT_NE(runDelay(a, narrow), runDelay(b, narrow));
}

// A delay beyond the ring is cut to 16,383 samples; values that are not
// finite or out of range leave the output finite.
TEST(StereoDelay, DelayCutAndHostileSettings)
{
    TestLane lane(4096, 1024);
    StereoDelaySettings s;
    auto module = makeAligned<StereoDelay>("test", &s);
    const Signal x = narrowStereo(4096, 0.2);
    std::vector<float> block(2 * kTestStride);
    const float hostile[] = {0.0f,
                             -1.0f,
                             1e30f,
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    const StereoDelaySettings defaults;
    for (const auto& row : kStereoDelayFloatRows) {
        for (float v : hostile) {
            s = defaults;
            row.assign(s, v);
            s.delayMs = 1000.0f;
            for (int32_t b = 0; b < 3; ++b) {
                std::copy(x[0].begin(), x[0].end(), block.begin());
                std::copy(x[1].begin(), x[1].end(), block.begin() + kTestStride);
                module->process(blockOf(block.data(), 2, lane.layout, &lane.work));
                for (int32_t c = 0; c < 2; ++c)
                    for (int32_t i = 0; i < 4096; ++i)
                        ASSERT_TRUE(std::isfinite(block[c * kTestStride + i])) << v;
            }
            EXPECT_EQ(StereoDelayState::delaySamples(*module), 16383);
        }
    }
    EXPECT_TRUE(std::isfinite(StereoDelayState::displayEffect(*module)));
}

}  // namespace velorin
