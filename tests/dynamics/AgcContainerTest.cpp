// A multiband container running AGC engines per band: the whole-band byte it
// writes per band from the container type and the band's own kind, and the
// band coupling it hands every engine (the smallest low-level factor its
// bands published at their last commit, never below 1e-6).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AgcContainerRig.h"
#include "dynamics/ContainerWorker.h"
#include "tests/dynamics/AgcEngineState.h"

namespace velorin {
namespace {

constexpr int32_t kRow = MultibandDynamics::kRow;
constexpr int32_t kBandsUsed = 4;

// The container on its own band records, four bands in use.
struct AgcBox : AgcContainerRig {
    explicit AgcBox(int32_t kind, int32_t flags = MultibandSettings::kAgcBands)
        : AgcContainerRig({.kind = kind, .bandKinds = flags, .engineKind = kind, .bandCount = kBandsUsed})
    {}
};

std::vector<float> toneBlock(int32_t k, float amplitude)
{
    std::vector<float> b(2 * kRow, 0.0f);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 4096; ++i) {
            const double t = 3072.0 * k + i;
            b[c * kRow + i] = amplitude *
                              static_cast<float>(std::sin(0.013 * t) + 0.5 * std::sin(0.31 * t + c));
        }
    return b;
}

TEST(AgcContainer, WholeBandByteFollowsTheTypeAndTheBandsKind)
{
    struct Case {
        int32_t kind;
        int32_t wholeBandKindBand;  // a band whose own kind is 3 (-1: none)
        bool expected[kBandsUsed];
    };
    const Case cases[] = {{3, -1, {true, true, true, true}},
                          {7, -1, {true, true, true, true}},
                          {2, 1, {false, true, false, false}},
                          {2, -1, {false, false, false, false}}};
    for (const Case& c : cases) {
        AgcBox box(c.kind);
        ASSERT_TRUE(box.module);
        for (int32_t b = 0; b < kMultibandMaxBands; ++b)
            box.settings->bandEngine[b]->kind = b == c.wholeBandKindBand ? 3 : 2;
        std::vector<float> block = toneBlock(0, 3000.0f);
        box.run(block);
        for (int32_t b = 0; b < kBandsUsed; ++b) {
            EXPECT_EQ(box.settings->bandAgc[b]->forceSymmetricRms != 0, c.expected[b])
                << c.kind << " band " << b;
            EXPECT_EQ(AgcEngineState::forceSymRms(*box.module->agcEngine(b)) != 0, c.expected[b])
                << c.kind << " band " << b;
        }
    }
}

TEST(AgcContainer, EnginesReadTheSmallestLowLevelFactorOfTheirBands)
{
    AgcBox box(3);
    ASSERT_TRUE(box.module);
    bool published = false;
    for (int32_t k = 0; k < 8; ++k) {
        float least[2] = {1.0f, 1.0f};
        for (int32_t b = 0; b < kBandsUsed; ++b)
            for (int32_t c = 0; c < 2; ++c)
                least[c] = std::min(least[c], static_cast<float>(AgcEngineState::lowLevelFactor(
                                                  *box.module->agcEngine(b))[c]));
        published = published || least[0] > 1e-6f;
        std::vector<float> block = toneBlock(k, k < 4 ? 9000.0f : 20.0f);
        box.run(block);
        for (int32_t b = 0; b < kBandsUsed; ++b)
            for (int32_t c = 0; c < 2; ++c)
                EXPECT_EQ(AgcEngineState::bandCoupling(*box.module->agcEngine(b))[c],
                          std::max(least[c], 1e-6f))
                    << "block " << k << " band " << b;
        for (float v : block) ASSERT_TRUE(std::isfinite(v));
    }
    // On the quiet blocks every band published a factor above the floor.
    EXPECT_TRUE(published);
}

// Blocks of the threaded run: a short run here, a long one (scripts/
// container-threads-soak.sh under ThreadSanitizer) through the environment.
int32_t soakBlocks()
{
    const char* v = std::getenv("VELORIN_CONTAINER_SOAK_BLOCKS");
    const int32_t n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 24;
}

TEST(ContainerThreads, ChannelOneOnTheWorkerMatchesInlineBlockForBlock)
{
    // Band engines (full feedback, burst protection, look-ahead) and AGC
    // engines (whole-band type; type 2 with mid/side, the low-level boost,
    // channel linking and the peak limiter, whose steps cross the channels):
    // channel 1's share on a worker thread gives the inline output bit for
    // bit, block after block.
    const int32_t blocks = soakBlocks();
    enum Setup { kBandEngines, kWholeBand, kCrossChannel };
    for (const Setup setup : {kBandEngines, kWholeBand, kCrossChannel}) {
        const bool bandEngines = setup == kBandEngines;
        const int32_t kind = bandEngines ? 1 : setup == kWholeBand ? 3 : 2;
        const int32_t flags = bandEngines ? MultibandSettings::kCompressorBands
                                          : MultibandSettings::kAgcBands;
        AgcBox inline_(kind, flags);
        AgcBox threaded(kind, flags);
        for (AgcBox* box : {&inline_, &threaded}) {
            ASSERT_TRUE(box->module);
            for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
                AgcEngineSubSettings& sub = *box->settings->bandEngine[b];
                if (bandEngines) {
                    sub.feedback = 1.0f;
                    sub.ratio = 4.0f;
                    sub.threshold = 1500.0f;
                    box->settings->bandCompressor[b]->fastAttackOn = 1;
                    box->settings->bandCompressor[b]->lookaheadMs = 2.0f;
                } else if (setup == kCrossChannel) {
                    AgcEngineSettings& a = *box->settings->bandAgc[b];
                    a.midSide = 1;
                    a.sideDetectBlend = 0.5f;
                    a.weightedLevelOn = 1;
                    a.channelLinking = 6.0f;
                    sub.channelSeparation = 0.5f;
                    sub.threshold = 2000.0f;
                    sub.limitLevel = 5000.0f;
                }
            }
        }
        RecordingWorker worker(threaded.module.get());
        for (int32_t k = 0; k < blocks; ++k) {
            std::vector<float> a = toneBlock(k, k % 16 < 8 ? 9000.0f : 300.0f);
            std::vector<float> b = a;
            inline_.run(a);
            threaded.run(b, &worker.slot);
            for (int32_t i = 0; i < 2 * kRow; ++i)
                ASSERT_EQ(a[i], b[i]) << setup << " block " << k << " at " << i;
        }
        for (int32_t b = 0; b < kBandsUsed && !bandEngines; ++b)
            for (int32_t c = 0; c < 2; ++c)
                for (int32_t bin = 0; bin < AgcEngine::kHistogramBins; ++bin)
                    ASSERT_EQ(AgcEngineState::histogramCount(*inline_.module->agcEngine(b))[c][bin],
                              AgcEngineState::histogramCount(*threaded.module->agcEngine(b))[c][bin]);
        // Band engines: split and gains; AGC engines: nothing (their split
        // and per-band steps run both channels on the calling thread).
        const int32_t perBlock = bandEngines ? 2 : 0;
        EXPECT_EQ(worker.codes.size(), static_cast<size_t>(perBlock * blocks)) << setup;
    }
}

}  // namespace
}  // namespace velorin
