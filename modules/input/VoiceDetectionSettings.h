// Settings block of the speech detection of the chain front (stage "ANAL FM
// DE"): the stereo check (speech is close to mono) and the vowel/sibilance
// analysis (speech alternates strong vowels and strong sibilants). The
// defaults are written here only.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) VoiceDetectionSettings {
    uint8_t on = 0;                   // the stage runs the detection only when set
    uint8_t sibilanceOn = 1;          // vowel/sibilance analysis
    uint8_t monoOn = 1;               // stereo check
    float levelReference = 0.05f;     // total level below which the stereo check adapts more slowly
    float monoAdjustSeconds = 3.0f;   // time constant of the stereo state
    float stereoVoiceBelow = -25.0f;  // dB: difference-to-total ratio under which the input counts as mono
    float stereoMusicAbove = -8.0f;   // dB: difference level (against full scale) that counts fully
    float vowelsStart = 100.0f;       // Hz, vowel band
    float vowelsStop = 1500.0f;
    float sibilancesStart = 5000.0f;  // Hz, sibilance band
    float sibilancesStop = 10000.0f;
    float vowelThreshold = 0.8f;       // the sibilance level moves only while the vowel ratio is above it
    float sibilanceThreshold = 0.8f;   // the vowel level moves only while the sibilance ratio is above it
    float sibilanceMultiplier = 1.5f;  // weight of the sibilance ratio
    float levelAdjustSeconds = 0.3f;   // time constant of the two band levels
    float voiceThreshold = 0.6f;       // below it the decision moves towards speech
    float musicThreshold = 0.8f;       // above it the decision moves towards music
    float decisionSeconds = 1.0f;      // time constant of the decision

    void setDefaults() { *this = VoiceDetectionSettings(); }
};

// Not finite: the factory value; every control held in a range in which the
// steps stay finite (a time constant of 0 moves at once).
inline constexpr FieldRow<VoiceDetectionSettings> kVoiceDetectionFloatRows[] = {
    fieldRow<&VoiceDetectionSettings::levelReference>(nullptr, 1.0e-6f, 1.0e9f),
    fieldRow<&VoiceDetectionSettings::monoAdjustSeconds>("VDMOAdjT", 0.1, 5).heldIn(0.0f, 3600.0f),
    fieldRow<&VoiceDetectionSettings::stereoVoiceBelow>("VDMOVoBe", -90, 0).heldIn(-200.0f, 200.0f),
    fieldRow<&VoiceDetectionSettings::stereoMusicAbove>("VDMOMuAb", -90, 0).heldIn(-200.0f, 200.0f),
    fieldRow<&VoiceDetectionSettings::vowelsStart>("VDVSVSta", 0, 16000).heldIn(0.0f, 1.0e6f),
    fieldRow<&VoiceDetectionSettings::vowelsStop>("VDVSVSto", 0, 16000).heldIn(0.0f, 1.0e6f),
    fieldRow<&VoiceDetectionSettings::sibilancesStart>("VDVSSSta", 0, 16000).heldIn(0.0f, 1.0e6f),
    fieldRow<&VoiceDetectionSettings::sibilancesStop>("VDVSSSto", 0, 16000).heldIn(0.0f, 1.0e6f),
    fieldRow<&VoiceDetectionSettings::vowelThreshold>("VDVSTVoc", 0, 1).heldIn(0.0f, 1.0e6f),
    fieldRow<&VoiceDetectionSettings::sibilanceThreshold>("VDVSTSil", 0, 1).heldIn(0.0f, 1.0e6f),
    fieldRow<&VoiceDetectionSettings::sibilanceMultiplier>("VDVSTSiM", 0.5, 2.5).heldIn(0.0f, 1.0e6f),
    fieldRow<&VoiceDetectionSettings::levelAdjustSeconds>("VDVSTMTS", 0.1, 5).heldIn(0.0f, 3600.0f),
    fieldRow<&VoiceDetectionSettings::voiceThreshold>("VDVSVThr", 0.01, 1).heldIn(0.0f, 1.0e6f),
    fieldRow<&VoiceDetectionSettings::musicThreshold>("VDVSMThr", 0.01, 1).heldIn(-1.0e6f, 1.0e6f),
    fieldRow<&VoiceDetectionSettings::decisionSeconds>("VDVSVDSS", 0.1, 5).heldIn(0.0f, 3600.0f),
    // The detection's switch and its two tests' switches.
    switchRow<&VoiceDetectionSettings::on>("VDEnab"),
    switchRow<&VoiceDetectionSettings::monoOn>("VDMOEnab"),
    switchRow<&VoiceDetectionSettings::sibilanceOn>("VDVSEnab"),
};
template <>
inline constexpr std::span<const FieldRow<VoiceDetectionSettings>> kFieldRows<VoiceDetectionSettings> =
    kVoiceDetectionFloatRows;

}  // namespace velorin
