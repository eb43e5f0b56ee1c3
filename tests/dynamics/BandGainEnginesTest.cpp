// The design-B lane members on the stereo bands of two to four engines at
// once (runEngines: four lanes for two, eight for three or four) against
// each engine's own runPair call, bit for bit: gains, envelopes, committed
// and saved records and unity factors, over blocks split at the commit
// position, with levels from music and levels that reach zero, subnormals,
// the table's end, infinity and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/BandGainKernelB.h"
#include "support/TestSupport.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/BandKernelReference.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin {

using namespace enginetest;

namespace {

// One engine twice: the one runPair serves, the one runEngines serves.
struct EnginePair {
    explicit EnginePair(int32_t n) : n(n)
    {
        for (Side* s : {&own, &group}) {
            // Each engine its own curve tables (two that differ).
            s->rig.sub->ratio = 2.0f + static_cast<float>(n);
            s->rig.settings->feedbackSquared = 1;
            s->rig.prepare();
            std::mt19937 rng(7 + n);
            liven(*s->rig.engine, rng);
            AgcEngine& e = *s->rig.engine;
            AgcEngineState::bandGainBuffers(e)[0] = s->gains.data();
            AgcEngineState::gainState(e)[0][1] = 1500.0f + 700.0f * static_cast<float>(n);
            AgcEngineState::commitPos(e) = 97;
        }
    }
    void set(const std::function<void(AgcEngine&)>& f)
    {
        f(*own.rig.engine);
        f(*group.rig.engine);
    }
    struct Side {
        EngineRig rig{64};
        std::vector<float> gains = std::vector<float>(2 * kRow, -1.0f);
    };
    int32_t n;
    Side own, group;
    std::vector<float> levels = std::vector<float>(2 * kRow);
    std::vector<float> side = std::vector<float>(kRow);
};

struct Options {
    bool depth = false, pull = false, unitSide = false;
    // Changes engine n before the blocks (after its options).
    std::function<void(AgcEngine&, int32_t)> change;
};

template <KeyB K>
void enginesEqualPairs(int32_t count, const Options& o)
{
    SCOPED_TRACE(testing::Message() << (K.d == DetectionCell::Peak ? "peak" : "default") << " shaping "
                                    << K.shaping << " gate " << K.gate << " cap " << K.levelCap << " depth "
                                    << o.depth << " pull " << o.pull << " unit side " << o.unitSide
                                    << " engines " << count);
    static const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 100000u);
    std::vector<std::unique_ptr<EnginePair>> pairs;
    for (int32_t n = 0; n < count; ++n) {
        pairs.push_back(std::make_unique<EnginePair>(n));
        pairs.back()->set([&](AgcEngine& e) {
            AgcEngineState::releaseOptionCopy(e) = o.depth ? 1 : 0;
            AgcEngineState::gateRatesActive(e) = o.pull ? 1 : 0;
            if (o.change) o.change(e, n);
        });
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const float odd[] = {0.0f,
                         -0.0f,
                         1e-40f,
                         1e-30f,
                         3e9f,
                         std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    using Kernel = BandGainKernelB<K>;
    size_t at = 20000;
    for (int32_t block = 0; block < 6; ++block) {
        // Levels: the music's magnitudes at a loudness of the block's,
        // each engine (band) its own stretch.
        const float loud = block % 2 ? 40000.0f : 6000.0f;
        for (auto& p : pairs) {
            for (int32_t i = 0; i < 2 * kRow; ++i) p->levels[i] = loud * std::fabs(music[at + 2 * i]);
            at += 3 * kRow;
            for (int32_t i = 0; i < kRow; ++i) p->side[i] = u(rng) < 0.1f ? 0.0f : 1.0f;
        }
        // The odd levels only in the last block (a NaN stays in the state),
        // in one engine's channel 0 and another's channel 1.
        if (block == 5)
            for (int32_t i = 0; i < 7; ++i) {
                pairs[count - 1]->levels[150 + 9 * i] = odd[i];
                pairs[0]->levels[kRow + 170 + 11 * i] = odd[i];
            }
        // Lengths around the pieces and the fours; a start at the commit.
        const int32_t a = block % 3 == 2 ? 97 : block % 3 == 1 ? 3 : 0;
        const int32_t b = block < 2 ? 256 : block < 4 ? 131 : 300;
        AgcEngine* engines[4];
        const float* levels[4];
        const float* sides[4];
        for (int32_t n = 0; n < count; ++n) {
            EnginePair& p = *pairs[n];
            sides[n] = o.unitSide ? engine::kUnitSideInput.data() : p.side.data();
            levels[n] = p.levels.data();
            engines[n] = p.group.rig.engine.get();
            Kernel::runPair(*p.own.rig.engine, p.levels.data(), sides[n], a, b, 1.0f, 0, 0);
        }
        ASSERT_TRUE(Kernel::runEngines(engines, levels, sides, count, a, b, 1.0f, 0, 0));
        for (int32_t n = 0; n < count; ++n) {
            const EnginePair& p = *pairs[n];
            ASSERT_TRUE(sameRows(p.own.gains.data(), p.group.gains.data(), 2 * kRow)) << block << " " << n;
            const AgcEngine& x = *p.own.rig.engine;
            const AgcEngine& y = *p.group.rig.engine;
            for (int32_t c = 0; c < 2; ++c) {
                EXPECT_TRUE(
                    sameValue(AgcEngineState::gainState(x)[0][c], AgcEngineState::gainState(y)[0][c]));
                EXPECT_TRUE(
                    sameValue(AgcEngineState::gainStateEnd(x)[0][c], AgcEngineState::gainStateEnd(y)[0][c]));
                EXPECT_TRUE(
                    sameValue(AgcEngineState::unityFactor(x)[0][c], AgcEngineState::unityFactor(y)[0][c]));
                EXPECT_TRUE(sameRows(AgcEngineState::committedState(x)[0][c],
                                     AgcEngineState::committedState(y)[0][c], AgcEngine::kStateFloats))
                    << block << " " << n << " " << c;
                EXPECT_TRUE(sameRows(AgcEngineState::endState(x)[0][c], AgcEngineState::endState(y)[0][c],
                                     AgcEngine::kStateFloats))
                    << block << " " << n << " " << c;
            }
        }
    }
}

template <DetectionCell D, bool Shaping, bool Gate, bool Cap>
void allOptions()
{
    constexpr KeyB k = optionKey<D, Shaping, Gate, Cap>();
    static_assert(BandGainKernelB<k>::kLanes);
    for (int32_t count : {3, 4})
        for (bool depth : {false, true})
            for (bool pull : {false, true})
                for (bool unitSide : {false, true}) enginesEqualPairs<k>(count, {depth, pull, unitSide, {}});
}

template <DetectionCell D, bool Shaping>
void gateAndCap()
{
    allOptions<D, Shaping, true, false>();
    allOptions<D, Shaping, true, true>();
    allOptions<D, Shaping, false, false>();
    allOptions<D, Shaping, false, true>();
}

// Runs a check with the eight-lane form (where the processor has AVX) and
// then with its fallback of four-lane SSE calls.
template <class Check>
void inBothBuilds(Check check)
{
    for (bool vex : {true, false}) {
        SCOPED_TRACE(vex ? "VEX build" : "SSE build");
        designBVexLanesOn = vex;
        check();
    }
    designBVexLanesOn = true;
}

}  // namespace

TEST(BandGainEngines, EightLanesEqualEachEnginesPairCallBitForBit)
{
    inBothBuilds([] {
        gateAndCap<DetectionCell::Peak, false>();
        gateAndCap<DetectionCell::Peak, true>();
        gateAndCap<DetectionCell::Default, false>();
        gateAndCap<DetectionCell::Default, true>();
    });
}

TEST(BandGainEngines, EachEngineKeepsItsOwnCurveAndRange)
{
    // One engine at a time takes table positions outside what lets the
    // lanes leave out the position's select (or a curve scale across the
    // table's end, or NaN), the others stay in range: each engine must
    // still read its own tables and count its own positions as 2049.
    struct Case {
        const char* what;
        float floor, scale, start;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"in range", 900.0f, 64.0f * 2000.0f, 2500.0f},
        {"across entry 2048", 900.0f, 2048.0f * 1500.0f, 2500.0f},
        {"scale above floor x 2^30", 1.0f, 3e9f, 1.0f},
        {"negative scale", 900.0f, -1e6f, 2500.0f},
        {"start below the floor", 900.0f, 64.0f * 2000.0f, -100.0f},
        {"subnormal floor", 1e-40f, 64.0f * 2000.0f, 1e-40f},
        {"NaN scale", 900.0f, nan, 2500.0f},
    };
    constexpr KeyB gate = optionKey<DetectionCell::Default, false, true, false>();
    constexpr KeyB shaped = optionKey<DetectionCell::Peak, true, false, true>();
    inBothBuilds([&] {
        for (const Case& c : cases)
            for (int32_t odd : {0, 2, 3}) {
                SCOPED_TRACE(testing::Message() << c.what << " in engine " << odd);
                Options o;
                o.change = [&](AgcEngine& e, int32_t n) {
                    if (n != odd) return;
                    AgcEngineState::bandThreshold(e)[0] = c.floor;
                    AgcEngineState::thresholdTimesN(e)[0] = c.scale;
                    for (int32_t ch = 0; ch < 2; ++ch)
                        AgcEngineState::gainState(e)[0][ch] = AgcEngineState::gainStateEnd(
                            e)[0][ch] = c.start;
                };
                enginesEqualPairs<gate>(4, o);
                o.depth = true;
                enginesEqualPairs<shaped>(4, o);
                if (odd < 3) enginesEqualPairs<shaped>(3, o);
            }
    });
}

