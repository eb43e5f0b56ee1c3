// Building the chain from its construction table and taking it apart: which
// slots a normal and a low-latency chain fill, the bindings of the modules
// that exist, the teardown order data, and the teardown's edge cases (lanes
// never built, a worker waiting for a job, a stage waiting for progress,
// repeated builds leaving no thread behind).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "ChainTestSupport.h"
#include "RingModuleState.h"
#include "chain/ChainChannelThread.h"
#include "chain/ChainInstance.h"
#include "chain/LongSampleRingModule.h"
#include "chain/ProcessingChain.h"
#include "chain/SampleRingModule.h"
#include "core/AlignedAlloc.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EndEmphasisFilter.h"
#include "dsp/FftProcessor.h"
#include "engine/ChainConstruction.h"
#include "modules/spectral/Dehummer.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

using namespace std::chrono_literals;

class ChainConstruction : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { ensureFftSpecs(); }
    TestSettings settings;
};

// Every row whose class exists fills its slots, except the rows a
// low-latency chain leaves out; rows of classes not in the program stay null.
TEST_P(ChainConstruction, FillsExactlyTheRowsItBuilds)
{
    const bool lowLatency = GetParam();
    ProcessingChain* chain = createProcessingChain(nullptr, lowLatency, settings.get(), nullptr);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->lowLatency, lowLatency);
    EXPECT_EQ(chain->settings, settings.get());

    int built = 0;
    for (int32_t r = 0; r < kChainConstructionRowCount; ++r) {
        const ChainConstructionRow& row = kChainConstructionRows[r];
        const bool expectBuilt = row.build && (!lowLatency || row.builtWithLowLatency);
        for (int32_t i = 0; i < row.count; ++i) {
            if (!expectBuilt) {
                EXPECT_FALSE(row.holds(*chain, i)) << row.className << " row " << r;
            } else if (row.kind != ChainRowKind::Link) {
                EXPECT_TRUE(row.holds(*chain, i)) << row.className << " row " << r;
                ++built;
            }
        }
    }
    // The links point at their targets: the settings' first band-limit
    // record and the first object of their groups.
    EXPECT_EQ(static_cast<void*>(chain->currentTrueBass), static_cast<void*>(chain->trueBass[0].get()));
    EXPECT_EQ(static_cast<void*>(chain->firstSpectralWorker),
              static_cast<void*>(chain->spectralWorkers[0].get()));
    // Lane 0, four clipper state buffers, four emphasis records, 14 emphasis
    // filters, 7 FFT processors, the two rings, the FM stereo-noise detector,
    // 8 AGC engines, the voice-tracking pre-AGC's settings block, the six repair objects (dehummer, declipper
    // and dequantizer with their stages, delossifier), the lanes' stereo record, four high-passes, seven FFT
    // equalisers, the FM hiss remover, two noise gates, two stereo processors, the reverb protection, the
    // stereo delay and reverb, the highs exciter, the three True Bass objects, the bass boost, the bass
    // protection, the bass clipper, the eight Basstardizers, the two brilliance modules, the old multiband,
    // the two phase rotators, the AGC, the bass AGC, the phase delay, the RMS-style AGC, the wideband
    // compressor, the limiter stage, the pre-emphasis limiter, the final
    // limiter, the final clipper, the three spectral-only clippers, the
    // level history, the six multiband containers, the two single-band
    // engines, the three highs generators, the hole filler's and the
    // highs' spectrum history rings and the FM path's composite clipper:
    // 115 objects in a normal chain; the
    // low-latency chain lacks the two late low-pass processors, the
    // delossifier, the rotators, the final limiter, the spectral-only
    // clippers, the level history, the two spectrum history rings, the bass
    // boost, the bass protection, the bass clipper, the Basstardizers and
    // the composite clipper.
    EXPECT_EQ(built, lowLatency ? 91 : 115);
    // The dehummer keeps its history in a ring of its own in both chains.
    ASSERT_NE(chain->dehummer.get(), nullptr);
    EXPECT_NE(chain->dehummer->historyRing(), nullptr);

    EXPECT_NE(chain->instance(0), nullptr);
    for (int lane = 1; lane < 7; ++lane) EXPECT_EQ(chain->instance(lane), nullptr);
    EXPECT_EQ(static_cast<void*>(chain->bandLimits),
              settingsMember(settings.get(), SettingsMember::FirstBandLimits));
    EXPECT_EQ(chain->displayLinks.displayTaps, nullptr);
    for (DisplayRing* ring : chain->displayLinks.pairedRings) EXPECT_EQ(ring, nullptr);
    EXPECT_EQ(chain->displayLinks.declipMarkRing, nullptr);
    for (const AlignedPtr<ClipperState>& state : chain->laneClipperState) {
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->shared.level.position, 0);
        EXPECT_EQ(state->shared.blockLevelIndex, 0);
    }
    // Each channel stage of the lanes' clippers has its pair of them.
    for (int32_t s = 0; s < 2; ++s) {
        EXPECT_EQ(chain->laneClipperPairs[s].a, &chain->laneClipperState[2 * s]->shared);
        EXPECT_EQ(chain->laneClipperPairs[s].b, &chain->laneClipperState[2 * s + 1]->shared);
    }
    EXPECT_EQ(chain->workMemory.workBlock, nullptr);
    EXPECT_NE(chain->workMemory.fftBuffer, nullptr);
    EXPECT_EQ(chain->currentLowPassHz, 100000.0f);
    EXPECT_EQ(chain->subBassEqMode, -1);
    EXPECT_EQ(chain->encoderTables[2][16383], 0.0f);

    destroyProcessingChain(chain);
}

