// The receiving side of the codec's audio planes, written from the stream
// format alone: level tables, reconstruction of level indices, the
// backward-adaptive predictors of every stream version, the state a reset
// packet describes and the rate control a receiver repeats from what each
// packet shows. Every rounding and every order of summation is the
// format's; nothing here is shared with the encoder.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace velorin::receiver {

// ---------------------------------------------------------------- tables

// 2^x by interpolation in a 65-entry table of 2^(i/64).
template <typename T>
T tableExp2(T x)
{
    static const std::vector<T> table = [] {
        std::vector<T> t(66);
        for (int i = 0; i < 66; ++i) t[static_cast<size_t>(i)] = static_cast<T>(std::exp2(i / 64.0));
        return t;
    }();
    const int n = static_cast<int>(std::trunc(x));
    T frac = x - static_cast<T>(n);
    T mult = n >= 0 ? static_cast<T>(static_cast<double>(uint64_t{1} << std::min(n, 62)))
                    : T(1) / static_cast<T>(static_cast<double>(uint64_t{1} << std::min(-n, 62)));
    if (frac < T(0)) {
        mult = mult * T(0.5);
        frac = frac + T(1);
    }
    const T u = frac * T(64);
    const int i = static_cast<int>(std::trunc(u));
    const T f = static_cast<T>(static_cast<float>(u - static_cast<T>(i)));
    return ((T(1) - f) * table[static_cast<size_t>(i)] + f * table[static_cast<size_t>(i) + 1]) * mult;
}

// Level table t: indices up to `start` stand for themselves, above it a
// geometric series (the sequential double product, rounded to T).
template <typename T>
struct Levels {
    int32_t count = 0, bits = 0, start = 0;
    std::vector<T> level;
};

template <typename T>
const std::vector<Levels<T>>& levelTables()
{
    static const std::vector<Levels<T>> tables = [] {
        const int32_t starts[8] = {3, 6, 13, 29, 65, 144, 325, 748};
        const double ratios[8] = {1.42, 1.175, 1.0775, 1.03475, 1.0156, 1.00698, 1.003085, 1.00133725};
        std::vector<Levels<T>> out(8);
        for (int t = 0; t < 8; ++t) {
            Levels<T>& l = out[static_cast<size_t>(t)];
            l.bits = t + 5;
            l.count = 1 << l.bits;
            l.start = starts[t];
            l.level.resize(static_cast<size_t>(l.count));
            for (int32_t i = 0; i < l.start; ++i) l.level[static_cast<size_t>(i)] = static_cast<T>(i);
            double x = l.start;
            for (int32_t i = l.start; i < l.count; ++i) {
                l.level[static_cast<size_t>(i)] = static_cast<T>(x);
                x = x * ratios[t];
            }
        }
        return out;
    }();
    return tables;
}

inline uint32_t tableForRate(uint32_t r)
{
    return r < 200    ? 0
           : r < 264  ? 1
           : r < 328  ? 2
           : r < 424  ? 3
           : r < 528  ? 4
           : r < 616  ? 5
           : r <= 711 ? 6
                      : 7;
}

// The rate each encoder kind codes at for the bit rate of a reset packet.
inline uint32_t doubleRate(uint32_t bitRate)
{
    return std::clamp<uint32_t>(bitRate, 320, 576);
}
inline uint32_t floatRate(uint32_t bitRate, bool compact)
{
    return std::clamp<uint32_t>(bitRate, compact ? 160 : 320, 1000);
}
inline uint32_t legacyRate(uint32_t bitRate)
{
    return std::clamp<uint32_t>(bitRate, 320, 400);
}

// The noise threshold a code of the reset packet stands for.
inline int32_t noiseThresholdOf(uint8_t code)
{
    if (code <= 32) return code;
    for (int k = 5; k <= 12; ++k)
        if (code > 16 + 16 * (k - 4) && code <= 32 + 16 * (k - 4)) return (code - 16 * (k - 4)) << (k - 4);
    return (code - 144) * 512;
}

// ---------------------------------------------------------------- quantiser

template <typename T>
struct QuantState {
    T energy = 0;
    T scale = 0;
    uint32_t table = 0;
};

