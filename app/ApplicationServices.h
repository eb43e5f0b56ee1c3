// The application's side of the model's services: the processor (status,
// bypass, deprecated-settings switch, higher-level-action lock, start-up
// counter, teardown), the CPU preferences and the band defaults of the
// parameter tree, the dialogs, page levels and warnings of the page classes.
// createApplication hands one to the model. The walkers keep the fallbacks
// of ModelServices until they exist.
#pragma once

#include "model/ModelServices.h"

namespace velorin {

class ApplicationServices final : public ModelServices {
public:
    void showDialog(ParSet& parSet, int dialogId, int view, bool shown) override;
    int sublevelLevel(const Parameter& page) override;
    bool holdWarningBack(Parameter& warning, int view, int32_t id, bool condition) override;
    void setWarningText(Parameter& warning, const char* text) override;
    int32_t dontShowWarningValue(Model& model, int32_t warningId) override;
    void setDefaultBandFrequencies(ParSet& parSet, int module, bool reset) override;
    void applyCpuPreferences(ParSet& parSet) override;

    bool readProcessorStatus(const Processor& processor, ProcessorStatus& status) override;
    bool keepDeprecatedSettings(const Processor& processor) override;
    bool processorBypassed(const Processor& processor) override;
    bool lockHigherLevelAction(Processor& processor) override;
    void unlockHigherLevelAction(Processor& processor) override;
    // The limit from the last sample rate (startupFrameLimit), the count to 0.
    void restartStartupCounter(Processor& processor) override;
    // destroyApplicationProcessor.
    void destroyProcessor(Processor* processor) override;
};

}  // namespace velorin
