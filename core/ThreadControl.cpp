#include "core/ThreadControl.h"

#include "core/RelaxedValue.h"
#include "core/VN_Thread.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velorin {

namespace {

std::mutex registryMutex;
// Signalled after each registration, so a waiter goes on at once.
std::condition_variable registryChanged;
std::map<pthread_t, int32_t>& registry()
{
    static std::map<pthread_t, int32_t> map;
    return map;
}

constexpr const char* kRegistrationTimeoutText =
    "Error: Wait for thread startup timed out (after 1 second), setting nice levels might fail.\n";
constexpr const char* kThreadNotFoundText =
    "Programming error: Thread not found in list of threads, LinuxThreadAllowNice call missing?\n";

// Once-flags of the scheduling texts (plain integers; a duplicate line under
// a race is harmless).
int32_t onceThreadNotFound = 0;
int32_t oncePolicyUnknown = 0;
int32_t oncePolicyOrPriorityUnknown = 0;
int32_t onceSchedError = 0;
int32_t onceNiceNoProcess = 0;
int32_t onceNiceAccess = 0;
int32_t onceNicePermission = 0;
int32_t oncePrioCopy = 0;
int32_t onceAffinity[4] = {0, 0, 0, 0};
int32_t onceAffinityOutside[4] = {0, 0, 0, 0};
std::atomic<bool> placementNoticesQuiet{false};

bool firstTime(int32_t* flag)
{
    if (*flag != 0) return false;
    *flag = 1;
    return true;
}

int32_t currentKernelId()
{
    return static_cast<int32_t>(syscall(SYS_gettid));
}

// Reports a failed policy change by its error code.
void reportPolicyFailure(pthread_t handle, int code, int policy, int priority, int32_t packed)
{
    switch (code) {
    case ESRCH:
        if (firstTime(&onceThreadNotFound))
            fprintf(stderr, "Thread ID %lu cannot be found\n", static_cast<unsigned long>(handle));
        break;
    case EPERM: warnNoRealtimePriority(); break;
    case EINVAL:
        if (firstTime(&oncePolicyUnknown)) fprintf(stderr, "Policy %i unknown\n", policy);
        break;
    case ENOTSUP:
        if (firstTime(&oncePolicyOrPriorityUnknown))
            fprintf(stderr, "Policy %i or priority %i unknown\n", policy, packed);
        break;
    default:
        if (firstTime(&onceSchedError)) {
            char osName[32] = {0};
            pthread_getname_np(handle, osName, sizeof osName);
            osName[31] = 0;
            fprintf(stderr,
                    "Error setting %s policy/priority to %d/%d - return code %d (might need sudo rights)\n",
                    osName, policy, priority, code);
        }
        break;
    }
}

}  // namespace

int32_t realtimeWarningCount = 0;

namespace {
std::atomic<bool> realtimeAllowed{true};
}  // namespace

void setRealtimePriorities(bool allowed)
{
    realtimeAllowed.store(allowed, std::memory_order_relaxed);
}

bool realtimePrioritiesAllowed()
{
    return realtimeAllowed.load(std::memory_order_relaxed);
}

void setNormalPriority(pthread_t handle)
{
    if (handle == 0) return;
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(handle, SCHED_OTHER, &param);
}

void LinuxThreadAllowNice(std::atomic<bool>* registered)
{
    const int32_t id = currentKernelId();
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        registry()[pthread_self()] = id;
        if (registered) registered->store(true);
    }
    registryChanged.notify_all();
}

bool lookupLinuxThreadId(pthread_t handle, int32_t* id)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    auto it = registry().find(handle);
    if (it == registry().end()) return false;
    if (id) *id = it->second;
    return true;
}

int32_t findLinuxThreadId(pthread_t handle)
{
    int32_t id = 0;
    if (lookupLinuxThreadId(handle, &id)) return id;
    if (pthread_equal(handle, pthread_self())) return currentKernelId();
    fputs(kThreadNotFoundText, stderr);
    return 0;
}

