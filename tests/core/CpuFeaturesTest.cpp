// CPU detection, the SIMD switches and the table of CPU configuration choices.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/CpuFeatures.h"

namespace velorin {

namespace {

constexpr const char* kOsNotice =
    "Your CPU supports AVX2, but your OS does not. Disabling AVX2 optimizations.\n";
constexpr const char* kCompilerNotice =
    "Your CPU supports AVX2, but due to compiler limitations, this binary was created without AVX2 "
    "optimizations, which reduces its performance.\n";

#ifdef __AVX2__
constexpr bool kBuiltForAvx2 = true;
#else
constexpr bool kBuiltForAvx2 = false;
#endif

// What detectCpu should print on this machine, from the compiler's own
// processor checks; a build for AVX2 has no compiler notice to give.
std::string expectedNotices()
{
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2")) return "";
    return std::string(__builtin_cpu_supports("avx") ? "" : kOsNotice) +
           (kBuiltForAvx2 ? "" : kCompilerNotice);
}

struct ChoiceCase {
    int processors;
    std::set<int> available;
    std::set<int> shared;
    int latency;
    int throughput;
};

class CpuChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(CpuChoices, AvailabilitySharingAndDefaults)
{
    const ChoiceCase& c = GetParam();
    fillCpuChoices(c.processors);
    std::set<int> available, shared;
    for (int i = 0; i < kCpuChoiceCount; ++i) {
        if (cpuChoices[i].available) available.insert(i);
        if (cpuChoices[i].sharedWithIo) shared.insert(i);
    }
    EXPECT_EQ(available, c.available);
    EXPECT_EQ(shared, c.shared);
    EXPECT_EQ(defaultCpuLatencyChoice(), c.latency);
    EXPECT_EQ(defaultCpuThroughputChoice(), c.throughput);
}

INSTANTIATE_TEST_SUITE_P(
    ProcessorCounts, CpuChoices,
    ::testing::Values(ChoiceCase{1, {0, 1}, {1}, 1, 1}, ChoiceCase{2, {0, 1, 6, 10}, {2, 6, 9, 10}, 6, 10},
                      ChoiceCase{4, {0, 1, 6, 7, 10, 11, 12}, {3, 7, 12}, 6, 10},
                      ChoiceCase{8, {0, 1, 6, 7, 8, 10, 11, 12, 13, 14, 15}, {5}, 6, 10},
                      // An unknown count (the processor query failed) still offers 0 and 1.
                      ChoiceCase{-1, {0, 1}, {}, 1, 1}));

TEST(CpuChoicesTable, CoresAndModeBytes)
{
    fillCpuChoices(4);
    const int cores[kCpuChoiceCount] = {-1, 1, 1, 2, 3, 4, 2, 4, 6, 2, 2, 3, 4, 5, 6, 7};
    const int modes[kCpuChoiceCount] = {0, 0, 11, 11, 11, 11, 10, 10, 10, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < kCpuChoiceCount; ++i) {
        EXPECT_EQ(cpuChoices[i].cores, cores[i]) << "choice " << i;
        EXPECT_EQ(cpuChoices[i].modeA * 10 + cpuChoices[i].modeB, modes[i]) << "choice " << i;
    }
    EXPECT_STREQ(kCpuChoiceDescriptions[0], "User defined");
    EXPECT_STREQ(kCpuChoiceDescriptions[7], "4 Processing cores, optimized for latency");
    EXPECT_STREQ(kCpuChoiceDescriptions[15], "7 processing cores, optimized for throughput");
}

TEST(CpuDetection, FindsThisMachinesFeaturesAndProcessors)
{
    __builtin_cpu_init();
    sseOption = true;
    detectCpu();
    EXPECT_EQ(sseDetected, static_cast<bool>(__builtin_cpu_supports("sse2")));
    EXPECT_EQ(simdLevel, sseDetected ? 2 : 1);
    EXPECT_FALSE(avx2Detected);
    EXPECT_FALSE(useAvx2);
    EXPECT_EQ(useSse, sseDetected);
    EXPECT_EQ(osSupportsAvx(), static_cast<bool>(__builtin_cpu_supports("avx")));
    EXPECT_EQ(processorCount, static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)));

    CpuChoice detected[kCpuChoiceCount];
    std::copy(cpuChoices, cpuChoices + kCpuChoiceCount, detected);
    fillCpuChoices(processorCount);
    for (int i = 0; i < kCpuChoiceCount; ++i) {
        EXPECT_EQ(detected[i].available, cpuChoices[i].available) << "choice " << i;
        EXPECT_EQ(detected[i].sharedWithIo, cpuChoices[i].sharedWithIo) << "choice " << i;
    }
}

TEST(CpuDetection, SseOptionOffTurnsSseOffAtOnce)
{
    detectCpu();
    ASSERT_TRUE(sseDetected) << "x86-64 always has SSE2";
    sseOption = false;
    applySimdOptions();
    EXPECT_FALSE(useSse);
    detectCpu();
    EXPECT_FALSE(useSse) << "detection keeps the user's choice";
    sseOption = true;
    applySimdOptions();
    EXPECT_TRUE(useSse);

    avx2Option = true;
    applySimdOptions();
    EXPECT_FALSE(useAvx2) << "there are no AVX2 code paths";
}

TEST(CpuDetectionDeathTest, Avx2NoticeIsPrintedOncePerProcess)
{
    // Runs in a fresh process so that no earlier detection has printed yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            detectCpu();
            detectCpu();
            fflush(stderr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Eq(expectedNotices()));
}

TEST(CpuDetection, ProgramPrintsAvx2NoticeOnce)
{
    const std::string command = std::string("timeout 60 \"") + VELORIN_BINARY +
                                "\" -h 2>&1 >/dev/null </dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string err;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, p)) > 0) err.append(buf, got);
    pclose(p);

    const std::string notice = kCompilerNotice;
    int count = 0;
    for (size_t at = err.find(notice); at != std::string::npos; at = err.find(notice, at + 1)) ++count;
    EXPECT_EQ(count, expectedNotices().find(notice) == std::string::npos ? 0 : 1) << err;
}

// The processors a run may use follow the affinity mask (taskset, a cgroup
// CPU set), not the online count: a thread bound to one or two processors
// sees one or two.
TEST(CpuDetection, UsableProcessorsFollowTheAffinityMask)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(usableProcessorCount(), static_cast<int32_t>(allowed.size()));
    EXPECT_LE(usableProcessorCount(), static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN)));

    for (size_t take : {size_t(1), size_t(2)}) {
        if (take > allowed.size()) continue;
        int32_t seen = 0;
        std::thread bound([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < take; ++i) CPU_SET(allowed[i], &some);
            if (sched_setaffinity(0, sizeof(some), &some) == 0) seen = usableProcessorCount();
        });
        bound.join();
        EXPECT_EQ(seen, static_cast<int32_t>(take));
    }
}

}  // namespace

}  // namespace velorin
