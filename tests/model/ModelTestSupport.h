// Small parameter trees for the model tests: markers, pages with levels and
// value settings registered in a ParSet in creation order, in a model whose
// services the test sets operation by operation.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/Model.h"
#include "model/ModelServices.h"
#include "model/ParSet.h"
#include "model/ParameterIds.h"
#include "params/BandParameters.h"
#include "params/PEnum.h"
#include "params/PFloat.h"
#include "params/ValueParameter.h"
#include "support/TestSupport.h"

namespace velorin {

namespace modeltest {

constexpr uint64_t kViewMask = 0x0000000800000008ull;  // category 3, shown and editable

inline std::map<const Parameter*, int>& pageLevels()
{
    static std::map<const Parameter*, int> levels;
    return levels;
}

inline int testPageLevel(const Parameter* page)
{
    auto it = pageLevels().find(page);
    return it != pageLevels().end() ? it->second : 0;
}

// The model's services of a test: an operation runs the test's function when
// one is set, else the fallback of ModelServices. Page levels come from the
// test trees, band defaults from the parameter classes.
class TestServices : public ModelServices {
public:
    ~TestServices() override { pageLevels().clear(); }

    std::function<void(ParSet&, bool force)> onUpdateGreying;
    std::function<void(ParSet&)> onUpdateVisibility;
    std::function<void(ParSet&)> onStoreParametersInSettings;
    std::function<void(ParSet&)> onSetParametersFromSettings;
    std::function<void(ParSet&)> onApplyCpuPreferences;
    std::function<void(ParSet&, int dialogId, int view, bool shown)> onShowDialog;
    std::function<bool(Model&, int sectionId, int saveSlot, int mode)> onIsSublevelUnselected;
    std::function<bool(Model&, int saveSlot, int sectionId, int mode, bool alternative)>
        onIsSublevelUnselectedAlt;
    std::function<void(Model&, int presetClass)> onClearActivePreset;
    std::function<bool(const Processor&, ProcessorStatus&)> onReadProcessorStatus;
    std::function<bool(const Processor&)> onKeepDeprecatedSettings;
    std::function<bool(Processor&)> onLockHigherLevelAction;
    std::function<void(Processor&)> onUnlockHigherLevelAction;
    std::function<void(Processor&)> onRestartStartupCounter;
    std::function<void(Processor*)> onDestroyProcessor;

    void updateGreying(ParSet& p, bool force) override
    {
        if (onUpdateGreying) onUpdateGreying(p, force);
    }
    void updateVisibility(ParSet& p) override
    {
        if (onUpdateVisibility) onUpdateVisibility(p);
    }
    void storeParametersInSettings(ParSet& p) override
    {
        if (onStoreParametersInSettings) onStoreParametersInSettings(p);
    }
    void setParametersFromSettings(ParSet& p) override
    {
        if (onSetParametersFromSettings) onSetParametersFromSettings(p);
    }
    void applyCpuPreferences(ParSet& p) override
    {
        if (onApplyCpuPreferences) onApplyCpuPreferences(p);
    }
    void showDialog(ParSet& p, int dialogId, int view, bool shown) override
    {
        if (onShowDialog) onShowDialog(p, dialogId, view, shown);
    }
    int sublevelLevel(const Parameter& page) override { return testPageLevel(&page); }
    void setDefaultBandFrequencies(ParSet& p, int module, bool reset) override
    {
        velorin::setDefaultBandFrequencies(p, module, reset);
    }
    bool isSublevelUnselected(Model& m, int sectionId, int saveSlot, int mode) override
    {
        return onIsSublevelUnselected ? onIsSublevelUnselected(m, sectionId, saveSlot, mode)
                                      : ModelServices::isSublevelUnselected(m, sectionId, saveSlot, mode);
    }
    bool isSublevelUnselectedAlt(Model& m, int saveSlot, int sectionId, int mode, bool alternative) override
    {
        return onIsSublevelUnselectedAlt
                   ? onIsSublevelUnselectedAlt(m, saveSlot, sectionId, mode, alternative)
                   : ModelServices::isSublevelUnselectedAlt(m, saveSlot, sectionId, mode, alternative);
    }
    void clearActivePreset(Model& m, int presetClass) override
    {
        if (onClearActivePreset)
            onClearActivePreset(m, presetClass);
        else
            ModelServices::clearActivePreset(m, presetClass);
    }
    bool readProcessorStatus(const Processor& p, ProcessorStatus& status) override
    {
        return onReadProcessorStatus ? onReadProcessorStatus(p, status)
                                     : ModelServices::readProcessorStatus(p, status);
    }
    bool keepDeprecatedSettings(const Processor& p) override
    {
        return onKeepDeprecatedSettings ? onKeepDeprecatedSettings(p)
                                        : ModelServices::keepDeprecatedSettings(p);
    }
    bool lockHigherLevelAction(Processor& p) override
    {
        return onLockHigherLevelAction ? onLockHigherLevelAction(p) : ModelServices::lockHigherLevelAction(p);
    }
    void unlockHigherLevelAction(Processor& p) override
    {
        if (onUnlockHigherLevelAction) onUnlockHigherLevelAction(p);
    }
    void restartStartupCounter(Processor& p) override
    {
        if (onRestartStartupCounter) onRestartStartupCounter(p);
    }
    void destroyProcessor(Processor* p) override
    {
        if (onDestroyProcessor) onDestroyProcessor(p);
    }
};

// Gives the model a TestServices and returns it (the model owns it).
inline TestServices& attachTestServices(Model& model)
{
    auto services = std::make_unique<TestServices>();
    TestServices& attached = *services;
    model.setServices(std::move(services));
    return attached;
}

inline LabelRecord makeLabel(const char* name, const char* alternative = nullptr)
{
    LabelRecord record;
    makeLabelRecord(record, name, alternative);
    return record;
}

// Builds a tree in creation order; every parameter is completed, registered
// with the running counter and owned by the ParSet.
class TreeBuilder {
public:
    explicit TreeBuilder(ParSet& parSet) : parSet_(parSet) {}

