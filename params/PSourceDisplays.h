// Displays bound to a processing object: PAzimuth, PFmHiss and PDcWave. They
// keep pointers to their sources; the drawing data is theirs to fetch.
#pragma once

#include <atomic>

#include "model/Parameter.h"

namespace velorin {

class PAzimuth : public Parameter {
public:
    PAzimuth(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* source)
        : Parameter(owner, viewMask, id, TYPE_AZIMUTH, ""), source(source) {}
    const void* source;
};

// Bound to the FM hiss remover through its display-ready byte.
class PFmHiss : public Parameter {
public:
    PFmHiss(ParameterOwner* owner, uint64_t viewMask, int32_t id, std::atomic<uint8_t>* displayReady)
        : Parameter(owner, viewMask, id, TYPE_FMHISS, ""), displayReady(displayReady) {}
    // Nothing unless the module's display-ready byte is set; then clears it
    // and marks a redraw in every view.
    void pollSource() override;
    std::atomic<uint8_t>* displayReady;
};

class PDcWave : public Parameter {
public:
    PDcWave(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* const sources[6],
            uint8_t byteA, uint8_t byteB, uint8_t byteC);
    const void* sources[6];
    uint8_t bytes[3];
};

}  // namespace velorin
