// GPS time for the codec stream. The reader's thread reads NMEA 0183
// sentences from a serial line (or follows the system clock, "System
// clock"), takes the UTC second of day from the first recognised time
// sentence of each one-second burst, measures on the monotonic clock when
// the burst began, smooths those times, and publishes each second into a
// history of four. The stamper, on the encoder loop's thread, counts
// samples, predicts the sample at which the next second begins (one
// reception delay before its burst), stamps it, and compares each stamp
// with its own second's burst; the averaged differences correct the stamp
// interval slowly. A stamp reaches the stream once more than 32 stamps have
// been matched.
//
// A sentence is used only when its "*hh" checksum is right, its time is a
// valid hhmmss and it reports a fix (RMC status A, GGA quality above 0);
// others are counted, with one warning per run of them. A sentence is taken
// at its line end, so that it carries the burst that brought it. The line
// is opened without becoming the controlling terminal and without waiting
// for a carrier, and read with a bounded wait, so that a silent line or a
// FIFO never holds up a stop. The hand-over to the stamper is under one
// small lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "codec/CodecSemaphore.h"

namespace velorin {

class CorvexContext;

struct WeightedAverage {
    bool inverted = false;
    double keep = 0, gain = 0, weight = 0, sum = 0;
    int32_t warmUp = 0;

    void start(double keepFactor, double startWeight, double startSum, int32_t warm)
    {
        keep = keepFactor;
        gain = 1.0 - keepFactor;
        weight = startWeight;
        sum = startSum;
        warmUp = warm;
    }
    void add(double x);
    // False while there is no estimate.
    bool estimate(double& out) const;
};

struct NmeaTimeRecord {
    uint8_t valid = 0;
    uint32_t second = 0;  // of the UTC day
    double time = 0;      // monotonic seconds: the smoothed burst start
};

struct GpsStatus {
    bool inSync = false;
    bool pulse = false;
    int32_t state = 0;  // 0 not following, 2 locking, 4 nearly, 1 locked
    bool delay = false;
    bool streamTime = false;
    uint32_t stampedSecond = 0;
    uint32_t latestNmeaSecond = 0;
    float meanOffset = 0;
    float stamperRate = 0;
};

// The baud rates of the option list; the line speed follows the setting.
bool gpsLineSpeed(int32_t baud, unsigned& speed);

// The second of day of a sentence's body (the text after "$xxXXX"), or -1
// when it is not to be used: checksum, time field or fix.
int32_t nmeaSentenceSecond(int type, const char* body);

class GpsNmeaTimeReader {
public:
    static constexpr int kHistory = 4;
    explicit GpsNmeaTimeReader(CorvexContext& context);
    ~GpsNmeaTimeReader();
    GpsNmeaTimeReader(const GpsNmeaTimeReader&) = delete;
    GpsNmeaTimeReader& operator=(const GpsNmeaTimeReader&) = delete;

    void start();  // resetTiming, running, the thread
    void stop();   // at once: the thread's waits end on it
    void resetTiming();

    // The parser, as the thread runs it on every read (tests feed it).
    void feed(const char* bytes, size_t count, int64_t nowNs);

    // What the stamper reads, under the lock.
    struct View {
        double longTermInterval = 0;  // 0: none yet
        int64_t stampBurstStart = 0;
        uint32_t latestSecond = 0;
        bool discontinuity = false;
    };
    View view();
    // Finds the first valid history entry of the second from the consumed
    // index on, consumes it and gives its time.
    bool consume(uint32_t second, double& time);

    std::string path() const;
    int32_t mode() const { return mode_; }
    // Monotonic nanoseconds for the smoothing (tests give their own).
    using Clock = int64_t (*)();
    void setClock(Clock clock) { clock_ = clock; }
    uint64_t unusedSentences() const { return unused_.load(); }
    GpsStatus* statusLink = nullptr;

private:
    void run();
    bool openDevice();
    void closeDevice();
    bool settingsChanged();
    // Waits ms milliseconds or until a stop; false when stopped.
    bool pauseUnlessStopped(int ms);
    void completeSentence();
    bool checkTimestamp(int type, NmeaTimeRecord& record);
    void checkSystemTimeOffset();
    void publish(const NmeaTimeRecord& record);
    void resetTimingLocked();
    void logf(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void report(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CorvexContext& context_;
    Clock clock_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex lock_;
    WeightedAverage interval_, longTerm_, residual_;
    int fd_ = -1;
    int wakeFd_ = -1;  // an eventfd that stop() writes to, polled with the line
    bool rebase_ = true;
    int64_t stampBurstStart_ = 0;
    std::atomic<uint32_t> latestSecond_{0};
    // A whole sentence fits (NMEA allows 82 characters), so that its
    // checksum can be checked.
    static constexpr int kBody = 128;
    char body_[kBody] = {};
    int bodyLength_ = 0;
    int64_t burstStart_ = 0, previousBurstStart_ = 0;
    double smoothed_ = 0, predicted_ = 0;
    NmeaTimeRecord history_[kHistory];
    uint64_t consumedIndex_ = 0;
    int historyIndex_ = 0;
    uint32_t previousSecond_ = 0;
    bool discontinuity_ = false;
    int32_t mode_ = 1;
    int32_t lastWallSecond_ = -1;
    int64_t wallSecondChange_ = 0;
    float clockOffset_ = 0;
    // Parser state.
    bool inHeader_ = false;
    char header_[64] = {};
    int headerLength_ = 0;
    int type_ = -1, lockedType_ = -1;
    bool typeLocked_ = false;
    int64_t lastDollar_ = 0;
    // Settings of the last open.
    int32_t device_ = -1, baud_ = 9600;
    std::string path_;
    std::atomic<uint64_t> unused_{0};
    bool unusedWarned_ = false;
    NmeaTimeRecord systemRecord_;
};

class GpsStamper {
public:
    GpsStamper(CorvexContext& context, GpsNmeaTimeReader& reader);
    // Clock for tests (monotonic nanoseconds).
    using Clock = int64_t (*)();
    void setClock(Clock clock) { clock_ = clock; }

    void reset();
    void addPulseOffset(double offset);
    const GpsStatus& status() const { return status_; }
    int32_t matched() const { return matched_; }
    double expected() const { return expected_; }

    // One encoded block: true when its packet carries the stamp (code and
    // the offset in frames from the block's first frame).
    bool process(uint32_t frames, float& stampOffset, uint32_t& stampCode, double rate);

private:
    struct PendingStamp {
        uint32_t code = 0;
        double sendTime = 0;
        uint8_t valid = 0;
    };
    void blend(double x, double rate);
    void publishStatus();

    CorvexContext& context_;
    GpsNmeaTimeReader& reader_;
    Clock clock_;
    bool needStart_ = true;
    double expected_ = 0, counter_ = 0;
    uint32_t code_ = 0, lastNmeaSecond_ = 0;
    WeightedAverage offsets_[8];
    PendingStamp pending_[4];
    int32_t pendingIndex_ = 0;
    int32_t matched_ = 0;
    double blendWeight_ = 1.0;
    int32_t switchedOffSecond_ = -1;
    GpsStatus status_;
    double maximumCorrection_ = 1.0 / 19000.0;
};

}  // namespace velorin
