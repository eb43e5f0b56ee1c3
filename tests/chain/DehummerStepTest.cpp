// The dehummer step with the real dehummer in its slot: learning stores its
// history without an allocation on the lane, and a chain whose dehummer
// could not get its history leaves the slot empty and passes the block.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "StageTestSupport.h"
#include "modules/spectral/Dehummer.h"
#include "support/AllocationCounter.h"

namespace velorin {

namespace {

using stagetest::ChainHarness;
using stagetest::kStride;

// Hum at 50 Hz and its harmonics with a little noise, block k of it.
std::vector<float> humBlock(const ChainHarness& h, int32_t k)
{
    std::vector<float> b(2 * kStride, 0.0f);
    uint32_t state = 12345u + static_cast<uint32_t>(k);
    for (int32_t c = 0; c < h.channels; ++c) {
        for (int32_t i = 0; i < h.length; ++i) {
            const double t = static_cast<double>(k * (h.length - h.overlap) + i) / 48000.0;
            state = state * 1103515245u + 12345u;
            const float noise = static_cast<float>((state >> 16) & 0xFFFF) / 65536.0f - 0.5f;
            b[c * kStride + i] = static_cast<float>(3000.0 * std::sin(2.0 * M_PI * 50.0 * t) +
                                                    1000.0 * std::sin(2.0 * M_PI * 150.0 * t + c)) +
                                 200.0f * noise;
        }
    }
    return b;
}

}  // namespace

// Continuous learning writes a history slot every block and analyses it:
// after the first blocks the lane allocates nothing for it.
TEST(DehummerStep, LearningAllocatesNothingOnTheLane)
{
    ChainHarness h;
    ASSERT_NE(h.chain->dehummer.get(), nullptr);
    h.settings->dehummer1.enable = 1;
    h.settings->dehummer1.continuousLearning = 1;
    h.settings->dehummer1.continuousTime = 1.0f;  // a history of several slots
    h.controls().runDehummer = 1;
    std::vector<std::vector<float>> blocks;
    for (int32_t k = 0; k < 40; ++k) blocks.push_back(humBlock(h, k));
    for (int32_t k = 0; k < 4; ++k) h.runBlock(blocks[k].data());
    testsupport::resetCountedThreadAllocations();
    testsupport::countThisThread(true);
    for (int32_t k = 4; k < 40; ++k) h.runBlock(blocks[k].data());
    testsupport::countThisThread(false);
    EXPECT_EQ(testsupport::countedThreadAllocations(), 0);
    EXPECT_EQ(h.chain->dehummer->status().dataReady, 1);  // it learned
}

// Without the history's storage the chain builds no dehummer: the stage
// passes the block as it came.
TEST(DehummerStep, MissingHistoryLeavesTheSlotEmptyAndTheBlockPasses)
{
    constexpr size_t kHistoryBytes = sizeof(float) * 2 * Dehummer::kSlots * Dehummer::kSlotFloats;
    if (!testsupport::failAlignedAllocationsOfSize(kHistoryBytes))
        GTEST_SKIP() << "the sanitizer owns the allocator";
    auto h = std::make_unique<ChainHarness>();
    testsupport::failAlignedAllocationsOfSize(0);
    ASSERT_NE(h->chain, nullptr);
    EXPECT_EQ(h->chain->dehummer.get(), nullptr);
    h->settings->dehummer1.enable = 1;
    h->settings->dehummer1.continuousLearning = 1;
    h->controls().runDehummer = 1;
    for (int32_t k = 0; k < 4; ++k) {
        const std::vector<float> in = humBlock(*h, k);
        std::vector<float> b = in;
        h->runBlock(b.data());
        for (int32_t c = 0; c < h->channels; ++c)
            for (int32_t i = 0; i < h->length; ++i)
                ASSERT_EQ(b[c * kStride + i], in[c * kStride + i]) << k << " " << c << " " << i;
    }
}

}  // namespace velorin
