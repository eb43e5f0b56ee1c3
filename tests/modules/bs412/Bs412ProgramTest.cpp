// The BS.412 power limiter in the whole program with the FM output on: loud
// music driven 6 dB into the level history gives the same composite inline
// and on one, four and seven lanes, run after run (the collect step meters
// while the lanes limit), the power gain stays within (0, 1] and the
// minute's MPX power is metered.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chain/ProcessingChain.h"
#include "modules/bs412/LevelHistory.h"
#include "tests/app/MpxRig.h"

namespace velorin {

using namespace mpxtest;

namespace {

struct Bs412Run {
    std::vector<float> composite;
    float powerGain = 0.0f;
    float level60 = 0.0f;
};

Bs412Run runWithBs412(int32_t lanes, const std::vector<float>& music)
{
    Bs412Run result;
    MpxRig rig(lanes);
    rig.settings->fm.bs412On = 1;
    rig.settings->levelHistory.targetLevelDb = 6.0f;
    const int64_t frames = static_cast<int64_t>(music.size() / 2);
    rig.run(
        [&](int64_t t, float* l, float* r) {
            *l = music[2 * t];
            *r = music[2 * t + 1];
        },
        frames);
    rig.finish();
    result.composite = rings.ring[0][0];
    const LevelHistory* history = rig.p->chains[0]->levelHistory.get();
    EXPECT_NE(history, nullptr);
    if (history) {
        result.powerGain = history->powerGain();
        result.level60 = history->outputLevel60();
    }
    return result;
}

}  // namespace

TEST(Bs412Program, LaneCountsAndRunsGiveTheSameComposite)
{
    const std::vector<float> music = musicAt192k(0.75);
    const Bs412Run reference = runWithBs412(1, music);
    ASSERT_GT(reference.composite.size(), music.size() / 4);
    EXPECT_GT(reference.powerGain, 0.0f);
    EXPECT_LE(reference.powerGain, 1.0f);
    EXPECT_GT(reference.level60, 0.0f);
    for (int32_t lanes : {4, 7, 0, 4}) {
        SCOPED_TRACE(lanes);
        const Bs412Run run = runWithBs412(lanes, music);
        // Whole blocks in the same order: the same samples as far as both
        // runs collected them.
        const size_t common = std::min(reference.composite.size(), run.composite.size());
        ASSERT_GT(common, music.size() / 4);
        size_t differing = 0;
        for (size_t i = 0; i < common; ++i) differing += reference.composite[i] != run.composite[i];
        EXPECT_EQ(differing, 0u);
    }
}

}  // namespace velorin
