#include "core/CpuFeatures.h"

#include "core/ThreadControl.h"

#include <cpuid.h>
#include <immintrin.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>

namespace velorin {

bool sseDetected = false;
bool avx2Detected = false;
int32_t simdLevel = 1;
bool sseOption = true;
bool avx2Option = true;
std::atomic<bool> useSse{false};
bool useAvx2 = false;
int32_t processorCount = -1;
static int32_t processorCountCopy = -1;
CpuChoice cpuChoices[kCpuChoiceCount];

const char* const kCpuChoiceDescriptions[kCpuChoiceCount] = {
    "User defined",
    "1 processing core",
    "1 Hyperthreaded processing core, optimized for latency",
    "2 Hyperthreaded processing cores, optimized for latency",
    "3 Hyperthreaded processing cores, optimized for latency",
    "4 Hyperthreaded processing cores, optimized for latency",
    "2 Processing cores, optimized for latency",
    "4 Processing cores, optimized for latency",
    "6 Processing cores, optimized for latency",
    "1 Hyperthreaded processing core, optimized for throughput",
    "2 Processing cores, optimized for throughput",
    "3 processing cores, optimized for throughput",
    "4 processing cores, optimized for throughput",
    "5 processing cores, optimized for throughput",
    "6 processing cores, optimized for throughput",
    "7 processing cores, optimized for throughput",
};

namespace {

constexpr int32_t kAlways = 0;  // available whatever the processor count
constexpr int32_t kNever = -1;  // never available / never shared

// One row per choice: cores, mode bytes, the least processor count that makes
// it available and the count at which it shares a core with I/O.
struct ChoiceRow {
    int32_t cores;
    uint8_t modeA, modeB;
    int32_t availableFrom;
    int32_t sharedAt;
};

constexpr ChoiceRow kChoiceRows[kCpuChoiceCount] = {
    {-1, 0, 0, kAlways, kNever},
    {1, 0, 0, kAlways, 1},
    {1, 1, 1, kNever, 2},
    {2, 1, 1, kNever, 4},
    {3, 1, 1, kNever, 6},
    {4, 1, 1, kNever, 8},
    {2, 1, 0, 2, 2},
    {4, 1, 0, 4, 4},
    {6, 1, 0, 6, 6},
    {2, 0, 0, kNever, 2},
    {2, 0, 0, 2, 2},
    {3, 0, 0, 3, 3},
    {4, 0, 0, 4, 4},
    {5, 0, 0, 5, 5},
    {6, 0, 0, 6, 6},
    {7, 0, 0, 7, 7},
};

// Only called once the CPU reports OSXSAVE; the target attribute keeps it a
// call of its own.
__attribute__((target("xsave"))) uint64_t readXcr0()
{
    return _xgetbv(0);
}

}  // namespace

bool osSupportsAvx()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((c & (osxsave | avx)) != (osxsave | avx)) return false;
    return (readXcr0() & 6) == 6;
}

void fillCpuChoices(int32_t processors)
{
    for (int i = 0; i < kCpuChoiceCount; ++i) {
        const ChoiceRow& r = kChoiceRows[i];
        cpuChoices[i].available = r.availableFrom == kAlways ||
                                  (r.availableFrom > 0 && processors >= r.availableFrom);
        cpuChoices[i].cores = r.cores;
        cpuChoices[i].modeA = r.modeA;
        cpuChoices[i].modeB = r.modeB;
        cpuChoices[i].sharedWithIo = r.sharedAt != kNever && processors == r.sharedAt;
    }
}

#ifdef __AVX2__
constexpr bool kBuiltForAvx2 = true;
#else
constexpr bool kBuiltForAvx2 = false;
#endif

void detectCpu(bool quiet)
{
    // The processors the program was started on, before any thread is placed.
    (void)processCpuSet();
    setPlacementNoticesQuiet(quiet);
    // Each notice is printed at most once per run.
    static bool osNoticePrinted = false;
    static bool compilerNoticePrinted = false;
    const bool osAvx = osSupportsAvx();
    unsigned a, b, c, d;
    const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    (void)__get_cpuid_max(0x80000000u, nullptr);
    if (maxLeaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        if (b & (1u << 5)) {
            if (!osAvx && !osNoticePrinted && !quiet) {
                osNoticePrinted = true;
                fprintf(stderr,
                        "Your CPU supports AVX2, but your OS does not. Disabling AVX2 optimizations.\n");
            }
            // A build for AVX2 (VELORIN_AVX2) has nothing to regret.
            if (!compilerNoticePrinted && !kBuiltForAvx2 && !quiet) {
                compilerNoticePrinted = true;
                fprintf(stderr,
                        "Your CPU supports AVX2, but due to compiler limitations, this binary was created "
                        "without AVX2 optimizations, which reduces its performance.\n");
            }
        }
    }
    sseDetected = __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 26));
    simdLevel = sseDetected ? 2 : 1;
    avx2Detected = false;
    useAvx2 = false;
    useSse = sseDetected && sseOption;
    processorCount = processorCountCopy = static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN));
    fillCpuChoices(processorCount);
}

int32_t usableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int32_t>(online) : 1;
}

void applySimdOptions()
{
    useAvx2 = avx2Option ? avx2Detected : false;
    useSse = sseOption ? sseDetected : false;
}

int32_t defaultCpuLatencyChoice()
{
    return cpuChoices[6].available ? 6 : 1;
}

int32_t defaultCpuThroughputChoice()
{
    if (cpuChoices[9].available) return 9;
    return cpuChoices[10].available ? 10 : 1;
}

}  // namespace velorin
