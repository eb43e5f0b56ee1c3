#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#include "core/ThreadControl.h"
#include "core/VN_Thread.h"

namespace velorin {

namespace {

// A registered thread that idles until it is stopped and tells its kernel id.
class IdleThread : public VN_Thread {
public:
    explicit IdleThread(bool allowNice = true)
        : VN_Thread(
              0, "Idle", [this] { idle(); }, false, allowNice, true)
    {}
    ~IdleThread() override { stop(); }

    int32_t waitForKernelId()
    {
        for (int i = 0; i < 2000 && kernelId.load() == 0; ++i) usleep(1000);
        return kernelId.load();
    }

    std::atomic<int32_t> kernelId{0};

private:
    void idle()
    {
        kernelId = static_cast<int32_t>(syscall(SYS_gettid));
        while (!stopRequested.load()) usleep(1000);
    }
};

struct Scheduling {
    int policy = -1;
    int priority = -1;
    int nice = -100;
};

Scheduling schedulingOf(pthread_t handle, int32_t kernelId)
{
    Scheduling s;
    sched_param param{};
    if (pthread_getschedparam(handle, &s.policy, &param) == 0) s.priority = param.sched_priority;
    errno = 0;
    s.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(kernelId));
    return s;
}

cpu_set_t affinityOf(pthread_t handle)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    pthread_getaffinity_np(handle, sizeof set, &set);
    return set;
}

}  // namespace

TEST(ThreadPriority, PackedValuesSetNiceAndRealtimePolicy)
{
    IdleThread t;
    ASSERT_EQ(t.start(), 0);
    const int32_t kernelId = t.waitForKernelId();
    ASSERT_NE(kernelId, 0);
    const pthread_t h = t.handle.load();

    t.setPriority(static_cast<int32_t>(0x8000001E));
    EXPECT_EQ(findLinuxThreadId(h), kernelId);
    EXPECT_TRUE(t.priorityApplied);
    Scheduling s = schedulingOf(h, kernelId);
    EXPECT_EQ(s.policy, SCHED_OTHER);
    EXPECT_EQ(s.nice, 10);

    t.setPriority(static_cast<int32_t>(0x80000014));
    s = schedulingOf(h, kernelId);
    if (s.nice != 0 && geteuid() != 0) GTEST_SKIP() << "no privilege to lower the nice value";
    EXPECT_EQ(s.policy, SCHED_OTHER);
    EXPECT_EQ(s.nice, 0);

    const int32_t warningsBefore = realtimeWarningCount;
    t.setPriority(packedPriority(SCHED_FIFO, 5));
    EXPECT_LT(packedPriority(SCHED_FIFO, 5), 0);
    s = schedulingOf(h, kernelId);
    if (s.policy != SCHED_FIFO && realtimeWarningCount > warningsBefore)
        GTEST_SKIP() << "no real-time permission (EPERM)";
    EXPECT_EQ(s.policy, SCHED_FIFO);
    EXPECT_EQ(s.priority, 5);

    // 0 leaves the thread as it is.
    t.setPriority(0);
    const Scheduling unchanged = schedulingOf(h, kernelId);
    EXPECT_EQ(unchanged.policy, SCHED_FIFO);
    EXPECT_EQ(unchanged.priority, 5);
    EXPECT_EQ(unchanged.nice, s.nice);

    // The real-time priority copies to another thread as SCHED_FIFO; a
    // source without one copies nothing.
    IdleThread other;
    ASSERT_EQ(other.start(), 0);
    const int32_t otherId = other.waitForKernelId();
    EXPECT_FALSE(copyThreadPriority(pthread_self(), other.handle.load()));
    EXPECT_EQ(schedulingOf(other.handle.load(), otherId).policy, SCHED_OTHER);
    EXPECT_TRUE(copyThreadPriority(h, other.handle.load()));
    s = schedulingOf(other.handle.load(), otherId);
    EXPECT_EQ(s.policy, SCHED_FIFO);
    EXPECT_EQ(s.priority, 5);
}

