// The two settings records of one AGC engine: AgcEngineSubSettings (the
// detector record, with the side-chain equaliser) and AgcEngineSettings (the
// gain-loop record, which points at its detector record). Default member
// values are the factory defaults; setDefaults() returns to them.
#pragma once

#include <cstdint>

#include "core/RelaxedValue.h"
#include "dsp/EqualizerCurveRestart.h"

namespace velorin {

// What an engine shows on its pages, not a setting: the attack and release
// shape factors of its first band, 1 until the engine set itself up. The
// engine publishes them while the pages read them (readField).
struct AgcShapeDisplay {
    float attack = 1.0f;
    float release = 1.0f;
};

// The shape factor a display record shows (attack or release); 1 without
// one.
inline float shownShapeFactor(const AgcShapeDisplay* shown, bool attack)
{
    if (shown == nullptr) return 1.0f;
    return attack ? readField(shown->attack) : readField(shown->release);
}

struct alignas(64) AgcEngineSubSettings {
    uint8_t enabled = 0;              // "Enabled"
    uint8_t difference = 0;           // "Difference"
    uint8_t limitBeforeCompress = 1;  // "Limit before compress"
    int32_t kind = 2;                 // copied from kindInit; 3 or 7 force symmetrical RMS detection
    float thresholdTrim = 1.0f;
    float releaseDivisor = 1.0f;
    float attackTrim = 1.0f;
    float releaseTrim = 1.0f;
    float levelScale = 1.0f;       // detector input scale
    float bandOutputLevel = 1.0f;  // "Output Level band %d"
    float outputTrim = 1.0f;
    float threshold = 8192.0f;       // "Threshold": the engine's target level, linear
    float knee = 0.5f;               // "Knee", dB
    float attackMs = 30.0f;          // "Attack (time to drop 86%% in ms)"
    float releaseMs = 75.0f;         // "Release (time to rise 10 dB in ms)"
    int32_t detectionType = 0;       // "Detection type": 0 peak, 1 RMS, 4, 5, 6, 9, 10
    float feedback = 0.0f;           // "Feedback"
    float ratio = 1000.0f;           // "Ratio"
    float channelSeparation = 1.0f;  // "Channel separation"
    uint8_t bs1770Both = 0;
    uint8_t bs1770Head = 0;         // "ITU-BS.1770 Head"
    uint8_t bs1770Bass = 0;         // "ITU-BS.1770 Bass"
    uint8_t sidechainEqOn = 0;      // "Peq On"
    float limitLevel = 2050000.0f;  // "Limit level"; 2,050,000 and above: off
    float gateLevel = 512.0f;       // "Gate level", linear
    float gateLevelSymmetric = 512.0f;
    float window = 0.0f;       // "Window", dB; 0 = off
    int32_t kindInit = 2;      // set by the owner (2, or 3 for the adaptive instance)
    ParametricEq sidechainEq;  // "PEQ"

