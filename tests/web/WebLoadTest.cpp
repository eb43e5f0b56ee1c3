// The running program under load while 192 kHz audio runs through its pipe:
// six WebSocket clients and forty plain HTTP clients
// reading and writing "/json", twenty silent connections beside them. The
// run lasts VELORIN_WEB_LOAD_SECONDS (4 by default; scripts/web_load.sh runs
// the long form).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/WebTestSupport.h"

namespace velorin {
namespace {

using namespace web_test;

constexpr const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";

std::string maskedText(const std::string& payload)
{
    std::string f;
    f += static_cast<char>(0x81);
    if (payload.size() > 125) {
        f += static_cast<char>(0x80 | 126);
        f += static_cast<char>(payload.size() >> 8);
        f += static_cast<char>(payload.size());
    } else {
        f += static_cast<char>(0x80 | payload.size());
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    f.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
    return f;
}

// One server frame's payload; empty when the connection failed.
std::string readServerFrame(int fd)
{
    const std::string head = readExactly(fd, 2);
    if (head.size() != 2) return "";
    size_t length = static_cast<uint8_t>(head[1]) & 0x7F;
    if (length == 126) {
        const std::string n = readExactly(fd, 2);
        if (n.size() != 2) return "";
        length = (static_cast<uint8_t>(n[0]) << 8) | static_cast<uint8_t>(n[1]);
    }
    return readExactly(fd, length);
}

int openWebSocket(int port, int timeoutMs = 10000)
{
    const int fd = connectFrom(port, "127.0.0.1", timeoutMs);
    if (fd < 0) return -1;
    sendAll(fd, std::string("GET /websocket/ HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: ") + kKey +
                    "\r\n\r\n");
    const std::string reply = readToEndOf(fd, "\r\n\r\n");
    if (reply.rfind("HTTP/1.1 101 ", 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Latencies {
    std::mutex lock;
    std::vector<int64_t> ms;
    std::atomic<int> failures{0};
    void add(int64_t v)
    {
        std::lock_guard<std::mutex> hold(lock);
        ms.push_back(v);
    }
};

TEST(WebLoad, WebSocketAndHttpClientsWhileAudioRunsThroughThePipe)
{
    const char* configured = std::getenv("VELORIN_WEB_LOAD_SECONDS");
    const int seconds = configured != nullptr ? std::max(1, std::atoi(configured)) : 4;
    const std::string music = waveData(std::string(VELORIN_TEST_DATA) + "/music-b.wav");
    ASSERT_GT(music.size(), 44100u * 4);

    ServingProgram program;
    ASSERT_TRUE(program.start({"-r", "192000"})) << program.messages();
    const int port = program.port;
    std::atomic<bool> running{true};
    std::atomic<int64_t> fed{0};
    // The music at its real rate of 192,000 frames a second, as a live stream.
    std::thread feeder([&] {
        size_t at = 0;
        const int64_t start = nowMs();
        while (running) {
            const int64_t due = (nowMs() - start + 20) * 192 * 4;
            if (fed.load() >= due) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const size_t n = std::min<size_t>(std::min<int64_t>(65536, due - fed.load()), music.size() - at) &
                             ~static_cast<size_t>(3);
            if (!program.feed(music.data() + at, n)) break;
            fed += static_cast<int64_t>(n);
            at = (at + n) % (music.size() & ~static_cast<size_t>(3));
        }
    });
    // Let the first blocks through before the baselines are taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int descriptorsBefore = openDescriptors(program.pid);
    const long rssBefore = residentKb(program.pid);

    std::vector<int> silent;
    for (int i = 0; i < 20; ++i) silent.push_back(connectFrom(port));

    Latencies latencies;
    const int64_t end = nowMs() + seconds * 1000;
    std::vector<std::thread> clients;
    for (int c = 0; c < 6; ++c) {
        clients.emplace_back([&, c] {
            const int fd = openWebSocket(port);
            if (fd < 0) {
                ++latencies.failures;
                return;
            }
            while (nowMs() < end) {
                const int64_t t0 = nowMs();
                const std::string ids = c % 2 == 0 ? "{'3':{},'2':{}}" : "{'2':{'forced':'1'}}";
                sendAll(fd, maskedText("/json-1/" + ids));
                const std::string reply = readServerFrame(fd);
                if (reply.rfind("{ \"", 0) != 0) ++latencies.failures;
                latencies.add(nowMs() - t0);
            }
            close(fd);
        });
    }
    for (int c = 0; c < 40; ++c) {
        clients.emplace_back([&, c] {
            int round = 0;
            while (nowMs() < end) {
                const int64_t t0 = nowMs();
                const bool write = (c + round++) % 4 == 0;
                const std::string target = write ? "/json-1/{'3':{'new_value':'-" + std::to_string(c % 6) +
                                                       "'}}"
                                                 : "/json-1/{'3':{}}";
                const std::string reply = request(port, get(target));
                if (reply.find("\"text\": \"Post amplifier\"} }") == std::string::npos) ++latencies.failures;
                latencies.add(nowMs() - t0);
            }
        });
    }
    for (std::thread& t : clients) t.join();

    // Open WebSockets hold no worker between their messages: with twelve of
    // them open, more than the ten workers, another upgrade and the start
    // page are served at once.
    std::vector<int> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(openWebSocket(port));
    for (int fd : twelve) EXPECT_GE(fd, 0);
    const int64_t upgradeStart = nowMs();
    const int another = openWebSocket(port, 1500);
    EXPECT_GE(another, 0);
    EXPECT_LT(nowMs() - upgradeStart, 1000);
    if (another >= 0) close(another);
    const int64_t pageStart = nowMs();
    EXPECT_EQ(request(port, get("/")).rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    EXPECT_LT(nowMs() - pageStart, 1000);
    for (int fd : twelve) close(fd);
    for (int fd : silent) close(fd);

    running = false;
    feeder.join();
    // Every connection closed and handed back.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const int descriptorsAfter = openDescriptors(program.pid);
    const long rssAfter = residentKb(program.pid);
    const int64_t bytesIn = fed.load();
    ASSERT_EQ(program.finish(120000), 0) << program.messages();

    std::vector<int64_t> ms = latencies.ms;
    ASSERT_FALSE(ms.empty());
    std::sort(ms.begin(), ms.end());
    const int64_t p50 = ms[ms.size() / 2];
    const int64_t p99 = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    printf("web load: %d s, %zu replies, p50 %lld ms, p99 %lld ms, max %lld ms; descriptors %d -> %d, RSS "
           "%ld -> %ld "
           "KiB, %lld bytes of audio\n",
           seconds, ms.size(), static_cast<long long>(p50), static_cast<long long>(p99),
           static_cast<long long>(ms.back()), descriptorsBefore, descriptorsAfter, rssBefore, rssAfter,
           static_cast<long long>(bytesIn));
    RecordProperty("p99_ms", static_cast<int>(p99));
    EXPECT_EQ(latencies.failures.load(), 0);
    EXPECT_LT(ms.back(), 7500);
    EXPECT_EQ(descriptorsAfter, descriptorsBefore);
    EXPECT_LT(rssAfter - rssBefore, 16 * 1024);
    EXPECT_EQ(program.outputSize(), bytesIn);
}

}  // namespace
}  // namespace velorin
