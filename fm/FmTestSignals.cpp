#include "fm/FmTestSignals.h"

#include <algorithm>
#include <cmath>

#include "dsp/SpectrumShaper.h"

namespace velorin {

namespace {

constexpr float kFullScale = 32767.0f;
constexpr float kNegativeFullScale = -32768.0f;
constexpr double kTwoPiTone = 6.2831854820251465;  // 2 pi as the tone's phase wraps
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
// The tone above half the rate: a constant at this phase.
constexpr double kHeldTonePhase = 0.7070000171661377;
constexpr float kHeldToneValue = 21283.994f;  // 32,767 x sin 0.707
constexpr float kSidebandLowHz = 23000.0f;
constexpr float kSidebandHighHz = 53000.0f;
constexpr float kSubcarrierHz = 38000.0f;

// Fixed sine frequencies of kinds 3 to 8.
constexpr float kFixedToneHz[6] = {400.0f, 5023.11f, 6360.78f, 8665.62f, 13587.0f, 31189.4f};

struct Sweep {
    float stepHz;  // K
    float lowHz;
    float highHz;
};
constexpr Sweep kSweeps[2] = {{512.0f, 30.0f, 60000.0f}, {64.0f, 10.0f, 80000.0f}};

constexpr float kSweepStartHz = 400.0f;

void advancePhase(float& phase, float cycles)
{
    phase += cycles;
    if (phase > 1.0f) phase -= 1.0f;
}

float sine(float phase)
{
    return kFullScale * std::sin(kTwoPi * phase);
}

}  // namespace

float calibrationToneHz(int32_t mode, int32_t index)
{
    if (index < 0 || index >= kCalibrationTones) return kOutOfTableToneHz;
    float f = kCalibrationToneHz[index];
    if (mode != 1 && f >= kSidebandLowHz && f <= kSidebandHighHz) f = std::fabs(kSubcarrierHz - f);
    return f;
}

int32_t squareHalfPeriod(float frequency, float rate)
{
    const float f = std::max(frequency, 0.01f);
    const float periods = std::floor(rate / f);
    const int64_t p = periods < 2.0e9f ? static_cast<int64_t>(periods) : INT32_MAX;
    return p >= 10002 ? 5000 : static_cast<int32_t>(p / 2);
}

float squareWaveValue(int32_t kind, float p, float frequency, float rate)
{
    const float u = frequency / rate;
    if (kind == 1 && u < 0.002f) {
        // A square with half-sine edges 0.05 cycle wide.
        if (p < 0.025f) return kFullScale * std::sin(20.0f * kPi * p);
        if (p <= 0.475f) return kFullScale;
        if (p < 0.525f) return kFullScale * std::sin(20.0f * kPi * (0.5f - p));
        if (p <= 0.975f) return kNegativeFullScale;
        return kFullScale * std::sin(20.0f * kPi * (p - 1.0f));
    }
    const float a = kTwoPi * p;
    const float s = std::sin(a);
    if (u < 5.6689343e-05f) return s >= 0.0f ? kFullScale : -kFullScale;
    const int32_t h = squareHalfPeriod(frequency, rate);
    const float t = std::clamp(2.0f * (1.0f - 0.1f * std::log2(static_cast<float>(std::max(h, 1)))), 0.025f,
                               1.0f);
    if (s < -t) return -kFullScale;
    if (s > t) return kFullScale;
    // Band-limited near the crossings: odd harmonics below H, tapered.
    const float d = 2.0f / static_cast<float>(h);
    const bool squared = h < 51;
    float g = 1.0f - d;
    float sum = s;
    for (int32_t j = 3; j < h; j += 2) {
        const float weight = squared ? g * g : g;
        sum += weight * std::sin(static_cast<float>(j) * a) / static_cast<float>(j);
        g -= d;
    }
    if (sum < -kPi / 4.0f) return -kFullScale;
    return kFullScale * std::min(sum * 4.0f / kPi, 1.0f);
}

float pulseValue(int32_t kind, float p, float a, float b)
{
    float q = std::max((p - 0.1f) * 1.1111112f, 0.0f);
    float r;
    float t;
    float g;
    if (kind == 9) {
        r = a + b > 0.0f ? a / (a + b) : 0.5f;
        t = r - 0.03333333f;
        g = a + b;
    } else {
        r = 0.5f;
        t = 0.46666667f;
        g = 2.0f * std::max(a, b);
    }
    if (q > r) q -= 1.0f;
    float y;
    if (q <= t) {
        if (q >= r - 0.9666667f) {
            y = g * kFullScale * q;
        } else {
            float v = ((r - 0.9666667f) - q) * 30.000002f;
            v = v * v;
            y = g * (kFullScale * (r - 1.0f) * v * std::cos(v * kPi / 2.0f) + kFullScale * q * (1.0f - v));
        }
    } else {
        float v = (q - r) * 30.000002f + 1.0f;
        v = v * v;
        y = g * (kFullScale * q * (1.0f - v) + kFullScale * r * v * std::cos(v * kPi / 2.0f));
    }
    return std::max(std::min(y * 1.0280299f, kFullScale * a), -kFullScale * b);
}

void writeCalibrationTone(SpectrumShaper& shaper, const TestSignalFrame& frame, float processingRate)
{
    const FmCalibrationSettings& s = shaper.settings();
    SpectrumShaper::TestSignalState& state = shaper.testSignal();
    const int32_t mode = s.calibrationMode;
    if (mode == 0) return;
    const int32_t n = frame.length;
    if (n <= 0 || !frame.window || !frame.channels[0]) {
        state.tonePhase = 0.0;
        return;
    }
    const int32_t h = n - frame.overlap;
    const float f = calibrationToneHz(mode, s.calibrationSubmode);
    const float toneRate = shaper.sampleRate() > 0.0f ? shaper.sampleRate() : frame.rate;
    const float level = (processingRate / frame.rate) * (1.0f - state.programmeShare) *
                        (1.0f - state.toneAttenuation);
    const float step = kTwoPi * f / toneRate;
    float* left = frame.channels[0];
    float* right = frame.channelCount >= 2 ? frame.channels[1] : nullptr;
    double saved = state.tonePhase;
    for (int32_t i = 0; i < n; ++i) {
        if (i == h) saved = state.tonePhase;
        if (mode == -1) {
            if (right) right[i] = 0.0f;
            continue;
        }
        float x;
        if (toneRate / 2.0f > f) {
            state.tonePhase += step;
            if (state.tonePhase > kTwoPiTone) state.tonePhase -= kTwoPiTone;
            x = static_cast<float>(32767.0 * std::sin(state.tonePhase));
        } else {
            state.tonePhase = kHeldTonePhase;
            x = kHeldToneValue;
        }
        const float y = frame.window[i] * level * x;
        left[i] = y;
        if (!right) continue;
        if (mode == 1)
            right[i] = y;
        else if (mode == 3)
            right[i] = -y;
        else if (mode == 2 || mode == 4 || mode == 5)
            right[i] = 0.0f;
    }
    // The next frame starts at this frame's hop (without an overlap, at its end).
    if (h < n) state.tonePhase = saved;
}

void writeTestSignal(SpectrumShaper& shaper, const TestSignalFrame& frame, float testFrequency)
{
    const int32_t n = frame.length;
    const int32_t h = n - frame.overlap;
    const int32_t kind = shaper.settings().testSignalKind;
    SpectrumShaper::TestSignalState& state = shaper.testSignal();
    const float delta = 1.0f / frame.rate;
    const float g = state.testGainOn ? 0.25f * state.testGain : 0.5f;
    float savedPhase = 0.0f;
    float savedFrequency = kSweepStartHz;
    float savedFactor = 1.0f;
    for (int32_t i = 0; i < n && frame.window; ++i) {
        if (i == h) {
            savedPhase = state.testPhase;
            savedFrequency = state.sweepFrequency;
            savedFactor = state.sweepFactor;
        }
        float x;
        if (kind >= 3 && kind <= 8) {
            advancePhase(state.testPhase, kFixedToneHz[kind - 3] * delta);
            x = sine(state.testPhase);
        } else if (kind == 11 || kind == 12) {
            const Sweep& sweep = kSweeps[kind - 11];
            const float f = state.sweepFrequency * state.sweepFactor +
                            (state.sweepFactor - 1.0f) * sweep.stepHz;
            state.sweepFrequency = f;
            if (f < sweep.lowHz || state.sweepFactor == 1.0f)
                state.sweepFactor = 1.0f + delta / 2.0f;
            else if (f > sweep.highHz)
                state.sweepFactor = 1.0f / (1.0f + delta / 2.0f);
            advancePhase(state.testPhase, f * delta);
            x = sine(state.testPhase);
        } else {
            const float f = testFrequency;
            advancePhase(state.testPhase, f * delta);
            if ((kind == 1 || kind == 2) && f * delta < 0.025f)
                x = squareWaveValue(kind, state.testPhase, f, frame.rate);
            else if (kind == 9 || kind == 10)
                x = pulseValue(kind, state.testPhase, state.pulseLevelA, state.pulseLevelB);
            else
                x = sine(state.testPhase);
        }
        const float y = g * frame.window[i] * x;
        for (int32_t c = 0; c < frame.channelCount && c < 2; ++c) frame.channels[c][i] = y;
    }
    // The state at the hop; without a hop in the frame, the start values.
    state.testPhase = savedPhase;
    state.sweepFrequency = savedFrequency;
    state.sweepFactor = savedFactor;
}

}  // namespace velorin
