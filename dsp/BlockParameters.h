// The fourteen values that describe one block's frame geometry at the I/O,
// decimated, processing and composite rates. The processor writes the
// current set into the framework, which hands a copy to the lane with each
// block.
#pragma once

#include <cstdint>

namespace velorin {

struct BlockParameters {
    int32_t fftOrder = 12;     // order of the processing-rate frame
    int32_t ioLength = 16384;  // frames per block at the I/O rate
    int32_t ioOverlap = 8192;  // frames shared with the previous block
    int32_t decimatedLength = 4096;
    int32_t decimatedOverlap = 2048;
    int32_t processingLength = 4096;  // 2^fftOrder
    int32_t processingOverlap = 2048;
    float ioRate = 176400.0f;         // Hz
    float compositeRate = 176400.0f;  // decimatedRate * compositeFactor
    float decimatedRate = 44100.0f;   // ioRate / ioFactor
    float processingRate = 44100.0f;
    int32_t ioFactor = 4;         // 1, 2 or 4
    int32_t compositeFactor = 4;  // 1, 2 or 4
    int32_t channels = 2;
};
static_assert(sizeof(BlockParameters) == 56);

}  // namespace velorin
