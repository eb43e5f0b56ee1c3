#include "app/ApplicationServices.h"

#include "app/Application.h"
#include "app/BackgroundThreads.h"
#include "app/CpuPreferences.h"
#include "app/Processor.h"
#include "chain/ProcessorSettings.h"
#include "model/BandDefaults.h"
#include "model/GlobalModelRecord.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "params/BandParameters.h"
#include "params/PDialog.h"
#include "params/PEnum.h"
#include "params/PHeading.h"

namespace velorin {

void ApplicationServices::prepareWalkers(ParSet& parSet)
{
    walkers_.reset();
    walkers_ = std::make_unique<ParameterWalkers>(parSet);
}

ParameterWalkers* ApplicationServices::walkersOf(ParSet& parSet) const
{
    return walkers_ != nullptr && &walkers_->parSet() == &parSet ? walkers_.get() : nullptr;
}

void ApplicationServices::updateGreying(ParSet& parSet, bool force)
{
    ParameterWalkers* walkers = walkersOf(parSet);
    if (walkers == nullptr) return;
    // A settings load holds the same (recursive) mutex while it applies a
    // text, so the two never overlap, however long the walk takes.
    const bool locked = lockGlobalModel();
    walkers->updateGreying(force);
    if (locked) unlockGlobalModel();
}

void ApplicationServices::updateVisibility(ParSet& parSet)
{
    if (ParameterWalkers* walkers = walkersOf(parSet)) walkers->updateVisibility();
}

void ApplicationServices::storeParametersInSettings(ParSet& parSet)
{
    ParameterWalkers* walkers = walkersOf(parSet);
    if (walkers == nullptr) return;
    // Its rules set derived values of the tree too (see above).
    const bool locked = lockGlobalModel();
    walkers->storeParametersInSettings();
    if (locked) unlockGlobalModel();
    Processor* processor = parSet.model != nullptr ? parSet.model->processor() : nullptr;
    if (processor == nullptr) return;
    if (parSet.agcTargetPending != 0) {
        parSet.agcTargetPending = 0;
        processor->updateAgcTargetFactor(false);
    }
    if (parSet.scheduleChanged != 0) {
        parSet.scheduleChanged = 0;
        if (ProcessorSchedule* schedule = applicationSchedule(parSet.model)) schedule->scheduler.rebuild();
    }
    processor->copyStagedSettings();
    followThreadPlacement(processor);
    startCodecWhenOn(parSet.model);
}

void ApplicationServices::setParametersFromSettings(ParSet& parSet)
{
    ParameterWalkers* walkers = walkersOf(parSet);
    if (walkers == nullptr) return;
    // The walk sets the tree's values: under the model mutex, which a
    // settings save holds while it reads them (the autosave's thread).
    const bool locked = lockGlobalModel();
    walkers->setParametersFromSettings();
    if (locked) unlockGlobalModel();
}

void ApplicationServices::setDefaultBandFrequencies(ParSet& parSet, int module, bool reset)
{
    velorin::setDefaultBandFrequencies(parSet, module, reset);
}

void ApplicationServices::showDialog(ParSet& parSet, int dialogId, int view, bool shown)
{
    if (auto* dialog = dynamic_cast<PDialog*>(parSet.parameterById(dialogId))) dialog->setShown(view, shown);
}

int ApplicationServices::sublevelLevel(const Parameter& page)
{
    return sublevelLevelOf(page);
}

bool ApplicationServices::holdWarningBack(Parameter& warning, int view, int32_t id, bool condition)
{
    auto* dialog = dynamic_cast<PWarning*>(&warning);
    return dialog != nullptr && dialog->isSuppressed(view, id, condition);
}

void ApplicationServices::setWarningText(Parameter& warning, const char* text)
{
    if (auto* dialog = dynamic_cast<PWarning*>(&warning)) dialog->setText(text);
}

int32_t ApplicationServices::dontShowWarningValue(Model& model, int32_t warningId)
{
    ParSet* parSet = model.parSet();
    auto* dialog = parSet != nullptr ? dynamic_cast<PDialog*>(parSet->parameterById(warningId)) : nullptr;
    return dialog != nullptr && dialog->bound != nullptr ? dialog->bound->currentValue() : 0;
}

void ApplicationServices::applyCpuPreferences(ParSet& parSet)
{
    applyApplicationCpuPreferences(parSet);
}

void ApplicationServices::convertLegacyCpuPreset(ParSet& parSet)
{
    if (CpuPreferenceState* state = applicationCpuState(parSet.model))
        velorin::convertLegacyCpuPreset(&parSet, *state);
}

bool ApplicationServices::readProcessorStatus(const Processor& p, ProcessorStatus& status)
{
    status.blockOrder = p.sw.blockOrder;
    status.clipperSwitch = p.sw.clipperOn;
    status.laneClipperEnabled = p.sw.clipperOn;
    status.webEnabled = p.webEnabled;
    if (const ProcessorSettings* s = p.settings) {
        status.fmCalibration = s->fmCalibration.testSignalOn;
        status.fmProcessing = s->fm.enabled;
        status.preemphasis = s->fm.preemphasisOn;
        status.bandpassMode = s->bandpass.order;
        status.bs412 = s->fm.bs412On;
        status.polarity1 = s->fm.stereoEncoder;
        status.polarity2 = s->fm.stereoPilot;
    }
    return true;
}

bool ApplicationServices::keepDeprecatedSettings(const Processor& p)
{
    return p.keepDeprecatedSettings != 0;
}

bool ApplicationServices::processorBypassed(const Processor& p)
{
    return p.bypass != 0;
}

bool ApplicationServices::lockHigherLevelAction(Processor& p)
{
    return p.lockHigherLevelAction();
}

void ApplicationServices::unlockHigherLevelAction(Processor& p)
{
    p.unlockHigherLevelAction();
}

void ApplicationServices::restartStartupCounter(Processor& p)
{
    p.framesSinceStartLimit = startupFrameLimit(p.lastSampleRate);
    p.framesSinceStart = 0;
}

void ApplicationServices::destroyProcessor(Processor* processor)
{
    destroyApplicationProcessor(processor);
}

void ApplicationServices::stopProcessorThreads(Processor* processor)
{
    stopApplicationProcessorThreads(processor);
}

}  // namespace velorin