template <typename T>
struct Dequantizer {
    static constexpr T newWeight = std::is_same_v<T, float> ? T(0.03f) : T(0.1);
    static constexpr T oldWeight = std::is_same_v<T, float> ? T(0.97f) : T(0.9);
    T stepFloor = static_cast<T>(0.000030517578125);
    T scaleFloor = 0;  // float flavour

    T stepOf(const QuantState<T>& s) const { return std::max(s.scale * std::sqrt(s.energy), stepFloor); }

    // The value of a symbol; above the linear part the step becomes the
    // distance to the next lower level times the step.
    T value(int32_t symbol, T& step, QuantState<T>& s) const
    {
        const Levels<T>& l = levelTables<T>()[s.table];
        int32_t m = symbol < 0 ? -symbol : symbol;
        m = std::min(m, l.count - 1);
        T v;
        if (m <= l.start) {
            v = static_cast<T>(symbol) * step;
        } else {
            const T level = l.level[static_cast<size_t>(m)];
            v = (symbol < 0 ? -level : level) * step;
            T lower = l.level[static_cast<size_t>(m - 1)];
            if constexpr (std::is_same_v<T, double>) lower = static_cast<double>(static_cast<float>(lower));
            step = (level - lower) * step;
        }
        s.energy = newWeight * (v * v) + oldWeight * s.energy;
        return v;
    }

    // Rate control of one channel after a block.
    void adapt(int32_t spent, int32_t budget, uint32_t divisor, QuantState<T>& s, float level) const
    {
        T f = std::max(T(0.75), tableExp2(static_cast<T>(spent - budget) / static_cast<T>(divisor)));
        f = f + std::max(T(0), f - T(6));
        const T floor = std::is_same_v<T, float> ? scaleFloor : stepFloor;
        if (f > T(1) || level >= 0.0001f || std::max(std::sqrt(s.energy) * s.scale, stepFloor) > stepFloor)
            s.scale = std::max(f * s.scale, floor);
    }
};

// Float flavour set-up at a reset: the table, the scale floor for the rate
// (the scale raised to it) and the step floor.
inline void configureFloat(Dequantizer<float>& q, uint32_t rate, bool vbr, int32_t noise,
                           QuantState<float>& s)
{
    s.table = tableForRate(rate);
    const float r = static_cast<float>(rate);
    const float d = tableExp2(r * 1000.0f / 38400.0f * 0.5f - 0.35f);
    float floor = (1.0f + std::max(0.0f, (r - 320.0f) * 0.2f / 480.0f) +
                   std::max(0.0f, (r - 576.0f) * 0.25f / 224.0f) +
                   std::max(0.0f, (r - 688.0f) * 0.3f / 112.0f)) *
                  (4.0f / d);
    if (rate < 320) {
        const float cube = r * r * r * -3.25849e-6f;
        const float lin = r * 0.872836f;
        const double sq = static_cast<double>(r * r) * 0.00291719;
        float g = static_cast<float>((static_cast<double>(cube) + sq - static_cast<double>(lin) +
                                      90.35299682617188 - 1.016270637512207) /
                                         100.0 +
                                     1.0);
        if (vbr) g += std::max(0.0f, r - 77.0f) * 0.065f / 211.0f;
        floor = floor * g;
    }
    q.scaleFloor = floor;
    s.scale = std::max(s.scale, floor);
    q.stepFloor = vbr ? 0.000030517578125f * static_cast<float>(noise) : 0.000030517578125f;
}

// Energy and scale from the two bytes of a reset packet.
template <typename T>
void reloadQuantState(QuantState<T>& s, const uint8_t* bytes)
{
    const T e = static_cast<T>(bytes[0]) / T(255);
    const T k = static_cast<T>(bytes[1]) / T(255);
    s.energy = e * e;
    s.scale = T(2) * (k * k);
}

template <typename T>
T thirdStep(T step0, T step1)
{
    const T divisor = std::is_same_v<T, float> ? T(1.4142f) : static_cast<T>(static_cast<double>(1.4142f));
    const T s = std::max(step0, step1) / divisor;
    return s > T(0.02) ? s : T(0.02);
}

// ---------------------------------------------------------------- predictors

template <typename T>
struct Ring {
    std::vector<T> samples;
    uint64_t used = 0, writeIndex = 0, count = 0;
    T lastPrediction = 0, previousPrediction = 0;  // float flavour
    bool middleStale = true;                       // float channel
    double middle[12] = {};

