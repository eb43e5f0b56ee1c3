// The codec context: one per processor instance, handed to every codec
// object. It holds the codec configuration that the codec settings write and
// the encoder, sender and GPS reader read, the codec's logger (log calls are
// made only while it runs), the 16 status event slots that the status
// interface consumes, the 16 message slots of recorded failures, and the
// stream key state. CorvexSystem builds it with the logger's thread and
// sinks: lines of level info and above to standard error and, through the
// tracer, to the daily files of a log folder (without one, to syslog too).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "codec/CodecReports.h"
#include "codec/CorvexLogger.h"
#include "codec/GpsTime.h"
#include "codec/StreamProtection.h"

namespace velorin {

// The configuration fields the transport reads (others belong to the
// encoder). Read by the codec threads at every pass, written by the codec
// settings.
struct CodecConfiguration {
    std::atomic<int32_t> sampleRate{192000};
    std::atomic<int32_t> samplesPerPacket{2040};
    std::atomic<int32_t> bitRate{320};  // kbit/s
    std::atomic<int32_t> rateLimit{0};  // bytes per second, 0 = off
    std::atomic<int32_t> redundancyK{0};
    std::atomic<int32_t> redundancyM{0};
    std::atomic<int32_t> streamFormatVersion{3};
    std::atomic<int32_t> mpxSampleRate{192000};
    std::atomic<bool> plusCoding{false};
    std::atomic<bool> mono{false};  // version 3: one channel, the mean of both
    std::atomic<bool> variableBitRate{false};
    std::atomic<int32_t> vbrNoiseThreshold{32};
    std::atomic<int32_t> vbrMaximum{0};
    std::atomic<float> resetInterval{0.5f};
    std::atomic<bool> restartRequest{false};
    std::atomic<bool> gpsStamping{false};
    std::atomic<int32_t> gpsDeviceSelection{-1};
    std::atomic<int32_t> gpsBaudRate{9600};
    std::atomic<float> gpsStampingDelay{0.05f};
    std::atomic<float> gpsClockOffset{0.0f};
    std::atomic<bool> gpsResetRequest{false};
    char gpsDeviceName[257] = {};  // written by the codec settings only
    int32_t loggerPriority = static_cast<int32_t>(0x80000514u);
    int32_t senderPriority = static_cast<int32_t>(0x80000103u);
    int32_t gpsReaderPriority = static_cast<int32_t>(0x80000105u);
    int32_t encoderPriority = static_cast<int32_t>(0x80000106u);
    uint64_t cpuMask = 0;
    int32_t logSizeLimitMiB = 1024;
};

struct CodecStatusEvent {
    std::atomic<int32_t> kind{4};  // 4: free
    int64_t time = 0;              // wall clock, nanoseconds
    char text[256] = {};
};

struct CorvexMessage {
    std::atomic<int32_t> state{4};  // 4 free, 1 warning, 2 error, 3 critical
    int32_t unused = 0;
    int64_t time = 0;
    char text[256] = {};
};

class CorvexContext : public CodecReports {
public:
    static constexpr int kSlots = 16;

    CorvexContext() = default;
    ~CorvexContext() override;

    CodecConfiguration config;
    CorvexLogger::Logger logger;
    CodecStatusEvent statusEvents[kSlots];
    CorvexMessage messages[kSlots];
    StreamKeyState streamKeys;
    // The pilot level status: the pilot's level in the MPX as a fraction of
    // full deviation (0 while stereo is off), published by the MPX output
    // stage with every block it feeds.
    std::atomic<float> pilotLevelStatus{0.0f};

    bool logging() const { return logger.running.load(std::memory_order_acquire); }

    // The GPS status the stamper publishes and the status page reads.
    void publishGpsStatus(const GpsStatus& status)
    {
        std::lock_guard<std::mutex> hold(gpsStatusLock_);
        gpsStatus_ = status;
    }
    GpsStatus gpsStatus()
    {
        std::lock_guard<std::mutex> hold(gpsStatusLock_);
        return gpsStatus_;
    }

    // Log lines while the logger runs; status events into the first free
    // slot (dropped when none is free); failures into the first free
    // message slot and the log.
    void log(CodecLogLevel level, const char* text) override;
    void logf(CodecLogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void statusEvent(int kind, const char* text) override;
    void reportMessage(CodecLogLevel level, const char* text) override;

private:
    std::mutex gpsStatusLock_;
    GpsStatus gpsStatus_;
};

// The codec runtime of one processor instance: its context with the
// logger's sinks attached and running, the network interface list and the
// encoder controller. logFolder empty: no files (syslog instead); the CPU
// mask binds the codec threads where it is not 0; without consoleLines (a
// quiet run) nothing goes to standard error. Teardown: the controller
// (its sender threads end, destinations close), then the logger stops
// after writing what was queued, then the list and the context;
// stopThreads ends the same threads with a deadline for the sender's.
class CorvexEncoderController;
class NetworkInterfaceList;

class CorvexSystem {
public:
    CorvexSystem(const std::string& logFolder, uint64_t cpuMask, bool consoleLines = true);
    ~CorvexSystem();
    CorvexSystem(const CorvexSystem&) = delete;
    CorvexSystem& operator=(const CorvexSystem&) = delete;

    CorvexContext& context() { return *context_; }
    NetworkInterfaceList& interfaces() { return *interfaces_; }
    // The controller with the sender the encoder sends through; made by
    // createController (its sender threads start then).
    CorvexEncoderController* controller() { return controller_.get(); }
    void createController();
    // Ends the sender's threads, waiting for them until the deadline, then
    // the logger after it has written what was queued: false when a sender
    // thread is still at work (the system must then never be destroyed:
    // that thread still uses it).
    bool stopThreads(std::chrono::steady_clock::time_point deadline);
    // After a stopThreads that gave up: the sender's threads are left to
    // end on their own (Networking::Sender::leaveThreads).
    void leaveThreads();

private:
    std::unique_ptr<CorvexContext> context_;
    std::unique_ptr<NetworkInterfaceList> interfaces_;
    std::unique_ptr<CorvexEncoderController> controller_;
};

// Binds a standard thread to the CPUs of bits 0 to 31 of the mask (nothing
// for 0) and gives it the packed priority, through the program's one thread
// placement (setThreadAffinity): a mask naming none of the program's
// processors leaves the thread on them, and that or a failure is said once.
void applyCodecThreadPlacement(pthread_t thread, uint64_t cpuMask, int32_t packedPriority);

}  // namespace velorin
