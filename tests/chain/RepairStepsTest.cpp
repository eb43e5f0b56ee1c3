// The front's repair steps with the real modules (no stand-ins): the
// declipper's marks reach the mark ring, the delossifier starts from
// cleared rings after a block it did not see, and a short pool leaves the
// block as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "StageTestSupport.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DisplayRing.h"
#include "dsp/DisplayRingState.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Delossifier.h"

namespace velorin {

using namespace stagetest;

namespace {

// The harness with analysis tables, at 4,096 samples overlapping by half.
struct RepairHarness : ChainHarness {
    RepairHarness() : tables(AnalysisTables::create(4096))
    {
        setGeometry(4096, 2048, 12, 2);
        info.sampleRate = 44100.0f;
        info.tables = tables;
        info.refresh(0);
    }
    ~RepairHarness() { AnalysisTables::destroy(tables); }

    // A sine of amplitude a clipped at c, block k, carrying the frame window.
    std::vector<float> clippedBlock(int k, float a, float c) const
    {
        std::vector<float> b(2 * kStride, 0.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i) {
                const double t = static_cast<double>(k * 2048 + i) / 44100.0;
                const float v = std::clamp(a * static_cast<float>(std::sin(6.283185307 * 313.0 * t)), -c, c);
                b[ch * kStride + i] = v * tables->synthesisWindow[i];
            }
        return b;
    }

    AnalysisTables* tables;
};

}  // namespace

TEST(RepairSteps, DeclipperMarksReachTheMarkRing)
{
    RepairHarness h;
    auto ring = std::make_unique<DisplayRing>(nullptr, 65536, 1, false);
    h.chain->displayLinks.declipMarkRing = ring.get();
    h.controls().runDeclipper = 1;
    for (int k = 0; k < 4; ++k) {
        std::vector<float> b = h.clippedBlock(k, 29000.0f, 16384.0f);
        h.runBlock(b.data());
    }
    EXPECT_EQ(ring->writePos().load(), 4 * 2048);
    const Declipper& engine = *h.chain->declipper;
    const float* stored = RingState::buffer(*ring).load()->storage + 3 * 2048;
    int marked = 0;
    for (int i = 0; i < 2048; ++i) {
        ASSERT_EQ(stored[i], engine.marks(0)[1024 + i] == 0 ? 4.0f : 0.0f) << i;
        marked += stored[i] == 4.0f ? 1 : 0;
    }
    EXPECT_GT(marked, 100);
    h.chain->displayLinks.declipMarkRing = nullptr;
}

// A block the delossifier does not see (pre-ringing killer off) clears its
// primed byte; the next one primes it again.
TEST(RepairSteps, DelossifierPrimesAgainAfterASkippedBlock)
{
    RepairHarness h;
    h.controls().runDelossifier = 1;
    Delossifier& d = *h.chain->delossifier;
    std::vector<float> b = h.clippedBlock(0, 10000.0f, 20000.0f);
    h.runBlock(b.data());
    EXPECT_TRUE(d.ringsPrimed());
    h.settings->delossifier.preRingingKiller = 0;
    b = h.clippedBlock(1, 10000.0f, 20000.0f);
    h.runBlock(b.data());
    EXPECT_FALSE(d.ringsPrimed());
    h.settings->delossifier.preRingingKiller = 1;
    h.runBlock(b.data());
    EXPECT_TRUE(d.ringsPrimed());
}

// The dequantizer step needs a sub-block buffer and its stage two more: with
// two free the block passes unchanged and nothing stays claimed.
TEST(RepairSteps, DequantizerWithAShortPoolPassesTheBlock)
{
    RepairHarness h;
    h.controls().runDequantizer = 1;
    h.settings->dequantizer.inputBits = 8.0f;
    std::vector<float> b = h.clippedBlock(0, 10000.0f, 20000.0f);
    const std::vector<float> in = b;
    h.prepare(0);
    std::vector<float*> taken;
    for (int i = 0; i < max_ss - 2; ++i) taken.push_back(claim_ss(h.pool));
    h.chain->postProgress(0, 1, 0);
    const char* label = nullptr;
    h.chain->processFront(0, b.data(), &label);
    h.chain->postProgress(0, ProcessingChain::kProgressFinished, 0);
    EXPECT_EQ(b, in);
    int free = 0;
    for (int i = 0; i < max_ss; ++i) free += h.pool->ss_inuse[i] ? 0 : 1;
    EXPECT_EQ(free, 2);
}

}  // namespace velorin
