#include "codec/GpsTime.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "codec/CorvexContext.h"
#include "codec/CorvexStatus.h"
#include "core/ThreadControl.h"

namespace velorin {

namespace {

constexpr const char* kHeaders[12] = {
    "$GNGGA", "$GNRMC", "$GNZDA", "$GPGGA", "$GPRMC", "$GPZDA",
    "$GLGGA", "$GLRMC", "$GLZDA", "$GAGGA", "$GARMC", "$GAZDA",
};

int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void sleepMs(int ms)
{
    timespec wanted{ms / 1000, (ms % 1000) * 1000000L};
    timespec left{};
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

// Field n (0: the time) of a body that starts with ","; empty when absent.
std::string field(const char* body, int n)
{
    const char* at = body;
    for (int i = 0; i <= n; ++i) {
        at = std::strchr(at, ',');
        if (at == nullptr) return std::string();
        ++at;
    }
    const char* end = at;
    while (*end != '\0' && *end != ',' && *end != '*') ++end;
    return std::string(at, end);
}

}  // namespace

void WeightedAverage::add(double x)
{
    if (warmUp > 0) {
        --warmUp;
        return;
    }
    if (inverted) {
        if (x == 0) return;
        x = 1.0 / x;
    }
    weight = weight * keep + gain;
    sum = sum * keep + gain * x;
}

bool WeightedAverage::estimate(double& out) const
{
    if (weight <= 0) return false;
    if (inverted) {
        if (sum == 0) return false;
        out = weight / sum;
        return true;
    }
    out = sum / weight;
    return true;
}

bool gpsLineSpeed(int32_t baud, unsigned& speed)
{
    switch (baud) {
    case 2400: speed = B2400; return true;
    case 4800: speed = B4800; return true;
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    default: speed = B9600; return false;
    }
}

int32_t nmeaSentenceSecond(int type, const char* body)
{
    // The checksum: XOR of the characters between "$" and "*"; the body
    // starts behind the five header letters, so they are added here.
    const char* star = std::strchr(body, '*');
    if (star == nullptr || std::strlen(star) < 3) return -1;
    unsigned sum = 0;
    for (const char* h = kHeaders[type] + 1; *h != '\0'; ++h) sum ^= static_cast<unsigned char>(*h);
    for (const char* c = body; c < star; ++c) sum ^= static_cast<unsigned char>(*c);
    char given[3] = {star[1], star[2], '\0'};
    char* end = nullptr;
    const unsigned long check = std::strtoul(given, &end, 16);
    if (end != given + 2 || check != sum) return -1;
    const std::string time = field(body, 0);
    if (time.size() < 6) return -1;
    for (int i = 0; i < 6; ++i)
        if (time[i] < '0' || time[i] > '9') return -1;
    const int hh = (time[0] - '0') * 10 + (time[1] - '0');
    const int mm = (time[2] - '0') * 10 + (time[3] - '0');
    const int ss = (time[4] - '0') * 10 + (time[5] - '0');
    if (hh > 23 || mm > 59 || ss > 59) return -1;
    const int kind = type % 3;  // 0 GGA, 1 RMC, 2 ZDA
    if (kind == 1 && field(body, 1) != "A") return -1;
    if (kind == 0) {
        const std::string quality = field(body, 5);
        if (quality.empty() || quality == "0") return -1;
    }
    return hh * 3600 + mm * 60 + ss;
}

GpsNmeaTimeReader::GpsNmeaTimeReader(CorvexContext& context) : context_(context), clock_(monotonicNs)
{
    resetTimingLocked();
}

GpsNmeaTimeReader::~GpsNmeaTimeReader()
{
    stop();
}

void GpsNmeaTimeReader::logf(int level, const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    context_.log(static_cast<CodecLogLevel>(level), text);
}

void GpsNmeaTimeReader::report(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    context_.reportMessage(CodecLogLevel::Error, text);
}

void GpsNmeaTimeReader::resetTimingLocked()
{
    rebase_ = true;
    interval_.start(0.999, 1.0, 1.0, 5);
    longTerm_.start(0.9999, 0.0, 0.0, 5);
    residual_.start(0.999, 1.0, 0.0, 10);
    previousSecond_ = 0;
    discontinuity_ = false;
}

void GpsNmeaTimeReader::resetTiming()
{
    std::lock_guard<std::mutex> hold(lock_);
    resetTimingLocked();
}

void GpsNmeaTimeReader::start()
{
    if (thread_.joinable()) return;
    resetTiming();
    running_ = true;
    // Without it the waits still end, at their next step.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Shared with the thread (see AudioSource's start).
    auto registered = std::make_shared<RegistrationSignal>();
    thread_ = std::thread([this, registered] {
        registered->registered();
        run();
    });
    registered->waitRegistered();
    applyCodecThreadPlacement(thread_.native_handle(), context_.config.cpuMask,
                              context_.config.gpsReaderPriority);
}

void GpsNmeaTimeReader::stop()
{
    running_ = false;
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
    closeDevice();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
}

bool GpsNmeaTimeReader::pauseUnlessStopped(int ms)
{
    if (wakeFd_ < 0) {
        for (int waited = 0; waited < ms && running_.load(); waited += 100)
            sleepMs(std::min(100, ms - waited));
        return running_.load();
    }
    pollfd wake{wakeFd_, POLLIN, 0};
    const int64_t end = monotonicNs() + static_cast<int64_t>(ms) * 1000000;
    while (running_.load()) {
        const int64_t left = end - monotonicNs();
        if (left <= 0) break;
        if (poll(&wake, 1, static_cast<int>((left + 999999) / 1000000)) > 0) break;
    }
    return running_.load();
}

std::string GpsNmeaTimeReader::path() const
{
    return path_;
}

void GpsNmeaTimeReader::closeDevice()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool GpsNmeaTimeReader::openDevice()
{
    closeDevice();
    {
        std::lock_guard<std::mutex> hold(lock_);
        resetTimingLocked();
    }
    bool reported = false;
    while (true) {
        device_ = context_.config.gpsDeviceSelection.load();
        baud_ = context_.config.gpsBaudRate.load();
        clockOffset_ = context_.config.gpsClockOffset.load();
        if (device_ == -2) {
            mode_ = 2;
            path_.clear();
            return true;
        }
        mode_ = 1;
        char path[300];
        if (device_ < 0)
            std::snprintf(path, sizeof path, "%s", context_.config.gpsDeviceName);
        else if (device_ > 99)
            std::snprintf(path, sizeof path, "/dev/ttyACM%d", device_ - 100);
        else
            std::snprintf(path, sizeof path, "/dev/ttyUSB%d", device_);
        path_ = path;
        // Not the controlling terminal, and no wait for a carrier or a
        // writer; reads then wait a bounded time through poll.
        fd_ = path_.empty() ? -1 : ::open(path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        if (fd_ >= 0) break;
        if (!running_.load()) return false;
        if (!reported) {
            const int error = errno;
            logf(4, "Failed to open NMEA device %s: error #%d (%s)", path_.c_str(), error,
                 std::strerror(error));
            report("Failed to open NMEA device %s: error #%d (%s)", path_.c_str(), error,
                   std::strerror(error));
            reported = true;
        }
        if (!pauseUnlessStopped(1000)) return false;
    }
    termios t{};
    if (isatty(fd_)) {
        if (tcgetattr(fd_, &t) != 0) {
            logf(4, "Failed to get terminal settings: %d / %s", errno, std::strerror(errno));
        } else {
            t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE | ECHONL);
            t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                                IXON | IXANY | IXOFF);
            t.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | PARENB | CSTOPB);
            t.c_cflag |= CS8 | CREAD | CLOCAL;
            t.c_cc[VTIME] = 20;
            t.c_cc[VMIN] = 0;
            unsigned speed;
            if (!gpsLineSpeed(baud_, speed))
                logf(3, "GPS baud rate %d is not a speed of the serial line, using 9600", baud_);
            cfsetispeed(&t, speed);
            cfsetospeed(&t, speed);
            if (tcsetattr(fd_, TCSANOW, &t) != 0)
                logf(4, "Failed to set terminal settings: %d / %s", errno, std::strerror(errno));
        }
    }
    logf(2, "Successfully opened NMEA device %s", path_.c_str());
    return true;
}

