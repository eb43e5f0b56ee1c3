// A live pipe: the program's output of every input frame comes out as soon
// as the input frame that the processing delay puts after it has come,
// while the input is still open (the I/O windows add no delay of their own;
// a full window of 32 KB would hold back ~186 ms of audio at 44.1 kHz), and
// the bytes are those of the same input read from a file. The input arrives
// in pieces, the first ones smaller than the header probe, so that the
// header walk spans several reads of the stream.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "DriverTestSupport.h"
#include "support/WriteAll.h"

namespace velorin {

using namespace driver_test;

namespace {

struct PipedProgram {
    pid_t pid = -1;
    int input = -1;   // the program's standard input
    int output = -1;  // the program's standard output
};

PipedProgram startPiped(const std::vector<std::string>& args, const std::string& errPath)
{
    int in[2];
    int out[2];
    PipedProgram p;
    if (pipe(in) != 0) return p;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return p;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> all{VELORIN_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    p.input = in[1];
    p.output = out[0];
    return p;
}

// Reads fd into `into` until it holds `want` bytes, the stream ends or
// `seconds` pass; true when it holds them.
bool readUntil(int fd, Bytes& into, size_t want, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    uint8_t buffer[65536];
    while (into.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        into.insert(into.end(), buffer, buffer + got);
    }
    return true;
}

// The stereo frames of the processing delay, from the program's
// "DELAY: %d samples (%d stereo samples)" line; -1 while it is not there.
int delayFrames(const std::string& errPath)
{
    const std::string text = readText(errPath);
    const size_t at = text.find("samples (");
    if (at == std::string::npos) return -1;
    return std::atoi(text.c_str() + at + 9);
}

}  // namespace

TEST(LivePipeProgram, OutputLeavesAsTheInputComesAndKeepsTheFileBytes)
{
    const Bytes music = readFile(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 44u + 4u * 40000u);
    // Raw PCM: the music's bytes after a 44-byte cut, which the program
    // reads as raw 16-bit stereo (whole frames from there).
    const Bytes raw(music.begin() + 44, music.begin() + 44 + 4 * 40000);
    struct Case {
        const char* name;
        Bytes input;
        size_t headBytes;  // bytes before the audio
    } cases[] = {{"WAV with its chunks", music, 0}, {"raw PCM", raw, 0}};
    // Where the WAV's audio starts: after the "data" chunk's header.
    for (size_t i = 12; i + 8 <= music.size();
         i += 8 +
              (static_cast<size_t>(music[i + 4]) | static_cast<size_t>(music[i + 5]) << 8 |
               static_cast<size_t>(music[i + 6]) << 16) +
              (music[i + 4] & 1)) {
        if (std::memcmp(&music[i], "data", 4) == 0) {
            cases[0].headBytes = i + 8;
            break;
        }
    }
    ASSERT_GT(cases[0].headBytes, 44u);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("lp-in.bin", c.input);
        const RunResult file = velorin({"-q", "lp-in.bin", "lp-out.bin"});
        ASSERT_EQ(file.exitCode, 0) << file.err;
        const Bytes fromFile = readFile("lp-out.bin");
        ASSERT_EQ(fromFile.size(), c.input.size());

        PipedProgram p = startPiped({"-", "-"}, "lp.err");
        ASSERT_GT(p.pid, 0);
        // The first bytes one at a time and in small pieces, then the rest
        // of a first part that is no whole number of 32 KB windows.
        size_t sent = 0;
        for (size_t piece : {1, 3, 5, 7}) {
            ASSERT_TRUE(writeAll(p.input, c.input.data() + sent, piece));
            sent += piece;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        const size_t firstPart = c.headBytes + 4 * 24000;
        std::thread writer([&] { writeAll(p.input, c.input.data() + sent, firstPart - sent); });
        writer.join();
        sent = firstPart;

        int delay = -1;
        for (int k = 0; k < 1200 && delay < 0; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            delay = delayFrames("lp.err");
        }
        ASSERT_GT(delay, 0) << readText("lp.err");
        ASSERT_LT(delay, 24000 - 1000) << "the test's first part must hold more than the delay";
        // With the input still open, every output frame whose input frame
        // and the delay after it have come.
        const size_t due = c.headBytes + 4 * static_cast<size_t>(24000 - delay);
        Bytes out;
        EXPECT_TRUE(readUntil(p.output, out, due, 60.0))
            << out.size() << " of " << due << " bytes came while the input was open";
        EXPECT_LE(out.size(), due) << "output beyond what the delay allows";

        std::thread rest([&] {
            writeAll(p.input, c.input.data() + sent, c.input.size() - sent);
            close(p.input);
        });
        readUntil(p.output, out, SIZE_MAX, 120.0);
        rest.join();
        close(p.output);
        int status = 0;
        waitpid(p.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText("lp.err");
        EXPECT_TRUE(out == fromFile) << "the piped output differs from the file run's";
    }
    for (const char* f : {"lp-in.bin", "lp-out.bin", "lp.err"}) std::remove(f);
}

}  // namespace velorin
