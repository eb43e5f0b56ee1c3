// Process-wide real-FFT specifications of orders 1..16, shared read-only.
#pragma once

#include <cstdint>

#include "platform/FftKit.h"

namespace velorin {

extern FkFftSpec32* fftSpecs[kFkMaxOrder];  // order n at index n - 1
extern int32_t fftSpecUsers;
extern int32_t fftWorkBufferSize;  // bytes, the largest of the 16

void initIppOnce();
void initFftSpecs();
void releaseFftSpecs();
// Work buffer of fftWorkBufferSize bytes from the kit's allocator (fkFree).
uint8_t* allocFftWorkBuffer();

inline const FkFftSpec32* fftSpec(int order)
{
    return fftSpecs[order - 1];
}

// The process-wide paired-transform set-up of an order (1..16), made on the
// first call for that order (call it while setting up, not per block) and
// kept for the process; null when the order is out of range, the set-up
// could not be made or its work buffer would not fit fftWorkBufferSize.
const FkFftPairSpec32* fftPairSpec(int order);

}  // namespace velorin
