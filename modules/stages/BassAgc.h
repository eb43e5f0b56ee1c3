// The bass AGC of stage AG2: the bass below 150 to 250 Hz is cut out of the
// block with an FFT low-pass, levelled by one StftLimiter against the AGC
// target, and added back. The chain copies the AGC's values for the block
// into the module before it runs.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftProcessor.h"
#include "modules/bass/BassSettings.h"
#include "modules/spectral/StftLimiter.h"

namespace velorin {

// The AGC's values for the block, copied in by the chain before each call.
struct BassAgcValues {
    float target = 32768.0f;
    float channelLink = 1.0f;
    float ratio = 1000.0f;  // 1 and above: the chain reads it through its row
    uint8_t reciprocalKnee = 0;
};

class BassAgc : public DspModule {
public:
    explicit BassAgc(const BassAgcSettings* settings);
    ~BassAgc() override;
    // Allocates the bass filter and the limiter; false without settings or
    // when one could not be had.
    bool prepare(const BlockSpec& spec);
    // The per-block values back to their defaults; the filter and the
    // limiter keep their state.
    void reset() override;

    // The context's block of interleaved pairs (2^order of them) with its
    // bass levelled, in place. The work record must have a work block.
    // Without a scratch buffer the block passes.
    void process(const BlockContext& context) noexcept;

    // The values of the next calls (reset: the defaults; without an AGC
    // engine record the chain keeps the target and ratio as they were).
    const BassAgcValues& values() const { return values_; }
    void setValues(const BassAgcValues& values) { values_ = values; }

private:
    friend struct ModuleStateAccess<BassAgc>;

    BassAgcValues values_;
    AlignedPtr<StftLimiter> limiter;
    AlignedPtr<FftProcessor> bassFilter;
    const BassAgcSettings* settings = nullptr;
};

}  // namespace velorin
