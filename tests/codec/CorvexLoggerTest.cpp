// The codec logger: entry texts and lines, the queue's bound with a stalled
// consumer, a stop with a full queue, the tracer's dump, lines on standard
// error only, and the file sink's rotation at 03:00 and its clean-up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "codec/CorvexLogger.h"
#include "codec/LogSinks.h"

namespace velorin::CorvexLogger {

namespace {

struct RecordingLineSink : LogSink {
    explicit RecordingLineSink(int32_t minimum, int delayMs = 0) : LogSink(minimum), delay(delayMs) {}
    bool wantsLines() const override { return true; }
    void writeLine(int32_t, const char* line, uint64_t length) override
    {
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        std::lock_guard<std::mutex> hold(lock);
        lines.emplace_back(line, length);
    }
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }
    int delay;
    std::mutex lock;
    std::vector<std::string> lines;
};

std::string textAfterLevel(const std::string& line)
{
    const size_t colon = line.find(": ", 24);
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

int64_t utcNanoseconds(int year, int month, int day, int hour, int minute, int second)
{
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return static_cast<int64_t>(timegm(&t)) * 1000000000;
}

int64_t injectedNow = 0;
int64_t injectedClock()
{
    return injectedNow;
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(CorvexLogger, EntryTextsAndLines)
{
    LogSinker sinker;
    struct Case {
        std::string message, text;
    };
    const Case cases[] = {
        {"abc", "abc\n"},
        {"abc\n", "abc\n"},
        {"", ""},
        {std::string(600, 'x'), std::string(509, 'x') + "\n"},
    };
    for (const Case& c : cases) {
        const LogEntry entry = makeEntry(LogLevel::Info, c.message.c_str(),
                                         utcNanoseconds(2026, 3, 1, 14, 5, 9));
        EXPECT_EQ(std::string(entry.text), c.text);
        EXPECT_EQ(entry.marker, 1);
        const uint64_t length = sinker.formatLine(entry);
        const std::string line(sinker.line(), length);
        EXPECT_LE(length, 510u);
        EXPECT_EQ(line.back(), '\n');
        EXPECT_TRUE(std::regex_match(line.substr(0, 34),
                                     std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}     info: )")))
            << line;
        if (c.message.size() < 500) {
            EXPECT_EQ(line.substr(34), c.text.empty() ? "\n" : c.text);
        }
    }
}

TEST(CorvexLogger, StalledConsumerKeeps256EntriesInOrder)
{
    auto queue = std::make_unique<LogQueue>();
    int accepted = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string text = std::to_string(i);
        accepted += queue->push(makeEntry(LogLevel::Info, text.c_str(), i)) ? 1 : 0;
    }
    EXPECT_EQ(accepted, 256);
    LogEntry entry;
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(queue->pop(entry));
        EXPECT_EQ(std::string(entry.text), std::to_string(i) + "\n");
    }
    EXPECT_FALSE(queue->pop(entry));
    // Every node is free again: another 256 go in.
    accepted = 0;
    for (int i = 0; i < 300; ++i) accepted += queue->push(makeEntry(LogLevel::Info, "again", i)) ? 1 : 0;
    EXPECT_EQ(accepted, 256);
    queue->drain();
}

// Producers on several threads while the consumer writes; then a stop with
// the queue full: it waits for a free node instead of hanging the join.
TEST(CorvexLogger, ConcurrentProducersAndAStopWithAFullQueue)
{
    auto sink = std::make_shared<RecordingLineSink>(2, 2);
    {
        auto logger = std::make_unique<Logger>();
        logger->addSink(sink);
        logger->running = true;
        std::vector<std::thread> producers;
        for (int t = 0; t < 4; ++t)
            producers.emplace_back([&logger, t] {
                for (int i = 0; i < 150; ++i) logger->logf(LogLevel::Info, "thread %d entry %d", t, i);
            });
        for (auto& p : producers) p.join();
        const auto start = std::chrono::steady_clock::now();
        logger->stop();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(logger->thread().joinable());
        logger->log(LogLevel::Info, "after stop");
    }
    const std::vector<std::string> lines = sink->taken();
    EXPECT_GE(lines.size(), 256u);
    // Each thread's entries in the order it made them, none after the stop.
    std::vector<int> last(4, -1);
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(textAfterLevel(line).c_str(), "thread %d entry %d", &t, &i), 2) << line;
        EXPECT_GT(i, last[t]);
        last[t] = i;
    }
}