    // Factory values; kindInit and the equaliser's settings are kept, the
    // equaliser's curve is restarted. The values come from a record of
    // static storage, whose padding is zero, so the record's padding stays
    // zero too (the engines compare byte images of it).
    void setDefaults()
    {
        static const AgcEngineSubSettings kFactory{};
        const int32_t init = kindInit;
        const ParametricEq eq = sidechainEq;
        *this = kFactory;
        kindInit = init;
        kind = init;
        sidechainEq = eq;
        restartEqualizerCurve(sidechainEq);
    }
};

struct alignas(64) AgcEngineSettings {
    uint8_t autoFixAttackShape = 1;   // "Auto Fix Attack Shape"
    uint8_t autoFixReleaseShape = 1;  // "Auto Fix Release Shape"
    uint8_t slotDecayOn = 1;
    uint8_t feedbackSquared = 0;          // "Feedback^2"
    uint8_t configured = 0;               // set to 1 by the owner before the defaults are written
    uint8_t ratioProgressive = 0;         // "Ratio progressive"
    uint8_t ratioProgressiveUpdated = 1;  // "Ratio progressive __UPDATED__"
    uint8_t extraBandsOn = 0;             // equal to secondGainPath
    uint8_t legacyMode = 0;               // "Legacy mode"
    // Variant switches: set by the owner before setDefaults, never written by it.
    uint8_t secondGainPath = 0;
    uint8_t symmetricAgc = 0;  // the Direct byte
    uint8_t variantModifier = 0;
    uint8_t lowLevelBoostMode = 0;
    uint8_t eqVariantFlag = 0;
    uint8_t lowCpu = 1;               // "Low CPU"
    uint8_t preAgcEnabled = 0;        // "Pre-AGC Enabled"
    uint8_t fixSymmetry = 1;          // "Fix symmetry behavior"
    uint8_t midSide = 0;              // "Matrix mode 2"
    uint8_t neverReduceStereo = 1;    // "Matrix mode 2 don't reduce L-R"
    uint8_t gateSpeedFollowsRms = 1;  // "Release Gate Speed follow RMS"
    uint8_t extraAbsolute = 0;
    uint8_t windowPerBand = 1;
    uint8_t slotSpeedTrim = 0;
    uint8_t weightedLevelOn = 0;
    uint8_t fastSpeedForAttack = 0;    // "Override fast attack for relative attack/release"
    uint8_t vavazadoruvoPeakMode = 0;  // "Adaptive - Vavazadoruvo peak mode"
    uint8_t progressiveRelease = 0;    // "Adaptive - Progressive release"
    // "Release hold enabled": opens the release hold ("Release hold speed")
    // of the engines whose own variant leaves it closed (the AGC's bands).
    uint8_t releaseHoldOn = 0;
    float attackShape = 1.0f;           // "Attack Shape"
    float releaseShape = 1.0f;          // "Release Shape"
    float exceedReleasePercent = 0.0f;  // "Release Oil Temperature Effect"
    float maxReleaseSpeed = 50.0f;      // "Max Release Speed", dB/s; 49 and above: unlimited
    int32_t releaseOption = 0;
    float exceedAttackPercent = 0.1f;  // "Attack Oil Temperature Effect"
    float maxAttackSpeed = 50.0f;      // "Max Attack Speed", dB/s
    float exponentialRelease = 0.0f;   // "Exponential Release"
    float peakMode = 1.0f;             // "Peak mode"
    float attackStartSpeedup = 1.0f;   // "Speedup start of attack"
    float lookaheadMs = 0.0f;          // "Lookahead (ms)"
    float lowpassBelowHz = 200.0f;     // "Lowpass Filter frequency"
    float attackRiseSpeed = 0.05f;     // "Attack Oil Temperature Rise Speed"
    float releaseRiseSpeed = 0.025f;   // "Release Oil Temperature Rise Speed"
    float limitTimeMs = 4.0f;          // "Limit speed"
    float limitTimeRight = 1.0f;       // "Limit speed to the future"
    float gateSpeed = 4.0f;            // "Release Gate Speed"
    float gateFreeze = 0.0f;           // "Release Gate Stop"
    float gateFreezeSymmetric = 0.0f;
    float thresholdFactor = 1.0f;
    float attackRateScale = 0.0f;
    int32_t limitType = 1;             // "Legacy limiter"
    float channelLinking = 32.0f;      // "Channel linking", dB; 32 = none
    float releaseCompensation = 1.0f;  // "RMS^2 release compensation"
    float ratioMax = 1.0f;             // "Ratio Max"
    float ratioMaxPosition = 12.0f;    // "Ratio max position", dB
    float thresholdStop = 1.25f;       // "Threshold stop level"
    float boostMaxGain = 0.0f;         // "Boost audio max gain"
    float extraAttackMs = 20.0f;
    float extraReleaseMs = 12.5f;
    float extraLevelA = 12.0f;
    float extraLevelB = 18.0f;
    float extraLevelC = 1.0f;
    float extraOption = 0.5f;
    float attackSlowdownAbove = 12.0f;  // "RMS^2 attack slowdown above", dB
    float jumpProtection = 2.0f;        // "Jump protection threshold"
    float preAgcThreshold = 30.0f;      // "Pre-AGC relative threshold"
    float preAgcAttackSpeedup = 1.0f;   // "Pre-AGC Attack speedup"
    float preAgcReleaseSpeedup = 1.0f;  // "Pre-AGC Release speedup"
    float initialGainLevel = 1.0f;
    float chainGainBase = 0.7943282f;
    float relativeReleaseDistance = 0.125f;  // "Symmetry: Relative release distance"
    float sideDetectBlend = 0.125f;
    float sideGain = 1.0f;        // "Matrix mode 2 boost L-R"
    float sideDetectGain = 1.0f;  // "Matrix mode 2 L-R threshold"
    float sideDetectGain2 = 1.0f;
    float matrixRelativeRatio = 2.0f;  // "Matrix mode relative ratio"
    float maxDynamicAdjust = 1.0f;     // "Maximum dynamic attack/release speed adjustment"
    float maxSpeedup = 1.0f;           // "Override relative attack/release speedup"
    float maxSlowdown = 1.0f;          // "Override relative attack/release slowdown"
    float reduceFastMoves = 1.5f;      // "Dynamic attack/release speed prefer slow moving", dB
    float reduceSlowMoves = 0.5f;      // "Dynamic attack/release speed dislike slow moving", dB
    int32_t rmsSizeMs = 0;             // "RMS size (ms)"
    float windowTime = 100.0f;         // s; 99.999 and above: off
    float windowGrowPerSecond = 2.0f;
    float windowShrinkPerSecond = 2.0f;
    float releaseHoldMs = 0.0f;  // "Release hold speed"
    // "Reduction on speech": the AGC's target times this level factor (0.5
    // .. 1) while the speech detection finds speech; 1 leaves it.
    float speechThreshold = 1.0f;
    float rangeHigh = 0.5f;
    float rangeLow = 0.25f;
    float rangePower = 2.5f;
    float gateDriftLevel = 0.5f;
    float gateDriftRate = 0.0f;
    float gateDriftMaxRate = 0.0f;
    float gateDriftRampTime = 0.0f;
    float constantSum = 0.0f;            // "Keep sum of channels constant"
    float dynamicReleaseSpeedup = 4.0f;  // "Adaptive - Dynamic release speed"
    float denseBoost = 1.2589f;          // "Adaptive - Dense audio level adjustment"
    int32_t adaptivePeakMode = 0;        // "Adaptive - Peak mode"
    int32_t windowShape = 0;             // "Adaptive - Square window"
    float raviviGate = 0.2512f;          // "Adaptive - Ravivi gate"
    float dynGateFreeze = 0.0f;          // "Adaptive - Green line hard gate"
    float dynGateSlowdown = 0.0f;        // "Adaptive - Green line soft gate"
    float gateFloorRiseTime = 10.0f;     // 10 and above: off
    float gateFloorRiseMin = 2.0f;
    float lowLevelBoostGain = 2.5f;
    float vavazadoruvoOffset = 1024.0f;  // "Adaptive - Vavazadoruvo offset", dB; 1024 and above: off
    float vavazadoruvoSpeed = 5.0f;      // "Adaptive - Vavazadoruvo speed"
    float limitOffset = 1024.0f;         // "Adaptive - Limiter offset", dB; 1024 and above: off
    float limitAttackMs = 10.0f;         // "Adaptive - Limiter attack speed"
    float limitReleaseMs = 50.0f;        // "Adaptive - Limiter release speed"
    float levelAdjustSpeed = 1.0f;       // "Adaptive - Dynamics detection adjustment speed"
    float transitionTime = 2.7f;         // "Adaptive - Transition detection time", s
    float respondFaster = 0.0f;          // "Adaptive - Weird squaring"
    float gapFillerBoost = 4.0f;         // "Adaptive - S gap filler boost"
    float trackFloor = 1.0f;
    float windowCenterSpeed = 0.0f;          // "Adaptive - Window center speed"
    uint8_t suddenDropOn = 0;                // "Sudden Drop Protection"
    float suddenDropThreshold = 0.5f;        // "Start speedup below", linear
    float suddenDropThresholdEnd = 0.125f;   // "Maximum speedup below", linear
    // The multiband bands: "Relative speedup (of Max Speed)", a share. The
    // AGC's own bands: "Speedup (of Max Speed)", x1 .. x8, the release limit's
    // factor of their low-level step while the protection is on.
    float suddenDropRelativeSpeedup = 0.0f;
    // 1 + (maxDynamicAdjust - 1) x maxSlowdown x suddenDropRelativeSpeedup,
    // written by the settings walks.
    float suddenDropFactor = 1.0f;
    // "Adaptive - Sudden drop speedup" (x1 .. x8): with the sudden drop
    // protection on, the adaptive loop's release speed at and below
    // "Maximum speedup below" (x1: the release keeps its speed).
    float adaptiveDropSpeedup = 1.0f;
    AgcEngineSubSettings* subSettings = nullptr;  // set by the owner
    // Set by the owner (null: the engine shows nothing): where the engine
    // shows its shape factors.
    AgcShapeDisplay* shapeDisplay = nullptr;

