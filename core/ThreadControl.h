// Process-wide thread services: the kernel-id registry used for nice levels,
// packed scheduling priorities, CPU affinity, small-stack creation and the
// short polling join.
#pragma once

#include "core/AffinitySetting.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sched.h>

namespace velorin {

class VN_Thread;

// Registers the calling thread's handle with its kernel thread id (an entry
// of a reused handle is overwritten). Run by a new thread itself; registered,
// when given, is set with the entry (a thread object's own record that this
// start of it has registered).
void LinuxThreadAllowNice(std::atomic<bool>* registered = nullptr);

// The registered kernel id of a thread; the caller's own id when the handle is
// the calling thread; otherwise prints a programming-error text and gives 0.
int32_t findLinuxThreadId(pthread_t handle);

// True when the handle is in the registry (no message); id may be null.
bool lookupLinuxThreadId(pthread_t handle, int32_t* id);

// Waits up to 1 second for the thread to register itself, woken by the
// registration (no polling); prints the time-out text and returns false when
// it never does. With registered given, the wait is for that flag (set by
// LinuxThreadAllowNice): a new thread can get the handle of one that ended,
// whose entry is still listed.
bool waitForThreadRegistration(pthread_t handle, const std::atomic<bool>* registered = nullptr);

// Packed priority: 0 leaves the thread alone; positive p is SCHED_FIFO p;
// negative carries the policy in bits 8..15 and a level byte in bits 0..7
// (real-time priority for FIFO and RR, otherwise nice + 20).
constexpr int32_t packedPriority(int32_t policy, int32_t level)
{
    return static_cast<int32_t>(0x80000000u | (static_cast<uint32_t>(policy & 0xFF) << 8) |
                                static_cast<uint32_t>(level & 0xFF));
}
void setThreadPriority(pthread_t handle, int32_t packed);

// Gives the target the source's real-time priority as a SCHED_FIFO priority.
// False when the source can't be read or has priority 0.
bool copyThreadPriority(pthread_t source, pthread_t target);

// Whether real-time policies (SCHED_FIFO, SCHED_RR) are applied at all [on].
// A run that processes a file to the end as fast as it can turns them off:
// its lanes outnumber the processors, and real-time lanes would keep the
// reading thread, which runs at normal priority, off the processors they
// hold (and a batch run must not compete with a live instance's real-time
// threads). While off, setThreadPriority leaves a real-time request
// unapplied and copyThreadPriority finds no priority to copy.
void setRealtimePriorities(bool allowed);
bool realtimePrioritiesAllowed();
// Gives a running thread the normal policy (SCHED_OTHER, nice 0).
void setNormalPriority(pthread_t handle);

// Prints the real-time permission warning on the first call of the run.
void warnNoRealtimePriority();
extern int32_t realtimeWarningCount;

// Which once-flag guards the affinity texts of a caller.
enum AffinityCaller : int32_t {
    kAffinityCallerThread = 0,
    kAffinityCallerLane = 1,
    kAffinityCallerChainWorker = 2,
    kAffinityCallerCodec = 3,
};

// Every bit set: the process's processors, and no call for a thread that
// never had a set of its own.
constexpr uint64_t kAffinityMaskAll = ~uint64_t{0};

// The processors the process was started on (its affinity at the first
// call; detectCpu takes it at start-up, before any thread is placed): what
// "all CPUs" means, and the bound of every placement, so a program started
// under taskset or in a CPU set never leaves it.
const cpu_set_t& processCpuSet();

// A quiet run (-q) is not told that a mask names none of the process's
// processors (the automatic CPU layout numbers CPUs whatever the machine
// has); a failed placement call is still said.
void setPlacementNoticesQuiet(bool quiet);

// The CPU set of a mask: bit n selects CPU n (n = 0..63).
void cpuSetFromMask(uint64_t mask, cpu_set_t* set);

// Places a thread on the processors of a mask that the process may use.
// applied (in and out) records that the thread got a set of its own; an
// all-CPUs request on a thread that never had one makes no call. A mask
// that names none of the process's processors puts the thread on the
// process's set; that, and a failed call, is said once per caller kind.
void setThreadAffinity(pthread_t handle, uint64_t mask, bool* applied,
                       AffinityCaller caller = kAffinityCallerThread);

// The mask a setting selects: all for 1022, the stored mask for 1023, else the
// single CPU (no CPU for a number outside 0..63).
uint64_t affinityMaskOf(const AffinitySetting& setting);
// Follows a setting: places the thread when the setting differs from what
// state saw last (the first call always looks); no system call otherwise.
void applyAffinitySetting(pthread_t handle, const AffinitySetting& setting, AffinityState* state,
                          AffinityCaller caller = kAffinityCallerThread);

// Creates a thread on threadMain with a small stack (64 KiB, raised in 4 KiB
// steps up to 512 KiB while refused); falls back to default attributes.
int createSmallStackThread(pthread_t* handle, VN_Thread* thread);

// Two non-blocking join attempts, 10 ms apart; joined tells the outcome.
void tryJoinThread(pthread_t handle, bool* joined);

}  // namespace velorin
