// The records the AGC's container runs its bands on: its main band lives in
// the second band's records, so while it runs one band that band runs on
// them; with more bands, and in the other AGC-engine containers, every band
// runs on its own. A change of records is seen at the next block.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AgcContainerRig.h"
#include "tests/dynamics/AgcEngineState.h"

namespace velorin {
namespace {

constexpr int32_t kRow = MultibandDynamics::kRow;

// A container on a settings block laid out as `init` gets it.
struct Container : AgcContainerRig {
    Container(uint8_t eqLayout, uint8_t singleBand)
        : AgcContainerRig({.eqLayout = eqLayout, .singleBand = singleBand})
    {}
    void run()
    {
        std::vector<float> block(2 * kRow, 0.0f);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 4096; ++i)
                block[c * kRow + i] = 3000.0f * static_cast<float>(std::sin(0.05 * i));
        AgcContainerRig::run(block);
    }
};

TEST(AgcContainerRecords, TheAgcsSingleBandRunsOnTheMainBandsRecords)
{
    Container agc(0, 1);
    ASSERT_TRUE(agc.module);
    MultibandSettings& s = *agc.settings;
    ASSERT_EQ(s.bandCount, 1);
    // Distinct targets per record, so that the engine's threshold tells
    // which record it read (the AGC layout scales the target by 0.3838).
    s.bandEngine[0]->threshold = 20000.0f;
    s.bandEngine[1]->threshold = 5000.0f;
    s.bandEngine[2]->threshold = 10000.0f;
    AgcEngine& first = *agc.module->agcEngine(0);

    agc.run();
    EXPECT_EQ(AgcEngineState::settings(first), s.bandAgc[1].get());
    EXPECT_NEAR(AgcEngineState::thresholdLevel(first), 0.3838f * 5000.0f, 0.5f);
    // The engine takes the container's switches for the main band's records.
    EXPECT_EQ(AgcEngineState::inWholeBandRms(first), 1);

    // Three bands: bass, main and a further band, each on its own records.
    s.bandCount = 3;
    agc.run();
    for (int32_t b = 0; b < 3; ++b)
        EXPECT_EQ(AgcEngineState::settings(*agc.module->agcEngine(b)), s.bandAgc[b].get()) << b;
    EXPECT_NEAR(AgcEngineState::thresholdLevel(first), 0.3838f * 20000.0f, 0.5f);

    // Back to one band: the main band's records again, at once.
    s.bandCount = 1;
    agc.run();
    EXPECT_EQ(AgcEngineState::settings(first), s.bandAgc[1].get());
    EXPECT_NEAR(AgcEngineState::thresholdLevel(first), 0.3838f * 5000.0f, 0.5f);
}

TEST(AgcContainerRecords, OtherLayoutsRunEveryBandOnItsOwnRecords)
{
    struct Case {
        uint8_t eqLayout;
        uint8_t singleBand;
    };
    // Multiband 2 and the four-band layout, the Auto EQ layout, and a
    // single-band equaliser layout.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{1, 1}}) {
        Container box(c.eqLayout, c.singleBand);
        ASSERT_TRUE(box.module);
        box.run();
        for (int32_t b = 0; b < box.settings->bandCount; ++b)
            EXPECT_EQ(AgcEngineState::settings(*box.module->agcEngine(b)), box.settings->bandAgc[b].get())
                << int(c.eqLayout) << int(c.singleBand) << " band " << b;
    }
}

}  // namespace
}  // namespace velorin
