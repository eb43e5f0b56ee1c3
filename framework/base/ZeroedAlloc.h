// Owned objects on zeroed storage: whole pages of a large object are left
// to the kernel's zero pages (allocAligned64Zeroed), so members that must
// start at zero need no clearing in the constructor, and pages the object
// never uses cost neither the clearing nor a page fault.
#pragma once

#include <cstdint>
#include <utility>

#include "framework/base/AlignedAlloc.h"

namespace velorin {

// Null when the storage can't be had (the allocator has printed its
// message). A constructor that throws gets its storage freed first. Without
// arguments the object is default-initialised: value-initialising an
// object without a constructor of its own would clear it once more.
template <class T, class... Args>
AlignedPtr<T> makeAlignedZeroed(Args&&... args)
{
    void* storage = allocAligned64Zeroed(static_cast<int32_t>(sizeof(T)));
    if (!storage)
        return nullptr;
    try {
        if constexpr (sizeof...(Args) == 0)
            return AlignedPtr<T>(::new (storage) T);
        else
            return AlignedPtr<T>(::new (storage) T(std::forward<Args>(args)...));
    } catch (...) {
        freeAligned(storage);
        throw;
    }
}

}  // namespace velorin
