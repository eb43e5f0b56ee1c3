#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ModelTestSupport.h"
#include "core/AssertLog.h"
#include "model/GlobalModelRecord.h"
#include "model/HearSelection.h"
#include "model/HigherLevelActionLock.h"
#include "model/SettingsFileIo.h"
#include "params/PButton.h"

namespace velorin {

using namespace modeltest;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> calls;
int processorsDestroyed = 0;

// Waits (generously) until the condition holds.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

}  // namespace

TEST(ModelObject, AnEmptyModelIsDestroyedWithoutStopping)
{
    processorsDestroyed = 0;
    {
        Model model;
        attachTestServices(model).onDestroyProcessor = [](Processor*) { ++processorsDestroyed; };
        EXPECT_EQ(model.curvePoints, 4096);
        EXPECT_EQ(model.skipAutostartUpdate, 1);
        EXPECT_EQ(model.lastScheduler, 1);
        EXPECT_FLOAT_EQ(model.webFontHeader, 14.0f);
        EXPECT_EQ(model.webBlocksPerLine, 3);
        EXPECT_EQ(model.processor(), nullptr);
        EXPECT_EQ(model.valueParameterById(15065), nullptr);
        EXPECT_STREQ(model.autoSaveThread.name, "Model AutoSave");
    }
    EXPECT_EQ(processorsDestroyed, 0);
}

TEST(ModelObject, ValueParameterLookUpAndDisplayFlags)
{
    ModelFixture fixture;
    TreeBuilder b(*fixture.parSet);
    PFloatBase* last = b.floatValue(15065, "Last", 1.0f);
    b.finish();
    EXPECT_EQ(fixture.model.valueParameterById(15065), last);
    EXPECT_EQ(fixture.model.valueParameterById(15066), nullptr);
    EXPECT_EQ(fixture.model.valueParameterById(-1), nullptr);

    uint16_t displayA[12] = {};
    uint16_t displayB[12] = {};
    fixture.model.registerDisplay(displayA);
    fixture.model.registerDisplay(displayB);
    fixture.model.markDisplaysNewData(3);
    EXPECT_EQ(displayA[3], 257);
    EXPECT_EQ(displayB[3], 257);
    EXPECT_EQ(displayA[2], 0);
}

TEST(ModelObject, ResetForgetsOwnedObjectsButKeepsDisplays)
{
    ModelFixture fixture;
    uint16_t display[12] = {};
    fixture.model.registerDisplay(display);
    fixture.model.curvePoints = 100;
    fixture.model.viewTimes[5] = 2.0f;
    fixture.model.updatePending = 1;
    ParSet* parSet = fixture.model.parSet();
    fixture.model.reset();
    EXPECT_EQ(fixture.model.parSet(), nullptr);
    EXPECT_EQ(fixture.model.curvePoints, 4096);
    EXPECT_EQ(fixture.model.viewTimes[5], 0.0f);
    EXPECT_EQ(fixture.model.updatePending, 0);
    EXPECT_EQ(fixture.model.displayList.size(), 1u);
    delete parSet;
}

TEST(ModelObject, DirtyListCollectsInOrder)
{
    ModelFixture fixture;
    TreeBuilder b(*fixture.parSet);
    PFloatBase* a = b.floatValue(1, "A", 0.0f);
    PFloatBase* c = b.floatValue(2, "C", 0.0f);
    EXPECT_TRUE(fixture.model.queueDirtyParameter(a));
    EXPECT_TRUE(fixture.model.queueDirtyParameter(c));
    std::vector<Parameter*> taken;
    ASSERT_TRUE(fixture.model.takeDirtyParameters(taken));
    EXPECT_EQ(taken, (std::vector<Parameter*>{a, c}));
    ASSERT_TRUE(fixture.model.takeDirtyParameters(taken));
    EXPECT_TRUE(taken.empty());
}

