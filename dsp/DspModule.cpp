#include "dsp/DspModule.h"

#include <cstdlib>
#include <new>

#include "framework/AlignedAlloc.h"

DspModule::DspModule()
{
    DspModule::reset();
}

DspModule::~DspModule() = default;

void* DspModule::operator new(size_t size)
{
    void* p = allocAligned64(static_cast<int32_t>(size));
    if (!p)
        throw std::bad_alloc();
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
    if (n <= 0)
        return;
    int32_t pos = outputWritePosition;
    for (int32_t i = 0; i < n; i += 2) {
        outputRing[pos] = inputBlock[i];
        if (pos + 1 < outputRingSize) {
            outputRing[pos + 1] = inputBlock[i + 1];
            pos += 2;
        } else {
            outputRing[0] = inputBlock[i + 1];
            pos = 1;
        }
        if (pos >= outputRingSize)
            pos = 0;
    }
    outputWritePosition = pos;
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
    spareCounters[0] = spareCounters[1] = 0;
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
