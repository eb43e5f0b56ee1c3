// PBs412: the BS.412 power display, a float value bound to its processing
// source. A label without a name means the value is not saved. The value is
// the displayed history duration in seconds (a linked display follows its
// first display's value); the source is the BS.412 level history, whose
// display history (one slot per quarter second) the stream draws from.
//
// Stream changes (left to the display class): the column count n (at most
// kMaxColumns), the seconds the columns span, then n words of the 60-second
// MPX power and n words of the BS.412 gain, oldest column first, each in
// hundredths of a dB as a signed 16-bit word (power relative to the BS.412
// reference, 0 dBr; kNoLevel where the history holds no slot yet).
#pragma once

#include "params/ValueParameter.h"

namespace velorin {

class PBs412 : public PFloatBase {
public:
    static constexpr int kMaxColumns = 240;
    static constexpr int16_t kNoLevel = INT16_MIN;

    PBs412(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* source, PBs412* linkedFirst,
           float initialValue, bool master, const char* key, const LabelRecord* section,
           const LabelRecord* label);

    void writeGuiUpdate(GuiStream& stream) override;
    // A slot finished since the view's last record.
    bool hasListChange(int view) const override;
    // Seconds of history shown: this display's value, or its first display's.
    float shownSeconds() const;

    const void* source;
    PBs412* linkedFirst;
    uint8_t master;

private:
    // The history position (slots ended, counting wraps) each view last got.
    mutable int32_t sentSlot_[kViewCount];
};

}  // namespace velorin
