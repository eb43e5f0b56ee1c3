// Graph displays bound to processing data: the multiband band display (kind
// 26), the MPX spectrum display (kind 27), the pre-clipper display (kind 30)
// and the equaliser curve (kind 28), a curve value with its response and,
// for some curves, a live spectrum drawn behind it.
#pragma once

#include <cstdint>

#include "model/Parameter.h"
#include "params/ValueParameter.h"

namespace velorin {

class PMbBands : public Parameter {
public:
    // container: the multiband container whose bands are drawn; the two
    // sources may be null.
    PMbBands(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* container, const void* sourceA,
             const void* sourceB)
        : Parameter(owner, viewMask, id, TYPE_MBBANDS, "")
        , container(container)
        , sources{sourceA, sourceB}
    {
    }
    const void* container;
    const void* sources[2];
};

class PMpx : public Parameter {
public:
    PMpx(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* source, int32_t topFrequency, int32_t mode)
        : Parameter(owner, viewMask, id, TYPE_MPX, "")
        , source(source)
        , topFrequency(topFrequency)
        , mode(mode)
    {
    }
    const void* source;
    int32_t topFrequency;
    int32_t mode;
};

class PPreclip : public Parameter {
public:
    PPreclip(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* source)
        : Parameter(owner, viewMask, id, TYPE_PRECLIP, "")
        , source(source)
    {
    }
    const void* source;
};

class PPeq : public PCurveBase {
public:
    // unipolar: 1 for a curve of levels from 0 dB down (the distortion
    // curve), 0 for a gain curve around 0 dB. bound: the settings record the
    // walkers copy to and from (null: none).
    PPeq(ParameterOwner* owner, uint64_t viewMask, int32_t id, int32_t unipolar, ParametricEq* bound,
         const void* sourceA, const void* sourceB, const char* key, const LabelRecord* section,
         const LabelRecord* label, const char* caption);

    // Two words: the point count, and unipolar x 2 + the curve's mode flag.
    void writeGuiStatic(GuiStream& stream) override;

    // Copies the current curve into a settings record.
    void copyCurveTo(ParametricEq* target) const;

    // One point from a settings text: a value outside -range .. +range of
    // the curve's display range is clamped to it; inf and NaN leave the
    // point as it is, with a message.
    bool setFromSettingsText(int entry, const char* text) override;

    // Asks the client to draw the response again: always when forced, else
    // only the first time.
    void updateResponse(bool view, bool force);

    int32_t unipolar;
    ParametricEq* bound;
    const void* sources[2];
    uint32_t responseUpdates = 0;
};

// The phase-rotation display of the processing pages.
class PPhaseRotator : public Parameter {
public:
    PPhaseRotator(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* shown);
    const void* shown;
};

class DisplayRing;

// The goniometer over a ring pair.
class PGonio : public Parameter {
public:
    PGonio(ParameterOwner* owner, uint64_t viewMask, int32_t id, DisplayRing* left, DisplayRing* right, int32_t mode);
    DisplayRing* rings[2];
    int32_t mode;
};

}  // namespace velorin
