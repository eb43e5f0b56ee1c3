// The main chain: the second half of a lane's block, from the input filters
// to the end stage, as one table of stage operations (see StageTable.h).
#pragma once

#include <cstdint>

namespace velorin {

class ProcessingChain;

// processMain of the lane: block in place; auxBlockA and auxBlockB receive
// the clean copy and the end copy; reportByte and auxReady tell the caller
// what was written; every stage label goes into *stageSlot.
void runMainChain(ProcessingChain* chain, int32_t lane, float* block, float* auxBlockA, bool* reportByte,
                  float* auxBlockB, bool* auxReady, const char** stageSlot);

// The limiter stage of ES on interleaved pairs: `lows` receives the part
// below the band split (split), the highs are limited (limit) and lows plus
// limited highs become the result. The subtraction and the sum cover the
// same `count` values, so nothing outside the split reaches the audio.
void recombineLimitedHighs(float* pairs, float* lows, int32_t count,
                           void (*limit)(float* highs, void* context), void* context);

}  // namespace velorin
