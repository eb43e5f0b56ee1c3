#include "model/SaveKinds.h"

#include <algorithm>
#include <iterator>

#include "model/Model.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"

namespace velorin {

namespace {

// Save kinds with a range between two markers.
struct MarkedRange {
    int saveKind;
    int firstId;
    int lastId;
};

constexpr MarkedRange kMarkedRanges[] = {
    {ID_SAVE_AUDIO, ID_BEGIN_AUDIO_START, ID_BEGIN_AUDIO_END},
    {ID_SAVE_AUDIOFM, ID_BEGIN_AUDIOFM_START, ID_BEGIN_AUDIOFM_END},
    {ID_SAVE_ALLSETTINGS, ID_BEGIN_ALLSETTINGS_START, ID_BEGIN_ALLSETTINGS_END},
    {ID_SAVE_SELECTED_SUBLEVELS, ID_BEGIN_ALLSETTINGS_START, ID_BEGIN_ALLSETTINGS_END},
    {ID_SAVE_REPAIR, ID_BEGIN_REPAIR_START, ID_BEGIN_REPAIR_END},
    {ID_SAVE_PROCESSING, ID_BEGIN_PROCESSING_START, ID_BEGIN_PROCESSING_END},
    // The declipper page itself is part of it.
    {ID_SAVE_REPAIR_NOPNR, ID_SUBLEVEL_DECLIPPER, ID_BEGIN_REPAIR_END},
};

// Preset type number -> save kind.
constexpr int kPresetTypeKinds[] = {
    -1,                             // 0
    ID_SAVE_REPAIR,                 // 1
    ID_SAVE_PROCESSING,             // 2
    ID_SAVE_AUDIO,                  // 3
    ID_SAVE_AUDIOFM,                // 4
    ID_SAVE_ALLSETTINGS,            // 5
    ID_SUBLEVEL_GLOBAL,             // 6
    ID_SUBLEVEL_PNR,                // 7
    ID_SUBLEVEL_DECLIPPER,          // 8
    ID_SUBLEVEL_DELOSSIFIER,        // 9
    ID_SUBLEVEL_NOISE,              // 10
    ID_OPEN_FMNOISE,                // 11
    ID_SUBLEVEL_NATURALYDYNAMICS3,  // 12
    ID_SUBLEVEL_AGC,                // 13
    ID_SUBLEVEL_STEREO_AZIMUTH,     // 14
    ID_SUBLEVEL_STEREO,             // 15
    ID_SUBLEVEL_EQ,                 // 16
    ID_SUBLEVEL_MULTIBAND3,         // 17
    ID_SUBLEVEL_MULTIBAND5,         // 18
    ID_SUBLEVEL_BANDPASS,           // 19
    ID_SUBLEVEL_PHASEROTATION,      // 20
    ID_SUBLEVEL_SINGLEBAND2,        // 21
    ID_SUBLEVEL_LIMITINGCLIPPING,   // 22
    ID_SAVE_REPAIR_NOPNR,           // 23
    ID_SUBLEVEL_NCME,               // 24
};

constexpr int kPresetClassKinds[] = {
    ID_SUBLEVEL_GLOBAL, ID_SUBLEVEL_BIMP, ID_SUBLEVEL_TOP1, ID_SUBLEVEL_TOP2, ID_SUBLEVEL_SIGNAL,
};

// Band-default modules of a reset, as bits.
enum : uint8_t {
    BANDS_MB = 1,      // modules 0 and 2 (the two multiband compressors, together)
    BANDS_ND = 2,      // module 3
    BANDS_NCME = 4,    // module 4
    BANDS_BASSEQ = 8,  // module 5
    BANDS_ALL = BANDS_MB | BANDS_ND | BANDS_NCME | BANDS_BASSEQ,
};

// Active-preset markers of a reset, as bits of the preset class.
constexpr uint8_t marker(int presetClass)
{
    return static_cast<uint8_t>(1u << presetClass);
}

struct FollowUp {
    int saveKind;
    uint8_t markers;
    bool equaliserRefresh;
    uint8_t bands;
    bool cpuPreferences;
};

constexpr FollowUp kFollowUps[] = {
    {ID_SAVE_ALLSETTINGS,
     marker(PRESET_CLASS_CONFIGURATION) | marker(PRESET_CLASS_REPAIR) | marker(PRESET_CLASS_PROCESSING) |
         marker(PRESET_CLASS_TRANSMITTER),
     true, BANDS_ALL, true},
    {ID_SAVE_AUDIOFM,
     marker(PRESET_CLASS_REPAIR) | marker(PRESET_CLASS_PROCESSING) | marker(PRESET_CLASS_TRANSMITTER), true,
     BANDS_ALL, false},
    {ID_SAVE_AUDIO, marker(PRESET_CLASS_REPAIR) | marker(PRESET_CLASS_PROCESSING), true, BANDS_ALL, false},
    {ID_SAVE_TOTALINI, marker(PRESET_CLASS_REPAIR) | marker(PRESET_CLASS_PROCESSING), true, BANDS_ALL, false},
    {ID_SAVE_PROCESSING, marker(PRESET_CLASS_PROCESSING), true, BANDS_ALL, false},
    {ID_SUBLEVEL_TOP2, marker(PRESET_CLASS_PROCESSING), true, BANDS_ALL, false},
    {ID_SAVE_REPAIR, marker(PRESET_CLASS_REPAIR), false, 0, false},
    {ID_SAVE_REPAIR_NOPNR, marker(PRESET_CLASS_REPAIR), false, 0, false},
    {ID_SUBLEVEL_TOP1, marker(PRESET_CLASS_REPAIR), false, 0, false},
    {ID_SUBLEVEL_AGC, 0, true, 0, false},
    {ID_SUBLEVEL_MULTIBAND, 0, false, BANDS_MB, false},
    {ID_SUBLEVEL_NATURALYDYNAMICS3, 0, false, BANDS_ND, false},
    {ID_SUBLEVEL_NCME, 0, false, BANDS_NCME, false},
    {ID_SUBLEVEL_NCME_BASS, 0, false, BANDS_BASSEQ, false},
};

// With ID_SAVE_SELECTED_SUBLEVELS: each step follows the selection of a page.
struct SelectedStep {
    int pageId;
    uint8_t markers;
    bool equaliserRefresh;
    uint8_t bands;
    bool cpuPreferences;
};

constexpr SelectedStep kSelectedSteps[] = {
    {ID_SUBLEVEL_GLOBAL, marker(PRESET_CLASS_CONFIGURATION), false, 0, false},
    {ID_SUBLEVEL_TOP1, marker(PRESET_CLASS_REPAIR), false, 0, false},
    {ID_SUBLEVEL_TOP2, marker(PRESET_CLASS_PROCESSING), false, 0, false},
    {ID_SUBLEVEL_SIGNAL, marker(PRESET_CLASS_TRANSMITTER), false, 0, false},
    {ID_SUBLEVEL_AGC, 0, true, 0, false},
    {ID_SUBLEVEL_MULTIBAND, 0, false, BANDS_MB, false},
    {ID_SUBLEVEL_NATURALYDYNAMICS3, 0, false, BANDS_ND, false},
    {ID_SUBLEVEL_NCME, 0, false, BANDS_NCME, false},
    {ID_SUBLEVEL_NCME_BASS, 0, false, BANDS_BASSEQ, false},
    {ID_SUBLEVEL_GLOBAL_CPU, 0, false, 0, true},
};

// The order in which markers are cleared.
constexpr int kMarkerOrder[] = {
    PRESET_CLASS_CONFIGURATION,
    PRESET_CLASS_REPAIR,
    PRESET_CLASS_PROCESSING,
    PRESET_CLASS_TRANSMITTER,
};

FollowUp followUpOf(Model* model, int saveKind, int saveSlot)
{
    FollowUp result{saveKind, 0, false, 0, false};
    if (saveKind == ID_SAVE_SELECTED_SUBLEVELS) {
        if (saveSlot < 0 || model == nullptr) return result;  // no follow-up step at all
        for (const SelectedStep& step : kSelectedSteps) {
            // A page without a number is never taken as selected.
            if (step.pageId < 0 || !model->isSublevelSelected(step.pageId, saveSlot, 0)) continue;
            result.markers |= step.markers;
            result.equaliserRefresh = result.equaliserRefresh || step.equaliserRefresh;
            result.bands |= step.bands;
            result.cpuPreferences = result.cpuPreferences || step.cpuPreferences;
        }
        return result;
    }
    if (saveKind < 0) return result;
    for (const FollowUp& entry : kFollowUps) {
        if (entry.saveKind == saveKind) return entry;
    }
    return result;
}

int pageLevel(ModelServices& services, const Parameter* page)
{
    return page != nullptr ? services.sublevelLevel(*page) : 0;
}

}  // namespace

int presetTypeToSaveKind(int type)
{
    if (type >= 0 && type < static_cast<int>(std::size(kPresetTypeKinds))) return kPresetTypeKinds[type];
    if (type >= 10001) return type;
    return -1;
}

int presetClassSaveKind(int presetClass)
{
    if (presetClass < 0 || presetClass >= static_cast<int>(std::size(kPresetClassKinds))) return -1;
    return kPresetClassKinds[presetClass];
}

void ParSet::saveKindRange(int saveKind, int* first, int* last) const
{
    if (saveKind < 0) return;  // no kind: the caller's empty range stays
    if (saveKind == ID_SAVE_TOTALINI) {
        *first = 0;
        *last = savedParameterCount;
        return;
    }
    for (const MarkedRange& range : kMarkedRanges) {
        if (range.saveKind == saveKind) {
            *first = indexOfId(range.firstId);
            *last = indexOfId(range.lastId);
            if (*first < 0 || *last < 0) *first = *last = 0;  // markers missing: nothing
            return;
        }
    }
    // A page: the entries after it up to the next page of the same or a
    // higher rank (lower or equal level).
    const Parameter* page = parameterById(saveKind);
    // A page the tree does not have covers nothing.
    if (page == nullptr) return;
    const int pageIndex = idToIndex[saveKind];
    *first = pageIndex + 1;
    const int size = static_cast<int>(creationOrder.size());
    if (*first >= size) return;
    ModelServices& services = this->services();
    const int level = pageLevel(services, page);
    for (int i = *first; i < size; ++i) {
        const Parameter* entry = creationOrder[static_cast<size_t>(i)];
        if (entry->kind == TYPE_SUBLEVEL && pageLevel(services, entry) <= level) {
            *last = i;
            return;
        }
    }
    *last = size - 1;  // the last entry of the list is not part of it
}

void ParSet::resetSaveKind(int saveKind, ValueCopy copy, bool refreshFirst, bool updateAfter, int saveSlot)
{
    const FollowUp followUp = followUpOf(model, saveKind, saveSlot);
    ModelServices& services = this->services();

    if (refreshFirst) services.setParametersFromSettings(*this);

    if (model != nullptr) {
        for (int presetClass : kMarkerOrder) {
            if ((followUp.markers & marker(presetClass)) != 0)
                services.clearActivePreset(*model, presetClass);
        }
    }

    int first = 0;
    int last = 0;
    saveKindRange(saveKind, &first, &last);
    const bool selectedOnly = saveKind == ID_SAVE_SELECTED_SUBLEVELS && saveSlot >= 0;
    bool skipping = false;
    const int end = std::min(last, static_cast<int>(creationOrder.size()));
    for (int i = std::max(first, 0); i < end; ++i) {
        Parameter* entry = creationOrder[static_cast<size_t>(i)];
        if (selectedOnly && entry->kind == TYPE_SUBLEVEL) {
            skipping = model != nullptr &&
                       services.isSublevelUnselectedAlt(*model, saveSlot, entry->id, 0, true);
            continue;
        }
        if (skipping) continue;
        if (!entry->resetsWithSaveKind()) continue;
        // The tests run in priority order; the first and the last give the same reset.
        if (entry->loadsFromSettingsInView(true, saveSlot)) {  // NOLINT(bugprone-branch-clone)
            entry->resetTo(-1, copy, false);
        } else if (entry->loadsFromSettings(true)) {
            continue;
        } else if (copy == ValueCopy::Reference || copy == ValueCopy::ReferenceIfDifferent) {
            entry->resetTo(-1, ValueCopy::DefaultOnly, false);
        } else {
            entry->resetTo(-1, copy, false);
        }
    }
    agcTargetPending = 1;

    if (followUp.equaliserRefresh) equaliserRefresh = 1;
    if ((followUp.bands & BANDS_MB) != 0) {
        services.setDefaultBandFrequencies(*this, 0, true);
        services.setDefaultBandFrequencies(*this, 2, true);
    }
    if ((followUp.bands & BANDS_ND) != 0) services.setDefaultBandFrequencies(*this, 3, true);
    if ((followUp.bands & BANDS_NCME) != 0) services.setDefaultBandFrequencies(*this, 4, true);
    if ((followUp.bands & BANDS_BASSEQ) != 0) services.setDefaultBandFrequencies(*this, 5, true);
    if (followUp.cpuPreferences) services.applyCpuPreferences(*this);

    if (updateAfter) {
        services.updateVisibility(*this);
        services.storeParametersInSettings(*this);
    }
}

}  // namespace velorin
