#include "model/Model.h"

#include <cstdio>

#include "core/TimedLocks.h"
#include "model/GlobalModelRecord.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "model/SettingsFileIo.h"
#include "settings/PresetLibrary.h"
#include "settings/SublevelTree.h"

namespace velorin {

Model::Model()
    : autoSaveThread(
          0, "Model AutoSave", [this] { autoSaveThreadMain(); }, false, false, [] { return true; })
{
    servicesObject = std::make_unique<ModelServices>();
    pthread_mutex_init(&dirtyListMutex, nullptr);
    reset();
    sem_init(&autoSaveSignal, 0, 0);
}

Model::~Model()
{
    if (started) stop();
    stopAutoSave();
    sem_destroy(&autoSaveSignal);
    pthread_mutex_destroy(&dirtyListMutex);
}

void Model::reset()
{
    updatePending = 0;
    curvePoints = 4096;
    presetLibrary = nullptr;
    for (float& time : viewTimes) time = 0.0f;
    translationList.clear();
    dialogList.clear();
    miniWarningList.clear();
    buttonList.clear();
    started = 0;
    buttonContext = nullptr;
    processorObject = nullptr;
    processorSavePending = nullptr;
    processorSettingsPath = nullptr;
    parSetObject = nullptr;
    delete sublevelTree;
    sublevelTree = nullptr;
}

void Model::stopThreads()
{
    // 1. Out of the global record.
    setModelForInstance(instanceIndex, nullptr);

    // 2. The AutoSave thread ends before anything it uses goes away.
    stopAutoSave();

    // 3. Final save of a pending change.
    if (processorObject != nullptr) {
        updateModel();
        autoSaveProcessorSettings(this, true);
        servicesObject->stopProcessorThreads(processorObject);
    }
}

void Model::stop()
{
    // Steps 1 to 3, with the processor's threads stopped ahead of its
    // teardown (which stops them too).
    stopThreads();

    // 4. Preset library.
    started = 0;
    if (presetLibrary != nullptr) {
        PresetLibrary* library = presetLibrary;
        presetLibrary = nullptr;
        delete library;
    }

    // 5. Processor.
    if (processorObject != nullptr) {
        Processor* processor = processorObject;
        processorObject = nullptr;
        processorSavePending = nullptr;
        processorSettingsPath = nullptr;
        servicesObject->destroyProcessor(processor);
    }

    // 6. Parameter tree (every parameter in creation order, then the tree).
    if (parSetObject != nullptr) {
        ParSet* parSet = parSetObject;
        parSetObject = nullptr;
        delete parSet;
    }

    // 7.
    reset();
}

void Model::attachProcessor(Processor* processor, uint8_t* savePending, const char* settingsPath)
{
    processorObject = processor;
    processorSavePending = savePending;
    processorSettingsPath = settingsPath;
}

void Model::setServices(std::unique_ptr<ModelServices> services)
{
    servicesObject = services != nullptr ? std::move(services) : std::make_unique<ModelServices>();
}

void Model::attachParSet(ParSet* parSet)
{
    parSetObject = parSet;
}

Parameter* Model::valueParameterById(int id) const
{
    if (parSetObject == nullptr) return nullptr;
    return parSetObject->parameterById(id);
}

bool Model::isSublevelSelected(int sectionId, int saveSlot, int mode)
{
    return !servicesObject->isSublevelUnselected(*this, sectionId, saveSlot, mode);
}

void Model::refreshParametersFromSettings()
{
    if (parSetObject != nullptr && processorObject != nullptr)
        servicesObject->setParametersFromSettings(*parSetObject);
}

void Model::registerDisplay(uint16_t* newDataFlags)
{
    if (newDataFlags != nullptr) displayList.push_back(newDataFlags);
}

void Model::markDisplaysNewData(int view)
{
    if (view < 0 || view >= kViews) return;
    for (uint16_t* flags : displayList) flags[view] = kDisplayNewData;
}

void Model::markSettingsChanged()
{
    if (processorSavePending != nullptr) __atomic_store_n(processorSavePending, uint8_t{1}, __ATOMIC_RELEASE);
}

bool Model::settingsSavePending() const
{
    return processorSavePending != nullptr && __atomic_load_n(processorSavePending, __ATOMIC_ACQUIRE) != 0;
}

void Model::clearSettingsChanged()
{
    if (processorSavePending != nullptr) __atomic_store_n(processorSavePending, uint8_t{0}, __ATOMIC_RELEASE);
}

void Model::wakeAutoSave(uint8_t request)
{
    if (request != 0) markSettingsChanged();
    saveRequested = request;
    sem_post(&autoSaveSignal);
}

void Model::requestSave()
{
    updatePending = 1;
    wakeAutoSave(1);
}

bool Model::queueDirtyParameter(Parameter* parameter)
{
    if (!lockMutexTimed(&dirtyListMutex, kDirtyListLockMs)) return false;
    dirtyList.push_back(parameter);
    pthread_mutex_unlock(&dirtyListMutex);
    return true;
}

bool Model::takeDirtyParameters(std::vector<Parameter*>& out)
{
    if (!lockMutexTimed(&dirtyListMutex, kDirtyListLockMs)) return false;
    out.swap(dirtyList);
    dirtyList.clear();
    pthread_mutex_unlock(&dirtyListMutex);
    return true;
}

bool Model::startAutoSave()
{
    saveRequested = 0;
    if (autoSaveThread.start() != 0) {
        std::fprintf(stderr, "Could not start the Model AutoSave thread\n");
        return false;
    }
    autoSaveThread.setPriority(kAutoSavePriority);
    return true;
}

void Model::stopAutoSave()
{
    autoSaveThread.stopRequested = true;
    sem_post(&autoSaveSignal);
    autoSaveThread.stop();
}

void Model::autoSaveThreadMain()
{
    while (!autoSaveThread.stopRequested) {
        bool timedOut = false;
        semWaitTimedMs(&autoSaveSignal, static_cast<int32_t>(autoSaveDelayMs), &timedOut);
        // A post is a new request (or the stop): the wait starts again.
        if (!timedOut) continue;
        if (autoSaveThread.stopRequested || saveRequested == 0) continue;
        saveRequested = 0;
        if (!settingsSavePending()) continue;
        ++autoSaveAttempts;
        if (!saveSettings(parSetObject, processorSettingsPath, ID_SAVE_TOTALINI, 0, true, -1)) {
            std::fprintf(stderr, "Autosave: the settings could not be saved to %s\n",
                         processorSettingsPath != nullptr ? processorSettingsPath : "(no path)");
        }
    }
}

}  // namespace velorin
