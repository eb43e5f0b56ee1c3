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

// The hear indices of the movable modules, by the hear settings' position
// of the module (any other position gives the first value listed).
int32_t immersiveBassHearIndex(int32_t position);     // 17, 21, 30, 40, 45, 53; else 16
int32_t trueBassHearIndex(int32_t position);          // 32, 46, 54; else 31
int32_t subBassBoostHearIndex(int32_t position);      // 34, 47, 55; else 33
int32_t bassEqHearIndex(int32_t position);            // 29, 44; else 28
int32_t bassBoostHearIndex(int32_t position);         // 49, 50, 57; else 49
int32_t bassClipperHearIndex(int32_t position);       // 65, 61; else 60
// By the placement the stage stands for.
int32_t mainEqualizerHearIndex(int32_t placement);    // 27, 43, 51, 63 for 1..4
int32_t highsCrossoverHearIndex(int32_t placement);   // 37, 48, 56 for 0..2

// The limiter stage of ES on interleaved pairs: `lows` receives the part
// below the band split (split), the highs are limited (limit) and lows plus
// limited highs become the result. The subtraction and the sum cover the
// same `count` values, so nothing outside the split reaches the audio.
void recombineLimitedHighs(float* pairs, float* lows, int32_t count, void (*limit)(float* highs, void* context),
                           void* context);

}  // namespace velorin