INSTANTIATE_TEST_SUITE_P(LowLatency, ChainConstruction, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "LowLatency" : "Normal";
                         });

// Direction and settings of every emphasis filter the chain and lane 0 hold.
TEST(ChainConstructionBindings, EmphasisFiltersAndRingsSitOnTheirBlocks)
{
    ensureFftSpecs();
    TestSettings settings;
    ProcessingChain* chain = createProcessingChain(nullptr, false, settings.get(), nullptr);
    ASSERT_NE(chain, nullptr);
    auto block = [&](SettingsMember member) {
        return static_cast<EmphasisSettings*>(settingsMember(settings.get(), member));
    };
    const SettingsMember kInput = SettingsMember::InputDeemphasis;
    const SettingsMember kFirst = SettingsMember::OutputEmphasis;
    EmphasisSettings* const end = chain->endEmphasisRecord.get();
    ASSERT_NE(end, nullptr);

    struct Case {
        const char* name;
        EmphasisResponse* filter;
        bool preEmphasis;
        EmphasisSettings* settings;
        bool customTimeConstant;
    };
    ChainInstance* lane0 = chain->instance(0);
    const Case cases[] = {
        {"inputDeemphasis", chain->inputDeemphasis, false, block(kInput), false},
        {"mb1EmphasisIn", chain->mb1EmphasisIn, true, chain->mb1EmphasisSettings, true},
        {"mb1EmphasisOut", chain->mb1EmphasisOut, false, chain->mb1EmphasisSettings, true},
        {"mb2EmphasisIn", chain->mb2EmphasisIn, true, chain->mb2EmphasisSettings, true},
        {"mb2EmphasisOut", chain->mb2EmphasisOut, false, chain->mb2EmphasisSettings, true},
        {"limiterPreemphasis", chain->limiterPreemphasis, true, block(kFirst), false},
        {"auxPreemphasis", chain->auxPreemphasis, true, block(kFirst), false},
        {"limiterDeemphasis", chain->limiterDeemphasis, false, block(kFirst), false},
        {"lhPreemphasis", chain->lhPreemphasis, true, block(kFirst), false},
        {"endEmphasis1", chain->endEmphasis[0], false, end, false},
        {"endEmphasis2", chain->endEmphasis[1], false, end, false},
        {"esDeemphasis", chain->esDeemphasis, false, end, false},
        {"auxDeemphasis", chain->auxDeemphasis, false, end, false},
        {"lhDeemphasis", chain->lhDeemphasis, false, end, false},
        {"lane pre-emphasis", lane0->sharedEmphasisFilters[0], true, chain->sharedEmphasis, false},
        {"lane de-emphasis", lane0->sharedEmphasisFilters[1], false, chain->sharedEmphasis, false},
        {"lane end de-emphasis 1", lane0->deemphasisFilters[0], false, end, false},
        {"lane end de-emphasis 2", lane0->deemphasisFilters[1], false, end, false},
    };
    std::set<EmphasisSettings*> chainRecords;
    for (const Case& c : cases) {
        ASSERT_NE(c.filter, nullptr) << c.name;
        EXPECT_EQ(c.filter->preEmphasis(), c.preEmphasis) << c.name;
        EXPECT_EQ(c.filter->settings(), c.settings) << c.name;
        EXPECT_EQ(c.filter->customTimeConstant(), c.customTimeConstant) << c.name;
        EXPECT_FALSE(c.filter->nrscEmphasis()) << c.name;
    }
    // Four distinct records owned by the chain, each reset (50 us, EQ off).
    for (EmphasisSettings* record : {chain->sharedEmphasis.get(), chain->mb1EmphasisSettings.get(),
                                     chain->mb2EmphasisSettings.get(), end}) {
        ASSERT_NE(record, nullptr);
        chainRecords.insert(record);
        EXPECT_EQ(record->mode, 0);
        EXPECT_EQ(record->eqOn, 0);
    }
    EXPECT_EQ(chainRecords.size(), 4u);

    ASSERT_NE(chain->sampleRing, nullptr);
    EXPECT_EQ(static_cast<const void*>(chain->sampleRing->settings()),
              settingsMember(settings.get(), SettingsMember::SampleRing));
    EXPECT_EQ(RingState::lastAdvance(*chain->sampleRing), -1);
    ASSERT_NE(chain->longSampleRing, nullptr);
    EXPECT_EQ(static_cast<const void*>(chain->longSampleRing->settings()),
              settingsMember(settings.get(), SettingsMember::LongSampleRing));
    EXPECT_EQ(RingState::marker(*chain->longSampleRing), -1);
    for (FftProcessor* p : chain->fftProcessors) EXPECT_NE(p, nullptr);
    destroyProcessingChain(chain);
}

