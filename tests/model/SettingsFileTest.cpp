#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

#include "ModelTestSupport.h"
#include "model/SettingsFileIo.h"
#include "settings/AtomicFileSave.h"
#include "settings/SettingsTree.h"

namespace velorin {

using namespace modeltest;

namespace {

// A tree of every value family, in two sections.
class SettingsFileTree : public ::testing::Test {
protected:
    SettingsFileTree()
    {
        folder = scratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        fixture.attachProcessor((folder / "velo_rin").string());
        TreeBuilder b(*fixture.parSet);
        drive = b.floatValue(4000, "Drive", 1.5f, "Main");
        bands = b.enumValue(4001, "Mb3Bands", 5, "Main");
        enabled = b.boolValue(4002, "Enabled", true, "Main");
        rmsSize = b.intValue(4003, "RmsSize", 20, "Multiband");
        notSaved = b.floatValue(4005, "Scratch", 9.0f, "Main");
        notSaved->setSaved(false);
        b.finish();
    }

    void changeValues()
    {
        drive->setValue(-3.25f);
        bands->setValue(7);
        enabled->setValue(false);
        rmsSize->setValue(35);
    }

    void expectChangedValues()
    {
        EXPECT_FLOAT_EQ(drive->value(ValueCopy::Current), -3.25f);
        EXPECT_EQ(bands->value(ValueCopy::Current), 7);
        EXPECT_FALSE(enabled->value(ValueCopy::Current));
        EXPECT_EQ(rmsSize->value(ValueCopy::Current), 35);
    }

    void setAllToFactory()
    {
        for (Parameter* p : fixture.parSet->creationOrder) p->resetTo(-1, ValueCopy::Default, false);
        ASSERT_FLOAT_EQ(drive->value(ValueCopy::Current), 1.5f);
    }

    ModelFixture fixture;
    std::filesystem::path folder;
    PFloatBase* drive;
    PEnumBase* bands;
    PBoolBase* enabled;
    PIntBase* rmsSize;
    PFloatBase* notSaved;
};

bool failReplace(AtomicSaveStep step, void*)
{
    return step != AtomicSaveStep::Replace;
}

}  // namespace

TEST_F(SettingsFileTree, SavedSettingsReadBackWithTheSameValues)
{
    changeValues();
    const std::filesystem::path file = folder / "settings.vnx";
    ASSERT_TRUE(saveSettings(fixture.parSet, file.c_str(), ID_SAVE_TOTALINI, 0, true, -1));
    const std::string text = readFile(file);
    EXPECT_EQ(text.substr(0, 19), "[Main]\nDrive=-3.25\n");
    EXPECT_NE(text.find("\nMb3Bands=7\n[Multiband]\nRmsSize=35\n"), std::string::npos);
    EXPECT_EQ(text.find("Scratch"), std::string::npos);  // not saved

    setAllToFactory();
    ASSERT_TRUE(fixture.parSet->loadSettingsFile(0, file.c_str(), ID_SAVE_TOTALINI, false, -1));
    expectChangedValues();
    EXPECT_EQ(drive->lastChangeKind, ValueCopy::Stored);
    EXPECT_FLOAT_EQ(drive->value(ValueCopy::Stored), -3.25f);  // the stored copy moves with a load
    EXPECT_EQ(fixture.parSet->busy, 0);
    EXPECT_EQ(fixture.parSet->cleanupMode, 0);  // set to 2 by the load, consumed by the model update
    EXPECT_EQ(fixture.parSet->legacyPromptFlag, 1);
}

// A switched-on boolean must survive its settings text. The value classes
// write booleans as "YES"/"NO" but read them as numbers, so "YES" reads back
// as off; enabled once the value classes write 1 and 0.
TEST_F(SettingsFileTree, ABooleanThatIsOnSurvivesASettingsText)
{
    enabled->setValue(true);
    const std::filesystem::path file = folder / "on.vnx";
    ASSERT_TRUE(saveSettings(fixture.parSet, file.c_str(), ID_SAVE_TOTALINI, 0, true, -1));
    enabled->setValue(false);
    ASSERT_TRUE(fixture.parSet->loadSettingsFile(0, file.c_str(), ID_SAVE_TOTALINI, false, -1));
    EXPECT_TRUE(enabled->value(ValueCopy::Current));
}

TEST_F(SettingsFileTree, BothLineEndingsAreRead)
{
    for (const char* ending : {"\n", "\r\n"}) {
        setAllToFactory();
        const std::string e = ending;
        const std::filesystem::path file = folder / "hand.vnx";
        writeFile(file, "[Main]" + e + "Drive=-3.25" + e + "Mb3Bands=7" + e + "Enabled=0" + e +
                            "[Multiband]" + e + "RmsSize=35" + e);
        ASSERT_TRUE(fixture.parSet->loadSettingsFile(0, file.c_str(), ID_SAVE_TOTALINI, false, -1))
            << (e.size() == 2 ? "CR LF" : "LF");
        expectChangedValues();
    }
}

TEST_F(SettingsFileTree, AppliedSettingsCallTheWalkersAndMarkTheSettingsChanged)
{
    static std::vector<std::string> calls;
    calls.clear();
    fixture.services.onStoreParametersInSettings = [](ParSet& p) {
        calls.push_back(p.busy ? "store(busy)" : "store");
    };
    fixture.services.onUpdateGreying = [](ParSet&, bool force) {
        calls.push_back(force ? "greying(force)" : "greying");
    };
    fixture.services.onUpdateVisibility = [](ParSet&) { calls.push_back("visibility"); };
    const std::filesystem::path file = folder / "preset.vnx";
    writeFile(file, "[Main]\nDrive=2\n");
    fixture.model.saveRequested = 0;
    ASSERT_TRUE(fixture.parSet->loadSettingsFile(0, file.c_str(), ID_SAVE_TOTALINI, false, -1));
    // Apply: store and forced greying; then the model update (clean-up of
    // mode 2 with visibility four times, nothing to clean, greying, store,
    // visibility).
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "store(busy)");
    EXPECT_EQ(calls[1], "greying(force)");
    EXPECT_EQ(calls.back(), "visibility");
    EXPECT_EQ(fixture.savePending, 1);
    EXPECT_EQ(fixture.model.saveRequested, 1);
}

