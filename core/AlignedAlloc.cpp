#include "core/AlignedAlloc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace velorin {

void* allocAlignedBy(int32_t size, int32_t alignment)
{
    void* p = nullptr;
    if (size >= 0) {
        if (alignment == 1) {
            p = malloc(static_cast<size_t>(size));
        } else {
            if (alignment == 2 || alignment == 4) alignment = 8;
            if (posix_memalign(&p, static_cast<size_t>(alignment), static_cast<size_t>(size)) != 0)
                p = nullptr;
        }
    }
    if (!p) fprintf(stderr, "Memory allocation of size %d failed.\n", size);
    return p;
}

void* allocAligned64(int32_t size)
{
    return allocAlignedBy(size, 64);
}

namespace {

void zeroFreshBlock(void* p, size_t size)
{
    // Whole pages of a large block are handed back to the kernel, which
    // maps zero pages on first touch: a page the program never uses costs
    // neither the clearing nor a page fault. Heap memory is private and
    // anonymous, so this reads as zeros on every Linux kernel; the partial
    // pages at both ends (and a refused advice) are cleared here.
    constexpr size_t kLazyZeroBytes = 16 * 1024;
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* bytes = static_cast<unsigned char*>(p);
    if (size < kLazyZeroBytes || page == 0 || (page & (page - 1)) != 0) {
        memset(bytes, 0, size);
        return;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t last = (start + size) & ~(page - 1);
    memset(bytes, 0, first - start);
    memset(reinterpret_cast<unsigned char*>(last), 0, start + size - last);
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0)
        memset(reinterpret_cast<void*>(first), 0, last - first);
}

}  // namespace

void* allocAligned64Zeroed(int32_t size)
{
    void* p = allocAligned64(size);
    if (p) zeroFreshBlock(p, static_cast<size_t>(size));
    return p;
}

void freeAligned(void* p) noexcept
{
    free(p);
}

}  // namespace velorin
