#include "model/HearSelection.h"

#include "core/RelaxedValue.h"

namespace velorin {

namespace {

// A stage group: its own flag index, its selector, and the variant stage for
// each selector value (-1: no variant for that value).
struct HearGroup {
    int groupIndex;
    int32_t HearSettings::*selector;
    int variants[6];
};

const HearGroup kHearGroups[] = {
    {28, &HearSettings::bassEqSelector, {29, 44, -1, -1, -1, -1}},
    {31, &HearSettings::trueBassSelector, {32, 46, 54, -1, -1, -1}},
    {33, &HearSettings::trueBassSelector, {34, 47, 55, -1, -1, -1}},  // shares the True Bass selector
    {49, &HearSettings::bassBoostSelector, {-1, 50, 57, -1, -1, -1}},
    {60, &HearSettings::bassClipperSelector, {65, 61, -1, -1, -1, -1}},
    {16, &HearSettings::immersiveBassSelector, {17, 21, 30, 40, 45, 53}},
    {36, &HearSettings::highsExciterSelector, {37, 48, 56, -1, -1, -1}},
};

bool isVariant(int index)
{
    for (const HearGroup& group : kHearGroups) {
        for (int variant : group.variants) {
            if (variant == index) return true;
        }
    }
    return false;
}

bool isGroup(int index)
{
    for (const HearGroup& group : kHearGroups) {
        if (group.groupIndex == index) return true;
    }
    return false;
}

}  // namespace

bool updateHearSelection(HearSettings& block)
{
    // The lanes read the block while this runs: every store is published
    // (this thread alone writes it, so its own reads are plain).
    // 1-2. The candidate: the first set flag, replaced by every later set flag
    // that is not the previous selection.
    int count = 0;
    int candidate = kHearNone;
    for (int i = 0; i < kHearStageCount; ++i) {
        if (isVariant(i) || block.hearFlags[i] == 0) continue;
        ++count;
        if (candidate == kHearNone || i != block.hearSelection) candidate = i;
    }
    publishField(block.hearSelection, static_cast<int32_t>(candidate));

    // 3. Only the candidate stays (flag 65 is a variant, derived below).
    bool cleared = false;
    if (candidate < kHearNone && count > 1) {
        for (int i = 0; i < kHearStageCount; ++i) {
            if (i == 65 || i == candidate) continue;
            publishField(block.hearFlags[i], uint8_t{0});
        }
        cleared = true;
    }

    // 4. Variant flags follow their group flag and selector.
    for (const HearGroup& group : kHearGroups) {
        const int32_t selected = block.*group.selector;
        const uint8_t groupFlag = block.hearFlags[group.groupIndex] != 0 ? 1 : 0;
        for (int value = 0; value < 6; ++value) {
            const int variant = group.variants[value];
            if (variant < 0) continue;
            publishField(block.hearFlags[variant],
                         static_cast<uint8_t>(groupFlag != 0 && selected == value ? 1 : 0));
        }
    }

    // 5-6. The effective stage: the first set flag that is not a group flag.
    int32_t effective = kHearNone;
    for (int i = 0; i < kHearStageCount; ++i) {
        if (isGroup(i)) continue;
        if (block.hearFlags[i] != 0) {
            effective = i;
            break;
        }
    }
    if (effective != block.hearIndex) {
        publishField(block.hearIndex, effective);
        return true;
    }
    return cleared;
}

}  // namespace velorin
