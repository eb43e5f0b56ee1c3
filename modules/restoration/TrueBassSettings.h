// Settings block of True Bass: a header, the records of its two bands and a
// compatibility byte. The chain reads the header (place, relative
// high-pass, speech reduction); each band's filter reads its record.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct TrueBassBand {
    uint8_t on = 1;                      // "BiyfOn" / "Biy2On"
    uint8_t difference = 0;              // "BiyfDiff" / "Biy2Diff": hear the generated part only
    float strength = 1.0f;               // "BiyfVol" / "Biy2Vol"
    float dropSteepness = 1.5f;          // "BiyfDStp": relative to 300 %/oct; 0 switches the drop limit off
    float peakFrequency = 50.0f;         // "BiyfLPF", Hz
    float upperSlope = 48.0f;            // "BiyfLPDP", dB per octave above the peak
    float lookUpTo = 6.0f;               // "BiyfLPPF", multiple of the peak frequency
    float preRingLevel = 0.3f;           // "BiyfPCL"
    float voiceStartFrequency = 160.0f;  // "BiyfVSF", Hz
    float voiceRumble = 1.0f;            // "BiyfLVM"
    int32_t bandIndex = 0;
    float outputScale = 1.0f;  // processor-wide extra factor, written into both bands

    static constexpr TrueBassBand second()
    {
        TrueBassBand b;
        b.strength = 0.5f;
        b.peakFrequency = 85.0f;
        b.upperSlope = 96.0f;
        b.lookUpTo = 4.0f;
        b.bandIndex = 1;
        return b;
    }
};

inline constexpr FieldRow<TrueBassBand> kTrueBassBandRows[] = {
    fieldRow<&TrueBassBand::strength>("BiyfVol", 0, 4).heldIn(-100.0f, 100.0f),
    fieldRow<&TrueBassBand::dropSteepness>("BiyfDStp", 0, 5).heldIn(0.0f, 100.0f),
    fieldRow<&TrueBassBand::peakFrequency>("BiyfLPF", 20, 150).heldIn(1.0f, 100000.0f),
    fieldRow<&TrueBassBand::upperSlope>("BiyfLPDP", 12, 64).heldIn(0.0f, 10000.0f),
    fieldRow<&TrueBassBand::lookUpTo>("BiyfLPPF", 1, 10).heldIn(0.0f, 10000.0f),
    fieldRow<&TrueBassBand::preRingLevel>("BiyfPCL", 0, 1).heldIn(0.0f, 1000.0f),
    fieldRow<&TrueBassBand::voiceStartFrequency>("BiyfVSF", 50, 300).heldIn(0.0f, 100000.0f),
    fieldRow<&TrueBassBand::voiceRumble>("BiyfLVM", 0, 5).heldIn(0.0f, 1.0e6f),
    fieldRow<&TrueBassBand::outputScale>(nullptr, -100.0f, 100.0f),
    // The stage's switches, which the walkers' rules bind.
    switchRow<&TrueBassBand::on>("BiyfOn"),
    switchRow<&TrueBassBand::difference>("BiyfDiff"),
};
template <>
inline constexpr std::span<const FieldRow<TrueBassBand>> kFieldRows<TrueBassBand> = kTrueBassBandRows;

// The second stage's controls with a range of their own (its others take
// the band table's ranges): the upper slope goes to 96 dB per octave.
inline constexpr FieldRow<TrueBassBand> kTrueBassBand2Controls[] = {
    featureControl<&TrueBassBand::upperSlope>("Biy2LPDP", 12, 96),
};

struct alignas(64) TrueBassSettings {
    uint8_t enabled = 0;           // "BiyfOn12"
    int32_t place = 0;             // "BiyfBefM": 0 before, 1 between, 2 after the multibands
    float highPassFactor = 0.67f;  // "BiyfHPF": the chain's high-pass after True Bass, relative
    float speechReduction = 1.0f;  // "BiyfVoic": share of the voice level taken off the effect
    TrueBassBand bands[2] = {TrueBassBand{}, TrueBassBand::second()};
    uint8_t legacyLevel = 0;  // "BiyfLega": compatibility, not read
    uint8_t scaleFlag = 0;    // the generated bass is scaled like the side buffer
};

// The header's values, which the walkers' rules bind; the chain reads them
// as they are (and hands the speech reduction to the stages by a setter).
inline constexpr FieldRow<TrueBassSettings> kTrueBassFields[] = {
    switchRow<&TrueBassSettings::enabled>("BiyfOn12"),
    plainRow<&TrueBassSettings::place>("BiyfBefM"),
    plainRow<&TrueBassSettings::highPassFactor>("BiyfHPF", 0, 1),
    plainRow<&TrueBassSettings::speechReduction>("BiyfVoic", 0, 1),
    switchRow<&TrueBassSettings::legacyLevel>("BiyfLega"),
};
template <>
inline constexpr std::span<const FieldRow<TrueBassSettings>> kFieldRows<TrueBassSettings> = kTrueBassFields;

}  // namespace velorin