    explicit Ring(uint64_t length = 1) : samples(length, T(0)), used(length) {}
    void push(T v)
    {
        samples[writeIndex] = v;
        writeIndex = (writeIndex + 1) % used;
        ++count;
    }
    T recent(uint64_t i) const { return samples[(writeIndex + used - i % used) % used]; }
};

template <typename T>
std::vector<std::vector<T>> taperRows()
{
    std::vector<std::vector<T>> rows(17, std::vector<T>(32, T(1)));
    for (int j = 1; j <= 16; ++j)
        for (int n = 0; n < j; ++n) {
            const double w = 0.54 - 0.46 * std::cos(2.0 * 3.14159265358979323846 * n / (2 * j - 1));
            rows[static_cast<size_t>(j)][static_cast<size_t>(n)] = static_cast<T>(w);
            rows[static_cast<size_t>(j)][static_cast<size_t>(31 - n)] = static_cast<T>(w);
        }
    return rows;
}

// Durbin's recursion to the full order; a[1..order].
template <typename T>
void durbin(const T* r, int order, T* out)
{
    const T floor = std::is_same_v<T, float> ? static_cast<T>(4.81482486096808963e-35f)
                                             : static_cast<T>(DBL_MIN);
    T a[17] = {}, next[17] = {};
    T e = r[0];
    for (int m = 1; m <= order; ++m) {
        T acc = 0;
        for (int i = 1; i <= m - 1; ++i) acc += a[i] * r[m - i];
        const T k = (r[m] - acc) * (T(1) / std::max(e, floor));
        for (int i = 1; i <= m - 1; ++i) next[i] = a[i] - k * a[m - i];
        for (int i = 1; i <= m - 1; ++i) a[i] = next[i];
        a[m] = k;
        e = e * (T(1) - k * k);
    }
    for (int i = 1; i <= order; ++i) out[i] = a[i];
}

// One predictor of the current formats: the window of the last samples,
// tapered, its autocorrelation, the recursion and the prediction.
template <typename T>
class Predictor {
public:
    // window 128 / order 15 (double channel), 64 / 5 (double third plane),
    // 320 / 11 (float channel), 32 / 3 (float third plane).
    Predictor(int window, int order) : w_(window), order_(order), window_(static_cast<size_t>(window)) {}

