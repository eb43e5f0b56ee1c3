#include "dsp/FftWorkMemory.h"

#include <cstdlib>

#include "framework/AlignedAlloc.h"
#include "framework/FftSpecs.h"

bool FftWorkMemory::allocate(bool withBlock)
{
    fftBuffer = allocFftWorkBuffer();
    if (withBlock)
        workBlock = static_cast<float*>(allocAligned64(kWorkBlockFloats * 4));
    return fftBuffer && (!withBlock || workBlock);
}

void FftWorkMemory::release()
{
    if (fftBuffer)
        fkFree(fftBuffer);
    fftBuffer = nullptr;
    if (workBlock)
        free(workBlock);
    workBlock = nullptr;
}