TEST_F(SettingsFileTree, AMissingOrForeignFileLoadsNothing)
{
    EXPECT_FALSE(
        fixture.parSet->loadSettingsFile(0, (folder / "none.vnx").c_str(), ID_SAVE_TOTALINI, false, -1));
    const std::filesystem::path file = folder / "foreign.vnx";
    writeFile(file, "[Other]\nSomething=1\n");
    EXPECT_FALSE(fixture.parSet->loadSettingsFile(0, file.c_str(), ID_SAVE_TOTALINI, false, -1));
    EXPECT_EQ(fixture.savePending, 0);
    EXPECT_EQ(fixture.parSet->busy, 0);
}

TEST_F(SettingsFileTree, AFailedSaveIsReportedAndKeepsThePreviousFile)
{
    const std::filesystem::path file = folder / "settings.vnx";
    ASSERT_TRUE(saveSettings(fixture.parSet, file.c_str(), ID_SAVE_TOTALINI, 0, true, -1));
    const std::string before = readFile(file);
    changeValues();
    setAtomicSaveHook(failReplace, nullptr);
    const bool saved = saveSettings(fixture.parSet, file.c_str(), ID_SAVE_TOTALINI, 0, true, -1);
    setAtomicSaveHook(nullptr, nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(file), before);
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.vnx.NEW"));

    // A folder that does not exist cannot be written either.
    EXPECT_FALSE(
        saveSettings(fixture.parSet, (folder / "missing" / "x.vnx").c_str(), ID_SAVE_TOTALINI, 0, true, -1));
}

TEST_F(SettingsFileTree, NothingToSaveNeverEmptiesAFile)
{
    const std::filesystem::path file = folder / "settings.vnx";
    writeFile(file, "[Main]\nDrive=4\n");
    // A kind whose markers this tree lacks covers no setting.
    EXPECT_FALSE(saveSettings(fixture.parSet, file.c_str(), ID_SAVE_AUDIO, 0, true, -1));
    EXPECT_EQ(readFile(file), "[Main]\nDrive=4\n");
}

// An export writes what is registered, the same text as the save; with
// nothing registered it still writes its (empty) file, where the save of
// the processor's settings refuses to.
TEST_F(SettingsFileTree, ExportWritesWhatIsRegisteredEvenNothing)
{
    changeValues();
    const std::filesystem::path saved = folder / "saved.vnx";
    const std::filesystem::path exported = folder / "exported.vnx";
    ASSERT_TRUE(saveProcessorSettings(&fixture.model, saved.c_str(), 0));
    ASSERT_TRUE(exportProcessorSettings(&fixture.model, exported.c_str(), 0));
    EXPECT_EQ(readFile(exported), readFile(saved));
    EXPECT_NE(readFile(exported).find("[Main]"), std::string::npos);

    ModelFixture empty;
    const std::filesystem::path nothing = folder / "nothing.vnx";
    EXPECT_FALSE(saveProcessorSettings(&empty.model, nothing.c_str(), 0));
    EXPECT_FALSE(std::filesystem::exists(nothing));
    EXPECT_TRUE(exportProcessorSettings(&empty.model, nothing.c_str(), 0));
    ASSERT_TRUE(std::filesystem::exists(nothing));
    EXPECT_EQ(readFile(nothing), "");
    EXPECT_FALSE(exportProcessorSettings(&empty.model, (folder / "missing" / "x.vnx").c_str(), 0));
}

