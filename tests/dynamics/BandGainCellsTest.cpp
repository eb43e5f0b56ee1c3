// The design-B cells and variants (real RMS, symmetrical RMS, symmetrical
// peak, the gain window, the attack and release speed limits and
// exponential release) against a reference written step by step from the
// loop's description in double precision, with a table of keys in place
// of near-copies; the step row and its lookup; and every slot of the
// dispatch table run on random blocks and fuzzed arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/BandGainKernelB.h"
#include "dynamics/kernels/KernelDispatch.h"
#include "dynamics/kernels/KernelSlotTable.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/BandKernelReference.h"
#include "tests/dynamics/EngineRig.h"

namespace velorin {

using namespace enginetest;

namespace {

constexpr KeyB key(ExpMode ex, AttackMode at, ReleaseMode re, DetectionCell d, bool shaping, bool gate,
                   bool cap, bool unit = false, bool rmsWindow = false, bool gainWindow = false)
{
    KeyB k;
    k.e = ex;
    k.a = at;
    k.r = re;
    k.d = d;
    k.shaping = shaping;
    k.gate = gate;
    k.levelCap = cap;
    k.unitSpeed = unit;
    k.rmsWindow = rmsWindow;
    k.gainWindow = gainWindow;
    return k;
}

using E = ExpMode;
using A = AttackMode;
using R = ReleaseMode;
using D = DetectionCell;

// Keys across the cells and the eight groups.
constexpr KeyB kReferenceKeys[] = {
    key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, true, true, true, false, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, true, false, false, true, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::SymRms, true, true, false, false, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::SymRms, false, false, false, true, false, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::SymPeak, true, true, true),
    key(E::ExpOff, A::AtkFree, R::RelFree, D::SymPeak, false, true, false, true),
    key(E::ExpOff, A::AtkFree, R::RelLimited, D::Peak, true, true, false),
    key(E::ExpOff, A::AtkFree, R::RelLimited, D::SymPeak, false, false, false, true),
    key(E::ExpOff, A::AtkFree, R::RelLimited, D::RealRms, true, false, false, false, false),
    key(E::ExpOff, A::AtkLimited, R::RelFree, D::Default, true, true, true),
    key(E::ExpOff, A::AtkLimited, R::RelFree, D::SymRms, true, true, false, false, true),
    key(E::ExpOff, A::AtkLimited, R::RelLimited, D::Peak, true, false, true),
    key(E::ExpOff, A::AtkLimited, R::RelLimited, D::RealRms, false, true, false, false, true, true),
    key(E::ExpOff, A::AtkLimited, R::RelLimited, D::SymRms, true, true, false, true, true, true),
    key(E::ExpOff, A::AtkLimited, R::RelLimited, D::SymPeak, true, true, false),
    key(E::ExpOn, A::AtkFree, R::RelFree, D::Peak, true, true, false),
    key(E::ExpOn, A::AtkFree, R::RelFree, D::SymRms, true, false, true, false, true),
    key(E::ExpOn, A::AtkFree, R::RelLimited, D::Default, false, false, false),
    key(E::ExpOn, A::AtkFree, R::RelLimited, D::SymPeak, true, true, false),
    key(E::ExpOn, A::AtkLimited, R::RelFree, D::RealRms, true, true, false, false, true),
    key(E::ExpOn, A::AtkLimited, R::RelLimited, D::Default, true, true, true),
    key(E::ExpOn, A::AtkLimited, R::RelLimited, D::RealRms, true, false, true),
    key(E::ExpOn, A::AtkLimited, R::RelLimited, D::SymRms, true, true, false, false, true),
    key(E::ExpOn, A::AtkLimited, R::RelLimited, D::SymPeak, false, true, true),
};

template <size_t... I>
constexpr auto exactMembers(std::index_sequence<I...>)
{
    return std::array<BandKernelB, sizeof...(I)>{
        &BandGainKernelB<kReferenceKeys[I], ExactKernelMath>::run...};
}

constexpr auto kExactMembers = exactMembers(std::make_index_sequence<std::size(kReferenceKeys)>{});

// A band rig with its engine set up for a symmetrical type (so the step
// row is the engine's own), livened.
struct CellRig {
    explicit CellRig(uint32_t seed)
    {
        rig.sub->detectionType = 10;
        rig.sub->ratio = 4.0f;
        rig.settings->feedbackSquared = 1;  // the two curve tables differ
        rig.prepare();
        std::mt19937 rng(seed);
        liven(*rig.engine, rng);
        AgcEngineState::bandGainBuffers(*rig.engine)[0] = gains.data();
    }
    EngineRig rig{64};
    std::vector<float> gains = std::vector<float>(2 * kRow, -1.0f);
};

}  // namespace

