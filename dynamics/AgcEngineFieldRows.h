// The field tables of the Low Level Boost's two AGC engine records (the
// detector record and the engine record of the settings record): each row
// gives the key and the range of the control that sets the field. The
// engine reads these values by its own rules (the walkers hold each to the
// control's range), so the rows are plain rows: the engine's read takes the
// value as it is.
#pragma once

#include "dsp/PeqFieldRows.h"
#include "dsp/SettingsFieldRows.h"
#include "dynamics/AgcEngineSettings.h"

namespace velorin {

// The rows of the AGC bands' engine records (the AGC's band table lists
// them) whose values the engine holds by these rows alone: the sudden drop
// protection's start and full levels, its release speedup, and the
// adaptive loop's sudden drop speedup. Their fields of every other record
// keep their factory values, inside these ranges.
inline constexpr FieldRow<AgcEngineSettings> kAgcSuddenDropStartRow =
    plainRow<&AgcEngineSettings::suddenDropThreshold>(nullptr, 0.0625, 1);
inline constexpr FieldRow<AgcEngineSettings> kAgcSuddenDropFullRow =
    plainRow<&AgcEngineSettings::suddenDropThresholdEnd>(nullptr, 0.001953125, 1);
inline constexpr FieldRow<AgcEngineSettings> kAgcSuddenDropSpeedupRow =
    plainRow<&AgcEngineSettings::suddenDropRelativeSpeedup>(nullptr, 1, 8);
inline constexpr FieldRow<AgcEngineSettings> kAgcAdaptiveDropSpeedupRow =
    plainRow<&AgcEngineSettings::adaptiveDropSpeedup>(nullptr, 1, 8);

// The detector record ("Low Level Boost" and its "Side chain" page).
inline constexpr FieldRow<AgcEngineSubSettings> kLowLevelBoostDetectorRows[] = {
    plainRow<&AgcEngineSubSettings::enabled>("LLBEnab"),
    plainRow<&AgcEngineSubSettings::difference>("LLBDiff"),
    plainRow<&AgcEngineSubSettings::attackMs>("LLBDwn", 0.5, 5000),
    plainRow<&AgcEngineSubSettings::releaseMs>("LLBUps", 0.3125, 20000),
    plainRow<&AgcEngineSubSettings::gateLevel>("LLBGat", 0, 32768),
    plainRow<&AgcEngineSubSettings::bs1770Bass>("LLBB177B"),
    plainRow<&AgcEngineSubSettings::bs1770Head>("LLBB177H"),
    plainRow<&AgcEngineSubSettings::ratio>("LLBRat", 1, 1000),
    plainRow<&AgcEngineSubSettings::window>("LLBWin", 0, 12),
    plainRow<&AgcEngineSubSettings::sidechainEqOn>("LLBPeqOn"),
    // The side chain equaliser's mode and legacy shape (the walkers' rules
    // bind their controls).
    peqChoiceRow<&PeqBandSettings::enabled, &AgcEngineSubSettings::sidechainEq>("ELLOn"),
    peqChoiceRow<&PeqBandSettings::shape, &AgcEngineSubSettings::sidechainEq>("ELLLega"),
};

// The engine record.
inline constexpr FieldRow<AgcEngineSettings> kLowLevelBoostEngineRows[] = {
    plainRow<&AgcEngineSettings::thresholdStop>("LLBThre", 512, 16384),
    plainRow<&AgcEngineSettings::boostMaxGain>("LLBMax", 1, 16),
    plainRow<&AgcEngineSettings::jumpProtection>("LLBJPT", 1, 8),
    plainRow<&AgcEngineSettings::legacyMode>("LLBNSym"),
    plainRow<&AgcEngineSettings::fixSymmetry>("LLBSRTA"),
    plainRow<&AgcEngineSettings::maxAttackSpeed>("LLBAThre", 0.0001, 50),
    plainRow<&AgcEngineSettings::maxReleaseSpeed>("LLBRThre", 0.0001, 50),
    plainRow<&AgcEngineSettings::exponentialRelease>("LLBNonL", 0, 1),
    plainRow<&AgcEngineSettings::gateSpeedFollowsRms>("LLBGSpM"),
    plainRow<&AgcEngineSettings::gateFreeze>("LLBGStp", 0, 32768),
    plainRow<&AgcEngineSettings::gateSpeed>("LLBGSpd", 1, 20),
    plainRow<&AgcEngineSettings::lookaheadMs>("LLBhead", 0, 20),
    plainRow<&AgcEngineSettings::rmsSizeMs>("LLBRMSsi", 0, 40),
    plainRow<&AgcEngineSettings::relativeReleaseDistance>("LLBMRS", 0, 1),
    plainRow<&AgcEngineSettings::releaseCompensation>("LLBovfef", 0, 3),
    plainRow<&AgcEngineSettings::attackSlowdownAbove>("LLBAS", 0, 48),
    plainRow<&AgcEngineSettings::channelLinking>("LLBhLi", 0, 32),
    plainRow<&AgcEngineSettings::lowpassBelowHz>("LLBPFS", 10, 24000),
};

}  // namespace velorin
