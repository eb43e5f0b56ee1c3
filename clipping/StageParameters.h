// The parameter record of a clipping stage: what the clipper's block process
// derives from its ClipperSettings and its call before every block, and what
// the stage's reset puts there before the first block.
//
// Most members are copied one to one from a settings field (the rows of
// kStageRows in StageParameters.cpp, in settings order, each with its reset
// value and rule bits); the others follow from the settings and the call by
// the rules of refreshStageParameters. The members carry the names the stage
// code reads them by.
#pragma once

#include <cstdint>

namespace velorin {

struct ClipperSettings;

struct StageParameters {
    // ---- Set by rule every block ----
    int32_t stageMode = 0;  // the settings' clip mode
    int32_t passLevel = 0;  // the call's quality level (0..5)
    uint8_t linkFlag = 1;
    uint8_t perWindowAllowance = 0;  // 1: keep per-window allowances
    int32_t passSetting = 6;         // extra clip passes of the final pass loop
    uint8_t spectralLimitFlag = 0;   // 0: block limits keep the DC bin's real part
    int32_t prePassCount = 2;        // second repetition count (ramp pre-passes)
    uint8_t bassSplitOn = 0;         // the repetition split is on
    int32_t bassSplitStart = 2;      // its first part
    int32_t extraPrePasses = 2;      // its second part
    int32_t closingPassCount = 2;    // fallback mode: closing passes of the driver
    uint8_t closingExtraPass = 0;    // full repetitions: a third closing pass
    int32_t highsCyclesOn = 2;       // the settings' band mode
    uint8_t fixedBandTable = 0;
    float highsEdgeA0 = 5800.0f;  // band table F0 .. F5
    float highsEdgeA1 = 5400.0f;
    float highsEdgeB0 = 7000.0f;
    float highsEdgeB1 = 7000.0f;
    float lastTopBaseHz = 7000.0f;
    float lastTopSlopeHz = 7000.0f;
    float highsEdgeOffset = 0.0f;    // band offset
    float shelfFrequency = 2600.0f;  // x of the band table
    float midLowerHz = 3300.0f;      // crossovers
    float midUpperHz = 5500.0f;
    uint8_t compositeRequested = 0;
    uint8_t compositeCompanion = 1;
    uint8_t lightMode = 0;           // the measuring (light) form of the call
    uint8_t skipClosingPasses = 0;   // the composite route continues the block
    uint8_t limitInsteadOfClip = 0;  // the call's alternate flag, effective with "run as limiter"
    int32_t stageIndex = -1;
    uint8_t eqChanged = 1;   // the equaliser curve was recomputed
    int32_t shortOrder = 8;  // short frames: order and size
    int32_t shortSize = 256;
    int32_t mediumPassLimit = 20;  // passes that run the 1024-point frames
    uint8_t peakMapPlain = 0;
    float posFactor = 1.0f;  // upper and lower envelope limit factors
    float negFactor = 1.0f;
    uint8_t lowpassOverride = 0;
    int32_t lowpassHz = 0;
    float minFactor = 1.0f;

    // ---- Copied from the settings (rows 1 .. 86; reset values in the rows) ----
    float foldDepth{};           // 1
    uint8_t shortOverlapMode{};  // 2
    uint8_t highsPlainClamp{};
    float weightMid{};  // 3
    float weightLow{};  // 4
    float weightHigh{};
    uint8_t flatnessInBoth{};         // 5
    uint8_t highLowRatioEnable{};     // 6
    uint8_t bassProtectionEnabled{};  // 7
    float levelFloor{};               // 8, reducible
    uint8_t preClipBand{};            // 9
    float preClipLowHz{};             // 10
    float preClipHighHz{};
    float preClipLevel{};     // 11
    int32_t preClipPasses{};  // 12
    uint8_t preClipSloped{};  // 13
    uint8_t postClipBand{};   // 14
    float postClipLowHz{};    // 15
    float postClipHighHz{};
    float postClipLevel{};     // 16
    int32_t postClipPasses{};  // 17
    float lowSplitHz{};        // 18
    float upperLimitHz{};
    uint8_t upperLimitFloorEnabled{};  // 19
    float levelCeiling{};              // 20, reducible
    float toneLevelScale{};            // 21
    float bandGain{};
    float shelfGain{};
    float subBlockDepth{};
    float driveAmount{};    // 22
    float hfWidth{};        // 23
    float peakMapSlope{};   // 24
    float allowanceBias{};  // 25
    float bassTonalityBias{};
    float highsLevel{};         // 26
    float driveMax{};           // 27
    float secondBandLevel{};    // 28, reducible
    float flatnessFloor{};      // 29
    float highMixBase{};        // 30
    float softFocus{};          // 31
    uint8_t highBoostEnable{};  // 32
    float highBoost{};          // 33
    float softClipLevel{};      // 34, 0 from 3.91 on
    uint8_t bassSymmetryOn{};   // 35
    uint8_t smoothSlope{};      // 36
    float holdTime{};           // 37
    float reliefCeiling{};      // 38, reducible
    float releaseRate{};        // 39
    float reliefDamping{};
    float maskingGain{};  // 40
    float maskingCornerHz{};
    float maskingHeadroom{};  // 41
    float bandLimitFactor{};  // 42
    float bassKneeLevel{};    // 43
    float shortPassGain{};    // 44
    float mediumPassGain{};
    float floorStrengthSmall{};
    float floorStrengthLarge{};
    float floorOffsetScale{};  // 45
    float floorCapFactor{};    // 46
    float rangeStartHz{};      // 47
    float bandRatioWeight{};
    uint8_t rangeCrossfade{};     // 48
    float lowCorrectionFactor{};  // 49
    uint8_t lowsReclipOn{};       // 50
    float lowsClipLevel{};        // 51
    uint8_t spreadAboveMid{};     // 52
    uint8_t imdLegacy{};          // 53
    float highImdStrength{};      // 54
    float highImdThreshold{};     // 55
    float highImdStartHz{};
    float midImdStrength{};
    float midImdThreshold{};
    float midImdStartHz{};    // 56
    float imdGateFraction{};  // 57
    float gateFraction{};
    int32_t softPassCount{};  // 58
    int32_t subBandPasses{};
    int32_t midPassCount{};    // 59
    uint8_t keepLouderBins{};  // 60
    uint8_t curveEnable{};     // 61
    float tonalSensitivity{};  // 62
    float curveLimitBase{};
    float bandWidthHz{};  // 63
    float bandSelectRatio{};
    uint8_t preLimiterEnabled{};              // 64
    int32_t windowOrder{};                    // 65
    float preLimiterLevel{};                  // 66
    float preLimiterFloor{};                  // 67, times the value before it
    float preLimiterSmothering{};             // 68
    uint8_t preLimiterAfterBassProtection{};  // 69
    uint8_t preLimiterMonitor{};
    uint8_t preLimiterDifference{};
    uint8_t subtractInput{};
    float preLimiterTonesOnly{};  // 70
    float preLimiterTonesThreshold{};
    uint8_t shortStageReach{};  // 71
    uint8_t oversampleSums{};   // 72
    uint8_t driveOn{};          // 73
    uint8_t runAsLimiter{};     // 74
    float limitAttackMs{};      // 75
    float limitReleaseMs{};
    float bassSensitivity{};
    float bassDetectHz{};
    float noBassRelativeTime{};    // 76
    float bassFadeoutMs{};         // 77
    uint8_t limiterLegacyMode{};   // 78
    uint8_t skipLowBandPreclip{};  // 79
    int32_t preclipPasses{};       // 80
    float preclipLevelScale{};     // 81
    uint8_t stopAfterBands{};      // 82
    float highsLevelSlope{};       // 83
    uint8_t octaveSpreadEnable{};  // 84
    float octaveRampTopHz{};       // 85
    float octaveRampBottomHz{};
    float octaveSpreadGain{};
    float octaveSpreadCap{};
    int32_t subBandMode{};  // 86

