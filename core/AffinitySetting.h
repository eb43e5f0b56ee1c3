// CPU placement of one thread, kept in the processor's placement table.
#pragma once

#include <atomic>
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

// What one thread last took from its setting: the selector and mask it saw
// and whether it holds a set of its own. A thread follows its setting by
// comparing the setting with this (two loads) and places itself again only
// when they differ, so following a setting per block makes no system call
// until the setting changes. The fields are atomic: the thread that starts
// a thread and the thread itself may both follow the setting.
struct AffinityState {
    static constexpr int32_t kNotSeen = -2;
    std::atomic<int32_t> cpu{kNotSeen};
    std::atomic<uint64_t> mask{0};
    std::atomic<bool> applied{false};  // holds a set other than the process's
};

// Publishes a staged setting into the applied one that running threads
// follow (each field as one relaxed store; a thread that reads the two
// halves of a change apart sees the setting differ again and follows it).
void publishAffinitySetting(AffinitySetting& applied, const AffinitySetting& staged);

}  // namespace velorin