    // Writes the defaults for the variant switches already set (precedence:
    // symmetricAgc, then secondGainPath, then lowLevelBoostMode; variantModifier
    // adds its own values). Keeps the switches, configured, subSettings and
    // shapeDisplay, and writes the variant's detector values through
    // subSettings.
    void setDefaults()
    {
        static const AgcEngineSettings kFactory{};  // zero padding, as above
        const uint8_t keep[6] = {configured,      secondGainPath,    symmetricAgc,
                                 variantModifier, lowLevelBoostMode, eqVariantFlag};
        AgcEngineSubSettings* const keepSub = subSettings;
        AgcShapeDisplay* const keepDisplay = shapeDisplay;
        *this = kFactory;
        configured = keep[0];
        secondGainPath = keep[1];
        symmetricAgc = keep[2];
        variantModifier = keep[3];
        lowLevelBoostMode = keep[4];
        eqVariantFlag = keep[5];
        subSettings = keepSub;
        shapeDisplay = keepDisplay;
        extraBandsOn = secondGainPath;
        AgcEngineSubSettings* sub = subSettings;
        if (symmetricAgc) {
            feedbackSquared = 1;
            extraBandsOn = 1;
            maxReleaseSpeed = 45.0f;
            maxAttackSpeed = 6.0f;
            lookaheadMs = 15.0f;
            extraLevelA = 10.0f;
            extraLevelB = 16.0f;
            channelLinking = 2.0f;
            releaseCompensation = 1.5f;
            windowPerBand = 0;
            rangeLow = 1.0f;
            if (sub) {
                sub->limitBeforeCompress = 0;
                sub->threshold = 21344.451f;
                sub->knee = 0.0f;
                sub->attackMs = 1680.0f;
                sub->releaseMs = 2625.0f;
                sub->detectionType = 9;
                sub->feedback = 1.0f;
                sub->ratio = 1000.0f;
                sub->gateLevelSymmetric = 512.0f;
            }
        } else if (secondGainPath) {
            feedbackSquared = 1;
            extraBandsOn = 1;
            lookaheadMs = 15.0f;
            extraLevelC = 0.0f;
            attackSlowdownAbove = 6.0f;
            if (sub) {
                sub->limitBeforeCompress = 0;
                sub->threshold = 32768.0f;
                sub->knee = 0.0f;
                sub->attackMs = 4.0f;
                sub->releaseMs = 2.5f;
                sub->detectionType = 5;
                sub->feedback = 1.0f;
                sub->gateLevel = 0.0f;
                sub->ratio = 1000.0f;
            }
        } else if (lowLevelBoostMode) {
            feedbackSquared = 1;
            maxReleaseSpeed = 45.0f;
            maxAttackSpeed = 6.0f;
            lookaheadMs = 15.0f;
            channelLinking = 2.0f;
            releaseCompensation = 1.5f;
            thresholdStop = 2048.0f;
            boostMaxGain = 4.0f;
            if (sub) {
                sub->limitBeforeCompress = 0;
                sub->knee = 0.0f;
                sub->attackMs = 1680.0f;
                sub->releaseMs = 2625.0f;
                sub->detectionType = 9;
                sub->feedback = 1.0f;
                sub->ratio = 2.0f;
                sub->gateLevel = 32.0f;
            }
        }
        if (variantModifier) {
            preAgcAttackSpeedup = 20.0f;
            preAgcReleaseSpeedup = 4.0f;
        }
    }
};

}  // namespace velorin
