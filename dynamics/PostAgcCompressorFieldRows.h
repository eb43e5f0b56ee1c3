// The field tables of the compressor after the AGC: its detector record
// (the "Compressor" page and its "Side chain" page) and its engine record.
// The records are of the engines' kinds, which the AGC, the bands and other
// compressors share, so the tables are the compressor's own; its type
// record's values are the band engine kernel's table, whose keys are this
// compressor's (kBandEngineKernelRows). Each row gives the key and the range
// of the control that sets the field. The engine reads these values by its
// own rules (the walkers hold each to its control's range), so the rows are
// plain rows: the engine's read takes the value as it is.
#pragma once

#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngineSettings.h"

namespace velorin {

// The detector record, in the order of the pages' rows.
inline constexpr FieldRow<AgcEngineSubSettings> kPostAgcCompressorDetectorRows[] = {
    plainRow<&AgcEngineSubSettings::enabled>("PACEnab"),
    plainRow<&AgcEngineSubSettings::difference>("PACDiff"),
    plainRow<&AgcEngineSubSettings::kind>("PA12"),
    plainRow<&AgcEngineSubSettings::releaseDivisor>("Si1Aggr", 0.1, 10),
    plainRow<&AgcEngineSubSettings::threshold>("PACThre", 0.088388346, 6),
    plainRow<&AgcEngineSubSettings::knee>("PACKnee", 0, 12),
    plainRow<&AgcEngineSubSettings::attackMs>("PACDwn", 0.5, 5000),
    plainRow<&AgcEngineSubSettings::limitLevel>("PACLim", 4096, 262144),
    plainRow<&AgcEngineSubSettings::limitBeforeCompress>("S1LBC"),
    plainRow<&AgcEngineSubSettings::releaseMs>("PACUps", 0.3125, 20000),
    plainRow<&AgcEngineSubSettings::gateLevel>("PACGat", 0, 32768),
    plainRow<&AgcEngineSubSettings::detectionType>("PACDete"),
    plainRow<&AgcEngineSubSettings::bs1770Bass>("PACB177B"),
    plainRow<&AgcEngineSubSettings::bs1770Head>("PACB177H"),
    plainRow<&AgcEngineSubSettings::feedback>("PACFB", 0, 1),
    plainRow<&AgcEngineSubSettings::ratio>("PACRat", 1, 1000),
    plainRow<&AgcEngineSubSettings::window>("PACWin", 0, 12),
    plainRow<&AgcEngineSubSettings::channelSeparation>("PACChSe", 0, 1),
    plainRow<&AgcEngineSubSettings::sidechainEqOn>("PACPeqOn"),
};

// The engine record: threshold stop, speeds and shapes, the limiter, the
// release gate, dynamic attack/release, detection and behaviour.
inline constexpr FieldRow<AgcEngineSettings> kPostAgcCompressorEngineRows[] = {
    plainRow<&AgcEngineSettings::thresholdStop>("PACThrS", 0, 131072),
    plainRow<&AgcEngineSettings::maxAttackSpeed>("PACMAS", 0.0001, 50),
    plainRow<&AgcEngineSettings::autoFixAttackShape>("PACSlAuA"),
    plainRow<&AgcEngineSettings::attackShape>("PACNSloA", 0.25, 500),
    plainRow<&AgcEngineSettings::exceedAttackPercent>("S1ASlow", 0, 1),
    plainRow<&AgcEngineSettings::attackRiseSpeed>("PACATSpd", 0, 1),
    plainRow<&AgcEngineSettings::attackStartSpeedup>("PACFastA", 0, 1),
    plainRow<&AgcEngineSettings::limitTimeMs>("S1LTIME", 0.1, 50),
    plainRow<&AgcEngineSettings::limitType>("S1LEGLIM"),
    plainRow<&AgcEngineSettings::maxReleaseSpeed>("S1RThres", 0.0001, 50),
    plainRow<&AgcEngineSettings::autoFixReleaseShape>("PACSlAuR"),
    plainRow<&AgcEngineSettings::releaseShape>("S1NSlowR", 0.25, 500),
    plainRow<&AgcEngineSettings::exceedReleasePercent>("S1RSlow", 0, 1),
    plainRow<&AgcEngineSettings::releaseRiseSpeed>("S1RTSpd", 0, 1),
    plainRow<&AgcEngineSettings::exponentialRelease>("S1RNonL", 0, 1),
    plainRow<&AgcEngineSettings::gateSpeedFollowsRms>("PACGSpM"),
    plainRow<&AgcEngineSettings::gateSpeed>("PACGSpd", 1, 20),
    plainRow<&AgcEngineSettings::gateFreeze>("PACGStp", 0, 32768),
    plainRow<&AgcEngineSettings::maxDynamicAdjust>("PACDwnDy", 1, 8),
    plainRow<&AgcEngineSettings::reduceFastMoves>("PACADF", 0, 8),
    plainRow<&AgcEngineSettings::reduceSlowMoves>("PACADS", 0, 8),
    plainRow<&AgcEngineSettings::maxSpeedup>("PACARF", 0, 2),
    plainRow<&AgcEngineSettings::maxSlowdown>("PACARS", 0, 2),
    plainRow<&AgcEngineSettings::peakMode>("PACPeak", 1, 50),
    plainRow<&AgcEngineSettings::feedbackSquared>("PACFB2"),
    plainRow<&AgcEngineSettings::lowpassBelowHz>("PACLPFS", 10, 24000),
    plainRow<&AgcEngineSettings::lookaheadMs>("PACAhead", 0, 5),
    plainRow<&AgcEngineSettings::rmsSizeMs>("PACRMSsi", 0, 40),
    plainRow<&AgcEngineSettings::ratioMax>("PACRatM", 1, 1000),
    plainRow<&AgcEngineSettings::ratioMaxPosition>("PACRaMP", 0, 24),
    plainRow<&AgcEngineSettings::relativeReleaseDistance>("PACMRS", 0, 1),
    plainRow<&AgcEngineSettings::releaseCompensation>("S1Covfef", 0, 3),
    plainRow<&AgcEngineSettings::attackSlowdownAbove>("S3AS", 0, 48),
    plainRow<&AgcEngineSettings::channelLinking>("PACChLi", 0, 32),
};

}  // namespace velorin
