// The application's side of the model's services: the processor (status,
// bypass, deprecated-settings switch, higher-level-action lock, start-up
// counter, teardown), the CPU preferences and the band defaults of the
// parameter tree, the dialogs, page levels and warnings of the page classes.
// createApplication hands one to the model, and prepares the four walkers
// for the tree once it is built.
#pragma once

#include <memory>

#include "model/ModelServices.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

class ApplicationServices final : public ModelServices {
public:
    // Resolves the walkers' steps for the built tree; throws naming a
    // parameter that has no row.
    void prepareWalkers(ParSet& parSet);

    // The walkers; nothing before prepareWalkers. The store walk ends with
    // the processor's closing steps (AGC target, schedule, staged values).
    void updateGreying(ParSet& parSet, bool force) override;
    void updateVisibility(ParSet& parSet) override;
    void storeParametersInSettings(ParSet& parSet) override;
    void setParametersFromSettings(ParSet& parSet) override;

    void showDialog(ParSet& parSet, int dialogId, int view, bool shown) override;
    int sublevelLevel(const Parameter& page) override;
    bool holdWarningBack(Parameter& warning, int view, int32_t id, bool condition) override;
    void setWarningText(Parameter& warning, const char* text) override;
    int32_t dontShowWarningValue(Model& model, int32_t warningId) override;
    void setDefaultBandFrequencies(ParSet& parSet, int module, bool reset) override;
    void applyCpuPreferences(ParSet& parSet) override;
    void convertLegacyCpuPreset(ParSet& parSet) override;

    bool readProcessorStatus(const Processor& processor, ProcessorStatus& status) override;
    bool keepDeprecatedSettings(const Processor& processor) override;
    bool processorBypassed(const Processor& processor) override;
    bool lockHigherLevelAction(Processor& processor) override;
    void unlockHigherLevelAction(Processor& processor) override;
    // The limit from the last sample rate (startupFrameLimit), the count to 0.
    void restartStartupCounter(Processor& processor) override;
    // destroyApplicationProcessor.
    void destroyProcessor(Processor* processor) override;
    // stopApplicationProcessorThreads.
    void stopProcessorThreads(Processor* processor) override;

private:
    ParameterWalkers* walkersOf(ParSet& parSet) const;

    std::unique_ptr<ParameterWalkers> walkers_;
};

}  // namespace velorin
