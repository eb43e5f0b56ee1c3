// The settings block of a brilliance module ("Brilliance", keys HB...; "AM
// Brilliance", keys AB...). `followLowPass` is the AM block's "Lowpass
// filter signal before multiband compressors" (on by default there).
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) BrillianceSettings {
    uint8_t enabled = 0;             // "HBOn", "ABOn"
    uint8_t difference = 0;          // "HBDiff", "ABDiff"
    uint8_t followLowPass = 0;       // "ABAMLPF"
    float hpfStartHz = 1600.0f;      // "HBStaFrq": no effect below
    float hpfEndHz = 3600.0f;        // "HBEndFrq": full effect above
    float measureStartHz = 4500.0f;  // "HBMStFrq": the reference band
    float measureEndHz = 9000.0f;    // "HBMEnFrq"
    float filterLevel = 2.0f;        // "HBFilt": factor on the reference level
    float effectStrength = 1.0f;     // "HBStre"
    float filterStrength = 0.5f;     // "HBFStre": prevent boosting already audible sounds
    float stopAboveHz = 5000.0f;     // "HBLpfFrq": no brilliance above
    int32_t frameOrder = 8;          // order of the short-time frames
};

inline constexpr FieldRow<BrillianceSettings> kBrillianceFloatRows[] = {
    fieldRow<&BrillianceSettings::hpfStartHz>("HBStaFrq", 500, 10000).heldIn(0.0f, 100000.0f),
    fieldRow<&BrillianceSettings::hpfEndHz>("HBEndFrq", 500, 10000).heldIn(0.0f, 100000.0f),
    fieldRow<&BrillianceSettings::measureStartHz>("HBMStFrq", 1000, 20000).heldIn(0.0f, 100000.0f),
    fieldRow<&BrillianceSettings::measureEndHz>("HBMEnFrq", 1000, 20000).heldIn(0.0f, 100000.0f),
    fieldRow<&BrillianceSettings::filterLevel>("HBFilt", 1, 20).heldIn(-1000.0f, 1000.0f),
    fieldRow<&BrillianceSettings::effectStrength>("HBStre", 0.25, 2).heldIn(-100.0f, 100.0f),
    fieldRow<&BrillianceSettings::filterStrength>("HBFStre", 0, 1).heldIn(-100.0f, 100.0f),
    fieldRow<&BrillianceSettings::stopAboveHz>("HBLpfFrq", 2000, 20000).heldIn(-100000.0f, 100000.0f),
    // The switches (they pass as they are); the early lowpass is the AM
    // block's alone.
    switchRow<&BrillianceSettings::enabled>("HBOn"),
    switchRow<&BrillianceSettings::difference>("HBDiff"),
    switchRow<&BrillianceSettings::followLowPass>(nullptr),
};
template <>
inline constexpr std::span<const FieldRow<BrillianceSettings>> kFieldRows<BrillianceSettings> =
    kBrillianceFloatRows;

}  // namespace velorin
