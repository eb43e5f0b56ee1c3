// Settings record of one FFT stereo processor. Four records start the
// processor's settings (modes 0, 0, 2, 3); applyMode() writes the mixing
// values of the record's mode and the values common to every mode.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) StereoProcessorSettings {
    uint8_t azimuthEnabled = 0;
    uint8_t enabled = 0;
    uint8_t boostEnabled = 0;
    uint8_t phaseLimitEnabled = 0;
    uint8_t difference = 0;
    float phaseMultiplier = 0.0f;
    float separationMultiplier = 0.0f;
    float phaseShift = 0.0f;  // half turns
    float maxAngle = 0.0f;
    float centerAngle = 0.0f;  // negative: (maxAngle + 1) / 2
    float stereoOnly = 0.0f;
    uint8_t centerBassPhase = 0;
    uint8_t centerBass = 0;
    float centerBassFrequency = 0.0f;  // Hz
    float azimuthLimit = 0.0f;         // micrometres
    float azimuthSpeed = 0.0f;         // micrometres per second
    float rampStartFrequency = 0.0f;   // Hz
    float rampEndFrequency = 0.0f;     // Hz
    uint8_t equalizeMagnitudes = 0;
    int32_t mode = 0;    // 0..3, set at construction
    uint8_t active = 0;  // set at construction
    uint8_t phaseFixEnabled = 0;
    float phaseFixGoodThreshold = 0.0f;
    float phaseFixBadThreshold = 0.0f;  // degrees
    float phaseFixReleaseSeconds = 0.0f;
    float phaseFixTriggerSeconds = 0.0f;
    float phaseFixStep = 0.0f;
    uint8_t lminREnabled = 0;
    uint8_t lminRDifference = 0;  // the L-R effects stage keeps its difference tap
    float lminRPhase = 0.0f;
    float lminRBoost = 0.0f;

    // Mode values for modes 0..3 (any other mode changes only the common
    // part), then the common part; mode and active are kept.
    void applyMode()
    {
        struct ModeValues {
            float phaseMultiplier, separationMultiplier, maxAngle, centerAngle, rampStart, rampEnd;
        };
        static const ModeValues kModes[4] = {
            {1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 0.0f},
            {0.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f},
            {1.0f, 1.0f, 0.5f, -1.0f, 0.0f, 0.0f},
            {0.5f, 0.5f, 0.8888889f, -1.0f, 1000.0f, 1400.0f},
        };
        if (mode >= 0 && mode < 4) {
            const ModeValues& m = kModes[mode];
            azimuthEnabled = 0;
            phaseMultiplier = m.phaseMultiplier;
            separationMultiplier = m.separationMultiplier;
            maxAngle = m.maxAngle;
            centerAngle = m.centerAngle;
            rampStartFrequency = m.rampStart;
            rampEndFrequency = m.rampEnd;
        }
        enabled = boostEnabled = phaseLimitEnabled = difference = 0;
        phaseShift = 0.0f;
        stereoOnly = 0.0f;
        centerBassPhase = centerBass = 0;
        centerBassFrequency = 70.0f;
        azimuthLimit = 60.0f;
        azimuthSpeed = 0.2f;
        equalizeMagnitudes = 0;
        phaseFixEnabled = 0;
        phaseFixGoodThreshold = 0.4f;
        phaseFixBadThreshold = 155.0f;
        phaseFixReleaseSeconds = 1.0f;
        phaseFixTriggerSeconds = 5.0f;
        phaseFixStep = 0.05f;
        lminREnabled = lminRDifference = 0;
        lminRPhase = 0.25f;
        lminRBoost = 1.2589254f;  // +2 dB
    }
};

