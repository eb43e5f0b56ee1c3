// The engine's later stages on hand-made gains (linking, expansion, the
// limiters and the histograms) and whole blocks through process.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/CpuFeatures.h"
#include "dynamics/AgcEngine.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin {

using namespace enginetest;

namespace {

// The process-wide SSE switch set for a scope.
class SseScope {
public:
    explicit SseScope(bool on) : saved_(useSse.load()) { useSse.store(on); }
    ~SseScope() { useSse.store(saved_); }

private:
    bool saved_;
};

}  // namespace

TEST(AgcEngineStages, ChannelLinking)
{
    struct Case {
        float separation;
        float linking;
        float constantSum;
        float a, b;
        float expectA, expectB;
    };
    const Case cases[] = {
        {1.0f, 32.0f, 0.0f, 0.5f, 1.0f, 0.5f, 1.0f},              // the defaults change nothing
        {0.0f, 32.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.5f},              // full separation off: the larger reduction
        {0.0f, 32.0f, 1.0f, 0.5f, 1.0f, 0.6666667f, 0.6666667f},  // with the sum kept
        {1.0f, 0.0f, 0.0f, 0.5f, 0.8f, 0.5f, 0.5f},               // linked at 0 dB
        {1.0f, 6.0206f, 0.0f, 0.25f, 1.0f, 0.25f, 0.5f},          // within a factor of two
        {0.5f, 32.0f, 0.0f, 0.5f, 1.0f, 0.5f, 0.6666667f},        // halfway: 1 / (0.5 + 1)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.separation << " " << c.linking << " " << c.constantSum);
        EngineRig rig;
        rig.prepare();
        rig.sub->channelSeparation = c.separation;
        rig.settings->channelLinking = c.linking;
        rig.settings->constantSum = c.constantSum;
        std::vector<float> g(2 * kRow, 7.0f);
        std::fill(g.begin(), g.begin() + 4096, c.a);
        std::fill(g.begin() + kRow, g.begin() + kRow + 4096, c.b);
        rig.engine->linkChannelGains(g.data(), 2, 1, false);
        for (int32_t i : {0, 2048, 4095}) {
            EXPECT_NEAR(g[i], c.expectA, 2e-6f);
            EXPECT_NEAR(g[kRow + i], c.expectB, 2e-6f);
        }
        EXPECT_EQ(g[4096], 7.0f);
        EXPECT_FLOAT_EQ(AgcEngineState::centreGain(*rig.engine)[0],
                        c.a);  // no centre coupling without extra bands
    }
    // One channel: only its centre gain.
    EngineRig rig;
    rig.prepare();
    rig.sub->channelSeparation = 0.0f;
    std::vector<float> g(2 * kRow, 0.25f);
    g[kRow + 5] = 1.0f;
    rig.engine->linkChannelGains(g.data(), 1, 1, false);
    EXPECT_EQ(g[kRow + 5], 1.0f);
    EXPECT_EQ(AgcEngineState::centreGain(*rig.engine)[0], 0.25f);
}

