// Settings blocks of the bass group: bass boost, Immersive Bass, the legacy
// bass boost, the bass clipper, the bass exciter and the bass AGC. Each
// module adds the fields that only it reads.
#pragma once

#include <cstdint>

struct alignas(64) BassBoostSettings {
    uint8_t enabled = 0;
};

struct alignas(64) ImmersiveBassSettings {
    uint8_t enabled = 0;
    int32_t placement = 0;
};

struct alignas(64) LegacyBassBoostSettings {
    uint8_t enabled = 0;
};

struct alignas(64) BassClipperSettings {
    uint8_t enabled = 0;
};

struct alignas(64) BassExciterSettings {
    uint8_t enabled = 0;
};

struct alignas(64) BassAgcSettings {
    uint8_t enabled = 0;
};
