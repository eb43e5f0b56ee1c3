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

    float* heldCopy = nullptr;
    ScratchPool* scratchPool = nullptr;  // the lane's pool, set before each block
    int32_t frameLength = 0;             // samples per channel, set before each block
    int32_t channels = 0;                // set before each block
    bool enabled = true;                 // the lane record's per-block flag
};

}  // namespace velorin
