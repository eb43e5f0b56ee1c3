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
    fftOrder_ = order;
    fftSize_ = 1 << order;
    fftMask_ = fftSize_ - 1;
    halfSize_ = fftSize_ / 2;
    halfMask_ = halfSize_ - 1;
}

void DspModule::recomputeDerivedSizes(BlockStream& stream)
{
    overlapLength_ = halfSize_ >> overlapShift_;
    stream.resize(fftSize_, overlapLength_);
}

void DspModule::attachWorkMemory(const FftWorkMemory& memory)
{
    if (memory.workBlock) {
        workBlock_ = memory.workBlock;
        channelA_ = memory.workBlock + kChannelAOffset;
        channelB_ = memory.workBlock + kChannelBOffset;
    } else {
        workBlock_ = channelA_ = channelB_ = nullptr;
    }
    fftWorkBuffer_ = memory.fftBuffer;
}

void bindWorkPointers(DspModule* module, const FftWorkMemory* records)
{
    module->workPointers_[0] = records[0].fftBuffer;
    module->workPointers_[1] = records[1].fftBuffer;
}

}  // namespace velorin
