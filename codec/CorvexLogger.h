// The codec's logger. A producer makes a fixed-size entry and pushes it on
// a lock-free queue of 257 nodes (one is always the dummy, so 256 entries
// wait at most; a push with no free node drops the entry): no lock, no
// allocation, no wait, so logging is safe on the audio path. One consumer
// thread per logger sleeps 100 ms while the queue is empty (stop wakes it
// at once; producers never do), takes the entries in order and hands them
// to its sinks (codec/LogSinks.h): a line
// "%d-%02d-%02d %02d:%02d:%02d.%03d %s: %s" (local time, the level's name
// right-aligned to eight characters, at most 510 characters ending with a
// newline) to the sinks that want lines, made at most once per entry, and
// the raw entry to the others. A shutdown entry ends the consumer after
// everything queued before it.
//
// The queue links nodes by 32-bit tagged indices (node index in bits 0-15,
// 257 for none; a wrapping tag in bits 16-31 against reuse), changed only by
// compare-and-swap: head names the dummy, tail the last node, and the free
// nodes form a stack.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/CodecSemaphore.h"

namespace velorin::CorvexLogger {

enum class LogLevel : int32_t {
    Debug = 0,
    Trace = 1,
    Info = 2,
    Warning = 3,
    Error = 4,
    Critical = 5,
    Shutdown = 6,
    TraceBegin = 7,
    TraceEnd = 8,
};

// The display name of a level ("    info", "--------Trace", ...).
const char* levelName(int32_t level);

struct LogEntry {
    int32_t level = 0;
    uint8_t marker = 1;
    char text[512] = {};
    int64_t timestamp = 0;  // nanoseconds since the epoch, realtime clock
};

// The realtime clock in nanoseconds.
int64_t realtimeNanoseconds();

// An entry of the level with the message cut to 509 characters and a
// newline unless it ends with one (an empty message gives an empty text).
LogEntry makeEntry(LogLevel level, const char* message, int64_t timestamp);

class LogQueue {
public:
    static constexpr int kNodes = 257;
    static constexpr uint32_t kNull = 257;

    LogQueue();
    // Any thread; false (entry dropped) when no node is free.
    bool push(const LogEntry& entry);
    // The consumer only; false when no entry waits.
    bool pop(LogEntry& entry);
    // True while head and tail name the same node (nothing waits).
    bool looksEmpty() const;
    // Every node back to the free list; only when no other thread runs.
    void drain();

private:
    struct alignas(64) Node {
        std::atomic<uint32_t> link;
        LogEntry entry;
    };
    static uint32_t index(uint32_t tagged) { return tagged & 0xFFFFu; }
    static uint32_t tag(uint32_t tagged) { return tagged >> 16; }
    static uint32_t tagged(uint32_t index, uint32_t tag)
    {
        return (index & 0xFFFFu) | ((tag & 0xFFFFu) << 16);
    }
    void release(uint32_t node);

    Node nodes_[kNodes];
    alignas(64) std::atomic<uint32_t> head_;
    alignas(64) std::atomic<uint32_t> tail_;
    alignas(64) std::atomic<uint32_t> freeHead_;
};

class LogSink {
public:
    explicit LogSink(int32_t minimumLevel) : minimumLevel_(minimumLevel) {}
    virtual ~LogSink() = default;
    virtual void logEntry(const LogEntry& entry) { (void)entry; }
    virtual void writeLine(int32_t level, const char* line, uint64_t length)
    {
        (void)level;
        (void)line;
        (void)length;
    }
    virtual bool wantsLines() const = 0;
    virtual void flush() {}
    int32_t minimumLevel() const { return minimumLevel_; }

private:
    int32_t minimumLevel_;
};

class LogSinker {
public:
    virtual ~LogSinker();
    void addSink(std::shared_ptr<LogSink> sink) { sinks_.push_back(std::move(sink)); }
    bool hasSinks() const { return !sinks_.empty(); }
    void dispatch(const LogEntry& entry);
    // The entry's line in the line buffer; its length.
    uint64_t formatLine(const LogEntry& entry);
    const char* line() const { return line_; }

private:
    std::vector<std::shared_ptr<LogSink>> sinks_;
    char line_[512] = {};
};

class Logger : public LogSinker {
public:
    // Starts the consumer thread (it sleeps while nothing waits).
    Logger();
    ~Logger() override;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Producers test this; set after the last sink is attached.
    std::atomic<bool> running{false};

