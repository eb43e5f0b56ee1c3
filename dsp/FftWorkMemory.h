// A lane's FFT work memory: a shared work block with two channel buffers at
// fixed places, and the kit's FFT work buffer. Modules bind it before use.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int kWorkBlockFloats = 263200;
constexpr int kWorkFrameFloats = 132096;  // frame area at the start
constexpr int kChannelAOffset = 132096;
constexpr int kChannelBOffset = 197648;
constexpr int kChannelBufferFloats = 65552;

struct FftWorkMemory {
    float* workBlock = nullptr;    // null except in the lane's block record
    uint8_t* fftBuffer = nullptr;  // kit work buffer for every order 1..16

    // Allocates the FFT work buffer and, when withBlock, the work block.
    bool allocate(bool withBlock);
    void release();
};

}  // namespace velorin
