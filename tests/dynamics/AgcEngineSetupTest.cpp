// The engine's construction, reset and block set-up: change detection, the
// detection modes and decimation, the gain curve, the ramps, the speed
// limits and bands, the side-chain weights and the smoothing lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/ParametricEqState.h"
#include "dynamics/AgcEngine.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin {

using namespace enginetest;

TEST(AgcEngineSetup, ResolutionAbove512ActsAs512)
{
    EngineRig big(4096);
    EngineRig exact(512);
    big.prepare();
    exact.prepare();
    EXPECT_EQ(AgcEngineState::curveResolution(*big.engine), 512);
    EXPECT_EQ(std::memcmp(AgcEngineState::curveTable(*big.engine), AgcEngineState::curveTable(*exact.engine),
                          sizeof AgcEngineState::curveTable(*exact.engine)),
              0);
    EXPECT_EQ(std::memcmp(AgcEngineState::curvePowTable(*big.engine),
                          AgcEngineState::curvePowTable(*exact.engine),
                          sizeof AgcEngineState::curvePowTable(*exact.engine)),
              0);
    EXPECT_FLOAT_EQ(AgcEngineState::thresholdTimesN(*big.engine)[0],
                    AgcEngineState::thresholdTimesN(*exact.engine)[0]);
}

TEST(AgcEngineSetup, ResetRestoresGainStateAndWeights)
{
    EngineRig rig;
    AgcEngine& e = *rig.engine;
    for (int32_t b = 0; b < AgcEngine::kBands; ++b) {
        for (int32_t c = 0; c < 2; ++c) {
            EXPECT_EQ(AgcEngineState::gainState(e)[b][c], 4096.0f);
            EXPECT_EQ(AgcEngineState::committedState(e)[b][c][kSmoothGain], 1.0f);
            EXPECT_EQ(AgcEngineState::committedState(e)[b][c][kLastStep], 0.0f);
        }
    }

    // A block moves the state (its set-up writes the weighting table, left
    // as the storage gives it until then); reset brings it back.
    std::vector<float> audio(2 * kRow);
    for (int32_t i = 0; i < 4096; ++i) audio[i] = audio[kRow + i] = sine(i, 30000.0f, 1000.0f, 48000.0f);
    rig.run(audio.data());
    EXPECT_NE(AgcEngineState::gainState(e)[0][0], 4096.0f);
    for (float w : AgcEngineState::weightingTable(e)) ASSERT_EQ(w, 1.0f);
    e.setWeightExponent(&rig.info, 0.5f);
    e.reset();
    EXPECT_EQ(AgcEngineState::gainState(e)[0][0], 4096.0f);
    EXPECT_EQ(AgcEngineState::needsFullUpdate(e), 1);
    for (float w : AgcEngineState::weightingTable(e)) ASSERT_EQ(w, 1.0f);
}

