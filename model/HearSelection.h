// The "Hear" selection: which single stage of the chain a listener hears.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kHearStageCount = 67;  // stage indexes 0..66
constexpr int32_t kHearNone = 99;    // no stage selected
constexpr int kHearSelectorCount = 6;

// Selectors of the stage groups whose variant depends on a placement choice.
enum HearSelector : int {
    HEAR_SELECT_BASS_EQ = 0,
    HEAR_SELECT_TRUE_BASS = 1,  // shared by True Bass and Sub Bass Boost
    HEAR_SELECT_BASS_BOOST = 2,
    HEAR_SELECT_BASS_CLIPPER = 3,
    HEAR_SELECT_IMMERSIVE_BASS = 4,
    HEAR_SELECT_HIGHS_EXCITER = 5,
};

// The hear block of the processor settings (128 bytes).
struct HearBlock {
    uint8_t hearFlags[kHearStageCount];  // 1 = listen to that stage alone
    uint8_t pad0[5];
    int32_t hearIndex;                   // effective stage index, kHearNone = none
    int32_t hearSelection;               // stage chosen at the last pass, kHearNone = none
    uint8_t hearButtonsEnabled;
    uint8_t pad1[3];
    int32_t selectors[kHearSelectorCount];
    uint8_t pad2[128 - 108];
};
static_assert(sizeof(HearBlock) == 128, "hear block layout");
static_assert(offsetof(HearBlock, hearIndex) == 72 && offsetof(HearBlock, hearSelection) == 76 &&
                  offsetof(HearBlock, hearButtonsEnabled) == 80 && offsetof(HearBlock, selectors) == 84,
              "hear block layout");

// Factory state: no flag, no selection, buttons enabled, selectors 0,0,0,0,4,3.
void resetHearBlock(HearBlock& block);

// Keeps at most one stage heard (a newly set flag wins over the one selected
// before; among several new ones the highest index wins), derives the variant
// flags of the stage groups from their group flags and selectors, and sets
// hearIndex to the first flagged stage. True when hearIndex changed or flags
// of other stages were cleared.
bool updateHearSelection(HearBlock& block);
