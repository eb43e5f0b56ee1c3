// The FM path's long delay ring of the 412-2 stage: 1,048,576 floats (half
// of them for each channel) and a block buffer of two channels.
#pragma once

#include "chain/SampleRingModule.h"

namespace velorin {

struct LongSampleRingSettings;

class LongSampleRingModule final : public SampleRing<LongSampleRingSettings, 1048576, 2 * 4224> {
public:
    using SampleRing::SampleRing;

    // The FM path's delay line: each of the context's first two channels
    // (planar, 4,224 floats apart) through its half of the ring by the
    // settings' delay (below half the ring less a block), overlap-added
    // with the block info's windows (analysis table entries 5, 6 and 4)
    // over its frame length, overlap and hop. Without settings or a block
    // info with its windows the block passes.
    void process(const BlockContext& context) noexcept;
};

}  // namespace velorin
