// Aligned allocation of large records and buffers; released with free().
#pragma once

#include <cstdint>
#include <cstddef>
#include <new>

namespace velorin {

// 64-byte aligned block, contents undefined; prints
// "Memory allocation of size %d failed.\n" and returns null on failure.
void* allocAligned64(int32_t size);
void* allocAligned64Zeroed(int32_t size);
// Alignment 1 uses malloc, 2 and 4 are raised to 8, others are passed on.
// The label only names the call site.
void* allocAlignedBy(int32_t size, int32_t alignment, const char* label);

// Mixin for polymorphic classes that must live on 64-byte boundaries.
template <class T>
struct AlignedNew {
    static void* operator new(size_t size)
    {
        void* p = allocAligned64(static_cast<int32_t>(size));
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) noexcept;
};

void freeAligned(void* p) noexcept;

template <class T>
void AlignedNew<T>::operator delete(void* p) noexcept
{
    freeAligned(p);
}

}  // namespace velorin
