#include "chain/ProcessorSettings.h"

#include <new>

#include "core/AlignedAlloc.h"

namespace velorin {

namespace {

// Noise gate threshold factors: repair and third gate, highs gate.
constexpr float kGateFactor = 40.96f;
constexpr float kHighsGateFactor = 409.6f;

void setupEngine(AgcEngineSettings& engine, AgcEngineSubSettings* sub, AgcShapeDisplay* shown,
                 uint8_t symmetric, uint8_t lowLevelBoost)
{
    engine.configured = 1;
    engine.secondGainPath = 0;
    engine.symmetricAgc = symmetric;
    engine.variantModifier = 0;
    engine.lowLevelBoostMode = lowLevelBoost;
    engine.eqVariantFlag = 0;
    engine.subSettings = sub;
    engine.shapeDisplay = shown;
}

void setupDetector(AgcEngineSubSettings& sub, int32_t kind)
{
    sub.kindInit = kind;
    sub.setDefaults();
}

void setupEqualizerBlock(EqualizerSettings& block)
{
    block.eq.reset();
    block.resetHead();
}

// Factory head values and a curve restart, keeping the equaliser's settings.
void restartEqualizerBlock(EqualizerSettings& block)
{
    block.resetHead();
    restartEqualizerCurve(block.eq);
}

template <class T>
void resetBlock(T& block)
{
    block = T();
}

// The AGC's band frequencies are upper band edges: the bass band up to
// 200 Hz, the main band up to 6 kHz, the third band up to 12 kHz; the
// highest band in use always reaches the top of the spectrum.
void setAgcBandEdges(MultibandSettings& agc)
{
    static constexpr float kUpperEdges[] = {200.0f, 6000.0f, 12000.0f};
    for (int b = 0; b < kMultibandMaxBands; ++b) agc.lowerEdge[b] = b < 3 ? kUpperEdges[b] : 22000.0f;
}

}  // namespace

ProcessorSettings* ProcessorSettings::create()
{
    void* memory = allocAligned64Zeroed(static_cast<int32_t>(sizeof(ProcessorSettings)));
    if (!memory) return nullptr;
    ProcessorSettings* settings = new (memory) ProcessorSettings();
    if (!settings->build()) {
        destroy(settings);
        return nullptr;
    }
    return settings;
}

void ProcessorSettings::destroy(ProcessorSettings* settings)
{
    if (!settings) return;
    settings->~ProcessorSettings();
    freeAligned(settings);
}

bool ProcessorSettings::build()
{
    // The member initialisers have written the blocks' initial values; these
    // steps add the set-up that needs more than one block.
    for (StereoProcessorSettings& s : stereo) s.active = 0;
    oldMultiband.setDefaults();

    agc.emphasis = &agcEmphasis;
    agcEmphasis.reset();
    outputEmphasis.reset();

    noiseGate[0].setDefaults();
    noiseGate[1].setDefaults();
    noiseGateLevels[0].setDefaults();
    noiseGateLevels[1].setDefaults();
    laneClipper.setDefaults();

    mainEqualizer.setDefaults();
    setupEqualizerBlock(phaseDelay.curve);
    dehummer1.setDefaults();

    setupDetector(postAgcSub, 2);
    setupDetector(widebandAgcSub, 2);
    subBassBoostEq.setDefaults();
    setupDetector(subBassBoostAgcSub, 2);
    highsWorker.variantA = highsWorker.variantB = 0;
    holeFillerWorker.variantA = holeFillerWorker.variantB = 0;
    bassExciterWorker.variantA = bassExciterWorker.variantB = 0;
    highsWorker.setDefaults();
    holeFillerWorker.setDefaults();
    bassExciterWorker.setDefaults();

    if (!levelHistory.allocateCompressor()) return false;
    levelHistory.setDefaults();
    emphasisC.reset();
    inputDeemphasis.reset();
    setupDetector(lowLevelBoostSub, 2);
    equalizer3.setDefaults();
    setupEqualizerBlock(equalizerBlock1);
    dehummer2.setDefaults();
    setupEqualizerBlock(equalizerBlock2);
    noiseGate3.setDefaults();
    noiseGateLevels3.setDefaults();

    static const int32_t kStereoModes[4] = {0, 0, 2, 3};
    for (int i = 0; i < 4; ++i) {
        stereo[i].active = 1;
        stereo[i].mode = kStereoModes[i];
        stereo[i].applyMode();
    }

    compressorType2.engine = &postAgcSub;
    compressorType2.configured = 1;
    compressorType2.type = 1;
    compressorType2.variant = 0;
    compressorType2.setDefaults();
    setupEngine(postAgcCompressor, &postAgcSub, &postAgcCompressorShapes, 0, 0);
    postAgcCompressor.setDefaults();

    compressorType1.engine = &widebandAgcSub;
    compressorType1.configured = 1;
    compressorType1.type = 0;
    compressorType1.variant = 0;
    compressorType1.setDefaults();
    setupEngine(widebandAgc, &widebandAgcSub, &widebandAgcShapes, 0, 0);
    setupDetector(widebandAgcSub, 3);
    widebandAgc.setDefaults();

    setupEngine(lowLevelBoost, &lowLevelBoostSub, &lowLevelBoostShapes, 0, 1);
    lowLevelBoost.setDefaults();

    if (!agcMultiband.init(0, 2, 2, 0, 0, 0, 1, 0)) return false;
    setAgcBandEdges(agcMultiband);
    // The pre-AGC engine drives band 1 of the AGC's container, which is also
    // the AGC's own detector record.
    setupEngine(preAgc, agcMultiband.bandEngine[1].get(), &preAgcShapes, 1, 0);
    preAgc.setDefaults();
    preAgc.variantModifier = 1;
    preAgc.setDefaults();
    agc.engine = agcMultiband.bandEngine[1].get();
    if (!multiband1.init(0, 3, 3, 0, 0, 0, 0, 0) || !multiband2.init(0, 3, 2, 1, 0, 0, 0, 1) ||
        !autoEq.init(0, 2, 2, 0, 1, 0, 0, 0) || !bassEq.init(0, 2, 2, 0, 1, 1, 0, 0) ||
        !naturalDynamics.init(1, 1, 1, 0, 0, 0, 0, 0))
        return false;

    holeFillerWorker.variantA = 1;
    holeFillerWorker.setDefaults();
    bassExciterWorker.variantB = 1;
    bassExciterWorker.setDefaults();

    noiseGateLevels3.scale = 2.0f;
    if (!fourBandMultiband.init(0, 2, 2, 0, 0, 0, 0, 0)) return false;
    fourBandMultiband.setFourBandDefaults();
    setupEngine(subBassBoostAgc, &subBassBoostAgcSub, &subBassBoostAgcShapes, 0, 0);
    subBassBoostAgc.eqVariantFlag = 1;
    subBassBoostAgc.setDefaults();
    return true;
}

void ProcessorSettings::setDefaults()
{
    analFmDe.setDefaults();
    for (StereoProcessorSettings& s : stereo) s.applyMode();
    stereo[0].maxAngle = 0.6666667f;
    stereo[0].centerAngle = 0.7777778f;
    oldMultiband.setDefaults();
    multiband1.setDefaults();
    multiband2.setDefaults();
    autoEq.setDefaults();
    bassEq.setDefaults();
    resetBlock(bassBoost);
    resetBlock(immersiveBass);
    resetBlock(legacyBassBoost);
    resetBlock(bassClipper);
    resetBlock(hardLimit);
    resetBlock(truePeakLimit);
    resetBlock(reverbProtection);
    resetBlock(stereoDelay);
    resetBlock(trueBass);
    widebandCompressor.setDefaults();
    resetBlock(phaseRotation);

    compressorType1.setDefaults();
    widebandAgc.setDefaults();
    lowLevelBoost.setDefaults();
    naturalDynamics.setDefaults();
    compressorType2.setDefaults();
    agcMultiband.setDefaults();
    setAgcBandEdges(agcMultiband);
    preAgc.setDefaults();

    resetBlock(sampleRing);
    noiseGate[0].setDefaults();
    noiseGate[1].setDefaults();
    noiseGateLevels[0].setDefaults();
    noiseGateLevels[1].setDefaults();
    bandpass.setDefaults();
    agc.setDefaults();

    restartEqualizerBlock(mainEqualizer);
    restartEqualizerBlock(phaseDelay.curve);
    phaseDelay.slowFir = 0;
    phaseDelay.lookahead = 1.0f;
    phaseDelay.lookaheadSlope = 0.5f;
    restartEqualizerBlock(subBassBoostEq);
    restartEqualizerBlock(equalizer3);
    restartEqualizerBlock(equalizerBlock1);
    restartEqualizerBlock(equalizerBlock2);
    restartEqualizerCurve(outputEmphasis.eq);
    restartEqualizerCurve(inputDeemphasis.eq);

    resetBlock(bassExciter);
    resetBlock(stftLimiter);
    resetBlock(fmHissRemover);
    resetBlock(limiterStage);
    resetBlock(bassAgc);
    resetBlock(lowLatencyPhaseRotator);
    resetBlock(declipper);
    resetBlock(dequantizer);
    resetBlock(longSampleRing);
    resetBlock(finalLimiter);
    resetBlock(preemphasisLimiter);
    resetBlock(delossifier);
    resetBlock(stereoReverb);
    resetBlock(highsCrossover);
    resetBlock(stereoClip[0]);
    resetBlock(stereoClip[1]);
    stereoClip[1].followLowPass = 1;
    laneClipper.setDefaults();

    levelHistory.setDefaults();
    subBassBoostAgcSub.setDefaults();
    subBassBoostAgc.setDefaults();
    highsWorker.setDefaults();
    holeFillerWorker.setDefaults();
    bassExciterWorker.setDefaults();
    fm.setDefaults();
    codec.setDefaults();
    noiseGate3.setDefaults();
    noiseGateLevels3.setDefaults();
    fourBandMultiband.setDefaults();
    fourBandMultiband.setFourBandDefaults();

    noiseGateLevels[0].applyTo(noiseGate[0], kGateFactor);
    noiseGateLevels[1].applyTo(noiseGate[1], kHighsGateFactor);
    noiseGateLevels3.applyTo(noiseGate3, kGateFactor);
}

}  // namespace velorin