// With real-time priorities turned off (a run that processes a file), a
// real-time request is not applied, nothing copies, and a thread that had
// one is given the normal policy back.
TEST(ThreadPriority, RealtimeRequestsWaitWhileTurnedOff)
{
    IdleThread t;
    ASSERT_EQ(t.start(), 0);
    const int32_t kernelId = t.waitForKernelId();
    ASSERT_NE(kernelId, 0);
    const pthread_t h = t.handle.load();
    const int32_t warningsBefore = realtimeWarningCount;
    t.setPriority(7);
    if (schedulingOf(h, kernelId).policy != SCHED_FIFO && realtimeWarningCount > warningsBefore)
        GTEST_SKIP() << "no real-time permission (EPERM)";
    ASSERT_EQ(schedulingOf(h, kernelId).policy, SCHED_FIFO);

    IdleThread other;
    ASSERT_EQ(other.start(), 0);
    const int32_t otherId = other.waitForKernelId();
    // Turned on again however the test ends.
    struct RealtimeBack {
        ~RealtimeBack() { setRealtimePriorities(true); }
    } back;
    setRealtimePriorities(false);
    EXPECT_FALSE(realtimePrioritiesAllowed());
    EXPECT_FALSE(copyThreadPriority(h, other.handle.load()));
    other.setPriority(packedPriority(SCHED_FIFO, 5));
    EXPECT_EQ(schedulingOf(other.handle.load(), otherId).policy, SCHED_OTHER);
    setNormalPriority(h);
    const Scheduling normal = schedulingOf(h, kernelId);
    EXPECT_EQ(normal.policy, SCHED_OTHER);
    EXPECT_EQ(normal.priority, 0);
    t.setPriority(7);
    EXPECT_EQ(schedulingOf(h, kernelId).policy, SCHED_OTHER);

    setRealtimePriorities(true);
    t.setPriority(7);
    EXPECT_EQ(schedulingOf(h, kernelId).policy, SCHED_FIFO);
}

TEST(ThreadPriority, NeverStartedObjectIsLeftAlone)
{
    IdleThread t;
    t.setPriority(7);
    t.setPriority(static_cast<int32_t>(0x8000001E));
    EXPECT_FALSE(t.priorityApplied);
    EXPECT_EQ(t.handle.load(), pthread_t{0});
}

TEST(ThreadPriority, RegistryLookups)
{
    const int32_t ownId = static_cast<int32_t>(syscall(SYS_gettid));
    EXPECT_EQ(findLinuxThreadId(pthread_self()), ownId);

    // A handle that never registered (not a live thread; only compared).
    testing::internal::CaptureStderr();
    const int32_t id = findLinuxThreadId(pthread_t{1});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(id, 0);
    EXPECT_EQ(err,
              "Programming error: Thread not found in list of threads, LinuxThreadAllowNice call missing?\n");
    EXPECT_FALSE(lookupLinuxThreadId(pthread_t{1}, nullptr));

    IdleThread registered;
    ASSERT_EQ(registered.start(), 0);
    const int32_t kernelId = registered.waitForKernelId();
    EXPECT_TRUE(waitForThreadRegistration(registered.handle.load()));
    EXPECT_EQ(findLinuxThreadId(registered.handle.load()), kernelId);
}

TEST(ThreadPriority, RealtimeWarningPrintedOncePerRun)
{
    const int32_t before = realtimeWarningCount;
    testing::internal::CaptureStderr();
    warnNoRealtimePriority();
    warnNoRealtimePriority();
    warnNoRealtimePriority();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string text = "\nWarning: Cannot set realtime priority, run with sudo for realtime control.\n";
    EXPECT_EQ(err, before == 0 ? text : std::string());
    EXPECT_EQ(realtimeWarningCount, before + 3);
}

