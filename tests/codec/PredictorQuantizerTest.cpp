// The encoders' adaptive predictors and quantiser operations: the values the
// stream format fixes, and predictions that follow real signals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>

#include "codec/AdaptivePredictor.h"
#include "codec/FastExp2.h"
#include "codec/Quantizer.h"

namespace velorin {
namespace {

template <typename Q>
std::unique_ptr<Q, void (*)(Q*)> makeAligned()
{
    void* block = std::aligned_alloc(64, sizeof(Q));
    return {new (block) Q(nullptr), [](Q* q) {
                q->~Q();
                std::free(q);
            }};
}

template <typename T, bool Channel>
void expectZerosPredictZero()
{
    AdaptivePredictor<T, Channel> predictor;
    predictor.reset();
    PredictorHistory<T, Channel> history;
    if constexpr (Channel) {
        uint8_t bytes[16];
        predictor.snapshotHistory(history, bytes);  // an empty history snapshots as zeros
        EXPECT_EQ(bytes[0], 128);
    } else {
        predictor.clearHistory(history);
    }
    for (int i = 0; i < 400; ++i) {
        const Prediction<T> p = predictor.predict(history);
        ASSERT_EQ(p.clamped, T(0)) << i;
        ASSERT_EQ(p.raw, T(0)) << i;
        history.push(0);
    }
}

TEST(AdaptivePredictor, HistoryOfZerosPredictsExactlyZero)
{
    expectZerosPredictZero<double, true>();
    expectZerosPredictZero<double, false>();
    expectZerosPredictZero<float, true>();
    expectZerosPredictZero<float, false>();
}

template <typename T, bool Channel>
double worstSineError(double frequency)
{
    AdaptivePredictor<T, Channel> predictor;
    predictor.reset();
    PredictorHistory<T, Channel> history;
    double worst = 0;
    for (int i = 0; i < 1200; ++i) {
        const T sample = static_cast<T>(0.5 * std::sin(2 * M_PI * frequency * i / 38400.0));
        const Prediction<T> p = predictor.predict(history);
        if (i >= 400) worst = std::max(worst, std::fabs(static_cast<double>(p.clamped - sample)));
        history.push(sample);
    }
    return worst;
}

TEST(AdaptivePredictor, PredictsASteadyToneClosely)
{
    for (double frequency : {440.0, 3000.0, 15000.0}) {
        SCOPED_TRACE(frequency);
        EXPECT_LT((worstSineError<double, true>(frequency)), 3e-3);
        EXPECT_LT((worstSineError<double, false>(frequency)), 1e-2);
        EXPECT_LT((worstSineError<float, true>(frequency)), 5e-3);
        EXPECT_LT((worstSineError<float, false>(frequency)), 5e-2);
    }
}

TEST(AdaptivePredictor, SnapshotBytesSaturateAndReloadFromTheBytes)
{
    struct Case {
        double value;
        uint8_t byte;
        double reloaded;
    };
    const Case cases[] = {{1.0, 255, 0.9921875}, {-1.0, 0, -1.0}, {1.7, 255, 0.9921875},    {-3.0, 0, -1.0},
                          {0.0, 128, 0.0},       {0.5, 192, 0.5}, {-0.004, 127, -0.0078125}};
    for (const Case& c : cases) {
        AdaptivePredictor<double, true> d;
        d.reset();
        PredictorHistory<double, true> dh;
        AdaptivePredictor<float, true> f;
        f.reset();
        PredictorHistory<float, true> fh;
        for (int i = 0; i < 200; ++i) {
            dh.push(c.value);
            fh.push(static_cast<float>(c.value));
        }
        uint8_t dBytes[16], fBytes[12];
        d.snapshotHistory(dh, dBytes);
        f.snapshotHistory(fh, fBytes);
        EXPECT_EQ(dBytes[15], c.byte) << c.value;
        EXPECT_EQ(fBytes[11], c.byte) << c.value;
        EXPECT_EQ(dh.count, 16u);
        EXPECT_EQ(dh.writeIndex, 16u);
        EXPECT_EQ(fh.count, 12u);
        EXPECT_EQ(dh.recent(1), c.reloaded);
        EXPECT_EQ(dh.recent(16), c.reloaded);
        EXPECT_EQ(fh.recent(12), static_cast<float>(c.reloaded));
        EXPECT_EQ(fh.lastPrediction, static_cast<float>(c.reloaded));
    }
}

TEST(AdaptivePredictor, FloatFallbackExtrapolatesOnlyBeyondThree)
{
    // A history growing by a factor of two per sample predicts far above 3.
    PredictorHistory<float, false> rising;
    for (int i = 0; i < 32; ++i) rising.push(static_cast<float>(5.0 * std::pow(2.0, i - 31)));
    struct Case {
        float previous, last, expected;
    };
    const Case cases[] = {{0.4f, 0.5f, 0.5f}, {-0.2f, 0.5f, 0.5f}, {0.3f, 0.1f, 0.0f}, {0.6f, 0.5f, 0.4f}};
    for (const Case& c : cases) {
        AdaptivePredictor<float, false> predictor;
        predictor.reset();
        PredictorHistory<float, false> history = rising;
        history.previousPrediction = c.previous;
        history.lastPrediction = c.last;
        const Prediction<float> p = predictor.predict(history);
        EXPECT_FLOAT_EQ(p.clamped, c.expected) << c.previous << ' ' << c.last;
        EXPECT_FLOAT_EQ(p.raw, c.expected);
        EXPECT_EQ(history.lastPrediction, p.clamped);
        EXPECT_EQ(history.previousPrediction, c.last);
    }
    // The double flavour has no fallback: the same history is only clamped.
    AdaptivePredictor<double, false> plain;
    plain.reset();
    PredictorHistory<double, false> history;
    for (int i = 0; i < 32; ++i) history.push(5.0 * std::pow(2.0, i - 31));
    const Prediction<double> p = plain.predict(history);
    EXPECT_GT(p.raw, 3.0);
    EXPECT_EQ(p.clamped, 1.5);
}

TEST(AdaptivePredictor, FloatMiddleSumsFollowTheFullRecomputation)
{
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    AdaptivePredictor<float, true> incremental, recomputed;
    incremental.reset();
    recomputed.reset();
    PredictorHistory<float, true> history;
    float previous = 0;
    for (int i = 0; i < 900; ++i) {
        PredictorHistory<float, true> fresh = history;
        fresh.middleSumsStale = true;
        const float a = incremental.predict(history).clamped;
        const float b = recomputed.predict(fresh).clamped;
        ASSERT_NEAR(a, b, 1e-4) << i;
        if (i >= 320) {
            ASSERT_FALSE(history.middleSumsStale);
        }
        previous = 0.9f * previous + noise(random);
        history.push(previous);
    }
}

TEST(Quantizer, ZeroResidualCodesZeroAndDecaysTheEnergy)
{
    auto q = makeAligned<Quantizer<double, true>>();
    QuantizerState<double> state{0.5, 1.0, 0, 0};
    double residual = 0.0001, step = 0;
    EXPECT_EQ(q->quantize(residual, step, state), 0);
    EXPECT_EQ(residual, 0.0);
    EXPECT_EQ(step, std::sqrt(0.5));
    EXPECT_EQ(state.energy, 0.9 * 0.5);
}

TEST(Quantizer, IndicesFollowTheLevelTables)
{
    auto q = makeAligned<Quantizer<double, true>>();
    struct Case {
        double residual;  // in steps of 1
        int symbol;
        double value;
    };
    // Table 0: 0, 1, 2, 3, 4.26, 6.0492, 8.589864, ...
    const Case cases[] = {{2.4, 2, 2.0},
                          {-3.0, -3, -3.0},
                          {5.0, 4, 4.26},
                          {7.0, 5, 6.0492},
                          {-7.0, -5, -6.0492},
                          {1e9, 31, 55105.49367199248},
                          {-1e9, -31, -55105.49367199248}};
    for (const Case& c : cases) {
        QuantizerState<double> state{1.0, 1.0, 0, 0};
        double residual = c.residual, step = 0;
        EXPECT_EQ(q->quantize(residual, step, state), c.symbol) << c.residual;
        EXPECT_DOUBLE_EQ(residual, c.value) << c.residual;
    }
    // The effective step above the linear part: the distance to the lower
    // level (rounded to single precision in this flavour) times the step.
    QuantizerState<double> state{0, 0, 0, 0};
    double step = 0.5;
    EXPECT_EQ(q->dequantize(-5, step, state), -6.049199999999999 * 0.5);
    EXPECT_EQ(step, (6.049199999999999 - static_cast<double>(4.26f)) * 0.5);
    EXPECT_EQ(state.energy, 0.1 * (3.0245999999999995 * 3.0245999999999995));

    // An exact tie between two geometric levels takes the upper one.
    q->tables[0].levels[4] = 4.5;
    q->tables[0].levels[5] = 5.5;
    QuantizerState<double> tie{1.0, 1.0, 0, 0};
    double residual = 5.0, tieStep = 0;
    EXPECT_EQ(q->quantize(residual, tieStep, tie), 5);
}

TEST(Quantizer, RatesSelectTablesAtTheirEdges)
{
    auto q = makeAligned<Quantizer<double, true>>();
    const std::pair<uint32_t, uint64_t> cases[] = {{64, 0},  {199, 0}, {200, 1}, {263, 1}, {264, 2}, {327, 2},
                                                   {328, 3}, {423, 3}, {424, 4}, {527, 4}, {528, 5}, {615, 5},
                                                   {616, 6}, {711, 6}, {712, 7}, {2000, 7}};
    for (auto [rate, table] : cases) {
        QuantizerState<double> state;
        q->stepFloor = 1;
        q->selectTable(rate, state);
        EXPECT_EQ(state.table, table) << rate;
        EXPECT_EQ(q->tableBits(state), static_cast<int>(table) + 5);
        EXPECT_EQ(q->stepFloor, 0.000030517578125);
    }
}

TEST(Quantizer, FloatConfigurationRaisesTheScaleToItsFloor)
{
    auto q = makeAligned<Quantizer<float, true>>();
    float lastFloor = 1e9f;
    for (uint32_t rate : {96u, 192u, 320u, 448u, 704u}) {
        QuantizerState<float> state{0, 0, 0, 0};
        q->configure(rate, false, 32, state);
        EXPECT_GT(q->multiplierFloor, 0.0f);
        EXPECT_LT(q->multiplierFloor, lastFloor) << rate;  // more bits, finer steps
        lastFloor = q->multiplierFloor;
        EXPECT_EQ(state.scale, q->multiplierFloor);
        EXPECT_EQ(q->stepFloor, 0.000030517578125f);
    }
    QuantizerState<float> state{0, 1e6f, 0, 0};
    q->configure(320, true, 32, state);
    EXPECT_EQ(state.scale, 1e6f);  // never lowered
    EXPECT_EQ(q->stepFloor, 0.000030517578125f * 32);
}

TEST(Quantizer, JointStepAlignmentAndSnapshot)
{
    EXPECT_EQ(jointStep(1.0, 2.0), 2.0 / static_cast<double>(1.4142f));
    EXPECT_EQ(jointStep(2.0f, 1.0f), 2.0f / 1.4142f);
    EXPECT_EQ(jointStep(0.01, 0.02), 0.02);
    EXPECT_EQ(alignedScale(1.0, 3.0), 2.0);
    EXPECT_EQ(alignedScale(1.0, 1.5), 1.5);

    auto q = makeAligned<Quantizer<double, true>>();
    QuantizerState<double> state{1.0, 2.0, 0, 0};
    uint8_t bytes[2];
    q->snapshotState(state, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 255);
    EXPECT_EQ(state.energy, 1.0);
    EXPECT_EQ(state.scale, 2.0);
    state = {0.25, 0.0, 0, 0};
    q->snapshotState(state, bytes);
    EXPECT_EQ(bytes[0], 127);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(state.energy, (127.0 / 255) * (127.0 / 255));
    EXPECT_EQ(state.scale, 0.0);
}

TEST(Quantizer, RateControlFollowsSpentAgainstBudget)
{
    auto q = makeAligned<Quantizer<double, true>>();
    QuantizerState<double> state{0.01, 4.0, 0, 0};
    q->adaptScale(1000, 1000, 500, state, 0.1f);  // on budget: unchanged
    EXPECT_EQ(state.scale, 4.0);
    q->adaptScale(1500, 1000, 500, state, 0.1f);  // one divisor over: doubled
    EXPECT_EQ(state.scale, 8.0);
    q->adaptScale(0, 4000, 500, state, 0.1f);  // far under: at most down to 0.75
    EXPECT_EQ(state.scale, 6.0);
    q->adaptScale(4500, 1000, 500, state, 0.1f);  // f = 128: 128 + 122
    EXPECT_EQ(state.scale, 6.0 * 250);
    // A quiet block whose step already sits on the floor keeps its scale.
    QuantizerState<double> quiet{0, 4.0, 0, 0};
    q->adaptScale(0, 1000, 500, quiet, 0.0f);
    EXPECT_EQ(quiet.scale, 4.0);
}

TEST(FastExp2, ExactPowersAndInterpolation)
{
    EXPECT_EQ(fastExp2(0.0), 1.0);
    EXPECT_EQ(fastExp2(6.0), 64.0);
    EXPECT_EQ(fastExp2(-1.5), std::exp2(0.5) * 0.25);
    EXPECT_EQ(fastExp2(40.0), 1099511627776.0);  // beyond a 32-bit shift
    EXPECT_EQ(fastExp2(-40.0), std::ldexp(1.0, -40));
    EXPECT_EQ(fastExp2(6.0f), 64.0f);
    EXPECT_EQ(fastExp2(-1.5f), static_cast<float>(std::exp2(0.5)) * 0.25f);
    for (double x = -10; x < 10; x += 0.013) ASSERT_NEAR(fastExp2(x) / std::exp2(x), 1.0, 3e-5) << x;
    EXPECT_TRUE(std::isinf(fastExp2(1e30)));
    EXPECT_EQ(fastExp2(-1e30), 0.0);
}

}  // namespace
}  // namespace velorin
