// Settings block of the main AGC (the Agc module and its separate bass and
// high stage). The AGC owns an emphasis record of its own and shares its
// target, ratio, drive, tolerance and side-chain weighting with the pre-AGC
// engine through the engine record of band 1 of the AGC's single-band
// container; both pointers are set when the settings record is built. The
// member initialisers are the factory values.
#pragma once

#include <cstdint>

#include "dsp/EmphasisSettings.h"
#include "dsp/PeqFieldRows.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngineFieldRows.h"
#include "dynamics/AgcEngineSettings.h"
#include "dynamics/MultibandSettings.h"

namespace velorin {

struct alignas(64) AgcSettings {
    uint8_t separateBass = 0;                // bass lift on (the separate stage runs)
    uint8_t separateHigh = 0;                // high lift on
    int32_t bandCount = 2;                   // 1: one band, 2: two bands, 3 or more: three bands
    EmphasisSettings* emphasis = nullptr;    // the side-chain emphasis type, owned by the settings record
    AgcEngineSubSettings* engine = nullptr;  // shared: target (threshold), ratio, drive (levelScale), window

    float releaseRate = 2.0959999e-06f;       // limiters 1 to 3 and 5 to 7
    float releaseRateBand3 = 2.0959999e-06f;  // limiter 4
    float attackRate = 0.00026822f;
    float attackRateBand3 = 0.00026822f;
    uint8_t bs412Prepare = 1;  // "Prepare for BS412 if BS412 limiter enabled"
    float ceilingScale = 1.3f;
    float ceilingScaleUpper = 1.3f;  // divided by the band ratio for bands 2 and 3
    float gateLevel = 512.0f;        // below it the limiters slow their release
    float band2Ratio = 0.65f;
    float band3Ratio = 0.33f;
    float handoverScale = 3.0f;
    float channelLink = 0.3f;
    float ratioBoost = 0.5f;  // above 0: full-band analysis first
    float releaseGrowth = 0.0f;
    uint8_t stereoLink = 1;
    float slowThreshold = 1.75f;
    float slowRange = 0.75f;
    uint8_t gateFollowsBlockFactor = 1;
    float startupInputLevel = 0.0f;
    float sideChainPeakStrength = 0.15f;
    uint8_t releaseToTarget = 1;
    int32_t frameLength = 16384;  // "AGC block size": 512, 1024, 2048 or 16384 (follow latency)
    uint8_t matrix = 0;
    float reduceStereo = 0.5f;
    float channelMix = 0.0f;
    uint8_t channelMixMax = 0;
    uint8_t reciprocalKnee = 0;  // "Ratio: dB style"

    // The separate bass and high stage.
    uint8_t separateDiff = 0;
    float bassFrequency = 50.0f;
    float bassSteepness = 12.0f;
    float highFrequency = 4000.0f;
    float highSteepness = 6.0f;
    float bassOffset = 0.32f;
    float highOffset = 1.5f;
    float bassMaxGain = 2.0f;
    float highMaxGain = 4.0f;
    float bassRise = 10.0f;
    float highRise = 10.0f;

