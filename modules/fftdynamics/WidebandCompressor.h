// The old single-band (wideband) compressor of stage SB1: one gain shared by
// both channels, pulled down sample by sample whenever the detected level
// times the gain exceeds the threshold and otherwise recovering towards the
// maximum volume. The level is detected on the estimate of the overlap-added
// output, so the framework's overlapping blocks meet the same signal once.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/OverlapEstimate.h"
#include "modules/fftdynamics/WidebandCompressorSettings.h"

namespace velorin {

class WidebandCompressor : public DspModule {
public:
    static constexpr int32_t kTailPairs = 4096;

    explicit WidebandCompressor(const WidebandCompressorSettings* settings);
    ~WidebandCompressor() override;
    // Gain 1.0 and ramp 0 for the next block; the tail stays.
    void reset() override;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // One block of interleaved pairs (the frame's two channels, or channel 0
    // twice; the context's length pairs), compressed in place. The block
    // info gives the overlap the level detection estimates.
    void process(const BlockContext& context) noexcept;

    // The gain at the end of the last block as a share of the maximum
    // volume (at most 1), for the lane that ran it.
    float meterGain() const { return shownGain; }

private:
    friend struct ModuleStateAccess<WidebandCompressor>;

    void processPairs(const AnalysisTableSpec& block, float* pairs, int32_t count);
    // Each sample's detected level, |estimate| + offset, into levels.
    void detectLevels(const OverlapEstimate& estimate, const float* pairs, int32_t count, float offset);

    float gain = 1.0f;
    float ramp = 1.0f;
    float committedGain = 1.0f;
    float committedRamp = 0.0f;
    float shownGain = 1.0f;
    int32_t accumulationLength = 0;
    alignas(64) float tail[2 * kTailPairs] = {};
    // The block's detected levels, then the gain of each sample.
    alignas(64) float levels[2 * kTailPairs] = {};
    const WidebandCompressorSettings* settings = nullptr;
};

}  // namespace velorin
