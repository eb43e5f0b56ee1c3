#include "dsp/BlockStream.h"

namespace velorin {

void BlockStream::resize(int32_t fftSize, int32_t overlapLength)
{
    hopLength = 2 * (fftSize - overlapLength);
    latency = hopLength - 2 * overlapLength;
    outputRingSize = hopLength + 2;
    outputReadPosition = hopLength + 1;
    blockLength = 2 * fftSize;
    fillPosition = 0;
    outputWritePosition = 0;
    outputReadStep = 0;
}

void BlockStream::passThrough()
{
    const int32_t n = hopLength;
    if (n <= 0) return;
    for (int32_t i = 0; i < n; i += 2) appendOutputPair(inputBlock[i], inputBlock[i + 1]);
}

void BlockStream::clearBuffers(int32_t fftSize)
{
    const size_t n = static_cast<size_t>(fftSize);
    memset(inputBlock, 0, sizeof(float) * 2 * n);
    memset(outputRing, 0, sizeof(float) * 2 * n);
    if (auxBuffer) memset(auxBuffer, 0, sizeof(float) * 4 * n);
}

}  // namespace velorin
