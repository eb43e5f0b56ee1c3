#include "dsp/TruePeakLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace velorin {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The peak of the band-limited signal at 8 points per sample: a plain DFT
// of the whole signal, zero-padded to 8 times the length in frequency.
double bandLimitedPeak(const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> spectrum(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < n; ++i)
            sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * kPi * k * i / n);
        spectrum[k] = sum;
    }
    double peak = 0.0;
    for (size_t j = 0; j < 8 * n; ++j) {
        const double t = static_cast<double>(j) / 8.0;
        double v = spectrum[0].real();
        for (size_t k = 1; k <= n / 2; ++k) {
            const double w = (2 * k == n) ? 1.0 : 2.0;
            v += w * (spectrum[k] * std::polar(1.0, 2.0 * kPi * k * t / n)).real();
        }
        peak = std::max(peak, std::fabs(v / n));
    }
    return peak;
}

std::vector<float> run(TruePeakLimiter& limiter, const std::vector<float>& mono, float ceilingDb)
{
    std::vector<float> frames(2 * mono.size());
    for (size_t i = 0; i < mono.size(); ++i) frames[2 * i] = frames[2 * i + 1] = mono[i];
    limiter.process(frames.data(), static_cast<int32_t>(mono.size()), 2, ceilingDb);
    std::vector<float> out(mono.size());
    for (size_t i = 0; i < mono.size(); ++i) out[i] = frames[2 * i];
    return out;
}

TEST(TruePeakLimiter, ProgrammeUnderTheCeilingPassesDelayedByItsLatency)
{
    auto limiter = std::make_unique<TruePeakLimiter>();
    limiter->setSampleRate(48000.0f);
    const int32_t d = limiter->latency();
    EXPECT_EQ(d, TruePeakLimiter::latencyFor(48000.0f));
    std::vector<float> x(4000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 10000.0f * static_cast<float>(std::sin(0.05 * i) * std::sin(0.001 * i));
    const std::vector<float> y = run(*limiter, x, -1.0f);
    for (size_t i = 0; i + d < x.size(); ++i) ASSERT_EQ(y[i + d], x[i]) << i;
    for (int32_t i = 0; i < d; ++i) ASSERT_EQ(y[i], 0.0f);
}

// Signals whose peaks fall between the samples: the output's band-limited
// peak stays at the ceiling (within 0.1 dB), where the input's is up to
// 3 dB above full scale.
TEST(TruePeakLimiter, HoldsTheBandLimitedPeakOfInterSampleOvers)
{
    struct Case {
        const char* name;
        double frequency;  // cycles per sample
        double phase;
        double amplitude;  // of full scale
    };
    const Case cases[] = {
        {"quarter rate at 45 degrees", 0.25, kPi / 4, std::sqrt(2.0)},
        {"near half rate", 0.45, 0.3, 1.0},
        {"low tone 6 dB over", 0.01, 0.0, 2.0},
    };
    for (const Case& c : cases) {
        auto limiter = std::make_unique<TruePeakLimiter>();
        limiter->setSampleRate(44100.0f);
        const size_t n = 1024;
        std::vector<float> x(n);
        // Whole cycles in n samples (the reference's DFT is periodic).
        const double f = std::round(c.frequency * n) / n;
        for (size_t i = 0; i < n; ++i)
            x[i] = static_cast<float>(c.amplitude * 32768.0 * std::sin(2 * kPi * f * i + c.phase));
        // Three rounds: the limiter's state settles in the first.
        std::vector<float> three;
        for (int r = 0; r < 3; ++r) three.insert(three.end(), x.begin(), x.end());
        const std::vector<float> y = run(*limiter, three, -1.0f);
        const std::vector<float> last(y.end() - static_cast<ptrdiff_t>(n), y.end());
        const double peakDb = 20.0 * std::log10(bandLimitedPeak(last) / 32768.0);
        EXPECT_LE(peakDb, -1.0 + 0.1) << c.name;
        EXPECT_GE(peakDb, -1.0 - 0.5) << c.name << ": limited far under the ceiling";
    }
}

TEST(TruePeakLimiter, DcBlockerTakesTheOffsetAway)
{
    auto limiter = std::make_unique<TruePeakLimiter>();
    limiter->setSampleRate(44100.0f);
    std::vector<float> frames(2 * 44100);
    for (size_t i = 0; i < 44100; ++i) {
        frames[2 * i] = 300.0f + 1000.0f * static_cast<float>(std::sin(0.1 * i));
        frames[2 * i + 1] = -300.0f;
    }
    limiter->removeDc(frames.data(), 44100, 2);
    double mean[2] = {0, 0};
    for (size_t i = 22050; i < 44100; ++i) {
        mean[0] += frames[2 * i];
        mean[1] += frames[2 * i + 1];
    }
    EXPECT_LT(std::fabs(mean[0] / 22050), 1.0);
    EXPECT_LT(std::fabs(mean[1] / 22050), 1.0);
}

}  // namespace
}  // namespace velorin
