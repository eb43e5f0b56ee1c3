// Lets the listener hear what a chain stage removes: before the stage the tap
// keeps a copy of the stage's input in a scratch buffer of the lane's pool;
// after it the stage's output becomes copy * gain - output and the buffer
// goes back to the pool. One tap per processing lane.
#pragma once

#include <cstdint>

#include "core/ScratchPool.h"
#include "dsp/DspModule.h"

namespace velorin {

class DifferenceTap : public DspModule {
public:
    // Distance between the channels of a block, of the copy and of the output.
    static constexpr int32_t kChannelStride = 4224;

    DifferenceTap();
    ~DifferenceTap() override;

    // Keeps a copy of the input's channels when the stage flag and `enabled`
    // are set and no copy is held.
    void saveInput(const float* input, bool stageFlag);
    // With a copy held: output = copy * gain - output, then the copy goes back.
    void applyDifference(float* output, float gain);
    // Gives a copy still held (its stage never formed the difference) back to
    // the pool. The lane calls it before the per-block pool reset, so that no
    // copy outlives its block.
    void releaseHeldCopy();

    // Set before each block: the lane's pool, the samples per channel, the
    // channels and the lane record's per-block flag.
    void setBlock(ScratchPool* pool, int32_t frameLength, int32_t channels, bool enabled)
    {
        scratchPool_ = pool;
        frameLength_ = frameLength;
        channels_ = channels;
        enabled_ = enabled;
    }
    // The lane's pool is gone (or going with the lane): forgets it and a copy
    // still held, without giving the copy back.
    void dropPool()
    {
        scratchPool_ = nullptr;
        heldCopy_ = nullptr;
    }
    bool enabled() const { return enabled_; }
    const ScratchPool* scratchPool() const { return scratchPool_; }
    int32_t frameLength() const { return frameLength_; }
    // The copy held for the stage (null: none).
    const float* heldCopy() const { return heldCopy_; }

private:
    float* heldCopy_ = nullptr;
    ScratchPool* scratchPool_ = nullptr;
    int32_t frameLength_ = 0;
    int32_t channels_ = 0;
    bool enabled_ = true;
};

}  // namespace velorin
