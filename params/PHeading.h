// Headings and section markers: PHr (a heading line) and PBegin (a section
// marker whose caption is not translated).
#pragma once

#include "model/Parameter.h"

namespace velorin {

class PHr : public Parameter {
public:
    PHr(ParameterOwner* owner, uint64_t viewMask, int32_t id, const char* caption)
        : Parameter(owner, viewMask, id, TYPE_HR, caption) {}
};

class PBegin : public Parameter {
public:
    PBegin(ParameterOwner* owner, uint64_t viewMask, int32_t id, const char* caption)
        : Parameter(owner, viewMask, id, TYPE_BEGIN, caption) {
        translatable = 0;
    }
};

}  // namespace velorin
