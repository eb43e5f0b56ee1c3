#include "codec/LegacyEncoder.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "codec/CodecReports.h"

namespace velorin {

namespace {

int32_t rateShift(uint32_t bitRate)
{
    const uint32_t above = bitRate - 64u;  // as an unsigned value
    return static_cast<int32_t>(std::trunc(static_cast<float>(above) * 0.015625f + 0.5f));
}

void logState(CodecReports* reports, const char* format, double energy, double scale)
{
    if (!reports) return;
    char text[512];
    if (std::snprintf(text, sizeof text, format, energy, scale) < 0) {
        std::fputs("Logging error\n", stderr);
        return;
    }
    reports->log(CodecLogLevel::Trace, text);
}

}  // namespace

template <int N>
HammingWindowFilter<N>::HammingWindowFilter()
{
    for (int n = 0; n < N; ++n) {
        const float theta = static_cast<float>(2.0 * M_PI * n / (N - 1));
        weights[n] = 25.0 / 46.0 - 21.0 / 46.0 * static_cast<double>(std::cos(theta));
    }
}

template <int N>
void HammingWindowFilter<N>::apply(double* samples) const
{
    for (int n = 0; n < N; ++n) {
        if constexpr (N == 6)
            samples[n] = static_cast<double>(static_cast<float>(samples[n] * weights[n]));
        else
            samples[n] = samples[n] * weights[n];
    }
}

template <int N>
void LegacyPredictor<N>::reset()
{
    *this = LegacyPredictor{};
}

template <int N>
void LegacyPredictor<N>::analyse(const LegacyHistory<N>& history)
{
    for (int k = 0; k < N; ++k) frame[k] = history.samples[(history.writeIndex + k) % N];
    window.apply(frame);
    for (int k = 0; k < N; ++k) {
        double sum = 0;
        for (int n = 0; n + k < N; ++n) sum += frame[n] * frame[n + k];
        autocorrelation[k] = sum;
    }
    for (int k = 0; k < N; ++k) autocorrelation[k] *= normalisation;
    const double* r = autocorrelation;
    error[0] = r[0];
    for (int m = 1; m < N; ++m) {
        double acc = 0;
        for (int i = 1; i <= m - 1; ++i) acc += coefficients[m - 1][i] * r[m - i];
        const double k = (r[m] - acc) / (error[m - 1] + DBL_MIN);
        coefficients[m][m] = k;
        for (int i = 1; i <= m - 1; ++i)
            coefficients[m][i] = coefficients[m - 1][i] - k * coefficients[m - 1][m - i];
        error[m] = (1 - k * k) * error[m - 1];
    }
}

template <int N>
Prediction<double> LegacyPredictor<N>::predict(LegacyHistory<N>& history)
{
    analyse(history);
    int best = 0;
    for (int m = 1; m < N; ++m)
        if (error[m] < error[best]) best = m;
    double sum = 0;
    for (int i = 1; i <= best; ++i) sum += coefficients[best][i] * history.recent(static_cast<uint64_t>(i));
    return {std::min(1.5, std::max(-1.5, sum)), sum};
}

template <int N>
void LegacyPredictor<N>::snapshotHistory(LegacyHistory<N>& history, uint8_t* bytes) const
{
    for (int k = 0; k < N; ++k) {
        double v = history.samples[(history.writeIndex + k) % N];
        v = std::isnan(v) ? 0.0 : std::clamp(v, -1.0, 1.0);
        bytes[k] = static_cast<uint8_t>(std::min(255, static_cast<int>(std::trunc(v * 128 + 128))));
    }
    for (int k = 0; k < N; ++k) history.samples[k] = (static_cast<int32_t>(bytes[k]) - 128) * 0.0078125;
    history.writeIndex = 0;
}

template <int N>
void LegacyPredictor<N>::clearHistory(LegacyHistory<N>& history) const
{
    for (int k = 0; k < N; ++k) history.samples[k] = 0;
    history.writeIndex = 0;
}

template struct HammingWindowFilter<16>;
template struct HammingWindowFilter<6>;
template class LegacyPredictor<16>;
template class LegacyPredictor<6>;

int LegacyQuantizer::buildLevels(uint32_t bitRate, QuantizerState<double>& state)
{
    const int32_t s = std::clamp(rateShift(bitRate), 0, 30);
    const double c = static_cast<double>(int64_t{1} << s);
    double v = 0;
    int i = 0;
    do {
        levels[i] = v;
        ++i;
        if (v < c)
            v = v + 1;
        else
            v = v + v / c;
    } while (v <= 65536 && i < 4096);
    state.legacyLevelCount = i;
    int bits = 0;
    while ((1 << bits) < i) ++bits;
    return bits;
}

int LegacyQuantizer::quantizeMagnitude(double& residual, double step, QuantizerState<double>& state) const
{
    const long q = std::lround(residual / step);
    const double m = static_cast<double>(roundedMagnitude(q));
    const int count = std::max(state.legacyLevelCount, 1);
    int index = count - 1;
    for (int i = 1; i <= count - 1; ++i)
        if (m <= levels[i]) {
            index = (m - levels[i - 1] < levels[i] - m) ? i - 1 : i;
            break;
        }
    const int symbol = q < 0 ? -index : index;
    const double reconstruction = (symbol < 0 ? -levels[index] : levels[index]) * step;
    state.energy = newWeight * (reconstruction * reconstruction) + oldWeight * state.energy;
    residual = reconstruction;
    return symbol;
}

int LegacyQuantizer::quantize(double& residual, double& stepOut, uint32_t bitRate,
                              QuantizerState<double>& state) const
{
    const int32_t shift = rateShift(bitRate);
    const double divisor = static_cast<double>(uint64_t{1} << (static_cast<uint32_t>(shift) % 32));
    const double step = std::max(minStep, std::sqrt(state.energy) * state.scale / divisor);
    stepOut = step;
    return quantizeMagnitude(residual, step, state);
}

int LegacyQuantizer::quantizeWithStep(double& residual, double step, QuantizerState<double>& state) const
{
    return quantizeMagnitude(residual, step, state);
}

void LegacyQuantizer::adaptScale(uint64_t used, uint64_t budget, QuantizerState<double>& state,
                                 float level) const
{
    const double ratio = static_cast<double>(used) / static_cast<double>(budget == 0 ? 1 : budget);
    if (used >= budget) {
        state.scale = 0.5 * (2 * (ratio - 1) + state.scale) + 0.5 * state.scale;
    } else if (level >= 0.0001f) {
        state.scale = 0.5 * (state.scale - (1 - ratio)) + 0.5 * state.scale;
        if (!(state.scale > 0)) state.scale = 0;
    }
}

void LegacyQuantizer::snapshotState(QuantizerState<double>& state, uint8_t* bytes) const
{
    auto toByte = [](double v) -> uint8_t {
        const double x = std::min(1.0, v) * 255;
        return x > 0 ? static_cast<uint8_t>(std::trunc(x)) : uint8_t{0};
    };
    bytes[0] = toByte(20 * state.energy);
    bytes[1] = toByte(std::sqrt(state.scale) * 0.125);
    logState(reports_, "1 rR %f, qS %f", state.energy, state.scale);
    state.energy = bytes[0] * (1.0 / 255) * 0.05;
    const double s = bytes[1] * 8 * (1.0 / 255);
    state.scale = s * s;
    logState(reports_, "2 rR %f, qS %f", state.energy, state.scale);
}

LegacyEncoder::LegacyEncoder(CodecReports* reports) : thirdQuantizer(reports)
{
    predictors[0].reset();
    predictors[1].reset();
    thirdPredictor.reset();
    quantizers[0] = std::make_shared<LegacyQuantizer>(reports);
    quantizers[1] = std::make_shared<LegacyQuantizer>(reports);
}

int LegacyEncoder::reset(uint32_t requestedRate, uint8_t state[2][16], uint8_t scale[2][2])
{
    for (int c = 0; c < 2; ++c) {
        predictors[c].snapshotHistory(histories[c], state[c]);
        quantizers[c]->snapshotState(states[c], scale[c]);
    }
    thirdPredictor.clearHistory(thirdHistory);
    bitRate = LegacyQuantizer::clampRate(requestedRate);
    int bits = quantizers[0]->buildLevels(bitRate, states[0]);
    bits = std::max(bits, quantizers[1]->buildLevels(bitRate, states[1]));
    bits = std::max(bits, thirdQuantizer.buildLevels(bitRate, states[2]));
    return bits;
}

bool LegacyEncoder::encodeBlock(const float* planes, int32_t* symbols, uint64_t count, float* energyOut,
                                uint64_t* valueCountOut)
{
    count = std::min(count, kMaxBlock);
    float energy = 0;
    for (int c = 0; c < 2; ++c) {
        const float* input = planes + 8192 * c;
        int32_t* output = symbols + 8192 * c;
        for (uint64_t n = 0; n < count; ++n) {
            const double p = predictors[c].predict(histories[c]).clamped;
            double residual = static_cast<double>(input[n]) - p;
            output[n] = quantizers[c]->quantize(residual, steps_[c][n], bitRate, states[c]);
            const double x = p + residual;
            histories[c].push(x);
            energy = static_cast<float>(energy + x * x);
        }
    }
    bool allZero = true;
    const float* third = planes + 2 * 8192;
    for (uint64_t n = 0; n < count; ++n) {
        const double p = thirdPredictor.predict(thirdHistory).clamped;
        const double step = std::max(0.02, std::max(steps_[1][n], steps_[0][n]) * 0.7071135882831981);
        double residual = static_cast<double>(third[n]) - p;
        const int32_t s = thirdQuantizer.quantizeWithStep(residual, step, states[2]);
        symbols[2 * 8192 + n] = s;
        allZero = allZero && s == 0;
        thirdHistory.push(p + residual);
    }
    *energyOut = energy;
    *valueCountOut = 2 * count;
    return allZero;
}

}  // namespace velorin
