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

// The module takes any finite value: the ranges are its controls' alone
// (the floor gain has no control).
inline constexpr FieldRow<WidebandCompressorSettings> kWidebandCompressorFloatRows[] = {
    finiteRow<&WidebandCompressorSettings::minimumGain>(nullptr),
    fieldRow<&WidebandCompressorSettings::maximumVolume>("SiMaxVol", 0, 10).kept(),
    fieldRow<&WidebandCompressorSettings::upSpeed>("SiUpSp", 0, 1).kept(),
    fieldRow<&WidebandCompressorSettings::downSpeed>("SiDownSp", 0, 1).kept(),
    fieldRow<&WidebandCompressorSettings::limiterAmount>("SiCoLi", 0, 1).kept(),
};
template <>
inline constexpr std::span<const FieldRow<WidebandCompressorSettings>>
    kFieldRows<WidebandCompressorSettings> = kWidebandCompressorFloatRows;
// Its two switches (the floats above are the module's float read).
inline constexpr FieldRow<WidebandCompressorSettings> kWidebandCompressorSwitchRows[] = {
    switchRow<&WidebandCompressorSettings::enabled>("SiEnab"),
    switchRow<&WidebandCompressorSettings::difference>("SiDiff"),
};

}  // namespace velorin
