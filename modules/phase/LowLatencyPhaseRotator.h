// The phase rotation as a short time-domain filter: the chain's phase
// rotator's impulse response, kept from a look-ahead before its centre to a
// look-back after it, filters every channel sample by sample (a latency of
// the look-ahead instead of a block), and a per-bin gain in the block's own
// transform corrects the magnitude error the truncation leaves.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/PhaseRotator.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

struct ScratchPool;

class LowLatencyPhaseRotator : public DspModule {
public:
    static constexpr int32_t kTaps = 4096;
    static constexpr int32_t kRing = 4096;
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kMaxOrder = 12;

    // The filter: taps from the response, per channel the input kept for
    // the next block's overlap and a ring of filter inputs (each sample
    // stored twice, kRing apart, so that a window of it is contiguous) with
    // its position, and their copies over a block's tentative tail.
    struct FilterStage {
        int32_t lookAhead = 20;
        int32_t lookBack = 112;
        int32_t lastTap = 132;
        alignas(64) float taps[kTaps] = {};
        alignas(64) float input[2][kRing] = {};
        alignas(64) float ring[2][2 * kRing] = {};
        alignas(64) float savedRing[2][2 * kRing] = {};
        int32_t position[2] = {0, 0};
        int32_t savedPosition[2] = {0, 0};

        void reset();
        // One sample u into channel c's ring; returns the filter's output.
        float step(int32_t c, float u);
    };

    explicit LowLatencyPhaseRotator(const LowLatencyPhaseRotatorSettings* settings);
    ~LowLatencyPhaseRotator() override = default;

    // Cached inputs cleared: the next block rebuilds.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // Filters the first N samples of the context's channels (stride 4,224)
    // in place with the response of the rotator it follows, whose settings
    // it follows too (none: the block passes); the traversal picks the
    // channel order. A rebuild borrows scratch buffers of the pool (none
    // free: the old filter stays for this block).
    void process(const BlockContext& context) noexcept;

    // The phase rotator whose response the filter keeps.
    void follow(PhaseRotator* rotator) { followed = rotator; }

private:
    friend struct ModuleStateAccess<LowLatencyPhaseRotator>;

    const LowLatencyPhaseRotatorSettings* settings = nullptr;
    PhaseRotator* followed = nullptr;
    FilterStage stage;

    // Inputs of the last rebuild.
    float cachedStartFrequency = 0.0f;
    float cachedStartSpeed = 0.0f;
    float cachedSmoothness = 0.0f;
    int32_t cachedBinLimit = -1;
    float cachedRotations = 0.0f;
    int32_t cachedSize = -1;
    int32_t cachedLookAhead = -1;
    int32_t cachedLookBack = -1;
    float cachedRate = -1.0f;

    alignas(64) float correction[kTaps / 2 + 1] = {};

    bool rebuild(const FftWorkMemory& work, ScratchPool* pool, PhaseRotator& rotator, int32_t blockOrder,
                 int32_t lookAhead, int32_t lookBack);
};

}  // namespace velorin