    T predict(Ring<T>& h)
    {
        const int W = w_;
        const int n = static_cast<int>(std::min<uint64_t>(h.count, static_cast<uint64_t>(W)));
        std::fill(window_.begin(), window_.end(), T(0));
        for (int i = 0; i < n; ++i)
            window_[static_cast<size_t>(W - n + i)] = h.recent(static_cast<uint64_t>(n - i));
        const int first = W - n;
        const auto& rows = tapers();
        if constexpr (std::is_same_v<T, double>) {
            const bool channel = W == 128;
            const int edge = channel ? 16 : 6, reach = channel ? 32 : 22, base = channel ? 8 : 3;
            const int k = (n >= edge && n <= reach) ? n - edge : 16;
            const std::vector<T>& row = rows[static_cast<size_t>(base + k / 2)];
            for (int i = 0; i < 16 && first + i < W; ++i)
                window_[static_cast<size_t>(first + i)] *= row[static_cast<size_t>(i)];
            for (int i = 0; i < 16; ++i)
                window_[static_cast<size_t>(W - 16 + i)] *= row[static_cast<size_t>(16 + i)];
        } else {
            const int t = W == 320 ? 8 : 4;
            const std::vector<T>& row = rows[static_cast<size_t>(t)];
            for (int i = 0; i < t && first + i < W; ++i)
                window_[static_cast<size_t>(first + i)] *= row[static_cast<size_t>(i)];
            for (int i = 0; i < t; ++i)
                window_[static_cast<size_t>(W - t + i)] *= row[static_cast<size_t>(32 - t + i)];
        }
        T r[17] = {};
        if (std::is_same_v<T, float> && W == 320) {
            if (h.count <= 319) h.middleStale = true;
            if (h.count < 320) {
                plainSums(r);
            } else {
                for (int lag = 0; lag <= order_; ++lag) {
                    const int l = lag < 4 ? 12 : (lag < 8 ? 16 : 20);
                    if (h.middleStale) {
                        T m = 0;
                        for (int j = l; j <= 307; ++j) m += at(j - lag) * at(j);
                        h.middle[lag] = m;
                    }
                    T edges = 0;
                    for (int j = lag; j < l; ++j) edges += at(j - lag) * at(j);
                    for (int j = 308; j < W; ++j) edges += at(j - lag) * at(j);
                    r[lag] = edges + static_cast<T>(h.middle[lag]);
                    const T entering = at(308) * at(308 - lag);
                    const T leaving = at(l) * at(l - lag);
                    h.middle[lag] += static_cast<double>(entering - leaving);
                }
                h.middleStale = false;
            }
        } else {
            plainSums(r);
        }
        T a[17] = {};
        durbin(r, order_, a);
        T sum = 0;
        for (int i = 1; i <= order_; ++i) sum += a[i] * h.recent(static_cast<uint64_t>(i));
        T raw = sum;
        if constexpr (std::is_same_v<T, float>) {
            if (std::fabs(sum) > 3.0f) {
                const float last = h.lastPrediction;
                const float c = 2.0f * last - h.previousPrediction;
                raw = last * c < 0.0f ? 0.0f : (std::fabs(last) >= std::fabs(c) ? c : last);
            }
        }
        const T clamped = std::min(T(1.5), std::max(T(-1.5), raw));
        if constexpr (std::is_same_v<T, float>) {
            h.previousPrediction = h.lastPrediction;
            h.lastPrediction = clamped;
        }
        return clamped;
    }

private:
    T at(int i) const { return window_[static_cast<size_t>(i)]; }
    void plainSums(T* r) const
    {
        for (int lag = 0; lag <= order_; ++lag) {
            T s = 0;
            for (int i = 0; i + lag < w_; ++i) s += at(i) * at(i + lag);
            r[lag] = s;
        }
    }
    static const std::vector<std::vector<T>>& tapers()
    {
        static const std::vector<std::vector<T>> rows = taperRows<T>();
        return rows;
    }
    int w_, order_;
    std::vector<T> window_;
};

// A channel history from the bytes of a reset packet (16 double, 12 float).
template <typename T>
void reloadHistory(Ring<T>& h, const uint8_t* bytes)
{
    const int count = std::is_same_v<T, double> ? 16 : 12;
    h = Ring<T>(h.used);
    for (int i = 0; i < count; ++i)
        h.samples[static_cast<size_t>(i)] = static_cast<T>(static_cast<int32_t>(bytes[i]) - 128) /
                                            static_cast<T>(128);
    h.writeIndex = h.count = static_cast<uint64_t>(count);
    h.middleStale = false;
    if constexpr (std::is_same_v<T, float>) {
        h.lastPrediction = h.samples[static_cast<size_t>(count - 1)];
        h.previousPrediction = h.samples[static_cast<size_t>(count - 2)];
    }
}

// ---------------------------------------------------------------- legacy

template <int N>
struct LegacyPlane {
    double samples[N] = {};
    uint64_t writeIndex = 0;
    void push(double v)
    {
        samples[writeIndex] = v;
        writeIndex = (writeIndex + 1) % N;
    }
    double predict() const
    {
        double weights[N], frame[N], r[N], err[N], a[N][N] = {};
        for (int n = 0; n < N; ++n) {
            const float theta = static_cast<float>(2.0 * M_PI * n / (N - 1));
            weights[n] = 25.0 / 46.0 - 21.0 / 46.0 * static_cast<double>(std::cos(theta));
        }
        for (int k = 0; k < N; ++k) frame[k] = samples[(writeIndex + static_cast<uint64_t>(k)) % N];
        for (int n = 0; n < N; ++n) {
            frame[n] = frame[n] * weights[n];
            if (N == 6) frame[n] = static_cast<double>(static_cast<float>(frame[n]));
        }
        for (int k = 0; k < N; ++k) {
            double s = 0;
            for (int n = 0; n + k < N; ++n) s += frame[n] * frame[n + k];
            r[k] = s;
        }
        for (int k = 0; k < N; ++k) r[k] *= 1.0 / N;
        err[0] = r[0];
        for (int m = 1; m < N; ++m) {
            double acc = 0;
            for (int i = 1; i <= m - 1; ++i) acc += a[m - 1][i] * r[m - i];
            const double k = (r[m] - acc) / (err[m - 1] + DBL_MIN);
            a[m][m] = k;
            for (int i = 1; i <= m - 1; ++i) a[m][i] = a[m - 1][i] - k * a[m - 1][m - i];
            err[m] = (1 - k * k) * err[m - 1];
        }
        int best = 0;
        for (int m = 1; m < N; ++m)
            if (err[m] < err[best]) best = m;
        double sum = 0;
        for (int i = 1; i <= best; ++i)
            sum += a[best][i] * samples[(writeIndex + N - static_cast<uint64_t>(i)) % N];
        return std::min(1.5, std::max(-1.5, sum));
    }
};

