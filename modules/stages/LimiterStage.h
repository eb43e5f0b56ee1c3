// The limiter stage of stage ES (without FM pre-emphasis): the block's lows
// (full gain up to 4,000 Hz, nothing from 8,000 Hz) are taken out with an
// FFT low-pass over the interleaved block, the rest is limited by the
// stage's StftLimiter at the de-esser level, and the lows go back. The chain
// runs the two halves around its own buffer exchange.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftProcessor.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

class LimiterStage : public DspModule {
public:
    explicit LimiterStage(const LimiterStageSettings* settings);
    ~LimiterStage() override;

    // Sizes and allocates (what is missing): false when a part could not be
    // had.
    bool prepare(const BlockSpec& spec);
    bool ready() const { return limiter && bandFilter && settings; }
    // The highs' limiter, whose level ratio the de-esser meter shows.
    StftLimiter* highsLimiter() const { return limiter.get(); }

    // The stage's two halves over the context's block of interleaved pairs:
    // with an output the low part of the block goes there (the block is
    // unchanged); without one the block (the rest) is limited in place at
    // level / (1 + reduction).
    void process(const BlockContext& context) noexcept;

    // The chain's per-block gain value v.
    void setReduction(float value) { reduction = value; }

private:
    friend struct ModuleStateAccess<LimiterStage>;

    void splitLows(const FftWorkMemory& work, const AnalysisTableSpec& block, const float* pairs,
                   float* lows);
    void limitRest(const FftWorkMemory& work, const AnalysisTableSpec& block, float* rest);

    float reduction = 0.0f;
    AlignedPtr<StftLimiter> limiter;
    AlignedPtr<FftProcessor> bandFilter;
    const LimiterStageSettings* settings = nullptr;
};

}  // namespace velorin
