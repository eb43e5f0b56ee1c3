// The codec's log through the program: build/velorin at 192 kHz with the
// FM output and the codec on, its one destination a loopback port nobody
// listens on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/DriverTestSupport.h"

namespace velorin {
namespace {

using namespace driver_test;

constexpr size_t kBytesPerSecond = 192000 * 4;

// Two-channel 16-bit music (music-a.wav's samples, repeated) in a file that
// says 192 kHz.
std::string writeMusicAt192k(const std::string& path, int seconds = 10)
{
    const Bytes wav = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    size_t at = 12;
    uint32_t size = 0;
    while (at + 8 <= wav.size()) {
        size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 | static_cast<uint32_t>(wav[at + 7]) << 24;
        if (wav[at] == 'd' && wav[at + 1] == 'a' && wav[at + 2] == 't' && wav[at + 3] == 'a') break;
        at += 8 + size + (size & 1);
    }
    const Bytes music(wav.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      wav.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(at + 8 + size, wav.size())));
    Bytes audio;
    const size_t wanted = static_cast<size_t>(seconds) * kBytesPerSecond;
    while (audio.size() < wanted) audio.insert(audio.end(), music.begin(), music.end());
    audio.resize(wanted);
    Bytes whole = makeWave(audio, 16, false, false).whole();
    const uint32_t rate = 192000, byteRate = rate * 4;
    for (int k = 0; k < 4; ++k) {
        whole[24 + k] = static_cast<uint8_t>(rate >> (8 * k));
        whole[28 + k] = static_cast<uint8_t>(byteRate >> (8 * k));
    }
    writeFile(path, whole);
    return path;
}

// The codec's settings (extra: more lines of its section).
std::string writeCodecSettings(const std::string& path, const std::string& extra = "")
{
    const std::string text =
        "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n[Quandor Corvex]\n"
        "Quandor Corvex Enabled=1\nQuandor Corvex Enabled 0=1\nQuandor Corvex IP 0=127.0.0.1\n"
        "Quandor Corvex Port 0=9\n" +
        extra;
    writeFile(path, Bytes(text.begin(), text.end()));
    return path;
}

TEST(CodecLogProgram, QuietRunWritesNothingToStandardError)
{
    const std::string in = writeMusicAt192k("codec-log-in.wav");
    const std::string settings = writeCodecSettings("codec-log.vnx");
    const RunResult quiet = velorin({"-q", "-s", settings, in, "codec-log-out.wav"});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    // The codec was on: without -q the same run logs its destination.
    const RunResult loud = velorin({"-s", settings, in, "codec-log-out.wav"});
    EXPECT_EQ(loud.exitCode, 0);
    EXPECT_TRUE(contains(loud.err, "info: Adding 127.0.0.1:9 to destinations list")) << loud.err;
}

// The number of lines of text that contain part.
int linesWith(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// A source three times faster than real time keeps the sender's queue full
// under its rate limit: the first lost packet is said, the rest are
// counted, and the count is said once (here at the exit, as the queue is
// full until the input ends; the line comes out although the run ends).
TEST(CodecLogProgram, FullSenderQueueIsSaidOnceAndItsLossesCounted)
{
    const std::string in = writeMusicAt192k("codec-full-in.wav", 8);
    // The limit at the stream's own bit rate (no margin above it).
    const std::string settings = writeCodecSettings("codec-full.vnx", "Quandor Corvex Rate limiter=0\n");
    const std::string err = "codec-full.err";
    const Bytes wav = readFile(in);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::vector<std::string> args{VELORIN_BINARY, "-s", settings, "-", "codec-full-out.wav"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    signal(SIGPIPE, SIG_IGN);

    // The header and a tenth of a second, then 10 ms of audio every 3.3 ms.
    const size_t head = 44, piece = kBytesPerSecond / 100;
    bool writable = write(fds[1], wav.data(), head + 10 * piece) == static_cast<ssize_t>(head + 10 * piece);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = head + 10 * piece, k = 1; writable && at < wav.size(); at += piece, ++k) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(10000 * k / 3));
        const size_t n = std::min(piece, wav.size() - at);
        writable = write(fds[1], wav.data() + at, n) == static_cast<ssize_t>(n);
    }
    close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string log = readText(err);
    ASSERT_TRUE(writable) << log;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;

    EXPECT_EQ(linesWith(log, "critical: Could not put packet of "), 1) << log;
    EXPECT_EQ(linesWith(log, "bytes in buffer - rate limiter buffer full!"), 1) << log;
    EXPECT_EQ(linesWith(log, "Rate limiter buffer was full - "), 1) << log;
    std::smatch count;
    ASSERT_TRUE(std::regex_search(log, count,
                                  std::regex("error: Rate limiter buffer was full - ([0-9]+) "
                                             "packets dropped\n")))
        << log;
    // 8 s of 10.6 ms packets, and the queue holds 256 of them.
    EXPECT_GT(std::stoi(count[1].str()), 20) << log;
    EXPECT_LT(std::stoi(count[1].str()), 760) << log;
}

// The program with the hanging host name lookup preloaded.
RunResult velorinWithHangingLookup(const std::vector<std::string>& args)
{
    const char* sanitizer = getenv("ASAN_OPTIONS");
    const std::string asan = std::string(sanitizer != nullptr ? sanitizer : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    setenv("LD_PRELOAD", VELORIN_HANGING_LOOKUP, 1);
    const RunResult result = velorin(args);
    unsetenv("LD_PRELOAD");
    if (sanitizer != nullptr)
        setenv("ASAN_OPTIONS", sanitizer, 1);
    else
        unsetenv("ASAN_OPTIONS");
    return result;
}

// A destination whose host name lookup hangs (a minute here) does not hold
// up the exit: the codec gets 2 s to stop, its lines queued before are
// written, then one line says it did not stop; a quiet run says nothing.
TEST(CodecLogProgram, HangingLookupHoldsTheExitUpForTheStopTimeOnly)
{
    const std::string in = writeMusicAt192k("codec-hang-in.wav", 1);
    const std::string settings = "codec-hang.vnx";
    const std::string text = "[FM Transmitter]\nEnabled=1\nStereo encoder enabled=1\n[Quandor Corvex]\n"
                             "Quandor Corvex Enabled=1\nQuandor Corvex Enabled 0=1\n"
                             "Quandor Corvex IP 0=codec.lookup-hangs.invalid\nQuandor Corvex Port 0=9\n";
    writeFile(settings, Bytes(text.begin(), text.end()));
    for (const bool quiet : {false, true}) {
        std::vector<std::string> args{"-s", settings, in, "codec-hang-out.wav"};
        if (quiet) args.insert(args.begin(), "-q");
        const auto start = std::chrono::steady_clock::now();
        const RunResult run = velorinWithHangingLookup(args);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_LT(took, std::chrono::seconds(45)) << run.err;
        if (quiet) {
            EXPECT_EQ(run.err, "");
            continue;
        }
        const size_t added = run.err.find("info: Adding codec.lookup-hangs.invalid:9 to destinations list");
        const size_t given = run.err.find("Codec did not stop within 2 s; going on without waiting for it\n");
        ASSERT_NE(added, std::string::npos) << run.err;
        ASSERT_NE(given, std::string::npos) << run.err;
        EXPECT_LT(added, given) << run.err;
        EXPECT_EQ(linesWith(run.err, "Codec did not stop"), 1) << run.err;
    }
}

}  // namespace
}  // namespace velorin
