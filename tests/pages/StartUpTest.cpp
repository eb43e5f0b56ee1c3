#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "PagesTestSupport.h"
#include "framework/base/EditionMarkers.h"

namespace velorin {

// Run in a fresh process by the test below: builds the lists, sections and
// help texts and prints how long that took.
TEST(StartUpChild, BuildTime) {
    if (std::getenv("VELORIN_STARTUP_CHILD") == nullptr) GTEST_SKIP() << "run by StartUp.BuildsQuickly";
    const auto start = std::chrono::steady_clock::now();
    initOptionLists();
    initHelpTexts();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("BUILD_MICROSECONDS=%lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
}

TEST(StartUp, BuildsQuickly) {
    const std::string command =
        "VELORIN_STARTUP_CHILD=1 /proc/" + std::to_string(getpid()) + "/exe --gtest_filter=StartUpChild.BuildTime";
    long long best = -1;
    // The best of three runs, so that a busy machine does not decide.
    for (int run = 0; run < 3; ++run) {
        std::FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[256];
        long long micros = -1;
        while (std::fgets(line, sizeof line, pipe)) std::sscanf(line, "BUILD_MICROSECONDS=%lld", &micros);
        ASSERT_EQ(pclose(pipe), 0);
        ASSERT_GE(micros, 0);
        if (best < 0 || micros < best) best = micros;
    }
    std::printf("option lists, sections and help texts built in %lld us\n", best);
    EXPECT_LT(best, 5000);
}

TEST(StartUp, EditionMarkers) {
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
