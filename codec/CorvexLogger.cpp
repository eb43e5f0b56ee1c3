#include "codec/CorvexLogger.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/ThreadControl.h"

namespace velorin::CorvexLogger {

namespace {

const char* const kLevelNames[9] = {
    "   debug", "   trace",         "    info",      " warning",          "   error",
    "critical", "--------Shutdown", "--------Trace", "--------End trace",
};

}  // namespace

const char* levelName(int32_t level)
{
    return level >= 0 && level < 9 ? kLevelNames[level] : "";
}

int64_t realtimeNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t steadyNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

LogEntry makeEntry(LogLevel level, const char* message, int64_t timestamp)
{
    LogEntry entry;
    entry.level = static_cast<int32_t>(level);
    entry.marker = 1;
    entry.timestamp = timestamp;
    size_t length = message != nullptr ? std::strlen(message) : 0;
    if (length > 509) length = 509;
    if (length > 0) {
        std::memcpy(entry.text, message, length);
        if (entry.text[length - 1] != '\n') entry.text[length++] = '\n';
    }
    entry.text[length] = '\0';
    return entry;
}

LogQueue::LogQueue()
{
    uint32_t top = tagged(kNull, 0);
    for (uint32_t i = 0; i < kNodes; ++i) {
        nodes_[i].link.store(top, std::memory_order_relaxed);
        top = tagged(i, 0);
    }
    // Pop the top node (256) as the dummy.
    const uint32_t dummy = index(top);
    freeHead_.store(tagged(index(nodes_[dummy].link.load(std::memory_order_relaxed)), 1));
    nodes_[dummy].link.store(tagged(kNull, 0));
    nodes_[dummy].entry = makeEntry(LogLevel::Debug, "", realtimeNanoseconds());
    head_.store(tagged(dummy, 0));
    tail_.store(tagged(dummy, 0));
}

bool LogQueue::push(const LogEntry& entry)
{
    uint32_t free = freeHead_.load();
    uint32_t node;
    for (;;) {
        if (index(free) == kNull) return false;
        node = index(free);
        const uint32_t next = index(nodes_[node].link.load());
        if (freeHead_.compare_exchange_strong(free, tagged(next, tag(free) + 1))) break;
    }
    nodes_[node].link.store(tagged(kNull, 0));
    nodes_[node].entry = entry;
    nodes_[node].link.store(tagged(kNull, 1));
    for (;;) {
        uint32_t tail = tail_.load();
        uint32_t link = nodes_[index(tail)].link.load();
        if (tail_.load() != tail) continue;
        if (index(link) != kNull) {
            tail_.compare_exchange_strong(tail, tagged(index(link), tag(tail) + 1));
            continue;
        }
        if (!nodes_[index(tail)].link.compare_exchange_strong(link, tagged(node, tag(link) + 1))) continue;
        tail_.compare_exchange_strong(tail, tagged(node, tag(tail) + 1));
        return true;
    }
}

void LogQueue::release(uint32_t node)
{
    uint32_t free = freeHead_.load();
    for (;;) {
        const uint32_t link = nodes_[node].link.load();
        nodes_[node].link.store(tagged(index(free), tag(link)));
        if (freeHead_.compare_exchange_strong(free, tagged(node, tag(free)))) return;
    }
}

bool LogQueue::pop(LogEntry& entry)
{
    for (;;) {
        uint32_t head = head_.load();
        uint32_t tail = tail_.load();
        const uint32_t link = nodes_[index(head)].link.load();
        if (head_.load() != head) continue;
        if (index(head) == index(tail)) {
            if (index(link) == kNull) return false;
            tail_.compare_exchange_strong(tail, tagged(index(link), tag(tail) + 1));
            continue;
        }
        if (index(link) == kNull) continue;
        entry = nodes_[index(link)].entry;
        if (head_.compare_exchange_strong(head, tagged(index(link), tag(head) + 1))) {
            release(index(head));
            return true;
        }
    }
}

bool LogQueue::looksEmpty() const
{
    return index(head_.load()) == index(tail_.load());
}

void LogQueue::drain()
{
    for (;;) {
        const uint32_t head = head_.load();
        const uint32_t tail = tail_.load();
        const uint32_t link = nodes_[index(head)].link.load();
        if (index(link) == kNull) {
            if (index(head) == index(tail)) break;
            continue;
        }
        if (index(head) == index(tail)) {
            tail_.store(tagged(index(link), tag(tail) + 1));
            continue;
        }
        head_.store(tagged(index(link), tag(head) + 1));
        release(index(head));
    }
    release(index(head_.load()));
}

LogSinker::~LogSinker()
{
    for (auto& sink : sinks_) sink.reset();
}

uint64_t LogSinker::formatLine(const LogEntry& entry)
{
    const time_t seconds = static_cast<time_t>(entry.timestamp / 1000000000);
    tm local{};
    localtime_r(&seconds, &local);
    const int milliseconds = static_cast<int>(entry.timestamp / 1000000 -
                                              static_cast<int64_t>(seconds) * 1000);
    int length = std::snprintf(line_, sizeof line_, "%d-%02d-%02d %02d:%02d:%02d.%03d %s: %s",
                               1900 + local.tm_year, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, local.tm_sec, milliseconds, levelName(entry.level), entry.text);
    if (length < 0) {
        std::fputs("Logging error", stderr);
        line_[0] = '\0';
        return 0;
    }
    if (length == 0) {
        line_[0] = '\0';
        return 0;
    }
    if (length > 509) length = 509;
    if (line_[length - 1] != '\n') line_[length++] = '\n';
    line_[length] = '\0';
    return static_cast<uint64_t>(length);
}

void LogSinker::dispatch(const LogEntry& entry)
{
    bool made = false;
    uint64_t length = 0;
    for (size_t i = 0; i < sinks_.size(); ++i) {
        const std::shared_ptr<LogSink> sink = sinks_[i];
        if (entry.level < sink->minimumLevel()) continue;
        if (sink->wantsLines()) {
            if (!made) {
                length = formatLine(entry);
                made = true;
            }
            sink->writeLine(entry.level, line_, length);
        } else {
            sink->logEntry(entry);
        }
    }
}

Logger::Logger()
{
    thread_ = std::thread([this] { run(); });
    registration_.waitRegistered();
}

Logger::~Logger()
{
    stop();
    queue_.drain();
}

void Logger::log(LogLevel level, const char* message)
{
    queue_.push(makeEntry(level, message, realtimeNanoseconds()));
}

void Logger::logf(LogLevel level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vlogf(level, format, arguments);
    va_end(arguments);
}

void Logger::vlogf(LogLevel level, const char* format, va_list arguments)
{
    char message[512];
    if (std::vsnprintf(message, sizeof message, format, arguments) < 0) {
        std::fputs("Logging error", stderr);
        message[0] = '\0';
    }
    log(level, message);
}

void Logger::stop()
{
    running = false;
    const LogEntry shutdown = makeEntry(LogLevel::Shutdown, "", realtimeNanoseconds());
    if (!thread_.joinable()) {
        queue_.push(shutdown);
        return;
    }
    // A full queue has no node for the shutdown entry: the consumer frees
    // one as it writes, so the push is retried until it goes in.
    while (!queue_.push(shutdown)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Logger::run()
{
    LinuxThreadAllowNice();
    registration_.registered();
    LogEntry entry;
    for (;;) {
        while (queue_.looksEmpty()) {
            std::unique_lock<std::mutex> hold(wakeLock_);
            if (stopping_) break;  // the shutdown entry is queued
            wake_.wait_for(hold, std::chrono::milliseconds(100), [this] { return stopping_; });
        }
        while (queue_.pop(entry)) {
            if (entry.level == static_cast<int32_t>(LogLevel::Shutdown)) return;
            dispatch(entry);
        }
    }
}

}  // namespace velorin::CorvexLogger
