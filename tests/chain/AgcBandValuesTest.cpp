// The AGC page's target, type and gates reach every band of the AGC's
// container as values of the band's engine: each band detects with the
// target times its relative threshold, the page's type and its gate levels
// (the adaptive type its own input gate rows, the others the wideband
// release gate), while the band records keep what the settings walkers
// stored. The voice-tracking pre-AGC, which detects on the main band's
// detector record, takes the main band's gates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "StageTestSupport.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "tests/dynamics/AgcEngineState.h"

namespace velorin {

using namespace stagetest;

namespace {

constexpr int32_t kMain = MultibandDynamics::kAgcMainBand;
constexpr int32_t kRecords = kMultibandMaxBands;

// The four record fields the bands' values stand for, per record.
struct StoredFields {
    float threshold[kRecords];
    int32_t kind[kRecords];
    float gateLevelSymmetric[kRecords];
    float gateFreezeSymmetric[kRecords];
};

StoredFields storedFields(const MultibandSettings& agc)
{
    StoredFields f{};
    for (int32_t r = 0; r < kRecords; ++r) {
        f.threshold[r] = agc.bandEngine[r]->threshold;
        f.kind[r] = agc.bandEngine[r]->kind;
        f.gateLevelSymmetric[r] = agc.bandEngine[r]->gateLevelSymmetric;
        f.gateFreezeSymmetric[r] = agc.bandAgc[r]->gateFreezeSymmetric;
    }
    return f;
}

void expectSameFields(const StoredFields& a, const StoredFields& b)
{
    for (int32_t r = 0; r < kRecords; ++r) {
        SCOPED_TRACE(testing::Message() << "record " << r);
        EXPECT_EQ(a.threshold[r], b.threshold[r]);
        EXPECT_EQ(a.kind[r], b.kind[r]);
        EXPECT_EQ(a.gateLevelSymmetric[r], b.gateLevelSymmetric[r]);
        EXPECT_EQ(a.gateFreezeSymmetric[r], b.gateFreezeSymmetric[r]);
    }
}

}  // namespace

TEST(AgcBandValues, BandsDetectWithTheMainBandsValuesAndTheRecordsKeepTheirs)
{
    struct Case {
        int32_t type;
        int32_t bands;
    };
    // The adaptive type and the current AGC, with several bands and with
    // one (whose band runs on the main band's records).
    for (const Case c : {Case{3, 4}, Case{2, 3}, Case{3, 1}, Case{2, 1}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.bands << " bands");
        ChainHarness h;
        h.setGeometry(4096, 2048, 12, 2);
        h.controls().runPreAgc = 1;
        MultibandSettings& agc = h.settings->agcMultiband;
        agc.bandCount = c.bands;
        agc.bandEngine[kMain]->kind = c.type;
        agc.bandEngine[kMain]->threshold = 12000.0f;
        const float relative[4] = {0.7f, 1.3f, 0.6f, 1.8f};
        for (int32_t b = 0; b < 4; ++b) {
            agc.relativeThreshold[b] = relative[b];
            // Each band's own input gate rows, the main band's the wideband
            // release gate too.
            agc.bandEngine[b]->gateLevel = 1000.0f * static_cast<float>(b + 2);
            agc.bandAgc[b]->gateFreeze = 100.0f * static_cast<float>(b + 1);
        }
        agc.bandEngine[0]->threshold = 30000.0f;  // never the band's target
        h.settings->preAgc.preAgcEnabled = 1;
        const StoredFields before = storedFields(agc);

        MultibandDynamics& container = *h.chain->multiband110;
        auto expectBands = [&](int32_t block, float mainTarget) {
            SCOPED_TRACE(testing::Message() << "block " << block);
            for (int32_t b = 0; b < c.bands; ++b) {
                SCOPED_TRACE(testing::Message() << "band " << b);
                const AgcEngine& e = *container.agcEngine(b);
                // One band runs on the main band's records, at its own target.
                const int32_t band = c.bands == 1 ? kMain : b;
                const float target = 0.3838f * (c.bands == 1 ? mainTarget : mainTarget * relative[band]);
                EXPECT_NEAR(AgcEngineState::thresholdLevel(e), target, 1e-4f * target);
                EXPECT_EQ(AgcEngineState::forceSymRms(e), c.type == 3 ? 1 : 0);
                const int32_t gates = c.type == 3 ? band : kMain;
                const float level = agc.bandEngine[gates]->gateLevel;
                const float freeze = agc.bandAgc[gates]->gateFreeze;
                EXPECT_EQ(AgcEngineState::gateFreezeLevel(e), freeze);
                EXPECT_FLOAT_EQ(AgcEngineState::gateRangeInv(e), 1.0f / (level - freeze));
            }
        };
        // The pre-AGC detects with the main band's gates.
        const AgcEngine& tracker = *h.chain->preAgc;
        auto expectTracker = [&](float level, float freeze) {
            EXPECT_EQ(AgcEngineState::gateFreezeLevel(tracker), freeze);
            EXPECT_FLOAT_EQ(AgcEngineState::gateRangeInv(tracker), 1.0f / (level - freeze));
        };
        int32_t block = 0;
        for (; block < 3; ++block) h.runBlock(loudBlock(block, 12000.0f).data());
        expectBands(block, 12000.0f);
        expectTracker(3000.0f, 200.0f);
        expectSameFields(before, storedFields(agc));

        // A change of the main band's records reaches every band at the
        // next block, though the other bands' records stay as they were;
        // the pre-AGC, which runs ahead of the container, takes it a block
        // later.
        agc.bandEngine[kMain]->threshold = 9000.0f;
        h.runBlock(loudBlock(block++, 12000.0f).data());
        expectBands(block, 9000.0f);
        agc.bandEngine[kMain]->gateLevel = 3500.0f;
        agc.bandAgc[kMain]->gateFreeze = 250.0f;
        const StoredFields changed = storedFields(agc);
        h.runBlock(loudBlock(block++, 12000.0f).data());
        expectBands(block, 9000.0f);
        expectTracker(3000.0f, 200.0f);
        h.runBlock(loudBlock(block++, 12000.0f).data());
        expectTracker(3500.0f, 250.0f);
        expectSameFields(changed, storedFields(agc));
    }
}

}  // namespace velorin
