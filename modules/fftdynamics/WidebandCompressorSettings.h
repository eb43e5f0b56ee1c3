// Settings block of the old wideband compressor.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) WidebandCompressorSettings {
    uint8_t enabled = 0;     // SiEnab
    uint8_t difference = 0;  // SiDiff
    float minimumGain = 0.0f;
    float maximumVolume = 1.5f;      // SiMaxVol
    int32_t threshold = 32767;       // sample units
    float upSpeed = 0.004095f;       // SiUpSp
    float downSpeed = 0.000539601f;  // SiDownSp
    float limiterAmount = 0.0f;      // SiCoLi

    void setDefaults() { *this = WidebandCompressorSettings(); }
};

inline constexpr FieldRow<WidebandCompressorSettings> kWidebandCompressorFloatRows[] = {
    finiteRow<&WidebandCompressorSettings::minimumGain>(nullptr),
    finiteRow<&WidebandCompressorSettings::maximumVolume>(nullptr),
    finiteRow<&WidebandCompressorSettings::upSpeed>(nullptr),
    finiteRow<&WidebandCompressorSettings::downSpeed>(nullptr),
    finiteRow<&WidebandCompressorSettings::limiterAmount>(nullptr),
};

}  // namespace velorin
