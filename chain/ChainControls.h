// The chain's per-block run fields beside the module slots: run bytes of the
// module steps, mode bytes, ints and floats of the chain front, the main
// chain and the output stages. The processor writes them after every
// per-frame update (with publishField); the stages read each one whole
// (readField) when they reach it. The snapshot fields, which travel
// together, are in ChainSnapshot.
#pragma once

#include <cstdint>

struct ChainControls {
    // ---- Chain front ----
    uint8_t runAnalFmDe = 0;
    int32_t inputDeemphasisMode = 0;
    uint8_t runDehummer = 0;
    uint8_t runDeclipper = 0;
    uint8_t oversampled = 0;          // decimated input
    uint8_t runDequantizer = 0;
    uint8_t runDelossifier = 0;       // block order above 11
    uint8_t runDelossifierAlt = 0;    // block order 11: only the hole filler
    uint8_t runHoleFiller = 1;
    uint8_t runFmHissRemover = 0;
    uint8_t runNoiseGate = 0;

    // ---- Main chain run bytes ----
    uint8_t runInputBandpass = 0;
    uint8_t runLowLatencyRotator = 0;
    float preAmp = 1.0f;              // copied into every Immersive Bass instance
    uint8_t runPhaseRotator = 0;      // phase rotator in large blocks
    uint8_t runPreLowPass = 0;        // "Lowpass filter before processing"
    uint8_t runPhaseRepair = 0;       // stereo image and boost
    uint8_t runStereoImage = 0;
    uint8_t runReverbProtection = 0;  // boost
    uint8_t runStereoDelay = 0;
    uint8_t runFakeStereo = 0;        // sample ring module
    uint8_t runNaturalDynamics = 0;
    uint8_t runAutoEq = 0;
    uint8_t runBassEq = 0;
    uint8_t runImmersiveBass = 0;
    uint8_t runLowLevelBoost = 0;
    uint8_t runPreAgc = 0;
    uint8_t runAgc = 0;
    uint8_t runAgcAlt = 0;
    uint8_t runPhaseDelay = 0;
    uint8_t runBassAgc = 0;
    uint8_t runAgcBandEngine = 0;
    uint8_t runPostAgcCompressor = 0;
    uint8_t runEqualizer = 0;
    uint8_t trueBass1On = 0;
    uint8_t trueBass2On = 0;
    uint8_t subBassBoostOn = 0;
    uint8_t runSpectralWorker = 0;
    uint8_t runHighsCrossover = 0;
    uint8_t runStereoClip[2] = {0, 0};
    uint8_t runOldMultiband = 0;
    uint8_t runLegacyBassBoost = 0;   // bass boost with legacy
    uint8_t runBassBoost = 0;         // bass boost without legacy
    uint8_t runBassClipper = 0;
    uint8_t runStereoReverb = 0;

    // Bandpass group.
    uint8_t lowPassOn = 0;            // the chain's low-pass flag (bandpass run)
    uint8_t secondLowPass = 0;        // take the bandpass block's second low-pass
    uint8_t thirdLowPass = 0;         // take its third low-pass
    float bandpassValues[2] = {0.0f, 0.0f};
    uint8_t blockOrderFlags[2] = {0, 0};
    uint8_t bandpassShape = 0;
    uint8_t runBassExciter = 0;

    uint8_t levelHistoryMode = 0;     // composite limiter
    uint8_t runWidebandFirst = 0;     // SB1: wideband compressor or STFT limiter
    uint8_t stftLimiterSelect = 0;    // SB1 runs the STFT limiter module
    uint8_t stftLimiterBypass = 0;    // the STFT limiter module's bypass flag
    uint8_t runWidebandBandEngine = 0;
    uint8_t runWidebandAgc = 0;
    float finalLimitScale = 0.0f;     // clipper drive
    float clipperSecondValue = 0.0f;
    uint8_t imageBlockBytes[2] = {0, 0};
    uint8_t customEmphasisFlag = 0;   // lossy-protection active
    float customEmphasisTau = 0.0f;   // us
    uint8_t limiterA = 0;
    float limiterAValue = 0.0f;
    uint8_t amStereoNotMono = 0;
    uint8_t amStereoOn = 0;
    uint8_t runPreemphasisLimiting = 0;  // clipper copy
    uint8_t bandpassSwitchCopy = 0;
    uint8_t outputFilterFlag = 0;
    uint8_t displayOption = 0;
    uint8_t bandpassSwitch = 0;
    uint8_t amMonoOutput = 0;
    float amAsymmetryGains[3] = {1.0f, 1.0f, 1.0f};
    float compositeInjection = 0.0f;
    uint8_t zezararozeOn = 0;
    uint8_t cleanupClipFlag = 0;
    uint8_t nonLinearDeemphasis = 0;
    uint8_t customEmphasisOn = 0;
    uint8_t furtherFilterOn[2] = {0, 0};
    float furtherFilterValue[2] = {0.0f, 0.0f};
    uint8_t belowLimitByte = 0;       // frames since start below the limit

    // ---- Low-pass passes (LP ETC, LP2 ETC) ----
    uint8_t latePassEnable[2] = {0, 0};
    uint8_t exactHighPass = 0;
    uint8_t transitionInverted = 0;   // stored inverted
    uint8_t brickWall = 0;
    uint8_t deferLatePass = 0;
    uint8_t lateLowPass = 0;
    uint8_t lateHighPassEnable = 0;

    // ---- Module low-cut correction (end of DL) ----
    uint8_t lowCutCorrection[4] = {0, 0, 0, 0};
    float lowCutA = 0.0f;
    float lowCutB = 0.0f;

    // ---- Block selectors of the output stages ----
    int32_t processingMode = 1;       // 1..6
    uint8_t laneLowPassOverride = 0;
    uint8_t mode3Flag = 0;
    uint8_t keepLevel = 0;
    uint8_t usePreGain = 0;
    float drive = 1.0f;
    uint8_t fmPath = 0;
    uint8_t amPath = 0;
    uint8_t endSelect1 = 0;
    uint8_t endSelect2 = 0;
    uint8_t outputRequests[3] = {0, 0, 0};
    uint8_t finalLimiterGroup[3] = {0, 0, 0};

    // ---- 412-2, clipper lanes, END ----
    uint8_t runHardLimit = 0;
    uint8_t hardLimiterMode = 0;
    float hardLimiterLevel = 0.0f;
    float outputLevels[2] = {1.0f, 1.0f};   // A and B
    uint8_t clipEmphasisOn = 0;
    float clipEmphasisTau = 0.0f;
    uint8_t outputDeemphasisCustom[2] = {0, 0};
    float outputDeemphasisTau[2] = {0.0f, 0.0f};
    uint8_t runMultipathStereo = 0;
    uint8_t runStreamingStereo = 0;
    float inverseOutputLevel = 1.0f;
    float clipperLevel = 1.0f;
    float clipperScale = 1.0f;
    uint8_t compositeOn = 0;
    uint8_t compositeGate = 0;
    float endGain = 1.0f;

    // ---- Written by the stages ----
    float amStereoGain = 1.0f;
};
