// What the console driver's sample loop needs of the processor: the
// per-sample entry (each call returns the output sample of the previous
// frame), the per-frame update with the latency it yields, the input channel
// gains, the run mode of the loudness passes, and the progress display's
// accumulator and console levels.
#pragma once

#include <cstdint>

#include "app/ProgressLine.h"

namespace velorin {

class SampleProcessor {
public:
    virtual ~SampleProcessor() = default;

    // Processes one sample of a channel; force runs the per-frame update
    // (channel 0 only). Returns the output sample.
    virtual float processSampleForcing(float sample, bool force, int32_t channel, float sampleRate) = 0;
    float processSample(float sample, int32_t channel, float sampleRate)
    {
        return processSampleForcing(sample, false, channel, sampleRate);
    }
    // Block form of the per-sample entry: frames two-channel frames,
    // interleaved, processed in place (each sample receives what
    // processSample would have returned for it); forceFirst forces the
    // per-frame update at the first frame. The same output as the calls
    // one sample at a time.
    virtual void processFrames(float* samples, int32_t frames, bool forceFirst, float sampleRate)
    {
        for (int32_t f = 0; f < frames; ++f) {
            samples[2 * f] = processSampleForcing(samples[2 * f], forceFirst && f == 0, 0, sampleRate);
            samples[2 * f + 1] = processSampleForcing(samples[2 * f + 1], false, 1, sampleRate);
        }
    }
    // The run feeds at most `frames` more frames (the last samples of its
    // only pass) and reads none of the output after them: the processor may
    // leave out the work whose output would come later.
    virtual void endAfterFrames(int64_t frames) { (void)frames; }
    // The run drops the next `frames` output frames (its processing delay)
    // and keeps the rest: the output limit may take them as silence.
    virtual void dropLeadingOutput(int64_t frames) { (void)frames; }
    // The run keeps the next `frames` output frames and none after them: the
    // output limit may take what it would put out after them as silence.
    virtual void keepOutputFrames(int64_t frames) { (void)frames; }
    // The per-frame update.
    virtual void updateProcessingState(float sampleRate) = 0;
    // Total latency in interleaved samples (both channels counted).
    virtual int32_t totalLatency() const = 0;
    // Gain of the source input of a channel (input level and balance).
    virtual float inputChannelGain(int32_t channel) const = 0;
    // Run mode: 3 normal processing, 1 and 2 in the loudness passes.
    virtual void setRunMode(int32_t mode) = 0;
    virtual void setRunModeGain(float gain) = 0;

    // Progress display: the accumulator, its increment, and the four console
    // levels of the meters (read fresh by consoleLevels, written back, with
    // the marks of the progress line, by storeConsoleLevels).
    virtual float& progressAccumulator() = 0;
    virtual float progressIncrement() const = 0;
    virtual ConsoleLevels& consoleLevels() = 0;
    virtual void storeConsoleLevels() {}
};

}  // namespace velorin
