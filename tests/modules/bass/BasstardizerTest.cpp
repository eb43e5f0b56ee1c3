// The Basstardizer, both flavours: silence, the harmonics each adds to a
// low tone, the held immersive meter, the guards on rate and state, and the
// scratch it needs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/AlignedAlloc.h"
#include "modules/ModuleTestSupport.h"
#include "modules/bass/Basstardizer.h"

namespace velorin {

template <>
struct ModuleStateAccess<Basstardizer> {
    static auto& peakSmooth(Basstardizer& m) { return m.peakSmooth; }
    static auto& peakHold(Basstardizer& m) { return m.peakHold; }
    static auto& levelIn(Basstardizer& m) { return m.levelIn; }
    static auto& levelOut(Basstardizer& m) { return m.levelOut; }
};
using BasstardizerState = ModuleStateAccess<Basstardizer>;

namespace {

std::vector<float> toneBlock(double hz, double amplitude, int32_t n, const float* window)
{
    std::vector<float> block(2 * kTestStride, 0.0f);
    const auto x = sine(n, hz, amplitude);
    for (int32_t i = 0; i < n; ++i) block[i] = block[kTestStride + i] = x[i] * window[i];
    return block;
}

}  // namespace

TEST(Basstardizer, SilenceStaysSilent)
{
    TestLane lane(4096, 2048);
    for (bool immersive : {false, true}) {
        ImmersiveBassSettings s;
        s.cleanupAmount = 0.5f;
        auto m = makeAligned<Basstardizer>(immersive, &s);
        uint8_t toggle = 0;
        std::vector<float> block(2 * kTestStride, 0.0f);
        for (int32_t b = 0; b < 3; ++b) {
            m->process(blockOf(block.data(), 2, lane.layout, &lane.work, &toggle));
            for (int32_t i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0.0f) << immersive;
        }
        if (!immersive) {
            EXPECT_EQ(BasstardizerState::levelIn(*m)[0], 0.0f);
        }
    }
}

// A 40 Hz tone: the immersive flavour adds its second harmonic (80 Hz), the
// legacy flavour, driven into its saturator, its third (120 Hz); neither
// adds much far above its output low-pass.
TEST(Basstardizer, AddsHarmonicsOfALowTone)
{
    TestLane lane(4096, 2048);
    struct Case {
        bool immersive;
        double harmonicHz;
    };
    for (const Case c : {Case{true, 80.0}, Case{false, 120.0}}) {
        ImmersiveBassSettings immersiveBlock;
        LegacyBassBoostSettings legacyBlock;
        legacyBlock.multiplyEffect = 2.0f;
        BasstardizerSettings& s = c.immersive ? static_cast<BasstardizerSettings&>(immersiveBlock)
                                              : legacyBlock;
        auto m = makeAligned<Basstardizer>(c.immersive, &s);
        uint8_t toggle = 0;
        const auto in = sine(44100, 40.0, 20000.0);
        const auto out = lane.run(
            {in, in}, [&](float* block) { m->process(blockOf(block, 2, lane.layout, &lane.work, &toggle)); });
        const double before = windowedAmplitude(in, 8192, 16384, c.harmonicHz);
        const double after = windowedAmplitude(out[0], 8192, 16384, c.harmonicHz);
        EXPECT_LT(before, 1.0);
        EXPECT_GT(after, 30.0) << c.immersive;
        EXPECT_LT(windowedAmplitude(out[0], 8192, 16384, 1000.0), 5.0) << c.immersive;
        for (float v : out[0]) ASSERT_TRUE(std::isfinite(v));
    }
}

// The immersive meter holds the largest value scaled by the gain factor
// since its restart: quieter blocks afterwards leave it where it was, and
// the gain factor does not rescale the held value.
TEST(Basstardizer, ImmersiveMeterHoldsTheLargestScaledValue)
{
    TestLane lane(4096, 2048);
    ImmersiveBassSettings s;
    auto m = makeAligned<Basstardizer>(true, &s);
    uint8_t toggle = 0;
    m->setGainFactor(2.0f);
    auto loud = toneBlock(40.0, 20000.0, 4096, lane.tables->synthesisWindow);
    m->process(blockOf(loud.data(), 2, lane.layout, &lane.work, &toggle));
    const float held = BasstardizerState::levelIn(*m)[0];
    EXPECT_GT(held, 0.0f);
    EXPECT_EQ(BasstardizerState::levelOut(*m)[0], -1.0f);
    for (int32_t b = 0; b < 3; ++b) {
        auto quiet = toneBlock(40.0, 200.0, 4096, lane.tables->synthesisWindow);
        m->process(blockOf(quiet.data(), 2, lane.layout, &lane.work, &toggle));
        EXPECT_EQ(BasstardizerState::levelIn(*m)[0], held) << b;
    }
    // Twice the gain factor halves the meter of the same block.
    auto again = makeAligned<Basstardizer>(true, &s);
    again->setGainFactor(4.0f);
    auto same = toneBlock(40.0, 20000.0, 4096, lane.tables->synthesisWindow);
    again->process(blockOf(same.data(), 2, lane.layout, &lane.work, &toggle));
    EXPECT_NEAR(BasstardizerState::levelIn(*again)[0], held / 2.0f, 1e-6f * std::fabs(held));
    EXPECT_EQ(Basstardizer::meterFactor(4096), 24.0f);
    EXPECT_EQ(Basstardizer::meterFactor(2048), 18.0f);
}

// Guards: a corrupted shaper state returns to 1 (the block then comes out as
// from a fresh module), a sample rate of 0 acts as 1, and the channel order
// changes nothing.
TEST(Basstardizer, GuardsStateRateAndOrder)
{
    TestLane lane(4096, 2048);
    LegacyBassBoostSettings s;
    auto fresh = makeAligned<Basstardizer>(false, &s);
    auto corrupted = makeAligned<Basstardizer>(false, &s);
    BasstardizerState::peakHold(*corrupted)[0] = std::numeric_limits<float>::quiet_NaN();
    BasstardizerState::peakSmooth(*corrupted)[1] = 5e27f;
    const auto in = toneBlock(40.0, 20000.0, 4096, lane.tables->synthesisWindow);
    auto a = in, b = in;
    uint8_t up = 0, down = 1;
    fresh->process(blockOf(a.data(), 2, lane.layout, &lane.work, &up));
    corrupted->process(blockOf(b.data(), 2, lane.layout, &lane.work, &down));
    EXPECT_EQ(a, b);
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down, 0);

