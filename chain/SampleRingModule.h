// Delay ring of the fake-stereo step: a ring of 16,384 floats with its write
// position, a block buffer and the last advance seen. The chain builds one
// on the sample ring block of the settings.
#pragma once

#include <cstdint>

#include "dsp/DspModule.h"

namespace velorin {

struct SampleRingSettings;

class SampleRingModule : public DspModule {
public:
    static constexpr int32_t kRingFloats = 16384;
    static constexpr int32_t kBlockFloats = 4224;

    // Stores the settings pointer; the owner calls reset() next.
    explicit SampleRingModule(SampleRingSettings* settings);
    ~SampleRingModule() override;

    // Base reset, empty ring at position 0, cleared block, markers -1.
    void reset() override;

    alignas(64) float ring[kRingFloats];
    int32_t writePosition = 0;
    alignas(64) float block[kBlockFloats];
    // The last advance seen (-1: none yet, so the first block counts as a
    // change) and a second marker.
    int32_t lastAdvance = -1;
    int32_t marker = -1;
    SampleRingSettings* settings = nullptr;
};

}  // namespace velorin
