// The codec input that the MPX output stage of the processing thread feeds:
// an AudioSource with the seven resamplers that bring a 176,400 Hz stage
// down to the 38,400 Hz channels (channels 0 to 2 and the four RDS
// signals; the pilot phase is made at the lower rate directly), the
// measurement of the delivered input rate against the monotonic clock, and
// the resets of its rings. Everything but the measured rate's reading runs
// on the processing thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "codec/AudioSource.h"
#include "codec/Resampler.h"

namespace velorin {

class ExternalDemodulatedAudioSource : public AudioSource {
public:
    static constexpr int kResamplers = 7;

    ExternalDemodulatedAudioSource(TRPSender& sender, CorvexContext& context, bool startThread = true);
    ~ExternalDemodulatedAudioSource() override;

    // The resamplers, made on first use (their transforms are set up then).
    bool makeResamplers();
    Resampler* resampler(int channel) { return resamplers_[channel].get(); }

    void resetResamplers();
    void resetBuffers() override;
    // now: monotonic nanoseconds; count: samples delivered since the last
    // call (at the rate the ring receives).
    void updateRateMeasurement(int64_t nowNs, double count);
    // A new delivered rate: the measurement starts again from it.
    void setNominalRate(uint32_t rate);
    // The encoder thread's restart request: honoured at the next update.
    void requestMeasurementRestart() { restartRequested_.store(true); }
    double measuredInputRate() const override { return measuredRate_.load(std::memory_order_acquire); }
    void restartRateMeasurement() override { requestMeasurementRestart(); }
    const InputRateMeasurement& measurement() const { return measurement_; }

    uint64_t samplesToResamplers = 0;
    uint64_t samplesFromResamplers = 0;

private:
    std::unique_ptr<Resampler> resamplers_[kResamplers];
    InputRateMeasurement measurement_;
    std::atomic<double> measuredRate_{0.0};
    std::atomic<bool> restartRequested_{false};
};

}  // namespace velorin
