// A Blackman-windowed sinc low-pass for the tests' own demodulators of the
// multiplex: the taps (unity gain at DC) and the filtered value at one
// sample, centred on it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace velorin {

inline std::vector<double> sincLowPass(double cutoffHz, int taps, double rate)
{
    std::vector<double> h(static_cast<size_t>(taps));
    double sum = 0.0;
    for (int k = 0; k < taps; ++k) {
        const double x = k - (taps - 1) / 2.0;
        const double fc = cutoffHz / rate;
        const double s = x == 0.0 ? 2.0 * fc : std::sin(2.0 * M_PI * fc * x) / (M_PI * x);
        const double w = 0.42 - 0.5 * std::cos(2.0 * M_PI * k / (taps - 1)) +
                         0.08 * std::cos(4.0 * M_PI * k / (taps - 1));
        h[static_cast<size_t>(k)] = s * w;
        sum += s * w;
    }
    for (double& v : h) v /= sum;
    return h;
}

inline double filteredAt(const std::vector<double>& x, const std::vector<double>& h, int64_t t)
{
    const int64_t half = static_cast<int64_t>(h.size() / 2);
    double sum = 0.0;
    for (size_t k = 0; k < h.size(); ++k) {
        const int64_t i = t - half + static_cast<int64_t>(k);
        if (i >= 0 && i < static_cast<int64_t>(x.size())) sum += h[k] * x[static_cast<size_t>(i)];
    }
    return sum;
}

}  // namespace velorin