bool GpsNmeaTimeReader::settingsChanged()
{
    if (context_.config.gpsDeviceSelection.load() != device_ || context_.config.gpsBaudRate.load() != baud_ ||
        context_.config.gpsClockOffset.load() != clockOffset_)
        return true;
    return device_ == -1 && path_ != context_.config.gpsDeviceName;
}

void GpsNmeaTimeReader::run()
{
    LinuxThreadAllowNice();
    if (!openDevice()) return;
    char buffer[64];
    while (running_.load()) {
        if (mode_ == 1) {
            // Up to 2 s of silence; a stop ends the wait at once (without
            // the wake-up, at the next 100 ms step).
            int waited = 0;
            int ready = 0;
            while (running_.load() && waited < 2000) {
                pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
                ready = poll(p, wakeFd_ >= 0 ? 2 : 1, 100);
                if (ready < 0 || p[0].revents != 0) break;
                if (ready > 0) ready = 0;  // the wake-up alone: a stop
                waited += 100;
            }
            if (!running_.load()) break;
            const ssize_t n = ready > 0 ? ::read(fd_, buffer, sizeof buffer) : 0;
            const int64_t now = monotonicNs();
            if (n > 0) {
                feed(buffer, static_cast<size_t>(n), now);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                continue;
            } else {
                if (n == 0) {
                    logf(4, "Unexpected EOF for NMEA device %s", path_.c_str());
                    report("Unexpected EOF for NMEA device %s", path_.c_str());
                } else {
                    const int error = errno;
                    logf(4, "Error reading NMEA device %s: #%d (%s)", path_.c_str(), error,
                         std::strerror(error));
                    report("Error reading NMEA device %s: #%d (%s)", path_.c_str(), error,
                           std::strerror(error));
                }
                // A line or FIFO with no writer ends every read at once:
                // wait a second before opening it again.
                if (!pauseUnlessStopped(1000) || !openDevice()) break;
                continue;
            }
        } else {
            const int64_t now = monotonicNs();
            systemRecord_.time = 0;
            std::lock_guard<std::mutex> hold(lock_);
            if (checkTimestamp(-1, systemRecord_)) {
                burstStart_ = now;
                checkSystemTimeOffset();
                publish(systemRecord_);
            }
        }
        if (mode_ == 2) sleepMs(1);
        if (running_.load() && settingsChanged() && !openDevice()) break;
    }
}

