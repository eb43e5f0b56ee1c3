// Level meter displays: PDisplayOne (single meter), PDisplayTwo (two-bar
// meter) and PDisplayDbs (a dB scale).
#pragma once

#include "model/Parameter.h"

namespace velorin {

// Colour code -1 means colour 3.
constexpr int32_t kDefaultMeterColour = 3;

class PDisplayOne : public Parameter {
public:
    PDisplayOne(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t style, int32_t range,
                int32_t offset, int32_t gridStep, int32_t subStep, const void* source, uint8_t byteA,
                uint8_t byteB, int32_t colour, int64_t value64, int32_t intValue, uint8_t flag,
                const char* caption, const char* format);

    // Appends ", \"db_range\": \"<|range|>\", \"color\": \"<colour>\"".
    void writeJson(JsonReply& reply) override;

    int32_t style, range, offset, gridStep, subStep;
    const void* source;
    uint8_t byteA, byteB;
    int32_t colour;
    int64_t value64;
    int32_t intValue;
    uint8_t flag;
    char format[48];
};

class PDisplayTwo : public Parameter {
public:
    PDisplayTwo(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t style, int32_t range,
                int32_t offset, int32_t gridStep, int32_t subStep, const void* firstSource,
                const void* secondSource, uint8_t byteA, uint8_t byteB, int32_t colour, const char* caption);

    void writeJson(JsonReply& reply) override;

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
};

class PDisplayDbs : public Parameter {
public:
    PDisplayDbs(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t rangeDb, int32_t offsetDb,
                int32_t gridStep, int32_t subStep, int32_t flag);

    int32_t rangeDb, offsetDb, gridStep, subStep, flag;
};

}  // namespace velorin
