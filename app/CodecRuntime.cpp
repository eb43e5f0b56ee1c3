#include "app/CodecRuntime.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "codec/CorvexContext.h"
#include "codec/CorvexOutput.h"
#include "codec/ExternalAudioSource.h"
#include "codec/MpxCodecFeed.h"
#include "codec/TrpSender.h"

namespace velorin {

CodecRuntime::CodecRuntime(const char* logFolder, CodecDestinationSettings& settings, bool quiet)
    : quiet_(quiet)
    , system_(std::make_unique<CorvexSystem>(logFolder != nullptr ? std::string(logFolder) : std::string(), 0,
                                             !quiet))
    , output_(std::make_unique<CorvexOutput>(*system_, settings))
    , source_(
          std::make_unique<ExternalDemodulatedAudioSource>(system_->controller()->sender, system_->context()))
    , feed_(std::make_unique<MpxCodecFeed>(*output_, *source_, system_->context()))
{
    output_->attachSource(source_.get());
}

CodecRuntime::~CodecRuntime()
{
    releaseCodecObjects();
    system_.reset();
}

void CodecRuntime::releaseCodecObjects()
{
    // The feed and the source (its encoder thread ends) first, then the
    // output (it reads the settings and sends commands); the system (the
    // sender's threads, the logger, the context) after them.
    feed_.reset();
    if (output_ != nullptr) output_->attachSource(nullptr);
    source_.reset();
    output_.reset();
}

bool CodecRuntime::shutDown(std::unique_ptr<CodecRuntime> runtime, std::chrono::milliseconds stopTime)
{
    if (runtime == nullptr) return true;
    const auto deadline = std::chrono::steady_clock::now() + stopTime;
    runtime->releaseCodecObjects();
    if (runtime->system_->stopThreads(deadline)) return true;
    // A thread still at work uses the codec system: the threads are left
    // to end on their own and the system is kept where it stays reachable,
    // never freed.
    runtime->system_->leaveThreads();
    static std::mutex keptLock;
    static auto* kept = new std::vector<std::unique_ptr<CorvexSystem>>();
    {
        std::lock_guard<std::mutex> hold(keptLock);
        kept->push_back(std::move(runtime->system_));
    }
    if (!runtime->quiet_)
        std::fprintf(stderr, "Codec did not stop within %g s; going on without waiting for it\n",
                     static_cast<double>(stopTime.count()) / 1000.0);
    return false;
}

void CodecRuntime::randomizeFrameCounter()
{
    output_->randomizeFrameCounter();
}

bool CodecRuntime::bitRates(double* average, double* total)
{
    float a = -1, t = -1;
    const bool valid = output_->getBitRates(a, t);
    if (average != nullptr) *average = a;
    if (total != nullptr) *total = t;
    return valid;
}

void CodecRuntime::resetMeasurements()
{
    if (CorvexEncoderController* controller = system_->controller()) controller->sender.restartMeasurement();
}

void CodecRuntime::applySettings(const char* pendingKey)
{
    if (pendingKey != nullptr && pendingKey[0] != '\0')
        output_->setStreamKey(pendingKey);
    else
        output_->applySettings();
}

bool CodecRuntime::validateAndSetStreamKey(const char* key)
{
    return output_->validateAndSetStreamKey(key);
}

void CodecRuntime::resetDestination(int n)
{
    output_->resetDestination(n);
}

void CodecRuntime::copyDestination(int from, int to)
{
    output_->copyDestination(from, to);
}

void CodecRuntime::postEvent(int kind, const char* text)
{
    CorvexContext& context = system_->context();
    context.statusEvent(kind, text);
    context.log(kind == 2 ? CodecLogLevel::Error : CodecLogLevel::Info, text);
}

CodecOutputStatus CodecRuntime::status() const
{
    return output_->status();
}

}  // namespace velorin