TEST(BandGainCells, EveryCellAndVariantMatchesTheReference)
{
    for (size_t n = 0; n < std::size(kReferenceKeys); ++n) {
        const KeyB& k = kReferenceKeys[n];
        for (bool depth : {false, true})
            for (bool pull : {false, true}) {
                SCOPED_TRACE(testing::Message() << "key " << n << " depth " << depth << " pull " << pull);
                CellRig cell(1234 + static_cast<uint32_t>(n));
                AgcEngine& e = *cell.rig.engine;
                AgcEngineState::releaseOptionCopy(e) = (depth ? 1 : 0) | (n % 2 ? 2 : 0);
                AgcEngineState::gateRatesActive(e) = pull ? 1 : 0;
                Reference ref;
                ref.committed.gain = AgcEngineState::gainState(e)[0][1];
                for (int32_t s = 0; s < kDesignBSlots; ++s)
                    ref.committed.slot[s] = AgcEngineState::committedState(e)[0][1][s];
                ref.running = ref.committed;
                std::mt19937 rng(77);
                std::uniform_real_distribution<float> u(0.0f, 1.0f);
                std::vector<float> levels(2 * kRow);
                std::vector<float> side(kRow);
                std::vector<double> expected(kRow);
                const float speed = k.unitSpeed ? 1.0f : 0.7f;
                const int32_t len = 256;
                for (int32_t block = 0; block < 6; ++block) {
                    const float loud = block % 2 ? 6000.0f : 1500.0f;
                    for (int32_t i = 0; i < len; ++i) {
                        levels[kRow + i] = loud * (0.2f + u(rng)) * (i % 50 < 25 ? 1.0f : 0.1f);
                        side[i] = u(rng) < 0.1f ? 0.0f : 1.0f;
                    }
                    kExactMembers[n](e, levels.data(), 1, side.data(), 0, len, speed, 0, 0);
                    ref.call(e, {k, depth, pull}, levels.data() + kRow, side.data(), 0, len, speed, 0, 0,
                             expected);
                    for (int32_t i = 0; i < len; ++i) {
                        ASSERT_NEAR(cell.gains[kRow + i], expected[i],
                                    1e-5 * std::max(1.0, std::fabs(expected[i])))
                            << block << " " << i;
                    }
                    ASSERT_NEAR(AgcEngineState::gainStateEnd(e)[0][1], ref.running.gain,
                                1e-4 * std::fabs(ref.running.gain));
                    // The carried step is a difference of squares, scaled by
                    // the square root of 1 - curve gain: its float rounding
                    // grows with the squared envelope and near unity gain.
                    const double squared = ref.running.gain * ref.running.gain;
                    for (int32_t s = 0; s < kDesignBSlots; ++s)
                        ASSERT_NEAR(AgcEngineState::endState(e)[0][1][s], ref.running.slot[s],
                                    (s == 0 ? 1e-3 : 1e-4) *
                                        std::max({1.0, std::fabs(ref.running.slot[s]), 1e-3 * squared}))
                            << "slot " << s;
                }
            }
    }
}

