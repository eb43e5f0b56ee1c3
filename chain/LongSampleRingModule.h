// Long delay ring of the 412-2 stage: 1,048,576 floats with their write
// position, a two-channel block buffer and the last advance seen. The chain
// builds one on the long sample ring block of the settings.
#pragma once

#include <cstdint>

#include "dsp/DspModule.h"

namespace velorin {

struct LongSampleRingSettings;

class LongSampleRingModule : public DspModule {
public:
    static constexpr int32_t kRingFloats = 1048576;
    static constexpr int32_t kBlockFloats = 2 * 4224;

    // Stores the settings pointer; the owner calls reset() next.
    explicit LongSampleRingModule(LongSampleRingSettings* settings);
    ~LongSampleRingModule() override;

    // Base reset, empty ring at position 0, cleared block, markers -1.
    void reset() override;

    alignas(64) float ring[kRingFloats];
    int32_t writePosition = 0;
    alignas(64) float block[kBlockFloats];
    int32_t lastAdvance = -1;
    int32_t marker = -1;
    LongSampleRingSettings* settings = nullptr;
};

}  // namespace velorin
