// The steps of AG, SB1, ES, FC and 412-2 with the real modules in their
// slots (no stand-ins): what each step hands its module and what it does
// with the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "AgcState.h"
#include "StageTestSupport.h"
#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "dsp/EmphasisFilter.h"
#include "dynamics/AgcEngineSettings.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/spectral/StftLimiterModule.h"
#include "modules/stages/Agc.h"
#include "modules/stages/FinalLimiter.h"
#include "support/AllocationCounter.h"

namespace velorin {

namespace {

using stagetest::ChainHarness;
using stagetest::kStride;

std::vector<float> sineBlock(const ChainHarness& h, float peak)
{
    std::vector<float> b(2 * kStride, 0.0f);
    for (int32_t c = 0; c < h.channels; ++c)
        for (int32_t i = 0; i < h.length; ++i)
            b[c * kStride + i] = peak * std::sin(2.0f * static_cast<float>(M_PI) * 11.0f * i / h.length + c);
    return b;
}

}  // namespace

// SB1 with the old compressor: the block is its pairs compressed (one
// channel: the mean of the pair), and its difference is the input at the
// maximum volume minus that.
TEST(LimiterSteps, WidebandCompressorDifferenceAndOneChannel)
{
    for (int32_t channels : {2, 1}) {
        SCOPED_TRACE(channels);
        std::vector<float> plain;
        std::vector<float> in;
        for (uint8_t difference : {0, 1}) {
            ChainHarness h;
            h.setGeometry(1024, 256, 10, channels);
            h.controls().runWidebandCompressor = 1;
            h.settings->widebandCompressor.difference = difference;
            in = sineBlock(h, 30000.0f);
            std::vector<float> b = in;
            h.runBlock(b.data());
            if (!difference) {
                plain = b;
                continue;
            }
            for (int32_t c = 0; c < channels; ++c)
                for (int32_t i = 0; i < 1024; ++i)
                    ASSERT_NEAR(b[c * kStride + i], in[c * kStride + i] * 1.5f - plain[c * kStride + i],
                                0.02f)
                        << i;
        }
        // Loud enough to be turned down, and the same on both channels.
        EXPECT_LT(std::fabs(plain[100]), std::fabs(in[100]) * 1.5f);
        EXPECT_NE(plain[100], in[100]);
    }
}

// SB1 with the RMS-style AGC: a loud block is turned down; with no module
// in the slot (its limiter could not be allocated) the block passes as it
// came (up to the chain's own noise floor).
TEST(LimiterSteps, RmsStyleAgcAndAnEmptySlot)
{
    for (bool built : {true, false}) {
        SCOPED_TRACE(built);
        ChainHarness h;
        h.setGeometry(1024, 256, 10, 2);
        h.controls().runWidebandCompressor = 1;
        h.controls().widebandAgcStyle = 1;
        if (!built) h.chain->stftLimiterModule.reset();
        const std::vector<float> in = sineBlock(h, 30000.0f);
        std::vector<float> b;
        for (int k = 0; k < 8; ++k) {
            b = in;
            h.runBlock(b.data());
        }
        if (built) {
            EXPECT_LT(std::fabs(b[100]), std::fabs(in[100]) * 0.95f);
            continue;
        }
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 1024; ++i)
                ASSERT_NEAR(b[c * kStride + i], in[c * kStride + i], 1e-6f) << i;
    }
}

// A limiter that can't be allocated while the chain is built: the module
// stays out of its slot and SB1 passes the block.
TEST(LimiterSteps, LimiterAllocationFailureLeavesTheSlotEmptyAndSb1Passes)
{
    if (!testsupport::failAlignedAllocationsOfSize(sizeof(StftLimiter)))
        GTEST_SKIP() << "the sanitizer owns the allocator";
    auto h = std::make_unique<ChainHarness>();
    testsupport::failAlignedAllocationsOfSize(0);
    ASSERT_NE(h->chain, nullptr);
    EXPECT_EQ(h->chain->stftLimiterModule, nullptr);
    h->setGeometry(1024, 256, 10, 2);
    h->controls().runWidebandCompressor = 1;
    h->controls().widebandAgcStyle = 1;
    const std::vector<float> in = sineBlock(*h, 30000.0f);
    std::vector<float> b;
    for (int k = 0; k < 4; ++k) {
        b = in;
        h->runBlock(b.data());
    }
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 1024; ++i) ASSERT_NEAR(b[c * kStride + i], in[c * kStride + i], 1e-6f) << i;
}

