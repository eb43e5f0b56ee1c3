// The graphs of the processing pages in their least form: the phase-rotation
// display (kind 29), the band graph of a multiband container (kind 26), the
// goniometer over a ring pair (kind 20) and the equalizer curve (kind 28).
// Each keeps what it shows; drawing belongs to the display classes.
#pragma once

#include <cstdint>

#include "model/Parameter.h"

namespace velorin {

class DisplayRing;

class PPhaseRotator : public Parameter {
public:
    PPhaseRotator(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* shown);
    const void* shown;
};

class PMbBands : public Parameter {
public:
    PMbBands(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* container, DisplayRing* first,
             DisplayRing* second);
    const void* container;
    DisplayRing* rings[2];
};

class PGonio : public Parameter {
public:
    PGonio(ParameterOwner* owner, uint64_t viewMask, int32_t id, DisplayRing* left, DisplayRing* right, int32_t mode);
    DisplayRing* rings[2];
    int32_t mode;
};

// The curve of an equalizer block: response mode 1 for the phase-delay
// equalizer, 0 for the others. updateResponse marks the graph changed when
// forced or when it has not been drawn yet.
class PPeq : public Parameter {
public:
    PPeq(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t responseMode, const void* curveBlock,
         DisplayRing* first, DisplayRing* second, const char* caption);
    void updateResponse(bool view, bool force);
    int32_t responseMode;
    const void* curveBlock;
    DisplayRing* rings[2];
    uint32_t responseUpdates = 0;
};

}  // namespace velorin
