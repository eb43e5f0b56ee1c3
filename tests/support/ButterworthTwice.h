// The independent reference filter of the program tests that measure a
// frequency region of the output: a second-order Butterworth low or high
// pass (bilinear transform), run twice over the whole signal from silence.
#pragma once

#include <cmath>
#include <vector>

namespace velorin {

inline std::vector<double> butterworthTwice(std::vector<double> y, double hz, double rate, bool high)
{
    const double k = std::tan(M_PI * hz / rate);
    const double norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
    const double b0 = high ? norm : k * k * norm;
    const double b1 = high ? -2.0 * b0 : 2.0 * b0;
    const double a1 = 2.0 * (k * k - 1.0) * norm;
    const double a2 = (1.0 - std::sqrt(2.0) * k + k * k) * norm;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y) {
            const double in = v;
            const double out = b0 * in + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

}  // namespace velorin
