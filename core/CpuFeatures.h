// CPU feature detection, SIMD switches and the CPU configuration choices.
#pragma once

#include <atomic>
#include <cstdint>

namespace velorin {

struct CpuChoice {
    bool available;
    int32_t cores;
    uint8_t modeA;
    uint8_t modeB;
    bool sharedWithIo;
};

constexpr int kCpuChoiceCount = 16;

extern bool sseDetected;
extern bool avx2Detected;
extern int32_t simdLevel;
extern bool sseOption;
extern bool avx2Option;
extern std::atomic<bool> useSse;
extern bool useAvx2;
extern int32_t processorCount;
extern CpuChoice cpuChoices[kCpuChoiceCount];
extern const char* const kCpuChoiceDescriptions[kCpuChoiceCount];

bool osSupportsAvx();
// quiet: the notices about AVX2 are not printed.
void detectCpu(bool quiet = false);
// Fills cpuChoices for a given processor count (detectCpu uses the real one).
void fillCpuChoices(int32_t processors);
// The processors this process may run on (its CPU affinity mask; the
// online count when the mask cannot be read). Under taskset or a cgroup
// CPU set this is less than processorCount.
int32_t usableProcessorCount();
void applySimdOptions();
int32_t defaultCpuLatencyChoice();
int32_t defaultCpuThroughputChoice();

}  // namespace velorin
