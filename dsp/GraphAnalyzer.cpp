#include "dsp/GraphAnalyzer.h"

#include <cmath>

namespace velorin {

namespace {

constexpr float kPi = 3.1415927f;

}  // namespace

GraphAnalyzer::GraphAnalyzer()
{
    setOverlapShift(0);
    setFftOrderKeepingSizes(-1);
}

void GraphAnalyzer::setFftOrder(int32_t order)
{
    if (order == fftOrder()) return;
    if (order < 1 || order > kMaxWindowOrder) return;
    DspModule::setFftOrder(order);
    recomputeDerivedSizes(stream_);
    const int32_t c = overlapLength();
    const float step = 0.5f / static_cast<float>(c);
    for (int32_t k = 0; k < c; ++k) {
        const float f = static_cast<float>(k) * step;
        const double v = 0.3635819 - 0.4891775 * static_cast<double>(std::cos(2.0f * kPi * f)) +
                         0.1365995 * static_cast<double>(std::cos(4.0f * kPi * f)) -
                         0.0106411 * static_cast<double>(std::cos(6.0f * kPi * f));
        window_[k] = static_cast<float>(v);
    }
}

}  // namespace velorin
