#include "dsp/DspModule.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/AlignedAlloc.h"

namespace velorin {

DspModule::DspModule()
{
    DspModule::reset();
}

DspModule::~DspModule() = default;

void* DspModule::operator new(size_t size)
{
    void* p = allocAligned64(static_cast<int32_t>(size));
    if (!p) throw std::bad_alloc();
    return p;
}

void DspModule::operator delete(void* p) noexcept
{
    free(p);
}

void DspModule::reset()
{
    active = false;
    blockCount = 0;
    blockExtra = 0;
    blockRingPosition = 0;
}

void DspModule::process()
{
    const int32_t n = hopLength;
    if (n <= 0) return;
    for (int32_t i = 0; i < n; i += 2) appendOutputPair(inputBlock[i], inputBlock[i + 1]);
}

float DspModule::streamSample(float input)
{
    const int32_t oldFill = fillPosition;
    inputBlock[oldFill] = input;
    fillPosition = oldFill + 1;
    if (!active) {
        outputRing[outputWritePosition] = inputBlock[(oldFill + latency) % hopLength];
        if (++outputWritePosition >= outputRingSize) outputWritePosition = 0;
    }
    if (fillPosition >= hopLength) {
        if (!active) {
            active = true;
            outputReadStep = 1;
        } else {
            if (!started) {
                started = true;
                const size_t n = static_cast<size_t>(fftSize);
                memset(inputBlock, 0, sizeof(float) * 2 * n);
                memset(outputRing, 0, sizeof(float) * 2 * n);
                if (auxBuffer) memset(auxBuffer, 0, sizeof(float) * 4 * n);
            }
            process();
        }
        fillPosition = 0;
    }
    const float out = outputRing[outputReadPosition];
    outputReadPosition += outputReadStep;
    if (outputReadPosition >= outputRingSize) outputReadPosition = 0;
    return out;
}

void DspModule::setFftOrder(int32_t order)
{
    fftOrder = order;
    fftSize = 1 << order;
    fftMask = fftSize - 1;
    halfSize = fftSize / 2;
    halfMask = halfSize - 1;
}

void DspModule::recomputeDerivedSizes()
{
    overlapLength = halfSize >> overlapShift;
    hopLength = 2 * (fftSize - overlapLength);
    latency = hopLength - 2 * overlapLength;
    outputRingSize = hopLength + 2;
    outputReadPosition = hopLength + 1;
    blockLength = 2 * fftSize;
    fillPosition = 0;
    outputWritePosition = 0;
    outputReadStep = 0;
}

void DspModule::attachWorkMemory(const FftWorkMemory& memory)
{
    if (memory.workBlock) {
        workBlock = memory.workBlock;
        channelA = memory.workBlock + kChannelAOffset;
        channelB = memory.workBlock + kChannelBOffset;
    } else {
        workBlock = channelA = channelB = nullptr;
    }
    fftWorkBuffer = memory.fftBuffer;
}

void bindWorkPointers(DspModule* module, const FftWorkMemory* records)
{
    module->workPointers[0] = records[0].fftBuffer;
    module->workPointers[1] = records[1].fftBuffer;
}

}  // namespace velorin
