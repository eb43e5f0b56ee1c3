// Displays bound to a processing object: the RDS display (kind 33), the RF
// display (kind 35) with its buffers, and the spectrum display (kind 36).
// They show what the object produces; their stream writers belong to the
// display classes of the objects.
#pragma once

#include <cstdint>

#include "model/Parameter.h"

namespace velorin {

class PRds : public Parameter {
public:
    PRds(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* object, int32_t index);
    void* object;
    int32_t index;
    int32_t state = -1;
};

class PRf : public Parameter {
public:
    static constexpr int kGroups = 3;
    static constexpr int kBuffersPerGroup = 4;
    static constexpr int kBufferBytes = 1024;

    static constexpr int kMaskSpanKhz = 340;
    static constexpr int kTraceEntries = 254;

    PRf(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* object, int32_t unused);
    ~PRf() override;

    // Mask span in kHz, precision, steps per side and centre column.
    void writeGuiStatic(GuiStream& stream) override;
    // Per canvas: index, size, the mask line when the client asks for it
    // (else one word 0), the held maximum and the view's peak trace.
    void writeGuiUpdate(GuiStream& stream) override;
    // The emission mask in dB at f kHz from the carrier.
    static double maskDb(double khz);
    // Pixel row of the mask at column x of a canvas W wide and H high.
    static uint16_t maskRow(int x, int width, int height);
    void* object;
    int32_t state = -1;
    uint8_t* buffers[kGroups][kBuffersPerGroup] = {};
    uint8_t area[96] = {};
};

class PSpectrum : public Parameter {
public:
    PSpectrum(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* object, int32_t value);
    void* object;
    int32_t value;
    uint8_t displayState[144] = {};
};

}  // namespace velorin
