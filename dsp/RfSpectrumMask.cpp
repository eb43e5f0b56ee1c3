#include "dsp/RfSpectrumMask.h"

namespace velorin {

RfSpectrumMask::RfSpectrumMask(const FftWorkMemory* workMemory, const FftWorkMemory* second)
{
    if (workMemory)
        attachWorkMemory(*workMemory);
    secondFftBuffer = second ? second->fftBuffer : nullptr;
    setOrder(12);
    RfSpectrumMask::reset();
}

void RfSpectrumMask::reset()
{
    DspModule::reset();
    restart = 1;
}

void RfSpectrumMask::setOrder(int32_t order)
{
    setFftOrder(order);
    hop = (3 << order) / 4;
    synthesisLength = 4 << order;
}

}  // namespace velorin
