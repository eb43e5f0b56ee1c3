// The sample and column buffers of a graph display: grown on demand, 64-byte
// aligned and zeroed, never beyond 7,680,000 floats.
#pragma once

#include <cstdint>

namespace velorin {

struct GraphBuffer {
    static constexpr int32_t kMaxFloats = 7680000;

    GraphBuffer() = default;
    ~GraphBuffer();
    GraphBuffer(const GraphBuffer&) = delete;
    GraphBuffer& operator=(const GraphBuffer&) = delete;

    // Room for n samples (and columns too): n + 32,768 below 262,152, else
    // n + n / 8, at most kMaxFloats. True when the buffers exist.
    bool reserve(int32_t n, bool columnsToo);
    static int32_t grownSize(int32_t n);

    float* samples = nullptr;
    int32_t sampleCapacity = 0;
    float* columns = nullptr;
    int32_t columnCapacity = 0;
    int32_t useCount = 0;
};

}  // namespace velorin
