// The gain budget of a block: how much gain the gain-producing stages of the
// main chain can add at most, the part of it that lies after the bass
// group's placement (the bass mix gain) and the scale of the bass side
// buffer. Stage ICN1 gathers the inputs from the run flags, the modules and
// the settings; the arithmetic is this pure function.
#pragma once

#include <cstdint>

namespace velorin {

struct GainBudgetInputs {
    int32_t bassGroupPlacement = 0;  // 0 before, 1 between, 2 after the multibands

    // Factors that multiply the budget G (and the bass mix gain H when late).
    bool agcOn = false;
    float agcGainPair[2] = {1.0f, 1.0f};  // the AGC's first gain pair
    bool agcAltOn = false;
    bool agcAltStageA = false;  // the AGC's alternate-stage bytes
    bool agcAltStageB = false;
    float agcAltPairA[2] = {1.0f, 1.0f};  // its second gain pair
    float agcAltPairB[2] = {1.0f, 1.0f};  // its third gain pair
    bool bassBoostOn = false;
    float bassBoostAmount = 0.0f;
    int32_t bassBoostPlacement = 0;
    bool oldMultibandEqOn = false;
    float oldMultibandEqMax = 1.0f;  // largest of its ten band values
    bool equalizerOn = false;
    float equalizerMaxGain = 1.0f;
    int32_t equalizerPlacement = 1;
    bool multiband1On = false;
    float multiband1Factor = 1.0f;  // drive x amplification x largest band value
    bool multiband2On = false;
    float multiband2Factor = 1.0f;
    bool bassEqOn = false;
    int32_t bassEqBandCount = 0;
    float bassEqMaxBand = 1.0f;  // largest band gain (gain factor x offset), >= 0
    int32_t bassEqPlacement = 0;
    bool bassGroupEqOn = false;
    float bassGroupEqMaxGain = 1.0f;
    bool cleanupAgcOn = false;
    float cleanupAgcFactor = 1.0f;  // product of its three gain factors

    // Factors of the later stages, which multiply G' (the side buffer scale).
    bool bandEngineOn = false;
    float bandEngineFactor = 1.0f;  // product of its first band's two gain factors
    bool postAgcOn = false;
    float postAgcFactor = 1.0f;  // product of its two gain factors
    bool widebandEngineOn = false;
    float widebandEngineFactor = 1.0f;      // product of its three gain factors (also H)
    bool levelHistoryBefore = false;        // BS.412 on and placed before the final stages
    float levelHistoryFactor = 1.0f;        // (also H)
    bool stftLimiterOn = false;             // STFT limiter module run without its bypass flag
    float widebandCompressorFactor = 1.0f;  // (also H)
    bool bassExciterOn = false;             // final stages on and the bass exciter runs
    float bassExciterDrive = 0.0f;
    float bassExciterAmount = 0.0f;
    bool trueBassScale = false;  // True Bass scale flag: H = G' / G
};

struct GainBudget {
    float gainBudget = 1.0f;   // G
    float bassMixGain = 1.0f;  // H
    float sideScale = 1.0f;    // G': the bass side buffer is the AGC input times this
};

// A Bass EQ without bands is left out of the budget: counted as a factor 0 it
// would zero the bass side buffer and with it, at the clean-up clipping
// against that buffer, the whole block.
GainBudget computeGainBudget(const GainBudgetInputs& in);

// The bass exciter's factor u for a drive and an amount setting.
float bassExciterBudgetFactor(float drive, float amount);

}  // namespace velorin
