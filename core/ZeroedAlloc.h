// Owned objects on zeroed storage: whole pages of a large object are left
// to the kernel's zero pages (allocAligned64Zeroed), so members that must
// start at zero need no clearing in the constructor, and pages the object
// never uses cost neither the clearing nor a page fault.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/AlignedAlloc.h"

namespace velorin {

// Null when the storage can't be had (the allocator has printed its
// message). A constructor that throws gets its storage freed first. Without
// arguments the object is default-initialised: value-initialising an
// object without a constructor of its own would clear it once more.
template <class T, class... Args>
AlignedPtr<T> makeAlignedZeroed(Args&&... args)
{
    void* storage = allocAligned64Zeroed(static_cast<int32_t>(sizeof(T)));
    if (!storage) return nullptr;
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

// Zero bytes are a valid T: plain values, and lock-free atomics of them
// (which hold the value as it is).
template <class T>
struct ZeroBytesAreValid : std::is_trivially_copyable<T> {};
template <class U>
struct ZeroBytesAreValid<std::atomic<U>>
    : std::bool_constant<std::is_trivially_copyable_v<U> && std::atomic<U>::is_always_lock_free &&
                         sizeof(std::atomic<U>) == sizeof(U)> {};

// An owned array on lazily zeroed storage, for a large member that starts at
// zero (a ring or a history): its untouched pages cost nothing whatever
// storage its owner lies on. Throws std::bad_alloc (after the allocator's
// message) when the storage can't be had; with std::nothrow it is empty
// (data() null) instead. A default-constructed array is empty until
// allocate (a module's prepare) gives it its storage.
template <class T>
class ZeroedArray {
    static_assert(ZeroBytesAreValid<T>::value, "zero bytes must be a valid T");

public:
    ZeroedArray() noexcept : data_(nullptr) {}
    explicit ZeroedArray(size_t count) : data_(storageFor(count))
    {
        if (data_ == nullptr) throw std::bad_alloc();
    }
    ZeroedArray(size_t count, const std::nothrow_t&) noexcept : data_(storageFor(count)) {}
    ~ZeroedArray() { freeAligned(data_); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;

    T* data() const noexcept { return data_; }
    T& operator[](size_t i) const noexcept { return data_[i]; }

    // The storage of count zeroed elements for an empty array (one that has
    // its storage keeps it): false when it can't be had.
    bool allocate(size_t count) noexcept
    {
        if (data_ == nullptr) data_ = storageFor(count);
        return data_ != nullptr;
    }

private:
    // A size beyond the allocator's range is refused as a negative one.
    static T* storageFor(size_t count) noexcept
    {
        const bool fits = count <= static_cast<size_t>(INT32_MAX) / sizeof(T);
        return static_cast<T*>(allocAligned64Zeroed(fits ? static_cast<int32_t>(count * sizeof(T)) : -1));
    }

    T* data_;
};

}  // namespace velorin
