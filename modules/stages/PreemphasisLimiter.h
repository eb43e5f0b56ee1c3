// The pre-emphasis limiter of stage ES (with FM pre-emphasis): two
// StftLimiters turn the same pre-emphasised block down, one measuring its
// normal (de-emphasised) form and one the block itself; where limiting the
// pre-emphasised form costs more gain, more of the normal form is used, value
// by value.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

class EmphasisFilter;

class PreemphasisLimiter : public DspModule {
public:
    static constexpr float kCeilingFloor = 1000.0f;

    explicit PreemphasisLimiter(const PreemphasisLimiterSettings* settings);
    ~PreemphasisLimiter() override;

    // Sizes and allocates (what is missing): false when a part could not be
    // had.
    bool prepare(const BlockSpec& spec);
    bool ready() const { return normalLimiter && preempLimiter && settings; }
    // The pre-emphasised path's limiter, whose level ratio the de-esser
    // meter shows.
    StftLimiter* emphasisLimiter() const { return preempLimiter.get(); }

    // The context's block of interleaved pairs in place; its scratch rows:
    // room for the de-emphasis filter's two-channel spectrum (null: the
    // block is its own normal form); the work record must have a work
    // block. Without three scratch buffers the block passes.
    void process(const BlockContext& context) noexcept;

    // The chain's values for the next calls: the limit level, the per-block
    // gain value v and the filter that turns the block into its normal form
    // (null: the block is its own normal form).
    void setBlockValues(float levelIn, float reductionIn, EmphasisFilter* deemphasisIn)
    {
        level = levelIn;
        reduction = reductionIn;
        deemphasis = deemphasisIn;
    }

    // The share h of the pre-emphasised form for a gain ratio e and knee d:
    // e below 1 - d, rising twice as fast above it, 1 from 1 - d/2 on.
    static float blend(float e, float d) { return e < 1.0f - d ? e : std::min(2.0f * e + d - 1.0f, 1.0f); }

    // The meter: the smallest blend factor so far.
    float minBlend() const { return minBlend_; }

private:
    friend struct ModuleStateAccess<PreemphasisLimiter>;

    float minBlend_ = 1.0f;
    float level = 0.0f;
    float reduction = 0.0f;
    EmphasisFilter* deemphasis = nullptr;
    AlignedPtr<StftLimiter> normalLimiter;
    AlignedPtr<StftLimiter> preempLimiter;
    const PreemphasisLimiterSettings* settings = nullptr;
};

}  // namespace velorin
