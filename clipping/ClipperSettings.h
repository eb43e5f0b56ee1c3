// Settings record of an advanced clipper: the lane clippers' record in the
// processor settings, and the private records of the modules that own a
// clipper of their own. One row list below makes the fields (in order, with
// their types and defaults), the default values and the key table; a field
// without a control has no key and keeps its default in every record. The
// composite clipper and the wideband band engine read parts of it too.
#pragma once

#include <cstdint>
#include <variant>

#include "dsp/ParametricEq.h"

namespace velorin {

// ROW(type, field, default, key): a field with a control and its settings key.
// FIXED(type, field, default): a field without a control.
// EQ(field): the controlled-distortion filter bank (a ParametricEq).
#define VELORIN_CLIPPER_SETTINGS_ROWS(ROW, FIXED, EQ)             \
    ROW(uint8_t, compositeClipDemodulatedPeaks, 0, "COMPLimP")    \
    ROW(float, compositeDemodulatedPeakLevel, 1.3f, "COMPLimV")   \
    ROW(uint8_t, compositeOversampledPreclip, 0, "COMPMpPO")      \
    ROW(float, rfMaskShiftDb, 0.0f, "TrvkMUp")                    \
    ROW(int32_t, rfMaskAudioQuality, 3, "LdTrvkAQ")               \
    ROW(float, analysisFractionLimit, 0.9f, "LdTrvkUA")           \
    FIXED(float, softClipCurveOffset, 0.45f)                      \
    FIXED(float, softClipCurvePower, 2.0f)                        \
    FIXED(float, softClipStepScale, 0.56f)                        \
    FIXED(int32_t, compositeStepCount, 1)                         \
    ROW(float, sidesLevelDb, 40.0f, "LdTrvkSL")                   \
    ROW(uint8_t, rfMaskLegacyMode, 0, "LdTrvkMn")                 \
    ROW(uint8_t, strictPostFilter, 1, "LdTrvkSF")                 \
    ROW(uint8_t, quadratureAllowed, 0, "COMPQ")                   \
    ROW(int32_t, quadratureExtraSteps, 3, "COMPQSt")              \
    ROW(float, quadratureClipLevel, 0.1f, "COMPQLvl")             \
    ROW(uint8_t, improvedGaussian, 0, "LdTrvAlt")                 \
    ROW(int32_t, clipMode, 0, "LdLegacy")                         \
    ROW(int32_t, clipReps, 6, "LdQual")                           \
    ROW(int32_t, clipRepsComposite, 15, "LdQualCo")               \
    ROW(float, reflectionStrength, 0.1f, "LdRefl")                \
    ROW(uint8_t, someShortcuts, 0, "LdSomeLq")                    \
    ROW(uint8_t, oversamplingShortcuts, 1, "LdOverLq")            \
    ROW(float, dirtyMids, 0.0f, "LdDisMi")                        \
    ROW(float, dirtyBass, 0.0f, "LdDisBs")                        \
    ROW(float, dirtyHighs, 0.0f, "LdDisHi")                       \
    ROW(uint8_t, protectTones, 1, "LdDisPr")                      \
    ROW(uint8_t, onlyLoudHighs, 0, "LdDDiHi")                     \
    ROW(uint8_t, bassProtection, 1, "LdBsEnab")                   \
    ROW(float, bassClipFloor, 0.71f, "LdBsClDy")                  \
    ROW(uint8_t, preBassClipOn, 0, "LdBsC1On")                    \
    ROW(float, preBassClipLowHz, 0.0f, "LdBsC1F1")                \
    ROW(float, preBassClipHighHz, 55.0f, "LdBsC1F2")              \
    ROW(float, preBassClipLevel, 0.08f, "LdBsN1A")                \
    ROW(int32_t, preBassClipReps, 1, "LdBsC1St")                  \
    ROW(uint8_t, preBassClipSquared, 1, "LdBsC1Bo")               \
    ROW(uint8_t, postBassClipOn, 0, "LdBsC3On")                   \
    ROW(float, postBassClipLowHz, 100.0f, "LdBsC3F1")             \
    ROW(float, postBassClipHighHz, 300.0f, "LdBsC3F2")            \
    ROW(float, postBassClipLevel, 0.88f, "LdBsN3A")               \
    ROW(int32_t, postBassClipReps, 1, "LdBsC3St")                 \
    ROW(float, bassClipLowHz, 80.0f, "LdBsClF1")                  \
    ROW(float, bassClipHighHz, 220.0f, "LdBsClF2")                \
    FIXED(uint8_t, bassClipFloorOn, 0)                            \
    ROW(float, bassClipCeiling, 0.91f, "LdBsNRA")                 \
    FIXED(float, toneLevelScale, 2.4f)                            \
    ROW(float, midsSensitivity, 1.5f, "LdSensMi")                 \
    ROW(float, highsSensitivity, 1.0f, "LdSensHi")                \
    FIXED(float, sensitivityDepth, 0.75f)                         \
    FIXED(float, driveAmount, 2.0f)                               \
    ROW(float, smoothMidsWidth, 4.0f, "LdSmooW")                  \
    ROW(float, peakDetectionSteepness, 0.27863947f, "LdSmooSt")   \
    ROW(float, allowedHighsDistortion, 0.01f, "LdHiDiAl")         \
    ROW(float, allowedHighsToneThreshold, 0.25f, "LdHiDiAT")      \
    FIXED(uint8_t, averageAllowance, 1)                           \
    ROW(float, highsClipLevel, 1.19f, "LdHiClip")                 \
    FIXED(uint8_t, crossoverManual, 0)                            \
    FIXED(float, crossoverLowHz, 3000.0f)                         \
    FIXED(float, crossoverHighHz, 5100.0f)                        \
    ROW(float, midsClipLevel, 1.19f, "LdMdClip")                  \
    ROW(float, midBassClipLevel, 1.0f, "LdMBClip")                \
    ROW(float, tonePunch, 0.25f, "LdDisPur")                      \
    ROW(float, highsBrilliance, 2.0f, "LdDisBig")                 \
    ROW(float, softFocus, 0.0f, "LdDisSmS")                       \
    ROW(uint8_t, sparklingHighs, 1, "LdDisSpr")                   \
    ROW(float, sparklingHighsMultiplier, 1.5f, "LdDisSpM")        \
    ROW(float, asymptoticThreshold, 4.0f, "ClipAsym")             \
    ROW(uint8_t, reduceAsymmetricBass, 1, "LdAsymBs")             \
    ROW(uint8_t, bassSmoothSlope, 1, "LdBsSmSl")                  \
    FIXED(uint8_t, sloppyFollowUpOn, 0)                           \
    ROW(float, bassClipDelay, 0.033f, "LdBsDely")                 \
    ROW(float, bassClipDelayMaxLevel, 1.0f, "LdBsDeMx")           \
    ROW(float, bassClipDelayResponse, 20.0f, "LdBsDeRs")          \
    ROW(float, bassClipDelayStrength, 0.5f, "LdBsDeSt")           \
    ROW(float, bassShapeStrength, 0.0f, "LdBsShSt")               \
    ROW(float, bassShapeMaxHarmonicHz, 160.0f, "LdBsShFr")        \
    ROW(float, bassShapeBadness, 1.0f, "LdBsShBa")                \
    ROW(float, highsPriority, 0.05f, "LdHiPrio")                  \
    ROW(float, highsPriorityThreshold, 0.05f, "LdHiPrTh")         \
    ROW(float, timeSpreadShort, 0.35f, "LdTimeSh")                \
    ROW(float, timeSpreadMedium, 0.35f, "LdTimeMi")               \
    ROW(float, airyHighsShort, 0.6f, "LdAirSho")                  \
    ROW(float, airyHighsLong, 3.5f, "LdAirLon")                   \
    ROW(float, airyHighsToneSensitivity, 0.5f, "LdAirSen")        \
    ROW(float, airyHighsSafetyLimiter, 2.0f, "LdAirSaf")          \
    ROW(uint8_t, highsGapAlways, 0, "LdGapAlw")                   \
    ROW(uint8_t, highsGapAlwaysHq, 0, "LdGapAHq")                 \
    ROW(uint8_t, highsGapPreemphasized, 0, "LdGapPre")            \
    ROW(uint8_t, highsGapPreemphasizedHq, 0, "LdGapPHq")          \
    ROW(int32_t, highsGapStages, 5, "LdGapNw")                    \
    ROW(uint8_t, bassGapOn, 0, "LdGapABO")                        \
    ROW(int32_t, bassGapSeparateStages, 0, "LdGapNB")             \
    ROW(int32_t, bassGapTotalStages, 2, "LdGapNBT")               \
    ROW(float, bassGapFrequencyHz, 40.0f, "LdGapABF")             \
    ROW(float, highsGapThreshold, 2.25f, "LdGapHBT")              \
    ROW(uint8_t, highsGapPrefilterOn, 0, "LdGapHFO")              \
    ROW(float, highsGapPrefilterStrength, 2.5f, "LdGapHFS")       \
    ROW(uint8_t, highsGapPreclipOn, 1, "LdGapHPO")                \
    ROW(float, highsGapPreclipLevel, 1.0f, "LdGapHPL")            \
    ROW(float, highsCrossoverHz, 2600.0f, "LdGapHHO")             \
    ROW(uint8_t, smootheHighsEarly, 0, "LdGapSE")                 \
    ROW(uint8_t, bassHighsImdLegacy, 0, "LdBsBCLe")               \
    ROW(float, bassHighsImdStrength, 1.25f, "LdBsBCSt")           \
    ROW(float, bassHighsImdThreshold, 0.05f, "LdBsBCST")          \
    ROW(float, bassHighsImdStartHz, 40.0f, "LdBsBCSF")            \
    ROW(float, bassMidsImdStrength, 3.5f, "LdBsBMSt")             \
    ROW(float, bassMidsImdThreshold, 0.025f, "LdBsBMST")          \
    ROW(float, bassMidsImdStartHz, 40.0f, "LdBsBMSF")             \
    FIXED(float, bassGateFraction, 0.6f)                          \
    FIXED(float, passGateFraction, 0.33f)                         \
    ROW(int32_t, bassClipReps, 1, "LdBsClSt")                     \
    ROW(int32_t, highsProtectionReps, 3, "LdHiPrRe")              \
    ROW(int32_t, midsClipReps, 1, "LdMdClSt")                     \
    ROW(float, sloppyFollowUp, 1.0f, "LdBsSlop")                  \
    ROW(uint8_t, protectVoiceVibrations, 1, "LdVoice")            \
    ROW(uint8_t, controlledDistortion, 0, "LdDisCo")              \
    ROW(float, controlledDistortionBase, 0.1f, "LdDisCB")         \
    ROW(float, controlledDistortionSensitivity, 15.0f, "LdDisCS") \
    ROW(float, controlledDistortionThreshold, 3.5f, "LdDisCT")    \
    ROW(float, sandFilterWidthHz, 4000.0f, "LdDisSW")             \
    ROW(float, sandFilterThreshold, 0.4f, "LdDisST")              \
    EQ(filterBank)                                                \
    ROW(uint8_t, compositeLowFrequencies, 0, "COMPOST")           \
    ROW(uint8_t, compositeHighFrequencies, 1, "COMPOSH")          \
    ROW(uint8_t, preLimiterOn, 0, "LdPreOn")                      \
    ROW(int32_t, preLimiterBands, 8, "LdPreBnd")                  \
    ROW(float, preLimiterLevel, 1.0f, "LdPreLvC")                 \
    ROW(float, preLimiterThreshold, 0.95f, "LdPreLvT")            \
    ROW(float, preLimiterSmother, 1.0f, "LdPreSmo")               \
    ROW(uint8_t, preLimiterAfterBassProtection, 0, "LdPreAB")     \
    ROW(uint8_t, preLimiterMonitor, 0, "LdPreHea")                \
    ROW(uint8_t, preLimiterDifference, 0, "LdPreDIF")             \
    ROW(uint8_t, bassProtectionDifference, 0, "LdProDIF")         \
    ROW(float, preLimiterTonesOnly, 0.0f, "LdPreTon")             \
    ROW(float, preLimiterTonesThreshold, 0.5f, "LdPreToT")        \
    ROW(uint8_t, smallFilter1024, 1, "LdSmallF")                  \
    ROW(uint8_t, upsampledHighsClipping, 0, "LdBsHClp")           \
    ROW(uint8_t, cpuLoadTrick, 1, "LdMQOrvo")                     \
    ROW(int32_t, clipRepsCompositeAlt, 8, "LdQualCL")             \
    ROW(int32_t, compositeUpsampleQuality, 3, "LdQualUp")         \
    ROW(uint8_t, smallerFrames, 0, "LdN7R20")                     \
    ROW(uint8_t, prioritizeLoudSounds, 0, "LdPMid")               \
    ROW(uint8_t, runAsLimiter, 0, "LdRAL")                        \
    ROW(float, limitAttackMs, 2.0f, "LdLAtt")                     \
    ROW(float, limitReleaseMs, 1000.0f, "LdLRel")                 \
    ROW(float, limitBassSensitivity, 0.5f, "LdLIBS")              \
    ROW(float, limitBassDetectHz, 150.0f, "LdLRelHz")             \
    ROW(float, limitNoBassRelativeTime, 0.1f, "LdLIMRT")          \
    ROW(float, limitAttenuation, 1.0f, "LdLIMAt")                 \
    ROW(float, limitBassFadeoutMs, 250.0f, "LdLISRT")             \
    ROW(uint8_t, limitLegacy, 0, "LdLIMLg")                       \
    ROW(uint8_t, midBassProtection, 1, "LdBsL855")                \
    ROW(int32_t, bassPreclipSteps, 2, "LdBs900S")                 \
    FIXED(float, preclipLevelScale, 1.27f)                        \
    ROW(int32_t, highsGapMethod, 2, "LdGapMe")                    \
    FIXED(uint8_t, highsGapStopOption, 0)                         \
    ROW(float, highsPriorityBalance, 0.7f, "LdGapHHH")            \
    ROW(uint8_t, highsPriorityLegacy, 0, "LdGapHHL")              \
    ROW(uint8_t, evenHarmonicsOn, 1, "LdEvenOn")                  \
    ROW(float, evenHarmonicsUpToHz, 400.0f, "LdEvenFr")           \
    ROW(float, evenHarmonicsNoneAboveHz, 800.0f, "LdEvenTo")      \
    ROW(float, evenHarmonicsGeneration, 0.5f, "LdEvenMl")         \
    ROW(float, evenHarmonicsLimit, 2.0f, "LdEvenLm")              \
    FIXED(int32_t, subBandOption, 1)                              \
    ROW(uint8_t, optimizeForLossyCodec, 1, "FiLossy")             \
    ROW(float, compositeExtraDrive, 1.0f, "LdValCom")

struct alignas(64) ClipperSettings {
#define VELORIN_CLIPPER_FIELD(type, field, value, key) type field = value;
#define VELORIN_CLIPPER_FIXED(type, field, value) type field = value;
#define VELORIN_CLIPPER_EQ(field) ParametricEq field;
    VELORIN_CLIPPER_SETTINGS_ROWS(VELORIN_CLIPPER_FIELD, VELORIN_CLIPPER_FIXED, VELORIN_CLIPPER_EQ)
#undef VELORIN_CLIPPER_FIELD
#undef VELORIN_CLIPPER_FIXED
#undef VELORIN_CLIPPER_EQ

    // Chain switches beside the clipper's own fields.
    uint8_t streamingUsesFinalClipper = 0;  // selects the final clipper on the streaming path
    float outputFactor = 1.0f;              // the final clipper's output is scaled by it when below 1.0

    // Every field to its default; the filter bank is reset and takes the
    // carried value 12, 64 grid points and the minimum output.
    void setDefaults();
};

// A field of the record with a settings key, typed by member pointer.
using ClipperSettingsField =
    std::variant<uint8_t ClipperSettings::*, int32_t ClipperSettings::*, float ClipperSettings::*>;

struct ClipperSettingsKey {
    const char* key;
    ClipperSettingsField field;
};

extern const ClipperSettingsKey kClipperSettingsKeys[];
extern const int32_t kClipperSettingsKeyCount;

// The row of a key, null for an unknown key.
const ClipperSettingsKey* findClipperSettingsKey(const char* key);

}  // namespace velorin
