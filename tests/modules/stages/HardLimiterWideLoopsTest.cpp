// The hard limiter's eight-sample plain gains against the one-sample loop,
// bit for bit: every block's output on music driven into the limit, in two
// framings, with the peak factors apart, and on music with NaN, infinities,
// signed zeros and subnormals.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/stages/ChainStageSettings.h"
#include "modules/stages/HardLimiter.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

struct WideLoopsBack {
    ~WideLoopsBack() { HardLimiter::useWideLoops(true); }
};

std::vector<float> blockOutputs(const std::vector<std::vector<float>>& in, int32_t length, float positive,
                                float negative, bool wide)
{
    HardLimiter::useWideLoops(wide);
    TestLane lane(length, length / 2);
    HardLimitSettings settings;
    AlignedPtr<HardLimiter> limiter = makeAligned<HardLimiter>("test", &settings);
    HardLimiterOptions options;
    options.positivePeakFactor = positive;
    options.negativePeakFactor = negative;
    limiter->setOptions(options);
    std::vector<float> result;
    uint8_t order = 0;
    lane.run(in, [&](float* block) {
        limiter->process(blockOf(block, 2, lane.layout, &lane.work, &order));
        for (int32_t c = 0; c < 2; ++c)
            result.insert(result.end(), block + c * kTestStride, block + c * kTestStride + length);
    });
    return result;
}

}  // namespace

TEST(HardLimiterWideLoops, PlainGainsAreTheOneSampleLoop)
{
    WideLoopsBack back;
    if (!HardLimiter::useWideLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    constexpr float kInf = std::numeric_limits<float>::infinity();
    auto awkward = loopedPlanarMusic(3.0f, 16 * 1024);
    awkward[0][5000] = std::bit_cast<float>(0xFFC01234u);
    awkward[1][5003] = std::bit_cast<float>(0x7FC00077u);
    awkward[0][7000] = kInf;
    awkward[1][7001] = -kInf;
    awkward[0][9000] = -1e30f;
    for (int32_t i = 0; i < 40; ++i) {
        awkward[1][11000 + i] = i % 2 ? -0.0f : 0.0f;
        awkward[0][12000 + i] = i % 2 ? -1e-42f : 1e-40f;
    }
    struct Case {
        const char* name;
        std::vector<std::vector<float>> in;
        int32_t length;
        float positive, negative;
    };
    const Case cases[] = {
        {"music into the limit", loopedPlanarMusic(3.0f, 16 * 1024), 1024, 1.0f, 1.0f},
        {"long blocks, factors apart", loopedPlanarMusic(2.0f, 16 * 4096), 4096, 0.8f, 1.7f},
        {"non-finite and tiny", awkward, 1024, 1.0f, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto wide = blockOutputs(c.in, c.length, c.positive, c.negative, true);
        const auto one = blockOutputs(c.in, c.length, c.positive, c.negative, false);
        ASSERT_EQ(wide.size(), one.size());
        EXPECT_EQ(std::memcmp(wide.data(), one.data(), wide.size() * sizeof(float)), 0);
    }
}

}  // namespace velorin