TEST(ChainConstructionTable, TeardownRanksAreUniqueAndOwnedObjectsHaveADestroyer)
{
    std::set<int32_t> ranks;
    for (int32_t r = 0; r < kChainConstructionRowCount; ++r) {
        const ChainConstructionRow& row = kChainConstructionRows[r];
        EXPECT_TRUE(ranks.insert(row.teardownRank).second) << row.className << " row " << r;
        EXPECT_GE(row.count, 1);
        EXPECT_NE(row.holds, nullptr) << row.className << " row " << r;
        if (row.kind == ChainRowKind::Module && row.build) {
            EXPECT_TRUE(row.owning) << row.className << " row " << r;
            EXPECT_NE(row.release, nullptr) << row.className << " row " << r;
        }
        if (row.kind == ChainRowKind::Link) {
            EXPECT_FALSE(row.owning) << row.className << " row " << r;
        }
        if (row.kind == ChainRowKind::Lane0) {
            EXPECT_EQ(row.release, nullptr) << row.className << " row " << r;
        }
    }
}

TEST(ChainTeardown, ClearsEverySlotOfTheTable)
{
    ensureFftSpecs();
    TestSettings settings;
    ProcessingChain* chain = createProcessingChain(nullptr, false, settings.get(), nullptr);
    ASSERT_NE(chain, nullptr);
    chain->stopLanes();
    destroyChainModules(chain);
    for (int32_t r = 0; r < kChainConstructionRowCount; ++r) {
        const ChainConstructionRow& row = kChainConstructionRows[r];
        for (int32_t i = 0; i < row.count; ++i)
            EXPECT_FALSE(row.holds(*chain, i)) << row.className << " row " << r;
    }
    EXPECT_EQ(chain->bandLimits, nullptr);
    EXPECT_EQ(chain->currentClipper, nullptr);
    EXPECT_EQ(chain->publishedHoleFiller, nullptr);
    AlignedDelete()(chain);
}

// Lanes 1 to 6 never processed a block and lane 0's worker sits in its job
// wait: the teardown wakes it, it ends, and nothing else is waited for.
TEST(ChainTeardown, EndsAnIdleWorkerOfLaneZeroOnly)
{
    ensureFftSpecs();
    TestSettings settings;
    const int threadsBefore = threadCount();
    ProcessingChain* chain = createProcessingChain(nullptr, false, settings.get(), nullptr);
    ASSERT_NE(chain, nullptr);
    ChainChannelThread* worker = chain->instance(0)->workers[1];
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (strcmp(worker->namePtr.load(), "ProcessingChain WAIT") != 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_STREQ(worker->namePtr.load(), "ProcessingChain WAIT");
    EXPECT_EQ(threadCount(), threadsBefore + 1);

    ASSERT_TRUE(finishesWithin(10s, [chain] { chain->stopLanes(); }));
    EXPECT_TRUE(chain->stopping.load());
    for (int lane = 0; lane < 7; ++lane) EXPECT_EQ(chain->instance(lane), nullptr);
    EXPECT_TRUE(threadCountSettlesAt(threadsBefore));
    destroyProcessingChain(chain);
}

// A stage of some lane waits for its predecessor's progress when the
// teardown begins: its first step lets the wait end.
TEST(ChainTeardown, ReleasesAStageWaitingForProgress)
{
    ensureFftSpecs();
    TestSettings settings;
    ProcessingChain* chain = createProcessingChain(nullptr, false, settings.get(), nullptr);
    ASSERT_NE(chain, nullptr);
    chain->laneRow[2] = 3;  // predecessor row 2 holds -1
    std::atomic<bool> through{false};
    std::thread stage([&] {
        chain->waitProgress(2, 20, 21, 0);
        through = true;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(through.load());
    ASSERT_TRUE(finishesWithin(10s, [chain] { chain->stopLanes(); }));
    stage.join();
    EXPECT_TRUE(through.load());
    destroyProcessingChain(chain);
}

// Lanes built by processing lanes as well (some, not all) are stopped and
// destroyed with lane 0; repeated builds leave no thread behind.
TEST(ChainTeardown, RepeatedBuildsWithLaterLanesLeaveNoThread)
{
    ensureFftSpecs();
    TestSettings settings;
    const int threadsBefore = threadCount();
    for (int round = 0; round < 4; ++round) {
        ProcessingChain* chain = createProcessingChain(nullptr, round % 2 == 1, settings.get(), nullptr);
        ASSERT_NE(chain, nullptr);
        for (int lane : {2, 6}) {
            chain->lanes[lane] = ChainInstance::create(chain, lane);
            ASSERT_NE(chain->lanes[lane], nullptr);
        }
        EXPECT_TRUE(threadCountSettlesAt(threadsBefore + 3));
        ASSERT_TRUE(finishesWithin(10s, [chain] { destroyProcessingChain(chain); })) << round;
        EXPECT_TRUE(threadCountSettlesAt(threadsBefore)) << round;
    }
}

}  // namespace

}  // namespace velorin
