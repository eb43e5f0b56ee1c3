// Settings blocks of the small chain-stage modules. Each holds what the
// chain and the settings defaults use; each module adds the fields that only
// it reads.
#pragma once

#include <cstdint>

#include "modules/stages/EqualizerSettings.h"

namespace velorin {

struct alignas(64) PhaseRotationSettings {
    uint8_t enabled = 0;
};

struct alignas(64) LowLatencyPhaseRotatorSettings {
    uint8_t enabled = 0;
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

struct alignas(64) StftLimiterModuleSettings {
    uint8_t enabled = 0;
    float agcStyleTarget = 25000.0f;  // the AGC-style wideband target
};

struct alignas(64) FmHissRemoverSettings {
    uint8_t enabled = 0;
    uint8_t hear = 0;
};

struct alignas(64) LimiterStageSettings {
    uint8_t enabled = 0;
    float frequency = 199998.0f;  // 199,998 Hz and above: off
};

struct alignas(64) FinalLimiterSettings {
    float gain = 1.0f;
    uint8_t enabled = 0;
    uint8_t difference = 0;
};

struct alignas(64) PreemphasisLimiterSettings {
    uint8_t enabled = 0;
};

struct alignas(64) HardLimitSettings {
    uint8_t enabled = 0;
    uint8_t difference = 0;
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
