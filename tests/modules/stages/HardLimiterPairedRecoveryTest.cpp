// The hard limiter's gain recovery of both channels in one loop against one
// channel after the other, bit for bit: every block's output on music
// driven into the limit in two framings, with the peak factors apart, with
// one channel quiet, and on music with NaN, infinities, signed zeros and
// subnormals.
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

struct PairedBack {
    ~PairedBack() { HardLimiter::usePairedRecovery(true); }
};

std::vector<float> limitedBlocks(const std::vector<std::vector<float>>& in, int32_t length, float positive,
                                 float negative, bool paired)
{
    HardLimiter::usePairedRecovery(paired);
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

TEST(HardLimiterPairedRecovery, OutputIsOneChannelAfterTheOther)
{
    PairedBack back;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    auto awkward = loopedPlanarMusic(3.0f, 16 * 1024);
    awkward[0][5000] = std::bit_cast<float>(0xFFC01234u);
    awkward[1][5003] = std::bit_cast<float>(0x7FC00077u);
    awkward[0][7000] = kInf;
    awkward[1][7001] = -kInf;
    for (int32_t i = 0; i < 40; ++i) {
        awkward[1][11000 + i] = i % 2 ? -0.0f : 0.0f;
        awkward[0][12000 + i] = i % 2 ? -1e-42f : 1e-40f;
    }
    // Only the left channel reaches the limit: a channel taking the other's
    // recovery shows.
    auto oneLoud = loopedPlanarMusic(3.0f, 16 * 1024);
    for (float& v : oneLoud[1]) v *= 0.1f;
    struct Case {
        const char* name;
        std::vector<std::vector<float>> in;
        int32_t length;
        float positive, negative;
    };
    const Case cases[] = {
        {"music into the limit", loopedPlanarMusic(3.0f, 16 * 1024), 1024, 1.0f, 1.0f},
        {"long blocks, factors apart", loopedPlanarMusic(2.0f, 16 * 4096), 4096, 0.8f, 1.7f},
        {"one channel loud", oneLoud, 2048, 1.0f, 1.0f},
        {"non-finite and tiny", awkward, 1024, 1.0f, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto paired = limitedBlocks(c.in, c.length, c.positive, c.negative, true);
        const auto apart = limitedBlocks(c.in, c.length, c.positive, c.negative, false);
        ASSERT_EQ(paired.size(), apart.size());
        EXPECT_EQ(std::memcmp(paired.data(), apart.data(), paired.size() * sizeof(float)), 0);
    }
}

}  // namespace velorin
