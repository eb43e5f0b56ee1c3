// A block of the engine allocates nothing, also when its settings change
// and its tables are rebuilt.
#include <gtest/gtest.h>

#include <vector>

#include "tests/dynamics/EngineRig.h"

#include "support/AllocationCounter.h"

namespace velorin {

using namespace enginetest;

TEST(AgcEngineBlock, NoAllocationPerBlock)
{
    EngineRig rig(64, {0, 0, 0, 0});
    rig.settings->maxDynamicAdjust = 2.0f;  // every band
    rig.settings->maxSpeedup = 1.0f;
    rig.settings->extraBandsOn = 1;
    rig.settings->limitType = 0;
    rig.sub->limitLevel = 20000.0f;
    std::vector<float> audio(2 * kRow);
    auto fill = [&](int32_t block) {
        for (int32_t i = 0; i < 4096; ++i)
            audio[i] = audio[kRow + i] = sine(i + 2048 * block, 25000.0f, 440.0f, 48000.0f);
    };
    fill(0);
    rig.run(audio.data());  // the first block builds what it needs
    testsupport::resetCountedThreadAllocations();
    testsupport::countThisThread(true);
    for (int32_t block = 1; block < 5; ++block) {
        fill(block);
        if (block == 3) {
            rig.sub->ratio = 3.0f;  // a change: a partial set-up
            rig.settings->limitTimeMs = 9.0f;
        }
        rig.run(audio.data(), block % 2 ? 2 : 1);
    }
    testsupport::countThisThread(false);
    EXPECT_EQ(testsupport::countedThreadAllocations(), 0);
}

}  // namespace velorin
