// Settings blocks of the bass group: bass boost, Immersive Bass, the legacy
// bass boost, the bass clipper, the bass exciter and the bass AGC. Each
// module adds the fields that only it reads.
#pragma once

#include <cstdint>

#include "dsp/SettingsRead.h"

namespace velorin {

struct alignas(64) BassBoostSettings {
    uint8_t enabled = 0;
    uint8_t relativeClipLevel = 0;  // the clip level is relative to the Old Multiband's levels
    uint8_t legacyDifference = 0;   // difference byte of the legacy Bass Boost
    float clipLevel = 1.0f;
    float amount = 0.0f;
    int32_t location = 0;           // 1: between, 2: after the multibands; other: not run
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

struct alignas(64) BassExciterSettings {
    uint8_t enabled = 0;
    float drive = 0.0f;
    float amount = 0.0f;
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