TEST(AgcEngineStages, ExpansionBothForms)
{
    struct Case {
        int32_t mode;
        int32_t shift;
        std::vector<float> groups;
        std::vector<float> samples;  // expected, one per sample
    };
    std::vector<float> x4 = {1, 1};
    for (int32_t t = 0; t < 8; ++t) x4.push_back(1.0f + 0.25f * static_cast<float>(t));
    x4.push_back(3);
    x4.push_back(3);
    std::vector<float> peak(48);
    for (int32_t t = 0; t < 16; ++t) {
        peak[t] = 1.0f;
        peak[16 + t] = 0.5f;
        peak[32 + t] = 0.5f + 0.5f * static_cast<float>(t) / 16.0f;
    }
    std::vector<float> x2 = {1, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4};
    const Case cases[] = {
        {0, 2, {1, 2, 3}, x4},
        {7, 4, {1, 0.5f, 1}, peak},
        {0, 1, {1, 2, 3, 4}, x2},
        {7, 2, {1, 2, 3}, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}},  // type 7 off x16 holds
    };
    for (const Case& c : cases) {
        for (bool sse : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "type " << c.mode << " x" << (1 << c.shift) << (sse ? " sse" : " plain"));
            SseScope scope(sse);
            EngineRig rig;
            AgcEngine& e = *rig.engine;
            AgcEngineState::detectionMode(e) = c.mode;
            AgcEngineState::decimated(e) = 1;
            AgcEngineState::decimationShift(e) = c.shift;
            AgcEngineState::decimation(e) = 1 << c.shift;
            std::vector<float> g(kRow, -9.0f);
            std::copy(c.groups.begin(), c.groups.end(), g.begin());
            e.expandGains(g.data(), static_cast<int32_t>(c.samples.size()));
            for (size_t i = 0; i < c.samples.size(); ++i) ASSERT_FLOAT_EQ(g[i], c.samples[i]) << i;
        }
    }
    // Both forms agree bit for bit on random groups, for every factor.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int32_t mode : {0, 7}) {
        for (int32_t shift = 1; shift <= 4; ++shift) {
            std::vector<float> groups(4096 >> shift);
            for (float& v : groups) v = u(rng);
            std::vector<float> results[2];
            for (int32_t form = 0; form < 2; ++form) {
                SseScope scope(form == 1);
                EngineRig rig;
                AgcEngineState::detectionMode(*rig.engine) = mode;
                AgcEngineState::decimated(*rig.engine) = 1;
                AgcEngineState::decimationShift(*rig.engine) = shift;
                AgcEngineState::decimation(*rig.engine) = 1 << shift;
                results[form].assign(kRow, 0.0f);
                std::copy(groups.begin(), groups.end(), results[form].begin());
                rig.engine->expandGains(results[form].data(), 4096);
                results[form].resize(4096);
            }
            EXPECT_EQ(results[0], results[1]) << "type " << mode << " shift " << shift;
        }
    }
}

namespace {

// An engine after its set-up, with the block's buffers still claimed.
struct Claimed {
    explicit Claimed(EngineRig& r) : rig(r)
    {
        rig.pool->reset();
        rig.engine->prepareBlock(rig.work, rig.info);
    }
    ~Claimed() { rig.engine->releaseScratch(); }
    EngineRig& rig;
};

}  // namespace

TEST(AgcEngineStages, HistogramBins)
{
    struct Case {
        float gain;
        int32_t bin;
    };
    for (const Case& c :
         {Case{1.0f, 255}, Case{0.5f, 128}, Case{0.0f, 0}, Case{NAN, 0}, Case{-3.0f, 0}, Case{9.0f, 255}}) {
        SCOPED_TRACE(c.gain);
        EngineRig rig;
        Claimed claimed(rig);
        AgcEngine& e = *rig.engine;
        AgcEngineState::gainArrays(e)[2048] = c.gain;
        std::vector<float> audio(2 * kRow, 1.0f);
        e.applyGains(audio.data(), 0, true, true);
        EXPECT_EQ(AgcEngineState::histogramCount(e)[0][c.bin], 1u);
        EXPECT_EQ(AgcEngineState::histogramCount(e)[1][c.bin], 1u);  // mirrored to the next channel
        EXPECT_EQ(AgcEngineState::histogramTotal(e)[0], 1u);
        EXPECT_EQ(audio[2048], 1.0f);  // meters only
    }
}

