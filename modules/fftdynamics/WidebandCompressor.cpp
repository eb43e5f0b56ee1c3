#include "modules/fftdynamics/WidebandCompressor.h"

#include <algorithm>
#include <cmath>

#include "dsp/OverlapEstimate.h"

namespace velorin {

namespace {

constexpr float kStateBound = 4e27f;

}  // namespace

WidebandCompressor::WidebandCompressor(const WidebandCompressorSettings* settingsIn) : settings(settingsIn)
{
    gain = 1.0f;
    WidebandCompressor::reset();
}

WidebandCompressor::~WidebandCompressor() = default;

void WidebandCompressor::reset()
{
    DspModule::reset();
    ramp = 1.0f;
    committedGain = 1.0f;
    committedRamp = 0.0f;
}

void WidebandCompressor::process(const BlockContext& context) noexcept
{
    if (!context.info || !context.block) return;
    processPairs(*context.info, context.block, context.length);
}

void WidebandCompressor::processPairs(const AnalysisTableSpec& block, float* pairs, int32_t count)
{
    if (!settings) return;
    count = std::min(count, kTailPairs);
    const WidebandCompressorSettings s = readSettings(*settings, kWidebandCompressorFloatRows);
    const OverlapEstimate estimate = OverlapEstimate::of(block);
    const bool framed = estimate.valid();
    // A committed state that ran away (settings far out of range) restarts.
    if (!(std::fabs(committedGain) < kStateBound) || !(std::fabs(committedRamp) < kStateBound)) {
        committedGain = 1.0f;
        committedRamp = 0.0f;
    }
    gain = committedGain;
    ramp = committedRamp;
    accumulationLength = block.overlap;

    const float threshold = static_cast<float>(s.threshold);
    const float offset = s.limiterAmount * threshold;
    const float makeUp = std::sqrt(1.0f + s.limiterAmount);
    const float up = s.upSpeed;
    const float top = s.maximumVolume;
    const int32_t commit = count - block.overlap;
    float g = gain;
    float h = ramp;
    for (int32_t i = 0; i < count; ++i) {
        for (int c = 0; c < 2; ++c) {
            float& x = pairs[2 * i + c];
            const float u = x;
            const float d = framed ? estimate.at(i, u, tail + c, 2) : u;
            const float e = std::fabs(d) + offset;
            if (e * g > threshold) {
                g = g * (1.0f - s.downSpeed) + s.downSpeed * threshold / e;
                if (g < s.minimumGain)
                    g = s.minimumGain;
                else
                    h = 0.0f;
            }
            h = std::min(h + 2.0f * up, 1.0f);
            const float rho = h * up;
            g = (1.0f - rho) * g + rho * top;
            x = g * makeUp * u;
        }
        if (i == commit) {
            committedGain = g;
            committedRamp = h;
        }
    }
    gain = g;
    ramp = h;
}

}  // namespace velorin
