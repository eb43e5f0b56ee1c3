// A multiband container running AGC engines per band: the band switches it
// hands every band's engine from the container type, its group of AGC
// selectors and the band's own kind (the band records keep what they hold),
// and the band coupling it hands every engine (the smallest low-level factor
// its bands published at their last commit, never below 1e-6).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
    explicit AgcBox(int32_t kind, int32_t flags = MultibandSettings::kAgcBands, bool secondGroup = false)
        : AgcContainerRig({.kind = kind,
                           .bandKinds = flags,
                           .engineKind = kind,
                           .bandCount = kBandsUsed,
                           .secondGroup = secondGroup})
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

// The record's bytes (its engine writes none of them).
std::vector<unsigned char> recordBytes(const AgcEngineSettings& record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    return {p, p + sizeof record};
}

TEST(AgcContainer, BandSwitchesFollowTheTypeTheGroupAndTheBandsKind)
{
    struct Case {
        int32_t kind;
        bool secondGroup;
        int32_t wholeBandKindBand;  // a band whose own kind is 3 (-1: none)
        bool wholeBand[kBandsUsed];
        bool families;
    };
    const Case cases[] = {
        {3, false, -1, {true, true, true, true}, true},    {7, false, -1, {true, true, true, true}, true},
        {7, true, -1, {true, true, true, true}, true},     {3, true, 2, {true, true, true, true}, false},
        {2, false, 1, {false, true, false, false}, true},  {2, true, 3, {false, false, false, true}, false},
        {2, false, -1, {false, false, false, false}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.kind << (c.secondGroup ? ", second group" : ""));
        AgcBox box(c.kind, MultibandSettings::kAgcBands, c.secondGroup);
        ASSERT_TRUE(box.module);
        for (int32_t b = 0; b < kMultibandMaxBands; ++b)
            box.settings->bandEngine[b]->kind = b == c.wholeBandKindBand ? 3 : 2;
        std::vector<std::vector<unsigned char>> before;
        for (int32_t b = 0; b < kMultibandMaxBands; ++b)
            before.push_back(recordBytes(*box.settings->bandAgc[b]));
        for (int32_t k = 0; k < 2; ++k) {
            std::vector<float> block = toneBlock(k, 3000.0f);
            box.run(block);
        }
        for (int32_t b = 0; b < kBandsUsed; ++b) {
            const AgcEngine& e = *box.module->agcEngine(b);
            EXPECT_EQ(AgcEngineState::inWholeBandRms(e) != 0, c.wholeBand[b]) << "band " << b;
            EXPECT_EQ(AgcEngineState::forceSymRms(e) != 0, c.wholeBand[b]) << "band " << b;
            EXPECT_EQ(AgcEngineState::inFamilies(e) != 0, c.families) << "band " << b;
        }
        for (int32_t b = 0; b < kMultibandMaxBands; ++b)
            EXPECT_EQ(recordBytes(*box.settings->bandAgc[b]), before[b]) << "record of band " << b;
    }
}

// White noise of a given peak, the same on both channels (stride kRow).
std::vector<float> noiseBlock(int32_t k, float amplitude)
{
    std::vector<float> b(2 * kRow, 0.0f);
    uint32_t state = 12345u + 977u * static_cast<uint32_t>(k);
    for (int32_t i = 0; i < 4096; ++i) {
        state = state * 1664525u + 1013904223u;
        const float v = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        b[i] = b[kRow + i] = v;
    }
    return b;
}

// The bytes of a band's detector record but for its side-chain equaliser
// (whose curve cache the engines' set-up fills).
std::vector<unsigned char> detectorBytes(const AgcEngineSubSettings& record)
{
    const auto* p = reinterpret_cast<const unsigned char*>(&record);
    std::vector<unsigned char> bytes(p, p + sizeof record);
    const auto* eq = reinterpret_cast<const unsigned char*>(&record.sidechainEq);
    std::fill_n(bytes.begin() + (eq - p), sizeof record.sidechainEq, 0);
    return bytes;
}

TEST(AgcContainer, MasterTrimsAndDropSpeedupsReachTheEnginesNotTheBandRecords)
{
    // Band and AGC engines on one block: "Hotter" 2, master attack 0.5 and
    // release 3, density 2 x the band's 1.25; band 1 protects sudden drops.
    AgcBox box(3, MultibandSettings::kAgcBands | MultibandSettings::kCompressorBands);
    ASSERT_TRUE(box.module);
    MultibandSettings& s = *box.settings;
    s.aggressiveness = 2.0f;
    s.attackMultiplier = 0.5f;
    s.releaseMultiplier = 3.0f;
    s.density = 2.0f;
    for (float& d : s.bandDensity) d = 1.25f;
    AgcEngineSettings& dropping = *s.bandAgc[1];
    dropping.suddenDropOn = 1;
    dropping.suddenDropThreshold = 0.5f;
    dropping.suddenDropThresholdEnd = 0.125f;
    dropping.suddenDropRelativeSpeedup = 1.0f;
    s.adaptiveDropSpeedup[1] = 1.0f;
    std::vector<std::vector<unsigned char>> before;
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) before.push_back(detectorBytes(*s.bandEngine[b]));
    auto expectTrims = [&](float threshold, const char* when) {
        SCOPED_TRACE(when);
        for (int32_t b = 0; b < kBandsUsed; ++b) {
            AgcEngine& e = *box.module->agcEngine(b);
            EXPECT_EQ(AgcEngineState::inThresholdTrim(e), threshold) << "band " << b;
            EXPECT_EQ(AgcEngineState::inAttackTrim(e), 0.25f) << "band " << b;
            EXPECT_EQ(AgcEngineState::inReleaseDivisor(e), 2.0f) << "band " << b;
            if (b != 1) {
                EXPECT_EQ(AgcEngineState::inReleaseTrim(e), 3.0f) << "band " << b;
            }
        }
    };
    // Loud blocks, then a block 40 dB down: band 1's release speeds up (at
    // most ten times), the others keep the master's.
    for (int32_t k = 0; k < 3; ++k) {
        std::vector<float> block = noiseBlock(k, 9000.0f);
        box.run(block);
    }
    expectTrims(-1.0f, "before any band-engine block (the records' threshold trims)");
    EXPECT_EQ(AgcEngineState::inReleaseTrim(*box.module->agcEngine(1)), 3.0f);
    std::vector<float> quiet = noiseBlock(3, 90.0f);
    box.run(quiet);
    // The drop lies past "Maximum speedup below": ten times faster.
    EXPECT_FLOAT_EQ(AgcEngineState::inReleaseTrim(*box.module->agcEngine(1)), 0.3f);
    // A band-engine block sets each band's threshold trim (1 / density);
    // the AGC engines then run with it too.
    s.engineKind = 1;
    std::vector<float> digital = noiseBlock(4, 9000.0f);
    box.run(digital);
    s.engineKind = 3;
    std::vector<float> adaptive = noiseBlock(5, 9000.0f);
    box.run(adaptive);
    expectTrims(1.0f / 2.5f, "after a band-engine block");
    for (int32_t b = 0; b < kMultibandMaxBands; ++b)
        EXPECT_TRUE(detectorBytes(*s.bandEngine[b]) == before[b]) << "detector record of band " << b;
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
