// The widget stream under load on the running program while 192 kHz audio
// runs through its pipe: eight browser sessions (the whole session table),
// each on its own WebSocket, poll a page of 200 widgets every 50 ms, while
// forty clients poll "/json" over plain HTTP; then twelve streaming panels
// while the start page is loaded. The run lasts
// VELORIN_WEB_STREAM_LOAD_SECONDS (8 by default; scripts/web_load.sh stream
// runs the long form).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/web/WebTestSupport.h"

namespace velorin {
namespace {

using namespace web_test;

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
    const char mask[4] = {0x21, 0x32, 0x43, 0x54};
    f.append(mask, 4);
    for (size_t i = 0; i < payload.size(); ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
    return f;
}

// One server frame: its first byte and payload; "<closed>" when the
// connection failed.
std::string readFrame(int fd, uint8_t* first)
{
    const std::string head = readExactly(fd, 2);
    if (head.size() != 2) return "<closed>";
    *first = static_cast<uint8_t>(head[0]);
    uint64_t length = static_cast<uint8_t>(head[1]) & 0x7F;
    if (length == 126 || length == 127) {
        const std::string n = readExactly(fd, length == 126 ? 2 : 8);
        length = 0;
        for (char c : n) length = length << 8 | static_cast<uint8_t>(c);
    }
    return readExactly(fd, static_cast<size_t>(length));
}

int openWebSocket(int port)
{
    const int fd = connectFrom(port);
    if (fd < 0) return -1;
    sendAll(fd, "GET /websocket/ HTTP/1.1\r\nUpgrade: websocket\r\nSec-WebSocket-Key: "
                "dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    if (readToEndOf(fd, "\r\n\r\n").rfind("HTTP/1.1 101 ", 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whole records closed by 9999 after the two status bytes.
bool wholeStream(const std::string& payload)
{
    if (payload.size() < 2 || payload[0] != 0 || payload[1] != 0 || payload.size() % 2 != 0) return false;
    auto word = [&](size_t w) {
        return static_cast<uint32_t>(static_cast<uint8_t>(payload[2 + 2 * w]) |
                                     static_cast<uint8_t>(payload[3 + 2 * w]) << 8);
    };
    const size_t n = (payload.size() - 2) / 2;
    for (size_t at = 0; at < n;) {
        if (at + 5 > n) return false;
        const size_t length = word(at + 1) | word(at + 2) << 16;
        if (at + 5 + length + 1 > n || word(at + 5 + length) != 9999) return false;
        at += 6 + length;
    }
    return true;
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
    int64_t percentile(int p)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (ms.empty()) return -1;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, ms.size() * static_cast<size_t>(p) / 100)];
    }
};

TEST(WebStreamLoad, EightSessionsPollAPageWhileJsonIsServedAndAudioRuns)
{
    const char* configured = std::getenv("VELORIN_WEB_STREAM_LOAD_SECONDS");
    const int seconds = configured != nullptr ? std::max(1, std::atoi(configured)) : 8;
    const std::string music = waveData(std::string(VELORIN_TEST_DATA) + "/music-b.wav");
    ASSERT_GT(music.size(), 44100u * 4);

    ServingProgram program;
    ASSERT_TRUE(program.start({"-r", "192000"}, "stream-load")) << program.messages();
    const int port = program.port;

    // A page: the first 200 widgets of the tree, and eight sessions.
    const std::string script = request(port, get("/objects.js"));
    std::string page;
    int widgets = 0;
    for (size_t at = script.find("T["); at != std::string::npos && widgets < 200;
         at = script.find("T[", at + 2)) {
        char word[16];
        snprintf(word, sizeof word, "%X/", std::atoi(script.c_str() + at + 2));
        page += word;
        ++widgets;
    }
    ASSERT_EQ(widgets, 200);
    std::vector<std::string> sessions;
    for (int i = 0; i < 8; ++i) {
        const std::string s = request(port, get("/objects.js"));
        const size_t at = s.find("const GUI_INDEX = \"");
        ASSERT_NE(at, std::string::npos);
        sessions.push_back(std::to_string(std::atoi(s.c_str() + at + 19)));
    }

    std::atomic<bool> running{true};
    std::atomic<int64_t> fed{0};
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
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long rssBefore = residentKb(program.pid);
    const int descriptorsBefore = openDescriptors(program.pid);

    Latencies polls;
    Latencies plain;
    std::atomic<int> records{0};
    const int64_t end = nowMs() + seconds * 1000;
    std::vector<std::thread> clients;
    // A streaming panel: its session's page every 50 ms until end.
    auto panel = [&](int c, int64_t until) {
        const int fd = openWebSocket(port);
        if (fd < 0) {
            ++polls.failures;
            return;
        }
        const std::string message = maskedText("/update" + sessions[c] + "/" + page);
        while (nowMs() < until) {
            const int64_t t0 = nowMs();
            sendAll(fd, message);
            uint8_t first = 0;
            const std::string payload = readFrame(fd, &first);
            if (first != 0x82 || !wholeStream(payload))
                ++polls.failures;
            else if (payload.size() > 2)
                ++records;
            const int64_t took = nowMs() - t0;
            polls.add(took);
            if (took < 50) std::this_thread::sleep_for(std::chrono::milliseconds(50 - took));
        }
        close(fd);
    };
    for (int c = 0; c < 8; ++c) clients.emplace_back(panel, c, end);
    for (int c = 0; c < 40; ++c) {
        clients.emplace_back([&] {
            while (nowMs() < end) {
                const int64_t t0 = nowMs();
                const std::string reply = request(port, get("/json-1/{'3':{}}"));
                if (reply.find("\"text\": \"Post amplifier\"} }") == std::string::npos) ++plain.failures;
                plain.add(nowMs() - t0);
            }
        });
    }
    for (std::thread& t : clients) t.join();
    clients.clear();

    // Twelve streaming panels, more than the ten workers (four share a
    // session): the start page still loads at once.
    std::vector<int64_t> pageMs;
    const int64_t streamsEnd = nowMs() + 3000;
    for (int c = 0; c < 12; ++c) clients.emplace_back(panel, c % 8, streamsEnd);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    while (nowMs() < streamsEnd - 500) {
        const int64_t t0 = nowMs();
        const std::string reply = request(port, get("/"));
        if (reply.rfind("HTTP/1.0 200 OK\r\n", 0) != 0) ++plain.failures;
        pageMs.push_back(nowMs() - t0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (std::thread& t : clients) t.join();
    running = false;
    feeder.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long rssAfter = residentKb(program.pid);
    const int descriptorsAfter = openDescriptors(program.pid);
    const int64_t bytesIn = fed.load();
    ASSERT_EQ(program.finish(120000), 0) << program.messages();

    const int64_t pollP99 = polls.percentile(99);
    const int64_t plainP99 = plain.percentile(99);
    const int64_t slowestPage = pageMs.empty() ? -1 : *std::max_element(pageMs.begin(), pageMs.end());
    printf(
        "web stream load: %d s, %zu polls (%d with records), p50 %lld ms, p99 %lld ms; %zu /json replies, "
        "p50 %lld ms, p99 %lld ms; start page beside twelve streams at most %lld ms; descriptors %d -> %d, "
        "RSS %ld -> %ld KiB, %lld bytes of audio\n",
        seconds, polls.ms.size(), records.load(), static_cast<long long>(polls.percentile(50)),
        static_cast<long long>(pollP99), plain.ms.size(), static_cast<long long>(plain.percentile(50)),
        static_cast<long long>(plainP99), static_cast<long long>(slowestPage), descriptorsBefore,
        descriptorsAfter, rssBefore, rssAfter, static_cast<long long>(bytesIn));
    RecordProperty("poll_p99_ms", static_cast<int>(pollP99));
    RecordProperty("json_p99_ms", static_cast<int>(plainP99));
    EXPECT_EQ(polls.failures.load(), 0);
    EXPECT_EQ(plain.failures.load(), 0);
    EXPECT_GE(polls.ms.size(), static_cast<size_t>(8 * seconds));
    EXPECT_GT(records.load(), 0);
    EXPECT_GE(plain.ms.size(), static_cast<size_t>(seconds));
    EXPECT_LT(pollP99, 7500);
    EXPECT_LE(plainP99, 500);
    EXPECT_FALSE(pageMs.empty());
    EXPECT_LE(slowestPage, 1000);
    EXPECT_EQ(descriptorsAfter, descriptorsBefore);
    EXPECT_LT(rssAfter - rssBefore, 16 * 1024);
    EXPECT_EQ(program.outputSize(), bytesIn);
}

}  // namespace
}  // namespace velorin