    void log(LogLevel level, const char* message);
    void logf(LogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void vlogf(LogLevel level, const char* format, va_list arguments);
    // Ends the consumer after the entries queued before; later calls only
    // queue a shutdown entry that nobody takes.
    void stop();

    std::thread& thread() { return thread_; }
    LogQueue& queue() { return queue_; }

private:
    void run();

    LogQueue queue_;
    RegistrationSignal registration_;
    // The consumer's idle sleep, cut short by stop.
    std::mutex wakeLock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// Repeated identical lines (a receiver that is down gives one per packet,
// librist one per retry): the first goes out as it is; its repeats are
// counted and said in one summary line a second while they go on,
// "<line> (repeated N times)". The last eight different lines are followed
// at once, so that lines taking turns are held as well; a line pushed out
// by a ninth, and every line at flush, first says a count still held. Each
// line keeps the tag it came with (a level, a status kind) for its
// summaries. Any thread.
class RepeatGate {
public:
    static constexpr int64_t kSummaryNanoseconds = 1000000000;
    static constexpr size_t kTextSize = 256;
    static constexpr int kLines = 8;

    // emit(text, tag) for each line to log now; the steady clock in
    // nanoseconds.
    template <typename Emit>
    void pass(const char* text, int64_t now, Emit&& emit, int tag = 0)
    {
        std::lock_guard<std::mutex> hold(lock_);
        Line* free = nullptr;
        for (Line& line : lines_) {
            if (line.used != 0 && std::strncmp(text, line.text, kTextSize - 1) == 0) {
                line.used = ++uses_;
                ++line.repeats;
                if (now - line.windowStart >= kSummaryNanoseconds) {
                    sayRepeats(line, emit);
                    line.windowStart = now;
                }
                return;
            }
            if (free == nullptr || line.used < free->used) free = &line;
        }
        sayRepeats(*free, emit);
        std::snprintf(free->text, sizeof free->text, "%.*s", static_cast<int>(strnlen(text, kTextSize - 1)),
                      text);
        free->tag = tag;
        free->windowStart = now;
        free->used = ++uses_;
        emit(static_cast<const char*>(text), tag);
    }
    template <typename Emit>
    void flush(Emit&& emit)
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (Line& line : lines_) sayRepeats(line, emit);
    }
    // Lines held back so far (tests).
    uint64_t repeatsHeld()
    {
        std::lock_guard<std::mutex> hold(lock_);
        uint64_t held = 0;
        for (const Line& line : lines_) held += line.repeats;
        return held;
    }

private:
    struct Line {
        char text[kTextSize] = {};
        int tag = 0;
        int64_t windowStart = 0;
        uint64_t repeats = 0;
        uint64_t used = 0;  // 0: empty
    };

    template <typename Emit>
    static void sayRepeats(Line& line, Emit& emit)
    {
        if (line.repeats == 0) return;
        char text[kTextSize + 40];
        std::snprintf(text, sizeof text, "%.*s (repeated %llu times)",
                      static_cast<int>(strnlen(line.text, kTextSize - 1)), line.text,
                      static_cast<unsigned long long>(line.repeats));
        line.repeats = 0;
        emit(static_cast<const char*>(text), line.tag);
    }

    std::mutex lock_;
    Line lines_[kLines];
    uint64_t uses_ = 0;
};

// The steady clock in nanoseconds.
int64_t steadyNanoseconds();

}  // namespace velorin::CorvexLogger
