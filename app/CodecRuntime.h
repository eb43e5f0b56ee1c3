// The codec runtime of a processor instance: the codec system (context,
// logger, interface list, the sender with its threads) and the codec
// output that applies the codec settings, built with the instance when the
// codec is allowed and torn down before the settings block it reads: the
// codec output that applies the settings, the external audio source with
// its encoder thread and the MPX output stage's feed. The pages reach it
// through CodecOutputHooks.
#pragma once

#include <memory>

#include "pages/PageSources.h"

namespace velorin {

class CorvexOutput;
class CorvexSystem;
class ExternalDemodulatedAudioSource;
class MpxCodecFeed;
struct CodecDestinationSettings;

class CodecRuntime final : public CodecOutputHooks {
public:
    // logFolder: the instance's log folder (empty: syslog instead of files);
    // quiet: no log lines on standard error.
    CodecRuntime(const char* logFolder, CodecDestinationSettings& settings, bool quiet = false);
    ~CodecRuntime() override;

    CorvexOutput& output() { return *output_; }
    CorvexSystem& system() { return *system_; }
    ExternalDemodulatedAudioSource& source() { return *source_; }
    MpxCodecFeed& feed() { return *feed_; }

    void randomizeFrameCounter() override;
    bool bitRates(double* average, double* total) override;
    void resetMeasurements() override;
    void applySettings(const char* pendingKey) override;
    bool validateAndSetStreamKey(const char* key) override;
    void resetDestination(int n) override;
    void copyDestination(int from, int to) override;
    void postEvent(int kind, const char* text) override;

private:
    std::unique_ptr<CorvexSystem> system_;
    std::unique_ptr<CorvexOutput> output_;
    std::unique_ptr<ExternalDemodulatedAudioSource> source_;
    std::unique_ptr<MpxCodecFeed> feed_;
};

}  // namespace velorin
