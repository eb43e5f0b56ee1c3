// The hear block: which chain stage is soloed ("Hear"), the per-stage hear
// flags and the placement selectors of the movable bass and highs stages,
// with the names of the 67 hear stages.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int kHearStageCount = 67;
constexpr int32_t kHearNone = 99;

struct alignas(64) HearSettings {
    uint8_t hearFlags[kHearStageCount] = {};  // one per stage index 0..66
    int32_t hearIndex = kHearNone;
    int32_t hearSelection = kHearNone;
    uint8_t hearButtonsEnabled = 1;  // rewritten by the processing thread before each block
    int32_t bassEqSelector = 0;
    int32_t trueBassSelector = 0;  // the True Bass position
    int32_t bassBoostSelector = 0;
    int32_t bassClipperSelector = 0;
    int32_t immersiveBassSelector = 4;  // the Immersive Bass position
    int32_t highsExciterSelector = 3;
};

// The stage names of the hear indexes, in index order.
extern const char* const kHearStageNames[kHearStageCount];

// The name of a hear index; "(unknown)" outside 0..66.
const char* hearStageName(int32_t index);

// The hear indices of the movable modules, by the hear settings' position
// of the module (any other position gives the first value listed).
int32_t immersiveBassHearIndex(int32_t position);  // 17, 21, 30, 40, 45, 53; else 16
int32_t trueBassHearIndex(int32_t position);       // 32, 46, 54; else 31
int32_t subBassBoostHearIndex(int32_t position);   // 34, 47, 55; else 33
int32_t bassEqHearIndex(int32_t position);         // 29, 44; else 28
int32_t bassBoostHearIndex(int32_t position);      // 49, 50, 57; else 49
int32_t bassClipperHearIndex(int32_t position);    // 65, 61; else 60
// By the placement of the chain stage.
int32_t mainEqualizerHearIndex(int32_t placement);   // 27, 43, 51, 63 for 1..4
int32_t highsCrossoverHearIndex(int32_t placement);  // 37, 48, 56 for 0..2

}  // namespace velorin