TEST(CorvexLogger, TracerWritesTheLast128TracesAfterAWarning)
{
    LogTracer tracer(0);
    auto lines = std::make_shared<RecordingLineSink>(1);
    tracer.addSink(lines);
    for (int i = 1; i <= 200; ++i) {
        const std::string text = "trace " + std::to_string(i);
        tracer.logEntry(makeEntry(LogLevel::Trace, text.c_str(), i));
    }
    EXPECT_TRUE(lines->lines.empty());
    tracer.logEntry(makeEntry(LogLevel::Warning, "careful", 1000));
    ASSERT_EQ(lines->lines.size(), 1u + 1 + 128 + 1);
    EXPECT_EQ(textAfterLevel(lines->lines[0]), "careful\n");
    EXPECT_NE(lines->lines[1].find(" --------Trace: \n"), std::string::npos) << lines->lines[1];
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(textAfterLevel(lines->lines[2 + i]), "trace " + std::to_string(73 + i) + "\n");
    EXPECT_NE(lines->lines[130].find(" --------End trace: \n"), std::string::npos);
    // A second warning: no trace block; five traces then info: none either.
    tracer.logEntry(makeEntry(LogLevel::Warning, "again", 1001));
    EXPECT_EQ(lines->lines.size(), 132u);
    for (int i = 0; i < 5; ++i) tracer.logEntry(makeEntry(LogLevel::Trace, "t", 1002));
    tracer.logEntry(makeEntry(LogLevel::Info, "info", 1003));
    EXPECT_EQ(lines->lines.size(), 133u);
    // Debug entries pass only to sinks of minimum level 0.
    tracer.logEntry(makeEntry(LogLevel::Debug, "debug", 1004));
    EXPECT_EQ(lines->lines.size(), 133u);
}

// The codec's lines go to standard error, never to standard output.
TEST(CorvexLogger, StandardErrorSinkWritesEachLineAndStandardOutputStaysEmpty)
{
    const std::string errPath = std::string(getenv("HOME")) + "/logger-err.txt";
    const std::string outPath = std::string(getenv("HOME")) + "/logger-out.txt";
    fflush(stdout);
    fflush(stderr);
    const int savedErr = dup(2), savedOut = dup(1);
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int outFd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(errFd, 2);
    dup2(outFd, 1);
    {
        auto logger = std::make_unique<Logger>();
        logger->addSink(std::make_shared<StdoutLogSink>(2));
        logger->running = true;
        logger->log(LogLevel::Info, "Rate limiter disabled");
        logger->log(LogLevel::Debug, "not shown");
        logger->log(LogLevel::Error, "broken");
        logger->stop();
    }
    fflush(stdout);
    dup2(savedErr, 2);
    dup2(savedOut, 1);
    close(errFd);
    close(outFd);
    const std::string err = readAll(errPath);
    EXPECT_EQ(readAll(outPath), "");
    std::istringstream lines(err);
    std::string first, second, third;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_FALSE(std::getline(lines, third));
    EXPECT_TRUE(std::regex_match(
        first, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} {5}info: Rate limiter disabled)")))
        << first;
    EXPECT_TRUE(std::regex_match(second, std::regex(R"(.{23}    error: broken)"))) << second;
}

