// Settings blocks of the small chain-stage modules. Each holds what the
// chain and the settings defaults use; each module adds the fields that only
// it reads.
#pragma once

#include <cstdint>

#include "dsp/PhaseRotatorSettings.h"
#include "dsp/SettingsFieldRows.h"
#include "modules/input/FmHissRemoverSettings.h"
#include "modules/stages/EqualizerSettings.h"

namespace velorin {

// The low-latency form of the phase rotation: how much of the rotator's
// impulse response it keeps before (look-ahead, also its latency) and after
// its centre.
struct alignas(64) LowLatencyPhaseRotatorSettings {
    int32_t lookAhead = 32;  // MbIAhead, samples
    int32_t lookBack = 128;  // MbIBack, samples
};

inline constexpr FieldRow<LowLatencyPhaseRotatorSettings> kLowLatencyPhaseRotatorFields[] = {
    fieldRow<&LowLatencyPhaseRotatorSettings::lookAhead>("MbIAhead", 0, 100).heldIn(0, 2047),
    fieldRow<&LowLatencyPhaseRotatorSettings::lookBack>("MbIBack", 0, 400).heldIn(0, 2047),
};
template <>
inline constexpr std::span<const FieldRow<LowLatencyPhaseRotatorSettings>>
    kFieldRows<LowLatencyPhaseRotatorSettings> = kLowLatencyPhaseRotatorFields;

// The phase delay: an equaliser block (its switch is the head's enabled
// byte; its curve is the delay in milliseconds over frequency) and the
// design's own fields.
struct alignas(64) PhaseDelaySettings {
    EqualizerSettings curve;
    alignas(64) uint8_t slowFir = 0;  // "PhSlow": direct summation instead of FFT convolution
    float lookahead = 1.0f;           // "PhLookA": pre-response window over the delay spread
    float lookaheadSlope = 0.5f;      // "PhLooAS": share of that window faded linearly
};

// The design's fields (the curve is the equaliser's own): read as fields,
// the block with its curve being no plain record. Not finite: the factory
// values.
inline constexpr FieldRow<PhaseDelaySettings> kPhaseDelayFloatRows[] = {
    fieldRow<&PhaseDelaySettings::lookahead>("PhLookA", 0.0f, 2.0f),
    fieldRow<&PhaseDelaySettings::lookaheadSlope>("PhLooAS", 0.0f, 1.0f),
    switchRow<&PhaseDelaySettings::slowFir>("PhSlow"),
};
template <>
inline constexpr std::span<const FieldRow<PhaseDelaySettings>> kFieldRows<PhaseDelaySettings> =
    kPhaseDelayFloatRows;

// The phase delay's switch (its curve's enabled byte, which the chain reads
// as it is): a control's row of its own, so that the design's read above
// copies the design's fields alone.
inline constexpr FieldRow<PhaseDelaySettings> kPhaseDelayControls[] = {
    switchRow<&PhaseDelaySettings::curve, &EqualizerSettings::enabled>("PhEqOn"),
};

struct alignas(64) SampleRingSettings {  // fake stereo
    uint8_t enabled = 0;
    float delaySeconds = 0.0f;  // positive delays channel 1, negative channel 0
};

// The fake stereo's fields. The ring reads the delay as it is (its sign
// picks the channel, its size is cut to the ring), so the row holds the key
// and the control's range; no read cleans the block through it.
inline constexpr FieldRow<SampleRingSettings> kSampleRingFields[] = {
    switchRow<&SampleRingSettings::enabled>("StAzFake"),
    plainRow<&SampleRingSettings::delaySeconds>("StAzChan", -0.01f, 0.01f),
};
template <>
inline constexpr std::span<const FieldRow<SampleRingSettings>> kFieldRows<SampleRingSettings> =
    kSampleRingFields;

struct alignas(64) LongSampleRingSettings {
    uint8_t enabled = 0;
    float delaySeconds = 0.0f;  // the FM path's delay
};

// The RMS-style AGC of the single-band compressor page (stage SB1, when
// "AGC RMS style Enabled" is on).
struct alignas(64) StftLimiterModuleSettings {
    float upSpeed = 0.00015f;       // "SiAgUpSp": the limiter's release speed
    float downSpeed = 0.015f;       // "SiAgDnSp": its attack speed
    float targetLevel = 25000.0f;   // "SiAgMaxV": ceiling at the internal scale
    float removePeaksAbove = 2.0f;  // "SiRmPA1": peak factor, a ratio to the target
};

// Not finite: the factory values; all held in the ranges of their controls,
// the target above 0: a negative speed or a ceiling of 0 would pull the
// limiter's gain to 0, where its release (aimed at twice the gain) keeps it.
inline constexpr FieldRow<StftLimiterModuleSettings> kStftLimiterModuleFloatRows[] = {
    fieldRow<&StftLimiterModuleSettings::upSpeed>("SiAgUpSp", 0.0f, 1.0f),
    fieldRow<&StftLimiterModuleSettings::downSpeed>("SiAgDnSp", 0.0f, 1.0f),
    fieldRow<&StftLimiterModuleSettings::targetLevel>("SiAgMaxV", 0, 100000).heldIn(1.0f, 200000.0f),
    fieldRow<&StftLimiterModuleSettings::removePeaksAbove>("SiRmPA1", 1.0f, 5.0f),
};
template <>
inline constexpr std::span<const FieldRow<StftLimiterModuleSettings>> kFieldRows<StftLimiterModuleSettings> =
    kStftLimiterModuleFloatRows;

// The de-esser limit of stage ES, used by the limiter stage and the
// pre-emphasis limiter; 199,998 and above: the stage is off.
struct alignas(64) LimiterStageSettings {
    float level = 200000.0f;
};

// Not finite: the factory value; any finite value is taken (the range is
// the control's alone).
inline constexpr FieldRow<LimiterStageSettings> kLimiterStageFields[] = {
    fieldRow<&LimiterStageSettings::level>("LdHiDees", 16384, 200000).kept(),
};
template <>
inline constexpr std::span<const FieldRow<LimiterStageSettings>> kFieldRows<LimiterStageSettings> =
    kLimiterStageFields;

struct alignas(64) FinalLimiterSettings {
    uint8_t preLimit = 0;          // limit (without difference) when limiterMode is off
    float preLimitVolume = 1.75f;  // ceiling as a multiple of 32,767
    uint8_t limiterMode = 0;       // limit, with the difference option
    uint8_t difference = 0;        // "diff": output the removed part when limiting under limiterMode
    float preAmp = 1.0f;           // pre-amplification d
    uint8_t enabled = 0;
    uint8_t active = 1;  // 0: the module does nothing at all
};

// Not finite: the factory values; the ceiling is held positive (0 would
// scale the input by infinity) and both are held below 100.
inline constexpr FieldRow<FinalLimiterSettings> kFinalLimiterFloatRows[] = {
    fieldRow<&FinalLimiterSettings::preLimitVolume>("FiLiPrAm", 1, 3).heldIn(0.01f, 100.0f),
    fieldRow<&FinalLimiterSettings::preAmp>("FiLiAmp", 0.1, 1.5).heldIn(0.0f, 100.0f),
    // The switches, which the walkers' rules bind.
    switchRow<&FinalLimiterSettings::enabled>("FiLiEnab"),
    switchRow<&FinalLimiterSettings::difference>("FiLiDiff"),
    switchRow<&FinalLimiterSettings::limiterMode>("FiLiLoCp"),
    switchRow<&FinalLimiterSettings::preLimit>("FiLiPrOn"),
};
template <>
inline constexpr std::span<const FieldRow<FinalLimiterSettings>> kFieldRows<FinalLimiterSettings> =
    kFinalLimiterFloatRows;

struct alignas(64) PreemphasisLimiterSettings {
    float blendKnee = 0.25f;  // knee d of the blend between the normal and the pre-emphasised form
};

// Not finite: the factory value; any finite value is taken (the range is
// the control's alone).
inline constexpr FieldRow<PreemphasisLimiterSettings> kPreemphasisLimiterFields[] = {
    fieldRow<&PreemphasisLimiterSettings::blendKnee>("LdHiDeSl", 0, 1).kept(),
};
template <>
inline constexpr std::span<const FieldRow<PreemphasisLimiterSettings>>
    kFieldRows<PreemphasisLimiterSettings> = kPreemphasisLimiterFields;

struct alignas(64) HardLimitSettings {
    uint8_t enabled = 0;  // "Remove any remaining peaks after clipper"
    uint8_t difference = 0;
    float limitTime = 50.0f;  // "Limit time", ms/dB: below 100 two passes per block
};

// The walkers' rules bind these fields; the limiter reads them as they are.
inline constexpr FieldRow<HardLimitSettings> kHardLimitFields[] = {
    switchRow<&HardLimitSettings::enabled>("HaEnab"),
    switchRow<&HardLimitSettings::difference>("HaDiff"),
    plainRow<&HardLimitSettings::limitTime>("LdHLFast", 2, 230),
};
template <>
inline constexpr std::span<const FieldRow<HardLimitSettings>> kFieldRows<HardLimitSettings> =
    kHardLimitFields;

// The audio output's true-peak limit (the last step of the output, after
// the output gain): "True peak limit" and its ceiling in dBTP.
struct alignas(64) TruePeakLimitSettings {
    uint8_t enabled = 0;
    float ceilingDb = -1.0f;
};

// Not finite: the factory value; the ceiling is held between -40 and 0 dBTP.
inline constexpr FieldRow<TruePeakLimitSettings> kTruePeakLimitRows[] = {
    plainRow<&TruePeakLimitSettings::enabled>("TpLimOn"),
    fieldRow<&TruePeakLimitSettings::ceilingDb>("TpLimCei", -12, 0).heldIn(-40.0f, 0.0f),
};
template <>
inline constexpr std::span<const FieldRow<TruePeakLimitSettings>> kFieldRows<TruePeakLimitSettings> =
    kTruePeakLimitRows;

struct alignas(64) ReverbProtectionSettings {
    uint8_t enabled = 0;
};

// The stereo boost's excessive reverb protection switch.
inline constexpr FieldRow<ReverbProtectionSettings> kReverbProtectionFields[] = {
    switchRow<&ReverbProtectionSettings::enabled>("StBoRevb"),
};
template <>
inline constexpr std::span<const FieldRow<ReverbProtectionSettings>> kFieldRows<ReverbProtectionSettings> =
    kReverbProtectionFields;

// The wideband delayed stereo enhancer: a delayed, band-limited L - R added
// to the left channel and taken from the right, steered by level detectors
// on the sum and the difference. Speeds are per sample at 44.1 kHz.
struct alignas(64) StereoDelaySettings {
    uint8_t enabled = 0;                // "StDlOn"
    uint8_t difference = 0;             // "StDlDiff"
    float delayMs = 10.0f;              // "StDlChan"
    float boost = 1.0f;                 // "StDlLvl"
    float limit = 0.33f;                // "StDlMax": width ratio above which the effect backs off
    float wideStop = 0.66f;             // "StDlMaxZ"
    float narrowStop = 0.02f;           // "StDlMinZ"
    float lookaheadMs = 2.0f;           // "StDlLook"
    uint8_t flip = 1;                   // "StDlFlip": R - L, with a delay above 0
    float switchOffSpeed = 1.4e-05f;    // "StDlSOIT"
    float peakAttack = 0.1f;            // "StDlPFAS"
    float peakRelease = 5e-05f;         // "StDlPFRS"
    float attenuationAttack = 0.01f;    // "StDlAtAS"
    float attenuationRelease = 0.001f;  // "StDlAtRS"
    float secondarySpeedup = 16.0f;     // "StDl2nd"
    float highpassStartHz = 40.0f;      // "StDlHipS"
    float highpassStopHz = 200.0f;      // "StDlHipE"
    float lowpassStartHz = 10000.0f;    // "StDlLopS"
    float lowpassStopHz = 20000.0f;     // "StDlLopE"
    float lowpassEndLevel = 0.5f;       // "StDlLopL"
    uint8_t limitAll = 0;               // the gain scales the whole difference signal too
    float unused = 1.0f;
    float dropSpeed = 0.001f;            // "StDlPDFS"
    float detectionAttack = 0.02f;       // "StDlPDAS"
    float detectionRelease = 0.0008f;    // "StDlPDRS"
    float relativeVolumeRelease = 0.5f;  // "StDlPDR2"
    float speedupMultiplier = 1.0f;      // "StDlPDSM"
    float volumeEffect = 0.75f;          // "StDlPVES"
    float contrastSum = 1.3f;            // "StDlPDCM"
    float contrastDifference = 2.5f;     // "StDlPDCS"
    float methodOneRelease = 4e-05f;     // "StDlMETH"
};

// Not finite: the factory value; every float held in its control's range
// (the secondary speed-up up to 1,024).
inline constexpr FieldRow<StereoDelaySettings> kStereoDelayFloatRows[] = {
    // The ring cuts the delay to 16,383 samples.
    fieldRow<&StereoDelaySettings::delayMs>("StDlChan", 0, 20).heldIn(-1000.0f, 1000.0f),
    fieldRow<&StereoDelaySettings::boost>("StDlLvl", 0.0f, 3.0f),
    fieldRow<&StereoDelaySettings::limit>("StDlMax", 0.01, 1),
    fieldRow<&StereoDelaySettings::wideStop>("StDlMaxZ", 0.01, 2),
    fieldRow<&StereoDelaySettings::narrowStop>("StDlMinZ", 0, 0.1),
    fieldRow<&StereoDelaySettings::lookaheadMs>("StDlLook", 0.0f, 4.0f),
    fieldRow<&StereoDelaySettings::switchOffSpeed>("StDlSOIT", 0.0000001f, 0.001f).heldIn(0.0f, 0.001f),
    fieldRow<&StereoDelaySettings::peakAttack>("StDlPFAS", 0.0001f, 1.0f),
    fieldRow<&StereoDelaySettings::peakRelease>("StDlPFRS", 0.0000001f, 0.001f).heldIn(0.0f, 0.001f),
    fieldRow<&StereoDelaySettings::attenuationAttack>("StDlAtAS", 0.0001f, 1.0f),
    fieldRow<&StereoDelaySettings::attenuationRelease>("StDlAtRS", 1e-06f, 0.01f),
    fieldRow<&StereoDelaySettings::secondarySpeedup>("StDl2nd", 1, 50).heldIn(1.0f, 1024.0f),
    fieldRow<&StereoDelaySettings::highpassStartHz>("StDlHipS", 0.0f, 5000.0f),
    fieldRow<&StereoDelaySettings::highpassStopHz>("StDlHipE", 0.0f, 5000.0f),
    fieldRow<&StereoDelaySettings::lowpassStartHz>("StDlLopS", 2500.0f, 24000.0f),
    fieldRow<&StereoDelaySettings::lowpassStopHz>("StDlLopE", 2500.0f, 24000.0f),
    fieldRow<&StereoDelaySettings::lowpassEndLevel>("StDlLopL", 0.0f, 1.0f),
    fieldRow<&StereoDelaySettings::dropSpeed>("StDlPDFS", 1e-05f, 0.1f),
    fieldRow<&StereoDelaySettings::detectionAttack>("StDlPDAS", 0.0001f, 1.0f),
    fieldRow<&StereoDelaySettings::detectionRelease>("StDlPDRS", 1e-06f, 0.01f),
    fieldRow<&StereoDelaySettings::relativeVolumeRelease>("StDlPDR2", 0.1f, 0.9f),
    fieldRow<&StereoDelaySettings::speedupMultiplier>("StDlPDSM", 0.0f, 10.0f),
    fieldRow<&StereoDelaySettings::volumeEffect>("StDlPVES", 0.0f, 1.0f),
    fieldRow<&StereoDelaySettings::contrastSum>("StDlPDCM", 1.0f, 1.5f),
    fieldRow<&StereoDelaySettings::contrastDifference>("StDlPDCS", 1.0f, 5.0f),
    fieldRow<&StereoDelaySettings::methodOneRelease>("StDlMETH", 0.0000001f, 0.001f).heldIn(0.0f, 0.001f),
};
template <>
inline constexpr std::span<const FieldRow<StereoDelaySettings>> kFieldRows<StereoDelaySettings> =
    kStereoDelayFloatRows;
// The stereo delay's switches, a table of their own beside the module's
// read (switches pass the read as they are).
inline constexpr FieldRow<StereoDelaySettings> kStereoDelaySwitchRows[] = {
    switchRow<&StereoDelaySettings::enabled>("StDlOn"),
    switchRow<&StereoDelaySettings::difference>("StDlDiff"),
    switchRow<&StereoDelaySettings::flip>("StDlFlip"),
};

// The L-R stereo reverb: the difference signal through the impulse response
// of an image-source model of a room (or a plate), added to the left channel
// and taken from the right. Positions are fractions of the room's sizes.
struct alignas(64) StereoReverbSettings {
    uint8_t enabled = 0;                       // "StRvOn"
    uint8_t difference = 0;                    // "StRvDiff"
    uint8_t blocking = 0;                      // "StRvBLOC": the whole model in one block
    uint8_t slowFir = 0;                       // direct summation in the convolver
    float microphoneDistance = 0.5f;           // "StRvDMic"
    int32_t type = 0;                          // "StRvPlat": 0 room, 1 plate
    float size[3] = {15.0f, 10.0f, 2.5f};      // "StRvSRX/Y/Z", metres
    float source[3] = {0.75f, 0.5f, 0.5f};     // "StRvSoX/Y/Z"
    float microphone[3] = {0.5f, 0.5f, 0.5f};  // "StRvMiX/Y/Z"
    float reflectiveness = 0.7f;               // "StRvWFad": amplitude per reflection
    float roughness = 0.0001f;                 // "StRvWRou": relative spread of path lengths
    float wet = 1.0f;                          // "StRvWet"
};

// Not finite: the factory values; sizes, positions and the fading held in
// the ranges of their controls, the wet gain in 0 .. 1. A type of 1 is a
// plate, any other a room.
inline constexpr FieldRow<StereoReverbSettings> kStereoReverbFields[] = {
    switchRow<&StereoReverbSettings::enabled>("StRvOn"),
    switchRow<&StereoReverbSettings::difference>("StRvDiff"),
    switchRow<&StereoReverbSettings::blocking>("StRvBLOC"),
    switchRow<&StereoReverbSettings::slowFir>(nullptr),  // no control: a test switch
    fieldRow<&StereoReverbSettings::microphoneDistance>("StRvDMic", 0.0f, 1.0f),
    plainRow<&StereoReverbSettings::type>("StRvPlat"),
    fieldRow<&StereoReverbSettings::size, 0>("StRvSRX", 0.5f, 50.0f),
    fieldRow<&StereoReverbSettings::size, 1>("StRvSRY", 0.5f, 50.0f),
    fieldRow<&StereoReverbSettings::size, 2>("StRvSRZ", 0.5f, 50.0f),
    fieldRow<&StereoReverbSettings::source, 0>("StRvSoX", 0.0f, 1.0f),
    fieldRow<&StereoReverbSettings::source, 1>("StRvSoY", 0.0f, 1.0f),
    fieldRow<&StereoReverbSettings::source, 2>("StRvSoZ", 0.0f, 1.0f),
    fieldRow<&StereoReverbSettings::microphone, 0>("StRvMiX", 0.0f, 1.0f),
    fieldRow<&StereoReverbSettings::microphone, 1>("StRvMiY", 0.0f, 1.0f),
    fieldRow<&StereoReverbSettings::microphone, 2>("StRvMiZ", 0.0f, 1.0f),
    fieldRow<&StereoReverbSettings::reflectiveness>("StRvWFad", 0.0f, 1.0f),
    fieldRow<&StereoReverbSettings::roughness>("StRvWRou", 0.0f, 0.005f),
    fieldRow<&StereoReverbSettings::wet>("StRvWet", 0.0625, 1).heldIn(0.0f, 1.0f),
};
template <>
inline constexpr std::span<const FieldRow<StereoReverbSettings>> kFieldRows<StereoReverbSettings> =
    kStereoReverbFields;

// The highs exciter: the treble's fast slopes, band-limited and added back.
struct alignas(64) HighsExciterSettings {
    uint8_t enabled = 0;         // "HEOn"
    uint8_t difference = 0;      // "HEDiff"
    int32_t place = 0;           // "HEPlace"
    float startHz = 3500.0f;     // "HEStaFrq": no effect below
    float fullHz = 8000.0f;      // "HEEndFrq": full effect above
    uint8_t invert = 0;          // "HEInvert"
    uint8_t swapChannels = 0;    // "HESwapCh"
    float strength = 1.0f;       // "HEStre"
    float roughness = 0.25f;     // "HEPerPea": slope threshold over the peak slope
    float tightness = 0.01f;     // "HEPerAdj": per-sample decay of the peak slope
    uint8_t climbingOffset = 0;  // "HEClimb"
    int32_t oversampling = 2;    // "HEOver": exponent, 0 .. 2
};

inline constexpr FieldRow<HighsExciterSettings> kHighsExciterFloatRows[] = {
    fieldRow<&HighsExciterSettings::startHz>("HEStaFrq", 2000, 20000).heldIn(0.0f, 100000.0f),
    fieldRow<&HighsExciterSettings::fullHz>("HEEndFrq", 2000, 20000).heldIn(0.0f, 100000.0f),
    fieldRow<&HighsExciterSettings::strength>("HEStre", 0.25, 8).heldIn(-100.0f, 100.0f),
    fieldRow<&HighsExciterSettings::roughness>("HEPerPea", 0.05, 0.75).heldIn(0.0f, 1.0f),
    fieldRow<&HighsExciterSettings::tightness>("HEPerAdj", 0.001, 0.1).heldIn(0.0f, 1.0f),
    // The oversampling exponent: the read holds it in 0 .. 2.
    fieldRow<&HighsExciterSettings::oversampling>("HEOver", 0, 2),
    // The switches and the place, which the walkers' rules bind.
    switchRow<&HighsExciterSettings::enabled>("HEOn"),
    switchRow<&HighsExciterSettings::difference>("HEDiff"),
    plainRow<&HighsExciterSettings::place>("HEPlace"),
    switchRow<&HighsExciterSettings::invert>("HEInvert"),
    switchRow<&HighsExciterSettings::swapChannels>("HESwapCh"),
    switchRow<&HighsExciterSettings::climbingOffset>("HEClimb"),
};
template <>
inline constexpr std::span<const FieldRow<HighsExciterSettings>> kFieldRows<HighsExciterSettings> =
    kHighsExciterFloatRows;

}  // namespace velorin
