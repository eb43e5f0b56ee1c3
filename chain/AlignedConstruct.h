// Objects of the chain built in place in 64-byte aligned storage from
// allocAlignedBy, and taken apart again.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "framework/base/AlignedAlloc.h"

namespace velorin {

// Null when the storage can't be had (the allocator has printed its
// message). A constructor that throws gets its storage freed first.
template <class T, class... Args>
T* constructAligned(const char* label, Args&&... args)
{
    void* storage = allocAlignedBy(static_cast<int32_t>(sizeof(T)), 64, label);
    if (!storage)
        return nullptr;
    try {
        return ::new (storage) T(std::forward<Args>(args)...);
    } catch (...) {
        free(storage);
        throw;
    }
}

// Runs the destructor and frees the storage; null is skipped.
template <class T>
void destroyAligned(T* object)
{
    if (!object)
        return;
    object->~T();
    free(static_cast<void*>(object));
}

// Clears the slot first, then destroys what it held.
template <class T>
void destroySlot(T*& slot)
{
    T* object = slot;
    slot = nullptr;
    destroyAligned(object);
}

}  // namespace velorin