struct LegacyLevels {
    std::vector<double> level;
    int bits = 0;
    int32_t shift = 0;
    explicit LegacyLevels(uint32_t bitRate = 320)
    {
        shift = static_cast<int32_t>(std::trunc(static_cast<float>(bitRate - 64u) * 0.015625f + 0.5f));
        const double c = static_cast<double>(int64_t{1} << shift);
        double v = 0;
        do {
            level.push_back(v);
            v = v < c ? v + 1 : v + v / c;
        } while (v <= 65536);
        while ((size_t{1} << bits) < level.size()) ++bits;
    }
};

// ---------------------------------------------------------------- planes

// The three planes of one stream at 38.4 kHz, from the symbols of each
// block and the states of the reset packets.
class Planes {
public:
    // version 0 legacy, 1 and 2 double, 3 float.
    void restart(int version, const uint8_t* reset, bool compact, bool vbr, int32_t noise, uint32_t bitRate)
    {
        version_ = version;
        const size_t h = (reset[4] & 0x04) ? 8 : 5;
        const size_t stateBytes = compact ? 12 : 16;
        const uint8_t* ch[2] = {reset + h, reset + h + stateBytes + 2};
        reservoir_ = 0;
        if (version == 0) {
            legacyRate_ = legacyRate(bitRate);
            legacyLevels_ = LegacyLevels(legacyRate_);
            for (int c = 0; c < 2; ++c) {
                for (int k = 0; k < 16; ++k)
                    legacy_[c].samples[k] = (static_cast<int32_t>(ch[c][k]) - 128) * 0.0078125;
                legacy_[c].writeIndex = 0;
                legacyStates_[c].energy = ch[c][stateBytes] * (1.0 / 255) * 0.05;
                const double s = ch[c][stateBytes + 1] * 8 * (1.0 / 255);
                legacyStates_[c].scale = s * s;
            }
            legacyThird_ = LegacyPlane<6>{};
            rate_ = legacyRate_;
        } else if (version == 3) {
            rate_ = floatRate(bitRate, compact);
            for (int c = 0; c < 2; ++c) {
                reloadHistory(floatRings_[c], ch[c]);
                reloadQuantState(floatStates_[c], ch[c] + stateBytes);
                configureFloat(floatQ_[c], rate_, vbr, noise, floatStates_[c]);
            }
            floatThirdRing_ = Ring<float>(32);
            floatThirdRing_.writeIndex = floatThirdRing_.count = 4;
            floatThirdRing_.middleStale = false;
        } else {
            rate_ = doubleRate(bitRate);
            for (int c = 0; c < 2; ++c) {
                reloadHistory(doubleRings_[c], ch[c]);
                reloadQuantState(doubleStates_[c], ch[c] + stateBytes);
                doubleStates_[c].table = tableForRate(rate_);
                doubleQ_[c].stepFloor = static_cast<double>(0.000030517578125);
            }
            doubleThirdRing_ = Ring<double>(64);
            doubleThirdRing_.writeIndex = doubleThirdRing_.count = 6;
        }
        vbr_ = vbr;
        synced_ = true;
    }
    bool synced() const { return synced_; }
    void lose() { synced_ = false; }
    uint32_t rate() const { return rate_; }

    // One block: n symbols per plane (third may be null: all zero). The
    // samples are appended to out[0..2].
    void decode(const int32_t* ch0, const int32_t* ch1, const int32_t* third, size_t n,
                std::vector<float>* out)
    {
        if (version_ == 0)
            decodeLegacy(ch0, ch1, third, n, out);
        else if (version_ == 3)
            decodeCurrent<float>(floatPredictors_, floatThird_, floatRings_, floatThirdRing_, floatStates_,
                                 floatThirdState_, floatQ_, ch0, ch1, third, n, out);
        else
            decodeCurrent<double>(doublePredictors_, doubleThird_, doubleRings_, doubleThirdRing_,
                                  doubleStates_, doubleThirdState_, doubleQ_, ch0, ch1, third, n, out);
    }

