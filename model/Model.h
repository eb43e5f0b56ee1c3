// The central application object of one processing instance: owns the
// processor, the parameter tree, the preset library, the sublevel tree and the
// "Model AutoSave" thread, and keeps the flags that bring the program in line
// after parameter changes.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/VN_Thread.h"
#include "model/ModelServices.h"

namespace velorin {

class ParSet;
class Parameter;
class Processor;
class PresetLibrary;
class SublevelTree;
class TranslatedCaption;

class Model {
public:
    static constexpr int kViews = 12;
    static constexpr int64_t kAutoSaveDelayMs = 60000;
    static constexpr int64_t kDirtyListLockMs = 1000;
    static constexpr int32_t kAutoSavePriority = static_cast<int32_t>(0x8000001Eu);  // nice +10
    static constexpr uint16_t kDisplayNewData = 257;                                 // both bytes 1

    Model();
    // Stops a filled model first (Model::stop), then the thread and semaphore.
    ~Model();

    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Back to the empty state; the owned objects are forgotten, not freed,
    // except the sublevel tree.
    void reset();
    // Takes the model out of service: out of the global record, autosave
    // thread joined, final save, owned objects freed, reset. Safe on a model
    // whose parts were never built.
    void stop();
    // The end of the process: stop() without the freeing. Out of the global
    // record, autosave thread joined, final save, the processor's threads
    // stopped (ModelServices::stopProcessorThreads); the processor, the
    // parameter tree and the preset library stay allocated for the process
    // exit to take back. stop() may still follow.
    void stopThreads();

    Processor* processor() const { return processorObject; }
    ParSet* parSet() const { return parSetObject; }

    // The parts around the model; the fallbacks of the ModelServices base
    // until application construction hands over its own. The model owns them
    // for its whole life (reset and stop keep them).
    ModelServices& services() const { return *servicesObject; }
    void setServices(std::unique_ptr<ModelServices> services);

    // Hands the model its processor together with the processor's
    // settings-save-pending byte and settings file path (the first text of its
    // paths record), which the autosave and the final save use.
    void attachProcessor(Processor* processor, uint8_t* savePending, const char* settingsPath);
    void attachParSet(ParSet* parSet);

    // ParSet::parameterById; null for ids outside 0..15,065.
    Parameter* valueParameterById(int id) const;
    // Whether a page is selected in a save slot: not reported unselected by
    // the services (so true for a page the sublevel tree does not know).
    bool isSublevelSelected(int sectionId, int saveSlot, int mode);
    // The settings-to-controls walker, when both processor and ParSet exist.
    void refreshParametersFromSettings();

    // Display objects register their 12 per-view new-data flag pairs.
    void registerDisplay(uint16_t* newDataFlags);
    void markDisplaysNewData(int view);

    // Stores request in saveRequested and posts the autosave signal. A
    // request (non-zero) also marks the processor's settings as changed, so
    // that the autosave and the final save write them; the settings writer
    // passes 0, which cancels a pending autosave request.
    void wakeAutoSave(uint8_t request);
    // A client changed a value: update pending, settings changed, autosave
    // requested.
    void requestSave();
    // Sets the processor's settings-save-pending byte.
    void markSettingsChanged();
    bool settingsSavePending() const;
    // Clears it (the final save does, before it writes).
    void clearSettingsChanged();
    // The processor's settings file path; null without a processor.
    const char* settingsFilePath() const { return processorSettingsPath; }

    // Appends a parameter to the dirty list under the dirty-list mutex (one
    // second); false on a time-out, with nothing appended and nothing held.
    bool queueDirtyParameter(Parameter* parameter);
    // Moves the dirty list into out (same lock); false on a time-out.
    bool takeDirtyParameters(std::vector<Parameter*>& out);

    // Takes the baseline of the processor states that the warnings compare to.
    void mirrorProcessorState();
    // Brings greying, settings record and visibility in line after a change.
    void updateModel();

    // Starts the AutoSave thread (nice +10); false when it could not start.
    bool startAutoSave();
    // Stops and joins the AutoSave thread.
    void stopAutoSave();

    // ---- fields ----
    int32_t instanceIndex = 0;
    uint8_t isPrimaryInstance = 1;
    std::atomic<uint8_t> updatePending{0};
    int32_t lastLatency = 0;
    uint8_t lastFmQuality = 0;
    uint8_t lastBs412 = 0;
    uint8_t lastClipperFlag = 0;
    uint8_t lastPolarity = 0;
    uint8_t lastWebInterface = 0;
    uint8_t lastFmCalibration = 0;
    uint8_t lastAutostart = 0;
    float lastAutostartDelay = 0.0f;
    uint8_t skipAutostartUpdate = 1;
    uint8_t lastDeclipRate = 1;
    uint8_t lastDeemphasis = 1;
    uint8_t lastNoiseGate = 0;
    uint8_t lastAgc = 0;
    uint8_t lastLowInput = 0;
    uint8_t lastBs412Active = 0;
    uint8_t lastHighCpu = 0;
    uint8_t lastScheduler = 1;
    uint8_t lastControlKey = 0;
    uint8_t lastCodecWarning = 0;
    uint8_t lastPnr = 0;
    int32_t lastAdbpSlope = 0;
    uint8_t showNewVersionNotice = 1;
    uint8_t lastNormalBuffer = 0;
    uint8_t lastFmBuffer = 0;
    uint8_t dehummerNoticePosted = 0;
    uint8_t lastAgcBass = 0;
    uint8_t lastHearMode = 0;
    int32_t curvePoints = 4096;
    float viewTimes[kViews] = {};
    PresetLibrary* presetLibrary = nullptr;
    SublevelTree* sublevelTree = nullptr;
    std::vector<std::string> translationList;
    float webFontTiny = 6.0f;
    float webFontMedium = 10.0f;
    float webFontNormal = 12.0f;
    float webFontHeader = 14.0f;
    float webFontTopBar = 12.0f;
    float webSpacing = 7.0f;
    int32_t webBlocksPerLine = 3;
    void* buttonContext = nullptr;
    uint8_t started = 0;
    uint8_t standalone = 1;      // runs as a standalone application
    uint8_t guiEnabled = 1;      // builders create the web skin parameters
    void* hostObject = nullptr;  // embedding host; none in this program
    std::vector<Parameter*> dialogList;
    std::vector<Parameter*> miniWarningList;
    std::vector<TranslatedCaption*> buttonList;  // every dialog button, in creation order
    std::vector<uint16_t*> displayList;
    sem_t autoSaveSignal;
    VN_Thread autoSaveThread;
    std::atomic<uint8_t> saveRequested{0};
    // Time the AutoSave thread waits after the last request.
    int64_t autoSaveDelayMs = kAutoSaveDelayMs;
    // Saves the AutoSave thread made (successful or not), for tests and logs.
    std::atomic<int32_t> autoSaveAttempts{0};

private:
    void autoSaveThreadMain();

    std::unique_ptr<ModelServices> servicesObject;
    Processor* processorObject = nullptr;
    ParSet* parSetObject = nullptr;
    uint8_t* processorSavePending = nullptr;
    const char* processorSettingsPath = nullptr;
    pthread_mutex_t dirtyListMutex;
    std::vector<Parameter*> dirtyList;
};

}  // namespace velorin
