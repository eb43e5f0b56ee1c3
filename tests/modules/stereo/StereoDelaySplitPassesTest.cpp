// The stereo delay's detectors in two passes through rows against the one
// loop, bit for bit: music and music with NaN, infinities, signed zeros and
// subnormals, four framings (the state kept at three places of the block),
// plain, flipped and fast settings and settings at hostile values.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoDelayTestCases.h"
#include "support/MusicData.h"

namespace velorin {

namespace {

using Signal = std::vector<std::vector<float>>;

struct SplitBack {
    ~SplitBack() { StereoDelay::useSplitDetectorPasses(true); }
};

Signal musicSignal(int32_t count, bool awkward)
{
    const std::vector<float> music = musicFrames();
    Signal x(2, std::vector<float>(count));
    for (int32_t i = 0; i < count; ++i) {
        x[0][i] = music[2 * (20000 + i)];
        x[1][i] = music[2 * (20000 + i) + 1];
    }
    if (awkward) {
        x[0][9000] = std::numeric_limits<float>::quiet_NaN();
        x[1][15000] = std::bit_cast<float>(0xffc01234u);
        x[0][21000] = std::numeric_limits<float>::infinity();
        x[1][21001] = -std::numeric_limits<float>::infinity();
        for (int32_t i = 0; i < 600; ++i) {
            x[0][27000 + i] = i % 2 ? -0.0f : 0.0f;
            x[1][27000 + i] = i % 3 ? 1e-41f : -1e-43f;
        }
    }
    return x;
}

Signal run(StereoDelaySettings& settings, const Signal& in, int32_t length, int32_t overlap, bool split)
{
    StereoDelay::useSplitDetectorPasses(split);
    TestLane lane(length, overlap);
    auto module = makeAligned<StereoDelay>(&settings);
    return lane.run(in, [&](float* block) { module->process(blockOf(block, 2, lane.layout, &lane.work)); });
}

bool sameBits(const Signal& a, const Signal& b)
{
    if (a.size() != b.size()) return false;
    for (size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size() ||
            std::memcmp(a[c].data(), b[c].data(), sizeof(float) * a[c].size()) != 0)
            return false;
    return true;
}

}  // namespace

TEST(StereoDelaySplitPasses, TwoPassesAreTheOneLoop)
{
    SplitBack back;
    auto [plain, flipped, fast] = stereoDelayDetectorCases();
    StereoDelaySettings hostile;
    hostile.dropSpeed = std::numeric_limits<float>::quiet_NaN();
    hostile.limit = std::numeric_limits<float>::infinity();
    StereoDelaySettings runaway;
    runaway.speedupMultiplier = 1e30f;
    runaway.attenuationRelease = -1.0f;
    for (bool awkward : {false, true}) {
        const Signal in = musicSignal(40000, awkward);
        StereoDelaySettings* const all[] = {&plain, &flipped, &fast, &hostile, &runaway};
        for (int which = 0; which < 5; ++which)
            for (const auto& [length, overlap] : kStereoDelayFramings) {
                SCOPED_TRACE(::testing::Message() << "awkward " << awkward << " settings " << which
                                                  << " framing " << length << "/" << overlap);
                const Signal one = run(*all[which], in, length, overlap, false);
                const Signal two = run(*all[which], in, length, overlap, true);
                EXPECT_TRUE(sameBits(one, two));
            }
    }
}

}  // namespace velorin
