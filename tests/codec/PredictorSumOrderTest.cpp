// The predictor's arithmetic is part of the stream format: a plain,
// lag-by-lag evaluation of the channel predictors must give the same bits
// as the encoder's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "codec/AdaptivePredictor.h"

namespace velorin {
namespace {

double plainPrediction(const PredictorHistory<double, true>& history, const double (&taper)[17][32])
{
    constexpr int W = 128, order = 15;
    double window[W] = {};
    const int n = static_cast<int>(std::min<uint64_t>(history.count, W));
    for (int i = 0; i < n; ++i) window[W - n + i] = history.recent(static_cast<uint64_t>(n - i));
    const int k = (n >= 16 && n <= 32) ? n - 16 : 16;
    const double* row = taper[8 + k / 2];
    for (int i = 0; i < 16 && W - n + i < W; ++i) window[W - n + i] *= row[i];
    for (int i = 0; i < 16; ++i) window[W - 16 + i] *= row[16 + i];
    double r[order + 1];
    for (int lag = 0; lag <= order; ++lag) {
        double sum = 0;
        for (int i = 0; i + lag < W; ++i) sum += window[i] * window[i + lag];
        r[lag] = sum;
    }
    double a[order + 1][order + 1] = {};
    double error = r[0];
    for (int m = 1; m <= order; ++m) {
        double acc = 0;
        for (int i = 1; i <= m - 1; ++i) acc += a[m - 1][i] * r[m - i];
        const double reflection = (r[m] - acc) * (1.0 / std::max(error, DBL_MIN));
        a[m][m] = reflection;
        for (int i = 1; i <= m - 1; ++i) a[m][i] = a[m - 1][i] - reflection * a[m - 1][m - i];
        error = error * (1.0 - reflection * reflection);
    }
    double sum = 0;
    for (int i = 1; i <= order; ++i) sum += a[order][i] * history.recent(static_cast<uint64_t>(i));
    return sum;
}

TEST(AdaptivePredictor, LagByLagEvaluationGivesTheSameBits)
{
    AdaptivePredictor<double, true> predictor;
    predictor.reset();
    PredictorHistory<double, true> history;
    uint8_t bytes[16];
    predictor.snapshotHistory(history, bytes);
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0.0, 0.1);
    double x = 0;
    for (int i = 0; i < 600; ++i) {
        const double expected = plainPrediction(history, predictor.taper);
        ASSERT_EQ(predictor.predict(history).raw, expected) << i;
        x = 0.95 * x + noise(random);
        history.push(x);
    }
}

// The float channel, lag by lag: the whole window while the history is
// short, then the middle part of each lag's sum carried in double and
// moved by one entering and one leaving product per sample.
struct PlainFloatChannel {
    float predict(const PredictorHistory<float, true>& history, const float (&taper)[17][32])
    {
        constexpr int W = 320, order = 11;
        float window[W] = {};
        const int n = static_cast<int>(std::min<uint64_t>(history.count, W));
        for (int i = 0; i < n; ++i) window[W - n + i] = history.recent(static_cast<uint64_t>(n - i));
        for (int i = 0; i < 8 && W - n + i < W; ++i) window[W - n + i] *= taper[8][i];
        for (int i = 0; i < 8; ++i) window[W - 8 + i] *= taper[8][24 + i];
        float r[order + 1];
        if (history.count < 320) {
            stale = true;
            for (int lag = 0; lag <= order; ++lag) {
                float sum = 0;
                for (int i = 0; i + lag < W; ++i) sum += window[i] * window[i + lag];
                r[lag] = sum;
            }
        } else {
            for (int lag = 0; lag <= order; ++lag) {
                const int l = lag < 4 ? 12 : (lag < 8 ? 16 : 20);
                if (stale) {
                    float middle = 0;
                    for (int j = l; j <= 307; ++j) middle += window[j - lag] * window[j];
                    middleSums[lag] = middle;
                }
                float edges = 0;
                for (int j = lag; j < l; ++j) edges += window[j - lag] * window[j];
                for (int j = 308; j < W; ++j) edges += window[j - lag] * window[j];
                r[lag] = edges + static_cast<float>(middleSums[lag]);
                middleSums[lag] += static_cast<double>(window[308] * window[308 - lag] -
                                                       window[l] * window[l - lag]);
            }
            stale = false;
        }
        float a[order + 1][order + 1] = {};
        float error = r[0];
        for (int m = 1; m <= order; ++m) {
            float acc = 0;
            for (int i = 1; i <= m - 1; ++i) acc += a[m - 1][i] * r[m - i];
            const float reflection = (r[m] - acc) * (1.0f / std::max(error, 4.81482486096808963e-35f));
            a[m][m] = reflection;
            for (int i = 1; i <= m - 1; ++i) a[m][i] = a[m - 1][i] - reflection * a[m - 1][m - i];
            error = error * (1.0f - reflection * reflection);
        }
        float sum = 0;
        for (int i = 1; i <= order; ++i) sum += a[order][i] * history.recent(static_cast<uint64_t>(i));
        return sum;
    }
    bool stale = true;
    double middleSums[12] = {};
};

TEST(AdaptivePredictor, FloatChannelLagByLagGivesTheSameBitsAcrossResets)
{
    AdaptivePredictor<float, true> predictor;
    predictor.reset();
    PredictorHistory<float, true> history;
    PlainFloatChannel plain;
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    float x = 0;
    int compared = 0;
    uint8_t bytes[12];
    for (int i = 0; i < 1500; ++i) {
        // Resets restart from 12 samples: the short window, then the
        // middle sums from scratch; one lands before the sums ever ran.
        if (i == 0 || i == 700 || i == 900) {
            predictor.snapshotHistory(history, bytes);
            plain.stale = true;
        }
        // Loud stretches and a silent one.
        const float gain = (i / 250) % 3 == 1 ? 6.0f : ((i > 1300 && i < 1380) ? 0.0f : 1.0f);
        const float expected = plain.predict(history, predictor.taper);
        const float raw = predictor.predict(history).raw;
        if (std::fabs(expected) <= 3.0f) {
            ASSERT_EQ(raw, expected) << i;
            ++compared;
        }
        x = 0.9f * x + noise(random);
        history.push(std::clamp(gain * x, -2.0f, 2.0f));
    }
    EXPECT_GT(compared, 1400);
}

template <typename T>
bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Silent windows are predicted without the sums; the bits must be those of
// the full evaluation. The signal: a silence longer than the window in
// zeros of both signs, a short burst that stays inside the prediction's
// reach while the newest sample is zero again, silence, a loud stretch, a
// second long silence (the float channel's middle sums now carry rounding
// remainders) and a signal again. The float channel's middle sums must
// follow the plain ones bit for bit through all of it.
float silenceTestSample(int i, float noise)
{
    const float bursts[4] = {0.5f, -0.25f, 0.75f, 0.125f};
    if ((i >= 800 && i < 1200) || i >= 1650) return std::clamp(6.0f * noise, -2.0f, 2.0f);
    if (i >= 400 && i < 404) return bursts[i - 400];
    return i % 2 == 0 ? 0.0f : -0.0f;
}

TEST(AdaptivePredictor, SilentWindowsGiveTheBitsOfTheFullEvaluation)
{
    AdaptivePredictor<float, true> floatPredictor;
    floatPredictor.reset();
    PredictorHistory<float, true> floatHistory;
    PlainFloatChannel plain;
    AdaptivePredictor<double, true> doublePredictor;
    doublePredictor.reset();
    PredictorHistory<double, true> doubleHistory;
    uint8_t bytes[16];
    floatPredictor.snapshotHistory(floatHistory, bytes);
    doublePredictor.snapshotHistory(doubleHistory, bytes);
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (int i = 0; i < 1800; ++i) {
        const float expected = plain.predict(floatHistory, floatPredictor.taper);
        ASSERT_TRUE(sameBits(floatPredictor.predict(floatHistory).raw, expected)) << i;
        if (floatHistory.count >= 320) {
            for (int lag = 0; lag < 12; ++lag)
                ASSERT_TRUE(sameBits(floatHistory.middleSums[lag], plain.middleSums[lag])) << i << " " << lag;
        }
        const double expectedDouble = plainPrediction(doubleHistory, doublePredictor.taper);
        ASSERT_TRUE(sameBits(doublePredictor.predict(doubleHistory).raw, expectedDouble)) << i;
        if (i > 404 && i <= 411) {
            // The burst is in reach: a prediction that is not zero.
            ASSERT_NE(expected, 0.0f) << i;
            ASSERT_NE(expectedDouble, 0.0) << i;
        }
        const float x = silenceTestSample(i, noise(random));
        floatHistory.push(x);
        doubleHistory.push(x);
    }
}

// A window of zeros with carried middle sums that are not +0: a remainder
// enters the autocorrelation and makes the recursion's coefficients
// non-finite, so the prediction is NaN (clamped to -1.5), twice running;
// a -0 sum turns to +0 when the zero products move it; stale sums are
// taken afresh from the window (+0), remainder and all.
TEST(AdaptivePredictor, SilentFloatChannelWindowKeepsItsMiddleSums)
{
    struct Case {
        int lag;
        double middle;
        bool stale;
        bool nanPrediction;
    };
    for (const Case& c :
         {Case{1, 1e-20, false, true}, Case{3, -0.0, false, false}, Case{1, 1e-20, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.lag << (c.stale ? " stale" : ""));
        AdaptivePredictor<float, true> predictor;
        predictor.reset();
        PredictorHistory<float, true> history;
        for (int i = 0; i < 400; ++i) history.push(i % 3 == 0 ? -0.0f : 0.0f);
        history.middleSumsStale = c.stale;
        history.middleSums[c.lag] = c.middle;
        PlainFloatChannel plain;
        plain.stale = c.stale;
        plain.middleSums[c.lag] = c.middle;
        for (int call = 0; call < 2; ++call) {
            const float expected = plain.predict(history, predictor.taper);
            ASSERT_EQ(std::isnan(expected), c.nanPrediction);
            const Prediction<float> p = predictor.predict(history);
            EXPECT_TRUE(sameBits(p.raw, expected));
            EXPECT_EQ(p.clamped, c.nanPrediction ? -1.5f : 0.0f);
            for (int lag = 0; lag < 12; ++lag)
                EXPECT_TRUE(sameBits(history.middleSums[lag], plain.middleSums[lag])) << lag;
        }
    }
}

}  // namespace
}  // namespace velorin