    Parameter* marker(int id) { return add(new Parameter(&parSet_, kViewMask, id, TYPE_BEGIN, "marker")); }

    Parameter* page(int id, int level)
    {
        Parameter* p = add(new Parameter(&parSet_, kViewMask, id, TYPE_SUBLEVEL, "page"));
        pageLevels()[p] = level;
        return p;
    }

    PFloatBase* floatValue(int id, const char* key, float initial, const char* section = "Test",
                           int kind = TYPE_FLOAT)
    {
        LabelRecord s = makeLabel(section);
        LabelRecord k = makeLabel(key);
        auto* p = new PFloatBase(&parSet_, kViewMask, id, kind, key, "k", &s, &k);
        p->setAllValues(initial);
        return add(p);
    }

    // A slider setting (the class the page builders use for frequencies).
    PFloat* slider(int id, const char* key, float initial, const char* section = "Test")
    {
        LabelRecord s = makeLabel(section);
        LabelRecord k = makeLabel(key);
        return add(new PFloat(&parSet_, kViewMask, id, TYPE_FLOAT, 1, 0.0f, 24000.0f, 1.0f, initial, 1.0f,
                              1.0f, "k", &s, &k, key, "%.1f", false, false));
    }

    // An enumeration over list.
    PEnum* choice(int id, const char* key, const OptionList* list, int32_t initial,
                  bool acceptsUnknown = false, const char* section = "Test")
    {
        LabelRecord s = makeLabel(section);
        LabelRecord k = makeLabel(key);
        return add(
            new PEnum(&parSet_, kViewMask, id, list, acceptsUnknown, 1.0f, initial, "k", &s, &k, key, 0));
    }

    // A plain family value of the given class and kind, all copies at initial.
    template <class P, class V>
    P* familyValue(int id, int kind, const char* key, V initial, const char* section)
    {
        LabelRecord s = makeLabel(section);
        LabelRecord k = makeLabel(key);
        auto* p = new P(&parSet_, kViewMask, id, kind, key, "k", &s, &k);
        p->setAllValues(initial);
        return add(p);
    }

    PIntBase* intValue(int id, const char* key, int64_t initial, const char* section = "Test")
    {
        return familyValue<PIntBase>(id, TYPE_INT, key, initial, section);
    }

    PBoolBase* boolValue(int id, const char* key, bool initial, const char* section = "Test")
    {
        return familyValue<PBoolBase>(id, TYPE_BOOL, key, initial, section);
    }

    PEnumBase* enumValue(int id, const char* key, int32_t initial, const char* section = "Test")
    {
        return familyValue<PEnumBase>(id, TYPE_ENUM, key, initial, section);
    }

    template <class T>
    T* add(T* parameter)
    {
        parameter->finishConstruction();
        parSet_.registerParameter(parameter, counter_++);
        return parameter;
    }

    // Ends the build: view flags of every entry, saved-parameter count.
    void finish()
    {
        parSet_.refreshAllViewFlags();
        parSet_.savedParameterCount = counter_;
    }

    int count() const { return counter_; }

private:
    ParSet& parSet_;
    int counter_ = 0;
};

// A model with test services, a ParSet, a stand-in processor and its
// save-pending byte and settings path. The processor is never dereferenced by
// the model itself.
struct ModelFixture {
    ModelFixture() : services(attachTestServices(model))
    {
        parSet = new ParSet(&model);
        model.attachParSet(parSet);
    }
    ~ModelFixture()
    {
        if (ParSet* owned = model.parSet()) {
            model.attachParSet(nullptr);
            delete owned;
        }
    }
    void attachProcessor(const std::string& path)
    {
        settingsPath = path;
        model.attachProcessor(reinterpret_cast<Processor*>(&processorStandIn), &savePending,
                              settingsPath.c_str());
    }

    Model model;
    TestServices& services;
    ParSet* parSet;
    int processorStandIn = 0;
    uint8_t savePending = 0;
    std::string settingsPath;
};

// A fresh folder under the test run directory.
inline std::filesystem::path scratchFolder(const std::string& name)
{
    std::filesystem::path folder = std::filesystem::current_path() / ("model_" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace modeltest

}  // namespace velorin
