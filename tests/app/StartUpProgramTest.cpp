// Help and command-line errors are answered before the processor, the chain
// and the lanes are built (those take well over 40 MiB): the run's peak
// memory stays small, and the standard error is byte for byte what a run
// that built everything first prints (the start-up text shown and taken
// back, then the answer). A -p still reaches the preset library.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

struct Answer {
    int exitCode = -1;
    std::string err;
    long peakKiB = 0;
    long spawnerKiB = 0;  // this process's resident memory at the spawn
};

// The kernel keeps the larger of the spawning process's memory and the
// program's own as the program's peak: only a peak above the spawner's
// says what the program took.
long residentKiB()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

Answer answerOf(const std::vector<std::string>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "su.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{VELORIN_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Answer a;
    a.spawnerKiB = residentKiB();
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        a.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        a.peakKiB = usage.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&actions);
    a.err = readText("su.err");
    std::remove("su.err");
    return a;
}

}  // namespace

TEST(StartUpProgram, HelpAndUsageErrorsAreAnsweredWithoutBuildingTheProcessor)
{
    const std::string shownAndTakenBack = "Creating processing objects..." + std::string(30, '\b') +
                                          std::string(31, ' ') + std::string(31, '\b');
    const struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* text;
    } cases[] = {
        {{"-h"}, 0, "Options can be used in random order.\n"},
        {{"in.wav", "-z"}, 1, "Error: Unknown option -z specified\n\n"},
        {{"in.wav"}, 1, "Error: Missing file name(s)\n"},
        {{"-l", "5", "in.wav", "out.wav"}, 1, "Invalid latency value (5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Answer a = answerOf(c.args);
        EXPECT_EQ(a.exitCode, c.exitCode) << a.err;
        EXPECT_TRUE(contains(a.err, c.text)) << a.err;
        EXPECT_EQ(a.err.rfind(shownAndTakenBack.substr(0, 30), 0), 0u) << a.err;
        EXPECT_TRUE(contains(a.err, shownAndTakenBack.substr(30))) << a.err;
        if (a.spawnerKiB < 40 * 1024) {
            EXPECT_LT(a.peakKiB, 40 * 1024) << "peak memory of the answer";
        }
    }
    // Quiet: no start-up text.
    const Answer quiet = answerOf({"-q", "-h"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err.find("Creating"), std::string::npos);
    // -p needs the preset library: it is built, and the categories listed.
    const Answer presets = answerOf({"-p"});
    EXPECT_EQ(presets.exitCode, 1);
    EXPECT_TRUE(contains(presets.err, "Category: Broadcasting\n")) << presets.err;
}

}  // namespace velorin