TEST_F(SettingsFileTree, OptionalEntriesAreLeftOutOnRequest)
{
    rmsSize->setOptionalInSave(false);
    SettingsTree tree;
    fixture.parSet->writeSettingsTree(tree, ID_SAVE_TOTALINI, 1, -1);
    EXPECT_EQ(tree.valueCount(), 1u);
    EXPECT_NE(tree.findValue("Multiband", "RmsSize"), nullptr);
}

TEST_F(SettingsFileTree, ASaveCancelsThePendingAutosaveRequest)
{
    fixture.model.saveRequested = 1;
    ASSERT_TRUE(saveSettings(fixture.parSet, (folder / "s.vnx").c_str(), ID_SAVE_TOTALINI, 0, true, -1));
    EXPECT_EQ(fixture.model.saveRequested, 0);
}

// ---- timed lock of settings load and save ----

TEST_F(SettingsFileTree, ALockTimeOutFailsAndReleasesNothing)
{
    const std::filesystem::path file = folder / "settings.vnx";
    writeFile(file, "[Main]\nDrive=4\n");
    fixture.parSet->presetLoadLockMs = 50;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<int> unlockResult{-1};
    std::thread holder([&] {
        pthread_mutex_lock(&fixture.parSet->presetLoadMutex);
        held = true;
        while (!release) std::this_thread::yield();
        unlockResult = pthread_mutex_unlock(&fixture.parSet->presetLoadMutex);
    });
    while (!held) std::this_thread::yield();
    EXPECT_FALSE(fixture.parSet->loadSettingsFile(0, file.c_str(), ID_SAVE_TOTALINI, false, -1));
    EXPECT_FALSE(saveSettings(fixture.parSet, (folder / "other.vnx").c_str(), ID_SAVE_TOTALINI, 0, true, -1));
    EXPECT_EQ(pthread_mutex_trylock(&fixture.parSet->presetLoadMutex), EBUSY);
    release = true;
    holder.join();
    EXPECT_EQ(unlockResult.load(), 0);
    EXPECT_FLOAT_EQ(drive->value(ValueCopy::Current), 1.5f);
    EXPECT_EQ(readFile(file), "[Main]\nDrive=4\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "other.vnx"));
    EXPECT_EQ(fixture.parSet->busy, 0);
}

// ---- processor operations ----

TEST_F(SettingsFileTree, AutoSaveWritesOnlyPendingChanges)
{
    const std::filesystem::path file = fixture.settingsPath;
    EXPECT_TRUE(autoSaveProcessorSettings(&fixture.model, true));  // nothing pending
    EXPECT_FALSE(std::filesystem::exists(file));

    fixture.savePending = 1;
    EXPECT_TRUE(autoSaveProcessorSettings(&fixture.model, false));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(fixture.savePending, 1);  // kept without clearPending

    changeValues();
    const std::string before = readFile(file);
    setAtomicSaveHook(failReplace, nullptr);
    const bool saved = autoSaveProcessorSettings(&fixture.model, true);
    setAtomicSaveHook(nullptr, nullptr);
    EXPECT_FALSE(saved);
    EXPECT_EQ(fixture.savePending, 1);  // still unsaved
    EXPECT_EQ(readFile(file), before);

    EXPECT_TRUE(autoSaveProcessorSettings(&fixture.model, true));
    EXPECT_EQ(fixture.savePending, 0);
    EXPECT_NE(readFile(file).find("Drive=-3.25"), std::string::npos);
}

TEST_F(SettingsFileTree, LoadingWithResetAppliesTheOverrideWhateverTheResult)
{
    static int mirrors = 0;
    mirrors = 0;
    fixture.services.onReadProcessorStatus = [](const Processor&, ProcessorStatus&) {
        ++mirrors;
        return false;
    };
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    writeFile(folder / kGuiOverrideFileName, "4000 hide\n");
    drive->setValue(8.0f);
    const int result = loadProcessorSettings(&fixture.model, (folder / "none.vnx").c_str(), 0, true);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(drive->available, 0);
    EXPECT_EQ(mirrors, 1);
    // The reset before the load left the entries outside ID_SAVE_AUDIOFM alone
    // (this tree has no such section).
    EXPECT_FLOAT_EQ(drive->value(ValueCopy::Current), 8.0f);
}

// ---- ".vn.gui_override" ----

namespace {

class OverrideTree : public ::testing::Test {
protected:
    OverrideTree()
    {
        folder = scratchFolder("override");
        TreeBuilder b(*fixture.parSet);
        for (int id = 40; id <= 47; ++id) parameters[id] = b.floatValue(id, "V", 0.0f);
        parameters[12345] = b.floatValue(12345, "Long", 0.0f);
        b.finish();
    }

    int apply(const std::string& text)
    {
        writeFile(folder / kGuiOverrideFileName, text);
        return applyGuiOverrideFile(fixture.parSet, (folder / kGuiOverrideFileName).c_str());
    }

    ModelFixture fixture;
    std::filesystem::path folder;
    std::map<int, PFloatBase*> parameters;
};

}  // namespace

TEST_F(OverrideTree, LinesHideAndBlockByWords)
{
    const int applied = apply("  42 hide\r\n"
                              "hide 40\n"
                              "43 unhide\n"
                              "0 hide\n"
                              "-5 hide\n"
                              "44 block\n"
                              "45 hide block\n"
                              "99999 hide\n"
                              "46 Hide\n"
                              "\n"
                              "# 47 hide\n");
    EXPECT_EQ(applied, 5);
    auto state = [&](int id) {
        return std::make_pair(int(parameters[id]->available), int(parameters[id]->changeable));
    };
    EXPECT_EQ(state(42), std::make_pair(0, 1));
    EXPECT_EQ(state(40), std::make_pair(1, 1));  // no number at the start
    EXPECT_EQ(state(43), std::make_pair(0, 1));  // "hide" inside "unhide"
    EXPECT_EQ(state(44), std::make_pair(1, 0));
    EXPECT_EQ(state(45), std::make_pair(0, 0));
    EXPECT_EQ(state(46), std::make_pair(1, 1));  // the words are case-sensitive
    EXPECT_EQ(state(47), std::make_pair(1, 1));

    // A blocked parameter refuses value changes.
    EXPECT_FALSE(parameters[44]->setValue(3.0f));

    // An id alone restores both.
    EXPECT_EQ(apply("45\n44\n"), 2);
    EXPECT_EQ(state(45), std::make_pair(1, 1));
    EXPECT_TRUE(parameters[44]->setValue(3.0f));
}

TEST_F(OverrideTree, LongLinesAreReadInPieces)
{
    // 200 characters: the first 127 are one line; the rest is a line of its
    // own and applies only when it starts with a number.
    std::string line = "12345 " + std::string(121, 'x');  // 127 characters
    ASSERT_EQ(line.size(), 127u);
    EXPECT_EQ(apply(line + "41 block hide" + std::string(200 - 127 - 13, 'y') + "\n"), 2);
    EXPECT_EQ(parameters[12345]->available, 1);
    EXPECT_EQ(parameters[41]->available, 0);
    EXPECT_EQ(parameters[41]->changeable, 0);

    std::string hidden = "12345 " + std::string(121, 'x') + "hide";  // "hide" past the first piece
    EXPECT_EQ(apply(hidden + "\n"), 1);
    EXPECT_EQ(parameters[12345]->available, 1);
}

TEST_F(OverrideTree, AMissingFileChangesNothing)
{
    EXPECT_EQ(applyGuiOverrideFile(fixture.parSet, (folder / "absent").c_str()), -1);
    EXPECT_EQ(parameters[42]->available, 1);
}

TEST_F(OverrideTree, OnlyTheFirstMebibyteOfARegularFileIsRead)
{
    // Blank lines up to just before the bound, one line across it and one
    // beyond it: the first is cut at the bound, the second never read.
    std::string text(kGuiOverrideMaxBytes - 4, '\n');
    text += "42 hide\n43 hide\n";
    EXPECT_EQ(apply(text), 1);
    EXPECT_EQ(parameters[42]->available, 1);  // read as "42 h"
    EXPECT_EQ(parameters[43]->available, 1);
    // A folder is no regular file.
    EXPECT_EQ(applyGuiOverrideFile(fixture.parSet, folder.c_str()), -1);
}

}  // namespace velorin
