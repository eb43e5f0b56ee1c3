// Phase rotator as far as the display history needs it: the module built on
// the phase-rotation settings block with its FFT order. The rotation itself
// (phase table, processing) belongs to the phase and bass modules.
#pragma once

#include <cstdint>

#include "dsp/DspModule.h"

namespace velorin {

// Phase-rotation settings block of the processor settings.
struct PhaseRotatorSettings {
    uint8_t enabled = 0;
    float startFrequency = 700.0f;   // Hz
    float startSpeed = 1400.0f;
    float rotations = 4.0f;
    float smoothness = 0.98f;        // fraction 0..1
};

class PhaseRotator : public DspModule {
public:
    // Keeps the settings, clears sample rate and overlap shift, order 12, reset.
    explicit PhaseRotator(const PhaseRotatorSettings* settings);
    ~PhaseRotator() override = default;

    // Order n with size 2^n, 2^n - 1, 2^(n-1) and 2^(n-1) - 1.
    void setOrder(int32_t order);

    const PhaseRotatorSettings* settings = nullptr;
};

}  // namespace velorin
