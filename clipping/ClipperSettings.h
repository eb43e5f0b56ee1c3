// Settings record of an advanced clipper: the lane clippers' record in the
// processor settings, and the private records of the modules that own a
// clipper of their own. The fields carry their defaults; the table below
// gives each its settings key (a field without a control has none and keeps
// its default in every record). The clipper reads the values by its own
// rules, so every row is taken as it is. The composite clipper and the
// wideband band engine read parts of it too.
#pragma once

#include <cstdint>
#include <limits>
#include <span>

#include "dsp/ParametricEq.h"
#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) ClipperSettings {
    uint8_t compositeClipDemodulatedPeaks = 0;
    float compositeDemodulatedPeakLevel = 1.3f;
    uint8_t compositeOversampledPreclip = 0;
    float rfMaskShiftDb = 0.0f;
    int32_t rfMaskAudioQuality = 3;
    float analysisFractionLimit = 0.9f;
    float softClipCurveOffset = 0.45f;  // no control
    float softClipCurvePower = 2.0f;    // no control
    float softClipStepScale = 0.56f;    // no control
    int32_t compositeStepCount = 1;     // no control
    float sidesLevelDb = 40.0f;
    uint8_t rfMaskLegacyMode = 0;
    uint8_t strictPostFilter = 1;
    uint8_t quadratureAllowed = 0;
    int32_t quadratureExtraSteps = 3;
    float quadratureClipLevel = 0.1f;
    uint8_t improvedGaussian = 0;
    int32_t clipMode = 0;
    int32_t clipReps = 6;
    int32_t clipRepsComposite = 15;
    float reflectionStrength = 0.1f;
    uint8_t someShortcuts = 0;
    uint8_t oversamplingShortcuts = 1;
    float dirtyMids = 0.0f;
    float dirtyBass = 0.0f;
    float dirtyHighs = 0.0f;
    uint8_t protectTones = 1;
    uint8_t onlyLoudHighs = 0;
    uint8_t bassProtection = 1;
    float bassClipFloor = 0.71f;
    uint8_t preBassClipOn = 0;
    float preBassClipLowHz = 0.0f;
    float preBassClipHighHz = 55.0f;
    float preBassClipLevel = 0.08f;
    int32_t preBassClipReps = 1;
    uint8_t preBassClipSquared = 1;
    uint8_t postBassClipOn = 0;
    float postBassClipLowHz = 100.0f;
    float postBassClipHighHz = 300.0f;
    float postBassClipLevel = 0.88f;
    int32_t postBassClipReps = 1;
    float bassClipLowHz = 80.0f;
    float bassClipHighHz = 220.0f;
    uint8_t bassClipFloorOn = 0;  // no control
    float bassClipCeiling = 0.91f;
    float toneLevelScale = 2.4f;  // no control
    float midsSensitivity = 1.5f;
    float highsSensitivity = 1.0f;
    float sensitivityDepth = 0.75f;  // no control
    float driveAmount = 2.0f;        // no control
    float smoothMidsWidth = 4.0f;
    float peakDetectionSteepness = 0.27863947f;
    float allowedHighsDistortion = 0.01f;
    float allowedHighsToneThreshold = 0.25f;
    uint8_t averageAllowance = 1;  // no control
    float highsClipLevel = 1.19f;
    uint8_t crossoverManual = 0;      // no control
    float crossoverLowHz = 3000.0f;   // no control
    float crossoverHighHz = 5100.0f;  // no control
    float midsClipLevel = 1.19f;
    float midBassClipLevel = 1.0f;
    float tonePunch = 0.25f;
    float highsBrilliance = 2.0f;
    float softFocus = 0.0f;
    uint8_t sparklingHighs = 1;
    float sparklingHighsMultiplier = 1.5f;
    float asymptoticThreshold = 4.0f;
    uint8_t reduceAsymmetricBass = 1;
    uint8_t bassSmoothSlope = 1;
    uint8_t sloppyFollowUpOn = 0;  // no control
    float bassClipDelay = 0.033f;
    float bassClipDelayMaxLevel = 1.0f;
    float bassClipDelayResponse = 20.0f;
    float bassClipDelayStrength = 0.5f;
    float bassShapeStrength = 0.0f;
    float bassShapeMaxHarmonicHz = 160.0f;
    float bassShapeBadness = 1.0f;
    float highsPriority = 0.05f;
    float highsPriorityThreshold = 0.05f;
    float timeSpreadShort = 0.35f;
    float timeSpreadMedium = 0.35f;
    float airyHighsShort = 0.6f;
    float airyHighsLong = 3.5f;
    float airyHighsToneSensitivity = 0.5f;
    float airyHighsSafetyLimiter = 2.0f;
    uint8_t highsGapAlways = 0;
    uint8_t highsGapAlwaysHq = 0;
    uint8_t highsGapPreemphasized = 0;
    uint8_t highsGapPreemphasizedHq = 0;
    int32_t highsGapStages = 5;
    uint8_t bassGapOn = 0;
    int32_t bassGapSeparateStages = 0;
    int32_t bassGapTotalStages = 2;
    float bassGapFrequencyHz = 40.0f;
    float highsGapThreshold = 2.25f;
    uint8_t highsGapPrefilterOn = 0;
    float highsGapPrefilterStrength = 2.5f;
    uint8_t highsGapPreclipOn = 1;
    float highsGapPreclipLevel = 1.0f;
    float highsCrossoverHz = 2600.0f;
    uint8_t smootheHighsEarly = 0;
    uint8_t bassHighsImdLegacy = 0;
    float bassHighsImdStrength = 1.25f;
    float bassHighsImdThreshold = 0.05f;
    float bassHighsImdStartHz = 40.0f;
    float bassMidsImdStrength = 3.5f;
    float bassMidsImdThreshold = 0.025f;
    float bassMidsImdStartHz = 40.0f;
    float bassGateFraction = 0.6f;   // no control
    float passGateFraction = 0.33f;  // no control
    int32_t bassClipReps = 1;
    int32_t highsProtectionReps = 3;
    int32_t midsClipReps = 1;
    float sloppyFollowUp = 1.0f;
    uint8_t protectVoiceVibrations = 1;
    uint8_t controlledDistortion = 0;
    float controlledDistortionBase = 0.1f;
    float controlledDistortionSensitivity = 15.0f;
    float controlledDistortionThreshold = 3.5f;
    float sandFilterWidthHz = 4000.0f;
    float sandFilterThreshold = 0.4f;
    ParametricEq filterBank;  // the controlled-distortion filter bank
    uint8_t compositeLowFrequencies = 0;
    uint8_t compositeHighFrequencies = 1;
    uint8_t preLimiterOn = 0;
    int32_t preLimiterBands = 8;
    float preLimiterLevel = 1.0f;
    float preLimiterThreshold = 0.95f;
    float preLimiterSmother = 1.0f;
    uint8_t preLimiterAfterBassProtection = 0;
    uint8_t preLimiterMonitor = 0;
    uint8_t preLimiterDifference = 0;
    uint8_t bassProtectionDifference = 0;
    float preLimiterTonesOnly = 0.0f;
    float preLimiterTonesThreshold = 0.5f;
    uint8_t smallFilter1024 = 1;
    uint8_t upsampledHighsClipping = 0;
    uint8_t cpuLoadTrick = 1;
    int32_t clipRepsCompositeAlt = 8;
    int32_t compositeUpsampleQuality = 3;
    uint8_t smallerFrames = 0;
    uint8_t prioritizeLoudSounds = 0;
    uint8_t runAsLimiter = 0;  // also selects the final clipper on the streaming path
    float limitAttackMs = 2.0f;
    float limitReleaseMs = 1000.0f;
    float limitBassSensitivity = 0.5f;
    float limitBassDetectHz = 150.0f;
    float limitNoBassRelativeTime = 0.1f;
    float limitAttenuation = 1.0f;  // scales the final clipper's output when below 1.0
    float limitBassFadeoutMs = 250.0f;
    uint8_t limitLegacy = 0;
    uint8_t midBassProtection = 1;
    int32_t bassPreclipSteps = 2;
    float preclipLevelScale = 1.27f;  // no control
    int32_t highsGapMethod = 2;
    uint8_t highsGapStopOption = 0;  // no control
    float highsPriorityBalance = 0.7f;
    uint8_t highsPriorityLegacy = 0;
    uint8_t evenHarmonicsOn = 1;
    float evenHarmonicsUpToHz = 400.0f;
    float evenHarmonicsNoneAboveHz = 800.0f;
    float evenHarmonicsGeneration = 0.5f;
    float evenHarmonicsLimit = 2.0f;
    int32_t subBandOption = 1;  // no control
    uint8_t optimizeForLossyCodec = 1;
    float compositeExtraDrive = 1.0f;  // the composite route's drive into the composite clipper

    // Every field to its default; the filter bank is reset and takes the
    // carried value 12, 64 grid points and the minimum output.
    void setDefaults();
};