// AG: the drive goes in before the AGC, the mid/side matrix around it; the
// AGC's meters reach the gain budget as module gains.
TEST(LimiterSteps, AgcRunsOnTheInterleavedBlock)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    h.controls().runAgc = 1;
    h.settings->agc.bandCount = 1;
    h.settings->agc.matrix = 1;
    h.settings->agc.engine->threshold = 8192.0f;
    h.chain->agc->setStartupGain(0.01f);
    const std::vector<float> in = sineBlock(h, 30000.0f);
    std::vector<float> b;
    for (int k = 0; k < 8; ++k) {
        b = in;
        h.runBlock(b.data());
    }
    const Agc& agc = *h.chain->agc;
    EXPECT_GT(agc.gainMeters()[0], 0.0f);
    EXPECT_LT(agc.gainMeters()[0], 1.0f);  // a loud block is turned down
    EXPECT_EQ(ModuleStateAccess<Agc>::limiter(agc)[0]->options().crossChannel, 1);
    EXPECT_LT(std::fabs(b[100]), std::fabs(in[100]));
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 1024; ++i) ASSERT_TRUE(std::isfinite(b[c * kStride + i]));
}

// FC: the final limiter in its scaling path multiplies the block by the
// pre-amplification, and its applied factor is the tap gain of the stage's
// difference.
TEST(LimiterSteps, FinalLimiterAndItsTapGain)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    h.settings->finalLimiter.enabled = 1;
    h.settings->finalLimiter.preAmp = 0.5f;
    const std::vector<float> in = sineBlock(h, 1000.0f);
    std::vector<float> b = in;
    h.runBlock(b.data());
    EXPECT_EQ(h.chain->finalLimiter->appliedFactor(), 0.5f);
    for (int32_t i = 0; i < 1024; ++i) ASSERT_NEAR(b[i], in[i] * 0.5f, 1e-3f) << i;

    // With the difference on (the hear buttons on too) the stage gives the
    // input times the applied factor minus the output: here nothing.
    h.settings->finalLimiter.difference = 1;
    h.settings->hear.hearButtonsEnabled = 1;
    b = in;
    h.runBlock(b.data());
    for (int32_t i = 0; i < 1024; ++i) ASSERT_NEAR(b[i], 0.0f, 1e-3f) << i;
}

// 412-2: the third hard limiter holds the block within the output levels
// (equal levels: 0.75 of full scale on both sides).
TEST(LimiterSteps, HardLimiterOnTheBlock)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    h.stage().runHardLimit = 1;
    const std::vector<float> in = sineBlock(h, 40000.0f);
    std::vector<float> b = in;
    h.runBlock(b.data());
    float peak = 0.0f;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 1024; ++i) peak = std::max(peak, std::fabs(b[c * kStride + i]));
    EXPECT_LE(peak, 0.75f * 32768.0f * 1.0001f);
    EXPECT_GT(peak, 0.7f * 32768.0f);
}

// The end emphasis follows the output emphasis mode while an FM block runs,
// in the chain's own record (its end de-emphasis filters and its lanes'
// read it), and keeps it while no emphasis runs; the settings' output
// emphasis block is only read.
TEST(LimiterSteps, EndEmphasisRecordFollowsTheOutputMode)
{
    ChainHarness h;
    EmphasisSettings* end = h.chain->endEmphasisRecord.get();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(h.chain->esDeemphasis->settings(), end);
    EXPECT_EQ(h.chain->instance(0)->deemphasisFilters[0]->settings(), end);
    struct Step {
        uint8_t fm;
        int32_t outputMode;
        int32_t endMode;
    };
    const Step steps[] = {{1, 1, 1}, {0, 0, 1}, {1, 0, 0}, {1, 2, 2}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.outputMode);
        h.settings->outputEmphasis.mode = s.outputMode;
        h.chain->snapshot.fmPreemphasisActive = s.fm;
        std::vector<float> b = sineBlock(h, 1000.0f);
        h.runBlock(b.data());
        EXPECT_EQ(end->mode, s.endMode);
        EXPECT_EQ(h.settings->outputEmphasis.mode, s.outputMode);
    }
}

}  // namespace velorin
