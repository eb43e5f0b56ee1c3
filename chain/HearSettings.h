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
    uint8_t hearButtonsEnabled = 1;           // rewritten by the processing thread before each block
    int32_t bassEqSelector = 0;
    int32_t trueBassSelector = 0;             // the True Bass position
    int32_t bassBoostSelector = 0;
    int32_t bassClipperSelector = 0;
    int32_t immersiveBassSelector = 4;        // the Immersive Bass position
    int32_t highsExciterSelector = 3;
};

// The stage names of the hear indexes, in index order.
extern const char* const kHearStageNames[kHearStageCount];

// The name of a hear index; "(unknown)" outside 0..66.
const char* hearStageName(int32_t index);

}  // namespace velorin
