#include "dsp/FftWorkMemory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"

namespace velorin {

bool FftWorkMemory::allocate(bool withBlock)
{
    // The work-buffer size is known once the shared specs exist; a buffer
    // sized before that would be too small for any transform.
    if (fftWorkBufferSize <= 0) {
        fprintf(stderr, "FFT work memory requested before the FFT specs exist.\n");
        return false;
    }
    fftBuffer = allocFftWorkBuffer();
    if (withBlock) workBlock = static_cast<float*>(allocAligned64(kWorkBlockFloats * 4));
    return fftBuffer && (!withBlock || workBlock);
}

void FftWorkMemory::release()
{
    if (fftBuffer) fkFree(fftBuffer);
    fftBuffer = nullptr;
    if (workBlock) free(workBlock);
    workBlock = nullptr;
}

float* spectrumRowBeside(const FftWorkMemory& memory, int32_t floats, const float* first, const float* end)
{
    if (!memory.workBlock || floats > kChannelBufferFloats) return nullptr;
    float* const row = memory.workBlock + kChannelAOffset;
    const auto at = [](const float* p) { return reinterpret_cast<uintptr_t>(p); };
    const bool meets = at(first) < at(row + floats) && at(row) < at(end);
    return meets ? nullptr : row;
}

}  // namespace velorin
