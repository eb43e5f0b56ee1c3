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

// The work block's channel A row (64-byte aligned), for a module that wants
// a spectrum of `floats` values beside samples it works on in place, so that
// its transforms run out of place: null without a work block, when the
// values do not fit the row or when the row meets the samples' range
// [first, end).
float* spectrumRowBeside(const FftWorkMemory& memory, int32_t floats, const float* first, const float* end);

}  // namespace velorin
