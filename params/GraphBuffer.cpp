#include "params/GraphBuffer.h"

#include "framework/base/AlignedAlloc.h"

namespace velorin {

namespace {

bool grow(float*& buffer, int32_t& capacity, int32_t size)
{
    if (capacity >= size && buffer != nullptr)
        return true;
    freeAligned(buffer);
    buffer = static_cast<float*>(allocAligned64Zeroed(size * static_cast<int32_t>(sizeof(float))));
    capacity = buffer != nullptr ? size : 0;
    return buffer != nullptr;
}

}  // namespace

GraphBuffer::~GraphBuffer()
{
    freeAligned(samples);
    freeAligned(columns);
}

int32_t GraphBuffer::grownSize(int32_t n)
{
    const int64_t size = n < 262152 ? int64_t(n) + 32768 : int64_t(n) + n / 8;
    return size > kMaxFloats ? kMaxFloats : static_cast<int32_t>(size);
}

bool GraphBuffer::reserve(int32_t n, bool columnsToo)
{
    ++useCount;
    const int32_t size = grownSize(n < 0 ? 0 : n);
    bool ok = grow(samples, sampleCapacity, size);
    if (columnsToo && !grow(columns, columnCapacity, size))
        ok = false;
    return ok;
}

}  // namespace velorin