TEST(AgcEngineSetup, SideChainWeights)
{
    struct Case {
        float hz;
        float low;
        float high;
    };
    const Case cases[] = {
        {0.0f, 0.175f, 1.0f},     {10.0f, 0.225f, 1.0f},       {100.0f, 0.861f, 1.0f},
        {299.0f, 0.99966f, 1.0f}, {300.0f, 1.0f, 1.0f},        {499.0f, 1.0f, 1.0f},
        {1000.0f, 1.0f, 1.08f},   {1999.0f, 1.0f, 1.3997667f}, {2000.0f, 1.0f, 1.42f},
        {5000.0f, 1.0f, 1.5849f}, {20000.0f, 1.0f, 1.5849f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_NEAR(AgcEngine::lowFrequencyWeight(c.hz), c.low, 1e-5f);
        EXPECT_NEAR(AgcEngine::highFrequencyWeight(c.hz), c.high, 1e-5f);
    }
}

TEST(AgcEngineSetup, DetectionModesAndDecimation)
{
    struct Case {
        int32_t type;
        uint8_t lowCpu;
        bool forced;
        int32_t adaptivePeak;
        int32_t level;
        int32_t shift;
    };
    const Case cases[] = {
        {7, 0, false, 0, 0, 4},                           // the per-group maximum: x16 whatever "Low CPU"
        {7, 1, false, 0, 0, 4},  {0, 1, false, 0, 0, 0},  // peak is never decimated by the "Low CPU" rule
        {10, 1, false, 0, 0, 0}, {5, 1, false, 0, 0, 4},  {5, 0, false, 0, 0, 0}, {1, 1, false, 0, 0, 4},
        {3, 1, false, 0, 0, 0},  {42, 1, false, 0, 0, 0},  // outside 0..10: the default cell, no family
        {-3, 1, false, 0, 0, 0}, {0, 1, true, 0, 0, 4},    // forced with adaptive peak mode 0: x16
        {0, 1, true, 1, 2, 2},                             // forced otherwise: the owner's level
        {0, 1, true, 1, 3, 3},   {0, 1, true, 1, 4, 3},    // level 4 acts as 3
        {0, 1, true, 1, 5, 4},                             // above 4: 4
        {0, 1, true, 1, -7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " lowCpu " << int(c.lowCpu) << " forced " << c.forced
                                        << " level " << c.level);
        EngineRig rig;
        rig.settings->lowCpu = c.lowCpu;
        rig.settings->adaptivePeakMode = c.adaptivePeak;
        rig.sub->detectionType = c.type;
        rig.sub->kind = c.forced ? 3 : 2;
        AgcEngineState::decimationLevel(*rig.engine) = c.level;
        rig.prepare();
        EXPECT_EQ(AgcEngineState::decimationShift(*rig.engine), c.shift);
        EXPECT_EQ(AgcEngineState::decimation(*rig.engine), 1 << c.shift);
        EXPECT_EQ(AgcEngineState::forceSymRms(*rig.engine), c.forced ? 1 : 0);
        if (c.forced) {
            EXPECT_EQ(AgcEngineState::detectionMode(*rig.engine), 9);
        }
    }
    // kind 7 forces symmetrical RMS like kind 3.
    EngineRig rig;
    rig.sub->kind = 7;
    rig.prepare();
    EXPECT_EQ(AgcEngineState::forceSymRms(*rig.engine), 1);
}

TEST(AgcEngineSetup, HardLimitingCurve)
{
    EngineRig rig(512);
    rig.sub->ratio = 1000.0f;
    rig.sub->knee = 0.0f;
    rig.prepare();
    const AgcEngine& e = *rig.engine;
    EXPECT_FLOAT_EQ(AgcEngineState::curveTable(e)[0], 1e-4f);
    for (int32_t j = 1; j <= 512; ++j)
        ASSERT_NEAR(AgcEngineState::curveTable(e)[j], static_cast<float>(j) / 512.0f, 2e-6f) << j;
    for (int32_t j = 512; j < AgcEngine::kCurveEntries; ++j)
        ASSERT_EQ(AgcEngineState::curveTable(e)[j], 1.0f) << j;
    EXPECT_FLOAT_EQ(AgcEngineState::kneeSpan(e), 512.0f);

    // Ratio 1: exponent 0, a flat curve of 1.0 above the knee.
    rig.sub->ratio = 1.0f;
    rig.prepare();
    for (int32_t j = 1; j < AgcEngine::kCurveEntries; ++j)
        ASSERT_EQ(AgcEngineState::curveTable(e)[j], 1.0f) << j;
    // Resolution 64 fills all 2050 entries too.
    EngineRig small(64);
    small.prepare();
    for (int32_t j = 256; j < AgcEngine::kCurveEntries; ++j)
        ASSERT_EQ(AgcEngineState::curveTable(*small.engine)[j], 1.0f) << j;
}

TEST(AgcEngineSetup, ThresholdStopPosition)
{
    EngineRig rig;
    rig.settings->thresholdStop = 1.25f;
    rig.prepare();
    EXPECT_EQ(AgcEngineState::kernel(*rig.engine).thresholdStopPos, 0.0f);
    EXPECT_EQ(AgcEngineState::stopLevel(*rig.engine), 1.25f);
    rig.settings->thresholdStop = 32768.0f;
    rig.prepare();
    EXPECT_GT(AgcEngineState::kernel(*rig.engine).thresholdStopPos, 0.0f);
    EXPECT_GT(AgcEngineState::stopLevel(*rig.engine), 1.25f);
}

TEST(AgcEngineSetup, SpeedVariantBands)
{
    struct Case {
        int32_t level;
        int32_t bands;
        float g[5];
    };
    const Case cases[] = {
        {3, 3, {-1.0f, 0.0f, 1.0f}},
        {2, 5, {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EngineRig rig;
        rig.sub->detectionType = 5;  // decimated x16 with "Low CPU"
        rig.settings->maxDynamicAdjust = 2.0f;
        rig.settings->maxSpeedup = 1.0f;
        rig.settings->maxSlowdown = 1.0f;
        AgcEngineState::decimationLevel(*rig.engine) = c.level;
        rig.prepare();
        const AgcEngine& e = *rig.engine;
        ASSERT_EQ(AgcEngineState::decimated(e), 1);
        ASSERT_EQ(AgcEngineState::dynamicSpeedOn(e), 1);
        ASSERT_EQ(AgcEngineState::bandCount(e), c.bands);
        for (int32_t t = 0; t < c.bands; ++t) {
            const float g = c.g[t];
            const float db = g < 0.0f ? -g * rig.settings->reduceSlowMoves
                                      : g * rig.settings->reduceFastMoves;
            EXPECT_NEAR(AgcEngineState::thresholdTimesN(e)[t] / (64.0f * AgcEngineState::thresholdLevel(e)),
                        std::pow(10.0f, 0.05f * db), 1e-5f)
                << t;
        }
    }
    // 1.001 exactly keeps the dynamic speed off.
    EngineRig rig;
    rig.settings->maxDynamicAdjust = 1.001f;
    rig.settings->maxSpeedup = 1.0f;
    rig.prepare();
    EXPECT_EQ(AgcEngineState::dynamicSpeedOn(*rig.engine), 0);
    EXPECT_EQ(AgcEngineState::bandCount(*rig.engine), 1);
}

TEST(AgcEngineSetup, LimitRampAndReleaseSpeed)
{
    struct Case {
        float limitMs;
        int32_t ramp;
    };
    for (const Case& c :
         {Case{100.0f, 1920}, Case{4.0f, 192}, Case{0.0f, 0}, Case{-3.0f, 0}, Case{NAN, 0}, Case{0.1f, 8}}) {
        SCOPED_TRACE(c.limitMs);
        EngineRig rig;
        rig.settings->limitTimeMs = c.limitMs;
        rig.prepare();
        const AgcEngine& e = *rig.engine;
        ASSERT_EQ(AgcEngineState::limitRampLength(e), c.ramp);
        for (int32_t i = 0; i < c.ramp + 4096 + 32; ++i) {
            ASSERT_FLOAT_EQ(AgcEngineState::limitRamp(e)[i],
                            i < c.ramp ? static_cast<float>(i) / c.ramp : 1.0f)
                << i;
            ASSERT_EQ(AgcEngineState::limitRampQuad(e)[i],
                      AgcEngineState::limitRamp(e)[(i & ~3) + 3 - (i & 3)])
                << i;
        }
    }
    struct Speed {
        int32_t type;
        float factor;
    };
    for (const Speed& s : {Speed{0, 9.0f}, Speed{5, 99.0f}}) {
        SCOPED_TRACE(s.type);
        EngineRig rig;
        rig.settings->maxReleaseSpeed = 20.0f;
        rig.sub->detectionType = s.type;
        rig.prepare();
        EXPECT_NEAR(AgcEngineState::releaseSpeedFactor(*rig.engine), s.factor, 1e-4f);
        // The cache is keyed on the family too: the same speed with the other
        // type gives the other figure.
        rig.sub->detectionType = s.type == 0 ? 5 : 0;
        rig.prepare();
        EXPECT_NEAR(AgcEngineState::releaseSpeedFactor(*rig.engine), s.type == 0 ? 99.0f : 9.0f, 1e-4f);
    }
}

TEST(AgcEngineSetup, SmoothingLengths)
{
    struct Case {
        float rate;
        float lowpass;
        float lookahead;
        int32_t type;
        int32_t w;
        int32_t a;
    };
    const Case cases[] = {
        {44100.0f, 200.0f, 0.0f, 0, 112, 0},
        {48000.0f, 200.0f, 2.0f, 5, 120 >> 4, 6},  // decimated x16: 96 samples are 6 gain values
        {48000.0f, 0.0f, 0.0f, 0, 0, 0},           // 0 Hz: no smoothing
        {48000.0f, 8000.0f, 0.05f, 0, 0, 0},       // under 4 samples: nothing
        {48000.0f, 20.0f, 15.0f, 0, 1024, 720},    // a quarter of the block at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.lowpass << " " << c.lookahead);
        EngineRig rig(64, {}, 12, 2048, c.rate);
        rig.settings->lowpassBelowHz = c.lowpass;
        rig.settings->lookaheadMs = c.lookahead;
        rig.sub->detectionType = c.type;
        rig.prepare();
        const AgcEngine::SmoothingLengths l = rig.engine->smoothingLengths();
        EXPECT_EQ(l.w, c.w);
        EXPECT_EQ(l.a, c.a);
    }
}

namespace {

// Fills a stretch of the stack with a pattern: a temporary that leaks its
// padding into a record then shows the pattern there.
__attribute__((noinline)) void dirtyStack(uint8_t pattern)
{
    volatile uint8_t junk[1 << 16];
    for (volatile uint8_t& b : junk) b = pattern;
}

// The detector record and the settings block after setDefaults with the
// stack filled with one pattern, as bytes.
std::vector<uint8_t> defaultsAfter(uint8_t pattern, Switches sw)
{
    ZeroedBox<AgcEngineSubSettings> sub;
    ZeroedBox<AgcEngineSettings> s;
    sub->kindInit = 2;
    s->subSettings = sub.object;
    s->symmetricAgc = sw.symmetric;
    s->lowLevelBoostMode = sw.lowLevelBoost;
    s->secondGainPath = sw.secondPath;
    dirtyStack(pattern);
    sub->setDefaults();
    dirtyStack(pattern);
    s->setDefaults();
    const size_t subBytes = reinterpret_cast<uint8_t*>(&sub->window + 1) -
                            reinterpret_cast<uint8_t*>(sub.object);
    const size_t blockBytes = reinterpret_cast<uint8_t*>(&s->windowCenterSpeed + 1) -
                              reinterpret_cast<uint8_t*>(s.object);
    // Read as bytes: the detector record holds an equaliser, so it is not a
    // type memcpy may copy.
    const auto* subImage = reinterpret_cast<const uint8_t*>(sub.object);
    const auto* blockImage = reinterpret_cast<const uint8_t*>(s.object);
    std::vector<uint8_t> bytes(subBytes + blockBytes);
    std::copy_n(subImage, subBytes, bytes.begin());
    std::copy_n(blockImage, blockBytes, bytes.begin() + static_cast<std::ptrdiff_t>(subBytes));
    return bytes;
}

}  // namespace

TEST(AgcEngineSetup, SetDefaultsKeepsPaddingZero)
{
    for (const Switches sw : {Switches{}, Switches{1, 0, 0, 0}, Switches{0, 1, 0, 0}, Switches{0, 0, 1, 0}}) {
        EXPECT_EQ(defaultsAfter(0xAB, sw), defaultsAfter(0x5C, sw));
    }
}

TEST(AgcEngineSetup, UnchangedBlockTakesTheFastPath)
{
    EngineRig rig;
    AgcEngine& e = *rig.engine;
    rig.prepare();
    ASSERT_EQ(AgcEngineState::needsFullUpdate(e), 0);
    // Poison a coefficient and a display value: a block that recomputes
    // shows up as both being written again.
    AgcEngineState::attackRate(e)[0] = -5.0f;
    rig.shapes.attack = -5.0f;
    rig.prepare();
    EXPECT_EQ(AgcEngineState::attackRate(e)[0], -5.0f);  // nothing recomputed
    EXPECT_EQ(rig.shapes.attack, -5.0f);
    // The same defaults written again leave the images equal (padding included).
    rig.sub->setDefaults();
    rig.settings->setDefaults();
    rig.prepare();
    EXPECT_EQ(AgcEngineState::attackRate(e)[0], -5.0f);
    // The limiter blend moves on every block, also on the fast path.
    AgcEngineState::limiterMixNext(e)[1] = 0.25f;
    rig.prepare();
    EXPECT_EQ(AgcEngineState::limiterMix(e)[1], 0.25f);
    EXPECT_EQ(AgcEngineState::limiterMixNext(e)[1], 0.0f);
    // A changed setting, chain input or geometry does the partial set-up.
    rig.sub->releaseMs = 80.0f;
    rig.prepare();
    EXPECT_GT(AgcEngineState::attackRate(e)[0], 0.0f);
    EXPECT_GE(rig.shapes.attack, 1.0f);
    AgcEngineState::attackRate(e)[0] = -5.0f;
    AgcEngineState::inAttackScale(e) = 2.0f;
    rig.prepare();
    EXPECT_GT(AgcEngineState::attackRate(e)[0], 0.0f);
    AgcEngineState::attackRate(e)[0] = -5.0f;
    rig.setGeometry(11, 1024, 48000.0f);
    rig.prepare();
    EXPECT_GT(AgcEngineState::attackRate(e)[0], 0.0f);
    // The side-chain equaliser alone, while it is off, rebuilds nothing.
    AgcEngineState::attackRate(e)[0] = -5.0f;
    rig.sub->sidechainEq.bandSettings()->gain[3] = 6.0f;
    PeqState::changeCounter(rig.sub->sidechainEq) += 1;
    rig.prepare();
    EXPECT_EQ(AgcEngineState::attackRate(e)[0], -5.0f);
}

// The side-chain equaliser's bin curve is the engine's own: made again for
// each FFT size it runs at (the weights follow the equaliser's curve of
// that size), and written into the engine, never into the settings record.
TEST(AgcEngineSetup, SideChainCurveIsKeptByTheEngine)
{
    EngineRig rig;
    AgcEngine& e = *rig.engine;
    rig.sub->sidechainEqOn = 1;
    rig.sub->bs1770Head = rig.sub->bs1770Bass = rig.sub->bs1770Both = 0;
    PeqBandSettings& bands = *rig.sub->sidechainEq.bandSettings();
    bands.enabled = 1;
    bands.gain[0] = 6.0f;
    bands.frequency[0] = 1000.0f;
    ParametricEq reference;
    *reference.bandSettings() = bands;
    rig.prepare();
    std::vector<unsigned char> record(sizeof(AgcEngineSubSettings));
    std::memcpy(record.data(), rig.sub.object, record.size());
    for (const int32_t order : {11, 12, 11}) {
        rig.setGeometry(order, 1 << (order - 1), 48000.0f);
        rig.prepare();
        const int32_t n = 1 << order;
        std::vector<float> curve(n / 2 + 1);
        ASSERT_TRUE(reference.computeCurve(n, curve.data(), 0, true, 48000.0f));
        const int32_t k = n * 1000 / 48000;  // about 1 kHz
        EXPECT_NEAR(AgcEngineState::sidechainWeights(e)[k], std::pow(10.0f, curve[k] / 20.0f), 1e-4f) << n;
        EXPECT_GT(AgcEngineState::sidechainWeights(e)[k], 1.5f) << n;
    }
    EXPECT_EQ(0, std::memcmp(record.data(), rig.sub.object, record.size()))
        << "the engine wrote into its settings record";
}

}  // namespace velorin
