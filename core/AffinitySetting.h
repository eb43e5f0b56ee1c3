// CPU placement of one thread, kept in the processor's placement table.
#pragma once

#include <cstdint>

namespace velorin {

// Selector values with a special meaning; any other value n pins to CPU n.
constexpr int32_t kAffinityAllCpus = 1022;
constexpr int32_t kAffinityUseMask = 1023;

struct AffinitySetting {
    int32_t cpu = -1;   // CPU number, kAffinityAllCpus or kAffinityUseMask
    uint64_t mask = 0;  // CPU set for kAffinityUseMask (bit n = CPU n)
    uint8_t flag = 0;
};

}  // namespace velorin
