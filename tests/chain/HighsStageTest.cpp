// The highs stages (HIYF0 to HIYF2) in the chain: a disabled stage touches
// no audio and no worker, it only makes its placement's worker the chain's
// current one; an enabled one runs that worker and gives every scratch
// buffer back.
#include <gtest/gtest.h>

#include <vector>

#include "StageTestSupport.h"
#include "dsp/AnalysisTables.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectralWorkerState.h"

namespace velorin {

using namespace stagetest;

TEST(HighsStage, DisabledStageOnlySetsTheCurrentWorker)
{
    ChainHarness h;
    for (int32_t placement = 0; placement < 3; ++placement) {
        h.chain->snapshot.spectralWorkerValue = placement;
        h.settings->highsWorker.on = 0;
        std::vector<float> block = h.testBlock();
        const std::vector<float> input = block;
        h.runBlock(block.data());
        EXPECT_EQ(h.chain->currentSpectralWorker, h.chain->spectralWorkers[placement].get()) << placement;
        EXPECT_EQ(SpectralWorkerState::geometry(*h.chain->spectralWorkers[placement]).order, -1)
            << "the worker did not run";
        EXPECT_EQ(block, input) << placement;
    }
}

TEST(HighsStage, EnabledStageRunsItsWorkerAndReleasesItsBuffers)
{
    ChainHarness h;
    AnalysisTables* tables = AnalysisTables::create(kStride);
    ASSERT_NE(tables, nullptr);
    h.info.tables = tables;
    h.info.refresh(0);
    h.chain->snapshot.spectralWorkerValue = 1;
    h.settings->highsWorker.on = 1;
    h.settings->highsWorker.swap_channels = 1;    // the copy of the input
    h.settings->noiseGateLevels[1].scale = 4.0f;  // and the gate
    std::vector<float> block = h.testBlock();
    h.runBlock(block.data());
    EXPECT_EQ(h.chain->currentSpectralWorker, nullptr);
    EXPECT_EQ(SpectralWorkerState::geometry(*h.chain->spectralWorkers[1]).order, h.fftOrder);
    int32_t inUse = 0;
    for (bool used : h.pool->ss_inuse) inUse += used ? 1 : 0;
    EXPECT_EQ(inUse, 0);
    h.info.tables = nullptr;
    AnalysisTables::destroy(tables);
}

}  // namespace velorin
