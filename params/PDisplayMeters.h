// Level meter displays: PDisplayOne (single meter), PDisplayTwo (two-bar
// meter) and PDisplayDbs (a dB scale).
#pragma once

#include "model/Parameter.h"

namespace velorin {

// Colour code -1 means colour 3.
constexpr int32_t kDefaultMeterColour = 3;

// What one bar of a meter shows a view: the newest step of its source and
// the highest step since the view's last record (-1: nothing measured yet).
struct MeterReading {
    float newest = -1.0f;
    float highest = -1.0f;
};

// The per-view readings of a meter's bars. A bar's source is a meter history
// record (null: the bar shows nothing). The stream of a meter:
// - static part: style, range, offset, grid step, sub-step, byte A, byte B,
//   colour (-1 given as 3), then the class's own words;
// - changes: the number of bars with a source, then per bar the newest and
//   the highest value as 32-bit floats (two words each, low half first).
template <int Bars>
class MeterBars {
public:
    MeterBars();
    // Takes the steps the view has not seen from the sources; true when what
    // the view would be sent differs from what it was sent last.
    bool take(const void* const* sources, int view);
    // Writes the view's readings (taking new steps first) and keeps them as sent.
    void write(const void* const* sources, GuiStream& stream);

private:
    MeterReading pending_[kViewCount][Bars];
    MeterReading sent_[kViewCount][Bars];
    uint8_t everSent_[kViewCount] = {};
    // Where each view read each bar's record up to (displays share records).
    int32_t seen_[kViewCount][Bars];
};

class PDisplayOne : public Parameter {
public:
    PDisplayOne(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t style, int32_t range,
                int32_t offset, int32_t gridStep, int32_t subStep, const void* source, uint8_t byteA,
                uint8_t byteB, int32_t colour, int64_t value64, int32_t intValue, uint8_t flag,
                const char* caption, const char* format);

    // Appends ", \"db_range\": \"<|range|>\", \"color\": \"<colour>\"".
    void writeJson(JsonReply& reply) override;
    // Static part: the meter words, the byte flag, then the display format.
    void writeGuiStatic(GuiStream& stream) override;
    void writeGuiUpdate(GuiStream& stream) override;
    // New steps that change what the view shows.
    bool hasListChange(int view) const override;

    int32_t style, range, offset, gridStep, subStep;
    const void* source;
    uint8_t byteA, byteB;
    int32_t colour;
    int64_t value64;
    int32_t intValue;
    uint8_t flag;
    char format[48];

private:
    mutable MeterBars<1> bars_;
};

class PDisplayTwo : public Parameter {
public:
    PDisplayTwo(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t style, int32_t range,
                int32_t offset, int32_t gridStep, int32_t subStep, const void* firstSource,
                const void* secondSource, uint8_t byteA, uint8_t byteB, int32_t colour, const char* caption);

    void writeJson(JsonReply& reply) override;
    // Static part: the meter words, then meter style, count, the three meter
    // times, the fall factor (float) and the two blink colours.
    void writeGuiStatic(GuiStream& stream) override;
    void writeGuiUpdate(GuiStream& stream) override;
    bool hasListChange(int view) const override;

    // Meter style (1 input, 2 output) and a 16-bit count: when either
    // differs, stores both and marks every view changed.
    PDisplayTwo* setMeterStyle(int32_t style, uint16_t count);
    // The three meter times: first, then second twice; no marking.
    PDisplayTwo* setMeterTimes(uint16_t first, uint16_t second);
    // Per-step fall factor: 1.0005 when slow, else 1.025; no marking.
    PDisplayTwo* setDecayFactor(bool slow);
    PDisplayTwo* setBlinkColours(int32_t a, int32_t b);

    int32_t style, range, offset, gridStep, subStep;
    const void* sources[2];
    uint8_t byteA, byteB;
    int32_t colour;
    int32_t meterStyle = 0;
    uint16_t meterCount = 0;
    uint16_t meterTimes[3] = {0, 0, 0};
    float decayFactor = 1.025f;
    int32_t blinkColours[2] = {0, 0};

private:
    mutable MeterBars<2> bars_;
};

// A dB scale, with the level of the stage it stands for drawn on it where
// it has sources (the stage's meter history records, one per channel).
class PDisplayDbs : public Parameter {
public:
    PDisplayDbs(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t rangeDb, int32_t offsetDb,
                int32_t gridStep, int32_t subStep, int32_t flag, const void* firstSource = nullptr,
                const void* secondSource = nullptr);

    // The scale: range, offset, grid step, sub-step and flag, in the static
    // part and in every change record; a change record then carries the
    // bars as a meter's do (none without sources).
    void writeGuiStatic(GuiStream& stream) override;
    void writeGuiUpdate(GuiStream& stream) override;
    bool hasListChange(int view) const override;

    int32_t rangeDb, offsetDb, gridStep, subStep, flag;
    const void* sources[2];

private:
    void writeScale(GuiStream& stream);
    mutable MeterBars<2> bars_;
};

}  // namespace velorin
