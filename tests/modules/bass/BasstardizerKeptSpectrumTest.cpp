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
    auto m = makeAligned<Basstardizer>(immersive, &s);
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

}  // namespace

TEST(BasstardizerKeptSpectrum, MixIsTheTransformedOne)
{
    KeptBack back;
    size_t frames = 0;
    const auto music = planarMusic(2048 * 20 + 4096, 1.5f, &frames);
    auto awkward = withAwkwardValues(music);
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
