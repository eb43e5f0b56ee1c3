// Base class of every processing module: FFT size fields and the binding to
// a lane's FFT work memory. A module that streams overlapping hops owns a
// BlockStream of its own. Objects are 64-byte aligned (allocAligned64) and
// freed with free().
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/RelaxedValue.h"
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
    void setSampleRate(float rate) { sampleRate_ = rate; }
    // The same for a rate another thread reads while the owner sets it.
    void publishSampleRate(float rate) { publishField(sampleRate_, rate); }
    float publishedSampleRate() const { return readField(sampleRate_); }

    // ---- The sizes and the bound work memory ----
    float sampleRate() const { return sampleRate_; }
    int32_t overlapShift() const { return overlapShift_; }
    void setOverlapShift(int32_t shift) { overlapShift_ = shift; }
    // FFT order N = 2^fftOrder and its sizes N, N - 1, N/2, N/2 - 1
    // (setFftOrder sets them all).
    int32_t fftOrder() const { return fftOrder_; }
    // Records the order alone, the sizes untouched (a module that takes
    // its sizes from elsewhere, or marks that it has none).
    void setFftOrderKeepingSizes(int32_t order) { fftOrder_ = order; }
    int32_t fftSize() const { return fftSize_; }
    int32_t fftMask() const { return fftMask_; }
    int32_t halfSize() const { return halfSize_; }
    int32_t halfMask() const { return halfMask_; }
    int32_t overlapLength() const { return overlapLength_; }
    void setOverlapLength(int32_t length) { overlapLength_ = length; }
    // The bound work memory (attachWorkMemory, bindWorkPointers).
    uint8_t* fftWorkBuffer() const { return fftWorkBuffer_; }
    void setFftWorkBuffer(uint8_t* buffer) { fftWorkBuffer_ = buffer; }
    uint8_t* workPointer(int32_t i) const { return workPointers_[i]; }
    float* channelA() const { return channelA_; }
    float* channelB() const { return channelB_; }
    float* workBlock() const { return workBlock_; }

private:
    friend void bindWorkPointers(DspModule* module, const FftWorkMemory* records);

    float sampleRate_ = 0;
    int32_t overlapShift_ = 0;
    int32_t fftOrder_ = 13;
    uint8_t* fftWorkBuffer_ = nullptr;
    uint8_t* workPointers_[2] = {nullptr, nullptr};
    float* channelA_ = nullptr;
    float* channelB_ = nullptr;
    float* workBlock_ = nullptr;
    int32_t fftSize_ = 8192;
    int32_t overlapLength_ = 1024;
    int32_t fftMask_ = 8191;
    int32_t halfSize_ = 4096;
    int32_t halfMask_ = 4095;
};

// workPointers[0] = first.fftBuffer, workPointers[1] = (&first)[1].fftBuffer.
void bindWorkPointers(DspModule* module, const FftWorkMemory* records);

}  // namespace velorin
