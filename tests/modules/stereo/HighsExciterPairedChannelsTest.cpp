// The highs exciter's paired channels against one channel after the other,
// bit for bit: the paired slope pass against slopeExcess row by row on
// rows with NaN, infinities, signed zeros, subnormals and chunk tails, and
// the module's output and channel toggle on music at each oversampling,
// with and without swapped channels and at two block lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/stereo/HighsExciter.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

struct PairedBack {
    ~PairedBack() { HighsExciter::usePairedChannels(true); }
};

}  // namespace

TEST(HighsExciterPairedChannels, SlopePairIsTheOneRowPass)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> first = noise(16384, 1.0, 7);
    std::vector<float> second = noise(16384, 3.0, 11);
    for (size_t i = 0; i < first.size(); ++i) first[i] = std::ldexp(first[i], static_cast<int>(i % 61) - 30);
    for (size_t i = 300; i < 340; ++i) first[i] = (i % 2) ? -0.0f : 0.0f;
    first[400] = 1e-42f;
    second[401] = -1e-40f;
    first[5000] = nan;
    second[5001] = -nan;
    second[7000] = inf;
    first[9000] = -inf;
    for (const int32_t count : {1, 2, 5, 64, 65, 66, 69, 130, 4097, 16384}) {
        for (const auto& [decay, r] : {std::pair{0.99f, 0.25f}, {0.0f, 0.25f}, {1.0f, 1.0f}, {0.9f, 0.0f}}) {
            SCOPED_TRACE(testing::Message() << count << " " << decay << " " << r);
            std::vector<float> a(first.begin(), first.begin() + count);
            std::vector<float> b(second.begin(), second.begin() + count);
            std::vector<float> pairA = a, pairB = b;
            HighsExciter::slopeExcess(a.data(), count, decay, r);
            HighsExciter::slopeExcess(b.data(), count, decay, r);
            HighsExciter::slopeExcessPair(pairA.data(), pairB.data(), count, decay, r);
            EXPECT_TRUE(sameBits(pairA, a));
            EXPECT_TRUE(sameBits(pairB, b));
        }
    }
}

TEST(HighsExciterPairedChannels, OutputIsOneChannelAfterTheOther)
{
    PairedBack back;
    const auto music = loopedPlanarMusic(1.0f, 12 * 4096);
    struct Case {
        int32_t oversampling;
        uint8_t swap;
        int32_t length;
    };
    const Case cases[] = {{0, 0, 4096}, {1, 0, 4096}, {2, 0, 4096}, {2, 1, 4096}, {1, 1, 2048}, {2, 0, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "oversampling " << c.oversampling << " swap " << int{c.swap}
                                        << " length " << c.length);
        std::vector<std::vector<float>> out[2];
        uint8_t toggles[2] = {};
        for (int k = 0; k < 2; ++k) {
            HighsExciter::usePairedChannels(k == 0);
            TestLane lane(c.length, c.length / 2);
            HighsExciterSettings s;
            s.oversampling = c.oversampling;
            s.swapChannels = c.swap;
            auto m = makeAligned<HighsExciter>(&s);
            uint8_t toggle = 0;
            out[k] = lane.run(music, [&](float* b) {
                m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle));
                toggles[k] = static_cast<uint8_t>(toggles[k] * 2 + toggle);
            });
        }
        ASSERT_EQ(out[0].size(), 2u);
        EXPECT_TRUE(sameBits(out[0][0], out[1][0]));
        EXPECT_TRUE(sameBits(out[0][1], out[1][1]));
        EXPECT_EQ(toggles[0], toggles[1]);
    }
}

}  // namespace velorin