TEST(AgcEngineStages, PeakLimiters)
{
    // A single peak that needs 0.5 in the flat middle of the block.
    struct Case {
        int32_t type;
        bool sse;
        float limitMs;
        std::vector<std::pair<int32_t, float>> gains;  // position, limiter gain
    };
    const Case cases[] = {
        // "Normal": down along a straight line of 0.01 per sample, up at
        // 0.01 / "Relative limit time to the right" (2).
        {0,
         false,
         100.0f / 96.0f,
         {{1949, 1.0f}, {1950, 1.0f}, {1975, 0.75f}, {2000, 0.5f}, {2050, 0.75f}, {2100, 1.0f}}},
        // "Legacy" with an 8-sample ramp: the hold of the peak, then
        // f + (1 - f) k / 8 at ramp position k (distance k + 1).
        {1,
         false,
         8.0f / 48.0f,
         {{1990, 1.0f},
          {1991, 1.0f},
          {1992, 0.9375f},
          {1994, 0.8125f},
          {1999, 0.5f},
          {2000, 0.5f},
          {2004, 0.6875f},
          {2009, 1.0f}}},
        // The four-sample form holds the group of the peak at the limit.
        {1, true, 8.0f / 48.0f, {{1990, 1.0f}, {2000, 0.5f}, {2001, 0.5f}, {2003, 0.5f}, {2012, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << (c.sse ? " sse" : ""));
        SseScope scope(c.sse);
        EngineRig rig(64, {}, 12, 1024);
        rig.settings->limitType = c.type;
        rig.settings->limitTimeMs = c.limitMs;
        rig.settings->limitTimeRight = 2.0f;
        rig.sub->limitLevel = 10000.0f;
        Claimed claimed(rig);
        AgcEngine& e = *rig.engine;
        ASSERT_EQ(AgcEngineState::limiterActive(e), 1);
        std::fill(AgcEngineState::gainArrays(e), AgcEngineState::gainArrays(e) + 2 * kRow, 1.0f);
        std::vector<float> audio(2 * kRow, 0.0f);
        audio[2000] = 20000.0f;
        e.applyGains(audio.data(), 0, false, false);
        const float* q = AgcEngineState::detectorBuffer(e);
        for (const auto& [i, g] : c.gains) EXPECT_NEAR(q[i], g, 1e-5f) << i;
        EXPECT_NEAR(audio[2000], 10000.0f, 0.1f);
        EXPECT_NEAR(AgcEngineState::minAppliedGain(e)[0], 0.5f, 1e-5f);
    }
}

TEST(AgcEngineStages, TraditionalLimiterHoldsTheLevel)
{
    EngineRig rig(64, {}, 12, 2048);
    rig.settings->limitType = 3;
    rig.settings->limitOffset = 0.5f;
    rig.settings->limitAttackMs = 1.0f;
    rig.settings->limitReleaseMs = 500.0f;
    ASSERT_LT(rig.settings->limitOffset, 1024.0f);
    LaneBlockStream stream(rig);
    std::vector<float> audio(2 * kRow);
    for (int32_t block = 0; block < 40; ++block) {
        stream.fill(audio.data(), static_cast<int64_t>(block + 2) * stream.hop,
                    [](int64_t t, int32_t) { return sine(t, 30000.0f, 440.0f, 48000.0f); });
        rig.run(audio.data());
    }
    const AgcEngine& e = *rig.engine;
    EXPECT_EQ(AgcEngineState::limiterActive(e), 1);
    // The limit is half the threshold level; the limiter gain settles there.
    const float limit = AgcEngineState::limiterReference(e) * 0.5f;
    EXPECT_LT(AgcEngineState::committedState(e)[0][0][kLimiterStateSlot], 1.0f);
    EXPECT_NEAR(AgcEngineState::committedState(e)[0][0][kLimiterStateSlot] * 30000.0f / limit, 1.0f, 0.05f);
}

// ---- Whole blocks ----

TEST(AgcEngineBlock, BuffersComeBackAndTheChannelOrderAlternates)
{
    struct Case {
        Switches sw;
        int32_t channels;
        uint8_t flagAfter;  // after one block from 0
    };
    for (const Case& c : {Case{{}, 2, 1}, Case{{}, 1, 1}, Case{{1, 0, 0, 0}, 2, 0}, Case{{0, 1, 0, 1}, 2, 1},
                          Case{{0, 0, 1, 0}, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << "llb " << int(c.sw.lowLevelBoost) << " sym " << int(c.sw.symmetric)
                                        << " second " << int(c.sw.secondPath) << " channels " << c.channels);
        EngineRig rig(128, c.sw);
        std::vector<float> audio(2 * kRow);
        for (int32_t i = 0; i < 4096; ++i) audio[i] = audio[kRow + i] = sine(i, 20000.0f, 1000.0f, 48000.0f);
        const std::vector<float> input = audio;
        rig.run(audio.data(), c.channels);
        EXPECT_EQ(rig.orderFlag, c.flagAfter);
        EXPECT_EQ(freeBuffers(rig.pool), max_ss);
        const AgcEngine& e = *rig.engine;
        EXPECT_EQ(AgcEngineState::detectorBuffer(e), nullptr);
        for (float* b : AgcEngineState::bandGainBuffers(e)) EXPECT_EQ(b, nullptr);
        if (c.sw.lowLevelBoost) {
            // The owner applies the gains: the audio stays, the gains are there.
            EXPECT_EQ(audio, input);
            EXPECT_GT(AgcEngineState::gainArrays(e)[2048], 0.0f);
        } else if (!c.sw.symmetric && !c.sw.secondPath) {
            EXPECT_NE(audio, input);  // the peak loop compressed it
        }
        rig.run(audio.data(), c.channels);
        EXPECT_EQ(rig.orderFlag, 0);  // back after the second block
    }
}

TEST(AgcEngineBlock, AnEmptyPoolLeavesTheAudioAlone)
{
    for (int32_t left : {0, 5, 12}) {
        SCOPED_TRACE(left);
        EngineRig rig;
        rig.pool->reset();
        std::vector<float*> held;
        for (int32_t i = 0; i < max_ss - left; ++i) held.push_back(claim_ss(rig.pool));
        std::vector<float> audio(2 * kRow);
        for (int32_t i = 0; i < 4096; ++i) audio[i] = audio[kRow + i] = sine(i, 30000.0f, 500.0f, 48000.0f);
        const std::vector<float> input = audio;
        rig.engine->process(blockOf(audio.data(), 2, rig.info, rig.work, &rig.orderFlag));
        EXPECT_EQ(audio, input);
        EXPECT_FALSE(rig.engine->lastBlockRan());
        EXPECT_EQ(freeBuffers(rig.pool), left);
        EXPECT_EQ(AgcEngineState::detectorBuffer(*rig.engine), nullptr);
        for (float* b : held) release_ss(rig.pool, b);
        // With its buffers back the next block runs, and says so.
        rig.run(audio.data());
        EXPECT_TRUE(rig.engine->lastBlockRan());
    }
}

TEST(AgcEngineBlock, RatioOneAppliesTheOutputGain)
{
    EngineRig rig;
    rig.sub->ratio = 1.0f;
    rig.sub->bandOutputLevel = 0.7f;
    rig.sub->thresholdTrim = 2.0f;
    std::vector<float> audio(2 * kRow);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-30000.0f, 30000.0f);
    for (int32_t i = 0; i < 4096; ++i) {
        audio[i] = u(rng);
        audio[kRow + i] = u(rng);
    }
    const std::vector<float> input = audio;
    rig.run(audio.data());
    const float g = AgcEngineState::stageGainTotal(*rig.engine) / rig.sub->levelScale;
    EXPECT_NEAR(g, 0.7f, 1e-6f);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < 4096; ++i)
            ASSERT_NEAR(audio[c * kRow + i], input[c * kRow + i] * g,
                        1e-6f * std::fabs(input[c * kRow + i]) + 1e-6f)
                << i;
}

namespace {

// A word of a settings record: NaN, infinities, huge values, negative
// integers, ordinary values.
uint32_t randomWord(std::mt19937& rng)
{
    static const float kFloats[] = {NAN,     -NAN,   INFINITY, -INFINITY, 1e30f,      -1e30f, 0.0f,
                                    -0.0f,   1.0f,   -1.0f,    0.5f,      2.0f,       49.0f,  48.9f,
                                    1000.0f, 1e-30f, 1.25f,    1024.0f,   2050000.0f, 4096.0f};
    static const int32_t kInts[] = {-1, -7, INT32_MIN, INT32_MAX, 0, 1, 2, 3, 5, 7, 9, 10, 11, 12};
    std::uniform_int_distribution<int> pick(0, 3);
    switch (pick(rng)) {
    case 0: return std::bit_cast<uint32_t>(kFloats[rng() % std::size(kFloats)]);
    case 1: return static_cast<uint32_t>(kInts[rng() % std::size(kInts)]);
    case 2: return std::bit_cast<uint32_t>(std::uniform_real_distribution<float>(-200.0f, 200.0f)(rng));
    default: return rng() & 0x01010101u;  // bytes of 0 and 1
    }
}

void scramble(void* record, size_t bytes, std::mt19937& rng)
{
    auto* p = static_cast<uint8_t*>(record);
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        const uint32_t w = randomWord(rng);
        std::memcpy(p + i, &w, 4);
    }
}

}  // namespace

