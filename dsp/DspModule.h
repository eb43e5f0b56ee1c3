// Base class of every processing module: FFT size fields, the streaming
// block state, the overlap-add fields and the binding to a lane's FFT work
// memory. Objects are 64-byte aligned (allocAligned64) and freed with free().
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/FftWorkMemory.h"

namespace velorin {

class DspModule {
public:
    DspModule();
    virtual ~DspModule();
    virtual void reset();
    // Default block operation: passes inputBlock to outputRing unchanged.
    virtual void process();

    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;

    void setFftOrder(int32_t order);
    void attachWorkMemory(const FftWorkMemory& memory);
    // Recomputes overlap, hop, latency and ring sizes from fftOrder and overlapShift.
    void recomputeDerivedSizes();

    // Appends one sample pair to outputRing at outputWritePosition; a pair
    // that meets the ring's end continues at its start.
    void appendOutputPair(float a, float b)
    {
        int32_t pos = outputWritePosition;
        outputRing[pos] = a;
        if (pos + 1 < outputRingSize) {
            outputRing[pos + 1] = b;
            pos += 2;
        } else {
            outputRing[0] = b;
            pos = 1;
        }
        if (pos >= outputRingSize) pos = 0;
        outputWritePosition = pos;
    }

    // The per-float feed through the streaming fields: stores the input at
    // fillPosition, passes it through with `latency` while the module is not
    // active, activates or processes the module at a full hop (clearing the
    // buffers before the first process) and returns the next output float.
    // Needs inputBlock and outputRing of 2 * fftSize floats at least (and
    // auxBuffer of 4 * fftSize when set).
    float streamSample(float input);

    int32_t blockLength = 14272;
    float sampleRate = 0;
    int32_t overlapShift = 0;
    int32_t latency = 12288;
    int32_t hopLength = 14336;
    int32_t fillPosition = 0;
    float meanLeft = 0;
    float meanRight = 0;
    bool started = false;
    bool fadeMode = false;
    int32_t blockCount = 0;
    int32_t blockExtra = 0;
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
    int32_t outputRingSize = 14338;
    bool active = false;
    int32_t blockAdvance = 0;
    int32_t blockRingPosition = 0;
    float* inputBlock = nullptr;
    float* outputRing = nullptr;
    float* auxBuffer = nullptr;
    float* fadeWindow = nullptr;
    float* blockRing = nullptr;
    float* blockTail = nullptr;
    int32_t outputWritePosition = 0;
    int32_t outputReadPosition = 14337;
    int32_t outputReadStep = 0;
};

// workPointers[0] = first.fftBuffer, workPointers[1] = (&first)[1].fftBuffer.
void bindWorkPointers(DspModule* module, const FftWorkMemory* records);

}  // namespace velorin
