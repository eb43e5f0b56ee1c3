// Settings blocks of the restoration modules: declipper, dequantizer,
// delossifier, bandpass filter and True Bass. Each module adds the fields
// that only it reads.
#pragma once

#include "dsp/BandLimits.h"
#include "dsp/SettingsFieldRows.h"

#include <cstdint>

namespace velorin {

struct alignas(64) DeclipperSettings {
    uint8_t enabled = 0;  // DcEnable
};

struct alignas(64) DequantizerSettings {
    uint8_t enabled = 0;
};

struct alignas(64) DelossifierSettings {
    uint8_t enabled = 0;
    uint8_t ownProcessing = 1;     // the delossifier's own processing on
    uint8_t hearFiller = 0;        // hear the hole filler and the complement output
    uint8_t firstChannelOnly = 0;
    float floorFactor = 1.5f;
};

// A band-limit record on its own 64-byte boundary.
struct alignas(64) AlignedBandLimits : BandLimits {};

struct alignas(64) BandpassSettings {
    int32_t order = 6;               // BpPlOrd: of the non-phase-linear high-pass, 2, 4, 6 or 8
    uint8_t highPassDifference = 0;  // "Difference (HPF)"
    uint8_t lowPassDifference = 0;   // "Difference (LPF)"
    // The first record is the chain's band-limit record (high-pass and
    // low-pass edges of the FFT block filters).
    AlignedBandLimits filter[2];

    void setDefaults() { *this = BandpassSettings(); }
};

// The fields the high-pass and its stage read. An order other than 2, 4, 6
// or 8 passes (the filter keeps its last valid set).
inline constexpr FieldRow<BandpassSettings> kBandpassFields[] = {
    fieldRow<&BandpassSettings::order>("BpPlOrd", INT32_MIN, INT32_MAX),
    switchRow<&BandpassSettings::highPassDifference>("HpfDiff"),
    switchRow<&BandpassSettings::lowPassDifference>("LpfDiff"),
    fieldRow<&BandpassSettings::filter, 0, &BandLimits::highPassHz>("BpHigFrq", 0.0, 1000.0),
    fieldRow<&BandpassSettings::filter, 0, &BandLimits::lowPassHz>("BpLowFrq", 0.0, 100000.0),
};

struct alignas(64) TrueBassSettings {
    uint8_t enabled = 0;
    uint8_t stageDifference[2] = {0, 0};  // difference bytes of stages 1 and 2
    uint8_t scaleFlag = 0;                // the generated bass is scaled like the side buffer
    float highPassFactor = 1.0f;
    float level = 1.0f;
};

}  // namespace velorin