TEST(AgcEngineBlock, RandomSettingsRunClean)
{
    std::mt19937 rng(2024);
    const int32_t records = 2000;
    for (int32_t r = 0; r < records; ++r) {
        SCOPED_TRACE(r);
        const int32_t order = 8 + static_cast<int32_t>(rng() % 3);
        const Switches sw{static_cast<uint8_t>(rng() % 2), static_cast<uint8_t>(rng() % 2),
                          static_cast<uint8_t>(rng() % 2), static_cast<uint8_t>(rng() % 2)};
        EngineRig rig(rng() % 2 ? 64 : 4096, sw, order, (1 << order) / (rng() % 2 ? 2 : 4), 48000.0f);
        scramble(rig.sub.object,
                 reinterpret_cast<uint8_t*>(&rig.sub->window + 1) -
                     reinterpret_cast<uint8_t*>(rig.sub.object),
                 rng);
        scramble(rig.settings.object,
                 reinterpret_cast<uint8_t*>(&rig.settings->windowCenterSpeed + 1) -
                     reinterpret_cast<uint8_t*>(rig.settings.object),
                 rng);
        AgcEngine& e = *rig.engine;
        float* inputs[] = {&AgcEngineState::inGainExponent(e),    &AgcEngineState::inAttackScale(e),
                           &AgcEngineState::inReleaseScale(e),    &AgcEngineState::inLevelOffset(e),
                           &AgcEngineState::inSymmetricScale(e),  &AgcEngineState::lowCutHz(e),
                           &AgcEngineState::limiterMixNext(e)[0], &AgcEngineState::limiterMixNext(e)[1]};
        for (float* in : inputs) {
            const uint32_t w = randomWord(rng);
            std::memcpy(in, &w, 4);
        }
        AgcEngineState::decimationLevel(e) = static_cast<int32_t>(randomWord(rng));
        AgcEngineState::inExtraOn(e) = rng() % 2;
        AgcEngineState::inGateOff1(e) = rng() % 2;
        std::vector<float> audio(2 * kRow);
        for (int32_t block = 0; block < 3; ++block) {
            for (int32_t i = 0; i < (1 << order); ++i) {
                audio[i] = sine(i + block * 100, 25000.0f, 700.0f, 48000.0f);
                audio[kRow + i] = sine(i + block * 100, 9000.0f, 3100.0f, 48000.0f);
            }
            rig.run(audio.data(), 1 + static_cast<int32_t>(rng() % 2));
            ASSERT_EQ(freeBuffers(rig.pool), max_ss);
        }
    }
}

}  // namespace velorin