bool waitForThreadRegistration(pthread_t handle, const std::atomic<bool>* registered)
{
    std::unique_lock<std::mutex> lock(registryMutex);
    const bool done = registryChanged.wait_for(lock, std::chrono::seconds(1), [handle, registered] {
        return registered ? registered->load() : registry().find(handle) != registry().end();
    });
    if (done) return true;
    lock.unlock();
    fputs(kRegistrationTimeoutText, stderr);
    return false;
}

void warnNoRealtimePriority()
{
    if (realtimeWarningCount == 0)
        fputs("\nWarning: Cannot set realtime priority, run with sudo for realtime control.\n", stderr);
    realtimeWarningCount = realtimeWarningCount + 1;
}

void setThreadPriority(pthread_t handle, int32_t packed)
{
    if (packed == 0) return;

    int policy = SCHED_FIFO;
    int level = packed;
    if (packed < 0) {
        policy = (packed >> 8) & 0xFF;
        level = packed & 0xFF;
    }

    if (policy == SCHED_FIFO || policy == SCHED_RR) {
        if (!realtimePrioritiesAllowed()) return;
        sched_param param{};
        param.sched_priority = level;
        const int rc = pthread_setschedparam(handle, policy, &param);
        if (rc != 0) reportPolicyFailure(handle, rc, policy, level, packed);
        return;
    }

    // Other policies run at priority 0; the level byte gives the nice value.
    sched_param param{};
    param.sched_priority = 0;
    const int rc = pthread_setschedparam(handle, policy, &param);
    if (rc != 0) reportPolicyFailure(handle, rc, policy, 0, packed);

    int32_t kernelId = 0;
    if (!lookupLinuxThreadId(handle, &kernelId)) {
        if (!pthread_equal(handle, pthread_self())) {
            fputs(kThreadNotFoundText, stderr);
            return;
        }
        kernelId = currentKernelId();
    }
    if (kernelId == 0) return;

    if (setpriority(PRIO_PROCESS, static_cast<id_t>(kernelId), level - 20) != 0) {
        const int err = errno;
        if (err == ESRCH) {
            if (firstTime(&onceNiceNoProcess))
                fprintf(stderr, "Error setting nice to %d: No PRIO_PROCESS with pid %i was located\n", level,
                        kernelId);
        } else if (err == EACCES) {
            if (firstTime(&onceNiceAccess))
                fprintf(stderr,
                        "Error setting nice to %d: missing privileges to set a lower process priority\n",
                        level);
        } else if (err == EPERM) {
            if (firstTime(&onceNicePermission))
                fprintf(stderr,
                        "Error setting nice to %d: user ID does not match our user ID (might be missing "
                        "privileges)\n",
                        level);
        }
    }
}

bool copyThreadPriority(pthread_t source, pthread_t target)
{
    if (!realtimePrioritiesAllowed()) return false;
    int policy = 0;
    sched_param param{};
    const int rc = pthread_getschedparam(source, &policy, &param);
    if (rc != 0) {
        if (firstTime(&oncePrioCopy))
            fprintf(stderr, "Prio copy from thread %lu to %lu failed with code %d\n",
                    static_cast<unsigned long>(source), static_cast<unsigned long>(target), rc);
        return false;
    }
    if (param.sched_priority == 0) return false;
    setThreadPriority(target, param.sched_priority);
    return true;
}

void cpuSetFromMask(uint64_t mask, cpu_set_t* set)
{
    CPU_ZERO(set);
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (mask & (uint64_t{1} << cpu)) CPU_SET(cpu, set);
    }
}

void setPlacementNoticesQuiet(bool quiet)
{
    placementNoticesQuiet.store(quiet, std::memory_order_relaxed);
}

const cpu_set_t& processCpuSet()
{
    static const cpu_set_t set = [] {
        cpu_set_t s;
        CPU_ZERO(&s);
        if (sched_getaffinity(0, sizeof s, &s) == 0 && CPU_COUNT(&s) > 0) return s;
        CPU_ZERO(&s);
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        for (long cpu = 0; cpu < (online > 0 ? online : 1) && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &s);
        return s;
    }();
    return set;
}

