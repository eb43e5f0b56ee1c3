// The records the AGC's container runs its bands on: its main band lives in
// the second band's records, so while it runs one band that band runs on
// them; with more bands, and in the other AGC-engine containers, every band
// runs on its own. A change of records is seen at the next block.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/AnalysisTables.h"
#include "dynamics/MultibandDynamics.h"
#include "framework/base/FftSpecs.h"
#include "framework/base/ScratchPool.h"

namespace velorin {
namespace {

constexpr int32_t kRow = MultibandDynamics::kRow;

// A container on a settings block laid out as `init` gets it.
struct Container {
    std::unique_ptr<MultibandSettings> settings = std::make_unique<MultibandSettings>();
    AlignedPtr<MultibandDynamics> module;
    FftWorkMemory work[2];
    BlockInfo info;
    ScratchPool* pool = ScratchPool::create();
    AnalysisTables* tables = AnalysisTables::create(4096);

    Container(uint8_t eqLayout, uint8_t singleBand)
    {
        initFftSpecs();
        EXPECT_TRUE(settings->init(0, 3, MultibandSettings::kAgcBands, 0, eqLayout, 0, singleBand, 0));
        module = makeMultibandDynamics(settings.get(), 110, false, false);
        for (FftWorkMemory& w : work)
            EXPECT_TRUE(w.allocate(false));
        info.frameLength = 4096;
        info.overlap = 1024;
        info.tailOverlap = 1024;
        info.fftOrder = 12;
        info.sampleRate = 48000.0f;
        info.overlapsHalf = false;
        info.hop = 3072;
        info.tables = tables;
        info.scratchPool = pool;
        AnalysisTables::rebuild(tables, info, 0);
    }
    ~Container()
    {
        module.reset();
        for (FftWorkMemory& w : work)
            w.release();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
    }
    void run()
    {
        std::vector<float> block(2 * kRow, 0.0f);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 4096; ++i)
                block[c * kRow + i] = 3000.0f * static_cast<float>(std::sin(0.05 * i));
        pool->reset();
        module->process(work, nullptr, info, block.data(), 2);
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
    AgcEngine& first = *agc.module->agcEngines[0];

    agc.run();
    EXPECT_EQ(first.settings, s.bandAgc[1].get());
    EXPECT_NEAR(first.thresholdLevel, 0.3838f * 5000.0f, 0.5f);
    // The container's per-block bytes go to the records the engine reads.
    EXPECT_EQ(s.bandAgc[1]->forceSymmetricRms, 1);

    // Three bands: bass, main and a further band, each on its own records.
    s.bandCount = 3;
    agc.run();
    for (int32_t b = 0; b < 3; ++b)
        EXPECT_EQ(agc.module->agcEngines[b]->settings, s.bandAgc[b].get()) << b;
    EXPECT_NEAR(first.thresholdLevel, 0.3838f * 20000.0f, 0.5f);

    // Back to one band: the main band's records again, at once.
    s.bandCount = 1;
    agc.run();
    EXPECT_EQ(first.settings, s.bandAgc[1].get());
    EXPECT_NEAR(first.thresholdLevel, 0.3838f * 5000.0f, 0.5f);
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
            EXPECT_EQ(box.module->agcEngines[b]->settings, box.settings->bandAgc[b].get())
                << int(c.eqLayout) << int(c.singleBand) << " band " << b;
    }
}

}  // namespace
}  // namespace velorin
