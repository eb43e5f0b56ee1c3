// Settings block of one noise gate, and the level record from which the
// gate's working thresholds are derived.
#pragma once

#include <cstdint>

namespace velorin {

struct alignas(64) NoiseGateSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
    float bandThreshold[8];       // sample units; entries 1..7 derived from the levels
    float releaseSpeed[8];        // per-sample recovery rate
    float attackStrength[8];
    float clipPosition[8];        // 20 or more: no limit for that band
    float unusedA[24] = {};
    uint8_t customBandScales = 0;
    uint8_t scaleThresholds = 0;
    float thresholdOffset = 1.0f;
    float unusedB[3] = {};
    uint8_t bandLimiterEnabled = 1;
    uint8_t forceCleanup = 0;
    uint8_t lowpassEnabled = 0;
    float lowpassFrequency = 24000.0f;
    uint8_t unusedC = 0;
    float unusedD[3] = {};
    uint8_t unusedE = 1;
    uint8_t flatResponse = 1;
    uint8_t unusedF = 1;
    float unusedG = 0.3f;
    float unusedH[2] = {};
    float bandFrequency[7];       // bands 1..7
    float bandScale[8];
    float unusedI = 1.0f;
    int32_t unusedJ[2] = {};

    NoiseGateSettings() { setDefaults(); }

    void setDefaults()
    {
        enabled = difference = 0;
        for (int b = 0; b < 8; ++b) {
            bandThreshold[b] = 32.768f;
            releaseSpeed[b] = 0.00015f;
            attackStrength[b] = 0.2f;
            clipPosition[b] = 1.5f;
            bandScale[b] = 1.0f;
        }
        releaseSpeed[1] = 1.25e-05f;
        releaseSpeed[2] = 7.5e-05f;
        attackStrength[1] = 0.025f;
        attackStrength[2] = 0.1f;
        clipPosition[1] = 20.0f;
        customBandScales = scaleThresholds = 0;
        thresholdOffset = 1.0f;
        unusedB[0] = 1.0f;
        unusedB[1] = 1.0f;
        unusedB[2] = 0.0007f;
        bandLimiterEnabled = 1;
        forceCleanup = 0;
        lowpassEnabled = 0;
        lowpassFrequency = 24000.0f;
        unusedC = 0;
        unusedD[0] = 1.0f;
        unusedD[1] = 3.0f;
        unusedD[2] = 1.0f;
        unusedE = 1;
        flatResponse = 1;
        unusedF = 1;
        unusedG = 0.3f;
        static const float kFrequencies[7] = { 175.0f, 350.0f, 700.0f, 1400.0f, 2750.0f, 5500.0f, 11000.0f };
        for (int b = 0; b < 7; ++b)
            bandFrequency[b] = kFrequencies[b];
        unusedI = 1.0f;
        unusedJ[0] = 4;
        unusedJ[1] = 7;
    }
};

// The levels behind a gate's thresholds: a scale and seven band levels.
struct alignas(64) NoiseGateLevels {
    float scale = 1.0f;
    float level[7] = { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };

    void setDefaults()
    {
        scale = 1.0f;
        for (float& l : level)
            l = 1.0f;
    }

    // Working thresholds of bands 1..7: max(0.1, level x scale x k), in
    // single precision; k is 40.96 for the repair and third gates, 409.6 for
    // the highs gate.
    void applyTo(NoiseGateSettings& gate, float k) const
    {
        for (int b = 0; b < 7; ++b) {
            float t = level[b] * scale * k;
            gate.bandThreshold[b + 1] = t > 0.1f ? t : 0.1f;
        }
    }
};

}  // namespace velorin