namespace velorin {

using namespace enginetest;

TEST(AgcEngineStages, OverlapSumReadsNothingBeyondTheBlock)
{
    // Overlap-add mode with a hop above half the block: the carried sum of
    // positions i + hop past the block's end is 0, not what lies behind it.
    EngineRig rig(64, {}, 12, 1024);
    rig.info.overlapsHalf = true;
    AgcEngine& e = *rig.engine;
    std::vector<float> audio(2 * kRow);
    for (int32_t block = 0; block < 2; ++block) {
        for (int32_t i = 0; i < 4096; ++i) audio[i] = audio[kRow + i] = 1000.0f;
        std::fill(AgcEngineState::overlapBuffer(e)[0], AgcEngineState::overlapBuffer(e)[0] + kRow,
                  1e6f);  // would show in the sum
        std::fill(AgcEngineState::overlapBuffer(e)[0] + 4096, AgcEngineState::overlapBuffer(e)[0] + kRow,
                  7e6f);
        rig.pool->reset();
        e.prepareBlock(rig.work, rig.info);
        ASSERT_EQ(AgcEngineState::overlapFlag(e), 1);
        e.filterBands(audio.data(), AgcEngineState::detectorBuffer(e), 0);
        const int32_t hop = 4096 - 1024;
        for (int32_t i = 4096 - hop; i < hop; ++i)
            ASSERT_FLOAT_EQ(AgcEngineState::detectorBuffer(e)[i],
                            std::fabs(1000.0f * AgcEngineState::synthesisWindow(e)[i] *
                                      AgcEngineState::overlapOutputWindow(e)[i]))
                << i;
        e.releaseScratch();
    }
}

TEST(AgcEngineStages, BadSettingsActAsTheirBounds)
{
    // A ratio below 1 or NaN acts as 1: the flat curve of ratio 1.
    EngineRig flat;
    flat.sub->ratio = 1.0f;
    flat.prepare();
    for (float ratio : {0.5f, NAN, -3.0f}) {
        SCOPED_TRACE(ratio);
        EngineRig rig;
        rig.sub->ratio = ratio;
        rig.prepare();
        EXPECT_EQ(std::memcmp(AgcEngineState::curveTable(*rig.engine),
                              AgcEngineState::curveTable(*flat.engine),
                              sizeof AgcEngineState::curveTable(*flat.engine)),
                  0);
    }
    // "Limit type" outside 0..3: no limiter.
    EngineRig rig(64, {}, 12, 1024);
    rig.settings->limitType = 7;
    rig.sub->limitLevel = 10000.0f;
    rig.pool->reset();
    rig.engine->prepareBlock(rig.work, rig.info);
    std::fill(AgcEngineState::gainArrays(*rig.engine), AgcEngineState::gainArrays(*rig.engine) + 2 * kRow,
              1.0f);
    std::vector<float> audio(2 * kRow, 0.0f);
    audio[2000] = 20000.0f;
    rig.engine->applyGains(audio.data(), 0, false, false);
    EXPECT_EQ(audio[2000], 20000.0f);
    rig.engine->releaseScratch();
}

namespace {

// The engine's bytes up to its last value as a hash, without its vtable and
// settings pointers, its release rows (which a block builds before it
// reads them; until then it reads a shared row of ones) and its weighting
// table (which a block's set-up writes before the band loops read it).
uint64_t engineImageHash(const AgcEngine& e)
{
    const auto at = [&](const void* member) {
        return static_cast<size_t>(static_cast<const unsigned char*>(member) -
                                   reinterpret_cast<const unsigned char*>(&e));
    };
    std::vector<unsigned char> bytes(at(&AgcEngineState::kneeFactor(e)) +
                                     sizeof AgcEngineState::kneeFactor(e));
    std::memcpy(bytes.data(), static_cast<const void*>(&e), bytes.size());
    const auto clear = [&](size_t from, size_t n) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), n, 0);
    };
    clear(0, sizeof(void*));
    // The pointer's own bytes (not the block it points to).
    clear(at(&AgcEngineState::settings(e)),
          sizeof AgcEngineState::settings(e));  // NOLINT(bugprone-sizeof-expression)
    clear(at(&AgcEngineState::bandReleaseTable(e)), sizeof AgcEngineState::bandReleaseTable(e));
    clear(at(&AgcEngineState::weightingTable(e)), sizeof AgcEngineState::weightingTable(e));
    uint64_t h = 14695981039346656037ull;
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace

