// The phase rotation settings block: the start of the phase curve, its
// speed, the number of turns and the smoothing along the bins.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) PhaseRotatorSettings {
    uint8_t enabled = 0;            // PrEnable
    float startFrequency = 700.0f;  // PrFrq, Hz
    float startSpeed = 1400.0f;     // PrSpd
    float rotations = 4.0f;         // PrRot
    float smoothness = 0.98f;       // PrSmoot, fraction 0..1
};

inline constexpr FieldRow<PhaseRotatorSettings> kPhaseRotatorFields[] = {
    switchRow<&PhaseRotatorSettings::enabled>("PrEnable"),
    fieldRow<&PhaseRotatorSettings::startFrequency>("PrFrq", 0, 5000).heldIn(1.0, 100000.0),
    fieldRow<&PhaseRotatorSettings::startSpeed>("PrSpd", 0, 5000).heldIn(1.0, 1.0e6),
    fieldRow<&PhaseRotatorSettings::rotations>("PrRot", 0, 8).heldIn(-1000.0, 1000.0),
    fieldRow<&PhaseRotatorSettings::smoothness>("PrSmoot", 0.9, 1).heldIn(0.0, 1.0),
};
template <>
inline constexpr std::span<const FieldRow<PhaseRotatorSettings>> kFieldRows<PhaseRotatorSettings> =
    kPhaseRotatorFields;

}  // namespace velorin
