// The application's side of the model's services: the processor (status,
// bypass, deprecated-settings switch, higher-level-action lock, start-up
// counter, teardown), the CPU preferences and the band defaults of the
// parameter tree. createApplication hands one to the model. Walkers, dialogs,
// page levels and warnings keep the fallbacks of ModelServices until their
// parts exist.
#pragma once

#include "model/ModelServices.h"

namespace velorin {

class ApplicationServices final : public ModelServices {
public:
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
