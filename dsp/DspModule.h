// Base class of every processing module: FFT size fields and the binding to
// a lane's FFT work memory. A module that streams overlapping hops owns a
// BlockStream of its own. Objects are 64-byte aligned (allocAligned64) and
// freed with free().
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/BlockStream.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

class DspModule {
public:
    DspModule();
    virtual ~DspModule();
    virtual void reset() {}

    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;

    void setFftOrder(int32_t order);
    void attachWorkMemory(const FftWorkMemory& memory);
    // Recomputes the overlap from fftOrder and overlapShift, and from them
    // the stream's hop, latency and ring sizes.
    void recomputeDerivedSizes(BlockStream& stream);
    // The rate the owner runs the module at, set before a block.
    void setSampleRate(float rate) { sampleRate = rate; }

    float sampleRate = 0;
    int32_t overlapShift = 0;
    int32_t fftOrder = 13;
    uint8_t* fftWorkBuffer = nullptr;
    uint8_t* workPointers[2] = {nullptr, nullptr};
    float* channelA = nullptr;
    float* channelB = nullptr;
    float* workBlock = nullptr;
    int32_t fftSize = 8192;
    int32_t overlapLength = 1024;
    int32_t fftMask = 8191;
    int32_t halfSize = 4096;
    int32_t halfMask = 4095;
};

// workPointers[0] = first.fftBuffer, workPointers[1] = (&first)[1].fftBuffer.
void bindWorkPointers(DspModule* module, const FftWorkMemory* records);

}  // namespace velorin
