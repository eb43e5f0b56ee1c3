// The FM path's long delay ring of the 412-2 stage: 1,048,576 floats (half
// of them for each channel) and a block buffer of two channels.
#pragma once

#include "chain/SampleRingModule.h"

namespace velorin {

struct LongSampleRingSettings;

class LongSampleRingModule final : public SampleRing<LongSampleRingSettings, 1048576, 2 * 4224> {
public:
    using SampleRing::SampleRing;
};

}  // namespace velorin
