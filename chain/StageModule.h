// The module operations of the chain stages: every call a stage makes into a
// processing module (or into one of the chain's filters) is one of these.
// A stage observer sees them by this id, with the placement where the module
// sits; placements count as in the placement settings.
#pragma once

#include <cstdint>

#define VELORIN_STAGE_MODULES(X)                          \
    /* chain front */                                     \
    X(AnalFmDe, "ANAL FM DE detector")                    \
    X(Dehummer, "Dehummer")                               \
    X(DehummerGuard, "Dehummer spectrum guard")           \
    X(Declipper, "Declipper")                             \
    X(Dequantizer, "Dequantizer")                         \
    X(Delossifier, "Delossifier")                         \
    X(HoleFiller, "Delossifier Hole Filler")              \
    X(FmHissRemover, "FM hiss remover")                   \
    X(NoiseGate, "Noise Gate")                            \
    /* II .. DL */                                        \
    X(InputBandpass, "Bandpass filter")                   \
    X(LowLatencyRotator, "Low-latency phase rotation")    \
    X(PhaseRotator, "Phase Rotation")                     \
    X(PreLowPass, "Lowpass before processing")            \
    X(PhaseRepair, "repair phase issues")                 \
    X(ReverbProtection, "Stereo Boost")                   \
    X(StereoImage, "Stereo Image")                        \
    X(LrEffects, "Stereo L-R effects")                    \
    X(StereoDelay, "Stereo Delay")                        \
    X(StereoReverb, "Stereo Reverb")                      \
    X(FakeStereo, "Fake Stereo")                          \
    /* ND .. AG2 */                                       \
    X(NaturalDynamics, "Natural Dynamics")                \
    X(ImmersiveBass, "Immersive Bass")                    \
    X(PhaseDelay, "Phase Delay")                          \
    X(AutoEq, "Auto EQ")                                  \
    X(LowLevelBoost, "Low Level Boost")                   \
    X(PreAgc, "Pre-AGC")                                  \
    X(MainAgc, "AGC")                                     \
    X(BassAgc, "Bass AGC")                                \
    /* AG-C .. EQ 4 */                                    \
    X(AgcBandEngine, "AGC band engine")                   \
    X(PostAgcCompressor, "Post AGC Compressor")           \
    X(MainEqualizer, "Equalizer")                         \
    X(BassEq, "Bass EQ")                                  \
    X(TrueBass, "True Bass")                              \
    X(SubBassBoost, "Sub Bass Boost")                     \
    X(SubBassAgc, "Sub Bass Boost AGC")                   \
    X(HighsGroup, "Zivodiva Ridid")                       \
    X(HighsCrossover, "Highs Exciter")                    \
    X(StereoClip1, "Stereo clip")                         \
    X(StereoClip2, "AM Brightness")                       \
    X(OldMultiband, "Old Multiband Compressor")           \
    X(Multiband1, "Multiband Compressor 1")               \
    X(Multiband2, "Multiband Compressor 2")               \
    X(BassBoost, "Bass Boost")                            \
    X(LegacyBassBoost, "Legacy Bass Boost")               \
    X(LaneSpectralWorker, "Bass Exciter spectral worker") \
    X(LowPassEarly, "First low-pass pass")                \
    X(LowPassLate, "Second low-pass pass")                \
    X(BassClipper, "Bass Clipper")                        \
    X(WidebandLimiter, "Wideband Compressor")             \
    X(WidebandBandEngine, "Wideband band engine")         \
    X(CleanupClip, "cleanup stage")                       \
    X(WidebandAgc, "Wideband AGC")                        \
    /* final stages */                                    \
    X(LevelHistory, "BS.412 level history")               \
    X(BassExciter, "Bass Exciter")                        \
    X(DeferredLowPass, "Late low-pass")                   \
    X(AmMonoStereo, "AM mono stereo processor")           \
    X(Preemphasis, "Pre-emphasis")                        \
    X(PreemphasisLimiter, "Pre-emphasis limiter")         \
    X(LimiterStageSplit, "Limiter stage band split")      \
    X(LimiterStage, "Limiter stage")                      \
    X(FinalLimiter, "Final limiter")                      \
    X(LaneClipperFc, "Lane clipper at FC")                \
    /* 412-2 and END */                                   \
    X(AuxEmphasis, "Clean copy emphasis")                 \
    X(LevelReadout, "BS.412 readout")                     \
    X(RingDelay, "FM-path ring delay")                    \
    X(OutputLowPassLimit, "Output low-pass limit")        \
    X(OutputDeemphasis, "Output de-emphasis")             \
    X(ClipEmphasis, "Clip emphasis")                      \
    X(MultipathStereo, "Multipath Stereo")                \
    X(StreamingStereo, "Streaming Stereo")                \
    X(AmClipper, "AM clipper pass")                       \
    X(LaneClipper, "Lane clipper")                        \
    X(FinalClipper, "Final clipper")                      \
    X(OutputLowPass, "Output low-pass")                   \
    X(HardLimiter, "Hard limiter")                        \
    X(ClipDeemphasis, "Clip de-emphasis")                 \
    X(CompositeFmPath, "Composite FM path")               \
    X(EndEmphasis, "End emphasis")                        \
    X(AmOutputPreemphasis, "AM output pre-emphasis")

namespace velorin {

enum class StageModule : uint8_t {
#define VELORIN_STAGE_MODULE_ENUM(id, name) id,
    VELORIN_STAGE_MODULES(VELORIN_STAGE_MODULE_ENUM)
#undef VELORIN_STAGE_MODULE_ENUM
        Count
};

constexpr int32_t kStageModuleCount = static_cast<int32_t>(StageModule::Count);

// Readable name of a module operation ("(unknown)" outside the list).
const char* stageModuleName(StageModule module);

}  // namespace velorin