TEST(AgcEngineStages, ConstructionGivesTheSameEngineOnAReusedHeap)
{
    // The engine lies on zeroed pages: the values that start at zero come
    // from them, the constructor sets the others. Its image is the one of
    // an engine whose constructor cleared every member itself; a default
    // lost (or a member added) changes it.
    constexpr uint64_t kImage = 9687771371255053509ull;
    EngineRig clean;
    for (int32_t round = 0; round < 3; ++round) {
        void* dirty = allocAligned64(static_cast<int32_t>(sizeof(AgcEngine)));
        std::memset(dirty, 0xA5, sizeof(AgcEngine));
        freeAligned(dirty);
    }
    AlignedPtr<AgcEngine> e = AgcEngine::create(clean.settings.object, uint8_t{0}, 64);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(engineImageHash(*e), kImage);
    EXPECT_EQ(engineImageHash(*clean.engine), kImage);
    EXPECT_EQ(AgcEngineState::designA(*e)[1].slowCounter, 15);
    for (const float* row : AgcEngineState::bandReleaseRows(*e))
        EXPECT_TRUE(
            std::all_of(row, row + AgcEngine::kReleaseTableSize + 1, [](float v) { return v == 1.0f; }));
    EXPECT_EQ(AgcEngineState::releaseTableKey(*e)[8][5], -1.0f);
    // The first block after construction runs the whole set-up and then
    // matches the clean engine's block.
    std::vector<float> a(2 * kRow);
    for (int32_t i = 0; i < 4096; ++i) a[i] = a[kRow + i] = sine(i, 25000.0f, 300.0f, 48000.0f);
    std::vector<float> b = a;
    clean.run(a.data());
    clean.pool->reset();
    uint8_t flag = 0;
    EngineRig other;
    AgcEngineState::settings(*e) = other.settings.object;
    e->process(blockOf(b.data(), 2, clean.info, clean.work, &flag));
    EXPECT_EQ(a, b);
    EXPECT_TRUE(std::all_of(std::begin(AgcEngineState::weightingTable(*e)),
                            std::end(AgcEngineState::weightingTable(*e)), [](float v) { return v == 1.0f; }));
}

}  // namespace velorin

