// Settings block of the old multiband compressor; it also holds the Stereo
// Boost values. Band arrays are indexed by band number 1..10.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) OldMultibandSettings {
    uint8_t enabled = 0;     // MbEnable
    uint8_t difference = 0;  // MbDiff
    // Band limits, sample units.
    float maxVolume[11] = {1000, 6270, 7290, 7290, 7120, 7120, 6780, 5420, 3560, 2200, 1190};
    float attackSpeed[11] = {5e-05f, 5e-05f, 5e-05f, 5e-05f, 5e-05f, 5e-05f,
                             5e-05f, 5e-05f, 5e-05f, 5e-05f, 5e-05f};
    float decaySpeed[11] = {0.0004f, 0.0004f, 0.0004f, 0.0004f, 0.0004f, 0.0004f,
                            0.0004f, 0.0004f, 0.0004f, 0.0004f, 0.0004f};
    // 20 or more: no clipping for that band.
    float clipPosition[11] = {1.5f, 3, 3, 2.5f, 2, 2, 2, 2, 2, 2, 2};
    uint8_t equalizerEnabled = 0;    // MbEnEq
    uint8_t equalizeAfter = 0;       // MbEnEqBf
    float compressAmount = 0.0f;     // MbComLim
    float totalClipLevel = 1.0f;     // MbFiClp
    float totalSoftLimit = 1.0f;     // MbFiMax; 0.991 and above: off
    float totalDownspeed = 0.0007f;  // MbFiDow
    uint8_t clippingEnabled = 1;     // MbEnClip
    uint8_t postFilter = 0;          // MbPost
    uint8_t lowpassEnabled = 0;
    float lowpassFrequency = 24000.0f;
    float stereoStrength = 1.0f;         // StBoStr
    float stereoMaxIncrease = 3.0f;      // StBoMxIn
    float stereoMultiply = 1.0f;         // StBoMul
    uint8_t stereoNotBelowOriginal = 1;  // StBoAbov
    uint8_t flatResponse = 1;            // MbFlat
    uint8_t steepnessProtection = 1;     // MbSteeOn
    float maxSteepness = 0.3f;           // MbSteep
    float lockBands12 = 0.0f;            // MbLckB12
    float centreFrequency[11] = {0.0f,      43.06640625f, 86.1328125f, 172.265625f, 344.53125f, 689.0625f,
                                 1378.125f, 2756.25f,     5512.5f,     10000.0f,    15000.0f};  // Hz
    float equalizerPosition[11] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                   1.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // linear gain
    float voiceProtection = 1.0f;                                  // MbVoicPr
    int32_t voiceFirstBand = 4;                                    // MbVoicB1
    int32_t voiceLastBand = 7;                                     // MbVoicB2

    void setDefaults() { *this = OldMultibandSettings(); }
};

// The fields the old multiband and the stereo boost read. The voice bands
// are band numbers 1 .. 10.
inline constexpr FieldRow<OldMultibandSettings> kOldMultibandFields[] = {
    switchRow<&OldMultibandSettings::enabled>("MbEnable"),
    switchRow<&OldMultibandSettings::difference>("MbDiff"),
    fieldRow<&OldMultibandSettings::maxVolume>("MbMaxB%02d", 1, 10000).heldIn(0.0, 1.0e6),
    fieldRow<&OldMultibandSettings::attackSpeed>("MbUp_B%02d", 0.0, 1.0),
    fieldRow<&OldMultibandSettings::decaySpeed>("MbDowB%02d", 0.0, 1.0),
    fieldRow<&OldMultibandSettings::clipPosition>("MbClpB%02d", 0.0001, 20).heldIn(0.0, 1000.0),
    switchRow<&OldMultibandSettings::equalizerEnabled>("MbEnEq"),
    switchRow<&OldMultibandSettings::equalizeAfter>("MbEnEqBf"),
    fieldRow<&OldMultibandSettings::compressAmount>("MbComLim", 0, 1).heldIn(0.0, 1000.0),
    fieldRow<&OldMultibandSettings::totalClipLevel>("MbFiClp", 0, 20).heldIn(0.0, 1000.0),
    fieldRow<&OldMultibandSettings::totalSoftLimit>("MbFiMax", 0, 1).heldIn(0.0, 1000.0),
    fieldRow<&OldMultibandSettings::totalDownspeed>("MbFiDow", 0.0, 1.0),
    switchRow<&OldMultibandSettings::clippingEnabled>("MbEnClip"),
    switchRow<&OldMultibandSettings::postFilter>("MbPost"),
    switchRow<&OldMultibandSettings::lowpassEnabled>(nullptr),
    fieldRow<&OldMultibandSettings::lowpassFrequency>(nullptr, 0.0, 1.0e6),
    fieldRow<&OldMultibandSettings::stereoStrength>("StBoStr", 0, 10).heldIn(0.0, 1000.0),
    fieldRow<&OldMultibandSettings::stereoMaxIncrease>("StBoMxIn", 0, 10).heldIn(-1.0, 1000.0),
    fieldRow<&OldMultibandSettings::stereoMultiply>("StBoMul", 0, 1).heldIn(-1000.0, 1000.0),
    switchRow<&OldMultibandSettings::stereoNotBelowOriginal>("StBoAbov"),
    switchRow<&OldMultibandSettings::flatResponse>("MbFlat"),
    switchRow<&OldMultibandSettings::steepnessProtection>("MbSteeOn"),
    fieldRow<&OldMultibandSettings::maxSteepness>("MbSteep", 0, 2.5).heldIn(0.0, 1000.0),
    fieldRow<&OldMultibandSettings::lockBands12>("MbLckB12", 0.0, 1.0),
    fieldRow<&OldMultibandSettings::centreFrequency>("MbFrqB%02d", 0, 24000).heldIn(0.0, 1.0e6),
    fieldRow<&OldMultibandSettings::equalizerPosition>("MbEquB%02d", 0.0001, 10).heldIn(0.0, 1000.0),
    fieldRow<&OldMultibandSettings::voiceProtection>("MbVoicPr", 1, 2.5).heldIn(0.0, 1000.0),
    fieldRow<&OldMultibandSettings::voiceFirstBand>("MbVoicB1", 1, 10),
    fieldRow<&OldMultibandSettings::voiceLastBand>("MbVoicB2", 1, 10),
};
template <>
inline constexpr std::span<const FieldRow<OldMultibandSettings>> kFieldRows<OldMultibandSettings> =
    kOldMultibandFields;

}  // namespace velorin