TEST(BandGainCells, StepRowAndLookup)
{
    EngineRig rig(64);
    rig.sub->detectionType = 10;
    rig.settings->exponentialRelease = 0.5f;  // the row without the momentum division
    rig.prepare();
    const float* row = AgcEngineState::bandReleaseTable(*rig.engine)[0];
    EXPECT_NEAR(row[0], -7.9748f, 1e-4f);
    EXPECT_EQ(row[64], 0.0f);
    EXPECT_NEAR(row[32], 0.5002267f * std::log(0.5f), 1e-6f);
    for (int32_t k : {448, 1000, 2047, 2048}) EXPECT_NEAR(row[k], 2.4231918f, 1e-6f) << k;
    for (int32_t k = 1; k < 2048; ++k) ASSERT_GE(row[k], row[k - 1]) << k;

    // Lookup: the entry each normalised step reads (no fraction at these).
    std::vector<float> probe(AgcEngine::kReleaseTableSize + 1);
    for (size_t k = 0; k < probe.size(); ++k) probe[k] = static_cast<float>(std::min<size_t>(k, 2047));
    struct Case {
        float y;
        float entry;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{-0.5f, 32}, Case{0.0f, 64}, Case{0.5f, 80}, Case{1.0f, 96}, Case{2.0f, 128},
                          Case{126.0f, 448}, Case{-1.5f, 0}, Case{NAN, 0}, Case{-inf, 0}, Case{inf, 2047},
                          Case{4.3e9f, 2047}, Case{1e30f, 2047}, Case{-0.25f, 48}})
        EXPECT_EQ(stepRowValue(probe.data(), c.y), c.entry) << c.y;
    // A NaN band floor of the unit-speed members gives way to entry 0.
    {
        constexpr KeyB unit = key(E::ExpOff, A::AtkFree, R::RelFree, D::SymPeak, false, false, false, true);
        AgcEngine& e = *rig.engine;
        AgcEngineState::bandReleaseRatio(e)[0] = NAN;
        EXPECT_EQ((BandGainKernelB<unit>::constants(e, 0, 0, 1.0f).stepFloor), row[0]);
    }
    // Halfway between entries 64 and 65.
    EXPECT_FLOAT_EQ(stepRowValue(probe.data(), 1.0f / 64.0f), 64.5f);
}

TEST(BandGainCells, SingleStepFigures)
{
    // One position from a known state, each case a figure of one cell.
    struct Case {
        const char* what;
        KeyB key;
        float level;
        float start;
        float slot;     // expected slot value after the position
        int32_t index;  // which slot
        float expected;
    };
    constexpr KeyB rr = key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, false, false);
    constexpr KeyB sp = key(E::ExpOff, A::AtkFree, R::RelFree, D::SymPeak, false, false, false, true);
    for (int32_t n = 0; n < 2; ++n) {
        CellRig cell(5);
        AgcEngine& e = *cell.rig.engine;
        AgcEngineState::feedbackAmount(e) = 0.0f;
        AgcEngineState::attackDecay(e)[0] = AgcEngineState::releaseDecay(e)[0] = 0.0f;
        AgcEngineState::committedState(e)[0][0][kLevelFactor] = 1.0f;
        AgcEngineState::gainState(e)[0][0] = 1000.0f;
        std::vector<float> levels(2 * kRow, 0.0f);
        std::vector<float> side(kRow, 1.0f);
        if (n == 0) {
            // Real RMS: a level 20 x the RMS level with the slowdown offset 1
            // divides the fresh step by 10 (not 19).
            AgcEngineState::slowdownAbove(e) = 1.0f;
            AgcEngineState::releaseCompCoef(e)[0] = 0.0f;
            levels[0] = 20000.0f;
            BandGainKernelB<rr, ExactKernelMath>::run(e, levels.data(), 0, side.data(), 0, 1, 1.0f, 0, 0);
            EXPECT_FLOAT_EQ(AgcEngineState::endState(e)[0][0][kLastStep],
                            (20000.0f * 20000.0f - 1e6f) / 10.0f);
        } else {
            // Symmetrical peak: input 0 at release distance 0.125 makes a
            // fresh step of -0.984375 L^2.
            AgcEngineState::settings(e)->relativeReleaseDistance = 0.125f;
            BandGainKernelB<sp, ExactKernelMath>::run(e, levels.data(), 0, side.data(), 0, 1, 1.0f, 0, 0);
            const float next = AgcEngineState::gainStateEnd(e)[0][0];
            EXPECT_NEAR(AgcEngineState::endState(e)[0][0][kLastStep], -0.984375f * 1e6f * next / 1000.0f,
                        1.0f);
            EXPECT_LT(next, 1000.0f);
        }
    }
}

