#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ModelTestSupport.h"
#include "model/SettingsFileIo.h"
#include "params/GuiStream.h"
#include "params/PPresets.h"
#include "settings/PresetLibrary.h"
#include "settings/SettingsReader.h"
#include "settings/SublevelTree.h"

namespace velorin {

using namespace modeltest;

namespace {

// Pages, markers and values; the sublevel tree is built from the ParSet as
// the application does.
class PresetServices : public ::testing::Test {
protected:
    PresetServices()
    {
        TreeBuilder b(*fixture.parSet);
        b.marker(ID_BEGIN_ALLSETTINGS_START);
        b.page(ID_SUBLEVEL_TOP1, 0);
        b.page(ID_SUBLEVEL_DECLIPPER, 1);
        declip = b.floatValue(1002, "Declip", 2.0f, "Declipper");
        b.page(ID_SUBLEVEL_TOP2, 0);
        b.page(ID_SUBLEVEL_AGC, 1);
        agc = b.floatValue(1004, "Agc", 4.0f, "Pre Compressor");
        b.page(ID_SUBLEVEL_MULTIBAND3, 1);
        mb = b.floatValue(1005, "Presets", 5.0f, "Multiband Compressor 3");
        b.marker(ID_BEGIN_ALLSETTINGS_END);
        b.finish();

        const std::map<int, const char*> groups = {
            {ID_SUBLEVEL_TOP1, "Repair"},
            {ID_SUBLEVEL_DECLIPPER, "Declipper"},
            {ID_SUBLEVEL_TOP2, "Processing"},
            {ID_SUBLEVEL_AGC, "AGC"},
            {ID_SUBLEVEL_MULTIBAND3, "Multiband Compressor 1"},
        };
        auto* tree = new SublevelTree;
        for (Parameter* p : fixture.parSet->creationOrder) {
            if (p->kind == TYPE_SUBLEVEL)
                tree->addPage(p, p->id, testPageLevel(p), groups.at(p->id));
            else if (p->isSaved())
                tree->noteSavedEntry();
        }
        tree->finish();
        fixture.model.sublevelTree = tree;

        folder = scratchFolder("presets") / "";
        fixture.model.presetLibrary = new PresetLibrary(&fixture.model, folder.c_str());
    }
    ~PresetServices() override
    {
        // The model frees both.
        fixture.model.stop();
    }

    ModelFixture fixture;
    PFloatBase* declip = nullptr;
    PFloatBase* agc = nullptr;
    PFloatBase* mb = nullptr;
    std::string folder;
};

}  // namespace

TEST_F(PresetServices, APresetOfSelectedPagesHoldsThemAndNamesThemInItsHeader)
{
    SublevelTree& tree = *fixture.model.sublevelTree;
    PresetLibrary& library = *fixture.model.presetLibrary;
    const int slot = 2;
    tree.setAllStates(slot, 0, kSublevelOff);
    tree.findById(ID_SUBLEVEL_AGC)->setState(slot, 0, kSublevelOn);
    std::snprintf(library.newEntry.info.name, PresetInfo::kNameSize, "%s", "Only AGC");
    std::snprintf(library.newEntry.info.author, PresetInfo::kAuthorSize, "%s", "Ann");
    library.newEntry.info.date = 1704067200;

    const std::string path = folder + "agc.vnx";
    ASSERT_TRUE(saveSettings(fixture.parSet, path.c_str(), ID_SAVE_SELECTED_SUBLEVELS, 0, false, slot));
    SettingsTree saved;
    ASSERT_TRUE(readSettingsFileSimple(path.c_str(), saved));
    EXPECT_NE(saved.findValue("Pre Compressor", "Agc"), nullptr);
    EXPECT_EQ(saved.findSection("Declipper"), nullptr);
    EXPECT_EQ(saved.findSection("Multiband Compressor 3"), nullptr);
    EXPECT_EQ(*saved.findValue("Preset info", "Name"), "Only AGC");
    EXPECT_EQ(*saved.findValue("Preset info", "Date"), "1704067200");
    EXPECT_EQ(*saved.findValue("Preset info", "Contains AGC settings"), "1");
    EXPECT_EQ(*saved.findValue("Preset info", "Contains Processing settings"), "1");
    EXPECT_EQ(*saved.findValue("Preset info", "Contains Repair settings"), "0");

    // The save rescanned the library.
    PresetEntry* entry = library.findByFileName("agc.vnx");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->displayName(), "Only AGC");

