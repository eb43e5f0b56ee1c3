#include "chain/SettingsBlocks.h"

#include <cstddef>

namespace {

// Byte position of each block in the record, in SettingsBlock order.
constexpr int32_t kBlockOffsets[static_cast<int32_t>(SettingsBlock::Count)] = {
    0,       // StereoRecord0
    128,     // StereoRecord1
    256,     // StereoRecord2
    384,     // StereoRecord3
    512,     // OldMultiband
    960,     // PhaseRotation
    1024,    // WidebandCompressor
    1088,    // AutoEq
    2624,    // BassEq
    4160,    // Agc
    4352,    // PreAgc
    4800,    // Multiband110
    6336,    // SampleRing
    6400,    // Bandpass
    6464,    // BandLimits
    6592,    // EmphasisA
    12992,   // EmphasisB
    19392,   // NoiseGate1
    19776,   // NoiseGate2
    20288,   // BassExciter
    20352,   // StftLimiter
    20416,   // FmHissRemover
    20480,   // LimiterStage
    20544,   // BassAgc
    20608,   // LowLatencyPhaseRotator
    20672,   // Declipper
    20864,   // Dequantizer
    20928,   // LongSampleRing
    20992,   // FinalLimiter
    21056,   // PreemphasisLimiter
    21120,   // LaneClipper
    27008,   // WidebandBandEngine
    28224,   // Multiband1
    29760,   // Multiband2
    31296,   // MainEqualizer
    37696,   // PhaseDelay
    44160,   // BandEngine1
    44352,   // NaturalDynamics
    45888,   // Delossifier
    45952,   // Dehummer
    248960,  // WidebandAgc
    262336,  // PostAgcCompressor
    262784,  // BassBoost
    262848,  // ImmersiveBass
    263040,  // LegacyBassBoost
    263232,  // BassClipper
    263424,  // HardLimit
    263488,  // ReverbProtection
    263552,  // StereoDelay
    263680,  // TrueBass
    263808,  // SubBassBoostEq
    276672,  // SubBassBoostAgc
    277120,  // SpectralWorkerA
    277376,  // HighsCrossover
    277440,  // StereoClip1
    277504,  // StereoClip2
    277568,  // SpectralWorkerB
    277824,  // SpectralWorkerC
    278080,  // LevelHistory
    285248,  // InputDeemphasis
    298112,  // LowLevelBoost
    298560,  // StereoReverb
    298624,  // StereoReverbEq
    536640,  // AnalFmDe
};

}  // namespace

void* settingsBlock(ProcessorSettings* settings, SettingsBlock block)
{
    const int32_t index = static_cast<int32_t>(block);
    if (!settings || index < 0 || index >= static_cast<int32_t>(SettingsBlock::Count))
        return nullptr;
    return reinterpret_cast<unsigned char*>(settings) + kBlockOffsets[index];
}