TEST(ThreadAffinity, MasksUseAllSixtyFourBits)
{
    cpu_set_t set;
    cpuSetFromMask(kAffinityMaskAll, &set);
    EXPECT_EQ(CPU_COUNT(&set), 64);
    EXPECT_TRUE(CPU_ISSET(63, &set));
    cpuSetFromMask(uint64_t{1} << 40, &set);
    EXPECT_EQ(CPU_COUNT(&set), 1);
    EXPECT_TRUE(CPU_ISSET(40, &set));

    AffinitySetting s;
    s.cpu = kAffinityAllCpus;
    EXPECT_EQ(affinityMaskOf(s), kAffinityMaskAll);
    s.cpu = kAffinityUseMask;
    s.mask = 0x0000'0030'0000'0005ull;
    EXPECT_EQ(affinityMaskOf(s), 0x0000'0030'0000'0005ull);
    s.cpu = 40;
    EXPECT_EQ(affinityMaskOf(s), uint64_t{1} << 40);
    s.cpu = -1;
    EXPECT_EQ(affinityMaskOf(s), 0u);
}

// The two lowest CPUs of a set of at least two (among CPUs 0 to 63).
std::pair<int, int> firstTwoCpus(const cpu_set_t& set)
{
    int first = -1, second = -1;
    for (int cpu = 0; cpu < 64 && second < 0; ++cpu) {
        if (CPU_ISSET(cpu, &set)) (first < 0 ? first : second) = cpu;
    }
    return {first, second};
}

// "All CPUs" gives a thread every online CPU, which covers at least the CPUs
// the process was started on (more when it was started under taskset).
bool containsAll(const cpu_set_t& set, const cpu_set_t& subset)
{
    cpu_set_t both;
    CPU_AND(&both, &set, &subset);
    return CPU_EQUAL(&both, &subset);
}

TEST(ThreadAffinity, AllCpusOnlyResetsAThreadThatWasPinned)
{
    cpu_set_t processSet;
    ASSERT_EQ(sched_getaffinity(0, sizeof processSet, &processSet), 0);
    if (CPU_COUNT(&processSet) < 2) GTEST_SKIP() << "needs two CPUs";
    const auto [first, second] = firstTwoCpus(processSet);

    IdleThread t;
    ASSERT_EQ(t.start(), 0);
    ASSERT_NE(t.waitForKernelId(), 0);
    const pthread_t h = t.handle.load();

    // Placed from outside; an all-CPUs request on a thread that never had a
    // specific mask must not touch it.
    cpu_set_t outside;
    CPU_ZERO(&outside);
    CPU_SET(second, &outside);
    ASSERT_EQ(pthread_setaffinity_np(h, sizeof outside, &outside), 0);
    AffinitySetting setting;
    setting.cpu = kAffinityAllCpus;
    t.affinity = &setting;
    t.applyAffinity();
    EXPECT_FALSE(t.affinityState.applied);
    cpu_set_t now = affinityOf(h);
    EXPECT_TRUE(CPU_EQUAL(&now, &outside));

    setting.cpu = first;
    t.applyAffinity();
    EXPECT_TRUE(t.affinityState.applied);
    now = affinityOf(h);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    EXPECT_TRUE(CPU_ISSET(first, &now));

    setting.cpu = kAffinityAllCpus;
    t.applyAffinity();
    EXPECT_TRUE(t.affinityState.applied);
    now = affinityOf(h);
    EXPECT_TRUE(containsAll(now, processSet));

    // The same through the mask form.
    bool applied = false;
    setThreadAffinity(h, uint64_t{1} << second, &applied);
    EXPECT_TRUE(applied);
    now = affinityOf(h);
    EXPECT_TRUE(CPU_EQUAL(&now, &outside));
    setThreadAffinity(h, kAffinityMaskAll, &applied);
    now = affinityOf(h);
    EXPECT_TRUE(containsAll(now, processSet));
}

// Following a setting places the thread only when the setting changed: a
// thread moved from outside stays where it was put while its setting stays
// the same, and takes a changed CPU or mask at the next call.
TEST(ThreadAffinity, FollowingASettingActsOnlyOnAChange)
{
    const cpu_set_t& processSet = processCpuSet();
    if (CPU_COUNT(&processSet) < 2) GTEST_SKIP() << "needs two CPUs";
    const auto [first, second] = firstTwoCpus(processSet);
    IdleThread t;
    ASSERT_EQ(t.start(), 0);
    ASSERT_NE(t.waitForKernelId(), 0);
    const pthread_t h = t.handle.load();
    AffinitySetting setting;
    setting.cpu = first;
    t.affinity = &setting;
    t.applyAffinity();
    cpu_set_t now = affinityOf(h);
    ASSERT_EQ(CPU_COUNT(&now), 1);
    ASSERT_TRUE(CPU_ISSET(first, &now));

    cpu_set_t outside;
    CPU_ZERO(&outside);
    CPU_SET(second, &outside);
    ASSERT_EQ(pthread_setaffinity_np(h, sizeof outside, &outside), 0);
    t.applyAffinity();
    now = affinityOf(h);
    EXPECT_TRUE(CPU_EQUAL(&now, &outside)) << "an unchanged setting placed the thread again";

    // Through the mask selector; only the mask changes the second time.
    setting.cpu = kAffinityUseMask;
    setting.mask = uint64_t{1} << first;
    t.applyAffinity();
    now = affinityOf(h);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    EXPECT_TRUE(CPU_ISSET(first, &now));
    setting.mask = (uint64_t{1} << first) | (uint64_t{1} << second);
    t.applyAffinity();
    now = affinityOf(h);
    EXPECT_EQ(CPU_COUNT(&now), 2);
    EXPECT_TRUE(CPU_ISSET(second, &now));

    setting.cpu = kAffinityAllCpus;
    t.applyAffinity();
    now = affinityOf(h);
    EXPECT_TRUE(CPU_EQUAL(&now, &processSet));
}

// A mask that names none of the process's CPUs leaves the thread on the
// process's set (a pinned thread goes back to it), and says so once.
TEST(ThreadAffinity, AMaskOutsideTheProcessLeavesTheProcessSet)
{
    const cpu_set_t& processSet = processCpuSet();
    uint64_t outsideMask = 0;
    int inside = -1;
    for (int cpu = 0; cpu < 64; ++cpu) {
        if (!CPU_ISSET(cpu, &processSet))
            outsideMask |= uint64_t{1} << cpu;
        else if (inside < 0)
            inside = cpu;
    }
    if (outsideMask == 0) GTEST_SKIP() << "the process may use CPUs 0 to 63";
    ASSERT_GE(inside, 0);
    IdleThread t;
    ASSERT_EQ(t.start(), 0);
    ASSERT_NE(t.waitForKernelId(), 0);
    const pthread_t h = t.handle.load();

    testing::internal::CaptureStderr();
    bool applied = false;
    setThreadAffinity(h, outsideMask, &applied, kAffinityCallerLane);
    EXPECT_FALSE(applied);
    setThreadAffinity(h, uint64_t{1} << inside, &applied, kAffinityCallerLane);
    EXPECT_TRUE(applied);
    setThreadAffinity(h, outsideMask, &applied, kAffinityCallerLane);
    const std::string err = testing::internal::GetCapturedStderr();
    cpu_set_t now = affinityOf(h);
    EXPECT_TRUE(CPU_EQUAL(&now, &processSet));
    size_t lines = 0;
    for (size_t at = err.find("names no processor"); at != std::string::npos;
         at = err.find("names no processor", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << err;
}

}  // namespace velorin

namespace velorin {
namespace {

// A body that records the handle it finds in its object the moment it runs.
class HandleProbe : public VN_Thread {
public:
    HandleProbe()
        : VN_Thread(
              0, "HandleProbe", [this] { seen = handle.load(); }, false, true, true)
    {}
    ~HandleProbe() override { stop(); }
    std::atomic<pthread_t> seen{0};
};

// A plain thread that registers only after a pause.
void* registerLate(void*)
{
    usleep(50 * 1000);
    LinuxThreadAllowNice();
    usleep(50 * 1000);
    return nullptr;
}

}  // namespace

TEST(ThreadStart, BodyRunsWithItsOwnHandleSet)
{
    for (int round = 0; round < 20; ++round) {
        HandleProbe t;
        ASSERT_EQ(t.start(), 0);
        const pthread_t h = t.handle.load();
        t.stop();
        EXPECT_NE(t.seen.load(), pthread_t{0});
        EXPECT_TRUE(pthread_equal(t.seen.load(), h));
    }
}

// A body that records its kernel id and returns at once.
class ShortThread : public VN_Thread {
public:
    ShortThread()
        : VN_Thread(
              0, "Short", [this] { kernelId = static_cast<int32_t>(syscall(SYS_gettid)); }, false, true, true)
    {}
    ~ShortThread() override { stop(); }
    std::atomic<int32_t> kernelId{0};
};

TEST(ThreadStart, PriorityWaitsForThisStartsRegistration)
{
    // Started again, the thread usually gets its ended run's handle (the
    // stack is reused), whose entry is still listed: the priority must wait
    // for the new run's own registration and see its kernel id.
    ShortThread t;
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(t.start(), 0);
        t.setPriority(packedPriority(SCHED_OTHER, 20));
        int32_t listed = 0;
        ASSERT_TRUE(lookupLinuxThreadId(t.handle.load(), &listed));
        t.stop();
        EXPECT_EQ(listed, t.kernelId.load()) << "round " << round;
    }
}

TEST(ThreadStart, RegistrationWaitEndsWithTheRegistration)
{
    // A stack of the test's own: the handle of a thread started on a cached
    // stack can be an ended thread's, whose entry is still listed.
    alignas(4096) static char stack[256 * 1024];
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstack(&attr, stack, sizeof stack), 0);
    pthread_t late;
    ASSERT_EQ(pthread_create(&late, &attr, registerLate, nullptr), 0);
    pthread_attr_destroy(&attr);
    ASSERT_FALSE(lookupLinuxThreadId(late, nullptr));
    testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    const bool registered = waitForThreadRegistration(late);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    pthread_join(late, nullptr);
    EXPECT_TRUE(registered);
    // Woken by the registration, not by the one-second limit.
    EXPECT_GE(waited, std::chrono::milliseconds(40));
    EXPECT_LT(waited, std::chrono::milliseconds(900));
}

TEST(ThreadStart, RegistrationWaitGivesUpAfterOneSecond)
{
    testing::internal::CaptureStderr();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitForThreadRegistration(pthread_t{3}));
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Wait for thread startup timed out (after 1 second), setting nice levels might fail.\n");
    EXPECT_GE(waited, std::chrono::milliseconds(990));
}

}  // namespace velorin
