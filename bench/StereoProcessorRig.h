// An FFT stereo processor on the lanes' default framing (BenchLane.h): its
// settings record with a mode's values applied, the processor made once the
// record is final, and its block step; and the hashed block run of the
// output-hash benchmarks (both channels' frames after every block, then the
// meters the caller adds), as the output-hash tests take theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "BenchLane.h"
#include "OutputHash.h"
#include "core/AlignedAlloc.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/stereo/StereoProcessorSettings.h"

namespace velorin::bench {

struct StereoProcessorRig {
    explicit StereoProcessorRig(int32_t mode = 0, uint8_t active = 0)
    {
        settings.mode = mode;
        settings.active = active;
        settings.applyMode();
    }
    StereoProcessorRig(const StereoProcessorRig&) = delete;
    StereoProcessorRig& operator=(const StereoProcessorRig&) = delete;

    // The processor, after the record is final.
    FftStereoProcessor& make()
    {
        processor = makeAligned<FftStereoProcessor>(&settings);
        processor->prepare(chainBlockSpec());
        return *processor;
    }
    // One block of the lane through the processor; `traversal` is the lane's
    // order toggle (the stages of one lane share it).
    void process(BenchLane& lane, float* block, uint8_t* traversal)
    {
        processor->process(blockOf(block, 2, lane.layout, &lane.work, traversal));
    }

    StereoProcessorSettings settings;
    AlignedPtr<FftStereoProcessor> processor;
};

// Not a timing: `blocks` blocks in a fresh zeroed block of the lane's
// layout, each written by `fill(k, block)` and run through `step` with the
// pool reset; both channels' frames are added to `h`, then what `extra` adds.
inline uint32_t hashBlocks(BenchLane& lane, uint32_t h, int32_t blocks,
                           const std::function<void(int32_t, float*)>& fill,
                           const std::function<void(float*)>& step,
                           const std::function<uint32_t(uint32_t)>& extra = {})
{
    std::vector<float> block(2 * kStride, 0.0f);
    for (int32_t k = 0; k < blocks; ++k) {
        fill(k, block.data());
        lane.pool->reset();
        step(block.data());
        h = hashFloats(h, block.data(), kLength);
        h = hashFloats(h, block.data() + kStride, kLength);
        if (extra) h = extra(h);
    }
    return h;
}

}  // namespace velorin::bench