TEST(CorvexLogger, FileSinkRotatesAtThreeAndKeepsForeignFiles)
{
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string folder = std::string(getenv("HOME")) + "/codec-logs";
    FileLogSink sink(1, folder, 1024, injectedClock);
    injectedNow = utcNanoseconds(2026, 3, 1, 2, 59, 59);
    sink.writeLine(2, "first\n", 6);
    const std::string firstFile = sink.fileName();
    EXPECT_EQ(firstFile, folder + "/corvex_2026-03-01_02-59-59.log");
    EXPECT_EQ(sink.nextRotation(), utcNanoseconds(2026, 3, 1, 3, 0, 0));
    injectedNow = utcNanoseconds(2026, 3, 1, 3, 0, 1);
    sink.writeLine(2, "second\n", 7);
    EXPECT_EQ(std::string(sink.fileName()), folder + "/corvex_2026-03-01_03-00-01.log");
    EXPECT_EQ(sink.nextRotation(), utcNanoseconds(2026, 3, 2, 3, 0, 0));
    EXPECT_EQ(readAll(firstFile), "first\nRotating log...\n");
    sink.flush();
    EXPECT_EQ(readAll(sink.fileName()), "second\n");

    // 1.5 GiB of old log files (sparse) beside foreign files: the oldest log
    // files go until less than 1 GiB is left; the others stay.
    const auto sparse = [&](const std::string& name, off_t bytes, int64_t mtime) {
        const std::string path = folder + "/" + name;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(ftruncate(fd, bytes), 0);
        close(fd);
        const timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        ASSERT_EQ(utimes(path.c_str(), times), 0);
    };
    const off_t quarter = off_t{256} * 1048576;
    const int64_t day = utcNanoseconds(2026, 2, 1, 0, 0, 0) / 1000000000;
    for (int i = 0; i < 6; ++i)
        sparse("corvex_2026-02-0" + std::to_string(i + 1) + "_03-00-00.log", quarter, day + 86400 * i);
    sparse("keep-me.txt", quarter * 4, day - 86400);
    sparse("corvex-notes.log", quarter * 4, day - 86400);
    injectedNow = utcNanoseconds(2026, 3, 2, 3, 0, 5);
    sink.writeLine(2, "third\n", 6);
    struct stat st;
    EXPECT_NE(stat((folder + "/corvex_2026-02-01_03-00-00.log").c_str(), &st), 0);
    EXPECT_NE(stat((folder + "/corvex_2026-02-02_03-00-00.log").c_str(), &st), 0);
    EXPECT_NE(stat((folder + "/corvex_2026-02-03_03-00-00.log").c_str(), &st), 0);
    EXPECT_EQ(stat((folder + "/corvex_2026-02-04_03-00-00.log").c_str(), &st), 0);
    EXPECT_EQ(stat((folder + "/keep-me.txt").c_str(), &st), 0);
    EXPECT_EQ(stat((folder + "/corvex-notes.log").c_str(), &st), 0);
    unsetenv("TZ");
    tzset();
}

}  // namespace velorin::CorvexLogger

namespace velorin::CorvexLogger {

// Repeats of a line within a second are held and said with their count
// once the second is over, also while other lines take turns with it; a
// line pushed out by newer ones, or the flush, says a count still held.
// Each summary keeps its line's tag. Times in milliseconds.
TEST(RepeatGate, FirstLineThenOneCountASecond)
{
    struct Step {
        int64_t ms;
        const char* text;  // nullptr: flush
        int tag;
    };
    const Step steps[] = {{0, "a", 1},    {10, "a", 1},   {500, "a", 1},  {999, "a", 1},
                          {1000, "a", 1}, {1200, "a", 1}, {1300, "b", 2}, {1400, "b", 2},
                          {5000, "b", 2}, {5001, "a", 1}, {5002, "a", 1}, {5003, nullptr, 0}};
    const std::vector<std::string> expected = {"a 1",
                                               "a (repeated 4 times) 1",
                                               "b 2",
                                               "b (repeated 2 times) 2",
                                               "a (repeated 2 times) 1",
                                               "a (repeated 1 times) 1"};
    RepeatGate gate;
    std::vector<std::string> said;
    auto emit = [&](const char* line, int tag) {
        said.push_back(std::string(line) + " " + std::to_string(tag));
    };
    for (const Step& s : steps) {
        if (s.text == nullptr)
            gate.flush(emit);
        else
            gate.pass(s.text, s.ms * 1000000, emit, s.tag);
    }
    EXPECT_EQ(said, expected);
    EXPECT_EQ(gate.repeatsHeld(), 0u);

    // Nine lines in turn: the first is pushed out and says its count.
    said.clear();
    gate.pass("x", 10000000000, emit);
    gate.pass("x", 10000000001, emit);
    for (char c = 'c'; c < 'c' + RepeatGate::kLines; ++c)
        gate.pass(std::string(1, c).c_str(), 10000000002, emit);
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[0], "x 0");
    EXPECT_NE(std::find(said.begin(), said.end(), "x (repeated 1 times) 0"), said.end());
}

}  // namespace velorin::CorvexLogger