    AnalysisTableSpec zeroRate = lane.layout;
    zeroRate.sampleRate = 0.0f;
    AnalysisTableSpec unitRate = lane.layout;
    unitRate.sampleRate = 1.0f;
    for (bool immersive : {false, true}) {
        ImmersiveBassSettings is;
        auto z = makeAligned<Basstardizer>(immersive, &is);
        auto u = makeAligned<Basstardizer>(immersive, &is);
        auto x = in, y = in;
        z->process(blockOf(x.data(), 2, zeroRate, &lane.work, &up));
        u->process(blockOf(y.data(), 2, unitRate, &lane.work, &up));
        EXPECT_EQ(x, y) << immersive;
    }
}

// Two scratch buffers serve a call without the harmonic cleanup; with the
// cleanup on and only two free the block passes unchanged and the two are
// given back.
TEST(Basstardizer, CleanupNeedsTwoMoreBuffers)
{
    TestLane lane(4096, 2048);
    ImmersiveBassSettings s;
    auto m = makeAligned<Basstardizer>(true, &s);
    const auto in = toneBlock(40.0, 20000.0, 4096, lane.tables->synthesisWindow);
    for (float amount : {0.0f, 0.5f}) {
        s.cleanupAmount = amount;
        lane.pool->reset();
        for (int i = 0; i < max_ss - 2; ++i) claim_ss(lane.pool);
        auto block = in;
        uint8_t toggle = 0;
        m->process(blockOf(block.data(), 2, lane.layout, &lane.work, &toggle));
        EXPECT_EQ(block == in, amount > 0.0f) << amount;
        EXPECT_NE(claim_ss(lane.pool), nullptr);
        EXPECT_NE(claim_ss(lane.pool), nullptr);
    }
    // The second of a pair does not clean up, so it differs from a lone call.
    s.cleanupAmount = 1.0f;
    lane.pool->reset();
    auto alone = in, second = in;
    uint8_t toggle = 0;
    makeAligned<Basstardizer>(true, &s)->process(blockOf(alone.data(), 2, lane.layout, &lane.work, &toggle));
    auto secondOfPair = makeAligned<Basstardizer>(true, &s);
    secondOfPair->setMode(Basstardizer::kSecondOfPair);
    secondOfPair->process(blockOf(second.data(), 2, lane.layout, &lane.work, &toggle));
    EXPECT_NE(alone, second);
}

}  // namespace velorin

namespace velorin {

// The two blocks of one layout differ only where their defaults differ; both
// sit before the AGC until a place is chosen.
TEST(Basstardizer, BlockDefaults)
{
    const ImmersiveBassSettings immersive;
    const LegacyBassBoostSettings legacy;
    struct Row {
        const char* field;
        float immersive, legacy;
        float BasstardizerSettings::*member;
    };
    const Row rows[] = {
        {"inLowpassHz", 60.0f, 65.0f, &BasstardizerSettings::inLowpassHz},
        {"inLowpassSlope", 12.0f, 32.0f, &BasstardizerSettings::inLowpassSlope},
        {"outHighpassHz", 30.0f, 70.0f, &BasstardizerSettings::outHighpassHz},
        {"outHighpassSlope", 18.0f, 18.0f, &BasstardizerSettings::outHighpassSlope},
        {"outLowpassHz", 80.0f, 120.0f, &BasstardizerSettings::outLowpassHz},
        {"multiplyEffect", 0.3548f, 1.0f, &BasstardizerSettings::multiplyEffect},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(immersive.*r.member, r.immersive) << r.field;
        EXPECT_EQ(legacy.*r.member, r.legacy) << r.field;
    }
    EXPECT_EQ(immersive.placement, 1);
    EXPECT_EQ(legacy.placement, 1);
}

}  // namespace velorin
