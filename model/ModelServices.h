// What the model asks of the parts built around it: the walkers and the page
// and value classes of the parameter tree (above the model), the processor of
// the application, and the preset library and sublevel tree it owns.
// Application construction hands the model its implementation
// (Model::setServices, app/ApplicationServices.h). Every operation of this
// base answers for a part that is not there: walkers and actions do nothing,
// every page has level 0, no warning change is held back, the processor is
// neither bypassed nor keeps deprecated settings and its higher-level-action
// lock is always free; the preset operations work on the model's own preset
// library and sublevel tree when it has them.
#pragma once

#include <cstdint>

namespace velorin {

class Model;
class ParSet;
class Parameter;
class Processor;

// The processor states that Model::mirrorProcessorState copies.
struct ProcessorStatus {
    int32_t blockOrder = 0;  // latency setting
    uint8_t clipperSwitch = 0;
    uint8_t laneClipperEnabled = 0;  // enable byte of the lane clipper block
    uint8_t webEnabled = 0;
    uint8_t fmCalibration = 0;
    uint8_t fmProcessing = 0;
    uint8_t preemphasis = 0;
    int32_t bandpassMode = -1;  // mode value of the bandpass block
    uint8_t bs412 = 0;
    uint8_t polarity1 = 0;
    uint8_t polarity2 = 0;
};

class ModelServices {
public:
    ModelServices() = default;
    virtual ~ModelServices() = default;
    ModelServices(const ModelServices&) = delete;
    ModelServices& operator=(const ModelServices&) = delete;

    // ---- walkers of the parameter tree ----
    virtual void updateGreying(ParSet& parSet, bool force);
    virtual void updateVisibility(ParSet& parSet);
    virtual void storeParametersInSettings(ParSet& parSet);
    virtual void setParametersFromSettings(ParSet& parSet);

    // ---- page and value classes ----
    // PDialog::setShown on the dialog with that id (view -1: every view).
    virtual void showDialog(ParSet& parSet, int dialogId, int view, bool shown);
    // PSublevel::level of a page (0..4).
    virtual int sublevelLevel(const Parameter& page);
    // The default crossover frequencies of a band module (0 Multiband
    // compressor 1, 2 Multiband compressor 2, 3 Natural Dynamics, 4 Auto EQ,
    // 5 Bass EQ); with reset the frequencies return to them.
    virtual void setDefaultBandFrequencies(ParSet& parSet, int module, bool reset);
    // The warning class: whether a change of a warning's shown state must be
    // held back, its text, and the value of its "don't show this warning
    // again" setting (4 = don't).
    virtual bool holdWarningBack(Parameter& warning, int view, int32_t id, bool condition);
    virtual void setWarningText(Parameter& warning, const char* text);
    virtual int32_t dontShowWarningValue(Model& model, int32_t warningId);

    // The gain histograms behind the median displays: Multiband Compressor 1
    // and 2, with all also Auto EQ and Bass EQ. Nothing until the multiband
    // engine is built.
    virtual void resetGainHistograms(ParSet& parSet, bool all);

    // ---- application ----
    // The CPU preference into the staged lane count, workers and placement.
    virtual void applyCpuPreferences(ParSet& parSet);
    // The legacy CPU preset (a client chose one) into the CPU preference and
    // its choice.
    virtual void convertLegacyCpuPreset(ParSet& parSet);

    // ---- preset library and sublevel tree of the model ----
    virtual bool isSublevelUnselected(Model& model, int sectionId, int saveSlot, int mode);
    virtual bool isSublevelUnselectedAlt(Model& model, int saveSlot, int sectionId, int mode,
                                         bool alternative);
    // PresetLibrary::markActive with no entry: clears the active preset of a class.
    virtual void clearActivePreset(Model& model, int presetClass);
    virtual void rescanPresetLibrary(Model& model);

    // ---- processor ----
    // False when the status could not be read (nothing is copied then).
    virtual bool readProcessorStatus(const Processor& processor, ProcessorStatus& status);
    // The "Keep deprecated settings" switch (settings key "GlobDepK").
    virtual bool keepDeprecatedSettings(const Processor& processor);
    virtual bool processorBypassed(const Processor& processor);
    // The higher-level-action lock answers false after its time-out, and then
    // nothing may be unlocked.
    virtual bool lockHigherLevelAction(Processor& processor);
    virtual void unlockHigherLevelAction(Processor& processor);
    // Restarts the start-up frame counter (see startupFrameLimit).
    virtual void restartStartupCounter(Processor& processor);
    // Takes the processor apart and frees it; the model has forgotten it.
    virtual void destroyProcessor(Processor* processor);
    // Stops and joins every thread of the processor and frees nothing else;
    // destroyProcessor may still follow.
    virtual void stopProcessorThreads(Processor* processor);
};

}  // namespace velorin
