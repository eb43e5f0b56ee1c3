// Aligned allocation of large records and buffers; released with free()
// (freeAligned), and owned aligned objects (makeAligned, AlignedPtr).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace velorin {

// 64-byte aligned block, contents undefined; prints
// "Memory allocation of size %d failed.\n" and returns null on failure.
void* allocAligned64(int32_t size);
void* allocAligned64Zeroed(int32_t size);
// Alignment 1 uses malloc, 2 and 4 are raised to 8, others are passed on.
void* allocAlignedBy(int32_t size, int32_t alignment);

void freeAligned(void* p) noexcept;

// ---- Owned objects in 64-byte aligned storage ----
//
// makeAligned builds an object in storage from allocAlignedBy and hands it
// to an AlignedPtr, which destroys it and frees the storage when it lets go.

struct AlignedDelete {
    template <class T>
    void operator()(T* object) const noexcept
    {
        object->~T();
        freeAligned(object);
    }
};

// The owner of one aligned object. It also reads as the plain object pointer
// where a caller takes one; the object stays the owner's.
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
AlignedPtr<T> makeAligned(Args&&... args)
{
    void* storage = allocAlignedBy(static_cast<int32_t>(sizeof(T)), 64);
    if (!storage) return nullptr;
    try {
        return AlignedPtr<T>(::new (storage) T(std::forward<Args>(args)...));
    } catch (...) {
        freeAligned(storage);
        throw;
    }
}

}  // namespace velorin
