// A processor that hands every sample back unchanged, with no delay: the
// console driver's stand-in while the instance has no processor, and a
// reference for the driver's own tests.
#pragma once

#include "app/SampleProcessor.h"

namespace velorin {

class PassThroughProcessor : public SampleProcessor {
public:
    float processSampleForcing(float sample, bool, int32_t, float) override { return sample; }
    void updateProcessingState(float) override {}
    int32_t totalLatency() const override { return 0; }
    float inputChannelGain(int32_t) const override { return 1.0f; }
    void setRunMode(int32_t mode) override { runMode = mode; }
    void setRunModeGain(float gain) override { runModeGain = gain; }
    float& progressAccumulator() override { return accumulator; }
    float progressIncrement() const override { return 1.0f; }
    ConsoleLevels& consoleLevels() override { return levels; }

    int32_t runMode = 3;
    float runModeGain = 1.0f;
    float accumulator = 0.0f;
    ConsoleLevels levels;
};

}  // namespace velorin
