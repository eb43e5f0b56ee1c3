// The quantizer of the current encoders, in double and single precision: the
// eight level tables through which residuals become signed level indices and
// back, the two floors that rate selection sets (stepFloor: the smallest
// step; multiplierFloor: the smallest quality scale of the float flavour),
// and the operations of quantisation, reconstruction and rate control.
// Every rounding here is part of the stream format.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "codec/FastExp2.h"
#include "codec/QuantizerLevels.h"

namespace velorin {

class CorvexContext;

class CodecReports;

// One coded signal's quantiser state: smoothed squared reconstruction, the
// quality scale, the level table in use (and a level count of the legacy
// format).
template <typename T>
struct QuantizerState {
    T energy = 0;
    T scale = 0;
    uint64_t table = 0;
    int32_t legacyLevelCount = 0;
};

// Where the two flavours differ.
template <typename T>
struct QuantizerTraits;
template <>
struct QuantizerTraits<double> {
    static constexpr double newWeight = 0.1, oldWeight = 0.9;
    static long roundToIndex(double v) { return std::lround(v); }
    static double lowerLevel(double level) { return static_cast<double>(static_cast<float>(level)); }
    static constexpr double jointDivisor = static_cast<double>(1.4142f);
};
template <>
struct QuantizerTraits<float> {
    static constexpr float newWeight = 0.03f, oldWeight = 0.97f;
    static long roundToIndex(float v) { return std::lroundf(v); }
    static float lowerLevel(float level) { return level; }
    static constexpr float jointDivisor = 1.4142f;
};

// |q| for a rounded quotient. A NaN, an infinity or a quotient beyond
// long's range rounds to LONG_MIN, whose negation overflows; it is taken as
// the processor's negation gives it (LONG_MIN itself), so such a residual
// keeps the index it has always had, without undefined behaviour.
inline long roundedMagnitude(long q)
{
    return q < 0 ? static_cast<long>(0UL - static_cast<unsigned long>(q)) : q;
}

// The level table for a rate (kbit/s).
inline uint64_t levelTableForRate(uint32_t rate)
{
    if (rate < 200) return 0;
    if (rate < 264) return 1;
    if (rate < 328) return 2;
    if (rate < 424) return 3;
    if (rate < 528) return 4;
    if (rate < 616) return 5;
    if (rate <= 711) return 6;
    return 7;
}

// The third plane's step from the two channels' effective steps.
template <typename T>
inline T jointStep(T step0, T step1)
{
    const T step = std::max(step0, step1) / QuantizerTraits<T>::jointDivisor;
    return step > T(0.02) ? step : T(0.02);
}

// The value two channel scales are aligned to at a reset packet.
template <typename T>
inline T alignedScale(T s0, T s1)
{
    return std::min(std::max(s0, s1), T(2) * std::min(s0, s1));
}

// Logs "Incorrect quality scale factors: ..." at level critical.
void checkQualityScaleFactors(CodecReports* reports, double s0, double s1, double aligned);

template <typename T, bool Plus = true>
struct alignas(64) Quantizer {
    static constexpr T kInitialStepFloor = static_cast<T>(0.000030517578125);  // 2^-15
    static constexpr T kInitialMultiplierFloor = static_cast<T>(100000);

    explicit Quantizer(CorvexContext* codecContext)
    {
        context = codecContext;
        stepFloor = kInitialStepFloor;
        multiplierFloor = kInitialMultiplierFloor;
        fillQuantizerLevels(tables);
        for (int t = 0; t < kLevelTableCount; ++t) {
            const int32_t start = tables[t].start;
            for (int32_t i = 0; i < start; ++i) tables[t].levels[i] = static_cast<T>(i);
        }
    }

    using Traits = QuantizerTraits<T>;

    // Reconstruction of a symbol; above the linear part the step becomes the
    // effective step (the distance to the next lower level times the step).
    T dequantize(int symbol, T& step, QuantizerState<T>& state) const
    {
        const LevelTable<T>& table = tables[state.table];
        const int m = symbol < 0 ? -symbol : symbol;
        T value;
        if (m <= table.start) {
            value = static_cast<T>(symbol) * step;
        } else {
            const T level = table.levels[m];
            value = (symbol < 0 ? -level : level) * step;
            step = (level - Traits::lowerLevel(table.levels[m - 1])) * step;
        }
        state.energy = Traits::newWeight * (value * value) + Traits::oldWeight * state.energy;
        return value;
    }

