#include "framework/base/AlignedAlloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velorin {

void* allocAlignedBy(int32_t size, int32_t alignment, const char* /*label*/)
{
    void* p = nullptr;
    if (size >= 0) {
        if (alignment == 1) {
            p = malloc(static_cast<size_t>(size));
        } else {
            if (alignment == 2 || alignment == 4)
                alignment = 8;
            if (posix_memalign(&p, static_cast<size_t>(alignment), static_cast<size_t>(size)) != 0)
                p = nullptr;
        }
    }
    if (!p)
        fprintf(stderr, "Memory allocation of size %d failed.\n", size);
    return p;
}

void* allocAligned64(int32_t size)
{
    return allocAlignedBy(size, 64, "");
}

void* allocAligned64Zeroed(int32_t size)
{
    void* p = allocAligned64(size);
    if (p)
        memset(p, 0, static_cast<size_t>(size));
    return p;
}

void freeAligned(void* p) noexcept
{
    free(p);
}

}  // namespace velorin
