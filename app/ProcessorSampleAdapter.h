// The console driver's view of the Processor: the per-sample entry, the
// per-frame update and latency, the input channel gains of the run flags,
// the loudness run modes and the progress values.
#pragma once

#include "app/LevelMeters.h"
#include "app/Processor.h"
#include "app/SampleProcessor.h"
#include "engine/FrameWork.h"

namespace velorin {

class ProcessorSampleAdapter : public SampleProcessor {
public:
    explicit ProcessorSampleAdapter(Processor& processor) : processor_(processor) {}

    float processSampleForcing(float sample, bool force, int32_t channel, float sampleRate) override
    {
        processor_.processSampleForcing(sample, force, channel, sampleRate);
        return sample;
    }
    void processFrames(float* samples, int32_t frames, bool forceFirst, float sampleRate) override
    {
        processor_.processFrames(samples, frames, forceFirst, sampleRate);
    }
    void endAfterFrames(int64_t frames) override
    {
        if (processor_.framework != nullptr) processor_.framework->endAfterFrames(frames);
    }
    void dropLeadingOutput(int64_t frames) override
    {
        if (processor_.framework != nullptr) processor_.framework->dropLeadingOutput(frames);
    }
    void keepOutputFrames(int64_t frames) override
    {
        if (processor_.framework != nullptr) processor_.framework->keepOutputFrames(frames);
    }
    void updateProcessingState(float sampleRate) override { processor_.updateProcessingState(sampleRate); }
    int32_t totalLatency() const override { return processor_.latencyTotal; }
    float inputChannelGain(int32_t channel) const override { return processor_.flags.inputGain[channel & 1]; }
    void setRunMode(int32_t mode) override
    {
        processor_.sw.runMode = mode;
        processor_.updateRequest = 1;
    }
    void setRunModeGain(float gain) override
    {
        processor_.sw.runModeGain = gain;
        processor_.updateRequest = 1;
    }
    float& progressAccumulator() override { return processor_.progressAccumulator; }
    float progressIncrement() const override { return processor_.progressIncrement; }
    ConsoleLevels& consoleLevels() override
    {
        if (processor_.levelMeters != nullptr) {
            for (int i = 0; i < 4; ++i) levels_.values[i] = processor_.levelMeters->consoleLevels[i];
        }
        return levels_;
    }
    void storeConsoleLevels() override
    {
        if (processor_.levelMeters != nullptr) {
            for (int i = 0; i < 4; ++i) processor_.levelMeters->consoleLevels[i] = levels_.values[i];
        }
    }

private:
    Processor& processor_;
    ConsoleLevels levels_;
};

}  // namespace velorin
