// The RDS generator's carrier side: table and symbol periods by rate, the
// carriers against the pilot phase computed in double precision, the bit
// clock's order and differential coding, and the external-sync rings.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "FmTestSupport.h"

namespace velorin {

using namespace fmtest;

namespace {

// Records which stream asked for a bit at which tick, and answers from a
// fixed pattern.
class RecordingSource : public RdsBitSource {
public:
    uint8_t nextBit(int32_t stream, int64_t) override
    {
        calls.emplace_back(ticks, stream);
        const uint8_t bit = pattern[count[stream] % 4];
        ++count[stream];
        return bit;
    }
    int64_t ticks = 0;
    std::vector<std::pair<int64_t, int32_t>> calls;
    int64_t count[kRdsStreams] = {};
    uint8_t pattern[4] = {1, 0, 1, 1};
};

AlignedPtr<RdsGenerator> generatorAt(float rate, bool rds = true)
{
    AlignedPtr<RdsGenerator> g = makeAligned<RdsGenerator>();
    g->setRdsEnabled(rds);
    g->setRate(rate);
    g->prepareBlock();
    return g;
}

}  // namespace

TEST(RdsGenerator, TableAndSymbolPeriodsByRate)
{
    struct Case {
        float rate;
        int32_t table;   // 0: computed
        int32_t symbol;  // samples per data bit
    };
    const Case cases[] = {
        {192000.0f, 768, 162}, {176400.0f, 3528, 149}, {48000.0f, 192, 40},
        {44100.0f, 882, 37},   {191999.0f, 0, 162},    {192000.5f, 0, 162},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        AlignedPtr<RdsGenerator> g = generatorAt(c.rate);
        EXPECT_EQ(g->tablePeriod(), c.table);
        EXPECT_EQ(g->symbolPeriod(), c.symbol);
    }
    // Polar stereo: a 31,250 Hz base and always computed.
    AlignedPtr<RdsGenerator> polar = makeAligned<RdsGenerator>();
    polar->setPolarStereo(true);
    polar->setRate(192000.0f);
    polar->prepareBlock();
    EXPECT_EQ(polar->baseFrequency(), 31250.0f);
    EXPECT_EQ(polar->tablePeriod(), 0);
    EXPECT_EQ(polar->symbolPeriod(), 98);
}

TEST(RdsGenerator, CarriersAreLockedToThePilotPhase)
{
    struct Case {
        float rate;
        bool quadrature;
        RdsGenerator::Mode mode;
        float tolerance;
    };
    const Case cases[] = {
        {192000.0f, false, RdsGenerator::Mode::Table, 2e-6f},
        {192000.0f, true, RdsGenerator::Mode::Table, 2e-6f},
        {176400.0f, false, RdsGenerator::Mode::Table, 2e-6f},
        {191999.0f, false, RdsGenerator::Mode::Computed, 2e-5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << (c.quadrature ? " quadrature" : ""));
        AlignedPtr<RdsGenerator> g = makeAligned<RdsGenerator>();
        g->setRdsEnabled(true);
        g->setQuadratureMode(c.quadrature, c.quadrature);
        g->setRate(c.rate);
        g->prepareBlock();
        const double offset = c.quadrature ? kTwoPi / 4.0 : 0.0;
        float worst = 0.0f;
        CarrierValues v;
        for (int64_t k = 1; k <= 20000; ++k) {
            g->nextSample(v);
            // Computed carriers follow the generator's single-precision
            // phase, tabulated ones the exact phase.
            const double cycles = c.mode == RdsGenerator::Mode::Computed
                                      ? static_cast<double>(g->clockPhase())
                                      : std::fmod(19000.0 * static_cast<double>(k) / c.rate, 4.0);
            const double phi = kTwoPi * cycles;
            const double expected[7] = {std::sin(phi),
                                        std::sin(2 * phi),
                                        std::cos(2 * phi),
                                        std::sin(3 * phi + offset),
                                        std::sin(3.5 * phi + offset),
                                        std::sin(3.75 * phi + offset),
                                        std::sin(4 * phi + offset)};
            const float got[7] = {v.pilot,   v.subcarrierSin, v.subcarrierCos, v.rds,
                                  v.rds2[0], v.rds2[1],       v.rds2[2]};
            for (int j = 0; j < 7; ++j)
                worst = std::max(worst, static_cast<float>(std::fabs(got[j] - expected[j])));
        }
        EXPECT_LT(worst, c.tolerance);
        EXPECT_EQ(g->mode(), c.mode);
        EXPECT_EQ(g->phaseOffsetSelector(), c.quadrature ? 1 : 0);
        EXPECT_EQ(g->getQuadratureMode(), c.quadrature);
        // The clock phase is the pilot phase in cycles, modulo 4 (computed:
        // within the single-precision phase's drift).
        EXPECT_NEAR(g->clockPhase(), std::fmod(19000.0 * 20000.0 / c.rate, 4.0), 1e-2);
    }
}

TEST(RdsGenerator, BitClockTakesRds2StreamsAtFourEightTwelveAndTheMainStreamAtSixteen)
{
    AlignedPtr<RdsGenerator> g = generatorAt(192000.0f);
    RecordingSource source;
    g->setBitSource(&source);
    for (source.ticks = 1; source.ticks <= 32; ++source.ticks) g->advanceBitClock(1);
    const std::vector<std::pair<int64_t, int32_t>> expected = {{4, 2},  {8, 1},  {12, 3}, {16, 0},
                                                               {20, 2}, {24, 1}, {28, 3}, {32, 0}};
    EXPECT_EQ(source.calls, expected);

    // Differential coding: bits 1, 0, 1, 1 give states 1, 1, 0, 1.
    const float levels[4] = {1.0f, 1.0f, -1.0f, 1.0f};
    for (int bit = 2; bit < 4; ++bit) {
        for (int t = 0; t < 16; ++t) g->advanceBitClock(1);
        EXPECT_EQ(g->symbolLevelOf(0), levels[bit]) << bit;
    }
    // Several ticks at once pass every count on the way.
    source.calls.clear();
    g->advanceBitClock(16);
    EXPECT_EQ(source.calls.size(), 4u);
}

TEST(RdsGenerator, OneMainBitPerSixteenPilotCyclesAndSymbolsShapedPerBit)
{
    for (float rate : {192000.0f, 191999.0f}) {
        SCOPED_TRACE(rate);
        AlignedPtr<RdsGenerator> g = generatorAt(rate);
        PrbsSource source;
        g->setBitSource(&source);
        CarrierValues v;
        // One second: 19,000 pilot cycles, 1,187.5 bits per stream.
        double worstShape = 0.0;
        int64_t sinceBit = 0;
        size_t bits = 0;
        for (int64_t k = 0; k < static_cast<int64_t>(rate); ++k) {
            g->nextSample(v);
            if (source.sent[0].size() != bits) {
                bits = source.sent[0].size();
                sinceBit = 0;
            }
            // The main symbol: one sine period per bit period, signed by the
            // differential state.
            const double expected = std::sin(kTwoPi * static_cast<double>(sinceBit) / g->symbolPeriod()) *
                                    g->symbolLevelOf(0);
            worstShape = std::max(worstShape, std::fabs(v.symbols[0] - expected));
            ++sinceBit;
        }
        for (int s = 0; s < kRdsStreams; ++s)
            EXPECT_NEAR(static_cast<double>(source.sent[s].size()), 1187.5, 1.0) << s;
        EXPECT_LT(worstShape, 1e-5);
    }
    // Without RDS the symbols are silent.
    AlignedPtr<RdsGenerator> off = generatorAt(192000.0f, false);
    CarrierValues v;
    for (int k = 0; k < 1000; ++k) {
        off->nextSample(v);
        ASSERT_EQ(v.symbols[0], 0.0f);
        ASSERT_EQ(v.rds, 0.0f);
    }
}

TEST(RdsGenerator, ExternalSyncRingsStandForTheCarriersWhileTheyHoldUnreadEntries)
{
    AlignedPtr<RdsGenerator> g = generatorAt(192000.0f);
    PrbsSource source;
    g->setBitSource(&source);
    constexpr int32_t kEntries = 400;
    for (int32_t i = 0; i < kEntries; ++i) {
        const float cycles = std::fmod(0.1f * static_cast<float>(i + 1), 8.0f);
        g->syncRing(RdsGenerator::SyncPilot)[i] = 0.25f;
        g->syncRing(RdsGenerator::SyncSubcarrierSin)[i] = 0.5f;
        g->syncRing(RdsGenerator::SyncSubcarrierCos)[i] = -0.5f;
        g->syncRing(RdsGenerator::SyncRds)[i] = 0.75f;
        g->syncRing(RdsGenerator::SyncPhase)[i] = static_cast<float>(kTwoPi) * cycles;
        g->syncRing(RdsGenerator::SyncPilotGain)[i] = 0.6f;
    }
    g->moveSyncWritePosition(kEntries);
    CarrierValues v;
    for (int32_t i = 0; i < kEntries; ++i) {
        g->nextSample(v);
        ASSERT_EQ(g->mode(), RdsGenerator::Mode::External);
        ASSERT_EQ(v.pilot, 0.25f);
        ASSERT_EQ(v.subcarrierSin, 0.5f);
        ASSERT_EQ(v.subcarrierCos, -0.5f);
        ASSERT_EQ(v.rds, 0.75f);
        ASSERT_EQ(v.rds2[0], 0.0f);
    }
    EXPECT_EQ(g->externalPilotGain(), 0.6f);
    // 40 pilot cycles of the external phase: two main bits.
    EXPECT_EQ(source.sent[0].size(), 2u);
    g->nextSample(v);
    EXPECT_EQ(g->mode(), RdsGenerator::Mode::Table);
}

}  // namespace velorin