void GpsNmeaTimeReader::publish(const NmeaTimeRecord& record)
{
    NmeaTimeRecord r = record;
    r.time = smoothed_;
    history_[historyIndex_] = r;
    latestSecond_.store(r.second);
    if (statusLink != nullptr) statusLink->latestNmeaSecond = r.second;
    stampBurstStart_ = burstStart_;
    historyIndex_ = (historyIndex_ + 1) % kHistory;
}

void GpsNmeaTimeReader::completeSentence()
{
    if (bodyLength_ == 0) return;
    std::lock_guard<std::mutex> hold(lock_);
    checkSystemTimeOffset();
    body_[std::min(bodyLength_, kBody - 1)] = '\0';
    NmeaTimeRecord record;
    if (checkTimestamp(type_, record)) publish(record);
    bodyLength_ = 0;
    type_ = -1;
}

void GpsNmeaTimeReader::feed(const char* bytes, size_t count, int64_t now)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (!inHeader_ && c == '$') {
            const int64_t since = now - lastDollar_;
            if ((since > 150000000 && i == 0) || since > 300000000) {
                burstStart_ = now;
                typeLocked_ = false;
            }
            inHeader_ = true;
            completeSentence();
            headerLength_ = 0;
            header_[headerLength_++] = '$';
            type_ = -1;
            lastDollar_ = now;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // A sentence ends with its line: taken now, with this burst.
            if (!inHeader_) completeSentence();
            continue;
        }
        if (inHeader_) {
            if (headerLength_ < 63) header_[headerLength_++] = c;
        } else if (type_ != -1) {
            body_[bodyLength_ < kBody - 1 ? bodyLength_++ : kBody - 2] = c;
        }
        if (inHeader_ && headerLength_ == 6) {
            int matched = -1;
            for (int k = 0; k < 12 && matched < 0; ++k)
                if (std::strncmp(header_, kHeaders[k], 6) == 0) matched = k;
            if (matched >= 0 && (!typeLocked_ || matched == lockedType_)) {
                lockedType_ = matched;
                typeLocked_ = true;
                type_ = matched;
            }
            inHeader_ = false;
            headerLength_ = 0;
        }
    }
}

