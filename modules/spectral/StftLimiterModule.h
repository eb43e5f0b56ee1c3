// The RMS-style AGC of the single-band compressor page: one StftLimiter on
// the block at stage SB1, its ceiling, speeds and peak factor from the
// module's settings block, in percent scale without a soft knee.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

class StftLimiterModule : public DspModule {
public:
    explicit StftLimiterModule(const StftLimiterModuleSettings* settings);
    ~StftLimiterModule() override;
    // Builds the limiter, reset; false when its storage can't be had (the
    // allocator has said so) and the module has none.
    bool prepare(const BlockSpec& spec);
    // The limiter's defaults with the module's own: no level normaliser,
    // channel link 1.0, no soft knee, percent scale.
    void reset() override;

    // One block of interleaved pairs (the context's length of them),
    // limited in place.
    void process(const BlockContext& context) noexcept;

private:
    friend struct ModuleStateAccess<StftLimiterModule>;

    AlignedPtr<StftLimiter> limiter;
    const StftLimiterModuleSettings* settings = nullptr;
};

}  // namespace velorin