TEST(BandGainEngines, EnginesThatCannotShareTheLanesAreLeftAlone)
{
    // A differing commit position, release option or gate pull, or an
    // engine without a gain buffer: false, and no gain written.
    constexpr KeyB k = optionKey<DetectionCell::Peak, false, true, false>();
    const std::function<void(AgcEngine&)> changes[] = {
        [](AgcEngine& e) { AgcEngineState::commitPos(e) = 96; },
        [](AgcEngine& e) { AgcEngineState::releaseOptionCopy(e) = 1; },
        [](AgcEngine& e) { AgcEngineState::gateRatesActive(e) = 1; },
        [](AgcEngine& e) { AgcEngineState::bandGainBuffers(e)[0] = nullptr; },
    };
    for (const auto& change : changes)
        for (int32_t count : {2, 3, 4}) {
            std::vector<std::unique_ptr<EnginePair>> pairs;
            AgcEngine* engines[4];
            const float* levels[4];
            const float* sides[4];
            for (int32_t n = 0; n < count; ++n) {
                pairs.push_back(std::make_unique<EnginePair>(n));
                EnginePair& p = *pairs.back();
                std::fill(p.levels.begin(), p.levels.end(), 3000.0f);
                engines[n] = p.group.rig.engine.get();
                levels[n] = p.levels.data();
                sides[n] = engine::kUnitSideInput.data();
            }
            change(*engines[count - 1]);
            EXPECT_FALSE(BandGainKernelB<k>::runEngines(engines, levels, sides, count, 0, 256, 1.0f, 0, 0))
                << count;
            for (auto& p : pairs) EXPECT_EQ(p->group.gains[0], -1.0f) << count;
        }
}

}  // namespace velorin