    // The rate control after a block: the packet's bytes without its reset
    // packet, the block's duration at the internal rate, its value count.
    void afterBlock(size_t packetBytes, size_t resetBytes, uint32_t blockLength, uint32_t vbrMaximum)
    {
        const int64_t used = 8 * static_cast<int64_t>(packetBytes - resetBytes);
        const int64_t durationUs = static_cast<int64_t>(blockLength) * 1000000 / 192000;
        const int64_t kbps = version_ == 3 && vbr_ ? vbrMaximum : rate_;
        const int64_t budget = kbps * durationUs / 1000;
        const uint64_t values = std::max<uint64_t>(lastValues_, 1);
        const float level = std::sqrt(lastEnergy_ / static_cast<float>(values));
        const int64_t cap = 10 * kbps;
        if (version_ == 0) {
            reservoir_ = std::max(reservoir_ + used - budget, -cap);
            const int64_t charged = std::max(used + std::max(reservoir_, -used), used / 2 + used / 4);
            for (auto& s : legacyStates_)
                legacyAdapt(static_cast<uint64_t>(std::max<int64_t>(charged, 0)),
                            static_cast<uint64_t>(budget), s, level);
            return;
        }
        int64_t charged;
        if (version_ == 1) {
            reservoir_ = std::min(budget - used + reservoir_, cap);
            charged = std::max(used - reservoir_, used / 2 + used / 4);
        } else {
            const int64_t r = std::min(budget - used + reservoir_, vbr_ ? int64_t{0} : cap);
            int64_t rest = r, a = 0;
            for (int64_t d : {32, 16, 8, 4, 2}) {
                const int64_t part = std::max(rest, -budget);
                a += part / d;
                rest -= part;
            }
            charged = r > 0 && budget < used ? std::max(used - a, budget) : (r < 0 ? used - a : used);
            reservoir_ = r;
        }
        const uint32_t divisor = static_cast<uint32_t>(values);
        for (int c = 0; c < 2; ++c) {
            if (version_ == 3)
                floatQ_[c].adapt(static_cast<int32_t>(charged), static_cast<int32_t>(budget), divisor,
                                 floatStates_[c], level);
            else
                doubleQ_[c].adapt(static_cast<int32_t>(charged), static_cast<int32_t>(budget), divisor,
                                  doubleStates_[c], level);
        }
    }

    int escapeBits(int version, uint32_t bitRate, bool compact) const
    {
        if (version == 0) return LegacyLevels(legacyRate(bitRate)).bits;
        const uint32_t r = version == 3 ? floatRate(bitRate, compact) : doubleRate(bitRate);
        return static_cast<int>(tableForRate(r)) + 5;
    }

private:
    static void legacyAdapt(uint64_t used, uint64_t budget, QuantState<double>& s, float level)
    {
        const double ratio = static_cast<double>(used) / static_cast<double>(budget == 0 ? 1 : budget);
        if (used >= budget) {
            s.scale = 0.5 * (2 * (ratio - 1) + s.scale) + 0.5 * s.scale;
        } else if (level >= 0.0001f) {
            s.scale = 0.5 * (s.scale - (1 - ratio)) + 0.5 * s.scale;
            if (!(s.scale > 0)) s.scale = 0;
        }
    }