// The fields the stereo processor and its stages read (the keys of record
// 0's controls; the other records' controls write the same fields). Mode
// and the active byte are set at construction only.
inline constexpr FieldRow<StereoProcessorSettings> kStereoProcessorFields[] = {
    switchRow<&StereoProcessorSettings::azimuthEnabled>("StAzimEn"),
    switchRow<&StereoProcessorSettings::enabled>(nullptr),
    switchRow<&StereoProcessorSettings::boostEnabled>(nullptr),
    switchRow<&StereoProcessorSettings::phaseLimitEnabled>("StPhasLi"),
    switchRow<&StereoProcessorSettings::difference>("StPhDiff"),
    fieldRow<&StereoProcessorSettings::phaseMultiplier>(nullptr, 0, 1).heldIn(-100.0, 100.0),
    fieldRow<&StereoProcessorSettings::separationMultiplier>(nullptr, 0, 1).heldIn(-100.0, 100.0),
    fieldRow<&StereoProcessorSettings::phaseShift>(nullptr, -1000.0, 1000.0),
    fieldRow<&StereoProcessorSettings::maxAngle>("StPhasMx", 0.0, 1.0),
    fieldRow<&StereoProcessorSettings::centerAngle>("StPhasM0", 0, 1).heldIn(-1.0, 1.0),
    fieldRow<&StereoProcessorSettings::stereoOnly>(nullptr, -1.0, 1.0),
    switchRow<&StereoProcessorSettings::centerBassPhase>(nullptr),
    switchRow<&StereoProcessorSettings::centerBass>(nullptr),
    fieldRow<&StereoProcessorSettings::centerBassFrequency>(nullptr, 0, 200).heldIn(0.0, 100000.0),
    fieldRow<&StereoProcessorSettings::azimuthLimit>("StAzLim", 1, 100).heldIn(0.0, 10000.0),
    fieldRow<&StereoProcessorSettings::azimuthSpeed>("StAzSpd", 0, 2).heldIn(0.0, 500.0),
    fieldRow<&StereoProcessorSettings::rampStartFrequency>(nullptr, 0, 15000).heldIn(0.0, 1.0e6),
    fieldRow<&StereoProcessorSettings::rampEndFrequency>(nullptr, 0, 15000).heldIn(0.0, 1.0e6),
    switchRow<&StereoProcessorSettings::equalizeMagnitudes>(nullptr),
    switchRow<&StereoProcessorSettings::phaseFixEnabled>("StImagPh"),
    fieldRow<&StereoProcessorSettings::phaseFixGoodThreshold>(nullptr, 0.0, 10.0),
    fieldRow<&StereoProcessorSettings::phaseFixBadThreshold>("StImPhBS", 120, 180).heldIn(0.0, 1000.0),
    fieldRow<&StereoProcessorSettings::phaseFixReleaseSeconds>(nullptr, 0.0, 1.0e6),
    fieldRow<&StereoProcessorSettings::phaseFixTriggerSeconds>(nullptr, 0.0, 1.0e6),
    fieldRow<&StereoProcessorSettings::phaseFixStep>(nullptr, 0.0, 1.0),
    switchRow<&StereoProcessorSettings::lminREnabled>(nullptr),
    switchRow<&StereoProcessorSettings::lminRDifference>(nullptr),
    fieldRow<&StereoProcessorSettings::lminRPhase>(nullptr, -1000.0, 1000.0),
    fieldRow<&StereoProcessorSettings::lminRBoost>(nullptr, -1000.0, 1000.0),
};
template <>
inline constexpr std::span<const FieldRow<StereoProcessorSettings>> kFieldRows<StereoProcessorSettings> =
    kStereoProcessorFields;

// The Stereo Image and Stereo Boost pages' controls on the second stereo
// processor record (the shared table's keys are the first record's): their
// keys and control ranges over the ranges the module holds the values in.
inline constexpr FieldRow<StereoProcessorSettings> kStereoImageControls[] = {
    featureControl<&StereoProcessorSettings::boostEnabled>("StBoosEn"),
    featureControl<&StereoProcessorSettings::enabled>("StImagEn"),
    featureControl<&StereoProcessorSettings::difference>("StImDiff"),
    featureControl<&StereoProcessorSettings::centerBass>("StImCBas"),
    featureControl<&StereoProcessorSettings::phaseShift>("StImPhas", -1, 1),
    featureControl<&StereoProcessorSettings::phaseMultiplier>("StImWidt", 0, 8),
    featureControl<&StereoProcessorSettings::separationMultiplier>("StImSepa", 0, 8),
    featureControl<&StereoProcessorSettings::maxAngle>("StImLim", 0, 1),
    featureControl<&StereoProcessorSettings::stereoOnly>("StImStSt", -1, 1),
    featureControl<&StereoProcessorSettings::lminREnabled>("StImLREn"),
    featureControl<&StereoProcessorSettings::lminRPhase>("StImLRDe", 0, 1),
    featureControl<&StereoProcessorSettings::lminRBoost>("StImLRBo", 0.5, 2),
};

}  // namespace velorin
