#include "codec/LogSinks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

namespace velorin::CorvexLogger {

namespace {

bool isLogFileName(const char* name)
{
    const size_t length = std::strlen(name);
    return length > 11 && std::strncmp(name, "corvex_", 7) == 0 &&
           std::strcmp(name + length - 4, ".log") == 0;
}

}  // namespace

void StdoutLogSink::writeLine(int32_t, const char* line, uint64_t)
{
    if (line == nullptr) {
        std::cerr.setstate(std::ios::badbit);
        return;
    }
    std::cerr << line << std::flush;
}

SysLogSink::SysLogSink(int32_t minimumLevel) : LogSink(minimumLevel)
{
    openlog(nullptr, LOG_PID, LOG_USER);
}

SysLogSink::~SysLogSink()
{
    closelog();
}

void SysLogSink::writeLine(int32_t level, const char* line, uint64_t)
{
    int priority = LOG_DEBUG;
    switch (level) {
    case 2: priority = LOG_INFO; break;
    case 3: priority = LOG_WARNING; break;
    case 4: priority = LOG_ERR; break;
    case 5: priority = LOG_CRIT; break;
    default: break;
    }
    syslog(priority, "%s", line);
}

FileLogSink::FileLogSink(int32_t minimumLevel, std::string folder, int32_t limitMiB, Clock clock)
    : LogSink(minimumLevel)
    , folder_(std::move(folder))
    , prefix_(folder_ + "/corvex")
    , limitMiB_(limitMiB)
    , clock_(clock)
{}

FileLogSink::~FileLogSink()
{
    if (file_ != nullptr) std::fclose(file_);
}

void FileLogSink::writeLine(int32_t, const char* line, uint64_t length)
{
    if (clock_() > nextRotation_) {
        rotate();
        const int64_t now = clock_();
        const time_t seconds = static_cast<time_t>(now / 1000000000);
        tm local{};
        localtime_r(&seconds, &local);
        local.tm_hour = 3;
        local.tm_min = 0;
        local.tm_sec = 0;
        const int64_t at3 = static_cast<int64_t>(mktime(&local)) * 1000000000;
        nextRotation_ = now < at3 ? at3 : at3 + int64_t{86400} * 1000000000;
    }
    if (file_ != nullptr) std::fwrite(line, 1, length, file_);
}

void FileLogSink::flush()
{
    if (file_ != nullptr) std::fflush(file_);
}

void FileLogSink::removeOldFiles()
{
    const uint64_t limit = static_cast<uint64_t>(limitMiB_) * 1048576u;
    for (int pass = 0; pass < 100; ++pass) {
        DIR* folder = opendir(folder_.c_str());
        if (folder == nullptr) {
            if (file_ != nullptr) {
                std::fputs("ERROR: Failed to remove old log files", file_);
                std::fflush(file_);
            }
            return;
        }
        const int64_t now = clock_() / 1000000000;
        std::string oldest;
        int64_t oldestTime = now;
        uint64_t oldestSize = 0, total = 0;
        while (dirent* item = readdir(folder)) {
            if (item->d_type != DT_REG || !isLogFileName(item->d_name)) continue;
            struct stat st;
            if (stat((folder_ + "/" + item->d_name).c_str(), &st) != 0) continue;
            total += static_cast<uint64_t>(st.st_size);
            if (static_cast<int64_t>(st.st_mtime) < oldestTime) {
                oldest = item->d_name;
                oldestTime = st.st_mtime;
                oldestSize = static_cast<uint64_t>(st.st_size);
            }
        }
        closedir(folder);
        if (total <= limit) return;
        if (oldest.empty()) return;
        std::fprintf(stderr, "Deleting old log file %s\n", oldest.c_str());
        if (unlink((folder_ + "/" + oldest).c_str()) != 0) {
            const char* reason = std::strerror(errno);
            if (file_ != nullptr) {
                std::fprintf(file_, "ERROR: Failed to remove old log file: %s", reason);
                std::fflush(file_);
            }
            std::fprintf(stderr, "Failed to delete file %s %s", oldest.c_str(), reason);
            return;
        }
        if (total - oldestSize < limit) return;
    }
}

void FileLogSink::rotate()
{
    if (mkdir(folder_.c_str(), 0775) != 0 && errno != EEXIST)
        std::fprintf(stderr, "Failed to create folder for log files: %s\n", folder_.c_str());
    removeOldFiles();
    std::lock_guard<std::mutex> hold(fileLock_);
    if (file_ != nullptr) {
        std::fputs("Rotating log...\n", file_);
        std::fflush(file_);
        std::fclose(file_);
        file_ = nullptr;
    }
    const time_t seconds = static_cast<time_t>(clock_() / 1000000000);
    tm local{};
    localtime_r(&seconds, &local);
    const int printed = std::snprintf(fileName_, 255, "%s_%d-%02d-%02d_%02d-%02d-%02d.log", prefix_.c_str(),
                                      1900 + local.tm_year, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                      local.tm_min, local.tm_sec);
    if (printed > 0 && printed < 255) file_ = std::fopen(fileName_, "ab");
    if (file_ == nullptr)
        std::fprintf(stderr, "Failed to open file %s: %d / %s\n", fileName_, errno, std::strerror(errno));
}

void QuandorCallbackLogSink::logEntry(const LogEntry& entry)
{
    if (callback_ != nullptr) callback_->onLog(entry.level, entry.text);
}

LogTracer::LogTracer(int32_t minimumLevel) : LogSink(minimumLevel), ring_(kRing)
{
    const int64_t now = realtimeNanoseconds();
    for (LogEntry& entry : ring_) entry = makeEntry(LogLevel::Debug, "", now);
}

void LogTracer::logEntry(const LogEntry& entry)
{
    if (entry.level == static_cast<int32_t>(LogLevel::Trace)) {
        ring_[writeIndex_] = entry;
        writeIndex_ = (writeIndex_ + 1) % kRing;
        if (count_ < kRing) ++count_;
        return;
    }
    dispatch(entry);
    if (entry.level > static_cast<int32_t>(LogLevel::Info) && count_ != 0) dumpTrace();
    LogSink::flush();
}

void LogTracer::dumpTrace()
{
    dispatch(makeEntry(LogLevel::TraceBegin, "", realtimeNanoseconds()));
    for (int i = writeIndex_ - count_; i < writeIndex_ && hasSinks(); ++i)
        dispatch(ring_[(i + kRing) % kRing]);
    count_ = 0;
    dispatch(makeEntry(LogLevel::TraceEnd, "", realtimeNanoseconds()));
}

}  // namespace velorin::CorvexLogger
