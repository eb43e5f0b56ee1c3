#include "dsp/DspModule.h"

#include <cstdlib>
#include <new>

#include "core/AlignedAlloc.h"

namespace velorin {

DspModule::DspModule() = default;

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

void DspModule::setFftOrder(int32_t order)
{
    fftOrder = order;
    fftSize = 1 << order;
    fftMask = fftSize - 1;
    halfSize = fftSize / 2;
    halfMask = halfSize - 1;
}

void DspModule::recomputeDerivedSizes(BlockStream& stream)
{
    overlapLength = halfSize >> overlapShift;
    stream.resize(fftSize, overlapLength);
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
