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
    // The state in locals (the samples could otherwise reach it), the band
    // filter's rings as the values 1 to 4 samples ago.
    float last = lastOutput;
    float high = highEnvelope;
    float band = bandEnvelope;
    double highIn = highPassInput;
    double highOut = highPassOutput;
    auto ago = [this](const double* ring, int k) { return ring[(ringIndex + 4 - k) & 3]; };
    double in1 = ago(bandInput, 1), in2 = ago(bandInput, 2), in3 = ago(bandInput, 3), in4 = ago(bandInput, 4);
    double out1 = ago(bandOutput, 1), out2 = ago(bandOutput, 2), out3 = ago(bandOutput, 3),
           out4 = ago(bandOutput, 4);
    for (uint64_t n = 0; n < count; ++n) {
        const float x = samples[n];
        const float ratio = (1.0f / std::max(band, 0.001f)) * high;
        float g = 1.0f;
        if (!(ratio < 0.55f)) {
            const float y = ratio * 1.8181817531585693f;
            const float yp = (2.0f * y + 18.0f) / (11.0f * y + 9.0f);
            g = (2.0f - yp) * yp;
        }
        const float out = last + (x - last) * g;

        const double q = 0.034835352545500305 * static_cast<double>(x);
        const double r = q - 2.0 * in2 + in4 + 3.3547207868 * out1 - 4.2731170649 * out2 +
                         2.465807258 * out3 - 0.548193795 * out4;
        in4 = in3;
        in3 = in2;
        in2 = in1;
        in1 = q;
        out4 = out3;
        out3 = out2;
        out2 = out1;
        out1 = r;

        const double p = 0.6079896496231161 * static_cast<double>(x);
        const double o = 0.2159792992 * highOut + p - highIn;
        highIn = p;
        highOut = o;

        high = std::min(1.0f, std::fabs(static_cast<float>(o)) * b + high * a);
        band = std::min(1.0f, std::fabs(static_cast<float>(r)) * b + band * a);
        last = out;
        samples[n] = out;
    }
    // Slot ringIndex + k (mod 4) holds the values of 4 - k samples ago.
    ringIndex = static_cast<int32_t>((static_cast<uint64_t>(ringIndex) + count) & 3);
    const double ins[4] = {in1, in2, in3, in4};
    const double outs[4] = {out1, out2, out3, out4};
    for (int k = 1; k <= 4; ++k) {
        bandInput[(ringIndex + 4 - k) & 3] = ins[k - 1];
        bandOutput[(ringIndex + 4 - k) & 3] = outs[k - 1];
    }
    lastOutput = last;
    highEnvelope = high;
    bandEnvelope = band;
    highPassInput = highIn;
    highPassOutput = highOut;
}

}  // namespace velorin
