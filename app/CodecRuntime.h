// The codec runtime of a processor instance: the codec system (context,
// logger, interface list, the sender with its threads) and the codec
// output that applies the codec settings, built with the instance when the
// codec is allowed and torn down before the settings block it reads: the
// codec output that applies the settings, the external audio source with
// its encoder thread and the MPX output stage's feed. The pages reach it
// through CodecOutputHooks. shutDown ends it within a fixed time: a
// destination whose host name lookup hangs does not hold up an exit.
#pragma once

#include <chrono>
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

    // The time shutDown gives the sender's threads.
    static constexpr std::chrono::milliseconds kStopTime{2000};
    // Ends the runtime's threads and frees it, the sender's threads waited
    // for up to stopTime: the feed, the source and the output first, then
    // the sender, then the logger writes what was queued. A sender thread
    // still at work then (a host name lookup or a RIST set-up that hangs)
    // is left to end on its own with the codec system it uses, which is
    // never freed, and one line on standard error (none in a quiet run)
    // says so. False in that case.
    static bool shutDown(std::unique_ptr<CodecRuntime> runtime,
                         std::chrono::milliseconds stopTime = kStopTime);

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
    CodecOutputStatus status() const override;

private:
    void releaseCodecObjects();

    bool quiet_;
    std::unique_ptr<CorvexSystem> system_;
    std::unique_ptr<CorvexOutput> output_;
    std::unique_ptr<ExternalDemodulatedAudioSource> source_;
    std::unique_ptr<MpxCodecFeed> feed_;
};

}  // namespace velorin
