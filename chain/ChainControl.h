// The chain's per-block run bytes and values beside its module slots: the
// processor publishes them after every per-frame update, and the stages
// read them at the start of their block (each field whole; see
// publishField and readField).
#pragma once

#include <cstdint>

namespace velorin {

struct ChainControl {
    // Chain front.
    uint8_t runAnalFmDe = 0;   // input de-emphasis
    int32_t analFmDeMode = 0;  // input de-emphasis mode
    uint8_t runDehummer = 0;
    uint8_t runDeclipper = 0;
    uint8_t oversampled = 0;  // decimated input
    uint8_t runDequantizer = 0;
    uint8_t runDelossifier = 0;
    uint8_t runDelossifierAlt = 0;  // delossifier at order 11 or more
    uint8_t runHoleFiller = 0;
    float holeFillerLevel = 0.0f;
    uint8_t runInputBandpass = 0;
    uint8_t runLowLatencyRotator = 0;
    uint8_t runFmHissRemover = 0;
    uint8_t runNoiseGate = 0;

    // Main chain.
    float preAmp = 1.0f;          // the main chain's first gain; copied into every Immersive Bass instance
    uint8_t runPhaseRotator = 0;  // phase rotator in large blocks
    uint8_t runPreLowPass = 0;    // low-pass before processing
    uint8_t runPhaseRepair = 0;   // stereo image and boost
    uint8_t runStereoImage = 0;
    uint8_t runReverbProtection = 0;  // boost
    uint8_t runStereoDelay = 0;
    uint8_t runFakeStereo = 0;  // sample ring module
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
    uint8_t runAgcBandEngine = 0;      // AGC engine pair, first
    uint8_t runPostAgcCompressor = 0;  // AGC engine pair, second
    uint8_t runEqualizer = 0;
    uint8_t trueBass1On = 0;
    uint8_t trueBass2On = 0;
    uint8_t subBassBoostOn = 0;
    uint8_t runSpectralWorker = 0;
    uint8_t runHighsCrossover = 0;
    uint8_t runStereoClip1 = 0;
    uint8_t runStereoClip2 = 0;
    uint8_t runOldMultiband = 0;
    // The old multiband runs the Stereo Boost (mid/side) itself.
    uint8_t oldMultibandBoost = 0;
    uint8_t runBassBoostLegacy = 0;  // bass boost with legacy
    uint8_t runBassBoost = 0;        // bass boost without legacy
    uint8_t runBassClipper = 0;
    uint8_t runStereoReverb = 0;

    // Bandpass group.
    uint8_t runBandpass = 0;
    uint8_t bandpassBrickWall = 0;
    uint8_t bandpassHighPassOn = 0;
    float bandpassLowPassHz = 0.0f;
    float bandpassHighPassHz = 0.0f;
    uint8_t blockOrderDecision = 0;
    uint8_t secondBlockOrderFlag = 0;
    uint8_t bandpassShape = 0;
    uint8_t runBassExciter = 0;

    uint8_t levelHistoryMode = 0;  // composite limiter
    uint8_t runWidebandCompressor = 0;
    uint8_t widebandAgcStyle = 0;
    uint8_t runWidebandEngine1 = 0;  // wideband engine pair, first
    uint8_t runWidebandEngine2 = 0;  // wideband engine pair, second
    float finalLimitScale = 0.0f;    // clipper drive
    float clipperSecondValue = 0.0f;
    uint8_t imagePhaseLimit = 0;
    uint8_t imageDifference = 0;
    uint8_t customEmphasisFlag = 0;  // lossy-protection active
    float customEmphasisTau = 0.0f;  // lossy-protection time constant
    uint8_t limiterA = 0;
    float limiterAValue = 0.0f;
    uint8_t amStereoNotMono = 0;
    uint8_t amStereoOn = 0;
    uint8_t runPreemphasisLimiting = 0;  // clipper copy
    uint8_t bandpassSwitchCopy = 0;
    uint8_t outputFilter = 0;
    uint8_t displayOption = 0;
    uint8_t bandpassSwitch = 0;
    uint8_t amMonoOutput = 0;
    float amAsymmetryGains[3] = {0.0f, 0.0f, 0.0f};
    float compositeInjection = 0.0f;
    uint8_t zezararozeOn = 0;
    // The composite path: what its stages switch on and the values they scale by.
    uint8_t compositeClipperActive = 0;
    float compositeAudioShare = 0.0f;  // the MPX audio share
    float compositeDecimation = 0.0f;  // the input decimation factor
    uint8_t compositeStereo = 0;
    uint8_t cleanupClipFlag = 0;
    uint8_t compositeRds = 0;
    uint8_t nonLinearDeemphasis = 0;
    uint8_t compositeMpxOn = 0;
    uint8_t compositeHighRateMpx = 0;
    float compositeGain = 0.0f;    // the FM block's composite gain
    uint8_t customEmphasisOn = 0;  // lossy-protection emphasis
    uint8_t furtherFilter1 = 0;
    float furtherFilter1Value = 0.0f;
    uint8_t furtherFilter2 = 0;
    float furtherFilter2Value = 0.0f;
    int32_t heavyProcessingLimit = 0;
    uint8_t framesBelowLimit = 0;  // frames since start below the limit
};

}  // namespace velorin
