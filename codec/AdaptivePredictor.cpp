#include "codec/AdaptivePredictor.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace velorin {

namespace {

constexpr bool isFloat(const float*)
{
    return true;
}
constexpr bool isFloat(const double*)
{
    return false;
}

// The smallest error the recursion divides by.
template <typename T>
constexpr T errorFloor()
{
    if constexpr (std::is_same_v<T, double>)
        return DBL_MIN;
    else
        return 4.81482486096808963e-35f;  // 2^-114
}

// The first bound pair j of the middle part of the float channel sums.
constexpr int middleStart(int lag)
{
    return lag < 4 ? 12 : (lag < 8 ? 16 : 20);
}
constexpr int kMiddleEnd = 307;

// The autocorrelation of the window for lags 0 to Order, across lags: each
// lag's sum runs from i = 0 upwards, so the bits are those of one sum per
// lag (products and sums rounded one by one, never fused).
template <typename T, int W, int Order>
inline void autocorrelateAcrossLags(const T* window, T* out)
{
    T sums[Order + 1] = {};
    for (int i = 0; i + Order < W; ++i) {
        const T v = window[i];
        for (int lag = 0; lag <= Order; ++lag) sums[lag] += v * window[i + lag];
    }
    for (int i = W - Order; i < W; ++i)
        for (int lag = 0; i + lag < W; ++lag) sums[lag] += window[i] * window[i + lag];
    for (int lag = 0; lag <= Order; ++lag) out[lag] = sums[lag];
}

// The same with AVX2 vectors of lags (multiplies and adds kept apart).
template <typename T, int W, int Order>
__attribute__((target("avx2"))) void autocorrelateAcrossLagsAvx2(const T* window, T* out)
{
    autocorrelateAcrossLags<T, W, Order>(window, out);
}

bool hasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

}  // namespace

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::clearAnalysis()
{
    std::fill(std::begin(window_), std::end(window_), T(0));
    std::fill(std::begin(autocorrelation_), std::end(autocorrelation_), T(0));
    for (auto& row : coefficients_) std::fill(std::begin(row), std::end(row), T(0));
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::reset()
{
    clearAnalysis();
    bound = static_cast<T>(1.5);
    snapshotOffset = 128;
    const double pi = 3.14159265358979323846;
    for (int j = 0; j <= 16; ++j) {
        for (int i = 0; i < 32; ++i) taper[j][i] = T(1);
        for (int n = 0; n < j; ++n) {
            const double w = 0.54 - 0.46 * std::cos(2.0 * pi * n / (2 * j - 1));
            taper[j][n] = static_cast<T>(w);
            taper[j][31 - n] = static_cast<T>(w);
        }
    }
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::analyse(History& history)
{
    constexpr int W = kWindow;
    const int n = static_cast<int>(std::min<uint64_t>(history.count, W));
    for (int i = 0; i < W - n; ++i) window_[i] = T(0);
    // The n most recent samples, oldest first: one or two runs of the ring.
    constexpr uint64_t used = History::kUsed;
    const uint64_t start = (history.writeIndex + used - static_cast<uint64_t>(n)) % used;
    const uint64_t firstRun = std::min<uint64_t>(static_cast<uint64_t>(n), used - start);
    std::memcpy(window_ + (W - n), history.samples + start, firstRun * sizeof(T));
    std::memcpy(window_ + (W - n) + firstRun, history.samples,
                (static_cast<uint64_t>(n) - firstRun) * sizeof(T));

    const int first = W - n;
    if constexpr (!isFloat(static_cast<T*>(nullptr))) {
        // Double flavour: a taper row that grows with a short history.
        const int edge = Channel ? 16 : 6;
        const int reach = Channel ? 32 : 22;
        const int base = Channel ? 8 : 3;
        const int k = (n >= edge && n <= reach) ? n - edge : 16;
        const T* row = taper[base + k / 2];
        for (int i = 0; i < 16 && first + i < W; ++i) window_[first + i] *= row[i];
        for (int i = 0; i < 16; ++i) window_[W - 16 + i] *= row[16 + i];
    } else {
        constexpr int taperLength = Channel ? 8 : 4;
        const T* row = taper[taperLength];
        for (int i = 0; i < taperLength && first + i < W; ++i) window_[first + i] *= row[i];
        for (int i = 0; i < taperLength; ++i) window_[W - taperLength + i] *= row[32 - taperLength + i];
    }

    if constexpr (isFloat(static_cast<T*>(nullptr)) && Channel) {
        if (history.count <= 319) history.middleSumsStale = true;
        if (history.count < 320) {
            for (int lag = 0; lag <= kOrder; ++lag) {
                T sum = 0;
                for (int i = 0; i + lag < W; ++i) sum += window_[i] * window_[i + lag];
                autocorrelation_[lag] = sum;
            }
        } else {
            for (int lag = 0; lag <= kOrder; ++lag) {
                const int l = middleStart(lag);
                if (history.middleSumsStale) {
                    T middle = 0;
                    for (int j = l; j <= kMiddleEnd; ++j) middle += window_[j - lag] * window_[j];
                    history.middleSums[lag] = middle;
                }
                T edges = 0;
                for (int j = lag; j < l; ++j) edges += window_[j - lag] * window_[j];
                for (int j = kMiddleEnd + 1; j < W; ++j) edges += window_[j - lag] * window_[j];
                autocorrelation_[lag] = edges + static_cast<T>(history.middleSums[lag]);
                const T entering = window_[308] * window_[308 - lag];
                const T leaving = window_[l] * window_[l - lag];
                history.middleSums[lag] += static_cast<double>(entering - leaving);
            }
            history.middleSumsStale = false;
        }
    } else {
        // All lags at once, across lags: each lag's sum still runs from
        // i = 0 upwards, so the bits are those of one sum per lag.
        if (hasAvx2())
            autocorrelateAcrossLagsAvx2<T, W, kOrder>(window_, autocorrelation_);
        else
            autocorrelateAcrossLags<T, W, kOrder>(window_, autocorrelation_);
    }

    const T* r = autocorrelation_;
    T error = r[0];
    for (int m = 1; m <= kOrder; ++m) {
        T acc = 0;
        for (int i = 1; i <= m - 1; ++i) acc += coefficients_[m - 1][i] * r[m - i];
        const T reflection = (r[m] - acc) * (T(1) / std::max(error, errorFloor<T>()));
        coefficients_[m][m] = reflection;
        for (int i = 1; i <= m - 1; ++i)
            coefficients_[m][i] = coefficients_[m - 1][i] - reflection * coefficients_[m - 1][m - i];
        error = error * (T(1) - reflection * reflection);
    }
}

template <typename T, bool Channel>
Prediction<T> AdaptivePredictor<T, Channel>::predict(History& history)
{
    analyse(history);
    T sum = 0;
    for (int i = 1; i <= kOrder; ++i)
        sum += coefficients_[kOrder][i] * history.recent(static_cast<uint64_t>(i));
    T raw = sum;
    if constexpr (isFloat(static_cast<T*>(nullptr))) {
        if (std::fabs(sum) > T(3)) {
            const T last = history.lastPrediction;
            const T c = T(2) * last - history.previousPrediction;
            if (last * c < T(0))
                raw = 0;
            else
                raw = std::fabs(last) >= std::fabs(c) ? c : last;
        }
    }
    const T clamped = std::min(bound, std::max(-bound, raw));
    if constexpr (isFloat(static_cast<T*>(nullptr))) {
        history.previousPrediction = history.lastPrediction;
        history.lastPrediction = clamped;
    }
    return {clamped, raw};
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::snapshotHistory(History& history, uint8_t* bytes)
{
    constexpr int count = Shape::snapshotBytes;
    static_assert(!Channel || count > 0);
    for (int i = 0; i < count; ++i) {
        const T v = history.recent(static_cast<uint64_t>(count - i));
        const T x = v * T(128) + T(128.5);
        int32_t byte = 0;
        if (x >= T(255))
            byte = 255;
        else if (x > T(0))
            byte = static_cast<int32_t>(x);
        bytes[i] = static_cast<uint8_t>(byte);
    }
    clearAnalysis();
    history = History{};
    for (int i = 0; i < count; ++i)
        history.samples[i] = static_cast<T>(static_cast<int32_t>(bytes[i]) - snapshotOffset) /
                             static_cast<T>(snapshotOffset);
    history.writeIndex = count;
    history.count = count;
    if constexpr (isFloat(static_cast<T*>(nullptr)) && count >= 2) {
        history.lastPrediction = history.samples[count - 1];
        history.previousPrediction = history.samples[count - 2];
        history.middleSumsStale = false;
    }
}

template <typename T, bool Channel>
void AdaptivePredictor<T, Channel>::clearHistory(History& history)
{
    clearAnalysis();
    history = History{};
    history.middleSumsStale = false;
    history.writeIndex = Shape::resetCount;
    history.count = Shape::resetCount;
}

template class AdaptivePredictor<double, true>;
template class AdaptivePredictor<double, false>;
template class AdaptivePredictor<float, true>;
template class AdaptivePredictor<float, false>;

}  // namespace velorin
