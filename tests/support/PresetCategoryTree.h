// The five preset category pages, each holding one saved setting: the least
// sublevel tree that "-p" matching needs (its tests and its fuzz target).
#pragma once

#include "settings/SublevelTree.h"

namespace velorin::testsupport {

inline void buildCategoryTree(SublevelTree& tree)
{
    const struct {
        int32_t id;
        const char* group;
    } pages[] = {
        {10178, "Configuration"}, {11295, "BIMP"},         {10177, "Repair"},
        {10707, "Processing"},    {14604, "Broadcasting"},
    };
    for (const auto& page : pages) {
        tree.addPage(nullptr, page.id, 0, page.group);
        tree.noteSavedEntry();
    }
    tree.finish();
}

}  // namespace velorin::testsupport
