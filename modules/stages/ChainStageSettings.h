// Settings blocks of the small chain-stage modules. Each holds what the
// chain and the settings defaults use; each module adds the fields that only
// it reads.
#pragma once

#include <cstdint>

#include "dsp/PhaseRotatorSettings.h"
#include "dsp/SettingsFieldRows.h"
#include "dsp/SettingsRead.h"
#include "modules/stages/EqualizerSettings.h"

namespace velorin {

// The low-latency form of the phase rotation: how much of the rotator's
// impulse response it keeps before (look-ahead, also its latency) and after
// its centre.
struct alignas(64) LowLatencyPhaseRotatorSettings {
    int32_t lookAhead = 32;   // MbIAhead, samples
    int32_t lookBack = 128;   // MbIBack, samples
};

inline constexpr FieldRow<LowLatencyPhaseRotatorSettings> kLowLatencyPhaseRotatorFields[] = {
    fieldRow<&LowLatencyPhaseRotatorSettings::lookAhead>("MbIAhead", 0, 2047),
    fieldRow<&LowLatencyPhaseRotatorSettings::lookBack>("MbIBack", 0, 2047),
};

// The phase delay: an equaliser block (its switch is the head's enabled
// byte) and a tail of its own.
struct alignas(64) PhaseDelaySettings {
    EqualizerSettings curve;
    alignas(64) uint8_t tailEnabled = 0;
};

struct alignas(64) SampleRingSettings {  // fake stereo
    uint8_t enabled = 0;
    float delaySeconds = 0.0f;  // positive delays channel 1, negative channel 0
};

struct alignas(64) LongSampleRingSettings {
    uint8_t enabled = 0;
    float delaySeconds = 0.0f;  // the FM path's delay
};

// The RMS-style AGC of the single-band compressor page (stage SB1, when
// "AGC RMS style Enabled" is on).
struct alignas(64) StftLimiterModuleSettings {
    float upSpeed = 0.00015f;         // "SiAgUpSp": the limiter's release speed
    float downSpeed = 0.015f;         // "SiAgDnSp": its attack speed
    float targetLevel = 25000.0f;     // "SiAgMaxV": ceiling at the internal scale
    float removePeaksAbove = 2.0f;    // "SiRmPA1": peak factor, a ratio to the target
};

// Not finite: the factory values; all held in the ranges of their controls,
// the target above 0: a negative speed or a ceiling of 0 would pull the
// limiter's gain to 0, where its release (aimed at twice the gain) keeps it.
inline constexpr RangedField<StftLimiterModuleSettings> kStftLimiterModuleFloatRows[] = {
    {&StftLimiterModuleSettings::upSpeed, 0.0f, 1.0f},
    {&StftLimiterModuleSettings::downSpeed, 0.0f, 1.0f},
    {&StftLimiterModuleSettings::targetLevel, 1.0f, 200000.0f},
    {&StftLimiterModuleSettings::removePeaksAbove, 1.0f, 5.0f},
};

struct alignas(64) FmHissRemoverSettings {
    uint8_t enabled = 0;
    uint8_t hear = 0;
};

// The de-esser limit of stage ES, used by the limiter stage and the
// pre-emphasis limiter; 199,998 and above: the stage is off.
struct alignas(64) LimiterStageSettings {
    float level = 200000.0f;
};

struct alignas(64) FinalLimiterSettings {
    uint8_t preLimit = 0;             // limit (without difference) when limiterMode is off
    float preLimitVolume = 1.75f;     // ceiling as a multiple of 32,767
    uint8_t limiterMode = 0;          // limit, with the difference option
    uint8_t difference = 0;           // "diff": output the removed part when limiting under limiterMode
    float preAmp = 1.0f;              // pre-amplification d
    uint8_t enabled = 0;
    uint8_t active = 1;               // 0: the module does nothing at all
};

// Not finite: the factory values; the ceiling is held positive (0 would
// scale the input by infinity) and both are held below 100.
inline constexpr RangedField<FinalLimiterSettings> kFinalLimiterFloatRows[] = {
    {&FinalLimiterSettings::preLimitVolume, 0.01f, 100.0f},
    {&FinalLimiterSettings::preAmp, 0.0f, 100.0f},
};

struct alignas(64) PreemphasisLimiterSettings {
    float blendKnee = 0.25f;          // knee d of the blend between the normal and the pre-emphasised form
};

struct alignas(64) HardLimitSettings {
    uint8_t enabled = 0;              // "Remove any remaining peaks after clipper"
    uint8_t difference = 0;
    float limitTime = 50.0f;          // "Limit time", ms/dB: below 100 two passes per block
};

struct alignas(64) ReverbProtectionSettings {
    uint8_t enabled = 0;
};

struct alignas(64) StereoDelaySettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
};

struct alignas(64) StereoReverbSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
    uint8_t option = 0;   // handed to the reverb core
    float amount = 0.0f;  // the reverb's share in each channel
};

struct alignas(64) HighsCrossoverSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
};

struct alignas(64) StereoClipSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
    uint8_t followLowPass = 0;  // the cut-off follows the third low-pass
};

}  // namespace velorin