    template <typename T>
    void decodeCurrent(Predictor<T>* predictors, Predictor<T>& thirdPredictor, Ring<T>* rings,
                       Ring<T>& thirdRing, QuantState<T>* states, QuantState<T>& thirdState,
                       Dequantizer<T>* q, const int32_t* ch0, const int32_t* ch1, const int32_t* third,
                       size_t n, std::vector<float>* out)
    {
        const int32_t* symbols[2] = {ch0, ch1};
        std::vector<T> steps[2];
        float energy[2] = {0.0f, 0.0f};
        for (int c = 0; c < 2; ++c) {
            steps[c].resize(n);
            for (size_t i = 0; i < n; ++i) {
                const T p = predictors[c].predict(rings[c]);
                T step = q[c].stepOf(states[c]);
                const T r = q[c].value(symbols[c][i], step, states[c]);
                steps[c][i] = step;
                const T x = p + r;
                rings[c].push(x);
                energy[c] += x * x;
                out[c].push_back(static_cast<float>(x));
            }
        }
        thirdState.table = 0;
        for (size_t i = 0; i < n; ++i) {
            const T p = thirdPredictor.predict(thirdRing);
            T step = thirdStep(steps[0][i], steps[1][i]);
            const T r = q[0].value(third ? third[i] : 0, step, thirdState);
            thirdRing.push(p + r);
            out[2].push_back(static_cast<float>(p + r));
        }
        lastEnergy_ = energy[0] + energy[1];
        lastValues_ = 2 * n;
    }

    void decodeLegacy(const int32_t* ch0, const int32_t* ch1, const int32_t* third, size_t n,
                      std::vector<float>* out)
    {
        const int32_t* symbols[2] = {ch0, ch1};
        std::vector<double> steps[2];
        float energy = 0.0f;
        const double divisor = static_cast<double>(uint64_t{1}
                                                   << (static_cast<uint32_t>(legacyLevels_.shift) % 32));
        const int count = static_cast<int>(legacyLevels_.level.size());
        for (int c = 0; c < 2; ++c) {
            steps[c].resize(n);
            for (size_t i = 0; i < n; ++i) {
                const double p = legacy_[c].predict();
                QuantState<double>& s = legacyStates_[c];
                const double step = std::max(0.000030517578125, std::sqrt(s.energy) * s.scale / divisor);
                steps[c][i] = step;
                const int32_t symbol = symbols[c][i];
                const int index = std::min(symbol < 0 ? -symbol : symbol, count - 1);
                const double v = (symbol < 0 ? -legacyLevels_.level[static_cast<size_t>(index)]
                                             : legacyLevels_.level[static_cast<size_t>(index)]) *
                                 step;
                s.energy = 0.1 * (v * v) + 0.9 * s.energy;
                const double x = p + v;
                legacy_[c].push(x);
                energy = static_cast<float>(energy + x * x);
                out[c].push_back(static_cast<float>(x));
            }
        }
        for (size_t i = 0; i < n; ++i) {
            const double p = legacyThird_.predict();
            const double step = std::max(0.02, std::max(steps[1][i], steps[0][i]) * 0.7071135882831981);
            const int32_t symbol = third ? third[i] : 0;
            const int index = std::min(symbol < 0 ? -symbol : symbol, count - 1);
            const double v = (symbol < 0 ? -legacyLevels_.level[static_cast<size_t>(index)]
                                         : legacyLevels_.level[static_cast<size_t>(index)]) *
                             step;
            legacyThird_.push(p + v);
            out[2].push_back(static_cast<float>(p + v));
        }
        lastEnergy_ = energy;
        lastValues_ = 2 * n;
    }

    int version_ = -1;
    bool synced_ = false, vbr_ = false;
    uint32_t rate_ = 0, legacyRate_ = 320;
    int64_t reservoir_ = 0;
    float lastEnergy_ = 0.0f;
    uint64_t lastValues_ = 0;

    Predictor<float> floatPredictors_[2] = {Predictor<float>(320, 11), Predictor<float>(320, 11)};
    Predictor<float> floatThird_{32, 3};
    Ring<float> floatRings_[2] = {Ring<float>(320), Ring<float>(320)};
    Ring<float> floatThirdRing_{32};
    QuantState<float> floatStates_[2], floatThirdState_;
    Dequantizer<float> floatQ_[2];

    Predictor<double> doublePredictors_[2] = {Predictor<double>(128, 15), Predictor<double>(128, 15)};
    Predictor<double> doubleThird_{64, 5};
    Ring<double> doubleRings_[2] = {Ring<double>(128), Ring<double>(128)};
    Ring<double> doubleThirdRing_{64};
    QuantState<double> doubleStates_[2], doubleThirdState_;
    Dequantizer<double> doubleQ_[2];

    LegacyPlane<16> legacy_[2];
    LegacyPlane<6> legacyThird_;
    QuantState<double> legacyStates_[2];
    LegacyLevels legacyLevels_;
};

}  // namespace velorin::receiver
