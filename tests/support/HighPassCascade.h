// The independent reference of the high-pass tests: a whole signal through
// one coefficient set's cascade of second-order sections in double
// precision, starting from silence.
#pragma once

#include <vector>

#include "modules/restoration/BandpassDesign.h"

namespace velorin {

inline std::vector<double> highPassCascade(const BandpassCoefficients& c, const std::vector<float>& x)
{
    std::vector<double> y(x.begin(), x.end());
    for (int s = 0; s < c.sections; ++s) {
        double w1 = 0.0, w2 = 0.0;
        for (double& v : y) {
            const double w = (s == 0 ? c.gain : 1.0) * v - (c.a2[s] * w2 + c.a1[s] * w1);
            v = w - 2.0 * w1 + w2;
            w2 = w1;
            w1 = w;
        }
    }
    return y;
}

}  // namespace velorin
