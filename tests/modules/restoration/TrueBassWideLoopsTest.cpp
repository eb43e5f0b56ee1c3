// True Bass's eight-value passes (the generated part's per-sample limit,
// the signed squares, the ramp and scale passes, the output gain) against
// the four-lane and one-value forms, bit for bit: every block's output of
// the stage on music, on music scaled to overflow and to subnormals, and on
// music with NaN, infinities and signed zeros in it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/restoration/RestorationWideLoops.h"
#include "modules/restoration/TrueBass.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

struct WideLoopsBack {
    ~WideLoopsBack() { useWideRestorationLoops(true); }
};

// Every block's output of both bands over the signal, the wide forms on or
// off.
std::vector<float> blockOutputs(const std::vector<std::vector<float>>& in, int32_t length, int32_t overlap,
                                bool wide)
{
    useWideRestorationLoops(wide);
    TestLane lane(length, overlap);
    TrueBassSettings settings;
    settings.bands[1].dropSteepness = 0.0f;
    AlignedPtr<TrueBass> module = makeAligned<TrueBass>(&settings);
    module->prepare(chainBlockSpec());
    std::vector<float> out(2 * TrueBassStage::kStride + 64);
    std::vector<float> result;
    uint8_t toggle = 0;
    lane.run(in, [&](float* block) {
        for (int32_t band = 0; band < 2; ++band) {
            module->stage(band)->process(blockOf(block, 2, lane.layout, &lane.work, &toggle, out.data()));
            for (int32_t c = 0; c < 2; ++c)
                result.insert(result.end(), out.begin() + c * TrueBassStage::kStride,
                              out.begin() + c * TrueBassStage::kStride + length);
        }
    });
    return result;
}

float nanWith(uint32_t sign, uint32_t payload)
{
    return std::bit_cast<float>((sign << 31) | 0x7FC00000u | payload);
}

}  // namespace

TEST(TrueBassWideLoops, BlockOutputsAreTheFourLaneForms)
{
    WideLoopsBack back;
    if (!useWideRestorationLoops(true)) GTEST_SKIP() << "no 256-bit registers";
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float gain;
        int32_t length, overlap;
    };
    // Light and heavy framing, short blocks; the gains reach overflow in
    // the squares and subnormal samples.
    const Case cases[] = {{"music", 1.0f, 4096, 2048},
                          {"music, heavy framing", 1.0f, 4096, 3072},
                          {"music, short blocks", 1.0f, 1024, 512},
                          {"loud", 1e18f, 2048, 1024},
                          {"subnormal", 1e-42f, 2048, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = loopedPlanarMusic(c.gain, 12 * c.length);
        const auto wide = blockOutputs(in, c.length, c.overlap, true);
        const auto four = blockOutputs(in, c.length, c.overlap, false);
        ASSERT_EQ(wide.size(), four.size());
        EXPECT_EQ(std::memcmp(wide.data(), four.data(), wide.size() * sizeof(float)), 0);
    }
    // NaN of either sign, infinities and signed zeros in one channel from
    // the sixth block on (a block before them is finite).
    auto in = loopedPlanarMusic(1.0f, 12 * 2048);
    in[1][6 * 1024 + 17] = nanWith(1, 0x1234);
    in[1][6 * 1024 + 900] = nanWith(0, 0x77);
    in[0][6 * 1024 + 300] = kInf;
    in[0][6 * 1024 + 301] = -kInf;
    for (int32_t i = 0; i < 64; ++i) in[0][9 * 1024 + i] = i % 2 ? -0.0f : 0.0f;
    const auto wide = blockOutputs(in, 2048, 1024, true);
    const auto four = blockOutputs(in, 2048, 1024, false);
    ASSERT_EQ(wide.size(), four.size());
    EXPECT_EQ(std::memcmp(wide.data(), four.data(), wide.size() * sizeof(float)), 0);
}

}  // namespace velorin
