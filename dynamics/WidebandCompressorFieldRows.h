// The field tables of the wideband compressor's three records: its detector
// record (with the side-chain switch), its engine record and its type
// record. The records are of the engines' kinds, which other features
// share, so the tables are the compressor's own (listed with the records in
// kSettingsFieldTables): each row gives the key and the range of the
// compressor's control of the field.
//
// The AGC engine reads the detector and engine records by its own rules
// (the walkers hold each value to its control's range), so their rows are
// plain rows. The band engine reads the type record through its kernel
// table (kBandEngineKernelRows); the compressor's rows of it are that
// table's rows under the compressor's keys.
#pragma once

#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngineSettings.h"
#include "dynamics/CompressorTypeSettings.h"

namespace velorin {

// The detector record: the general switches, levels, speeds, detection,
// ratio and channels, and the side chain's switch.
inline constexpr FieldRow<AgcEngineSubSettings> kWidebandCompressorDetectorRows[] = {
    plainRow<&AgcEngineSubSettings::enabled>("Si2Enab"),
    plainRow<&AgcEngineSubSettings::difference>("Si2Diff"),
    plainRow<&AgcEngineSubSettings::kind>("Sb12"),
    plainRow<&AgcEngineSubSettings::thresholdTrim>("Si2Dens", 0.25, 4),
    plainRow<&AgcEngineSubSettings::releaseDivisor>("Si2Aggr", 0.1, 10),
    plainRow<&AgcEngineSubSettings::levelScale>("Si2Amp", 0.5, 8),
    plainRow<&AgcEngineSubSettings::bandOutputLevel>("Si2AmpO", 0.125, 1),
    plainRow<&AgcEngineSubSettings::threshold>("Si2Thre", 4096, 32768),
    plainRow<&AgcEngineSubSettings::knee>("Si2Knee", 0, 12),
    plainRow<&AgcEngineSubSettings::limitLevel>("Si2Lim", 4096, 262144),
    plainRow<&AgcEngineSubSettings::limitBeforeCompress>("S3LBC"),
    plainRow<&AgcEngineSubSettings::attackMs>("Si2Dwn", 0.5, 5000),
    plainRow<&AgcEngineSubSettings::releaseMs>("Si2Ups", 0.3125, 20000),
    plainRow<&AgcEngineSubSettings::gateLevel>("Si2Gat", 0, 32768),
    plainRow<&AgcEngineSubSettings::detectionType>("Si2Dete"),
    plainRow<&AgcEngineSubSettings::bs1770Bass>("Si2B177B"),
    plainRow<&AgcEngineSubSettings::bs1770Head>("Si2B177H"),
    plainRow<&AgcEngineSubSettings::feedback>("Si2FB", 0, 1),
    plainRow<&AgcEngineSubSettings::ratio>("Si2Rat", 1, 1000),
    plainRow<&AgcEngineSubSettings::window>("Si2Win", 0, 12),
    plainRow<&AgcEngineSubSettings::channelSeparation>("Si2ChSe", 0, 1),
    plainRow<&AgcEngineSubSettings::sidechainEqOn>("Si2PeqOn"),
};

// The engine record: compatibility, threshold stop, limiter, the adaptive
// type's values, attack and release shapes, release gate, dynamic
// attack/release, detection and behaviour.
inline constexpr FieldRow<AgcEngineSettings> kWidebandCompressorEngineRows[] = {
    plainRow<&AgcEngineSettings::lowCpu>("Sb3Fast"),
    plainRow<&AgcEngineSettings::fixSymmetry>("Sb3SRTA"),
    plainRow<&AgcEngineSettings::thresholdStop>("Si2ThreS", 1024, 131072),
    plainRow<&AgcEngineSettings::limitType>("S3LEGLIM"),
    plainRow<&AgcEngineSettings::limitTimeMs>("S3LTIME", 0.1, 50),
    plainRow<&AgcEngineSettings::limitTimeRight>("S3LIRS", 1, 50),
    // The adaptive type.
    plainRow<&AgcEngineSettings::adaptivePeakMode>("S2WowNP"),
    plainRow<&AgcEngineSettings::windowShape>("S2WowSW"),
    plainRow<&AgcEngineSettings::windowCenterSpeed>("S2WowCW", 0, 0.5),
    plainRow<&AgcEngineSettings::dynamicReleaseSpeedup>("S2WowDS", 0, 6),
    plainRow<&AgcEngineSettings::denseBoost>("S2WowMB", 1, 2),
    plainRow<&AgcEngineSettings::raviviGate>("S2WowGG", 0, 1),
    plainRow<&AgcEngineSettings::dynGateFreeze>("S2WowGH", 0, 1),
    plainRow<&AgcEngineSettings::dynGateSlowdown>("S2WowGS", 0, 1),
    plainRow<&AgcEngineSettings::vavazadoruvoOffset>("S2WowIO", 2, 32),
    plainRow<&AgcEngineSettings::vavazadoruvoPeakMode>("S2WowIP"),
    plainRow<&AgcEngineSettings::vavazadoruvoSpeed>("S2WowIS", 0, 50),
    plainRow<&AgcEngineSettings::limitOffset>("S2WowLO", 2, 32),
    plainRow<&AgcEngineSettings::limitAttackMs>("S2WowLA", 0, 50),
    plainRow<&AgcEngineSettings::limitReleaseMs>("S2WowLR", 0.1, 1000),
    plainRow<&AgcEngineSettings::levelAdjustSpeed>("S2WowDC", 0.25, 5),
    plainRow<&AgcEngineSettings::gapFillerBoost>("S2WowSG", 0, 5),
    plainRow<&AgcEngineSettings::transitionTime>("S2WowVT", 1.5, 5),
    plainRow<&AgcEngineSettings::respondFaster>("S2WowVC", 0, 1),
    plainRow<&AgcEngineSettings::progressiveRelease>("S2WowPR"),
    // Attack.
    plainRow<&AgcEngineSettings::maxAttackSpeed>("S3AThres", 0.0001, 50),
    plainRow<&AgcEngineSettings::attackStartSpeedup>("S3AFasA", 0, 1),
    plainRow<&AgcEngineSettings::autoFixAttackShape>("S3NSlAuA"),
    plainRow<&AgcEngineSettings::attackShape>("S3NSlowA", 0.25, 500),
    plainRow<&AgcEngineSettings::exceedAttackPercent>("S3ASlow", 0, 1),
    plainRow<&AgcEngineSettings::attackRiseSpeed>("S3ATSpd", 0, 1),
    // Release.
    plainRow<&AgcEngineSettings::maxReleaseSpeed>("S3RThres", 0.0001, 50),
    plainRow<&AgcEngineSettings::autoFixReleaseShape>("S3NSlAuR"),
    plainRow<&AgcEngineSettings::releaseShape>("S3NSlowR", 0.25, 500),
    plainRow<&AgcEngineSettings::exceedReleasePercent>("S3RSlow", 0, 1),
    plainRow<&AgcEngineSettings::releaseRiseSpeed>("S3RTSpd", 0, 1),
    plainRow<&AgcEngineSettings::exponentialRelease>("S3RNonL", 0, 1),
    // Release gate.
    plainRow<&AgcEngineSettings::gateSpeedFollowsRms>("Si2GSpM"),
    plainRow<&AgcEngineSettings::gateSpeed>("Si2GSpd", 1, 20),
    plainRow<&AgcEngineSettings::gateFreeze>("Si2GStp", 0, 32768),
    // Dynamic attack/release.
    plainRow<&AgcEngineSettings::maxDynamicAdjust>("S3ADwnDy", 1, 10),
    plainRow<&AgcEngineSettings::reduceFastMoves>("S3ADF", 0, 8),
    plainRow<&AgcEngineSettings::reduceSlowMoves>("S3ADS", 0, 8),
    plainRow<&AgcEngineSettings::maxSpeedup>("S32ARF", 0, 2),
    plainRow<&AgcEngineSettings::maxSlowdown>("S3ARS", 0, 2),
    plainRow<&AgcEngineSettings::fastSpeedForAttack>("S3GSpI"),
    // Detection and behaviour.
    plainRow<&AgcEngineSettings::peakMode>("S3Peak", 1, 50),
    plainRow<&AgcEngineSettings::feedbackSquared>("Si2FB2"),
    plainRow<&AgcEngineSettings::lookaheadMs>("S3Ahead", 0, 5),
    plainRow<&AgcEngineSettings::rmsSizeMs>("Si2RMSsi", 0, 40),
    plainRow<&AgcEngineSettings::ratioProgressive>("Si2RatPr"),
    plainRow<&AgcEngineSettings::ratioProgressiveUpdated>("Si2RarUp"),
    plainRow<&AgcEngineSettings::ratioMax>("Si2RatM", 1, 1000),
    plainRow<&AgcEngineSettings::ratioMaxPosition>("Si2RatMA", 0, 24),
    plainRow<&AgcEngineSettings::relativeReleaseDistance>("Si2MRS", 0, 1),
    plainRow<&AgcEngineSettings::releaseCompensation>("S3Covfef", 0, 3),
    plainRow<&AgcEngineSettings::attackSlowdownAbove>("Si2AS", 0, 48),
    plainRow<&AgcEngineSettings::channelLinking>("S3ChLi", 0, 32),
    plainRow<&AgcEngineSettings::constantSum>("S3ChCons", 0, 1),
    plainRow<&AgcEngineSettings::lowpassBelowHz>("S3LPFS", 10, 24000),
};

// The type record's gain kernel values: the kernel table's rows (its module
// rules and control ranges) under the wideband compressor's keys.
inline constexpr FieldRow<CompressorTypeSettings> kWidebandCompressorKernelRows[] = {
    featureControl<&CompressorTypeSettings::limiterAttackDistortion>("Si2LimD"),
    featureControl<&CompressorTypeSettings::clipReleaseMs>("Si2LimRl"),
    featureControl<&CompressorTypeSettings::attackGamma>("Si2AtGa"),
    featureControl<&CompressorTypeSettings::releaseHoldMs>("Si2Brak"),
    featureControl<&CompressorTypeSettings::releaseGamma>("Si2RlGa"),
    featureControl<&CompressorTypeSettings::releaseInertia>("Si2UpTr"),
    featureControl<&CompressorTypeSettings::continuousRelease>("Si2Spri"),
    featureControl<&CompressorTypeSettings::lookaheadMs>("Si2Look"),
    featureControl<&CompressorTypeSettings::fastAttackOn>("Si2FAOn"),
    featureControl<&CompressorTypeSettings::fastAttackRatio>("Si2FARat"),
    featureControl<&CompressorTypeSettings::fastMinimumDrop>("Si2FMin"),
    featureControl<&CompressorTypeSettings::fastAttackMs>("Si2FAttF"),
    featureControl<&CompressorTypeSettings::fastReleaseSpeedup>("Si2FRelF"),
    featureControl<&CompressorTypeSettings::releaseCurveWeight>("Si2DyRi"),
    featureControl<&CompressorTypeSettings::releaseTargetBlend>("Si2Cons1"),
    featureControl<&CompressorTypeSettings::rmsBlockMs>("Si2RmsBS"),
    featureControl<&CompressorTypeSettings::peakSmoothingMs>("Si2PkBV"),
    featureControl<&CompressorTypeSettings::peakBassHz>("Si2PkBS"),
    featureControl<&CompressorTypeSettings::peakBassPower>("Si2PkBP"),
};

}  // namespace velorin
