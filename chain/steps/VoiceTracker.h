// The voice-tracking pre-AGC engine follows the AGC's main band (band 1 of
// the AGC's multiband container): before each of its blocks its settings
// block, a copy the chain keeps, takes the pre-AGC record as the walkers
// stored it, then the band record's detector options, timing, limiting and
// adaptive behaviour, field by field, while its switch, its relative
// threshold, its speed-ups and its variant switches stay the pre-AGC
// record's. Then two switches of its own are set: no extra bands, and the
// low-CPU detection. Neither record is written.
#pragma once

#include <cstdint>
#include <variant>

#include "dynamics/AgcEngineSettings.h"

namespace velorin::steps {

// One field of an engine settings record, with its type.
using EngineSettingsField =
    std::variant<uint8_t AgcEngineSettings::*, int32_t AgcEngineSettings::*, float AgcEngineSettings::*>;

// The fields the tracker takes from the main band's record, in record order.
inline constexpr EngineSettingsField kVoiceTrackerSharedFields[] = {
    // Detector and gain-loop switches.
    &AgcEngineSettings::autoFixAttackShape,
    &AgcEngineSettings::autoFixReleaseShape,
    &AgcEngineSettings::slotDecayOn,
    &AgcEngineSettings::feedbackSquared,
    &AgcEngineSettings::fastSpeedForAttack,
    &AgcEngineSettings::progressiveRelease,
    // Attack and release shapes and speeds.
    &AgcEngineSettings::attackShape,
    &AgcEngineSettings::releaseShape,
    &AgcEngineSettings::exceedReleasePercent,
    &AgcEngineSettings::maxReleaseSpeed,
    &AgcEngineSettings::exceedAttackPercent,
    &AgcEngineSettings::maxAttackSpeed,
    &AgcEngineSettings::exponentialRelease,
    &AgcEngineSettings::peakMode,
    &AgcEngineSettings::attackStartSpeedup,
    &AgcEngineSettings::lookaheadMs,
    &AgcEngineSettings::lowpassBelowHz,
    &AgcEngineSettings::attackRiseSpeed,
    &AgcEngineSettings::releaseRiseSpeed,
    &AgcEngineSettings::limitTimeMs,
    &AgcEngineSettings::limitTimeRight,
    &AgcEngineSettings::gateSpeed,
    &AgcEngineSettings::gateFreeze,
    &AgcEngineSettings::gateFreezeSymmetric,
    &AgcEngineSettings::thresholdFactor,
    &AgcEngineSettings::attackRateScale,
    &AgcEngineSettings::limitType,
    &AgcEngineSettings::channelLinking,
    &AgcEngineSettings::releaseCompensation,
    &AgcEngineSettings::ratioMax,
    &AgcEngineSettings::ratioMaxPosition,
    &AgcEngineSettings::thresholdStop,
    &AgcEngineSettings::attackSlowdownAbove,
    &AgcEngineSettings::chainGainBase,
    &AgcEngineSettings::rangeHigh,
    // Adaptive behaviour.
    &AgcEngineSettings::adaptivePeakMode,
    &AgcEngineSettings::windowShape,
    &AgcEngineSettings::respondFaster,
    &AgcEngineSettings::gapFillerBoost,
    &AgcEngineSettings::trackFloor,
};

// The gain exponent that raises an engine's threshold by a level ratio: the
// engine multiplies its threshold by the chain-gain base to that exponent,
// so the exponent is the ratio's logarithm to the base. The pre-AGC's
// "Relative threshold" is such a ratio (30 is shown as "+29.5 dB"): the
// tracker's threshold lies that far above the main band's. A ratio that is
// not a positive finite number counts as 1 (no offset).
float levelRatioExponent(float ratio, float chainGainBase);

// The tracker's block built from the pre-AGC record `own` and the main
// band's, as a record of its own (the chain copies it into the tracker's
// block): each record is read as one relaxed snapshot, since the settings
// walkers write both while a lane runs. No allocation, lock or system call.
AgcEngineSettings voiceTrackerRecord(const AgcEngineSettings& own, const AgcEngineSettings& mainBand);

}  // namespace velorin::steps
