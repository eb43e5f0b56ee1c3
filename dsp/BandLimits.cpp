#include "dsp/BandLimits.h"

namespace velorin {

namespace {

// Truncation toward zero; values beyond the int32 range (an unset sample rate
// gives infinite bin positions) saturate instead of being undefined.
int32_t truncateBin(float x)
{
    if (!(x == x)) return 0;
    if (x >= 1.0e9f) return 1000000000;
    if (x <= -1.0e9f) return -1000000000;
    return static_cast<int32_t>(x);
}

}  // namespace

float highPassRatio(int32_t overlapLength)
{
    const float r = 102.4f / static_cast<float>(overlapLength);
    return r < 0.5f ? r : 0.5f;
}

HighPassTaper highPassTaper(const BandLimits& limits, float binsPerHz, int32_t overlapLength, int32_t maxBin)
{
    const float x = limits.highPassHz * binsPerHz;
    int32_t k = truncateBin(x);
    float g = static_cast<float>(k) + 1.0f - x;  // share of bin k above the edge
    if (limits.highPassExact) {
        k -= limits.highPassBinOffset;
    } else {
        if (g > 0.7f) g = 0.7f;
        if (g < 0.25f) {
            k += 1;
            g = g < 0.1875f ? 0.75f : 4.0f * g;
        }
    }
    if (k > maxBin) k = maxBin;
    return {k, g, highPassRatio(overlapLength)};
}

HighPassTaper highPassTaperCentred(const BandLimits& limits, float binsPerHz, int32_t overlapLength,
                                   int32_t maxBin)
{
    const float r = highPassRatio(overlapLength);
    const float x = limits.highPassHz * binsPerHz;
    int32_t k = 0;
    float g = 1.0f;
    if (x >= 0.5f) {
        const float xc = x - 0.5f;
        k = truncateBin(xc);
        g = (xc - static_cast<float>(k)) * (r - 1.0f);
        g = g > -0.1f ? 1.0f : g + 1.1f;
    }
    if (k > maxBin) k = maxBin;
    return {k, g, r};
}

LowPassRamp lowPassRamp(const BandLimits& limits, float binsPerHz, float sampleRate, int32_t fftSize)
{
    const float f = limits.lowPassHz * binsPerHz;
    float rampStart;
    if (limits.lowPassRampStartHz >= 0.0f) {
        rampStart = limits.lowPassRampStartHz * binsPerHz;
    } else {
        const int32_t tenN = 10 * fftSize;
        // Whole multiples of 2,048.
        // NOLINTNEXTLINE(bugprone-integer-division)
        const float m = tenN <= 4095 ? 2.0f : static_cast<float>(tenN / 2048);
        rampStart = f - (44100.0f / sampleRate) * m;
    }
    int32_t s = truncateBin(rampStart);
    int32_t e = truncateBin(f);
    float step;
    if (limits.lowPassBrickWall) {
        s = e;
        step = 100000.0f;
    } else {
        step = static_cast<float>(1.0 / ((static_cast<double>(e) - static_cast<double>(s)) + 0.00001));
    }
    LowPassRamp ramp{0, 0, 1.0f, step, false, 1.0f};
    if (s <= 0) {
        ramp.reachesDc = true;
        ramp.meanScale = 1.0f - static_cast<float>(-s) * step;
        if (s < 0) ramp.gain = 1.0f + static_cast<float>(s) * step;
        s = 0;
    }
    const int32_t half = fftSize / 2;
    if (e < 0) e = 0;
    if (e > half) e = half;
    ramp.start = s;
    ramp.end = e;
    return ramp;
}

}  // namespace velorin
