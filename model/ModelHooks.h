// Entry points of the parts that sit around the model: the walkers, the
// processor, the preset library and the sublevel tree. Each is null until
// its part exists; the model code skips a null entry (or uses the fallback
// named with it). Application construction fills them in.
#pragma once

#include <cstdint>

namespace velorin {

class Model;
class ParSet;
class Parameter;
class Processor;
class PresetLibrary;
class SublevelTree;

// The processor states that Model::mirrorProcessorState copies.
struct ProcessorStatus {
    int32_t blockOrder = 0;            // latency setting
    uint8_t clipperSwitch = 0;
    uint8_t laneClipperEnabled = 0;    // enable byte of the lane clipper block
    uint8_t webEnabled = 0;
    uint8_t fmCalibration = 0;
    uint8_t fmProcessing = 0;
    uint8_t preemphasis = 0;
    int32_t bandpassMode = -1;         // mode value of the bandpass block
    uint8_t bs412 = 0;
    uint8_t polarity1 = 0;
    uint8_t polarity2 = 0;
};

struct ModelHooks {
    // Walkers.
    void (*updateGreying)(ParSet* parSet, bool force) = nullptr;
    void (*updateVisibility)(ParSet* parSet) = nullptr;
    void (*storeParametersInSettings)(ParSet* parSet) = nullptr;
    void (*setParametersFromSettings)(ParSet* parSet) = nullptr;

    // Services other parts keep on the parameter tree.
    void (*applyCpuPreferences)(ParSet* parSet) = nullptr;
    // PDialog::setShown on the dialog with that id (view -1: every view).
    void (*showDialog)(ParSet* parSet, int dialogId, int view, bool shown) = nullptr;
    // PSublevel::level of a page (0..4); without it every page counts as level 0.
    int (*sublevelLevel)(const Parameter* page) = nullptr;

    // Sublevel tree and preset library of the model.
    bool (*isSublevelUnselected)(Model* model, int sectionId, int saveSlot, int mode) = nullptr;
    bool (*isSublevelUnselectedAlt)(Model* model, int saveSlot, int sectionId, int mode, bool alternative) = nullptr;
    // PresetLibrary::markActive with no entry: clears the active preset of a class.
    void (*clearActivePreset)(Model* model, int presetClass) = nullptr;
    void (*rescanPresetLibrary)(Model* model) = nullptr;
    void (*destroyPresetLibrary)(PresetLibrary* library) = nullptr;
    void (*destroySublevelTree)(SublevelTree* tree) = nullptr;

    // Processor.
    bool (*readProcessorStatus)(const Processor* processor, ProcessorStatus* status) = nullptr;
    // The "Keep deprecated settings" switch (settings key "GlobDepK").
    bool (*keepDeprecatedSettings)(const Processor* processor) = nullptr;
    bool (*processorBypassed)(const Processor* processor) = nullptr;
    // Processor::lockHigherLevelAction / unlockHigherLevelAction; the lock
    // answers false after its time-out, and then nothing may be unlocked.
    bool (*lockHigherLevelAction)(Processor* processor) = nullptr;
    void (*unlockHigherLevelAction)(Processor* processor) = nullptr;
    // Restarts the start-up frame counter (see startupFrameLimit).
    void (*restartStartupCounter)(Processor* processor) = nullptr;
    void (*destroyProcessor)(Processor* processor) = nullptr;
};

extern ModelHooks modelHooks;

}  // namespace velorin
