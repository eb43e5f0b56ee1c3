#include "model/ModelServices.h"

#include "model/Model.h"
#include "settings/PresetLibrary.h"
#include "settings/SublevelTree.h"

namespace velorin {

void ModelServices::updateGreying(ParSet&, bool)
{}
void ModelServices::updateVisibility(ParSet&)
{}
void ModelServices::storeParametersInSettings(ParSet&)
{}
void ModelServices::setParametersFromSettings(ParSet&)
{}

void ModelServices::showDialog(ParSet&, int, int, bool)
{}
int ModelServices::sublevelLevel(const Parameter&)
{
    return 0;
}
void ModelServices::setDefaultBandFrequencies(ParSet&, int, bool)
{}
bool ModelServices::holdWarningBack(Parameter&, int, int32_t, bool)
{
    return false;
}
void ModelServices::setWarningText(Parameter&, const char*)
{}
int32_t ModelServices::dontShowWarningValue(Model&, int32_t)
{
    return 0;
}

void ModelServices::applyCpuPreferences(ParSet&)
{}
void ModelServices::convertLegacyCpuPreset(ParSet&)
{}

bool ModelServices::isSublevelUnselected(Model& model, int sectionId, int saveSlot, int mode)
{
    return model.sublevelTree != nullptr && model.sublevelTree->isUnselected(sectionId, saveSlot, mode);
}

bool ModelServices::isSublevelUnselectedAlt(Model& model, int saveSlot, int sectionId, int mode,
                                            bool alternative)
{
    return model.sublevelTree != nullptr &&
           model.sublevelTree->isUnselectedAlt(saveSlot, sectionId, mode, alternative);
}

void ModelServices::clearActivePreset(Model& model, int presetClass)
{
    if (model.presetLibrary != nullptr) model.presetLibrary->markActive(nullptr, presetClass);
}

void ModelServices::rescanPresetLibrary(Model& model)
{
    if (model.presetLibrary != nullptr) model.presetLibrary->rescan(nullptr);
}

bool ModelServices::readProcessorStatus(const Processor&, ProcessorStatus&)
{
    return false;
}
bool ModelServices::keepDeprecatedSettings(const Processor&)
{
    return false;
}
bool ModelServices::processorBypassed(const Processor&)
{
    return false;
}
bool ModelServices::lockHigherLevelAction(Processor&)
{
    return true;
}
void ModelServices::unlockHigherLevelAction(Processor&)
{}
void ModelServices::restartStartupCounter(Processor&)
{}
void ModelServices::destroyProcessor(Processor*)
{}
void ModelServices::stopProcessorThreads(Processor*)
{}

void ModelServices::resetGainHistograms(ParSet&, bool)
{}

}  // namespace velorin