TEST(GlobalModelRecordTest, StoresAndClearsTheModelUnderTheLock)
{
    Model model;
    ASSERT_TRUE(setModelForInstance(0, &model));
    bool locked = false;
    EXPECT_EQ(lockModelForInstance(0, &locked), &model);
    ASSERT_TRUE(locked);
    globalModelRecord().modelLocked = 1;
    unlockGlobalModel();
    ASSERT_TRUE(setModelForInstance(0, nullptr));
    EXPECT_EQ(globalModelRecord().modelLocked, 0);
    EXPECT_FALSE(setModelForInstance(1, &model));  // one slot only
    EXPECT_EQ(lockModelForInstance(0, &locked), nullptr);
    if (locked) unlockGlobalModel();
    setInstanceName(1);
    EXPECT_STREQ(globalModelRecord().instanceName, "Instance 1");
}

// ---- update cycle ----

TEST(ModelUpdate, RunsTheWalkersOnlyWithProcessorAndParSet)
{
    calls.clear();
    ModelFixture fixture;
    fixture.services.onUpdateGreying = [](ParSet&, bool force) {
        calls.push_back(force ? "greying!" : "greying");
    };
    fixture.services.onStoreParametersInSettings = [](ParSet&) { calls.push_back("store"); };
    fixture.services.onUpdateVisibility = [](ParSet&) { calls.push_back("visibility"); };
    fixture.model.updatePending = 1;
    fixture.model.updateModel();  // no processor yet
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(fixture.model.updatePending, 1);

    fixture.attachProcessor("unused");
    fixture.model.updateModel();
    EXPECT_EQ(calls, (std::vector<std::string>{"greying", "store", "visibility"}));
    EXPECT_EQ(fixture.model.updatePending, 0);
}

TEST(ModelUpdate, AStandardExceptionEndsTheUpdateWithAnActivityText)
{
    calls.clear();
    ModelFixture fixture;
    fixture.services.onUpdateGreying = [](ParSet&, bool) { throw std::runtime_error("walker failed"); };
    fixture.services.onUpdateVisibility = [](ParSet&) { calls.push_back("visibility"); };
    fixture.attachProcessor("unused");
    clearActivityText();
    fixture.model.updateModel();
    EXPECT_STREQ(lastMessage, "Parset update by model");
    EXPECT_TRUE(calls.empty());
}

namespace {

// A tree whose hidden deprecated settings the clean-up returns to defaults.
class CleanUpTree : public ::testing::Test {
protected:
    CleanUpTree()
    {
        TreeBuilder b(*fixture.parSet);
        hiddenAtReference = b.floatValue(2000, "HiddenRef", 1.0f);
        hiddenChanged = b.floatValue(2001, "HiddenChanged", 1.0f);
        shown = b.floatValue(2002, "Shown", 1.0f);
        channelMix = b.floatValue(PARAM_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix_band0 + 3, "Mix",
                                  0.0f, "Test", TYPE_FLOATDB);
        b.finish();
        for (PFloatBase* v : {hiddenAtReference, hiddenChanged, shown}) v->initValue(5.0f);
        hiddenAtReference->setValue(5.0f);
        hiddenChanged->setValue(7.0f);
        shown->setValue(5.0f);
        channelMix->setValue(0.5f);
        hiddenAtReference->enabled = 0;
        hiddenChanged->enabled = 0;
        channelMix->enabled = 0;
        fixture.attachProcessor("unused");
        fixture.services.onShowDialog = [](ParSet&, int id, int view, bool shownFlag) {
            calls.push_back(std::to_string(id) + (shownFlag ? " show " : " hide ") + std::to_string(view));
        };
        fixture.services.onUpdateVisibility = [](ParSet&) { calls.push_back("visibility"); };
        fixture.services.onUpdateGreying = [](ParSet&, bool) { calls.push_back("greying"); };
        fixture.services.onStoreParametersInSettings = [](ParSet&) { calls.push_back("store"); };
        calls.clear();
    }

