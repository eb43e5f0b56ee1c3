// Reading a group of per-view flags (one byte per view).
#pragma once

#include "model/Parameter.h"

namespace velorin {

// The flag of one view; view -1 asks whether any view has it set. False for
// any other view number.
inline bool viewFlagSet(const uint8_t* group, int view)
{
    if (view == -1) {
        for (int v = 0; v < kViewCount; ++v)
            if (group[v]) return true;
        return false;
    }
    return view >= 0 && view < kViewCount && group[view] != 0;
}

}  // namespace velorin