TEST(BandGainCells, GainWindowWithFullSmoothingFollowsTheTarget)
{
    // Path A with smoothing 1, a large rise and a small fall limit: the
    // gain is min(target, 1).
    constexpr KeyB k = key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, false, false, false, false,
                           true);
    for (float curve : {0.5f, 1.5f}) {
        CellRig cell(6);
        AgcEngine& e = *cell.rig.engine;
        AgcEngineState::windowRate(e) = 1.0f;
        AgcEngineState::windowGrow(e) = 1e6f;
        AgcEngineState::windowShrink(e) = 1e-6f;
        AgcEngineState::settings(e)->windowPerBand = 1;
        std::fill(AgcEngineState::curvePowTable(e), AgcEngineState::curvePowTable(e) + AgcEngine::kCurveSlots,
                  curve);
        std::vector<float> levels(2 * kRow, 1000.0f);
        std::vector<float> side(kRow, 1.0f);
        BandGainKernelB<k, ExactKernelMath>::run(e, levels.data(), 0, side.data(), 0, 16, 1.0f, 0, 0);
        EXPECT_FLOAT_EQ(AgcEngineState::endState(e)[0][0][kSmoothGain], std::min(curve, 1.0f)) << curve;
    }
}

TEST(BandGainCells, ExponentialReleaseTablePosition)
{
    // A level ratio of 1 reads the release momentum itself; above 256 the
    // last entry; the loop runs the same as the free member then.
    struct Case {
        float slope;
        float offset;
        float momentum;  // expected release momentum
    };
    constexpr KeyB k = key(E::ExpOn, A::AtkFree, R::RelFree, D::Default, false, false, false);
    CellRig probe(7);
    const AgcEngine& p = *probe.rig.engine;
    for (const Case& c : {Case{1.0f, 0.0f, AgcEngineState::expReleaseTable(p)[0][1]},
                          Case{0.001f, 0.0f, AgcEngineState::expReleaseTable(p)[0][256]},
                          Case{0.0f, 0.0f, AgcEngineState::expReleaseTable(p)[0][256]}}) {
        CellRig cell(7);
        AgcEngine& e = *cell.rig.engine;
        AgcEngineState::releaseLinearShare(e) = c.slope;
        AgcEngineState::expReleaseLevel(e)[0] = c.offset;
        const auto rel = BandGainKernelB<k, ExactKernelMath>::releaseAt(
            BandGainKernelB<k, ExactKernelMath>::constants(e, 0, 0, 1.0f), 2000.0f);
        EXPECT_FLOAT_EQ(rel.momentum, c.momentum) << c.slope;
    }
}

