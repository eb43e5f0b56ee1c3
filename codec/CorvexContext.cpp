#include "codec/CorvexContext.h"

#include <pthread.h>
#include <sched.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "codec/LogSinks.h"
#include "codec/NetworkInterfaces.h"
#include "codec/TrpSender.h"
#include "core/ThreadControl.h"

namespace velorin {

namespace {

int64_t wallNanoseconds()
{
    return CorvexLogger::realtimeNanoseconds();
}

}  // namespace

CorvexContext::~CorvexContext()
{
    logger.stop();
}

void CorvexContext::log(CodecLogLevel level, const char* text)
{
    if (logging()) logger.log(static_cast<CorvexLogger::LogLevel>(level), text);
}

void CorvexContext::logf(CodecLogLevel level, const char* format, ...)
{
    if (!logging()) return;
    va_list arguments;
    va_start(arguments, format);
    logger.vlogf(static_cast<CorvexLogger::LogLevel>(level), format, arguments);
    va_end(arguments);
}

void CorvexContext::statusEvent(int kind, const char* text)
{
    for (CodecStatusEvent& slot : statusEvents) {
        int32_t free = 4;
        // Claimed by its kind; a reader sees the slot once kind is stored.
        if (!slot.kind.compare_exchange_strong(free, -1)) continue;
        slot.time = wallNanoseconds();
        std::snprintf(slot.text, sizeof slot.text, "%s", text);
        slot.kind.store(kind, std::memory_order_release);
        return;
    }
}

void CorvexContext::reportMessage(CodecLogLevel level, const char* text)
{
    for (CorvexMessage& slot : messages) {
        int32_t free = 4;
        if (!slot.state.compare_exchange_strong(free, -1)) continue;
        slot.time = wallNanoseconds();
        std::snprintf(slot.text, sizeof slot.text, "%s", text);
        slot.state.store(static_cast<int32_t>(level) - 2, std::memory_order_release);
        break;
    }
    log(level, text);
}

void applyCodecThreadPlacement(pthread_t thread, uint64_t cpuMask, int32_t packedPriority)
{
    // The codec's mask selects CPUs 0 to 31; 0 leaves the thread alone.
    if (cpuMask != 0) {
        bool applied = false;
        setThreadAffinity(thread, cpuMask & 0xFFFFFFFFu, &applied, kAffinityCallerCodec);
    }
    setThreadPriority(thread, packedPriority);
}

CorvexSystem::CorvexSystem(const std::string& logFolder, uint64_t cpuMask, bool consoleLines)
    : context_(std::make_unique<CorvexContext>())
    , interfaces_(std::make_unique<NetworkInterfaceList>())
{
    CorvexContext& c = *context_;
    c.config.cpuMask = cpuMask;
    using namespace CorvexLogger;
    if (logFolder.empty()) c.logger.addSink(std::make_shared<SysLogSink>(2));
    if (consoleLines) c.logger.addSink(std::make_shared<StdoutLogSink>(2));
    auto tracer = std::make_shared<LogTracer>(0);
    if (!logFolder.empty())
        tracer->addSink(std::make_shared<FileLogSink>(1, logFolder, c.config.logSizeLimitMiB));
    c.logger.addSink(tracer);
    c.logger.running = true;
    applyCodecThreadPlacement(c.logger.thread().native_handle(), cpuMask, c.config.loggerPriority);
}

void CorvexSystem::createController()
{
    if (controller_ == nullptr) controller_ = std::make_unique<CorvexEncoderController>(*context_);
}

bool CorvexSystem::stopThreads(std::chrono::steady_clock::time_point deadline)
{
    const bool stopped = controller_ == nullptr || controller_->sender.stopThreads(deadline);
    context_->logger.stop();
    return stopped;
}

void CorvexSystem::leaveThreads()
{
    if (controller_ != nullptr) controller_->sender.leaveThreads();
}

CorvexSystem::~CorvexSystem()
{
    controller_.reset();
    context_->logger.stop();
    interfaces_.reset();
    context_.reset();
}

}  // namespace velorin
