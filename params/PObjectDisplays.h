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

    PRf(ParameterOwner* owner, uint64_t viewMask, int32_t id, void* object, int32_t unused);
    ~PRf() override;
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
