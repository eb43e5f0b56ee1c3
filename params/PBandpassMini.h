// PBandpassMini: the small bandpass display with its transmitter note.
#pragma once

#include "model/Parameter.h"

namespace velorin {

class PBandpassMini : public Parameter {
public:
    static constexpr size_t kNoteSize = 64;

    PBandpassMini(ParameterOwner* owner, uint64_t viewMask, int32_t id);

    // When any differs from the stored values: stores them and marks every view
    // changed; equal values change nothing.
    void setFrequencies(int32_t lowHz, int32_t highHz, int32_t transmitterLowpassHz);
    // Transmitter kind: 0 unknown, 1 AM, other FM. Same pattern; a change also
    // sets the model's update flag.
    void setTransmitterNote(bool shown, int32_t transmitterKind);
    // While the note is shown: "%s transmitter is removing audio above %d Hz"
    // ("AM" or "FM"), or the unknown-transmitter error for kind 0; otherwise
    // the last text.
    const char* noteText();

    // Changes: the high-pass, low-pass and transmitter low-pass frequencies
    // (32-bit, hertz), the note switch and the transmitter kind, then the
    // note text (its length, two characters a word).
    void writeGuiUpdate(GuiStream& stream) override;

    int32_t lowHz = 0, highHz = 0, transmitterLowpassHz = 0;
    uint8_t noteShown = 0;
    int32_t transmitterKind = 0;

private:
    char note_[kNoteSize] = {};
};

}  // namespace velorin
