// PBs412: the BS.412 power display, a float value bound to its processing
// source. A label without a name means the value is not saved.
#pragma once

#include "params/ValueParameter.h"

namespace velorin {

class PBs412 : public PFloatBase {
public:
    PBs412(ParameterOwner* owner, uint64_t viewMask, int32_t id, const void* source, PBs412* linkedFirst,
           float initialValue, bool master, const char* key, const LabelRecord* section,
           const LabelRecord* label);

    const void* source;
    PBs412* linkedFirst;
    uint8_t master;
};

}  // namespace velorin
