// Displays bound to a processing object: PAzimuth, PFmHiss and PDcWave. They
// keep pointers to their sources; the drawing data is theirs to fetch.
#pragma once

#include <atomic>

#include "model/Parameter.h"

namespace velorin {

// The azimuth display: the FFT stereo processor's azimuth correction (the
// time offset it removes between the channels) as a share of its limit.
// Stream changes: one word 1, the share in ten-thousandths as a signed
// 16-bit word (-10000 .. 10000), and 1 while the processor has an estimate.
class PAzimuth : public Parameter {
public:
    PAzimuth(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* source);
    void writeGuiUpdate(GuiStream& stream) override;
    // The share moved since the view's last record.
    bool hasListChange(int view) const override;
    // The share now (0 without a source or a limit).
    int16_t share() const;
    const void* source;

private:
    mutable int16_t sent_[kViewCount];
};

// Bound to the FM hiss remover through its display-ready byte.
class PFmHiss : public Parameter {
public:
    PFmHiss(ParameterOwner* owner, uint64_t viewMask, int32_t id, std::atomic<uint8_t>* displayReady)
        : Parameter(owner, viewMask, id, TYPE_FMHISS, "")
        , displayReady(displayReady)
    {}
    // Nothing unless the module's display-ready byte is set; then clears it
    // and marks a redraw in every view.
    void pollSource() override;
    std::atomic<uint8_t>* displayReady;
};

class PDcWave : public Parameter {
public:
    PDcWave(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* const sources[6], uint8_t byteA,
            uint8_t byteB, uint8_t byteC);
    const void* sources[6];
    uint8_t bytes[3];
};

}  // namespace velorin
