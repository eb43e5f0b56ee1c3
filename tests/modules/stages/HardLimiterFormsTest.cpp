// The hard limiter's faster forms against the forms they replace, bit for
// bit, every block's output: the eight-sample plain gains against the
// one-sample loop, and the gain recovery of both channels in one loop
// against one channel after the other. On music driven into the limit in
// two framings, with the peak factors apart, with one channel quiet, and on
// music with NaN, infinities, signed zeros and subnormals.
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

struct FormsBack {
    ~FormsBack()
    {
        HardLimiter::useWideLoops(true);
        HardLimiter::usePairedRecovery(true);
    }
};

std::vector<float> blockOutputs(const std::vector<std::vector<float>>& in, int32_t length, float positive,
                                float negative)
{
    TestLane lane(length, length / 2);
    HardLimitSettings settings;
    AlignedPtr<HardLimiter> limiter = makeAligned<HardLimiter>(&settings);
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

struct Case {
    const char* name;
    std::vector<std::vector<float>> in;
    int32_t length;
    float positive, negative;
};

std::vector<Case> cases()
{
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
    // Only the left channel reaches the limit: a channel taking the other's
    // recovery shows.
    auto oneLoud = loopedPlanarMusic(3.0f, 16 * 1024);
    for (float& v : oneLoud[1]) v *= 0.1f;
    return {{"music into the limit", loopedPlanarMusic(3.0f, 16 * 1024), 1024, 1.0f, 1.0f},
            {"long blocks, factors apart", loopedPlanarMusic(2.0f, 16 * 4096), 4096, 0.8f, 1.7f},
            {"one channel loud", oneLoud, 2048, 1.0f, 1.0f},
            {"non-finite and tiny", awkward, 1024, 1.0f, 0.6f}};
}

// Every case's outputs with the form switched on and off.
void expectSameOutputs(bool (*useForm)(bool))
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        useForm(true);
        const auto on = blockOutputs(c.in, c.length, c.positive, c.negative);
        useForm(false);
        const auto off = blockOutputs(c.in, c.length, c.positive, c.negative);
        ASSERT_EQ(on.size(), off.size());
        EXPECT_EQ(std::memcmp(on.data(), off.data(), on.size() * sizeof(float)), 0);
    }
}

}  // namespace

TEST(HardLimiterForms, PlainGainsAreTheOneSampleLoop)
{
    FormsBack back;
    if (!HardLimiter::useWideLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    expectSameOutputs(&HardLimiter::useWideLoops);
}

TEST(HardLimiterForms, PairedRecoveryIsOneChannelAfterTheOther)
{
    FormsBack back;
    expectSameOutputs(&HardLimiter::usePairedRecovery);
}

}  // namespace velorin
