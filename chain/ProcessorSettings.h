// The processor's settings record: one place from which every processing
// module takes its settings. It is one plain record of per-module blocks,
// each declared by its module; every block starts on a 64-byte boundary and
// the record is allocated 64-byte aligned, once, by create(). The chain and
// the frame path read it directly (modules get pointers to their blocks);
// the settings walkers copy parameter values in and out.
//
// Block order (the order of the members below):
//   stereo processor records 0..3 (modes 0, 0, 2, 3); old multiband; phase
//   rotation; wideband compressor; Auto EQ; Bass EQ; AGC; pre-AGC engine;
//   the AGC's single-band container; sample ring (fake stereo); bandpass;
//   emphasis A (output emphasis) and B; noise gates 1 and 2 with their level
//   records; bass exciter; STFT limiter module; FM hiss remover; limiter
//   stage; bass AGC; low-latency phase rotator; declipper; dequantizer; long
//   sample ring; final limiter; pre-emphasis limiter; lane clippers;
//   compressor-type record 1; Multiband 1; Multiband 2; main equaliser;
//   phase delay; compressor-type record 2; Natural Dynamics; delossifier;
//   dehummer 1; wideband AGC; post AGC detector (kind 2) and wideband AGC
//   detector (kind 3); post AGC compressor; bass boost; Immersive Bass;
//   legacy bass boost; bass clipper; hard limit; reverb protection; stereo
//   delay; True Bass; Sub Bass Boost equaliser, its detector and its AGC;
//   spectral workers (highs); highs crossover; stereo clip 1 and 2; spectral
//   workers (hole filler, bass exciter); level history; emphasis C; FM
//   output; FM calibration; emphasis D (input de-emphasis); Low Level Boost
//   detector and engine; stereo reverb; equaliser 3; equaliser block 1;
//   dehummer 2; equaliser block 2; noise gate 3 with its level record; the
//   four-band container; ANAL FM DE; codec output; hear block; then the
//   AGC's own emphasis record.
//
// Size: sizeof(ProcessorSettings) is 577,856 bytes with the real equaliser
// and emphasis records. The multiband blocks and the level history
// own further records, allocated by create().
#pragma once

#include <cstdint>

#include "chain/HearSettings.h"
#include "clipping/ClipperSettings.h"
#include "codec/CodecDestinationSettings.h"
#include "dsp/EmphasisSettings.h"
#include "dsp/FmCalibrationSettings.h"
#include "dynamics/AgcEngineSettings.h"
#include "dynamics/CompressorTypeSettings.h"
#include "dynamics/LevelHistorySettings.h"
#include "dynamics/MultibandSettings.h"
#include "fm/FmOutputSettings.h"
#include "modules/bass/BassSettings.h"
#include "modules/fftdynamics/NoiseGateSettings.h"
#include "modules/fftdynamics/OldMultibandSettings.h"
#include "modules/fftdynamics/WidebandCompressorSettings.h"
#include "modules/input/VoiceDetectionSettings.h"
#include "modules/restoration/RestorationSettings.h"
#include "modules/spectral/DehummerSettings.h"
#include "modules/spectral/SpectralWorkerSettings.h"
#include "modules/stages/AgcSettings.h"
#include "modules/stages/ChainStageSettings.h"
#include "modules/stages/EqualizerSettings.h"
#include "modules/stereo/BrillianceSettings.h"
#include "modules/stereo/StereoProcessorSettings.h"