    // ---- Members no settings field feeds (their reset values stay) ----
    uint8_t extraPassCount = 0;
    uint8_t restoreLowBand = 0;
    uint8_t loosenLastPasses = 0;
    uint8_t highsSplitOn = 0;
    uint8_t highsSplitCycle = 0;
    float upperLimitFloorHz = 0.0f;
    uint8_t stopAfterBandsAllowed = 0;
    uint8_t blendPass = 0;
    uint8_t skipBandRatio = 0;
    uint8_t plainFrameMagnitudes = 0;
    uint8_t cutoffEnable = 0;
    int32_t cutoffHz = 0;
    float initialWorkGain = 1.0f;
    float spreadDecay = 1.0f;
    uint8_t fixedDecay = 0;
    uint8_t curveChanged = 0;
};

// The call's part of the refresh.
struct StageCall {
    bool measuring = false;
    bool altFlag = false;
    uint8_t linkFlag = 0;
    bool compositeRequest = false;
    bool compositeDirect = false;    // the effective composite-direct byte
    uint8_t companion = 0;           // its companion byte, written only with compositeRequest
    bool skipClosingPasses = false;  // the composite route continues the block
    int32_t qualityLevel = 0;
    uint8_t stageOption = 0;
    uint8_t fullRepetitions = 0;
    uint8_t fallbackOption = 0;
    float gainReduction = 0.0f;
    float channelGains[2] = {1.0f, 1.0f};
    bool unityChannel1 = false;
    uint8_t lowpassOverride = 0;
    float lowpassHz = 0.0f;
    int32_t stageIndex = 0;
};

// What the block process derives from the settings before it fills the
// stages: band table, band offset, crossovers, repetition counts, split and
// fallback mode.
struct ClipperBlockPlan {
    float bandTable[6] = {};
    float bandOffset = 0.0f;
    bool fixedTable = false;
    float crossoverLow = 0.0f;
    float crossoverHigh = 0.0f;
    int32_t secondReps = 0;  // R
    int32_t splitFirst = 0;
    int32_t splitSecond = 0;
    bool splitEnabled = false;
    int32_t fallbackMode = 0;
    int32_t windowOrder = 8;  // w = 8 - smallWindow
    int32_t windowSize = 256;
};

// The settings as one block reads them, taken once per block: the fields of
// the block's table copied from the live block (the filter bank stays
// out's own), a finite row's value that is not finite its default, a held
// row's value in its range (a pass count in 0 .. kClipperMaxPasses, the
// sloppy follow-up factor at least 1). planClipperBlock and
// refreshStageParameters take this copy.
void readClipperBlock(const ClipperSettings& live, ClipperSettings& out);

ClipperBlockPlan planClipperBlock(const ClipperSettings& settings, bool fullRepetitions, bool fallbackOption,
                                  bool altFlag);

// The reset values of every member.
void resetStageParameters(StageParameters& p);

// The per-block refresh of one stage: the copied rows with their rules, the
// rule members, then the low-CPU presets (when they apply) and the quality
// ladder.
void refreshStageParameters(StageParameters& p, const ClipperSettings& settings, const ClipperBlockPlan& plan,
                            const StageCall& call);

// The low-CPU presets and the quality ladder alone (the block process runs
// them again after it has handed stage 0's pre-clip group on).
void applyLowCpuPresets(StageParameters& p);
void applyQualityLadder(StageParameters& p, int32_t qualityLevel);

}  // namespace velorin
