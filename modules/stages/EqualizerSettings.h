// The equaliser block layout: a small head and a parametric equaliser. Used
// by the main equaliser, the Sub Bass Boost equaliser, the third equaliser,
// the phase delay's curve and two further equaliser blocks.
#pragma once

#include <cstdint>

#include "dsp/EqualizerCurveRestart.h"
#include "dsp/PeqFieldRows.h"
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

// The main equaliser's parametric bands as its page sets them: the mode,
// the legacy shape, the six peaks (pages number them from 1), the two
// shelves and the slope shelf (band 12, its steepness a field of its own).
// The equaliser's curve follows them as they are: the rows give the keys
// and the controls' ranges (a table of the main equaliser's block alone;
// the other equaliser blocks' pages name keys and ranges of their own).
inline constexpr FieldRow<EqualizerSettings> kMainEqualizerBandRows[] = {
    peqChoiceRow<&PeqBandSettings::enabled, &EqualizerSettings::eq>("EqPOn"),
    peqChoiceRow<&PeqBandSettings::shape, &EqualizerSettings::eq>("EqPLega"),
    peqGainValue<0, &EqualizerSettings::eq>("StPGain1"),
    peqGainValue<1, &EqualizerSettings::eq>("StPGain2"),
    peqGainValue<2, &EqualizerSettings::eq>("StPGain3"),
    peqGainValue<3, &EqualizerSettings::eq>("StPGain4"),
    peqGainValue<4, &EqualizerSettings::eq>("StPGain5"),
    peqGainValue<5, &EqualizerSettings::eq>("StPGain6"),
    peqFrequencyValue<0, &EqualizerSettings::eq>("StPFrq1"),
    peqFrequencyValue<1, &EqualizerSettings::eq>("StPFrq2"),
    peqFrequencyValue<2, &EqualizerSettings::eq>("StPFrq3"),
    peqFrequencyValue<3, &EqualizerSettings::eq>("StPFrq4"),
    peqFrequencyValue<4, &EqualizerSettings::eq>("StPFrq5"),
    peqFrequencyValue<5, &EqualizerSettings::eq>("StPFrq6"),
    peqQValue<0, &EqualizerSettings::eq>("StPQ1"),
    peqQValue<1, &EqualizerSettings::eq>("StPQ2"),
    peqQValue<2, &EqualizerSettings::eq>("StPQ3"),
    peqQValue<3, &EqualizerSettings::eq>("StPQ4"),
    peqQValue<4, &EqualizerSettings::eq>("StPQ5"),
    peqQValue<5, &EqualizerSettings::eq>("StPQ6"),
    peqGainValue<10, &EqualizerSettings::eq>("StLGain"),
    peqFrequencyValue<10, &EqualizerSettings::eq>("StLFrq"),
    peqQValue<10, &EqualizerSettings::eq>("StLQ"),
    peqGainValue<11, &EqualizerSettings::eq>("StHGain"),
    peqFrequencyValue<11, &EqualizerSettings::eq>("StHFrq"),
    peqQValue<11, &EqualizerSettings::eq>("StHQ"),
    peqGainValue<12, &EqualizerSettings::eq>("StLGainO"),
    peqFrequencyValue<12, &EqualizerSettings::eq>("StLFrqOR"),
    peqSlopeValue<&EqualizerSettings::eq>("StLQOR"),
};

// The stereo reverb's post-filter equaliser switch and its parametric mode
// (which the walkers' rules bind): controls of their own on the third
// equaliser block (the shared table's keys are the main equaliser's).
inline constexpr FieldRow<EqualizerSettings> kReverbEqualizerControls[] = {
    switchRow<&EqualizerSettings::enabled>("REqOn"),
    peqChoiceRow<&PeqBandSettings::enabled, &EqualizerSettings::eq>("REqPOn"),
};

}  // namespace velorin
