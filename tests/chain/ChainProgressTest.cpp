// The chain with recording stand-in modules: the progress hand-over of one
// block, the mode three clean copy, the final clipper's block order and two
// lanes keeping the block order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ChainStagesFixture.h"
#include "StageTestSupport.h"
#include "chain/MainChain.h"
#include "clipping/AdvancedClipper.h"
#include "core/AssertLog.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DisplayRing.h"
#include "dsp/PhaseRotator.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/input/FmHissRemover.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/spectral/StftLimiterModule.h"
#include "modules/stages/Agc.h"
#include "modules/stages/BassAgc.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/HardLimiter.h"
#include "modules/stages/LimiterStage.h"
#include "modules/stages/PreemphasisLimiter.h"
#include "modules/stereo/HighsExciter.h"
#include "modules/stereo/ReverbProtection.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

using namespace stagetest;
using M = StageModule;

// ---------------------------------------------------------------------
// Progress hand-over
// ---------------------------------------------------------------------

TEST_F(ChainStages, ProgressValuesOfOneBlock)
{
    Placements p;
    switchEverythingOn(h, p);
    run();
    std::vector<std::string> have;
    for (const RecordedProgress& r : recorder.progressCalls)
        have.push_back((r.wait ? "w" : "p") + std::to_string(r.then) + (r.slot ? "/1" : ""));
    // The level history before the final stages (412-1) waits for the
    // previous lane's power limit: the first "w30". The highs group lets
    // the next block in ("p21") before Multiband 1's split ahead of MB3,
    // the DL group ("p15") before Natural Dynamics' split, MB3 ("p22")
    // before Multiband 1's synthesis from that split.
    const std::vector<std::string> want = {"w4",  "w5",  "w6",  "w7",  "w8",  "w10", "w11",  "w12",
                                           "w14", "p15", "w15", "w16", "w17", "w20", "p21",  "w21",
                                           "p22", "w22", "w23", "w24", "w25", "w26", "p27",  "w28",
                                           "w29", "w30", "w30", "p31", "w42", "w43", "p99/1"};
    EXPECT_EQ(want, have);
    // The lane's row ends finished in both slots.
    EXPECT_EQ(h.chain->progressValue(0, 0), 99);
    EXPECT_EQ(h.chain->progressValue(0, 1), 99);
}

// The final clipper runs in block order: the lane waits for 40 and posts 37,
// posts 41 after it, and the next block waits for 31 instead of posting it.
// Processing mode 3 makes END copy the block as the clean copy, unless
// endSelect1 picks another path; other modes make none.
TEST_F(ChainStages, ModeThreeCleanCopyFollowsEndSelect1)
{
    struct Case {
        int32_t mode;
        uint8_t select1;
        bool copied;
    };
    for (const Case& c : {Case{3, 0, true}, Case{3, 1, false}, Case{1, 0, false}}) {
        h.stage().processingMode = c.mode;
        h.stage().endSelect1 = c.select1;
        std::fill(h.auxA.begin(), h.auxA.end(), -3.0f);
        const std::vector<float> b = run();
        EXPECT_EQ(h.reportByte, c.copied || c.select1) << "mode " << c.mode << ", select " << int(c.select1);
        for (int32_t i = 0; i < h.length; ++i)
            ASSERT_EQ(h.auxA[static_cast<size_t>(i)], c.copied ? b[static_cast<size_t>(i)] : -3.0f)
                << "mode " << c.mode << ", select " << int(c.select1) << ", " << i;
    }
}

TEST_F(ChainStages, FinalClipperOrdersTheNextBlock)
{
    h.controls().runPreemphasisLimiting = 1;
    h.settings->laneClipper.runAsLimiter = 1;
    run();
    EXPECT_EQ(recorder.callsOf(M::FinalClipper).size(), 1u);
    EXPECT_TRUE(recorder.callsOf(M::LaneClipper).empty());
    EXPECT_EQ(h.chain->progress31Wait, 1);
    std::vector<int32_t> thens;
    for (const RecordedProgress& r : recorder.progressCalls)
        if (r.then >= 31 && r.then <= 41) thens.push_back(r.wait ? r.then : -r.then);
    EXPECT_EQ((std::vector<int32_t>{-31, 37, -41}), thens);
    EXPECT_EQ(h.chain->currentClipper, h.chain->finalClipper);

    run();
    ASSERT_FALSE(recorder.progressCalls.empty());
    bool waited31 = false;
    for (const RecordedProgress& r : recorder.progressCalls) waited31 = waited31 || (r.wait && r.then == 31);
    EXPECT_TRUE(waited31);
}

// Consecutive blocks on two lanes at once finish, with the shared modules
// seeing the blocks in order.
TEST(ChainLanes, TwoLanesKeepBlockOrder)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    h.chain->lanes[1] = ChainInstance::create(h.chain, 1);
    ChainInstance* second = h.chain->instance(1);
    ASSERT_NE(second, nullptr);
    Recorder recorder;
    ObserverScope scope(&recorder);
    h.controls().runNaturalDynamics = 1;
    h.controls().runAgcBandEngine = 1;
    ScratchPool* pool2 = ScratchPool::create();

    std::vector<int32_t> order;
    std::mutex orderMutex;
    int32_t nextTag = 0;
    recorder.act = [&](const ModuleCall& c) {
        if (c.module == M::NaturalDynamics) {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(static_cast<int32_t>(c.samples[0]));
        }
    };
    constexpr int kBlocks = 24;
    std::vector<std::vector<float>> blocks(kBlocks, std::vector<float>(2 * kStride, 0.0f));
    for (int i = 0; i < kBlocks; ++i) blocks[i][0] = static_cast<float>(i + 1);

    // The harness prepares a lane like the processing thread; each lane uses its own pool.
    auto laneRun = [&](int32_t lane, int32_t block) {
        ChainInstance* in = h.chain->instance(lane);
        h.chain->laneRow[lane] = block % ProcessingChain::kProgressRows;
        in->snapshot.copyFrom(h.chain->snapshot);
        in->fftOrder = h.fftOrder;
        in->length = h.length;
        in->overlap = h.overlap;
        in->blockInfo = &h.info;
        ScratchPool* pool = lane == 0 ? h.pool : pool2;
        in->scratchPool = pool;
        pool->reset();
        in->difference->setBlock(pool, h.length, 2, in->difference->enabled());
        h.chain->postProgress(lane, 1, 0);
        const char* label = nullptr;
        h.chain->processFront(lane, blocks[block].data(), &label);
        bool r = false, a = false;
        h.chain->processMain(lane, blocks[block].data(), nullptr, &r, nullptr, &a, &label);
        h.chain->postProgress(lane, 99, 0);
    };
    for (int i = 0; i < kBlocks; i += 2) {
        std::thread t0(laneRun, 0, i);
        std::thread t1(laneRun, 1, i + 1);
        t0.join();
        t1.join();
    }
    (void)nextTag;
    ASSERT_EQ(order.size(), static_cast<size_t>(kBlocks));
    for (int i = 0; i < kBlocks; ++i) EXPECT_EQ(order[i], i + 1);
    setStageObserver(nullptr);
    ScratchPool::destroy(pool2);
}

}  // namespace velorin