namespace velorin {

using namespace enginetest;

namespace {

// An engine pair's settings: the step shaping off (start speed-up, release
// hold) or left at the defaults, and the band's threshold and ratio.
struct PairSide {
    bool shaping;
    float threshold;
    float ratio;
};

void configure(EngineRig& rig, const PairSide& side)
{
    rig.sub->threshold = side.threshold;
    rig.sub->ratio = side.ratio;
    if (!side.shaping) {
        rig.settings->attackStartSpeedup = 0.0f;
        rig.settings->releaseHoldMs = 0.0f;
        rig.settings->peakMode = 1.0f;
    }
}

}  // namespace

// Two engines' blocks through processBlockPair give the bytes of the two
// blocks through process one after the other: with the band loops as
// one stream (the same member), with two members, and with a pool too short
// to hold both engines' buffers at once.
TEST(AgcEngineBlock, APairOfBlocksEqualsTwoBlocks)
{
    struct Case {
        const char* what;
        PairSide a, b;
        int32_t heldBuffers;  // claimed from the pool before the blocks
    };
    const Case cases[] = {
        {"one member, one stream", {false, 2500.0f, 4.0f}, {false, 6000.0f, 2.0f}, 0},
        {"the default shaping member", {true, 2500.0f, 4.0f}, {true, 6000.0f, 2.0f}, 0},
        {"two members", {false, 2500.0f, 4.0f}, {true, 6000.0f, 2.0f}, 0},
        {"a pool for one engine", {false, 2500.0f, 4.0f}, {false, 6000.0f, 2.0f}, max_ss - 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EngineRig one;    // process, a then b
        EngineRig two;    // its pool, work and tables serve both of the other pair
        EngineRig oneB;   // b's records and engine beside `one`
        EngineRig pairB;  // b's records and engine beside `two`
        configure(one, k.a);
        configure(two, k.a);
        configure(oneB, k.b);
        configure(pairB, k.b);
        std::vector<float> audio[4];
        for (auto& a : audio) a.assign(2 * kRow, 0.0f);
        uint8_t orders[4] = {};
        for (int32_t block = 0; block < 5; ++block) {
            for (int32_t i = 0; i < one.info.frameLength; ++i) {
                const float loud = block % 2 ? 12000.0f : 3000.0f;
                audio[0][i] = audio[2][i] = sine(i + block * 2048, loud, 330.0f, 48000.0f);
                audio[0][kRow + i] = audio[2][kRow + i] = sine(i + block * 2048, 0.7f * loud, 520.0f,
                                                               48000.0f);
                audio[1][i] = audio[3][i] = sine(i + block * 2048, 2.0f * loud, 95.0f, 48000.0f);
                audio[1][kRow + i] = audio[3][kRow + i] = sine(i + block * 2048, loud, 140.0f, 48000.0f);
            }
            one.pool->reset();
            two.pool->reset();
            std::vector<float*> held;
            for (int32_t h = 0; h < k.heldBuffers; ++h) {
                held.push_back(claim_ss(one.pool));
                held.push_back(claim_ss(two.pool));
            }
            one.engine->process(blockOf(audio[0].data(), 2, one.info, one.work, &orders[0]));
            oneB.engine->process(blockOf(audio[1].data(), 2, one.info, one.work, &orders[1]));
            AgcEngineState::processBlockPair(*two.engine, *pairB.engine, two.work, two.info, audio[2].data(),
                                             audio[3].data(), 2, &orders[2], &orders[3]);
            for (int32_t e = 0; e < 2; ++e)
                ASSERT_EQ(std::memcmp(audio[e].data(), audio[e + 2].data(), sizeof(float) * 2 * kRow), 0)
                    << block << " " << e;
            EXPECT_EQ(orders[0], orders[2]);
            EXPECT_EQ(orders[1], orders[3]);
            EXPECT_EQ(freeBuffers(two.pool), max_ss - k.heldBuffers);
        }
        // The blocks were changed: the gains did something.
        EXPECT_NE(audio[0][100], sine(100 + 4 * 2048, 3000.0f, 330.0f, 48000.0f));
    }
}

}  // namespace velorin

namespace velorin {

using namespace enginetest;

// Three or four engines' blocks through processBlockGroup give the bytes of
// the blocks through process one after the other: with their band
// loops in the eight lanes of one stream (the same member), with one engine
// of another member (no stream), and with a pool that holds the buffers of
// two engines at once but not of all of them (the group goes as pairs).
TEST(AgcEngineBlock, AGroupOfBlocksEqualsTheBlocks)
{
    struct Case {
        const char* what;
        int32_t count;
        bool otherMember;  // engine 1 takes the default shaping member
        int32_t heldBuffers;
    };
    // What one engine's block claims (prepareBlock's buffers and the band
    // gain rows past the first two), and a pool with room for two such
    // blocks and not three.
    const int32_t perEngine = 9 + AgcEngine::kBands - 2;
    const int32_t forTwo = max_ss - 2 * perEngine - 8;
    const Case cases[] = {
        {"three, one stream", 3, false, 0},         {"four, one stream", 4, false, 0},
        {"three, two members", 3, true, 0},         {"four, two members", 4, true, 0},
        {"four, a pool for two", 4, false, forTwo}, {"three, a pool for two", 3, false, forTwo},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // alone[n] runs engine n's blocks one after the other (alone[0]'s
        // pool, work and tables serving all), grouped[n] through the group
        // (grouped[0]'s serving all).
        std::vector<std::unique_ptr<EngineRig>> alone;
        std::vector<std::unique_ptr<EngineRig>> grouped;
        for (int32_t n = 0; n < k.count; ++n) {
            const PairSide side{k.otherMember && n == 1, 2000.0f + 1500.0f * static_cast<float>(n),
                                4.0f - 0.5f * static_cast<float>(n)};
            for (auto* rigs : {&alone, &grouped}) {
                rigs->push_back(std::make_unique<EngineRig>());
                configure(*rigs->back(), side);
            }
        }
        std::vector<std::vector<float>> audio(2 * k.count, std::vector<float>(2 * kRow, 0.0f));
        std::vector<uint8_t> orders(2 * k.count, 0);
        const BlockInfo& info = alone[0]->info;
        for (int32_t block = 0; block < 5; ++block) {
            for (int32_t n = 0; n < k.count; ++n)
                for (int32_t i = 0; i < info.frameLength; ++i) {
                    const float loud = (block + n) % 2 ? 12000.0f : 3000.0f;
                    const float f = 95.0f + 230.0f * static_cast<float>(n);
                    audio[n][i] = audio[k.count + n][i] = sine(i + block * 2048, loud, f, 48000.0f);
                    audio[n][kRow + i] = audio[k.count + n][kRow + i] = sine(i + block * 2048, 0.7f * loud,
                                                                             1.6f * f, 48000.0f);
                }
            alone[0]->pool->reset();
            grouped[0]->pool->reset();
            std::vector<float*> held;
            for (int32_t h = 0; h < k.heldBuffers; ++h) {
                held.push_back(claim_ss(alone[0]->pool));
                held.push_back(claim_ss(grouped[0]->pool));
            }
            AgcEngine* engines[4];
            float* rows[4];
            uint8_t* orderOf[4];
            for (int32_t n = 0; n < k.count; ++n) {
                alone[n]->engine->process(blockOf(audio[n].data(), 2, info, alone[0]->work, &orders[n]));
                engines[n] = grouped[n]->engine.get();
                rows[n] = audio[k.count + n].data();
                orderOf[n] = &orders[k.count + n];
            }
            AgcEngineState::processBlockGroup(engines, rows, orderOf, k.count, grouped[0]->work,
                                              grouped[0]->info, 2);
            for (int32_t n = 0; n < k.count; ++n) {
                ASSERT_EQ(std::memcmp(audio[n].data(), audio[k.count + n].data(), sizeof(float) * 2 * kRow),
                          0)
                    << block << " " << n;
                EXPECT_EQ(orders[n], orders[k.count + n]);
            }
            EXPECT_EQ(freeBuffers(grouped[0]->pool), max_ss - k.heldBuffers);
        }
        EXPECT_NE(audio[0][100], sine(100 + 4 * 2048, 3000.0f, 95.0f, 48000.0f));
    }
}

}  // namespace velorin
