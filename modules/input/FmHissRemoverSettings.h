// The FM hiss remover's settings block ("FM Hiss"): the switches the chain
// reads and the detector's five controls. The defaults are written here only.
#pragma once

#include <cstdint>

#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) FmHissRemoverSettings {
    uint8_t enabled = 0;          // FmHiEnab: the chain runs the stage
    uint8_t hear = 0;             // FmHiDiff: the stage outputs what the remover takes away
    float medianPos = 25.0f;      // FmHiMed, percent from the top of the frame's sorted bins
    float maxMultiplier = 2.0f;   // FmHiMMul, factor on the frame's order statistics
    float reduce = 150.0f;        // FmHiRed, percent reduction strength
    float historySeconds = 2.5f;  // FmHiHist, length of the level history
    float historyPos = 7.5f;      // FmHiHiMe, percent from the bottom of the sorted history
};

// Not finite: the factory values; every control is held in its range, so
// the two positions index inside the sorted bins and the sorted history.
inline constexpr FieldRow<FmHissRemoverSettings> kFmHissRemoverFloatRows[] = {
    fieldRow<&FmHissRemoverSettings::medianPos>("FmHiMed", 0.0f, 100.0f),
    fieldRow<&FmHissRemoverSettings::maxMultiplier>("FmHiMMul", 0.0f, 5.0f),
    fieldRow<&FmHissRemoverSettings::reduce>("FmHiRed", 0.0f, 300.0f),
    fieldRow<&FmHissRemoverSettings::historySeconds>("FmHiHist", 0.0f, 10.0f),
    fieldRow<&FmHissRemoverSettings::historyPos>("FmHiHiMe", 0.0f, 100.0f),
    // The chain's switches.
    switchRow<&FmHissRemoverSettings::enabled>("FmHiEnab"),
    switchRow<&FmHissRemoverSettings::hear>("FmHiDiff"),
};
template <>
inline constexpr std::span<const FieldRow<FmHissRemoverSettings>> kFieldRows<FmHissRemoverSettings> =
    kFmHissRemoverFloatRows;

}  // namespace velorin
