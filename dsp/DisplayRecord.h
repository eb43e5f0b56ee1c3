// The display part of the processor's display record: the fourteen ring
// pointers that the collect step refreshes after each block, followed by the
// meter history records. The processor keeps its own fields behind it and
// makes the whole record with allocAligned64.
#pragma once

#include "dsp/MeterHistory.h"

namespace velorin {

class DisplayRing;

struct DisplayRecordRings {
    DisplayRing* inputRaw[2];
    DisplayRing* inputA[2];
    DisplayRing* inputB[2];
    DisplayRing* inputScopeRing;
    DisplayRing* compositeRing[2];
    DisplayRing* inputViewRing[2];
    DisplayRing* outputViewRing[2];
    DisplayRing* compositeScopeRing;
};

struct DisplayRecord {
    DisplayRecordRings rings;
    MeterHistoryRecord meters[kMeterHistoryCount];
};

}  // namespace velorin
