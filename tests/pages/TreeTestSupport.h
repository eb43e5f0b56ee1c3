// A whole parameter tree built by initParSet in a model of its own, with the
// edition and standalone conditions a test chooses; the settings record and
// the configuration values are the program's defaults.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PagesTestSupport.h"
#include "chain/ProcessorSettings.h"
#include "core/CpuFeatures.h"
#include "core/EditionMarkers.h"
#include "model/Model.h"
#include "model/ModelServices.h"
#include "model/ParSet.h"
#include "pages/PageBuilders.h"
#include "pages/PageSources.h"
#include "params/PDialog.h"
#include "params/PHeading.h"

namespace velorin {

// What the tests need of the model's services: page levels and dialogs.
class TreeServices : public ModelServices {
public:
    int sublevelLevel(const Parameter& page) override { return sublevelLevelOf(page); }
    void showDialog(ParSet& parSet, int dialogId, int view, bool shown) override
    {
        if (auto* dialog = dynamic_cast<PDialog*>(parSet.parameterById(dialogId)))
            dialog->setShown(view, shown);
    }
};

struct TreeOptions {
    bool standalone = true;
    bool vop = false;
    bool wix = false;
    bool oem = false;  // an OEM edition: no standard edition
    bool fm = true;
    // The folder whose language files the language list adds (none: only
    // the built-in languages).
    const char* languageFolder = nullptr;
    // Changes the settings record before the tree is built (start states).
    void (*prepare)(ProcessorSettings& settings) = nullptr;
};

class BuiltTree {
public:
    // prepare: changes to the default settings before the tree is built.
    explicit BuiltTree(const TreeOptions& options = {},
                       const std::function<void(ProcessorSettings&)>& prepare = {})
    {
        ensurePageStatics();
        if (processorCount <= 0) fillCpuChoices(4);
        const bool savedWix = wixEdition, savedVop = vopEdition, savedStandard = standardEdition;
        wixEdition = options.wix;
        vopEdition = options.vop;
        standardEdition = !options.wix && !options.vop && !options.oem;
        settings = ProcessorSettings::create();
        settings->setDefaults();
        if (prepare) prepare(*settings);
        if (options.prepare != nullptr) options.prepare(*settings);
        model.setServices(std::make_unique<TreeServices>());
        model.standalone = options.standalone ? 1 : 0;
        fmMode = options.fm ? 1 : 0;
        sources.model = &model;
        sources.settings = settings;
        sources.configuration = &configuration;
        sources.processor.fmMode = &fmMode;
        sources.processor.bypass = &bypass;
        sources.processor.webPort = &webPort;
        sources.processor.scheduleActive = &scheduleActive;
        sources.processor.placement = placement;
        sources.processor.laneCount = &laneCount;
        sources.processor.allStereo = &allStereo;
        sources.processor.amAsymmetryStrength = &amAsymmetryStrength;
        sources.processor.amAsymmetryHeadroom = &amAsymmetryHeadroom;
        sources.processor.nonFmDrive = &nonFmDrive;
        sources.versionText = "1.0";
        sources.languageFolder = options.languageFolder;
        parSet = new ParSet(&model);
        model.attachParSet(parSet);
        initParSet(*parSet, sources);
        applyListManagerCounts(parSet->creationOrder);
        wixEdition = savedWix;
        vopEdition = savedVop;
        standardEdition = savedStandard;
    }
    ~BuiltTree()
    {
        model.stop();
        ProcessorSettings::destroy(settings);
    }
    BuiltTree(const BuiltTree&) = delete;
    BuiltTree& operator=(const BuiltTree&) = delete;

    // Creation index of an id (-1 when it is not in the tree).
    int indexOf(int32_t id) const { return parSet->indexOfId(id); }
    Parameter* byId(int32_t id) const { return parSet->parameterById(id); }
    int size() const { return static_cast<int>(parSet->creationOrder.size()); }

    Model model;
    ParSet* parSet = nullptr;
    ProcessorSettings* settings = nullptr;
    ConfigurationSettings configuration;
    PageSources sources;
    uint8_t fmMode = 1;
    uint8_t bypass = 0;
    int32_t webPort = 8080;
    int32_t scheduleActive = -1;
    uint8_t allStereo = 1;             // the processor's master stereo switch starts on
    float amAsymmetryStrength = 1.0f;  // the processor's AM asymmetry values start at unity
    float amAsymmetryHeadroom = 1.0f;
    float nonFmDrive = 1.0f;  // the HD output's clipper drive factor, as the processor starts it
    int32_t laneCount = 1;
    AffinitySetting placement[kPlacementEntries];
};

}  // namespace velorin