    ModelFixture fixture;
    PFloatBase *hiddenAtReference, *hiddenChanged, *shown, *channelMix;
};

}  // namespace

TEST_F(CleanUpTree, HiddenSettingsAtTheirReferenceReturnToDefaults)
{
    fixture.parSet->cleanupMode = 1;
    EXPECT_TRUE(fixture.parSet->cleanUpDeprecatedSettings());
    EXPECT_FLOAT_EQ(hiddenAtReference->value(ValueCopy::Current), 1.0f);
    EXPECT_FLOAT_EQ(hiddenChanged->value(ValueCopy::Current), 7.0f);
    EXPECT_FLOAT_EQ(shown->value(ValueCopy::Current), 5.0f);
    EXPECT_FLOAT_EQ(channelMix->value(ValueCopy::Current), 0.0f);
    EXPECT_EQ(fixture.parSet->cleanupMode, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"visibility", "visibility", "visibility", "visibility",
                                               "13202 show -1", "greying", "store"}));
    // Nothing pending: the update runs the walkers itself.
    calls.clear();
    fixture.model.updateModel();
    EXPECT_EQ(calls, (std::vector<std::string>{"greying", "store", "visibility"}));
}

TEST_F(CleanUpTree, NothingToCleanHidesTheWarning)
{
    hiddenAtReference->setValue(6.0f);
    fixture.parSet->cleanupMode = 1;
    EXPECT_FALSE(fixture.parSet->cleanUpDeprecatedSettings());
    EXPECT_EQ(calls.back(), "13202 hide -1");
    calls.clear();
    fixture.parSet->cleanupMode = 2;  // a full settings file: the warning is left alone
    EXPECT_FALSE(fixture.parSet->cleanUpDeprecatedSettings());
    EXPECT_EQ(calls, (std::vector<std::string>(4, "visibility")));
}

TEST_F(CleanUpTree, KeepDeprecatedSettingsLeavesValuesAndMode)
{
    fixture.services.onKeepDeprecatedSettings = [](const Processor&) { return true; };
    fixture.parSet->cleanupMode = 1;
    EXPECT_FALSE(fixture.parSet->cleanUpDeprecatedSettings());
    EXPECT_FLOAT_EQ(hiddenAtReference->value(ValueCopy::Current), 5.0f);
    EXPECT_EQ(fixture.parSet->cleanupMode, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"13202 hide -1"}));
}

TEST(ModelUpdate, MirrorsTheProcessorState)
{
    ModelFixture fixture;
    fixture.services.onReadProcessorStatus = [](const Processor&, ProcessorStatus& s) {
        s.blockOrder = 13;
        s.clipperSwitch = 1;
        s.laneClipperEnabled = 1;
        s.webEnabled = 1;
        s.fmProcessing = 1;
        s.preemphasis = 1;
        s.bandpassMode = -1;
        s.bs412 = 1;
        s.polarity1 = 1;
        s.polarity2 = 0;
        return true;
    };
    fixture.model.mirrorProcessorState();  // no processor: nothing
    EXPECT_EQ(fixture.model.lastLatency, 0);
    fixture.attachProcessor("unused");
    fixture.model.mirrorProcessorState();
    EXPECT_EQ(fixture.model.lastLatency, 13);
    EXPECT_EQ(fixture.model.lastClipperFlag, 1);
    EXPECT_EQ(fixture.model.lastWebInterface, 1);
    EXPECT_EQ(fixture.model.lastFmCalibration, 0);
    EXPECT_EQ(fixture.model.lastFmQuality, 0);  // the bandpass mode is negative
    EXPECT_EQ(fixture.model.lastBs412, 1);
    EXPECT_EQ(fixture.model.lastPolarity, 0);
}

// ---- hear selection ----

namespace {

HearSettings hearBlockWith(std::initializer_list<int> flags)
{
    HearSettings block;
    for (int f : flags) block.hearFlags[f] = 1;
    return block;
}

}  // namespace