namespace velorin {

struct alignas(64) ProcessorSettings {
    StereoProcessorSettings stereo[4];
    OldMultibandSettings oldMultiband;
    PhaseRotatorSettings phaseRotation;
    WidebandCompressorSettings widebandCompressor;
    MultibandSettings autoEq;  // container id 80
    MultibandSettings bassEq;  // container id 90
    AgcSettings agc;
    AgcEngineSettings preAgc;        // detector: band 1 of agcMultiband
    MultibandSettings agcMultiband;  // container id 110, single band
    SampleRingSettings sampleRing;
    BandpassSettings bandpass;
    EmphasisSettings outputEmphasis;  // emphasis A: mode = output pre-emphasis type
    NoiseGateSettings noiseGate[2];  // the repair gate and the highs gate
    NoiseGateLevels noiseGateLevels[2];
    BassExciterSettings bassExciter;
    StftLimiterModuleSettings stftLimiter;
    FmHissRemoverSettings fmHissRemover;
    LimiterStageSettings limiterStage;
    BassAgcSettings bassAgc;
    LowLatencyPhaseRotatorSettings lowLatencyPhaseRotator;
    DeclipperSettings declipper;
    DequantizerSettings dequantizer;
    LongSampleRingSettings longSampleRing;
    FinalLimiterSettings finalLimiter;
    PreemphasisLimiterSettings preemphasisLimiter;
    ClipperSettings laneClipper;
    CompressorTypeSettings compressorType1;  // type 0, drives widebandAgcSub
    MultibandSettings multiband1;            // container id 30
    MultibandSettings multiband2;            // container id 60
    EqualizerSettings mainEqualizer;
    PhaseDelaySettings phaseDelay;
    CompressorTypeSettings compressorType2;  // type 1, drives postAgcSub (band engine 1)
    MultibandSettings naturalDynamics;       // container id 20
    DelossifierSettings delossifier;
    DehummerSettings dehummer1;
    AgcEngineSettings widebandAgc;
    AgcEngineSubSettings postAgcSub;      // kind 2
    AgcEngineSubSettings widebandAgcSub;  // kind 3
    AgcEngineSettings postAgcCompressor;
    BassBoostSettings bassBoost;
    ImmersiveBassSettings immersiveBass;
    LegacyBassBoostSettings legacyBassBoost;
    BassClipperSettings bassClipper;
    HardLimitSettings hardLimit;
    TruePeakLimitSettings truePeakLimit;
    ReverbProtectionSettings reverbProtection;
    StereoDelaySettings stereoDelay;
    TrueBassSettings trueBass;
    EqualizerSettings subBassBoostEq;
    AgcEngineSubSettings subBassBoostAgcSub;  // kind 2
    AgcEngineSettings subBassBoostAgc;
    SpectralWorkerSettings highsWorker;  // variant bytes 0, 0
    HighsExciterSettings highsCrossover;
    BrillianceSettings stereoClip[2];          // Brilliance, AM Brilliance
    SpectralWorkerSettings holeFillerWorker;   // variant bytes 1, 0
    SpectralWorkerSettings bassExciterWorker;  // variant bytes 0, 1
    LevelHistorySettings levelHistory;
    EmphasisSettings emphasisC;
    FmOutputSettings fm;
    FmCalibrationSettings fmCalibration;
    EmphasisSettings inputDeemphasis;       // emphasis D
    AgcEngineSubSettings lowLevelBoostSub;  // kind 2
    AgcEngineSettings lowLevelBoost;
    StereoReverbSettings stereoReverb;
    EqualizerSettings equalizer3;
    EqualizerSettings equalizerBlock1;
    DehummerSettings dehummer2;  // no dehummer reads it
    EqualizerSettings equalizerBlock2;
    NoiseGateSettings noiseGate3;
    NoiseGateLevels noiseGateLevels3;
    MultibandSettings fourBandMultiband;
    VoiceDetectionSettings analFmDe;
    CodecDestinationSettings codec;
    HearSettings hear;
    EmphasisSettings agcEmphasis;  // the AGC's own, agc.emphasis points here
    // Not settings: where the engines of the five engine blocks show their
    // shape factors (each block's shapeDisplay points at its record).
    AgcShapeDisplay preAgcShapes;
    AgcShapeDisplay widebandAgcShapes;
    AgcShapeDisplay postAgcCompressorShapes;
    AgcShapeDisplay subBassBoostAgcShapes;
    AgcShapeDisplay lowLevelBoostShapes;

    // Allocates and builds the record (blocks, pointers, per-band records).
    // Null when memory runs out ("Memory allocation of size %d failed." has
    // been printed); the owner then ends the program. The owner calls
    // setDefaults() afterwards.
    static ProcessorSettings* create();
    // Frees the record and every record it owns.
    static void destroy(ProcessorSettings* settings);

    // Factory values of every block. Keeps every pointer and owned record,
    // the layout and variant bytes, the stereo modes, the compressor types,
    // the dehummer blocks, emphasis C, the detector records other than the
    // Sub Bass Boost one, and the hear block; restarts the curves of the
    // equaliser blocks and emphasis A and D; last derives the noise gate
    // thresholds from their level records. Never allocates.
    void setDefaults();

    ProcessorSettings(const ProcessorSettings&) = delete;
    ProcessorSettings& operator=(const ProcessorSettings&) = delete;

private:
    ProcessorSettings() = default;
    ~ProcessorSettings() = default;
    bool build();
};

}  // namespace velorin
