// The outputs of the codec logger, all called on its consumer thread only:
// - StdoutLogSink: each line at once to the standard error stream (the
//   codec's lines never go to standard output, which may carry audio);
// - SysLogSink: the line to syslog at the level's priority;
// - FileLogSink: lines to daily files "corvex_YYYY-MM-DD_hh-mm-ss.log" in
//   the log folder, a new file at the first line after 03:00 local time;
//   each rotation first deletes the oldest of the folder's own log files
//   ("corvex_*.log"; other files are never touched or counted) while they
//   hold more than the size limit, at most 100 a rotation;
// - QuandorCallbackLogSink: level and text to a host's callback;
// - LogTracer: holds back trace entries in a ring of 128 and writes them,
//   oldest first between two marker lines, when a warning, error or
//   critical entry arrives; every other entry goes straight to its sinks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "codec/CorvexLogger.h"

namespace velorin::CorvexLogger {

class StdoutLogSink : public LogSink {
public:
    using LogSink::LogSink;
    bool wantsLines() const override { return true; }
    void writeLine(int32_t level, const char* line, uint64_t length) override;
};

class SysLogSink : public LogSink {
public:
    // Opens syslog (program name, LOG_PID, LOG_USER); closes it at the end.
    explicit SysLogSink(int32_t minimumLevel);
    ~SysLogSink() override;
    bool wantsLines() const override { return true; }
    void writeLine(int32_t level, const char* line, uint64_t length) override;
};

class FileLogSink : public LogSink {
public:
    using Clock = int64_t (*)();
    // folder: the log folder; limitMiB: the folder's size limit for the
    // log files; clock: realtime nanoseconds (tests give their own).
    FileLogSink(int32_t minimumLevel, std::string folder, int32_t limitMiB,
                Clock clock = realtimeNanoseconds);
    ~FileLogSink() override;
    bool wantsLines() const override { return true; }
    void writeLine(int32_t level, const char* line, uint64_t length) override;
    void flush() override;

    const char* fileName() const { return fileName_; }
    int64_t nextRotation() const { return nextRotation_; }

private:
    void rotate();
    void removeOldFiles();

    std::string folder_;
    std::string prefix_;
    int32_t limitMiB_;
    Clock clock_;
    int64_t nextRotation_ = 0;
    char fileName_[256] = {};
    std::mutex fileLock_;
    FILE* file_ = nullptr;
};

class LogCallback {
public:
    virtual ~LogCallback() = default;
    virtual void onLog(int32_t level, const char* text) = 0;
};

class QuandorCallbackLogSink : public LogSink {
public:
    QuandorCallbackLogSink(int32_t minimumLevel, LogCallback* callback)
        : LogSink(minimumLevel)
        , callback_(callback)
    {}
    bool wantsLines() const override { return false; }
    void logEntry(const LogEntry& entry) override;

private:
    LogCallback* callback_;
};

class LogTracer : public LogSink, public LogSinker {
public:
    static constexpr int kRing = 128;
    explicit LogTracer(int32_t minimumLevel);
    bool wantsLines() const override { return false; }
    void logEntry(const LogEntry& entry) override;

private:
    void dumpTrace();

    std::vector<LogEntry> ring_;
    int32_t writeIndex_ = 0;
    int32_t count_ = 0;
};

}  // namespace velorin::CorvexLogger
