// The backward-adaptive linear predictors of the current encoders. Before
// every sample a predictor windows the plane's reconstructed history, tapers
// its ends, computes the autocorrelation and solves the normal equations by
// the Durbin recursion; encoder and decoder do the same on the same samples,
// so no coefficient travels. Every sum keeps its order (ascending index):
// the arithmetic is part of the stream format.
//
// Shapes (PredictorShape): double channel 128 / order 15, double third plane
// 64 / order 5, float channel 320 / order 11 (incremental middle sums once
// the history is full), float third plane 32 / order 3; the float flavour
// falls back to extrapolation when the raw prediction passes +-3.
#pragma once

#include <cstdint>

namespace velorin {

template <typename T, bool Channel>
struct PredictorShape;

template <>
struct PredictorShape<double, true> {
    static constexpr int window = 128, order = 15, snapshotBytes = 16, resetCount = 16;
};
template <>
struct PredictorShape<double, false> {
    static constexpr int window = 64, order = 5, snapshotBytes = 0, resetCount = 6;
};
template <>
struct PredictorShape<float, true> {
    static constexpr int window = 320, order = 11, snapshotBytes = 12, resetCount = 12;
};
template <>
struct PredictorShape<float, false> {
    static constexpr int window = 32, order = 3, snapshotBytes = 0, resetCount = 4;
};

template <typename T, bool Channel>
struct PredictorHistory {
    static constexpr uint64_t kUsed = PredictorShape<T, Channel>::window;

    void push(T value)
    {
        samples[writeIndex] = value;
        const uint64_t next = writeIndex + 1;
        writeIndex = next >= kUsed ? next % kUsed : next;
        ++count;
        zeroRun = value == T(0) ? zeroRun + 1 : 0;
    }
    // The i-th most recent sample (i = 1: the last one pushed).
    T recent(uint64_t i) const { return samples[(writeIndex + kUsed - i) % kUsed]; }

    T samples[512] = {};
    uint64_t writeIndex = 0;
    uint64_t count = 0;
    // How many of the last pushes in a row were +0 or -0. Samples written
    // other than by push come with a fresh history, which sets it to 0.
    uint64_t zeroRun = 0;
    // Float flavour: the last two predictions, for the fallback.
    T lastPrediction = 0;
    T previousPrediction = 0;
    // Float channel: the cached middle part of the autocorrelation.
    bool middleSumsStale = true;
    double middleSums[12] = {};
};

template <typename T>
struct Prediction {
    T clamped;
    T raw;
};

template <typename T, bool Channel>
class AdaptivePredictor {
public:
    using Shape = PredictorShape<T, Channel>;
    using History = PredictorHistory<T, Channel>;
    static constexpr int kWindow = Shape::window;
    static constexpr int kOrder = Shape::order;

    void reset();
    Prediction<T> predict(History& history);
    // The two channels of a pair, one sample each, with the bits of
    // first.predict(firstHistory) and second.predict(secondHistory) (clamped
    // values). Float channels: where both run the recursion it runs once,
    // one channel in each lane, so that the two chains overlap.
    static void predictPair(AdaptivePredictor& first, History& firstHistory, AdaptivePredictor& second,
                            History& secondHistory, T* clamped);
    // Channel predictors: writes the most recent samples as bytes (16 double,
    // 12 float), then restarts the history from those bytes.
    void snapshotHistory(History& history, uint8_t* bytes);
    // Third-plane predictors: restarts from a short history of zeros.
    void clearHistory(History& history);

    T bound = static_cast<T>(1.5);
    int32_t snapshotOffset = 128;
    T taper[17][32] = {};

private:
    void analyse(History& history);
    // The autocorrelation of the history's window; true when the recursion
    // must run on it (analyse without the recursion).
    bool autocorrelate(History& history);
    // The prediction from the coefficients of the full order.
    Prediction<T> fromCoefficients(History& history);
    // The last kWindow pushes were +0 or -0: the autocorrelation is known
    // without the sums.
    bool silentWindow(const History& history) const;
    void solve();
    void clearAnalysis();

    T window_[kWindow] = {};
    T autocorrelation_[kOrder + 1] = {};
    T coefficients_[kOrder + 1][kOrder + 1] = {};
};

// True where predictPair takes its paired form (AVX2 processors, unless
// VELORIN_NO_AVX2 is set); elsewhere it is two calls of predict.
bool pairedChannelPredictionsRun();
// The paired recursion of predictPair on two autocorrelations (lags 0 to
// 11), coefficients 1 to 11 into out0[1..11] and out1[1..11]; only where
// pairedChannelPredictionsRun().
void solveFloatChannelPair(const float* r0, const float* r1, float* out0, float* out1);

extern template class AdaptivePredictor<double, true>;
extern template class AdaptivePredictor<double, false>;
extern template class AdaptivePredictor<float, true>;
extern template class AdaptivePredictor<float, false>;

}  // namespace velorin