void setThreadAffinity(pthread_t handle, uint64_t mask, bool* applied, AffinityCaller caller)
{
    const int index = (caller >= 0 && caller < 4) ? caller : 0;
    const cpu_set_t& process = processCpuSet();
    cpu_set_t set = process;
    if (mask != kAffinityMaskAll) {
        cpu_set_t chosen;
        cpuSetFromMask(mask, &chosen);
        CPU_AND(&chosen, &chosen, &process);
        if (CPU_COUNT(&chosen) > 0) {
            set = chosen;
            *applied = true;
        } else if (!placementNoticesQuiet.load(std::memory_order_relaxed) &&
                   firstTime(&onceAffinityOutside[index])) {
            fprintf(stderr,
                    "CPU affinity mask 0x%" PRIx64
                    " names no processor this program may use; the thread runs on all of its processors.\n",
                    mask);
        }
    }
    if (!*applied) return;

    const int rc = pthread_setaffinity_np(handle, sizeof set, &set);
    if (rc != 0) {
        if (firstTime(&onceAffinity[index]))
            fprintf(stderr, "Setting CPU affinity failed, mask 0x%" PRIx64 ", error 0x%x.\n", mask,
                    static_cast<unsigned>(rc));
    }
}

uint64_t affinityMaskOf(const AffinitySetting& setting)
{
    if (setting.cpu == kAffinityAllCpus) return kAffinityMaskAll;
    if (setting.cpu == kAffinityUseMask) return setting.mask;
    if (setting.cpu >= 0 && setting.cpu < 64) return uint64_t{1} << setting.cpu;
    return 0;
}

void publishAffinitySetting(AffinitySetting& applied, const AffinitySetting& staged)
{
    publishField(applied.cpu, readField(staged.cpu));
    publishField(applied.mask, readField(staged.mask));
    publishField(applied.flag, readField(staged.flag));
}

void applyAffinitySetting(pthread_t handle, const AffinitySetting& setting, AffinityState* state,
                          AffinityCaller caller)
{
    const int32_t cpu = readField(setting.cpu);
    const uint64_t mask = readField(setting.mask);
    // The mask matters only for the explicit-mask selector.
    const uint64_t seenMask = cpu == kAffinityUseMask ? mask : 0;
    if (state->cpu.load(std::memory_order_relaxed) == cpu &&
        state->mask.load(std::memory_order_relaxed) == seenMask)
        return;
    state->cpu.store(cpu, std::memory_order_relaxed);
    state->mask.store(seenMask, std::memory_order_relaxed);
    AffinitySetting seen;
    seen.cpu = cpu;
    seen.mask = mask;
    bool applied = state->applied.load(std::memory_order_relaxed);
    setThreadAffinity(handle, affinityMaskOf(seen), &applied, caller);
    state->applied.store(applied, std::memory_order_relaxed);
}

int createSmallStackThread(pthread_t* handle, VN_Thread* thread)
{
    constexpr int kPreferredSize = 65536;
    pthread_attr_t attr;
    bool attrReady = pthread_attr_init(&attr) == 0;
    int acceptedSize = 0;
    if (attrReady) {
        for (int size = kPreferredSize; size <= 524288; size += 4096) {
            const int rc = pthread_attr_setstacksize(&attr, static_cast<size_t>(size));
            if (rc == 0) {
                acceptedSize = size;
                break;
            }
            if (rc != EINVAL) break;
        }
    }

    int result = -1;
    if (acceptedSize != 0) {
        if (acceptedSize != kPreferredSize && acceptedSize != 131072)
            fprintf(stderr, "Warning: using stack size %d instead of %d\n", acceptedSize, kPreferredSize);
        result = pthread_create(handle, &attr, threadMain, thread);
    }
    if (attrReady) pthread_attr_destroy(&attr);
    if (acceptedSize == 0 || result != 0) {
        fputs("Warning: Failed to create small stack thread.\n", stderr);
        result = pthread_create(handle, nullptr, threadMain, thread);
    }
    return result;
}

void tryJoinThread(pthread_t handle, bool* joined)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (pthread_tryjoin_np(handle, nullptr) == 0) {
            *joined = true;
            return;
        }
        usleep(10000);
    }
    *joined = false;
}

}  // namespace velorin