    // Loading it into a view selects what it holds and leaves the rest alone.
    agc->setValue(40.0f);
    mb->setValue(50.0f);
    const int view = 3;
    enumeratePresetTree(tree, view, *entry);
    EXPECT_TRUE(tree.findById(ID_SUBLEVEL_TOP2)->mark);
    EXPECT_FALSE(tree.findById(ID_SUBLEVEL_MULTIBAND3)->mark);
    ASSERT_TRUE(fixture.parSet->loadSettingsFile(0, path.c_str(), ID_SAVE_SELECTED_SUBLEVELS, false, view));
    EXPECT_FLOAT_EQ(agc->value(ValueCopy::Current), 4.0f);
    EXPECT_FLOAT_EQ(mb->value(ValueCopy::Current), 50.0f);

    // The model's services answer from the tree and the library.
    ModelServices& services = fixture.model.services();
    EXPECT_TRUE(services.isSublevelUnselected(fixture.model, ID_SUBLEVEL_MULTIBAND3, view, 0));
    EXPECT_FALSE(services.isSublevelUnselectedAlt(fixture.model, view, ID_SUBLEVEL_AGC, 0, true));
    library.markActive(entry, kPresetClassProcessing);
    services.clearActivePreset(fixture.model, kPresetClassProcessing);
    EXPECT_STREQ(library.activeNames[kPresetClassProcessing], "");
}

// The presets list's record starts with the library's state counter, which
// tells a client whether its copy of the list is current; it is not the
// number of presets.
TEST_F(PresetServices, PresetsListRecordStartsWithTheLibraryStateCounter)
{
    PresetLibrary& library = *fixture.model.presetLibrary;
    const std::string path = folder + "all.vnx";
    ASSERT_TRUE(saveSettings(fixture.parSet, path.c_str(), ID_SAVE_ALLSETTINGS, 0, false, -1));
    library.rescan(nullptr);
    library.rescan(nullptr);
    ASSERT_EQ(library.entries().size(), 1u);
    ASSERT_GT(library.stateCounter, 1u);

    PPresets list(fixture.parSet, kViewMask, 9990, "", -1);
    list.finishConstruction();
    std::vector<uint16_t> words(4096, 0);
    for (bool full : {true, false}) {
        SCOPED_TRACE(full);
        if (!full) list.valueChanged[0] = 1;
        GuiStream stream;
        stream.words = words.data();
        stream.capacity = words.size();
        stream.fullRefresh = full ? 1 : 0;
        list.writeGuiUpdate(stream);
        ASSERT_GE(stream.index, 3u);
        EXPECT_EQ(words[0] | static_cast<uint32_t>(words[1]) << 16, library.stateCounter);
        EXPECT_EQ((words[2] & 0x40) != 0, full);
    }
}

TEST_F(PresetServices, CaptionsFollowTheLoadedLanguageAndTheTemplateListsThem)
{
    fixture.parSet->loadTranslation(nullptr, "French (Français)");
    EXPECT_STREQ(mb->caption(), "Préréglages");
    EXPECT_EQ(mb->captionChanged[0], 1);
    EXPECT_STREQ(agc->caption(), "Agc");

    ASSERT_TRUE(fixture.parSet->exportTranslation(folder.c_str(), nullptr));
    const std::string text = readFile(folder + "Export.vnl");
    EXPECT_NE(text.find("Presets"), std::string::npos);
    EXPECT_NE(text.find("= Préréglages\n"), std::string::npos);
    EXPECT_NE(text.find("= Agc\n"), std::string::npos);

    // A language file from the folder; no language: English again.
    writeFile(folder + "Pirate.vnl", "Agc = Arr\n");
    fixture.parSet->loadTranslation(folder.c_str(), "Pirate");
    EXPECT_STREQ(agc->caption(), "Arr");
    EXPECT_STREQ(mb->caption(), "Presets");
    fixture.parSet->loadTranslation(nullptr, nullptr);
    EXPECT_STREQ(agc->caption(), "Agc");
    EXPECT_EQ(fixture.parSet->translations.size(), 0u);
}

}  // namespace velorin