TEST(HearSelection, OneStageIsHeardAtATime)
{
    HearSettings block = hearBlockWith({5});
    EXPECT_TRUE(updateHearSelection(block));
    EXPECT_EQ(block.hearIndex, 5);
    EXPECT_EQ(block.hearSelection, 5);

    // A new flag beside the selected one wins.
    block.hearFlags[3] = 1;
    EXPECT_TRUE(updateHearSelection(block));
    EXPECT_EQ(block.hearIndex, 3);
    EXPECT_EQ(block.hearFlags[5], 0);

    // Two new flags at once: the higher index wins.
    block.hearFlags[10] = 1;
    block.hearFlags[12] = 1;
    EXPECT_TRUE(updateHearSelection(block));
    EXPECT_EQ(block.hearIndex, 12);
    EXPECT_EQ(block.hearFlags[3] + block.hearFlags[10], 0);

    // Nothing changed: no report.
    EXPECT_FALSE(updateHearSelection(block));

    // Clearing every flag gives 99.
    block.hearFlags[12] = 0;
    EXPECT_TRUE(updateHearSelection(block));
    EXPECT_EQ(block.hearIndex, 99);
    EXPECT_EQ(block.hearSelection, 99);
}

TEST(HearSelection, GroupFlagsSelectTheirVariant)
{
    const struct {
        int group;
        int32_t HearSettings::*selector;
        int value;
        int effective;
    } cases[] = {
        {16, &HearSettings::immersiveBassSelector, 3, 40}, {16, &HearSettings::immersiveBassSelector, 5, 53},
        {28, &HearSettings::bassEqSelector, 1, 44},        {31, &HearSettings::trueBassSelector, 2, 54},
        {33, &HearSettings::trueBassSelector, 1, 47},      {60, &HearSettings::bassClipperSelector, 0, 65},
        {36, &HearSettings::highsExciterSelector, 0, 37},  {49, &HearSettings::bassBoostSelector, 0, 99},
    };
    for (const auto& c : cases) {
        HearSettings block = hearBlockWith({c.group});
        block.*c.selector = c.value;
        updateHearSelection(block);
        EXPECT_EQ(block.hearIndex, c.effective) << "group " << c.group << " selector " << c.value;
        EXPECT_EQ(block.hearSelection, c.group);
    }
    // Changing the selector moves the variant.
    HearSettings block = hearBlockWith({16});
    block.immersiveBassSelector = 0;
    updateHearSelection(block);
    EXPECT_EQ(block.hearIndex, 17);
    block.immersiveBassSelector = 2;
    EXPECT_TRUE(updateHearSelection(block));
    EXPECT_EQ(block.hearIndex, 30);
    EXPECT_EQ(block.hearFlags[17], 0);
}

// ---- autosave ----

namespace {

class AutoSaveTest : public ::testing::Test {
protected:
    AutoSaveTest()
    {
        folder = scratchFolder("autosave");
        settingsFile = folder / "velo_rin";
        fixture.attachProcessor(settingsFile.string());
        TreeBuilder b(*fixture.parSet);
        value = b.floatValue(3000, "Drive", 1.5f, "Main");
        b.finish();
        fixture.model.autoSaveDelayMs = 100;
    }
    ~AutoSaveTest() override { fixture.model.stopAutoSave(); }

    ModelFixture fixture;
    std::filesystem::path folder;
    std::filesystem::path settingsFile;
    PFloatBase* value;
};

}  // namespace

TEST_F(AutoSaveTest, AClientChangeIsWrittenAfterTheRequestsStop)
{
    ASSERT_TRUE(fixture.model.startAutoSave());
    EXPECT_EQ(fixture.savePending, 0);
    value->setFromClient(0, 2.5f);  // a client change requests the save
    EXPECT_EQ(fixture.savePending, 1);
    EXPECT_EQ(fixture.model.updatePending, 1);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(settingsFile); }));
    EXPECT_NE(readFile(settingsFile).find("Drive=2.5"), std::string::npos);
    EXPECT_EQ(fixture.model.saveRequested, 0);
    // The byte stays set until the final save.
    EXPECT_EQ(fixture.savePending, 1);
}

