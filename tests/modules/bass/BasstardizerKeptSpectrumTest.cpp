// The Basstardizer's mix on the block spectrum kept from its first forward
// against the block transformed again, bit for bit: the output and the
// meter levels over blocks of music, with and without the cleanup, one and
// two channels in both traversal orders, and music with NaN, infinities,
// signed zeros and subnormals; the legacy form (which transforms once
// more) alongside.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/bass/Basstardizer.h"

namespace velorin {
namespace {

struct KeptBack {
    ~KeptBack() { Basstardizer::useKeptBlockSpectrum(true); }
};

struct Basstardized {
    std::vector<std::vector<float>> out;
    std::vector<float> levels;
};

Basstardized basstardized(const std::vector<std::vector<float>>& in, bool immersive, float cleanup, bool kept)
{
    Basstardizer::useKeptBlockSpectrum(kept);
    TestLane lane(4096, 2048);
    ImmersiveBassSettings immersiveBlock;
    LegacyBassBoostSettings legacyBlock;
    BasstardizerSettings& s = immersive ? static_cast<BasstardizerSettings&>(immersiveBlock) : legacyBlock;
    s.cleanupAmount = cleanup;
    auto m = makeAligned<Basstardizer>("test", immersive, &s);
    uint8_t toggle = 0;
    const int32_t channels = static_cast<int32_t>(in.size());
    Basstardized r;
    r.out = lane.run(in, [&](float* block) {
        m->process(blockOf(block, channels, lane.layout, &lane.work, &toggle));
        float levels[2];
        m->takeMeterLevels(levels);
        r.levels.insert(r.levels.end(), levels, levels + channels);
    });
    return r;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace

TEST(BasstardizerKeptSpectrum, MixIsTheTransformedOne)
{
    KeptBack back;
    size_t frames = 0;
    const auto music = planarMusic(2048 * 20 + 4096, 1.5f, &frames);
    auto awkward = music;
    awkward[0][9000] = std::numeric_limits<float>::quiet_NaN();
    awkward[1][15000] = std::numeric_limits<float>::infinity();
    awkward[0][21000] = -std::numeric_limits<float>::infinity();
    for (int32_t i = 0; i < 64; ++i) {
        awkward[1][26000 + i] = i % 2 ? -0.0f : 0.0f;
        awkward[0][30000 + i] = i % 2 ? -1e-42f : 1e-40f;
    }
    const std::vector<std::vector<float>> mono = {music[0]};
    struct Case {
        const char* name;
        const std::vector<std::vector<float>>* input;
        bool immersive;
        float cleanup;
    };
    const Case cases[] = {{"immersive", &music, true, 0.0f},
                          {"immersive with cleanup", &music, true, 0.7f},
                          {"one channel", &mono, true, 0.7f},
                          {"legacy", &music, false, 0.0f},
                          {"non-finite and tiny", &awkward, true, 0.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Basstardized kept = basstardized(*c.input, c.immersive, c.cleanup, true);
        const Basstardized again = basstardized(*c.input, c.immersive, c.cleanup, false);
        ASSERT_EQ(kept.out.size(), again.out.size());
        for (size_t ch = 0; ch < kept.out.size(); ++ch)
            EXPECT_TRUE(sameBits(kept.out[ch], again.out[ch])) << ch;
        EXPECT_TRUE(sameBits(kept.levels, again.levels));
    }
}

}  // namespace velorin