TEST(BandGainCells, SpeedLimitFigures)
{
    constexpr KeyB atk = key(E::ExpOff, A::AtkLimited, R::RelFree, D::Peak, false, false, false);
    constexpr KeyB rel = key(E::ExpOff, A::AtkFree, R::RelLimited, D::Peak, false, false, false);
    using Atk = BandGainKernelB<atk, ExactKernelMath>;
    using Rel = BandGainKernelB<rel, ExactKernelMath>;
    CellRig cell(8);
    AgcEngine& e = *cell.rig.engine;
    const float gs = 1000.0f;
    const float r = 1.0f / gs;
    {
        // A step above the attack limit is capped; catch-up goes first.
        const auto c = Atk::constants(e, 0, 0, 1.0f);
        float slots[kDesignBSlots] = {};
        const float limit = gs * c.attackLimitScale;
        float catchUp = 0.5f * limit;
        EXPECT_FLOAT_EQ(Atk::limitStep(c, Atk::releaseAt(c, gs), slots, 0.75f * limit, catchUp, gs, r, gs),
                        0.75f * limit);
        EXPECT_FLOAT_EQ(catchUp, 0.25f * limit);
        catchUp = 0.5f * limit;
        EXPECT_FLOAT_EQ(Atk::limitStep(c, Atk::releaseAt(c, gs), slots, 2.0f * limit, catchUp, gs, r, gs),
                        limit);
        EXPECT_EQ(catchUp, 0.0f);
        EXPECT_FLOAT_EQ(slots[kAttackTemperature], std::min(0.02f * limit, c.attackOilRise * r * limit));
    }
    {
        // The level drop share: at or above the envelope it is the base; 0.5 %
        // below gives 0.5 + base over an old share above 0.5.
        const auto c = Rel::constants(e, 0, 0, 1.0f);
        float slots[kDesignBSlots] = {};
        float catchUp = 0.0f;
        slots[kReleaseScale] = 1.0f;
        Rel::limitStep(c, Rel::releaseAt(c, gs), slots, 10.0f, catchUp, gs, r, gs * 1.1f);
        EXPECT_FLOAT_EQ(slots[kReleaseScale], c.dropShareBase);
        slots[kReleaseScale] = 0.8f;
        Rel::limitStep(c, Rel::releaseAt(c, gs), slots, 10.0f, catchUp, gs, r, gs * 0.995f);
        EXPECT_NEAR(slots[kReleaseScale], 0.5f + c.dropShareBase, 1e-4f);
        // A step at or above the limit passes; the oil then falls to 1 % of |m|.
        slots[kReleaseScale] = 1.0f;
        slots[kReleaseTemperature] = 5.0f;
        EXPECT_EQ(Rel::limitStep(c, Rel::releaseAt(c, gs), slots, -1e-3f, catchUp, gs, r, gs * 0.5f), -1e-3f);
        EXPECT_FLOAT_EQ(slots[kReleaseTemperature], 1e-5f);
        // A falling step far below the limit is held at the limit.
        slots[kReleaseTemperature] = 0.0f;
        const float limited = Rel::limitStep(c, Rel::releaseAt(c, gs), slots, -1e6f, catchUp, gs, r,
                                             gs * 0.5f);
        EXPECT_FLOAT_EQ(limited, -(c.releaseLimitScale * c.releaseSpeedRcp * gs));
        EXPECT_GT(slots[kReleaseTemperature], 0.0f);
    }
}

TEST(BandGainCells, ReleaseLimitWithExponentialRelease)
{
    // With exponential release the release limit is divided by the level
    // ratio q once, while the release step carries q squared: at the limit
    // the envelope falls in proportion to q. The limit grows with the
    // envelope in the linear cells and with its square elsewhere; with the
    // curve-scaled limit a curve gain of 1 or more stops the release.
    constexpr KeyB lin = key(E::ExpOn, A::AtkFree, R::RelLimited, D::Peak, false, false, false);
    constexpr KeyB sq = key(E::ExpOn, A::AtkFree, R::RelLimited, D::SymRms, false, false, false);
    using Lin = BandGainKernelB<lin, ExactKernelMath>;
    using Sq = BandGainKernelB<sq, ExactKernelMath>;
    CellRig cell(9);
    AgcEngine& e = *cell.rig.engine;
    const float speed = 0.7f;
    struct Case {
        float gs;
        int32_t options;
        float curveGain;
        double keep;  // the share of the limit left by the curve gain
    };
    const Case cases[] = {
        {300.0f, 0, 0.5f, 1.0},    {1000.0f, 0, 0.5f, 1.0}, {8000.0f, 0, 0.5f, 1.0},
        {1000.0f, 2, 0.75f, 0.25}, {1000.0f, 2, 1.0f, 0.0}, {1000.0f, 2, 1.5f, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "envelope " << k.gs << " curve gain " << k.curveGain);
        AgcEngineState::releaseOptionCopy(e) = k.options;
        const double q = double(k.gs) / (double(AgcEngineState::releaseLinearShare(e)) * k.gs +
                                         AgcEngineState::expReleaseLevel(e)[0]);
        const double bound = double(AgcEngineState::releaseSpeedFactor(e)) *
                             AgcEngineState::bandLevelFactors(e)[0] * k.keep /
                             (double(AgcEngineState::releaseRateShaped(e)[0]) * speed * q);
        auto run = [&](auto kernel) {
            using K = decltype(kernel);
            const auto c = K::constants(e, 0, 0, speed);
            float slots[kDesignBSlots] = {};
            slots[kReleaseScale] = 1.0f;  // the detector far below: full share
            slots[kLastCurvePow] = k.curveGain;
            float catchUp = 0.0f;
            return K::limitStep(c, K::releaseAt(c, k.gs), slots, -1e12f, catchUp, k.gs, 1.0f / k.gs,
                                0.5f * k.gs);
        };
        EXPECT_NEAR(run(Lin{}), -bound * k.gs, 1e-5 * std::max(1.0, bound * k.gs));
        EXPECT_NEAR(run(Sq{}), -bound * k.gs * k.gs, 1e-5 * std::max(1.0, bound * k.gs * k.gs));
    }
}

