// FIFOs and devices where the program expects files: a FIFO input without a
// writer or a FIFO output without a reader waits only until the first stop
// signal, which ends the run with 128 + its number; a FIFO settings file, a
// FIFO override file and an override file that is /dev/zero are never
// waited for or read, so those runs end by themselves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "DriverTestSupport.h"

namespace velorin {

using namespace driver_test;

namespace {

// The program started with standard error in errPath (standard input and
// output /dev/null); its process id.
pid_t startProgram(const std::vector<std::string>& args, const std::string& errPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{VELORIN_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit code (128 + the signal for a killed program), or -1 when it was
// still running after `seconds` (it is then killed).
int waitForExit(pid_t pid, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool waitForText(const std::string& path, const std::string& text, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (contains(readText(path), text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

TEST(SpecialFilesProgram, FirstStopSignalEndsTheWaitForTheOtherEndOfAFifo)
{
    writeFile("sf-in.raw", encodeSamples(testSignal(5000), 16, false));
    ASSERT_EQ(mkfifo("sf.fifo", 0644), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* unwritten;  // a file the run must not create
    } cases[] = {
        {"input without a writer", {"sf.fifo", "sf-out.raw"}, "sf-out.raw"},
        {"output without a reader", {"sf-in.raw", "sf.fifo"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = startProgram(c.args, "sf.err");
        ASSERT_GT(pid, 0);
        // The pass opens its files right after the options are applied.
        EXPECT_TRUE(waitForText("sf.err", "Converting", 60.0));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        kill(pid, SIGTERM);
        EXPECT_EQ(waitForExit(pid, 15.0), 128 + SIGTERM) << readText("sf.err");
        EXPECT_TRUE(contains(readText("sf.err"), "Interrupted by signal 15 while sf.fifo was opened.\n"))
            << readText("sf.err");
        if (c.unwritten) {
            EXPECT_FALSE(fileExists(c.unwritten));
        }
    }
    std::remove("sf.fifo");
    std::remove("sf.err");
    std::remove("sf-in.raw");
}

TEST(SpecialFilesProgram, FifoAndDeviceSettingsFilesAreNeverWaitedFor)
{
    writeFile("sp-in.raw", encodeSamples(testSignal(5000), 16, false));
    const std::string settings = "[Stereo]\nStereo Image Enabled=0\n";
    writeFile("sp.vnx", Bytes(settings.begin(), settings.end()));
    ASSERT_EQ(mkfifo("sp.fifo", 0644), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* overrideTarget;  // what .vn.gui_override links to, or null
        int exitCode;
        const char* message;
    } cases[] = {
        {"FIFO settings file",
         {"-q", "-s", "sp.fifo", "sp-in.raw", "sp-out.raw"},
         nullptr,
         1,
         "Settings file sp.fifo is not a regular file.\n"},
        {"FIFO override file", {"-q", "-s", "sp.vnx", "sp-in.raw", "sp-out.raw"}, "sp.fifo", 0, nullptr},
        {"override file of /dev/zero",
         {"-q", "-s", "sp.vnx", "sp-in.raw", "sp-out.raw"},
         "/dev/zero",
         0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(".vn.gui_override");
        if (c.overrideTarget) {
            ASSERT_EQ(symlink(c.overrideTarget, ".vn.gui_override"), 0);
        }
        const pid_t pid = startProgram(c.args, "sp.err");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(waitForExit(pid, 45.0), c.exitCode) << readText("sp.err");
        if (c.message) {
            EXPECT_TRUE(contains(readText("sp.err"), c.message)) << readText("sp.err");
        }
        EXPECT_EQ(readFile("sp-out.raw").size(), 20000u);
        std::remove("sp-out.raw");
    }
    std::remove(".vn.gui_override");
    for (const char* name : {"sp.fifo", "sp.err", "sp-in.raw", "sp.vnx"}) std::remove(name);
}

}  // namespace velorin