TEST_F(AutoSaveTest, ARequestWithoutPendingChangesWritesNothing)
{
    ASSERT_TRUE(fixture.model.startAutoSave());
    fixture.model.saveRequested = 1;
    sem_post(&fixture.model.autoSaveSignal);
    ASSERT_TRUE(eventually([&] { return fixture.model.saveRequested == 0; }));
    EXPECT_EQ(fixture.model.autoSaveAttempts, 0);
    EXPECT_FALSE(std::filesystem::exists(settingsFile));
}

TEST_F(AutoSaveTest, StopWritesThePendingChangeAndFreesTheProcessor)
{
    processorsDestroyed = 0;
    fixture.services.onDestroyProcessor = [](Processor*) { ++processorsDestroyed; };
    fixture.model.autoSaveDelayMs = 60000;
    ASSERT_TRUE(fixture.model.startAutoSave());
    fixture.model.started = 1;
    value->setFromClient(0, 3.5f);
    fixture.model.stop();
    EXPECT_NE(readFile(settingsFile).find("Drive=3.5"), std::string::npos);
    EXPECT_EQ(processorsDestroyed, 1);
    EXPECT_EQ(fixture.model.parSet(), nullptr);
    EXPECT_EQ(fixture.model.processor(), nullptr);
    EXPECT_EQ(fixture.model.started, 0);
}

// ---- higher-level action lock ----

TEST(HigherLevelAction, ATimeOutReportsFailureAndReleasesNothing)
{
    HigherLevelActionLock lock;
    lock.timeoutMs = 50;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::atomic<int> unlockResult{-1};
    std::thread holder([&] {
        ASSERT_TRUE(lock.lock());
        held = true;
        while (!release) std::this_thread::yield();
        unlockResult = pthread_mutex_unlock(&lock.mutex);
    });
    while (!held) std::this_thread::yield();
    ::testing::internal::CaptureStderr();
    {
        HigherLevelActionGuard guard(lock);
        EXPECT_FALSE(guard.owns());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Did not wait for higher level action mutex");
    EXPECT_EQ(pthread_mutex_trylock(&lock.mutex), EBUSY);  // still the holder's
    release = true;
    holder.join();
    EXPECT_EQ(unlockResult.load(), 0);
    HigherLevelActionGuard guard(lock);
    EXPECT_TRUE(guard.owns());
}

TEST(HigherLevelAction, AButtonPressUnlocksOnlyWhatItTook)
{
    static bool lockAnswer = false;
    static int unlocks = 0;
    unlocks = 0;
    ModelFixture fixture;
    fixture.services.onLockHigherLevelAction = [](Processor&) { return lockAnswer; };
    fixture.services.onUnlockHigherLevelAction = [](Processor&) { ++unlocks; };
    fixture.attachProcessor("unused");
    TreeBuilder b(*fixture.parSet);
    static int actions = 0;
    actions = 0;
    ButtonCallback callback;
    callback.function = [](void*, int) { ++actions; };
    PButton* button = b.add(new PButton(fixture.parSet, kViewMask, 5000, TYPE_BUTTON, callback, "Go"));
    b.finish();

    lockAnswer = false;
    EXPECT_FALSE(fixture.parSet->lockHigherLevelAction());
    EXPECT_FALSE(button->press(0));
    EXPECT_EQ(unlocks, 0);
    EXPECT_EQ(actions, 0);  // no action without the lock

    lockAnswer = true;
    EXPECT_TRUE(button->press(0));
    EXPECT_EQ(unlocks, 1);
    EXPECT_EQ(actions, 1);
}

}  // namespace velorin
