#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "PagesTestSupport.h"
#include "core/EditionMarkers.h"

namespace velorin {

namespace {

long long threadCpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

// Run in a fresh process by the test below: builds the lists, sections and
// help texts and prints the CPU time that took (the thread's own time, so
// that other work on the machine does not count).
TEST(StartUpChild, BuildTime)
{
    if (std::getenv("VELORIN_STARTUP_CHILD") == nullptr)
        GTEST_SKIP() << "run by StartUp.BuildsQuicklyAndSilently";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const long long start = threadCpuMicroseconds();
    initOptionLists();
    initHelpTexts();
    const long long elapsed = threadCpuMicroseconds() - start;
    // Nothing is printed while building.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::printf("BUILD_MICROSECONDS=%lld\n", elapsed);
}

// In fresh processes: building prints nothing and takes less than 5 ms.
TEST(StartUp, BuildsQuicklyAndSilently)
{
    const std::string command = "VELORIN_STARTUP_CHILD=1 /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=StartUpChild.BuildTime";
    long long best = -1;
    // The best of five, so that a busy moment does not decide.
    for (int run = 0; run < 5; ++run) {
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256];
        long long micros = -1;
        while (std::fgets(line, sizeof line, pipe)) std::sscanf(line, "BUILD_MICROSECONDS=%lld", &micros);
        ASSERT_EQ(pclose(pipe), 0);  // the child's checks passed
        ASSERT_GE(micros, 0);
        if (best < 0 || micros < best) best = micros;
    }
    std::printf("option lists, sections and help texts built in %lld us\n", best);
    // Building touches a few hundred kilobytes of fresh memory; on a machine
    // whose CPUs are all busy the page faults alone can take longer than the
    // budget, so the time only counts when the machine has room.
#if defined(__SANITIZE_ADDRESS__)
    return;  // the sanitizers' own bookkeeping is not start-up time
#endif
    double load = 0.0;
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (getloadavg(&load, 1) == 1 && cpus > 0 && load > static_cast<double>(cpus)) {
        GTEST_SKIP() << "load average " << load << " on " << cpus << " CPUs: start-up time not judged";
    }
    // The same for the processes runnable right now (the average lags
    // behind a test run that has just started its parallel tests).
    long runnable = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        double ignored[3];
        if (std::fscanf(f, "%lf %lf %lf %ld", &ignored[0], &ignored[1], &ignored[2], &runnable) != 4)
            runnable = 0;
        std::fclose(f);
    }
    if (cpus > 0 && best >= 5000 && runnable > cpus / 2) {
        GTEST_SKIP() << runnable << " runnable processes on " << cpus << " CPUs: start-up time not judged";
    }
    EXPECT_LT(best, 5000);
}

TEST(StartUp, EditionMarkers)
{
    struct Case {
        const char* marker;
        bool wix;
        bool vop;
        bool standard;
    } cases[] = {
        {nullptr, false, false, true},
        {".vn.wix", true, false, false},
        {".vn.vop2", false, true, false},
        {".vn.vop4", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker ? c.marker : "no marker");
        if (c.marker) std::ofstream(c.marker).put('\n');
        probeEditionMarkers();
        EXPECT_EQ(wixEdition, c.wix);
        EXPECT_EQ(vopEdition, c.vop);
        EXPECT_EQ(standardEdition, c.standard);
        if (c.marker) std::remove(c.marker);
    }
}

}  // namespace velorin
