// Band-limit record of an FftProcessor: a low-pass with a linear ramp below
// its edge and an optional high-pass with a geometric taper below its edge,
// both applied as real gains per FFT bin. The owners write the fields right
// before a filter call.
#pragma once

#include <cstdint>

namespace velorin {

struct BandLimits {
    float lowPassHz = 20000.0f;  // low-pass edge
    // The second and third low-pass edges, which the chain takes instead of
    // the first when its stage controls ask for them (not read by the
    // filters): the FM and the AM transmitter's low-pass.
    float secondLowPassHz = 16400.0f;
    uint8_t secondLowPassOn = 1;
    float thirdLowPassHz = 4500.0f;
    uint8_t thirdLowPassOn = 1;
    float lowPassRampStartHz = -1.0f;  // start of the low-pass ramp; negative = automatic
    bool lowPassBrickWall = false;     // no ramp: everything from the edge up is cleared
    float highPassHz = 30.0f;          // high-pass edge
    bool highPassOn = false;
    bool highPassExact = false;  // raw edge gain, edge moved down by highPassBinOffset bins
    uint8_t highPassBinOffset = 1;
    bool highPassCentred = true;  // half-bin centred edge rule of the sub-block filter
};

// High-pass taper: bin `bin` gets `gain`, bin - 1 gain * ratio, bin - 2
// gain * ratio^2 and so on down to bin 0. No high-pass when bin < 0.
struct HighPassTaper {
    int32_t bin;
    float gain;
    float ratio;
};

// Low-pass ramp: bins start .. end-1 get gain, gain - step, gain - 2 step,
// ...; bins from end up are cleared. meanScale is the gain of the DC bin when
// the ramp reaches down to it (1 otherwise); the streaming filter applies it
// to the channel means it removed before the transform.
struct LowPassRamp {
    int32_t start;
    int32_t end;
    float gain;
    float step;
    bool reachesDc;
    float meanScale;
};

// The taper ratio min(102.4 / overlapLength, 0.5).
float highPassRatio(int32_t overlapLength);

// The high-pass edge rule (exact or rounded) at binsPerHz = N / sampleRate;
// the edge bin is limited to maxBin.
HighPassTaper highPassTaper(const BandLimits& limits, float binsPerHz, int32_t overlapLength, int32_t maxBin);

// The half-bin centred edge rule of the sub-block filter; the edge bin is
// limited to maxBin.
HighPassTaper highPassTaperCentred(const BandLimits& limits, float binsPerHz, int32_t overlapLength,
                                   int32_t maxBin);

// The low-pass ramp of an fftSize-point transform; end is limited to 0 ..
// fftSize / 2 and start is raised to 0.
LowPassRamp lowPassRamp(const BandLimits& limits, float binsPerHz, float sampleRate, int32_t fftSize);

}  // namespace velorin
