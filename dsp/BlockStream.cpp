#include "dsp/BlockStream.h"

#include <cstdlib>
#include <initializer_list>

namespace velorin {

void BlockStream::resize(int32_t fftSize, int32_t overlapLength)
{
    const int32_t hop = 2 * (fftSize - overlapLength);
    setLayout(hop, hop - 2 * overlapLength, 2 * fftSize, hop + 2, hop + 1);
}

void BlockStream::setLayout(int32_t hopLength, int32_t latency, int32_t blockLength, int32_t outputRingSize,
                            int32_t outputReadPosition)
{
    hopLength_ = hopLength;
    latency_ = latency;
    blockLength_ = blockLength;
    outputRingSize_ = outputRingSize;
    outputReadPosition_ = outputReadPosition;
    fillPosition_ = 0;
    outputWritePosition_ = 0;
    outputReadStep_ = 0;
}

void BlockStream::attachBuffers(float* inputBlock, float* outputRing, float* auxBuffer, float* fadeWindow)
{
    inputBlock_ = inputBlock;
    outputRing_ = outputRing;
    auxBuffer_ = auxBuffer;
    fadeWindow_ = fadeWindow;
}

void BlockStream::releaseBuffers()
{
    // Each on its own, so a failed allocation leaks nothing.
    for (float** p : {&inputBlock_, &outputRing_, &auxBuffer_, &fadeWindow_}) {
        free(*p);
        *p = nullptr;
    }
}

void BlockStream::appendOverlapAdded(const float* frame, const float* tail, int32_t tailFloats, int32_t count,
                                     float scale)
{
    float* ring = outputRing_;
    const int32_t size = outputRingSize_;
    int32_t pos = outputWritePosition_;
    // Floats j0 .. j1-1 to ring[j + offset].
    auto write = [&](int32_t j0, int32_t j1, int32_t offset) {
        const int32_t mid = j1 < tailFloats ? j1 : (j0 > tailFloats ? j0 : tailFloats);
        float* dst = ring + offset;
        for (int32_t j = j0; j < mid; ++j) dst[j - j0] = (frame[j] + tail[j]) * scale;
        dst += mid - j0;
        for (int32_t j = mid; j < j1; ++j) dst[j - mid] = frame[j] * scale;
    };
    const int32_t first = count < size - pos ? count : size - pos;
    write(0, first, pos);
    write(first, count, 0);
    pos += count;
    if (pos >= size) pos -= size;
    outputWritePosition_ = pos;
}

void BlockStream::passThrough()
{
    const int32_t n = hopLength_;
    if (n <= 0) return;
    for (int32_t i = 0; i < n; i += 2) appendOutputPair(inputBlock_[i], inputBlock_[i + 1]);
}

void BlockStream::clearBuffers(int32_t fftSize)
{
    const size_t n = static_cast<size_t>(fftSize);
    memset(inputBlock_, 0, sizeof(float) * 2 * n);
    memset(outputRing_, 0, sizeof(float) * 2 * n);
    if (auxBuffer_) memset(auxBuffer_, 0, sizeof(float) * 4 * n);
}

}  // namespace velorin
