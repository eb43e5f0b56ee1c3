#include "dsp/TruePeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace velorin {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKaiserBeta = 7.0;
constexpr float kLookAheadSeconds = 0.0015f;
constexpr float kReleaseSeconds = 0.08f;

double besselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k) {
        const double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

}  // namespace

TruePeakLimiter::TruePeakLimiter()
{
    // Phase p interpolates at p / kPhases of the interval: a Kaiser-windowed
    // sinc over the 2 * kHalfTaps samples around it, its sum held at 1.
    constexpr int32_t taps = 2 * kHalfTaps;
    for (int32_t p = 0; p < kPhases; ++p) {
        const double t = static_cast<double>(p) / kPhases;
        double sum = 0.0;
        double h[taps];
        for (int32_t j = 0; j < taps; ++j) {
            const double u = t - static_cast<double>(j - kHalfTaps + 1);
            const double sinc = u == 0.0 ? 1.0 : std::sin(kPi * u) / (kPi * u);
            const double r = u / (kHalfTaps + 1);
            const double w = besselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) /
                             besselI0(kKaiserBeta);
            h[j] = sinc * w;
            sum += h[j];
        }
        for (int32_t j = 0; j < taps; ++j) coefficients_[p][j] = static_cast<float>(h[j] / sum);
    }
    setSampleRate(44100.0f);
}

void TruePeakLimiter::setSampleRate(float rate)
{
    if (!(rate > 0.0f) || rate == rate_) return;
    rate_ = rate;
    lookAhead_ = lookAheadFor(rate);
    releaseFactor_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * rate)));
    dcPole_ = static_cast<float>(std::exp(-2.0 * kPi * dcCornerHz_ / rate));
    dcInput_[0] = dcInput_[1] = 0.0f;
    dcOutput_[0] = dcOutput_[1] = 0.0;
    reset();
}

int32_t TruePeakLimiter::lookAheadFor(float rate)
{
    if (!(rate > 0.0f)) rate = 44100.0f;
    return std::clamp(static_cast<int32_t>(std::lround(kLookAheadSeconds * std::min(rate, 1e6f))), 8,
                      kMaxLookAhead);
}

void TruePeakLimiter::reset()
{
    std::memset(history_, 0, sizeof history_);
    std::memset(delay_, 0, sizeof delay_);
    std::fill(std::begin(average_), std::end(average_), 1.0f);
    averageSum_ = static_cast<double>(lookAhead_);
    head_ = 0;
    size_ = 0;
    frame_ = 0;
    averagePos_ = 0;
    previousPeak_ = 0.0f;
    release_ = 1.0f;
    lowestGain_ = 1.0f;
}

float TruePeakLimiter::takeLowestGain()
{
    const float g = lowestGain_;
    lowestGain_ = 1.0f;
    return g;
}

// The highest magnitude on the interval that starts kHalfTaps frames before
// the newest: its first sample and the kPhases - 1 points after it.
float TruePeakLimiter::intervalPeak(int32_t channel, int32_t newest) const
{
    constexpr int32_t taps = 2 * kHalfTaps;
    const float* x = history_[channel];
    float window[taps];
    const int32_t first = newest - taps + 1;
    for (int32_t j = 0; j < taps; ++j) window[j] = x[(first + j) & (kHistory - 1)];
    float peak = std::fabs(window[kHalfTaps - 1]);
    for (int32_t p = 1; p < kPhases; ++p) {
        const float* h = coefficients_[p];
        float v = 0.0f;
        for (int32_t j = 0; j < taps; ++j) v += h[j] * window[j];
        peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

void TruePeakLimiter::setDcCorner(float hz)
{
    if (!(hz > 0.0f) || hz == dcCornerHz_) return;
    dcCornerHz_ = hz;
    dcPole_ = static_cast<float>(std::exp(-2.0 * kPi * dcCornerHz_ / rate_));
}

void TruePeakLimiter::removeDc(float* frames, int32_t count, int32_t channels) noexcept
{
    const int32_t used = std::clamp(channels, 1, 2);
    const double pole = dcPole_;
    for (int32_t c = 0; c < used; ++c) {
        float input = dcInput_[c];
        double output = dcOutput_[c];
        for (int32_t i = 0; i < count; ++i) {
            const float x = frames[2 * i + c];
            output = static_cast<double>(x) - input + pole * output;
            input = x;
            frames[2 * i + c] = static_cast<float>(output);
        }
        dcInput_[c] = input;
        dcOutput_[c] = std::isfinite(output) ? output : 0.0;
    }
}

void TruePeakLimiter::process(float* frames, int32_t count, int32_t channels, float ceilingDb) noexcept
{
    const int32_t used = std::clamp(channels, 1, 2);
    if (ceilingDb != ceilingDb_) {
        ceilingDb_ = ceilingDb;
        ceiling_ = kFullScale * std::pow(10.0f, (std::min(ceilingDb, 0.0f) - kMarginDb) / 20.0f);
    }
    const int32_t lookAhead = lookAhead_;
    const double inverseLength = 1.0 / lookAhead;
    for (int32_t i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        const int32_t at = static_cast<int32_t>(frame_ & (kHistory - 1));
        const int32_t delayAt = static_cast<int32_t>(frame_ & (kDelay - 1));
        float peak = 0.0f;
        for (int32_t c = 0; c < used; ++c) {
            float x = frame[c];
            if (!std::isfinite(x)) x = 0.0f;
            history_[c][at] = x;
            delay_[c][delayAt] = x;
            peak = std::max(peak, intervalPeak(c, at));
        }
        // Sample k = frame_ - kHalfTaps: the intervals on both sides of it.
        const float around = std::max(peak, previousPeak_);
        previousPeak_ = peak;
        const float required = around > ceiling_ ? ceiling_ / around : 1.0f;

        // Running minimum of the last lookAhead required gains.
        while (size_ > 0) {
            const int32_t back = (head_ + size_ - 1) % kMaxLookAhead;
            if (minimumValues_[back] < required) break;
            --size_;
        }
        const int32_t slot = (head_ + size_) % kMaxLookAhead;
        minimumValues_[slot] = required;
        minimumIndex_[slot] = frame_;
        ++size_;
        while (minimumIndex_[head_] <= frame_ - lookAhead) {
            head_ = (head_ + 1) % kMaxLookAhead;
            --size_;
        }
        const float minimum = minimumValues_[head_];

        // The release lowers at once and recovers exponentially.
        release_ = std::min(minimum, release_ + (1.0f - release_) * releaseFactor_);
        averageSum_ += static_cast<double>(release_) - average_[averagePos_];
        average_[averagePos_] = release_;
        averagePos_ = averagePos_ + 1 == lookAhead ? 0 : averagePos_ + 1;
        const float gain = std::min(1.0f, static_cast<float>(averageSum_ * inverseLength));
        lowestGain_ = std::min(lowestGain_, gain);

        // The gain belongs to the sample lookAhead - 1 before k.
        const int32_t out = static_cast<int32_t>((frame_ - kHalfTaps - lookAhead + 1) & (kDelay - 1));
        for (int32_t c = 0; c < used; ++c) frame[c] = gain * delay_[c][out];
        ++frame_;
    }
}

}  // namespace velorin
