// The equaliser block layout: a small head and a parametric equaliser. Used
// by the main equaliser, the Sub Bass Boost equaliser, the third equaliser,
// the phase delay's curve and two further equaliser blocks.
#pragma once

#include <cstdint>

#include "dsp/EqualizerCurveRestart.h"
#include "dsp/SettingsFieldRows.h"

namespace velorin {

struct alignas(64) EqualizerSettings {
    uint8_t enabled;
    uint8_t difference;  // "Difference"
    int32_t placement;   // main equaliser: 1 or less selects stage EQ
    float scale[4];
    ParametricEq eq;

    EqualizerSettings() { resetHead(); }

    // Construction defaults: the equaliser back to its initial state, with
    // the maximum output mode and its change counter at 1 (the restart
    // moves it from the reset's 0).
    void setDefaults()
    {
        eq.reset();
        resetHead();
        restartEqualizerCurve(eq);
        eq.setOutputMode(1);
    }

    // The head's factory values.
    void resetHead()
    {
        enabled = 0;
        difference = 0;
        placement = 0;
        for (float& s : scale) s = 1.0f;
    }
};

// The head fields the equaliser stages read.
inline constexpr FieldRow<EqualizerSettings> kEqualizerFields[] = {
    switchRow<&EqualizerSettings::enabled>("EqOn"),
    switchRow<&EqualizerSettings::difference>("EqDiff"),
    fieldRow<&EqualizerSettings::placement>("EqBefM", 0, 4),
};
template <>
inline constexpr std::span<const FieldRow<EqualizerSettings>> kFieldRows<EqualizerSettings> =
    kEqualizerFields;

// The stereo reverb's post-filter equaliser switch: a control of its own on
// the third equaliser block (the shared table's keys are the main
// equaliser's).
inline constexpr FieldRow<EqualizerSettings> kReverbEqualizerControls[] = {
    switchRow<&EqualizerSettings::enabled>("REqOn"),
};

}  // namespace velorin
