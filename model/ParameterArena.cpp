#include "model/ParameterArena.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace velorin {

ParameterArena::~ParameterArena()
{
    for (const Block& block : blocks_) munmap(block.data, block.size);
}

void* ParameterArena::allocate(size_t bytes, size_t alignment)
{
    auto fit = [&](Block& block) -> void* {
        const uintptr_t base = reinterpret_cast<uintptr_t>(block.data);
        const uintptr_t start = (base + block.used + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
        if (start + bytes > base + block.size) return nullptr;
        block.used = start + bytes - base;
        return reinterpret_cast<void*>(start);
    };
    if (!blocks_.empty()) {
        if (void* p = fit(blocks_.back())) return p;
    }
    // A new block (an object larger than a block gets one of its own), its
    // pages mapped in one call: every byte of it is written as the tree is
    // built, and one call costs far less than a page fault per page.
    const size_t size = bytes + alignment > kBlockBytes ? bytes + alignment : kBlockBytes;
    blocks_.reserve(blocks_.size() + 1);
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1,
                      0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    blocks_.push_back(Block{static_cast<std::byte*>(data), size, 0});
    return fit(blocks_.back());
}

bool ParameterArena::owns(const void* p) const
{
    const uintptr_t q = reinterpret_cast<uintptr_t>(p);
    for (const Block& block : blocks_) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(block.data);
        if (q >= base && q < base + block.used) return true;
    }
    return false;
}

}  // namespace velorin
