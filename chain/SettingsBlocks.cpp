#include "chain/SettingsBlocks.h"

#include <cstddef>

#include "chain/ProcessorSettings.h"

namespace velorin {

namespace {

// Byte position of each block in the record, in SettingsBlock order; -1 for
// a block the record does not hold.
constexpr ptrdiff_t kBlockOffsets[static_cast<int32_t>(SettingsBlock::Count)] = {
    offsetof(ProcessorSettings, stereo[0]),  // StereoRecord0
    offsetof(ProcessorSettings, stereo[1]),  // StereoRecord1
    offsetof(ProcessorSettings, stereo[2]),  // StereoRecord2
    offsetof(ProcessorSettings, stereo[3]),  // StereoRecord3
    offsetof(ProcessorSettings, oldMultiband),  // OldMultiband
    offsetof(ProcessorSettings, phaseRotation),  // PhaseRotation
    offsetof(ProcessorSettings, widebandCompressor),  // WidebandCompressor
    offsetof(ProcessorSettings, autoEq),  // AutoEq
    offsetof(ProcessorSettings, bassEq),  // BassEq
    offsetof(ProcessorSettings, agc),  // Agc
    offsetof(ProcessorSettings, preAgc),  // PreAgc
    offsetof(ProcessorSettings, agcMultiband),  // Multiband110
    offsetof(ProcessorSettings, sampleRing),  // SampleRing
    offsetof(ProcessorSettings, bandpass),  // Bandpass
    offsetof(ProcessorSettings, bandpass.filter[0]),  // BandLimits
    offsetof(ProcessorSettings, outputEmphasis),  // EmphasisA
    offsetof(ProcessorSettings, emphasisB),  // EmphasisB
    offsetof(ProcessorSettings, noiseGate[0]),  // NoiseGate1
    offsetof(ProcessorSettings, noiseGate[1]),  // NoiseGate2
    offsetof(ProcessorSettings, bassExciter),  // BassExciter
    offsetof(ProcessorSettings, stftLimiter),  // StftLimiter
    offsetof(ProcessorSettings, fmHissRemover),  // FmHissRemover
    offsetof(ProcessorSettings, limiterStage),  // LimiterStage
    offsetof(ProcessorSettings, bassAgc),  // BassAgc
    offsetof(ProcessorSettings, lowLatencyPhaseRotator),  // LowLatencyPhaseRotator
    offsetof(ProcessorSettings, declipper),  // Declipper
    offsetof(ProcessorSettings, dequantizer),  // Dequantizer
    offsetof(ProcessorSettings, longSampleRing),  // LongSampleRing
    offsetof(ProcessorSettings, finalLimiter),  // FinalLimiter
    offsetof(ProcessorSettings, preemphasisLimiter),  // PreemphasisLimiter
    offsetof(ProcessorSettings, laneClipper),  // LaneClipper
    -1,  // WidebandBandEngine: no part of its own in the record yet
    offsetof(ProcessorSettings, multiband1),  // Multiband1
    offsetof(ProcessorSettings, multiband2),  // Multiband2
    offsetof(ProcessorSettings, mainEqualizer),  // MainEqualizer
    offsetof(ProcessorSettings, phaseDelay),  // PhaseDelay
    offsetof(ProcessorSettings, compressorType2),  // BandEngine1
    offsetof(ProcessorSettings, naturalDynamics),  // NaturalDynamics
    offsetof(ProcessorSettings, delossifier),  // Delossifier
    offsetof(ProcessorSettings, dehummer1),  // Dehummer
    offsetof(ProcessorSettings, widebandAgc),  // WidebandAgc
    offsetof(ProcessorSettings, postAgcCompressor),  // PostAgcCompressor
    offsetof(ProcessorSettings, bassBoost),  // BassBoost
    offsetof(ProcessorSettings, immersiveBass),  // ImmersiveBass
    offsetof(ProcessorSettings, legacyBassBoost),  // LegacyBassBoost
    offsetof(ProcessorSettings, bassClipper),  // BassClipper
    offsetof(ProcessorSettings, hardLimit),  // HardLimit
    offsetof(ProcessorSettings, reverbProtection),  // ReverbProtection
    offsetof(ProcessorSettings, stereoDelay),  // StereoDelay
    offsetof(ProcessorSettings, trueBass),  // TrueBass
    offsetof(ProcessorSettings, subBassBoostEq),  // SubBassBoostEq
    offsetof(ProcessorSettings, subBassBoostAgc),  // SubBassBoostAgc
    offsetof(ProcessorSettings, highsWorker),  // SpectralWorkerA
    offsetof(ProcessorSettings, highsCrossover),  // HighsCrossover
    offsetof(ProcessorSettings, stereoClip[0]),  // StereoClip1
    offsetof(ProcessorSettings, stereoClip[1]),  // StereoClip2
    offsetof(ProcessorSettings, holeFillerWorker),  // SpectralWorkerB
    offsetof(ProcessorSettings, bassExciterWorker),  // SpectralWorkerC
    offsetof(ProcessorSettings, levelHistory),  // LevelHistory
    offsetof(ProcessorSettings, inputDeemphasis),  // InputDeemphasis
    offsetof(ProcessorSettings, lowLevelBoost),  // LowLevelBoost
    offsetof(ProcessorSettings, stereoReverb),  // StereoReverb
    offsetof(ProcessorSettings, equalizer3),  // StereoReverbEq
    offsetof(ProcessorSettings, analFmDe),  // AnalFmDe
};

}  // namespace

void* settingsBlock(ProcessorSettings* settings, SettingsBlock block)
{
    const int32_t index = static_cast<int32_t>(block);
    if (!settings || index < 0 || index >= static_cast<int32_t>(SettingsBlock::Count) || kBlockOffsets[index] < 0)
        return nullptr;
    return reinterpret_cast<unsigned char*>(settings) + kBlockOffsets[index];
}

}  // namespace velorin
