#include "codec/HfSmoother.h"

#include <algorithm>
#include <cmath>

namespace velorin {

namespace {

template <typename T>
void repair(T& value)
{
    if (std::isnan(value) || value <= T(-4e27) || value >= T(4e27))
        value = 0;
    else if (value < T(-3.9e27))
        value = T(-3.9e27);
}

}  // namespace

bool HfSmoother::prepare(const BlockSpec&)
{
    return true;
}

void HfSmoother::reset()
{
    *this = HfSmoother();
}

void HfSmoother::process(const BlockContext& context) noexcept
{
    if (!context.block) return;
    const int32_t n = context.length > 0 ? context.length : context.info ? context.info->frameLength : 0;
    if (n > 0) process(context.block, static_cast<uint64_t>(n));
}

void HfSmoother::checkState()
{
    repair(lastOutput);
    repair(highEnvelope);
    repair(bandEnvelope);
    repair(highPassInput);
    repair(highPassOutput);
    for (int i = 0; i < 4; ++i) {
        repair(bandInput[i]);
        repair(bandOutput[i]);
    }
    if (ringIndex < 0 || ringIndex > 3) ringIndex = 0;
}

void HfSmoother::process(float* samples, uint64_t count) noexcept
{
    checkState();
    const float a = 0.99f;
    const float b = 1.0f - 0.99f;
    for (uint64_t n = 0; n < count; ++n) {
        const float x = samples[n];
        const float ratio = (1.0f / std::max(bandEnvelope, 0.001f)) * highEnvelope;
        float g = 1.0f;
        if (!(ratio < 0.55f)) {
            const float y = ratio * 1.8181817531585693f;
            const float yp = (2.0f * y + 18.0f) / (11.0f * y + 9.0f);
            g = (2.0f - yp) * yp;
        }
        const float out = lastOutput + (x - lastOutput) * g;

        // Slot ringIndex + k (mod 4) holds the values of 4 - k samples ago.
        auto ago = [this](const double* ring, int k) { return ring[(ringIndex + 4 - k) & 3]; };
        const double q = 0.034835352545500305 * static_cast<double>(x);
        const double r = q - 2.0 * ago(bandInput, 2) + ago(bandInput, 4) + 3.3547207868 * ago(bandOutput, 1) -
                         4.2731170649 * ago(bandOutput, 2) + 2.465807258 * ago(bandOutput, 3) -
                         0.548193795 * ago(bandOutput, 4);
        bandInput[ringIndex] = q;
        bandOutput[ringIndex] = r;
        ringIndex = (ringIndex + 1) & 3;

        const double p = 0.6079896496231161 * static_cast<double>(x);
        const double o = 0.2159792992 * highPassOutput + p - highPassInput;
        highPassInput = p;
        highPassOutput = o;

        highEnvelope = std::min(1.0f, std::fabs(static_cast<float>(o)) * b + highEnvelope * a);
        bandEnvelope = std::min(1.0f, std::fabs(static_cast<float>(r)) * b + bandEnvelope * a);
        lastOutput = out;
        samples[n] = out;
    }
}

}  // namespace velorin
