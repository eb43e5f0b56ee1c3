#include "clipping/TonalCurve.h"

#include <algorithm>

namespace velorin {

void limitCurveByTonality(const float* magnitude, int32_t n, float fs, float sensitivity, float limitBase,
                          const float* curveValues, float* tonalRatio, float* curveGain)
{
    const int32_t half = n / 2;
    const float beta = static_cast<float>(n) / fs;
    const int32_t w = std::max(2, static_cast<int32_t>(250.0f * beta));
    const int32_t d = static_cast<int32_t>(250.0f * beta) > 14 ? 2 : w / 5;
    std::fill(tonalRatio, tonalRatio + half + 1, 0.0f);
    if (half - w - 1 >= w) {
        float narrow = 0.0f;
        float wide = 0.0f;
        for (int32_t j = w - d; j <= w + d; ++j) narrow += magnitude[j];
        for (int32_t j = 0; j <= 2 * w; ++j) wide += magnitude[j];
        for (int32_t k = w; k <= half - w - 1; ++k) {
            tonalRatio[k] = narrow / std::max(wide - narrow, 1.0f);
            narrow += magnitude[k + d + 1] - magnitude[k - d];
            wide += magnitude[k + w + 1] - magnitude[k - w];
        }
    }
    float peak = 0.0f;
    for (int32_t k = static_cast<int32_t>(300.0f * beta);
         k < static_cast<int32_t>(5000.0f * beta) && k <= half; ++k)
        peak = std::max(peak, tonalRatio[k]);
    peak = std::min(peak, 2.0f) * sensitivity;
    const float r = 0.0025f / beta;
    float cv = 1.0f;
    for (int32_t k = 0; k <= half; ++k) {
        cv = std::clamp(std::min(cv, limitBase - tonalRatio[k] * sensitivity), -1.0f, 1.0f);
        curveGain[k] = std::max(cv, 0.0f);
        cv = std::min(cv + r, 1.0f);
    }
    for (int32_t k = half; k >= 0; --k) {
        cv = std::clamp(std::min(cv, limitBase - tonalRatio[k] * peak), -1.0f, 1.0f);
        curveGain[k] = std::max(curveGain[k], cv) * curveValues[k] + 1.0f;
        cv = std::min(cv + r, 1.0f);
    }
}

}  // namespace velorin
