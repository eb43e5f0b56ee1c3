// The chain front: the first half of a lane's block (input analysis and the
// restoration stages), as one table of stage operations (see StageTable.h).
#pragma once

#include <cstdint>

namespace velorin {

class ProcessingChain;

// processFront of the lane: the block in place, every stage label into *stageSlot.
void runChainFront(ProcessingChain* chain, int32_t lane, float* block, const char** stageSlot);

}  // namespace velorin
