// Settings blocks of the bass group: bass boost, Immersive Bass, the legacy
// bass boost, the bass clipper, the bass exciter and the bass AGC. Each
// module adds the fields that only it reads.
#pragma once

#include <cstdint>

#include "dsp/SettingsRead.h"

namespace velorin {

// The Zazo Zido block. `amount` is the strength, `location` the place in
// the chain, `relativeClipLevel` and `legacyDifference` the clip-level and
// difference switches; the chain reads them under these names.
struct alignas(64) BassBoostSettings {
    uint8_t enabled = 0;                 // "BbEnable"
    uint8_t relativeClipLevel = 1;       // "BbClpRel": the clip level is relative to the detected peak level
    uint8_t legacyDifference = 0;        // "BbDiff": output only the added bass
    float clipLevel = 1.5f;              // "BbClp": the chain's ceiling, relative
    float amount = 1.0f;                 // "BbStren": mix amount of the processed bass
    int32_t location = 1;                // "BbBefM": 1 between, 2 after the multibands; other: not run
    float drive = 0.5f;                  // "BbDrive": below 0.01 acts as 0.01
    float boostFullHz = 0.0f;            // "BbFrq1": start of the bass band's ramp
    float boostEndHz = 120.0f;           // "BbFrq2": the bass band's low-pass
    float harmonicsFullHz = 120.0f;      // "BbHFrq1": start of the harmonics band's ramp
    float harmonicsEndHz = 250.0f;       // "BbHFrq2": the harmonics band's low-pass
    uint8_t preserveLouderPeaks = 1;     // "BbPreLou": hard clip before the soft clip
    float strengthScale = 1.0f;          // the "QBB" quick setting, multiplies the strength
};

inline constexpr RangedField<BassBoostSettings> kBassBoostFloatRows[] = {
    {&BassBoostSettings::amount, -100.0f, 100.0f},
    {&BassBoostSettings::drive, -1.0e6f, 1.0e6f},
    {&BassBoostSettings::boostFullHz, -1.0f, 100000.0f},
    {&BassBoostSettings::boostEndHz, 0.0f, 100000.0f},
    {&BassBoostSettings::harmonicsFullHz, 0.0f, 100000.0f},
    {&BassBoostSettings::harmonicsEndHz, 0.0f, 100000.0f},
    {&BassBoostSettings::strengthScale, -100.0f, 100.0f},
};

struct alignas(64) ImmersiveBassSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
    int32_t placement = 0;
};

struct alignas(64) LegacyBassBoostSettings {
    uint8_t enabled = 0;
};

struct alignas(64) BassClipperSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
    int32_t location = 0;  // 1: before the final clipper (LP ETC), 0: late (LP2 ETC)
};

// The bass protection block. `drive` is the clip level in percent of full
// scale and `amount` the deep bass boost; the gain budget reads them under
// these names.
struct alignas(64) BassExciterSettings {
    uint8_t enabled = 0;     // "Bass protection"
    uint8_t twoSteps = 0;    // lower first-stage frequencies and a second stage
    float drive = 140.0f;    // clip level, percent of full scale
    float amount = 0.0f;     // deep bass boost; above 0 the lowest bass is lifted through a sine law
};

inline constexpr RangedField<BassExciterSettings> kBassExciterFloatRows[] = {
    {&BassExciterSettings::drive, 0.0f, 1.0e6f},
    {&BassExciterSettings::amount, -1.0e6f, 100.0f},
};

struct alignas(64) BassAgcSettings {
    uint8_t enabled = 0;
    float targetOutputLevel = 1.2f;   // bass ceiling relative to the AGC target
    float upSpeed = 5.0304e-05f;      // the limiter's release speed
    float downSpeed = 0.00214576f;    // its attack speed
    float ceilingScale = 1.0f;        // "remove remaining peaks above"
};

inline constexpr FloatField<BassAgcSettings> kBassAgcFloatRows[] = {
    &BassAgcSettings::targetOutputLevel, &BassAgcSettings::upSpeed, &BassAgcSettings::downSpeed,
    &BassAgcSettings::ceilingScale,
};

}  // namespace velorin
