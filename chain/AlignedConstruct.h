// Objects of the chain in 64-byte aligned storage, owned: makeAligned builds
// one in storage from allocAlignedBy and hands it to an AlignedPtr, which
// destroys it and frees the storage when it lets go. Construction happens
// off the audio path only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#include "framework/base/AlignedAlloc.h"

namespace velorin {

struct AlignedDelete {
    template <class T>
    void operator()(T* object) const noexcept
    {
        object->~T();
        free(static_cast<void*>(object));
    }
};

// The owner of one aligned object. It also reads as the plain object pointer
// where a stage takes one; the object stays the slot's.
template <class T>
class AlignedPtr : public std::unique_ptr<T, AlignedDelete> {
public:
    using std::unique_ptr<T, AlignedDelete>::unique_ptr;
    using std::unique_ptr<T, AlignedDelete>::operator=;

    operator T*() const noexcept { return this->get(); }
};

// Null when the storage can't be had (the allocator has printed its
// message). A constructor that throws gets its storage freed first.
template <class T, class... Args>
AlignedPtr<T> makeAligned(const char* label, Args&&... args)
{
    void* storage = allocAlignedBy(static_cast<int32_t>(sizeof(T)), 64, label);
    if (!storage)
        return nullptr;
    try {
        return AlignedPtr<T>(::new (storage) T(std::forward<Args>(args)...));
    } catch (...) {
        free(storage);
        throw;
    }
}

}  // namespace velorin