bool GpsNmeaTimeReader::checkTimestamp(int type, NmeaTimeRecord& record)
{
    uint32_t second;
    if (mode_ == 1) {
        if (type < 0) return false;
        const int32_t parsed = nmeaSentenceSecond(type, body_);
        if (parsed < 0) {
            ++unused_;
            if (!unusedWarned_) {
                unusedWarned_ = true;
                logf(3, "NMEA sentence without a valid time, fix or checksum not used");
            }
            return false;
        }
        unusedWarned_ = false;
        second = static_cast<uint32_t>(parsed);
        record.valid = 1;
        record.second = second;
        if (previousSecond_ != 0 && (second - previousSecond_ + 86399) % 86400 != 0) {
            logf(3, "Unexpected GPS timestamp received, previous %u, new %u", previousSecond_, second);
            discontinuity_ = true;
            rebase_ = true;
        }
        previousSecond_ = second;
        return true;
    }
    const time_t wall = std::time(nullptr);
    tm utc{};
    gmtime_r(&wall, &utc);
    const int32_t s = utc.tm_hour * 3600 + utc.tm_min * 60 + utc.tm_sec;
    const int64_t now = clock_();
    if (s != lastWallSecond_ && (lastWallSecond_ - s + 86400) % 86400 != 1) {
        lastWallSecond_ = s;
        wallSecondChange_ = now;
    }
    const float t = static_cast<float>(s) + 86400.0f + static_cast<float>(now - wallSecondChange_) * 1e-9f -
                    clockOffset_;
    second = static_cast<uint32_t>(t) % 86400;
    if (second == record.second && record.valid) return false;
    record.second = second;
    record.valid = 1;
    if (previousSecond_ != 0 && (second - previousSecond_ + 86399) % 86400 != 0) {
        logf(3, "Unexpected system lock timestamp received, previous %u, new %u", previousSecond_, second);
        discontinuity_ = true;
        rebase_ = true;
    }
    previousSecond_ = second;
    return true;
}

void GpsNmeaTimeReader::checkSystemTimeOffset()
{
    const double d = static_cast<double>(burstStart_ - previousBurstStart_) * 1e-9;
    if (!(d > 0.5 && d < 1.5)) {
        if (!rebase_) logf(3, "System time offset detected, time difference is %f in NMEA time reader", d);
    } else {
        interval_.add(d);
        double estimate;
        if (interval_.estimate(estimate)) longTerm_.add(estimate);
    }
    previousBurstStart_ = burstStart_;
    double l;
    if (!longTerm_.estimate(l) || l <= 0) return;
    if (rebase_) {
        rebase_ = false;
        predicted_ = static_cast<double>(clock_()) * 1e-9 - l;
    }
    const double p = predicted_ + l;
    const double r = static_cast<double>(burstStart_) * 1e-9 - p;
    double correction;
    smoothed_ = residual_.estimate(correction) ? p + correction : p;
    residual_.add(r);
    predicted_ = p;
}

GpsNmeaTimeReader::View GpsNmeaTimeReader::view()
{
    std::lock_guard<std::mutex> hold(lock_);
    View v;
    double l;
    if (longTerm_.estimate(l)) v.longTermInterval = l;
    v.stampBurstStart = stampBurstStart_;
    v.latestSecond = latestSecond_.load();
    v.discontinuity = discontinuity_;
    return v;
}

bool GpsNmeaTimeReader::consume(uint32_t second, double& time)
{
    std::lock_guard<std::mutex> hold(lock_);
    for (int i = 0; i < kHistory; ++i) {
        const uint64_t at = (consumedIndex_ + i) % kHistory;
        NmeaTimeRecord& entry = history_[at];
        if (entry.valid && entry.second == second) {
            entry.valid = 0;
            consumedIndex_ = at;
            time = entry.time;
            return true;
        }
    }
    return false;
}

GpsStamper::GpsStamper(CorvexContext& context, GpsNmeaTimeReader& reader)
    : context_(context)
    , reader_(reader)
    , clock_(monotonicNs)
{
    reset();
    reader_.statusLink = &status_;
}

void GpsStamper::reset()
{
    needStart_ = true;
    expected_ = counter_ = 0;
    code_ = lastNmeaSecond_ = 0;
    for (int k = 0; k < 8; ++k) offsets_[k].start(1.0 - 0.001 * (1 << k), 0.0, 0.0, 6);
    for (PendingStamp& p : pending_) p = PendingStamp();
    pendingIndex_ = 0;
    matched_ = 0;
    switchedOffSecond_ = -1;
    blendWeight_ = 1.0;
}

void GpsStamper::addPulseOffset(double offset)
{
    if (offset > 10.0 || offset < -10.0) {
        char text[96];
        std::snprintf(text, sizeof text, "Large pulse offset: %u, ignoring pulse",
                      static_cast<unsigned>(offset));
        context_.log(CodecLogLevel::Warning, text);
        return;
    }
    for (WeightedAverage& a : offsets_) a.add(offset);
}

void GpsStamper::blend(double x, double rate)
{
    const int32_t m = matched_++;
    if (m >= 7 && m <= 30) {
        const double w = blendWeight_;
        blendWeight_ = w * 0.9;
        expected_ = (x * rate * w + expected_) / (w + 1);
    }
}

void GpsStamper::publishStatus()
{
    context_.publishGpsStatus(status_);
}