    int quantizeWithStep(T& residual, T& step, QuantizerState<T>& state) const
    {
        const LevelTable<T>& table = tables[state.table];
        const long q = Traits::roundToIndex(residual / step);
        const long magnitude = roundedMagnitude(q);
        const T m = static_cast<T>(magnitude);
        const int32_t n = table.count;
        const int32_t e = table.start;
        int32_t index;
        if (m >= table.levels[n - 1]) {
            index = n - 1;
        } else if (magnitude <= e) {
            index = static_cast<int32_t>(magnitude);
        } else {
            int32_t lo = n - 1, hi = e;
            while (lo - hi > 1) {
                const int32_t mid = hi + (lo - hi) / 2;
                if (table.levels[mid] >= m)
                    lo = mid;
                else
                    hi = mid;
            }
            index = (table.levels[lo] - m > m - table.levels[hi]) ? hi : lo;
        }
        const int symbol = q < 0 ? -index : index;
        residual = dequantize(symbol, step, state);
        return symbol;
    }

    int quantize(T& residual, T& stepOut, QuantizerState<T>& state) const
    {
        stepOut = std::max(state.scale * std::sqrt(state.energy), stepFloor);
        return quantizeWithStep(residual, stepOut, state);
    }

    // Reset packet: the table for the rate (double flavour: and the step
    // floor).
    void selectTable(uint32_t rate, QuantizerState<T>& state)
    {
        state.table = levelTableForRate(rate);
        stepFloor = kInitialStepFloor;
    }

    // Reset packet, float flavour: the table, the scale floor for the rate
    // (the scale raised to it) and the step floor.
    void configure(uint32_t rate, bool variableBitRate, int32_t noiseThreshold,
                   QuantizerState<T>& state) requires std::is_same_v<T, float>
    {
        state.table = levelTableForRate(rate);
        const float r = static_cast<float>(rate);
        const float d = fastExp2(r * 1000.0f / 38400.0f * 0.5f - 0.35f);
        float floor = (1.0f + std::max(0.0f, (r - 320.0f) * 0.2f / 480.0f) +
                       std::max(0.0f, (r - 576.0f) * 0.25f / 224.0f) +
                       std::max(0.0f, (r - 688.0f) * 0.3f / 112.0f)) *
                      (4.0f / d);
        if (rate < 320) {
            const float cubic = r * r * r * -3.25849e-6f;
            const double square = static_cast<double>(r * r) * 0.00291719;
            const float linear = r * 0.872836f;
            float g = static_cast<float>((static_cast<double>(cubic) + square - static_cast<double>(linear) +
                                          90.35299682617188 - 1.016270637512207) /
                                             100.0 +
                                         1.0);
            if (variableBitRate) g += std::max(0.0f, r - 77.0f) * 0.065f / 211.0f;
            floor = floor * g;
        }
        multiplierFloor = floor;
        state.scale = std::max(state.scale, floor);
        stepFloor = variableBitRate ? kInitialStepFloor * static_cast<float>(noiseThreshold)
                                    : kInitialStepFloor;
    }

    int tableBits(const QuantizerState<T>& state) const { return tables[state.table].bits; }

    // Per-block rate control of one channel from the bits spent against the
    // budget; level is the block's RMS reconstruction level.
    void adaptScale(int32_t spent, int32_t budget, uint32_t divisor, QuantizerState<T>& state,
                    float level) const
    {
        T f = std::max(T(0.75), fastExp2(static_cast<T>(spent - budget) / static_cast<T>(divisor)));
        f = f + std::max(T(0), f - T(6));
        const T floor = std::is_same_v<T, float> ? multiplierFloor : stepFloor;
        if (f > T(1) || level >= 0.0001f ||
            std::max(std::sqrt(state.energy) * state.scale, stepFloor) > stepFloor)
            state.scale = std::max(f * state.scale, floor);
    }

    // Reset packet: energy and scale as two bytes, continued from the bytes.
    void snapshotState(QuantizerState<T>& state, uint8_t* bytes) const
    {
        auto toByte = [](T v) -> uint8_t {
            const T x = v * T(255);
            if (!(x > T(0))) return 0;
            return x >= T(255) ? uint8_t{255} : static_cast<uint8_t>(static_cast<int32_t>(x));
        };
        bytes[0] = toByte(std::sqrt(state.energy));
        bytes[1] = toByte(std::sqrt(T(0.5) * state.scale));
        const T e = static_cast<T>(bytes[0]) / T(255);
        const T s = static_cast<T>(bytes[1]) / T(255);
        state.energy = e * e;
        state.scale = T(2) * (s * s);
    }

    CorvexContext* context;
    T multiplierFloor;
    LevelTable<T> tables[kLevelTableCount];
    T stepFloor;
};

}  // namespace velorin
