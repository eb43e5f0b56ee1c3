// Counting replacements of the C library's allocation functions, for tests
// that show that code does not allocate. Every call is passed on to the C
// library's own allocator. allocationCalls counts every call of the program;
// countedAllocations only those made by a thread while its countAllocations
// flag is set. Include this header in exactly one source file of a test
// program: the replacements hold for the whole program.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace velorin {

inline std::atomic<long> allocationCalls{0};
inline std::atomic<long> countedAllocations{0};
inline thread_local bool countAllocations = false;

inline void noteAllocation()
{
    allocationCalls.fetch_add(1, std::memory_order_relaxed);
    if (countAllocations)
        countedAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace velorin

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);

void* malloc(size_t n) noexcept
{
    velorin::noteAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) noexcept
{
    velorin::noteAllocation();
    return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) noexcept
{
    velorin::noteAllocation();
    return __libc_realloc(p, n);
}
void free(void* p) noexcept { __libc_free(p); }
void* memalign(size_t alignment, size_t n) noexcept
{
    velorin::noteAllocation();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) noexcept
{
    velorin::noteAllocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) noexcept
{
    velorin::noteAllocation();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, n);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) noexcept
{
    velorin::noteAllocation();
    return __libc_valloc(n);
}
void* pvalloc(size_t n) noexcept
{
    velorin::noteAllocation();
    return __libc_pvalloc(n);
}
}