// ---- Every slot of the dispatch table ----

namespace {

template <ExpMode Ex, AttackMode At, ReleaseMode Re>
void runGroup(const std::function<void(BandKernelB, const SlotEntry&)>& visit)
{
    const BandKernelB* members = groupMembers<Ex, At, Re>();
    const int32_t base = dispatcherIndex(Ex, At) * kSlotsPerDispatcher +
                         static_cast<int32_t>(Re) * kSlotsPerHalf;
    for (int32_t s = 0; s < kSlotsPerHalf; ++s) visit(members[s], kSlotTable[base + s]);
}

void forEverySlot(const std::function<void(BandKernelB, const SlotEntry&)>& visit)
{
    runGroup<E::ExpOff, A::AtkFree, R::RelFree>(visit);
    runGroup<E::ExpOff, A::AtkFree, R::RelLimited>(visit);
    runGroup<E::ExpOff, A::AtkLimited, R::RelFree>(visit);
    runGroup<E::ExpOff, A::AtkLimited, R::RelLimited>(visit);
    runGroup<E::ExpOn, A::AtkFree, R::RelFree>(visit);
    runGroup<E::ExpOn, A::AtkFree, R::RelLimited>(visit);
    runGroup<E::ExpOn, A::AtkLimited, R::RelFree>(visit);
    runGroup<E::ExpOn, A::AtkLimited, R::RelLimited>(visit);
}

}  // namespace

TEST(BandGainCells, EverySlotRunsRandomBlocksWithinTheCap)
{
    CellRig cell(9);
    AgcEngine& e = *cell.rig.engine;
    AgcEngineState::gateRatesActive(e) = 1;
    std::mt19937 rng(10);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> levels(2 * kRow);
    std::vector<float> side(kRow);
    const float cap = AgcEngineState::settings(e)->windowPerBand ? 1.0f : AgcEngineState::windowRatio(e)[0];
    int32_t slots = 0;
    forEverySlot([&](BandKernelB member, const SlotEntry& entry) {
        ++slots;
        AgcEngineState::releaseOptionCopy(e) = slots % 4;
        for (int32_t block = 0; block < 8; ++block) {
            const float loud = block % 2 ? 8000.0f : 800.0f;
            for (int32_t i = 0; i < 256; ++i) {
                levels[i] = loud * u(rng);
                levels[kRow + i] = loud * u(rng);
                side[i] = u(rng) < 0.2f ? 0.0f : u(rng);
            }
            const float speed = entry.unitSpeed ? 1.0f : 0.25f + 2.0f * u(rng);
            member(e, levels.data(), block % 2, side.data(), 0, 256, speed, 0, 0);
            for (int32_t i = 0; i < 256; ++i) {
                const float g = cell.gains[(block % 2) * kRow + i];
                ASSERT_TRUE(g > 0.0f && g <= cap) << slotLabel(entry) << " " << g;
            }
        }
    });
    EXPECT_EQ(slots, 4 * kSlotsPerDispatcher);
}

