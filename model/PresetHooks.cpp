#include "model/PresetHooks.h"

#include "model/Model.h"
#include "model/ModelHooks.h"
#include "settings/PresetLibrary.h"
#include "settings/SublevelTree.h"

namespace velorin {

void installPresetHooks() {
    modelHooks.isSublevelUnselected = [](Model* model, int sectionId, int saveSlot, int mode) {
        return model != nullptr && model->sublevelTree != nullptr &&
               model->sublevelTree->isUnselected(sectionId, saveSlot, mode);
    };
    modelHooks.isSublevelUnselectedAlt = [](Model* model, int saveSlot, int sectionId, int mode, bool alternative) {
        return model != nullptr && model->sublevelTree != nullptr &&
               model->sublevelTree->isUnselectedAlt(saveSlot, sectionId, mode, alternative);
    };
    modelHooks.clearActivePreset = [](Model* model, int presetClass) {
        if (model != nullptr && model->presetLibrary != nullptr) model->presetLibrary->markActive(nullptr, presetClass);
    };
    modelHooks.rescanPresetLibrary = [](Model* model) {
        if (model != nullptr && model->presetLibrary != nullptr) model->presetLibrary->rescan(nullptr);
    };
    modelHooks.destroyPresetLibrary = [](PresetLibrary* library) { delete library; };
    modelHooks.destroySublevelTree = [](SublevelTree* tree) { delete tree; };
}

}  // namespace velorin