    // Factory values; the two pointers stay.
    void setDefaults()
    {
        AgcSettings defaults{};
        defaults.emphasis = emphasis;
        defaults.engine = engine;
        *this = defaults;
    }
};

// The floats of a block read: not finite, they take their factory values;
// all are held in the ranges of their controls (widened to 0 where the
// module gives 0 a meaning of its own, the ceilings to 0.01 .. 100), the
// values without a control in
// ranges that keep the limiters' gains positive: a gain state the limiters
// pull to 0 (a ceiling of 0 or below, a negative speed or gate) would stay
// there, as their release aims at twice the state.
inline constexpr FieldRow<AgcSettings> kAgcFloatRows[] = {
    fieldRow<&AgcSettings::releaseRate>("AgDn_B01", 0.0f, 1.0f),
    fieldRow<&AgcSettings::releaseRateBand3>("AgDn_B03", 0.0f, 1.0f),
    fieldRow<&AgcSettings::attackRate>("AgUp_B01", 0.0f, 1.0f),
    fieldRow<&AgcSettings::attackRateBand3>("AgUp_B03", 0.0f, 1.0f),
    fieldRow<&AgcSettings::ceilingScale>("AgRmPA1", 1, 5).heldIn(0.01f, 100.0f),
    fieldRow<&AgcSettings::ceilingScaleUpper>("AgRmPA2", 1, 5).heldIn(0.01f, 100.0f),
    fieldRow<&AgcSettings::gateLevel>("AgGate", 0.0f, 87100.0f),
    fieldRow<&AgcSettings::band2Ratio>("AgRelHi", 0.01, 1),
    fieldRow<&AgcSettings::band3Ratio>("AgReVHi", 0.01, 1),
    fieldRow<&AgcSettings::handoverScale>("AgRelMHi", 0.01, 10),
    fieldRow<&AgcSettings::channelLink>("AgChSep", 0.0f, 1.0f),
    fieldRow<&AgcSettings::ratioBoost>("AgBasLcS", 0.01, 5).heldIn(0.0f, 5.0f),
    fieldRow<&AgcSettings::releaseGrowth>("AgUpPush", 0.0f, 10.0f),
    fieldRow<&AgcSettings::slowThreshold>("AgJmpTr", 0.0f, 5.0f),
    fieldRow<&AgcSettings::slowRange>("AgJmpSt", 0.0f, 3.0f),
    fieldRow<&AgcSettings::startupInputLevel>("AgStart", 0.0f, 1.0f),
    fieldRow<&AgcSettings::sideChainPeakStrength>("AgLoudVo", 0, 0.4),
    fieldRow<&AgcSettings::reduceStereo>("AgMatSte", 0.0f, 1.0f),
    fieldRow<&AgcSettings::channelMix>("AgMatStM", 0.0f, 1.0f),
    fieldRow<&AgcSettings::bassFrequency>("AgSepBFr", 20, 200).heldIn(0.0f, 200.0f),
    fieldRow<&AgcSettings::bassSteepness>("AgSepBFS", 3, 24).heldIn(0.0f, 24.0f),
    fieldRow<&AgcSettings::highFrequency>("AHSepHFr", 1000, 20000).heldIn(0.0f, 20000.0f),
    fieldRow<&AgcSettings::highSteepness>("AHSepHFS", 3, 24).heldIn(0.0f, 24.0f),
    fieldRow<&AgcSettings::bassOffset>("AgSepOff", 0.0f, 1.0f),
    fieldRow<&AgcSettings::highOffset>("AHSepOff", 0.0f, 3.0f),
    fieldRow<&AgcSettings::bassMaxGain>("AgSepBXL", 1.0f, 8.0f),
    fieldRow<&AgcSettings::highMaxGain>("AHSepHXL", 1.0f, 8.0f),
    fieldRow<&AgcSettings::bassRise>("AgSepBIR", 1, 100).heldIn(0.0f, 100.0f),
    fieldRow<&AgcSettings::highRise>("AgSepHIR", 1, 100).heldIn(0.0f, 100.0f),
};
template <>
inline constexpr std::span<const FieldRow<AgcSettings>> kFieldRows<AgcSettings> = kAgcFloatRows;

// ---- The AGC's switches and choices ----
// The block's byte switches and its two choices, by the keys of their
// controls (the floats above are the module's float read). The switches
// pass as they are; the band count is held in the range of its choices
// where the module takes it (agcBandCount); the frame length (a choice of
// block sizes) is taken as it is.
inline constexpr FieldRow<AgcSettings> kAgcBandCountRow = plainRow<&AgcSettings::bandCount>("AgBands", 1, 3);
inline constexpr FieldRow<AgcSettings> kAgcSwitchRows[] = {
    switchRow<&AgcSettings::separateBass>("AgSepBOn"),
    switchRow<&AgcSettings::separateHigh>("AHSepHOn"),
    kAgcBandCountRow,
    switchRow<&AgcSettings::bs412Prepare>("AgBS412"),
    switchRow<&AgcSettings::stereoLink>("AgRmPMo"),
    switchRow<&AgcSettings::gateFollowsBlockFactor>("AgGateBf"),
    switchRow<&AgcSettings::releaseToTarget>("AgImpRel"),
    plainRow<&AgcSettings::frameLength>("AgBLat"),
    switchRow<&AgcSettings::matrix>("AgMatrix"),
    switchRow<&AgcSettings::channelMixMax>("AgMatSMx"),
    switchRow<&AgcSettings::reciprocalKnee>("AgRatDb"),
    switchRow<&AgcSettings::separateDiff>("AgSepBDf"),
};

// The legacy AGC's band count as the module takes it: inside its row's
// range (1: one band, 2: two, 3: three).
inline int32_t agcBandCount(const AgcSettings& s)
{
    constexpr auto low = static_cast<int32_t>(kAgcBandCountRow.rangeLow());
    constexpr auto high = static_cast<int32_t>(kAgcBandCountRow.rangeHigh());
    return s.bandCount < low ? low : (s.bandCount > high ? high : s.bandCount);
}

// The values of the shared engine record (the AGC's detector record), by
// the keys of the AGC page, held in the ranges of their controls: target,
// ratio, drive, tolerance and the gate slowdown; not finite: the record's
// factory values. The record holds an equaliser: the module reads these
// fields alone (readSettingsFields), once per block.
inline constexpr FieldRow<AgcEngineSubSettings> kAgcSharedRows[] = {
    fieldRow<&AgcEngineSubSettings::threshold>("AgTarget", 5336.0f, 170756.0f),
    fieldRow<&AgcEngineSubSettings::ratio>("AgRat", 1.0f, 1000.0f),
    fieldRow<&AgcEngineSubSettings::levelScale>("AgDrive", 1.0f, 32.0f),
    fieldRow<&AgcEngineSubSettings::window>("AgWin", 0.0f, 12.0f),
    // Two controls write the gate slowdown, as two write the freeze: the
    // rows name no key; the controls' rows below do.
    fieldRow<&AgcEngineSubSettings::gateLevel>(nullptr, 0.0f, 32768.0f),
};
// The gate freeze of the AGC's engine record ("Release Gate Stop") and its
// "Reduction on speech" (the factor of every band's target while the speech
// detection finds speech).
inline constexpr FieldRow<AgcEngineSettings> kAgcSharedEngineRows[] = {
    fieldRow<&AgcEngineSettings::gateFreeze>(nullptr, 0.0f, 32768.0f),
    fieldRow<&AgcEngineSettings::speechThreshold>("AgVoTa", 0.5, 1),
};

// The row of one control of a field that several controls write: the
// field and range of the module's row, the control's key.
template <class Record>
constexpr FieldRow<Record> controlOf(FieldRow<Record> row, const char* key)
{
    row.key = key;
    return row;
}

// The controls of the AGC's two gate fields, one row each: the AGC page's
// wideband release gate ("Gate level", "Release Gate Stop") and band 2's
// adaptive input gate on the "Bands" page write the same fields of the
// main band's records (the adaptive AGC takes them from band 2's
// controls, every other type from the AGC page's).
inline constexpr FieldRow<AgcEngineSubSettings> kAgcGateLevelControls[] = {
    controlOf(kAgcSharedRows[4], "Ag2Gat"),
    controlOf(kAgcSharedRows[4], "A2GSlw2"),
};
inline constexpr FieldRow<AgcEngineSettings> kAgcGateFreezeControls[] = {
    controlOf(kAgcSharedEngineRows[0], "Ag2GStp"),
    controlOf(kAgcSharedEngineRows[0], "A2GStp2"),
};

// One of those values read alone (the chain's steps, which read it from
// the records of other engines too): its row's range and the record's
// factory value.
struct AgcSharedRange {
    float low;
    float high;
    float fallback;
};
template <class Record>
constexpr AgcSharedRange sharedRangeOf(const FieldRow<Record>& row, float fallback)
{
    return {static_cast<float>(row.low), static_cast<float>(row.high), fallback};
}
inline constexpr AgcSharedRange kAgcTargetRange = sharedRangeOf(kAgcSharedRows[0], 8192.0f);
inline constexpr AgcSharedRange kAgcRatioRange = sharedRangeOf(kAgcSharedRows[1], 1000.0f);
inline constexpr AgcSharedRange kAgcDriveRange = sharedRangeOf(kAgcSharedRows[2], 1.0f);
inline constexpr AgcSharedRange kAgcToleranceRange = sharedRangeOf(kAgcSharedRows[3], 0.0f);
// The gate levels of the AGC's bands (linear, full scale 32768): slowdown and freeze.
inline constexpr AgcSharedRange kAgcGateRange = sharedRangeOf(kAgcSharedRows[4], 512.0f);
inline constexpr AgcSharedRange kAgcGateFreezeRange = sharedRangeOf(kAgcSharedEngineRows[0], 0.0f);
inline constexpr AgcSharedRange kAgcSpeechReductionRange = sharedRangeOf(kAgcSharedEngineRows[1], 1.0f);

inline float readShared(float value, const AgcSharedRange& r)
{
    return clampTo(finiteOr(value, r.fallback), r.low, r.high);
}

// The AGC page's "Drive" of the record that holds it (the AGC's main band)
// as every reader takes it: its row's range, not finite its factory value
// (the rule of the block's read through kAgcSharedRows).
inline float agcDrive(const AgcEngineSubSettings& record)
{
    return readShared(readField(record.levelScale), kAgcDriveRange);
}

// ---- The AGC container's bands ----
// The band pages' values of every band of the AGC's container (the bass
// band, the main band and the further bands alike), one table for all
// bands: the bands' controls name keys of their own, numbered per band, so
// the rows give the controls' ranges alone. The engine reads these values
// by its own rules.

// Each band's detector record.
inline constexpr FieldRow<AgcEngineSubSettings> kAgcBandDetectorRows[] = {
    plainRow<&AgcEngineSubSettings::attackMs>(nullptr, 0, 8000),
    plainRow<&AgcEngineSubSettings::releaseMs>(nullptr, 0.001, 100000),
    plainRow<&AgcEngineSubSettings::window>(nullptr, 0, 12),
};

// Each band's engine record: speeds, window tracking, matrix share,
// channel linking, sudden drop protection and the adaptive AGC's values
// (the rows the engine holds its sudden drop values by are its own, in
// dynamics/AgcEngineFieldRows.h).
inline constexpr FieldRow<AgcEngineSettings> kAgcBandEngineRows[] = {
    plainRow<&AgcEngineSettings::maxAttackSpeed>(nullptr, 0.0001, 50),
    plainRow<&AgcEngineSettings::maxReleaseSpeed>(nullptr, 0.0001, 50),
    plainRow<&AgcEngineSettings::windowTime>(nullptr, 0.1, 100),
    plainRow<&AgcEngineSettings::windowGrowPerSecond>(nullptr, 1, 64),
    plainRow<&AgcEngineSettings::windowShrinkPerSecond>(nullptr, 1, 64),
    plainRow<&AgcEngineSettings::sideDetectGain2>(nullptr, 0.5, 2),
    plainRow<&AgcEngineSettings::channelLinking>(nullptr, 0, 32),
    plainRow<&AgcEngineSettings::suddenDropOn>(nullptr),
    kAgcSuddenDropStartRow,
    kAgcSuddenDropFullRow,
    kAgcSuddenDropSpeedupRow,
    // The adaptive AGC's.
    plainRow<&AgcEngineSettings::windowShape>(nullptr),
    plainRow<&AgcEngineSettings::windowCenterSpeed>(nullptr, 0, 0.5),
    plainRow<&AgcEngineSettings::dynamicReleaseSpeedup>(nullptr, 0, 6),
    plainRow<&AgcEngineSettings::denseBoost>(nullptr, 1, 2),
    plainRow<&AgcEngineSettings::raviviGate>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::dynGateFreeze>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::dynGateSlowdown>(nullptr, 0, 1),
    kAgcAdaptiveDropSpeedupRow,
    plainRow<&AgcEngineSettings::gateDriftRate>(nullptr, 0, 1),
    plainRow<&AgcEngineSettings::gateDriftMaxRate>(nullptr, 0, 12),
    plainRow<&AgcEngineSettings::gateDriftLevel>(nullptr, 0.125, 1),
    plainRow<&AgcEngineSettings::gateDriftRampTime>(nullptr, 0, 10),
    plainRow<&AgcEngineSettings::vavazadoruvoOffset>(nullptr, 2, 32),
    plainRow<&AgcEngineSettings::vavazadoruvoSpeed>(nullptr, 0, 50),
    plainRow<&AgcEngineSettings::levelAdjustSpeed>(nullptr, 0.25, 5),
    plainRow<&AgcEngineSettings::gapFillerBoost>(nullptr, 0, 5),
};

// The container block's per-band arrays (one element per band): relative
// threshold, monitor, wideband linking and the band layout.
inline constexpr FieldRow<MultibandSettings> kAgcContainerBandRows[] = {
    plainRow<&MultibandSettings::relativeThreshold>(nullptr, 0.25, 2),
    plainRow<&MultibandSettings::monitor>(nullptr),
    plainRow<&MultibandSettings::linkAbove>(nullptr, 0.25, 1),
    plainRow<&MultibandSettings::linkBelow>(nullptr, 1, 4),
    plainRow<&MultibandSettings::lowerEdge>(nullptr, 0, 24000),
    plainRow<&MultibandSettings::leftSlope>(nullptr, 3, 48),
    plainRow<&MultibandSettings::rightSlope>(nullptr, 3, 48),
    plainRow<&MultibandSettings::flatTop>(nullptr, 0.5, 1),
};

// The main band's values that the AGC page alone sets (its start-up level,
// matrix mode, sudden jump protection, release hold, gate speed, dynamic
// speeds, detection and compatibility switches), by the page's keys: the
// engine reads them by its own rules, so the rows give keys and the
// controls' ranges.
inline constexpr FieldRow<AgcEngineSettings> kAgcMainEngineRows[] = {
    plainRow<&AgcEngineSettings::initialGainLevel>("A2Start", 1, 8),
    plainRow<&AgcEngineSettings::midSide>("Ag2Matri"),
    plainRow<&AgcEngineSettings::sideDetectBlend>("Ag2MatSM", 0.125, 1),
    plainRow<&AgcEngineSettings::sideGain>("Ag2MatBL", 1, 4),
    plainRow<&AgcEngineSettings::sideDetectGain>("Ag2MatTh", 0.125, 2),
    plainRow<&AgcEngineSettings::neverReduceStereo>("Ag2WowMN"),
    plainRow<&AgcEngineSettings::matrixRelativeRatio>("Ag2MRRat", 1, 1000),
    plainRow<&AgcEngineSettings::attackStartSpeedup>("A2TFastA", 0, 1),
    plainRow<&AgcEngineSettings::extraBandsOn>("A2SJPOn"),
    plainRow<&AgcEngineSettings::extraLevelA>("A2SJPMin", 0, 24),
    plainRow<&AgcEngineSettings::extraLevelB>("A2SJPFul", 0, 24),
    plainRow<&AgcEngineSettings::extraLevelC>("A2SJPBoo", 0, 12),
    plainRow<&AgcEngineSettings::releaseHoldOn>("A2RHoldO"),
    plainRow<&AgcEngineSettings::releaseHoldMs>("A2RHoldV", 0, 2500),
    plainRow<&AgcEngineSettings::gateSpeedFollowsRms>("Ag2GSpM"),
    plainRow<&AgcEngineSettings::gateSpeed>("Ag2GSpd", 1, 20),
    plainRow<&AgcEngineSettings::maxDynamicAdjust>("Ag2DwnDy", 1, 8),
    plainRow<&AgcEngineSettings::reduceFastMoves>("Ag2ADF", 0, 8),
    plainRow<&AgcEngineSettings::reduceSlowMoves>("Ag2ADS", 0, 8),
    plainRow<&AgcEngineSettings::maxSpeedup>("Ag2ARF", 0, 2),
    plainRow<&AgcEngineSettings::maxSlowdown>("Ag2ARS", 0, 2),
    plainRow<&AgcEngineSettings::fastSpeedForAttack>("Ag2GSpI"),
    plainRow<&AgcEngineSettings::rmsSizeMs>("A2RMSsiz", 0, 40),
    plainRow<&AgcEngineSettings::ratioProgressive>("AgRatPr"),
    plainRow<&AgcEngineSettings::relativeReleaseDistance>("A2MRS", 0, 1),
    plainRow<&AgcEngineSettings::releaseCompensation>("A2Covfef", 0, 3),
    plainRow<&AgcEngineSettings::attackSlowdownAbove>("A2AS", 0, 48),
    plainRow<&AgcEngineSettings::legacyMode>("Ag2NSym"),
    plainRow<&AgcEngineSettings::lowCpu>("Ag2Fast"),
    plainRow<&AgcEngineSettings::windowPerBand>("A2LWDSM"),
};
// The same for the main band's detector record: the AGC type, its switch
// (which the walkers' rules bind), the BS.1770 curves of the side chain and
// the side chain's parametric equaliser (its switch, mode, legacy shape and
// bands, as the main equaliser's: six peaks numbered from 1, two shelves,
// the slope shelf).
inline constexpr FieldRow<AgcEngineSubSettings> kAgcMainDetectorRows[] = {
    plainRow<&AgcEngineSubSettings::kind>("AG12"),
    switchRow<&AgcEngineSubSettings::enabled>("AgEnable"),
    plainRow<&AgcEngineSubSettings::bs1770Head>("Ag1770Hd"),
    plainRow<&AgcEngineSubSettings::bs1770Bass>("Ag1770Bs"),
    switchRow<&AgcEngineSubSettings::sidechainEqOn>("AgPeqOn"),
    peqChoiceRow<&PeqBandSettings::enabled, &AgcEngineSubSettings::sidechainEq>("AgPOn"),
    peqChoiceRow<&PeqBandSettings::shape, &AgcEngineSubSettings::sidechainEq>("AgPLega"),
    peqGainValue<0, &AgcEngineSubSettings::sidechainEq>("AgPGain1"),
    peqGainValue<1, &AgcEngineSubSettings::sidechainEq>("AgPGain2"),
    peqGainValue<2, &AgcEngineSubSettings::sidechainEq>("AgPGain3"),
    peqGainValue<3, &AgcEngineSubSettings::sidechainEq>("AgPGain4"),
    peqGainValue<4, &AgcEngineSubSettings::sidechainEq>("AgPGain5"),
    peqGainValue<5, &AgcEngineSubSettings::sidechainEq>("AgPGain6"),
    peqFrequencyValue<0, &AgcEngineSubSettings::sidechainEq>("AgPFrq1"),
    peqFrequencyValue<1, &AgcEngineSubSettings::sidechainEq>("AgPFrq2"),
    peqFrequencyValue<2, &AgcEngineSubSettings::sidechainEq>("AgPFrq3"),
    peqFrequencyValue<3, &AgcEngineSubSettings::sidechainEq>("AgPFrq4"),
    peqFrequencyValue<4, &AgcEngineSubSettings::sidechainEq>("AgPFrq5"),
    peqFrequencyValue<5, &AgcEngineSubSettings::sidechainEq>("AgPFrq6"),
    peqQValue<0, &AgcEngineSubSettings::sidechainEq>("AgPQ1"),
    peqQValue<1, &AgcEngineSubSettings::sidechainEq>("AgPQ2"),
    peqQValue<2, &AgcEngineSubSettings::sidechainEq>("AgPQ3"),
    peqQValue<3, &AgcEngineSubSettings::sidechainEq>("AgPQ4"),
    peqQValue<4, &AgcEngineSubSettings::sidechainEq>("AgPQ5"),
    peqQValue<5, &AgcEngineSubSettings::sidechainEq>("AgPQ6"),
    peqGainValue<10, &AgcEngineSubSettings::sidechainEq>("AgLGain"),
    peqFrequencyValue<10, &AgcEngineSubSettings::sidechainEq>("AgLFrq"),
    peqQValue<10, &AgcEngineSubSettings::sidechainEq>("AgLQ"),
    peqGainValue<11, &AgcEngineSubSettings::sidechainEq>("AgHGain"),
    peqFrequencyValue<11, &AgcEngineSubSettings::sidechainEq>("AgHFrq"),
    peqQValue<11, &AgcEngineSubSettings::sidechainEq>("AgHQ"),
    peqGainValue<12, &AgcEngineSubSettings::sidechainEq>("AgGainO"),
    peqFrequencyValue<12, &AgcEngineSubSettings::sidechainEq>("AgFrqOR"),
    peqSlopeValue<&AgcEngineSubSettings::sidechainEq>("AgQOR"),
};

// ---- Pre-AGC ----
// The pre-AGC's fields of the engine record, as its page sets them. The
// engine's tables read them by their own rules (the speedups floored at 1,
// below their controls' ranges), so the rows hold the keys and the
// controls' ranges; no read cleans the record through them.
inline constexpr FieldRow<AgcEngineSettings> kPreAgcRows[] = {
    switchRow<&AgcEngineSettings::preAgcEnabled>("PAEnable"),
    plainRow<&AgcEngineSettings::preAgcThreshold>("PATarget", 1, 36),
    plainRow<&AgcEngineSettings::preAgcAttackSpeedup>("PAAttX", 1, 40),
    plainRow<&AgcEngineSettings::preAgcReleaseSpeedup>("PARelX", 1, 20),
};

// ---- The Sub Bass Boost's loudness compressor ----
//
// The compressor's records are of the engines' kinds, which other features
// share: its rule-bound controls have tables of their own (listed with the
// records in kSettingsFieldTables). The engine reads these values by its own
// rules: the rows give the keys and the controls' ranges.

inline constexpr FieldRow<AgcEngineSubSettings> kSubBassBoostCompressorRows[] = {
    switchRow<&AgcEngineSubSettings::difference>("BiDiff"),
    plainRow<&AgcEngineSubSettings::threshold>("BICThre", 1024, 65536),
    plainRow<&AgcEngineSubSettings::limitLevel>("BICLim", 4096, 262144),
    plainRow<&AgcEngineSubSettings::attackMs>("BICDwn", 0.5, 5000),
    plainRow<&AgcEngineSubSettings::releaseMs>("BICUps", 0.3125, 20000),
    plainRow<&AgcEngineSubSettings::ratio>("BICRat", 1, 1000),
    switchRow<&AgcEngineSubSettings::bs1770Bass>("BIC1770"),
};

inline constexpr FieldRow<AgcEngineSettings> kSubBassBoostEngineRows[] = {
    plainRow<&AgcEngineSettings::releaseHoldMs>("BICRHold", 0, 2500),
};

}  // namespace velorin