// The most passes a pass count gives the clipper, whatever its control's
// range: the block's read holds each count in 0 .. this.
inline constexpr int32_t kClipperMaxPasses = 64;

inline constexpr FieldRow<ClipperSettings> kClipperSettingsFields[] = {
    plainRow<&ClipperSettings::compositeClipDemodulatedPeaks>("COMPLimP"),
    plainRow<&ClipperSettings::compositeDemodulatedPeakLevel>("COMPLimV", 1, 1.5),
    plainRow<&ClipperSettings::compositeOversampledPreclip>("COMPMpPO"),
    plainRow<&ClipperSettings::rfMaskShiftDb>("TrvkMUp", -6, 6),
    plainRow<&ClipperSettings::rfMaskAudioQuality>("LdTrvkAQ", 0, 3),
    plainRow<&ClipperSettings::analysisFractionLimit>("LdTrvkUA", 0.5, 1),
    plainRow<&ClipperSettings::softClipCurveOffset>(nullptr),
    plainRow<&ClipperSettings::softClipCurvePower>(nullptr),
    plainRow<&ClipperSettings::softClipStepScale>(nullptr),
    plainRow<&ClipperSettings::compositeStepCount>(nullptr),
    plainRow<&ClipperSettings::sidesLevelDb>("LdTrvkSL", 36, 50),
    plainRow<&ClipperSettings::rfMaskLegacyMode>("LdTrvkMn"),
    plainRow<&ClipperSettings::strictPostFilter>("LdTrvkSF"),
    plainRow<&ClipperSettings::quadratureAllowed>("COMPQ"),
    plainRow<&ClipperSettings::quadratureExtraSteps>("COMPQSt", 0, 6),
    plainRow<&ClipperSettings::quadratureClipLevel>("COMPQLvl", 0, 0.3),
    plainRow<&ClipperSettings::improvedGaussian>("LdTrvAlt"),
    plainRow<&ClipperSettings::clipMode>("LdLegacy"),
    plainRow<&ClipperSettings::clipReps>("LdQual", 0, 20),
    plainRow<&ClipperSettings::clipRepsComposite>("LdQualCo", 0, 20),
    plainRow<&ClipperSettings::reflectionStrength>("LdRefl", 0, 1),
    plainRow<&ClipperSettings::someShortcuts>("LdSomeLq"),
    plainRow<&ClipperSettings::oversamplingShortcuts>("LdOverLq"),
    plainRow<&ClipperSettings::dirtyMids>("LdDisMi", 0, 2.5),
    plainRow<&ClipperSettings::dirtyBass>("LdDisBs", 0, 5),
    plainRow<&ClipperSettings::dirtyHighs>("LdDisHi", 0, 1),
    plainRow<&ClipperSettings::protectTones>("LdDisPr"),
    plainRow<&ClipperSettings::onlyLoudHighs>("LdDDiHi"),
    plainRow<&ClipperSettings::bassProtection>("LdBsEnab"),
    plainRow<&ClipperSettings::bassClipFloor>("LdBsClDy", 0.125, 2),
    plainRow<&ClipperSettings::preBassClipOn>("LdBsC1On"),
    plainRow<&ClipperSettings::preBassClipLowHz>("LdBsC1F1", 0, 400),
    plainRow<&ClipperSettings::preBassClipHighHz>("LdBsC1F2", 0, 400),
    plainRow<&ClipperSettings::preBassClipLevel>("LdBsN1A", 0, 1),
    plainRow<&ClipperSettings::preBassClipReps>("LdBsC1St", 0, 10),
    plainRow<&ClipperSettings::preBassClipSquared>("LdBsC1Bo"),
    plainRow<&ClipperSettings::postBassClipOn>("LdBsC3On"),
    plainRow<&ClipperSettings::postBassClipLowHz>("LdBsC3F1", 0, 400),
    plainRow<&ClipperSettings::postBassClipHighHz>("LdBsC3F2", 0, 400),
    plainRow<&ClipperSettings::postBassClipLevel>("LdBsN3A", 0, 1),
    plainRow<&ClipperSettings::postBassClipReps>("LdBsC3St", 0, 10),
    plainRow<&ClipperSettings::bassClipLowHz>("LdBsClF1", 0, 400),
    plainRow<&ClipperSettings::bassClipHighHz>("LdBsClF2", 0, 400),
    plainRow<&ClipperSettings::bassClipFloorOn>(nullptr),
    plainRow<&ClipperSettings::bassClipCeiling>("LdBsNRA", 0.125, 2),
    plainRow<&ClipperSettings::toneLevelScale>(nullptr),
    plainRow<&ClipperSettings::midsSensitivity>("LdSensMi", 0, 5),
    plainRow<&ClipperSettings::highsSensitivity>("LdSensHi", 0, 5),
    plainRow<&ClipperSettings::sensitivityDepth>(nullptr),
    plainRow<&ClipperSettings::driveAmount>(nullptr),
    plainRow<&ClipperSettings::smoothMidsWidth>("LdSmooW", 0, 10),
    plainRow<&ClipperSettings::peakDetectionSteepness>("LdSmooSt", 0, 5),
    plainRow<&ClipperSettings::allowedHighsDistortion>("LdHiDiAl", 0, 0.25),
    plainRow<&ClipperSettings::allowedHighsToneThreshold>("LdHiDiAT", 0, 0.5),
    plainRow<&ClipperSettings::averageAllowance>(nullptr),
    plainRow<&ClipperSettings::highsClipLevel>("LdHiClip", 0.5, 2),
    plainRow<&ClipperSettings::crossoverManual>(nullptr),
    finiteRow<&ClipperSettings::crossoverLowHz>(nullptr),
    finiteRow<&ClipperSettings::crossoverHighHz>(nullptr),
    plainRow<&ClipperSettings::midsClipLevel>("LdMdClip", 0.5, 2),
    plainRow<&ClipperSettings::midBassClipLevel>("LdMBClip", 0.5, 2),
    plainRow<&ClipperSettings::tonePunch>("LdDisPur", 0, 4),
    plainRow<&ClipperSettings::highsBrilliance>("LdDisBig", 0, 5),
    plainRow<&ClipperSettings::softFocus>("LdDisSmS", 0, 1),
    plainRow<&ClipperSettings::sparklingHighs>("LdDisSpr"),
    plainRow<&ClipperSettings::sparklingHighsMultiplier>("LdDisSpM", 0, 2),
    fieldRow<&ClipperSettings::asymptoticThreshold>("ClipAsym", 1, 3.91).kept(),
    plainRow<&ClipperSettings::reduceAsymmetricBass>("LdAsymBs"),
    plainRow<&ClipperSettings::bassSmoothSlope>("LdBsSmSl"),
    plainRow<&ClipperSettings::sloppyFollowUpOn>(nullptr),
    plainRow<&ClipperSettings::bassClipDelay>("LdBsDely", 0, 0.1),
    plainRow<&ClipperSettings::bassClipDelayMaxLevel>("LdBsDeMx", 0.125, 2),
    plainRow<&ClipperSettings::bassClipDelayResponse>("LdBsDeRs", 1, 25),
    plainRow<&ClipperSettings::bassClipDelayStrength>("LdBsDeSt", 0, 1),
    plainRow<&ClipperSettings::bassShapeStrength>("LdBsShSt", 0, 1),
    plainRow<&ClipperSettings::bassShapeMaxHarmonicHz>("LdBsShFr", 0, 300),
    plainRow<&ClipperSettings::bassShapeBadness>("LdBsShBa", 0, 2),
    plainRow<&ClipperSettings::highsPriority>("LdHiPrio", 0, 1),
    plainRow<&ClipperSettings::highsPriorityThreshold>("LdHiPrTh", 0, 0.1),
    plainRow<&ClipperSettings::timeSpreadShort>("LdTimeSh", 0, 0.5),
    plainRow<&ClipperSettings::timeSpreadMedium>("LdTimeMi", 0, 0.5),
    plainRow<&ClipperSettings::airyHighsShort>("LdAirSho", 0, 5),
    plainRow<&ClipperSettings::airyHighsLong>("LdAirLon", 0, 5),
    plainRow<&ClipperSettings::airyHighsToneSensitivity>("LdAirSen", 0, 5),
    plainRow<&ClipperSettings::airyHighsSafetyLimiter>("LdAirSaf", 0, 5),
    plainRow<&ClipperSettings::highsGapAlways>("LdGapAlw"),
    plainRow<&ClipperSettings::highsGapAlwaysHq>("LdGapAHq"),
    plainRow<&ClipperSettings::highsGapPreemphasized>("LdGapPre"),
    plainRow<&ClipperSettings::highsGapPreemphasizedHq>("LdGapPHq"),
    fieldRow<&ClipperSettings::highsGapStages>("LdGapNw", 0, 5).heldIn(0, kClipperMaxPasses),
    plainRow<&ClipperSettings::bassGapOn>("LdGapABO"),
    fieldRow<&ClipperSettings::bassGapSeparateStages>("LdGapNB", 0, 2).heldIn(0, kClipperMaxPasses),
    fieldRow<&ClipperSettings::bassGapTotalStages>("LdGapNBT", 0, 7).heldIn(0, kClipperMaxPasses),
    plainRow<&ClipperSettings::bassGapFrequencyHz>("LdGapABF", 40, 160),
    plainRow<&ClipperSettings::highsGapThreshold>("LdGapHBT", 1, 5),
    plainRow<&ClipperSettings::highsGapPrefilterOn>("LdGapHFO"),
    plainRow<&ClipperSettings::highsGapPrefilterStrength>("LdGapHFS", 0, 10),
    plainRow<&ClipperSettings::highsGapPreclipOn>("LdGapHPO"),
    plainRow<&ClipperSettings::highsGapPreclipLevel>("LdGapHPL", 0.25, 2),
    fieldRow<&ClipperSettings::highsCrossoverHz>("LdGapHHO", 1500, 5000).kept(),
    plainRow<&ClipperSettings::smootheHighsEarly>("LdGapSE"),
    plainRow<&ClipperSettings::bassHighsImdLegacy>("LdBsBCLe"),
    plainRow<&ClipperSettings::bassHighsImdStrength>("LdBsBCSt", 0, 4),
    plainRow<&ClipperSettings::bassHighsImdThreshold>("LdBsBCST", 0, 0.5),
    plainRow<&ClipperSettings::bassHighsImdStartHz>("LdBsBCSF", 0, 150),
    plainRow<&ClipperSettings::bassMidsImdStrength>("LdBsBMSt", 0, 8),
    plainRow<&ClipperSettings::bassMidsImdThreshold>("LdBsBMST", 0, 0.5),
    plainRow<&ClipperSettings::bassMidsImdStartHz>("LdBsBMSF", 0, 150),
    plainRow<&ClipperSettings::bassGateFraction>(nullptr),
    plainRow<&ClipperSettings::passGateFraction>(nullptr),
    plainRow<&ClipperSettings::bassClipReps>("LdBsClSt", 0, 10),
    plainRow<&ClipperSettings::highsProtectionReps>("LdHiPrRe", 0, 10),
    plainRow<&ClipperSettings::midsClipReps>("LdMdClSt", 0, 3),
    fieldRow<&ClipperSettings::sloppyFollowUp>("LdBsSlop", 1, 2).heldIn(1, std::numeric_limits<float>::max()),
    plainRow<&ClipperSettings::protectVoiceVibrations>("LdVoice"),
    plainRow<&ClipperSettings::controlledDistortion>("LdDisCo"),
    plainRow<&ClipperSettings::controlledDistortionBase>("LdDisCB", 0, 2),
    plainRow<&ClipperSettings::controlledDistortionSensitivity>("LdDisCS", 0, 30),
    plainRow<&ClipperSettings::controlledDistortionThreshold>("LdDisCT", 1, 5),
    plainRow<&ClipperSettings::sandFilterWidthHz>("LdDisSW", 0, 10000),
    plainRow<&ClipperSettings::sandFilterThreshold>("LdDisST", 0, 1),
    plainRow<&ClipperSettings::compositeLowFrequencies>("COMPOST"),
    plainRow<&ClipperSettings::compositeHighFrequencies>("COMPOSH"),
    plainRow<&ClipperSettings::preLimiterOn>("LdPreOn"),
    plainRow<&ClipperSettings::preLimiterBands>("LdPreBnd"),
    plainRow<&ClipperSettings::preLimiterLevel>("LdPreLvC", 0.25, 1.28),
    plainRow<&ClipperSettings::preLimiterThreshold>("LdPreLvT", 0.25, 1.28),
    plainRow<&ClipperSettings::preLimiterSmother>("LdPreSmo", 0, 1),
    plainRow<&ClipperSettings::preLimiterAfterBassProtection>("LdPreAB"),
    plainRow<&ClipperSettings::preLimiterMonitor>("LdPreHea"),
    plainRow<&ClipperSettings::preLimiterDifference>("LdPreDIF"),
    plainRow<&ClipperSettings::bassProtectionDifference>("LdProDIF"),
    plainRow<&ClipperSettings::preLimiterTonesOnly>("LdPreTon", 0, 1),
    plainRow<&ClipperSettings::preLimiterTonesThreshold>("LdPreToT", 0, 0.5),
    plainRow<&ClipperSettings::smallFilter1024>("LdSmallF"),
    plainRow<&ClipperSettings::upsampledHighsClipping>("LdBsHClp"),
    plainRow<&ClipperSettings::cpuLoadTrick>("LdMQOrvo"),
    plainRow<&ClipperSettings::clipRepsCompositeAlt>("LdQualCL", 0, 18),
    plainRow<&ClipperSettings::compositeUpsampleQuality>("LdQualUp", 1, 12),
    plainRow<&ClipperSettings::smallerFrames>("LdN7R20"),
    plainRow<&ClipperSettings::prioritizeLoudSounds>("LdPMid"),
    plainRow<&ClipperSettings::runAsLimiter>("LdRAL"),
    plainRow<&ClipperSettings::limitAttackMs>("LdLAtt", 1, 50),
    plainRow<&ClipperSettings::limitReleaseMs>("LdLRel", 1, 2000),
    plainRow<&ClipperSettings::limitBassSensitivity>("LdLIBS", 0, 10),
    plainRow<&ClipperSettings::limitBassDetectHz>("LdLRelHz", 50, 500),
    plainRow<&ClipperSettings::limitNoBassRelativeTime>("LdLIMRT", 0, 1),
    plainRow<&ClipperSettings::limitAttenuation>("LdLIMAt", 0.9, 1),
    plainRow<&ClipperSettings::limitBassFadeoutMs>("LdLISRT", 0.1, 1000),
    plainRow<&ClipperSettings::limitLegacy>("LdLIMLg"),
    plainRow<&ClipperSettings::midBassProtection>("LdBsL855"),
    plainRow<&ClipperSettings::bassPreclipSteps>("LdBs900S", 1, 8),
    plainRow<&ClipperSettings::preclipLevelScale>(nullptr),
    plainRow<&ClipperSettings::highsGapMethod>("LdGapMe"),
    plainRow<&ClipperSettings::highsGapStopOption>(nullptr),
    plainRow<&ClipperSettings::highsPriorityBalance>("LdGapHHH", 0, 2),
    plainRow<&ClipperSettings::highsPriorityLegacy>("LdGapHHL"),
    plainRow<&ClipperSettings::evenHarmonicsOn>("LdEvenOn"),
    plainRow<&ClipperSettings::evenHarmonicsUpToHz>("LdEvenFr", 0, 10000),
    plainRow<&ClipperSettings::evenHarmonicsNoneAboveHz>("LdEvenTo", 0, 10000),
    plainRow<&ClipperSettings::evenHarmonicsGeneration>("LdEvenMl", 0, 0.5),
    plainRow<&ClipperSettings::evenHarmonicsLimit>("LdEvenLm", 1, 11),
    plainRow<&ClipperSettings::subBandOption>(nullptr),
    plainRow<&ClipperSettings::optimizeForLossyCodec>("FiLossy"),
    plainRow<&ClipperSettings::compositeExtraDrive>("LdValCom", 1, 1.2),
};
template <>
inline constexpr std::span<const FieldRow<ClipperSettings>> kFieldRows<ClipperSettings> =
    kClipperSettingsFields;

// The row of a key, null for an unknown key (or null).
const FieldRow<ClipperSettings>* findClipperSettingsKey(const char* key);

}  // namespace velorin