TEST(BandGainCells, FuzzedArgumentsRunClean)
{
    // NaN, infinities and huge values in the levels, the side input, the
    // speed and the saved state: every slot writes gains within the cap.
    CellRig cell(11);
    AgcEngine& e = *cell.rig.engine;
    AgcEngineState::gateRatesActive(e) = 1;
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {NAN, inf, -inf, 3e38f, -3e38f, 0.0f, -1.0f, 1e-30f};
    std::mt19937 rng(12);
    std::vector<float> levels(2 * kRow);
    std::vector<float> side(kRow);
    const float cap = AgcEngineState::settings(e)->windowPerBand ? 1.0f : AgcEngineState::windowRatio(e)[0];
    forEverySlot([&](BandKernelB member, const SlotEntry&) {
        for (int32_t i = 0; i < 64; ++i) {
            levels[i] = odd[rng() % 8];
            side[i] = rng() % 2 ? odd[rng() % 8] : 1.0f;
        }
        for (float& v : AgcEngineState::committedState(e)[0][0]) v = rng() % 3 ? v : odd[rng() % 8];
        AgcEngineState::gainState(e)[0][0] = odd[rng() % 8];
        member(e, levels.data(), 0, side.data(), 0, 64, odd[rng() % 8], 0, 0);
        for (int32_t i = 0; i < 64; ++i)
            ASSERT_TRUE(cell.gains[i] > 0.0f && cell.gains[i] <= cap) << cell.gains[i];
        // The caller sanitises the record before the next call.
        for (float& v : AgcEngineState::committedState(e)[0][0])
            v = std::isfinite(v) && std::fabs(v) < 4e27f ? v : 1.0f;
    });
}

// ---- Twins: members that must agree bit for bit ----

namespace {

// The gains of `member` over a steady rise from a low envelope (no sample
// where the fresh and the applied step differ in sign), then a loud-quiet
// pattern when `pattern` is set.
std::vector<float> gainsOf(BandKernelB member, const std::function<void(AgcEngine&)>& adjust, bool pattern)
{
    CellRig cell(21);
    AgcEngine& e = *cell.rig.engine;
    adjust(e);
    std::vector<float> levels(2 * kRow);
    std::vector<float> side(kRow, 1.0f);
    AgcEngineState::gainState(e)[0][0] = 1000.0f;
    std::vector<float> out;
    for (int32_t block = 0; block < 4; ++block) {
        for (int32_t i = 0; i < 256; ++i) levels[i] = pattern ? (i % 64 < 32 ? 9000.0f : 700.0f) : 9000.0f;
        member(e, levels.data(), 0, side.data(), 0, 256, 0.8f, 0, 0);
        out.insert(out.end(), cell.gains.begin(), cell.gains.begin() + 256);
    }
    return out;
}

template <KeyB K>
BandKernelB exact()
{
    return &BandGainKernelB<K, ExactKernelMath>::run;
}

constexpr KeyB with(KeyB k, ExpMode ex, AttackMode at, ReleaseMode re)
{
    k.e = ex;
    k.a = at;
    k.r = re;
    return k;
}

}  // namespace

