// Settings block of one noise gate, and the level record from which the
// gate's working thresholds are derived.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) NoiseGateSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
    // Sample units; entries 1..7 are derived from the gate's levels.
    float bandThreshold[8] = {32.768f, 32.768f, 32.768f, 32.768f, 32.768f, 32.768f, 32.768f, 32.768f};
    // Per-sample recovery rate.
    float releaseSpeed[8] = {0.00015f, 1.25e-05f, 7.5e-05f, 0.00015f, 0.00015f, 0.00015f, 0.00015f, 0.00015f};
    float attackStrength[8] = {0.2f, 0.025f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
    // 20 or more: no limit for that band.
    float clipPosition[8] = {1.5f, 20.0f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f};
    uint8_t customBandScales = 0;
    uint8_t scaleThresholds = 0;
    float thresholdOffset = 1.0f;
    uint8_t bandLimiterEnabled = 1;
    uint8_t forceCleanup = 0;
    uint8_t lowpassEnabled = 0;
    float lowpassFrequency = 24000.0f;
    uint8_t flatResponse = 1;
    float bandFrequency[7] = {175.0f, 350.0f, 700.0f, 1400.0f, 2750.0f, 5500.0f, 11000.0f};  // bands 1..7
    float bandScale[8] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

    void setDefaults() { *this = NoiseGateSettings(); }
};

// The fields the gate reads. Fields without a key are written by no control
// (the thresholds come from the level records).
inline constexpr FieldRow<NoiseGateSettings> kNoiseGateFields[] = {
    switchRow<&NoiseGateSettings::enabled>("NoisEnab"),
    switchRow<&NoiseGateSettings::difference>("NoisDiff"),
    fieldRow<&NoiseGateSettings::bandThreshold>(nullptr, 0.0, 1.0e7),
    fieldRow<&NoiseGateSettings::releaseSpeed>(nullptr, 0.0, 1.0),
    fieldRow<&NoiseGateSettings::attackStrength>(nullptr, 0.0, 1.0),
    fieldRow<&NoiseGateSettings::clipPosition>(nullptr, 0.0, 1000.0),
    switchRow<&NoiseGateSettings::customBandScales>(nullptr),
    switchRow<&NoiseGateSettings::scaleThresholds>(nullptr),
    fieldRow<&NoiseGateSettings::thresholdOffset>(nullptr, 0.0, 1000.0),
    switchRow<&NoiseGateSettings::bandLimiterEnabled>(nullptr),
    switchRow<&NoiseGateSettings::forceCleanup>(nullptr),
    switchRow<&NoiseGateSettings::lowpassEnabled>(nullptr),
    fieldRow<&NoiseGateSettings::lowpassFrequency>(nullptr, 0.0, 1.0e6),
    switchRow<&NoiseGateSettings::flatResponse>(nullptr),
    fieldRow<&NoiseGateSettings::bandFrequency>(nullptr, 0.0, 1.0e6),
    fieldRow<&NoiseGateSettings::bandScale>(nullptr, 0.0, 1000.0),
};
template <>
inline constexpr std::span<const FieldRow<NoiseGateSettings>> kFieldRows<NoiseGateSettings> =
    kNoiseGateFields;

// The levels behind a gate's thresholds: a scale and seven band levels.
struct alignas(64) NoiseGateLevels {
    float scale = 1.0f;
    float level[7] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

    void setDefaults() { *this = NoiseGateLevels(); }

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
