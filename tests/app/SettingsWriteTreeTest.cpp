// The full save's tree of the program's whole parameter tree is the tree of
// one setValue per written key, section by name, in creation order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "settings/SettingsTree.h"
#include "settings/SettingsWriter.h"
#include "support/InlineApplication.h"

namespace velorin {
namespace {

SettingsTree treeByKey(ParSet& parSet)
{
    SettingsTree tree;
    int first = 0;
    int last = 0;
    parSet.saveKindRange(ID_SAVE_TOTALINI, &first, &last);
    const int end = std::min(last, static_cast<int>(parSet.creationOrder.size()));
    for (int i = std::max(first, 0); i < end; ++i) {
        Parameter* entry = parSet.creationOrder[static_cast<size_t>(i)];
        if (!entry->isSaved()) continue;
        const int count = entry->settingsEntryCount();
        const char* sectionText = entry->settingsSectionName();
        const std::string section = sectionText != nullptr ? sectionText : "";
        std::string previousKey;
        for (int element = 0; element < count; ++element) {
            const char* keyText = entry->settingsKey(element);
            if (keyText == nullptr || keyText[0] == '\0') continue;
            std::string key = keyText;
            if (element > 0 && key == previousKey) continue;
            const char* value = entry->settingsValueText(element);
            tree.setValue(section, key, value != nullptr ? value : "");
            previousKey = std::move(key);
        }
    }
    return tree;
}

TEST(SettingsWriteTree, FullSaveIsTheTreeOfOneSetValuePerKey)
{
    InlineApplication app;
    ParSet& parSet = *app.model->parSet();
    SettingsTree written;
    parSet.writeSettingsTree(written, ID_SAVE_TOTALINI, 0, -1);
    const SettingsTree expected = treeByKey(parSet);
    ASSERT_GT(expected.valueCount(), 1000u);
    EXPECT_EQ(written, expected);

    // Into a tree that already holds some of the keys (and others): the
    // values are replaced, the other keys stay.
    SettingsTree before;
    const auto& [sectionName, section] = *expected.sections().begin();
    before.setValue(sectionName, section.begin()->first, "old");
    before.setValue(sectionName, "Not a key of the tree", "kept");
    before.setValue("Not a section of the tree", "k", "kept");
    SettingsTree over = before;
    parSet.writeSettingsTree(over, ID_SAVE_TOTALINI, 0, -1);
    SettingsTree expectedOver = expected;
    expectedOver.setValue(sectionName, "Not a key of the tree", "kept");
    expectedOver.setValue("Not a section of the tree", "k", "kept");
    EXPECT_EQ(over, expectedOver);
    std::string text;
    std::string expectedText;
    formatSettingsText(over, text);
    formatSettingsText(expectedOver, expectedText);
    EXPECT_EQ(text, expectedText);
}

}  // namespace
}  // namespace velorin
