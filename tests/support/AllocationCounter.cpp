#include "support/AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

// The address and thread sanitizers own malloc (their runtimes allocate
// before any of our code may run): allocations are counted through their hooks.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELORIN_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELORIN_SANITIZER_OWNS_MALLOC 1
#endif
#endif

#if defined(VELORIN_SANITIZER_OWNS_MALLOC)
// The sanitizer runtime's allocation hooks (declared here: not every
// compiler installs the header that declares them). The name is the
// runtime's.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace velorin::testsupport {

namespace {

std::atomic<long> allCalls{0};
std::atomic<long> threadCalls{0};
thread_local bool countingThisThread = false;
[[maybe_unused]] thread_local size_t failingAlignedSize = 0;

void noteAllocation()
{
    allCalls.fetch_add(1, std::memory_order_relaxed);
    if (countingThisThread) threadCalls.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

long allocationCalls()
{
    return allCalls.load();
}

void countThisThread(bool on)
{
    countingThisThread = on;
}

long countedThreadAllocations()
{
    return threadCalls.load();
}

void resetCountedThreadAllocations()
{
    threadCalls = 0;
}

bool failAlignedAllocationsOfSize(size_t size)
{
#if defined(VELORIN_SANITIZER_OWNS_MALLOC)
    (void)size;
    return false;
#else
    failingAlignedSize = size;
    return true;
#endif
}

}  // namespace velorin::testsupport

using velorin::testsupport::failingAlignedSize;
using velorin::testsupport::noteAllocation;

#if defined(VELORIN_SANITIZER_OWNS_MALLOC)

namespace {

void onAllocation(const volatile void*, size_t)
{
    noteAllocation();
}

void onFree(const volatile void*)
{}

// Installed before main, so that every allocation of the tests is seen.
const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);

}  // namespace

#else

extern "C" {
// The C library's own allocator entry points, which the replacements below
// forward to: their names are glibc's (reserved to the implementation, and
// that is whose functions they are), not ours to choose.
// NOLINTBEGIN(bugprone-reserved-identifier)
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);
// NOLINTEND(bugprone-reserved-identifier)

void* malloc(size_t n) noexcept
{
    noteAllocation();
    return __libc_malloc(n);
}
void* calloc(size_t count, size_t n) noexcept
{
    noteAllocation();
    return __libc_calloc(count, n);
}
void* realloc(void* p, size_t n) noexcept
{
    noteAllocation();
    return __libc_realloc(p, n);
}
void free(void* p) noexcept
{
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) noexcept
{
    noteAllocation();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) noexcept
{
    noteAllocation();
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    if (failingAlignedSize != 0 && n == failingAlignedSize) return ENOMEM;
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(size_t n) noexcept
{
    noteAllocation();
    return __libc_valloc(n);
}
void* pvalloc(size_t n) noexcept
{
    noteAllocation();
    return __libc_pvalloc(n);
}
}

#endif
