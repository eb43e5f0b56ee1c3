// Settings block of the main AGC (the Agc module and its separate bass and
// high stage). The AGC owns an emphasis record of its own and shares its
// target, ratio, drive, tolerance and side-chain weighting with the pre-AGC
// engine through the engine record of band 1 of the AGC's single-band
// container; both pointers are set when the settings record is built. The
// member initialisers are the factory values.
#pragma once

#include <cstdint>

#include "dsp/EmphasisSettings.h"
#include "dsp/SettingsRead.h"

namespace velorin {

struct AgcEngineSubSettings;

struct alignas(64) AgcSettings {
    uint8_t separateBass = 0;                // bass lift on (the separate stage runs)
    uint8_t separateHigh = 0;                // high lift on
    int32_t bandCount = 2;                   // 1: one band, 2: two bands, 3 or more: three bands
    EmphasisSettings* emphasis = nullptr;    // the side-chain filter's record, owned by the settings record
    AgcEngineSubSettings* engine = nullptr;  // shared: target (threshold), ratio, drive (levelScale), window

    float releaseRate = 2.0959999e-06f;       // limiters 1 to 3 and 5 to 7
    float releaseRateBand3 = 2.0959999e-06f;  // limiter 4
    float attackRate = 0.00026822f;
    float attackRateBand3 = 0.00026822f;
    uint8_t bs412Prepare = 1;  // "Prepare for BS412 if BS412 limiter enabled"
    float ceilingScale = 1.3f;
    float ceilingScaleUpper = 1.3f;  // divided by the band ratio for bands 2 and 3
    float gateLevel = 512.0f;        // below it the limiters slow their release
    float band2Ratio = 0.65f;
    float band3Ratio = 0.33f;
    float handoverScale = 3.0f;
    float channelLink = 0.3f;
    float ratioBoost = 0.5f;  // above 0: full-band analysis first
    float releaseGrowth = 0.0f;
    uint8_t stereoLink = 1;
    float slowThreshold = 1.75f;
    float slowRange = 0.75f;
    uint8_t gateFollowsBlockFactor = 1;
    float startupInputLevel = 0.0f;
    float sideChainPeakStrength = 0.15f;
    uint8_t releaseToTarget = 1;
    int32_t frameLength = 16384;  // "AGC block size": 512, 1024, 2048 or 16384 (follow latency)
    uint8_t matrix = 0;
    float reduceStereo = 0.5f;
    float channelMix = 0.0f;
    uint8_t channelMixMax = 0;
    uint8_t reciprocalKnee = 0;  // "Ratio: dB style"

    // The separate bass and high stage.
    uint8_t separateDiff = 0;
    float bassFrequency = 50.0f;
    float bassSteepness = 12.0f;
    float highFrequency = 4000.0f;
    float highSteepness = 6.0f;
    float bassOffset = 0.32f;
    float highOffset = 1.5f;
    float bassMaxGain = 2.0f;
    float highMaxGain = 4.0f;
    float bassRise = 10.0f;
    float highRise = 10.0f;

    // Factory values; the two pointers stay.
    void setDefaults()
    {
        AgcSettings defaults{};
        defaults.emphasis = emphasis;
        defaults.engine = engine;
        *this = defaults;
    }
};

// The floats of a block read: not finite, they take their factory values;
// all are held in the ranges of their controls (widened to 0 where the
// module gives 0 a meaning of its own), the values without a control in
// ranges that keep the limiters' gains positive: a gain state the limiters
// pull to 0 (a ceiling of 0 or below, a negative speed or gate) would stay
// there, as their release aims at twice the state.
inline constexpr RangedField<AgcSettings> kAgcFloatRows[] = {
    {&AgcSettings::releaseRate, 0.0f, 1.0f},
    {&AgcSettings::releaseRateBand3, 0.0f, 1.0f},
    {&AgcSettings::attackRate, 0.0f, 1.0f},
    {&AgcSettings::attackRateBand3, 0.0f, 1.0f},
    {&AgcSettings::ceilingScale, 0.01f, 100.0f},
    {&AgcSettings::ceilingScaleUpper, 0.01f, 100.0f},
    {&AgcSettings::gateLevel, 0.0f, 87100.0f},
    {&AgcSettings::band2Ratio, 0.01f, 1.0f},
    {&AgcSettings::band3Ratio, 0.01f, 1.0f},
    {&AgcSettings::handoverScale, 0.01f, 10.0f},
    {&AgcSettings::channelLink, 0.0f, 1.0f},
    {&AgcSettings::ratioBoost, 0.0f, 5.0f},
    {&AgcSettings::releaseGrowth, 0.0f, 10.0f},
    {&AgcSettings::slowThreshold, 0.0f, 5.0f},
    {&AgcSettings::slowRange, 0.0f, 3.0f},
    {&AgcSettings::startupInputLevel, 0.0f, 1.0f},
    {&AgcSettings::sideChainPeakStrength, 0.0f, 0.4f},
    {&AgcSettings::reduceStereo, 0.0f, 1.0f},
    {&AgcSettings::channelMix, 0.0f, 1.0f},
    {&AgcSettings::bassFrequency, 0.0f, 200.0f},
    {&AgcSettings::bassSteepness, 0.0f, 24.0f},
    {&AgcSettings::highFrequency, 0.0f, 20000.0f},
    {&AgcSettings::highSteepness, 0.0f, 24.0f},
    {&AgcSettings::bassOffset, 0.0f, 1.0f},
    {&AgcSettings::highOffset, 0.0f, 3.0f},
    {&AgcSettings::bassMaxGain, 1.0f, 8.0f},
    {&AgcSettings::highMaxGain, 1.0f, 8.0f},
    {&AgcSettings::bassRise, 0.0f, 100.0f},
    {&AgcSettings::highRise, 0.0f, 100.0f},
};

// The values of the shared engine record, held in the ranges of their
// controls: target, ratio, drive, tolerance and gates.
struct AgcSharedRange {
    float low;
    float high;
    float fallback;
};
inline constexpr AgcSharedRange kAgcTargetRange = {5336.0f, 170756.0f, 8192.0f};
inline constexpr AgcSharedRange kAgcRatioRange = {1.0f, 1000.0f, 1000.0f};
inline constexpr AgcSharedRange kAgcDriveRange = {1.0f, 32.0f, 1.0f};
inline constexpr AgcSharedRange kAgcToleranceRange = {0.0f, 12.0f, 0.0f};
// The gate levels of the AGC's bands (linear, full scale 32768): slowdown and freeze.
inline constexpr AgcSharedRange kAgcGateRange = {0.0f, 32768.0f, 512.0f};
inline constexpr AgcSharedRange kAgcGateFreezeRange = {0.0f, 32768.0f, 0.0f};

inline float readShared(float value, const AgcSharedRange& r)
{
    return clampTo(finiteOr(value, r.fallback), r.low, r.high);
}

}  // namespace velorin
