// The model update cycle: after a client change, a settings text or a button
// action, greying, visibility and the settings record are brought in line.
#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/AssertLog.h"
#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"

namespace velorin {

namespace {

// Per-band channel-mix settings that return to their default while hidden.
bool isChannelMixId(int id)
{
    const int mix4 = PARAM_Multiband4A_ADAPTIVE_matrix_reducestereo_channelmix_band0;
    const int mix5 = PARAM_Multiband5A_ADAPTIVE_matrix_reducestereo_channelmix_band0;
    return (id >= mix4 && id < mix4 + 10) || (id >= mix5 && id < mix5 + 10);
}

void runGreyingAndStore(ParSet& parSet)
{
    ModelServices& services = parSet.services();
    services.updateGreying(parSet, false);
    services.storeParametersInSettings(parSet);
}

}  // namespace

void Model::updateModel()
{
    ParSet* parSet = parSetObject;
    if (parSet == nullptr || processorObject == nullptr) return;
    updatePending = 0;
    try {
        if (!parSet->cleanUpDeprecatedSettings()) runGreyingAndStore(*parSet);
        servicesObject->updateVisibility(*parSet);
    } catch (const std::exception&) {
        setLastMessage("Parset update by model", false);
    } catch (...) {
        std::fprintf(stderr, "Warning: Unhandleable exception encountered.\n");
        throw;
    }
}

void Model::mirrorProcessorState()
{
    if (processorObject == nullptr) return;
    ProcessorStatus status;
    if (!servicesObject->readProcessorStatus(*processorObject, status)) return;
    lastLatency = status.blockOrder;
    lastClipperFlag = (status.clipperSwitch != 0 && status.laneClipperEnabled != 0) ? 1 : 0;
    lastWebInterface = status.webEnabled != 0 ? 1 : 0;
    lastFmCalibration = status.fmCalibration != 0 ? 1 : 0;
    lastFmQuality = (status.fmProcessing != 0 && status.preemphasis != 0 && status.bandpassMode >= 0) ? 1 : 0;
    lastBs412 = (status.fmProcessing != 0 && status.bs412 != 0) ? 1 : 0;
    lastPolarity = (status.fmProcessing != 0 && status.polarity1 != 0 && status.polarity2 != 0) ? 1 : 0;
}

bool ParSet::cleanUpDeprecatedSettings()
{
    const int32_t mode = cleanupMode;
    if (mode <= 0) return false;

    ModelServices& services = this->services();
    if (model != nullptr && model->processor() != nullptr &&
        services.keepDeprecatedSettings(*model->processor())) {
        if (mode == 1) showDialog(PARAM_WARNING_AUTODEP, -1, false);
        return false;  // cleanupMode keeps its value
    }

    // Visibility that depends on other visibility settles in four passes.
    for (int pass = 0; pass < 4; ++pass) services.updateVisibility(*this);

    cleanupMode = 0;
    int first = 0;
    int last = 0;
    saveKindRange(ID_SAVE_TOTALINI, &first, &last);
    bool changed = false;
    const int end = std::min(last, static_cast<int>(creationOrder.size()));
    for (int i = std::max(first, 0); i < end; ++i) {
        Parameter* entry = creationOrder[static_cast<size_t>(i)];
        if (entry->resetIfHidden()) changed = true;
        if (entry->enabled == 0 && entry->kind == TYPE_FLOATDB && isChannelMixId(entry->id)) {
            entry->resetTo(-1, ValueCopy::DefaultOnly, false);
        }
    }

    if (mode == 1) showDialog(PARAM_WARNING_AUTODEP, -1, changed);
    if (!changed) return false;
    runGreyingAndStore(*this);
    return true;
}

}  // namespace velorin
