#include "dsp/MatchSpectrumFrames256.h"

#include <cmath>

#include "dsp/LayoutHelpers.h"
#include "framework/base/CpuFeatures.h"
#include "framework/base/FftSpecs.h"
#include "platform/FftKit.h"

namespace velorin {

namespace {

constexpr int32_t kFrame = 256;
constexpr int32_t kHop = 128;
constexpr int32_t kOrder = 8;
constexpr float kGuard = 1e-8f;

// The vector minimum's rule: the second operand wins unless the first is
// smaller, so a ratio that is not a number gives 1.
inline float minPreferSecond(float a, float b)
{
    return a < b ? a : b;
}

inline float magnitude(float re, float im)
{
    return std::sqrt(re * re + im * im);
}

// X = X * min(factor * |Y| / |X|, 1) over the 128 value pairs of a packed
// order-8 spectrum; a ratio that is not a number leaves the pair as it is.
void limitPairs(float* signal, const float* reference, float factor)
{
    for (int32_t k = 0; k < kFrame / 2; ++k) {
        float* x = signal + 2 * k;
        const float* y = reference + 2 * k;
        const float g = minPreferSecond(factor * magnitude(y[0], y[1]) / magnitude(x[0], x[1]), 1.0f);
        x[0] *= g;
        x[1] *= g;
    }
}

// X = X * min((|Y| + 1e-8) * factor / (|X| + 1e-8), 1) over `count` pairs.
void limitPairsGuarded(int32_t count, float* signal, const float* reference, float factor)
{
    for (int32_t k = 0; k < count; ++k) {
        float* x = signal + 2 * k;
        const float* y = reference + 2 * k;
        const float g =
            std::fmin((magnitude(y[0], y[1]) + kGuard) * factor / (magnitude(x[0], x[1]) + kGuard), 1.0f);
        x[0] *= g;
        x[1] *= g;
    }
}

}  // namespace

void matchSpectrumFrames256(float* work, int32_t count, const float* signal, const float* reference, float* output,
                            const float* windows, float factor, uint8_t* fftWork)
{
    const FkFftSpec32* spec = fftSpec(kOrder);
    float* x = work;
    float* y = work + kFrame;
    for (int32_t s = 0; s <= count - kFrame; s += kHop) {
        const bool first = s != 0;
        const bool last = s < count - kFrame;
        windowBlock256(x, signal + s, first, last, windows);
        windowBlock256(y, reference + s, first, last, windows);
        fkFftFwdRToPerm32(x, x, spec, fftWork);
        fkFftFwdRToPerm32(y, y, spec, fftWork);
        if (useSse)
            limitPairs(x, y, factor);
        else
            limitPairsGuarded(kFrame / 2, x, y, factor);
        // The packed Nyquist value on its own.
        const float nyquistGain =
            std::fmin((std::fabs(y[1]) + kGuard) * factor / (std::fabs(x[1]) + kGuard), 1.0f);
        x[1] *= nyquistGain;
        fkFftInvPermToR32(x, x, spec, fftWork);
        overlapAddBlock256(x, output + s, first, last, windows);
    }
}

}  // namespace velorin
