#include "codec/ExternalAudioSource.h"

#include <chrono>

#include "codec/CorvexContext.h"

namespace velorin {

namespace {

int64_t monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ExternalDemodulatedAudioSource::ExternalDemodulatedAudioSource(TRPSender& sender, CorvexContext& context,
                                                               bool startThread)
    : AudioSource(sender, context, startThread)
    , measurement_(static_cast<uint32_t>(std::max(context.config.mpxSampleRate.load(), 0)),
                   monotonicNanoseconds(), &context)
{}

// The encoder thread reads this object's members through the virtual
// members (the measured rate, the resamplers): it ends before they do.
ExternalDemodulatedAudioSource::~ExternalDemodulatedAudioSource()
{
    stopThread();
}

bool ExternalDemodulatedAudioSource::makeResamplers()
{
    if (resamplers_[0]) return resamplers_[0]->ready();
    for (std::unique_ptr<Resampler>& r : resamplers_) r = std::make_unique<Resampler>(&context());
    for (std::unique_ptr<Resampler>& r : resamplers_)
        if (!r->ready()) {
            context().log(CodecLogLevel::Error, "Resampler set-up failed, the codec is not fed at this rate");
            return false;
        }
    return true;
}

void ExternalDemodulatedAudioSource::resetResamplers()
{
    if (resamplers_[0]) {
        for (std::unique_ptr<Resampler>& r : resamplers_) r->resetTotals();
    }
    samplesToResamplers = 0;
    samplesFromResamplers = 0;
}

void ExternalDemodulatedAudioSource::resetBuffers()
{
    AudioSource::resetBuffers();
}

void ExternalDemodulatedAudioSource::setNominalRate(uint32_t rate)
{
    measurement_.setNominalRate(rate);
    measuredRate_.store(measurement_.rate(), std::memory_order_release);
}

void ExternalDemodulatedAudioSource::updateRateMeasurement(int64_t nowNs, double count)
{
    if (restartRequested_.exchange(false)) measurement_.restart();
    measurement_.update(nowNs, count);
    measuredRate_.store(measurement_.rate(), std::memory_order_release);
}

}  // namespace velorin
