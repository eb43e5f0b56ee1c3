// The blocks of the processor's settings record that the chain binds its
// modules to, named so that construction tables can hold them as data.
// settingsBlock() is the one place that knows where a block lies in the
// record; the chain never needs the record's full definition.
#pragma once

#include <cstdint>

namespace velorin {

struct ProcessorSettings;

enum class SettingsBlock : int32_t {
    None = -1,
    StereoRecord0,           // first FftStereoProcessor of the chain
    StereoRecord1,           // second FftStereoProcessor of the chain
    StereoRecord2,           // the lanes' stereo processor on the third record
    StereoRecord3,           // the lanes' stereo processor on the fourth record
    OldMultiband,
    PhaseRotation,
    WidebandCompressor,
    AutoEq,                  // multiband container id 80
    BassEq,                  // multiband container id 90
    Agc,
    PreAgc,                  // voice tracking pre-AGC engine
    Multiband110,            // multiband container id 110
    SampleRing,
    Bandpass,
    BandLimits,              // first band-limit record inside the bandpass block
    EmphasisA,               // the first emphasis block (output emphasis)
    EmphasisB,               // the second emphasis block (end emphasis)
    NoiseGate1,
    NoiseGate2,
    BassExciter,
    StftLimiter,
    FmHissRemover,
    LimiterStage,
    BassAgc,
    LowLatencyPhaseRotator,
    Declipper,
    Dequantizer,
    LongSampleRing,
    FinalLimiter,
    PreemphasisLimiter,
    LaneClipper,             // ClipperSettings of the clippers
    WidebandBandEngine,      // second single-band block, inside the lane clipper block
    Multiband1,              // container id 30
    Multiband2,              // container id 60
    MainEqualizer,
    PhaseDelay,
    BandEngine1,             // first single-band block
    NaturalDynamics,         // container id 20
    Delossifier,
    Dehummer,
    WidebandAgc,
    PostAgcCompressor,
    BassBoost,               // the Zazo Zido block
    ImmersiveBass,
    LegacyBassBoost,         // the Basstardizer block
    BassClipper,
    HardLimit,
    ReverbProtection,
    StereoDelay,
    TrueBass,
    SubBassBoostEq,
    SubBassBoostAgc,         // the True Bass engine block
    SpectralWorkerA,         // the three chain spectral workers
    HighsCrossover,
    StereoClip1,
    StereoClip2,
    SpectralWorkerB,         // the lanes' hole filler (id 75)
    SpectralWorkerC,         // the lanes' spectral worker of id 120
    LevelHistory,
    InputDeemphasis,         // the input emphasis block
    LowLevelBoost,
    StereoReverb,
    StereoReverbEq,          // the equaliser block that follows the stereo reverb
    AnalFmDe,
    Count
};

// Address of a block inside the record; null when the record is null.
void* settingsBlock(ProcessorSettings* settings, SettingsBlock block);

template <class T>
inline T* settingsBlockAs(ProcessorSettings* settings, SettingsBlock block)
{
    return static_cast<T*>(settingsBlock(settings, block));
}

}  // namespace velorin
