// Storage for the parameters of one tree: large blocks handed out in order,
// so that the ten thousand parameters of a tree cost a few allocations and
// lie next to each other in creation order. The objects are destroyed by
// their owner (ParSet) before the arena frees its blocks.
#pragma once

#include <cstddef>
#include <vector>

namespace velorin {

class ParameterArena {
public:
    static constexpr size_t kBlockBytes = size_t{2} << 20;

    ParameterArena() = default;
    ~ParameterArena();
    ParameterArena(const ParameterArena&) = delete;
    ParameterArena& operator=(const ParameterArena&) = delete;

    // Room for one object; throws std::bad_alloc as operator new does.
    void* allocate(size_t bytes, size_t alignment);
    // The object at p was placed in this arena (else it came from the heap).
    bool owns(const void* p) const;

private:
    struct Block {
        std::byte* data;
        size_t size;
        size_t used;
    };
    std::vector<Block> blocks_;
};

}  // namespace velorin