bool GpsStamper::process(uint32_t frames, float& stampOffset, uint32_t& stampCode, double rate)
{
    const int64_t now = clock_();
    const int64_t delay = static_cast<int64_t>(context_.config.gpsStampingDelay.load() * 1000.0f);
    const GpsNmeaTimeReader::View reader = reader_.view();
    const double l = reader.longTermInterval;
    if (rate <= 0 || l <= 0 || reader.stampBurstStart <= 0) {
        status_.inSync = false;
        status_.state = 0;
        publishStatus();
        return false;
    }
    const double old = counter_;
    counter_ += frames;
    if (needStart_) {
        needStart_ = false;
        expected_ = old + static_cast<double>(static_cast<int64_t>(l * 1000) * 1000000 +
                                              reader.stampBurstStart - delay * 1000000 - now) *
                              1e-9 * rate;
    }
    if (expected_ > counter_) return false;
    if (reader.discontinuity) {
        status_.inSync = false;
        status_.state = 0;
        reset();
        reader_.resetTiming();
        return false;
    }
    const uint32_t n = reader.latestSecond;
    const uint32_t d = n > code_ ? n - code_ : code_ - n;
    enum { Follow, Synchronise, OutOfSync, FarOff } action;
    if (d == 86399 || d <= 1)
        action = Follow;
    else if (d <= 60)
        action = lastNmeaSecond_ == n ? Follow : (code_ != 0 ? OutOfSync : Synchronise);
    else
        action = code_ != 0 ? FarOff : (lastNmeaSecond_ == n ? Follow : Synchronise);
    char text[192];
    switch (action) {
    case Follow:
        status_.inSync = true;
        status_.state = matched_ < 20 ? 2 : (matched_ < 32 ? 4 : 1);
        break;
    case Synchronise:
        status_.inSync = true;
        status_.state = 0;
        code_ = static_cast<double>(now - reader.stampBurstStart) * 1e-9 > 0.5 ? (n + 1) % 86400 : n;
        for (PendingStamp& p : pending_) p = PendingStamp();
        for (WeightedAverage& a : offsets_) {
            a.weight = a.sum = 0;
            a.warmUp = 5;
        }
        break;
    case OutOfSync:
        std::snprintf(text, sizeof text, "GPS pulses out of sync, expected %u, received %u", code_, n);
        context_.log(CodecLogLevel::Error, text);
        reset();
        reader_.resetTiming();
        return false;
    case FarOff:
        if (switchedOffSecond_ == static_cast<int32_t>(n)) return false;
        std::snprintf(
            text, sizeof text,
            "GPS pulse: expected %u, received %u, offset more than 60 seconds - switching off until good "
            "pulses arrive again",
            code_, n);
        context_.log(CodecLogLevel::Error, text);
        reset();
        reader_.resetTiming();
        switchedOffSecond_ = static_cast<int32_t>(n);
        return false;
    }
    lastNmeaSecond_ = n;

    for (int i = 0; i < 4; ++i) {
        PendingStamp& slot = pending_[(pendingIndex_ + 1 + i) % 4];
        double time;
        if (!slot.valid || !reader_.consume(slot.code, time)) continue;
        const double offset = (time * 1000 - (slot.sendTime * 1000 + static_cast<double>(delay))) * 0.001;
        addPulseOffset(offset);
        blend(offset + l, rate);
        slot = PendingStamp();
    }

    stampOffset = static_cast<float>(frames + expected_ - counter_);
    counter_ -= expected_;

    double sum = 0;
    for (const WeightedAverage& a : offsets_) {
        double e;
        if (a.estimate(e)) sum += e;
    }
    const double mean = sum * 0.125;
    status_.meanOffset = static_cast<float>(mean);
    if (matched_ < 8 || matched_ > 31) {
        double c = mean * 0.0025 * rate;
        const double limit = maximumCorrection_ * rate;
        c = std::fmax(-limit, std::fmin(limit, c));
        expected_ = l * rate + c;
    }
    status_.stamperRate = static_cast<float>(rate);

    double time;
    if (reader_.consume(code_, time)) {
        const double offset = static_cast<double>(
                                  static_cast<int64_t>((time * 1000 - static_cast<double>(delay)) * 1000000) -
                                  now) *
                              1e-9;
        addPulseOffset(offset);
        blend(l + offset, rate);
    } else {
        pendingIndex_ = (pendingIndex_ + 1) % 4;
        pending_[pendingIndex_] = {code_, static_cast<double>(now) * 1e-9, 1};
    }
    stampCode = code_;
    code_ = (code_ + 1) % 86400;
    status_.stampedSecond = stampCode;
    publishStatus();
    return matched_ > 32;
}

}  // namespace velorin
