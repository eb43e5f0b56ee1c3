// Slow, silent and refused clients on the running program while audio runs
// through its pipe: clients the allow-list refuses trickle their requests a
// byte at a time, allowed ones stay silent or trickle too, and an allowed
// client loading the start page and polling "/json" is still answered at
// once. The refused are closed at once with their page, the allowed
// tricklers when their request's deadline passes.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/WebTestSupport.h"

namespace velorin {
namespace {

using namespace web_test;

constexpr int64_t kRequestDeadlineMs = 5000;  // the program's time for a whole request
// "At once": well under a request's deadline, since a request that waited
// behind a stalled one takes the whole deadline; the margin is for a
// machine whose cores are all busy with other tests.
constexpr int64_t kAtOnceMs = kRequestDeadlineMs / 2;
// How late the program may close a connection after its deadline.
constexpr int64_t kCloseLateMs = 2000;

struct Trickler {
    std::string reply;
    int64_t closedAfterMs = -1;  // -1: still open at the end
};

// Sends request one byte every stepMs until the server closes the
// connection (or untilMs passes); the reply and when it closed.
Trickler trickle(int port, const char* source, const std::string& request, int stepMs, int64_t untilMs)
{
    Trickler t;
    const int fd = connectFrom(port, source);
    if (fd < 0) return t;
    const int64_t start = nowMs();
    size_t sent = 0;
    while (nowMs() < untilMs) {
        if (sent < request.size()) {
            if (send(fd, request.data() + sent, 1, MSG_NOSIGNAL) != 1) break;
            ++sent;
        }
        pollfd one{fd, POLLIN, 0};
        if (poll(&one, 1, stepMs) <= 0) continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        t.reply.append(buffer, static_cast<size_t>(n));
    }
    if (nowMs() < untilMs) t.closedAfterMs = nowMs() - start;
    close(fd);
    return t;
}

TEST(SlowClients, RefusedAndSlowClientsNeitherBlockNorHoldTheServer)
{
    const std::string music = waveData(std::string(VELORIN_TEST_DATA) + "/music-b.wav").substr(0, 44100 * 4);
    ServingProgram program;
    ASSERT_TRUE(program.start()) << program.messages();
    const int port = program.port;
    ASSERT_TRUE(program.feed(music.data(), music.size() / 2));

    const std::string slowRequest = get("/json-1/{'3':{}}", "Host: 127.0.0.1\r\nUser-Agent: slow\r\n");
    const int64_t until = nowMs() + kRequestDeadlineMs + 3000;
    std::vector<Trickler> refused(20);
    std::vector<Trickler> allowed(4);
    std::vector<std::thread> threads;
    for (Trickler& t : refused)
        threads.emplace_back([&] { t = trickle(port, "127.0.0.2", slowRequest, 300, until); });
    for (Trickler& t : allowed)
        threads.emplace_back([&] { t = trickle(port, "127.0.0.1", slowRequest, 300, until); });
    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) silent.push_back(connectFrom(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // The allowed client meanwhile: the start page, then "/json" polls.
    int64_t slowest = 0;
    int answered = 0;
    const int64_t pollsEnd = nowMs() + kRequestDeadlineMs;
    for (int round = 0; nowMs() < pollsEnd; ++round) {
        const int64_t t0 = nowMs();
        const std::string reply = request(port, get(round == 0 ? "/" : "/json-1/{'3':{}}"));
        slowest = std::max(slowest, nowMs() - t0);
        EXPECT_EQ(reply.rfind("HTTP/1.0 200 OK\r\n", 0), 0u)
            << "round " << round << ": " << reply.substr(0, 80);
        if (round > 0) {
            EXPECT_NE(reply.find("\"text\": \"Post amplifier\"} }"), std::string::npos);
        }
        ++answered;
    }
    for (std::thread& t : threads) t.join();
    for (int fd : silent) close(fd);
    EXPECT_LE(slowest, kAtOnceMs) << "an allowed request waited behind the slow clients";
    EXPECT_GE(answered, 10);

    for (const Trickler& t : refused) {
        EXPECT_EQ(t.reply.rfind("HTTP/1.0 403 FORBIDDEN\r\n", 0), 0u) << t.reply.substr(0, 80);
        EXPECT_NE(t.reply.find("<b>Your IP address is: 127.0.0.2</b>"), std::string::npos);
        EXPECT_GE(t.closedAfterMs, 0) << "a refused client was kept open";
        EXPECT_LE(t.closedAfterMs, kAtOnceMs);
    }
    for (const Trickler& t : allowed) {
        EXPECT_EQ(t.reply.rfind("HTTP/1.0 408 REQUEST TIMEOUT\r\n", 0), 0u) << t.reply.substr(0, 80);
        EXPECT_GE(t.closedAfterMs, kRequestDeadlineMs - 500);
        EXPECT_LE(t.closedAfterMs, kRequestDeadlineMs + kCloseLateMs);
    }

    ASSERT_TRUE(program.feed(music.data() + music.size() / 2, music.size() - music.size() / 2));
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
    EXPECT_EQ(program.outputSize(), static_cast<off_t>(music.size()));
}

// An address other than 127.0.0.1 holds at most 32 connections at once (the
// rest are closed as they come) and 4 workers: a fifth request of an address
// whose four others stall waits for their deadline, while other addresses
// are served at once.
TEST(SlowClients, OneAddressHoldsAtMostItsShareOfConnectionsAndWorkers)
{
    ServingProgram program;
    ASSERT_TRUE(program.start({"-W", "127.0.0.2,127.0.0.3"}, "caps")) << program.messages();
    const int port = program.port;

    std::vector<int> held;
    for (int i = 0; i < 40; ++i) held.push_back(connectFrom(port, "127.0.0.2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int closedAtOnce = 0;
    for (int fd : held) {
        char c;
        if (recv(fd, &c, 1, MSG_DONTWAIT) == 0) ++closedAtOnce;
    }
    EXPECT_EQ(closedAtOnce, 40 - 32);
    for (int fd : held) close(fd);

    std::vector<int> stalled;
    for (int i = 0; i < 4; ++i) {
        stalled.push_back(connectFrom(port, "127.0.0.3"));
        sendAll(stalled.back(), "GET /");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string indexHead = "HTTP/1.0 200 OK\r\nContent-Type: \r\n";
    int64_t t0 = nowMs();
    EXPECT_EQ(request(port, get("/"), "127.0.0.2").rfind(indexHead, 0), 0u);
    EXPECT_LT(nowMs() - t0, kAtOnceMs);
    t0 = nowMs();
    EXPECT_EQ(request(port, get("/"), "127.0.0.3").rfind(indexHead, 0), 0u);
    const int64_t fifthMs = nowMs() - t0;
    EXPECT_GE(fifthMs, kRequestDeadlineMs - 1000) << "a fifth worker went to one address";
    EXPECT_LE(fifthMs, kRequestDeadlineMs + kCloseLateMs);
    for (int fd : stalled) close(fd);
    EXPECT_EQ(program.finish(20000), 0) << program.messages();
}

}  // namespace
}  // namespace velorin
