#include <gtest/gtest.h>

#include <string>

#include "settings/FactoryPresets.h"
#include "settings/PresetEntry.h"
#include "settings/PresetLibrary.h"
#include "settings/SettingsReader.h"
#include "settings/SettingsTree.h"

namespace velorin {

// The preset browser shows a factory preset's description from its library
// entry, which holds a bounded copy: a longer text would reach the panel cut
// off mid-sentence. Every factory description reaches the entry whole.
TEST(FactoryPresets, EveryDescriptionReachesThePresetBrowserWhole)
{
    PresetLibrary library(nullptr, nullptr);
    ASSERT_EQ(library.registerFactoryPresets(), factoryPresetCount());
    for (int i = 0; i < factoryPresetCount(); ++i) {
        SCOPED_TRACE(factoryPreset(i).name);
        SettingsTree tree;
        ASSERT_TRUE(parseSettingsText(factoryPresetTextOf(i), tree, nullptr, kPresetInfoSection));
        const std::string* description = tree.findValue(kPresetInfoSection, kPresetInfoDescription);
        ASSERT_NE(description, nullptr);
        EXPECT_FALSE(description->empty());
        EXPECT_EQ(library.entryAt(i)->info.description, *description);
    }
}

}  // namespace velorin
