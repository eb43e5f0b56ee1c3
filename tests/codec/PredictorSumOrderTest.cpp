// The predictor's arithmetic is part of the stream format: a plain,
// lag-by-lag evaluation of the double channel predictor must give the same
// bits as the encoder's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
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

}  // namespace
}  // namespace velorin