TEST(BandGainCells, BitIdenticalTwins)
{
    auto none = [](AgcEngine&) {};
    // RMS window on and off while every sample moves the same way.
    constexpr KeyB rrOn = key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, true, false, false, true);
    constexpr KeyB rrOff = key(E::ExpOff, A::AtkFree, R::RelFree, D::RealRms, false, true, false, false,
                               false);
    EXPECT_EQ(gainsOf(exact<rrOn>(), none, false), gainsOf(exact<rrOff>(), none, false));
    constexpr KeyB srOn = key(E::ExpOff, A::AtkFree, R::RelFree, D::SymRms, false, false, false, true, true);
    constexpr KeyB srOff = key(E::ExpOff, A::AtkFree, R::RelFree, D::SymRms, false, false, false, true,
                               false);
    // (a slow attack, so that the envelope stays below the level)
    auto slow = [](AgcEngine& e) { AgcEngineState::attackRateWork(e)[0] = 2e-3f; };
    EXPECT_EQ(gainsOf(exact<srOn>(), slow, false), gainsOf(exact<srOff>(), slow, false));

    // Limited and free speeds while no limit bites.
    auto wide = [](AgcEngine& e) {
        AgcEngineState::releaseSpeedFactor(e) = 1e12f;
        AgcEngineState::attackSpeedFactor(e) = 1e12f;
    };
    constexpr KeyB peak = key(E::ExpOff, A::AtkFree, R::RelFree, D::Peak, true, true, false);
    constexpr KeyB sym = key(E::ExpOn, A::AtkFree, R::RelFree, D::SymPeak, true, false, false);
    const std::vector<float> freePeak = gainsOf(exact<peak>(), wide, true);
    EXPECT_EQ(freePeak, gainsOf(exact<with(peak, E::ExpOff, A::AtkLimited, R::RelLimited)>(), wide, true));
    EXPECT_EQ(gainsOf(exact<sym>(), wide, true),
              gainsOf(exact<with(sym, E::ExpOn, A::AtkLimited, R::RelLimited)>(), wide, true));

    // Shaping members with every shaping term at zero and their idle twins.
    auto plain = [](AgcEngine& e) {
        AgcEngineState::peakPair(e)[0] = AgcEngineState::peakPair(e)[1] = 0.0f;
        AgcEngineState::attackStartFactor(e) = 0.0f;
        AgcEngineState::holdCoefWork(e)[0] = 1.0f;
    };
    constexpr KeyB idle = key(E::ExpOff, A::AtkFree, R::RelFree, D::Peak, false, true, false);
    EXPECT_EQ(gainsOf(exact<peak>(), plain, true), gainsOf(exact<idle>(), plain, true));
    constexpr KeyB rrShaped = key(E::ExpOff, A::AtkLimited, R::RelLimited, D::RealRms, true, false, true,
                                  false, true);
    constexpr KeyB rrIdle = key(E::ExpOff, A::AtkLimited, R::RelLimited, D::RealRms, false, false, true,
                                false, true);
    EXPECT_EQ(gainsOf(exact<rrShaped>(), plain, true), gainsOf(exact<rrIdle>(), plain, true));
}

TEST(BandGainCells, ExponentialReleaseRowsFromSetUp)
{
    // Any value but 0 turns exponential release on and builds the rows; the
    // share of the setting is taken within [0, 1].
    for (float setting : {-0.5f, 0.5f, 3.0f}) {
        EngineRig rig(64);
        rig.settings->exponentialRelease = setting;
        rig.prepare();
        const AgcEngine& e = *rig.engine;
        EXPECT_EQ(AgcEngineState::expReleaseTable(e)[0][0], 1.0f) << setting;
        EXPECT_NEAR(AgcEngineState::expReleaseTable(e)[0][1], AgcEngineState::releaseDecay(e)[0], 1e-6f)
            << setting;
        const float share = std::clamp(setting, 0.0f, 1.0f);
        EXPECT_FLOAT_EQ(AgcEngineState::releaseLinearShare(e), 1.0f - share);
        EXPECT_FLOAT_EQ(AgcEngineState::expReleaseLevel(e)[0], AgcEngineState::thresholdLevel(e) * share);
    }
    // The step rows are built for the symmetrical types in legacy mode too.
    EngineRig legacy(64, Switches{0, 1});
    legacy.settings->legacyMode = 1;
    legacy.sub->detectionType = 10;
    legacy.prepare();
    EXPECT_NE(AgcEngineState::bandReleaseTable(*legacy.engine)[0][0], 1.0f);
    EXPECT_EQ(AgcEngineState::bandReleaseTable(*legacy.engine)[0][2048],
              AgcEngineState::bandReleaseTable(*legacy.engine)[0][2047]);
}

}  // namespace velorin
