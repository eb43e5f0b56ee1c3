#include "codec/CorvexOutput.h"

#include <net/if.h>

#include <librist/librist.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "codec/AudioSource.h"
#include "codec/CorvexContext.h"
#include "codec/StreamProtection.h"
#include "codec/TrpSender.h"
#include "core/RelaxedValue.h"

namespace velorin {

namespace {

// A multicast TTL is one byte: the socket takes 0 to 255. The page's control
// starts at 1; a settings file's 0 (the host only) is passed on as it is.
constexpr int32_t kTtlLowest = 0;
constexpr int32_t kTtlHighest = 255;

bool sameText(const char* a, const char* b, size_t length)
{
    return std::strncmp(a, b, length) == 0;
}

// At most length characters and the terminator.
void copyText(char* to, const char* from, size_t length)
{
    const size_t used = strnlen(from, length);
    std::memmove(to, from, used);
    to[used] = '\0';
}

// Stores a setting that changed in the applied copy and the context; true
// when it changed.
template <typename Value, typename Target>
bool applyChange(Value& applied, Value value, Target& target)
{
    if (value == applied) return false;
    applied = value;
    target = value;
    return true;
}

constexpr const char* kNoKeyText =
    "Password protection requires a hash code: no stream key is set, nothing is sent to the destinations";

bool knownRistMode(int32_t mode)
{
    return mode == 0 || mode == 11 || mode == 21 || mode == 22 || mode == 23;
}

}  // namespace

CorvexOutput::Applied::Applied()
{
    for (int n = 0; n < kCodecDestinations; ++n) {
        port[n] = -1;
        ttl[n] = -1;
        ristMode[n] = 21;
        id[n] = -1;
    }
}

CorvexOutput::CorvexOutput(CorvexSystem& system, CodecDestinationSettings& settings)
    : system_(system)
    , settings_(settings)
    , sender_([&system]() -> TRPSender& {
        system.createController();
        return system.controller()->sender;
    }())
{}

void CorvexOutput::restartMeters()
{
    sender_.restartMeasurement();
}

bool CorvexOutput::applySettings(bool fromProcessing)
{
    std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
    if (fromProcessing) {
        if (!hold.try_lock()) return lastResult_;
    } else {
        hold.lock();
    }
    lastResult_ = applyLocked(fromProcessing);
    return lastResult_;
}

const char* CorvexOutput::refusal(int n) const
{
    const CodecDestinationSettings& s = settings_;
    const bool rist = s.ristOn[n] != 0;
    const int32_t mode = rist ? s.ristMode[n] : 0;
    if (!knownRistMode(mode)) return "unknown RIST mode";
    if (mode != 23 && s.address[n][0] == '\0' && mode != 22) return "no address";
    if (mode != 23 && (s.port[n] < 1 || s.port[n] > 65535)) return "port outside 1 to 65535";
    if (s.interfaceName[n][0] != '\0' && if_nametoindex(s.interfaceName[n]) == 0)
        return "unknown network interface";
    if (mode != 0) {
        char port[16];
        std::snprintf(port, sizeof port, "%d", s.port[n]);
        const std::string url = Networking::ristUrl(mode, s.address[n], port, s.advancedUrl[n]);
        rist_peer_config* config = nullptr;
        const bool parsed = !url.empty() && rist_parse_address2(url.c_str(), &config) == 0;
        // A buffer of 0 ms (also one that is not a number, "buffer=abc")
        // makes librist divide by zero when the peer is made.
        const bool noBuffer = parsed && config != nullptr && config->recovery_length_max == 0;
        if (config != nullptr) rist_peer_config_free2(&config);
        if (!parsed) return "RIST URL refused";
        if (noBuffer) return "RIST URL with a buffer of 0 ms";
    }
    return nullptr;
}

bool CorvexOutput::applyLocked(bool fromProcessing)
{
    CodecDestinationSettings& s = settings_;
    Applied& o = applied_;
    CorvexContext& c = system_.context();
    bool running = s.enabled != 0;

    applyChange(o.version, s.version, c.config.streamFormatVersion);
    bool plus = false;
    int32_t rate;
    if (o.version >= 3) {
        plus = s.plusEnabled != 0;
        rate = plus ? s.bitrateV4Plus : s.bitrateV1;
    } else if (o.version == 0) {
        rate = s.bitrateV0;
    } else {
        rate = s.bitrateV1;
    }
    const bool vbr = plus && s.variableBitrate != 0;
    bool meters = applyChange(o.bitRate, rate, c.config.bitRate);
    meters |= applyChange(o.plus, plus, c.config.plusCoding);
    meters |= applyChange(o.vbr, vbr, c.config.variableBitRate);
    meters |= applyChange(o.vbrThreshold, s.variableBitrateBits, c.config.vbrNoiseThreshold);
    meters |= applyChange(o.vbrMaximum, s.variableBitrateQuality, c.config.vbrMaximum);
    if (meters) restartMeters();
    if (running) running = o.bitRate > 0;

    int room = sender_.commandRoom();
    for (int n = 0; n < kCodecDestinations; ++n) {
        bool rist = false;
        if (s.ristOn[n]) {
            if (o.rist[n]) {
                rist = true;
            } else {
                if (!ristProbed_) {
                    ristProbed_ = true;
                    ristAvailable_ = librist_version() != nullptr;
                }
                publishField(status_.ristAvailable, static_cast<uint8_t>(ristAvailable_ ? 1 : 0));
                rist = ristAvailable_;
            }
        }
        const bool on = s.destinationOn[n] != 0;
        bool changed = on != o.on[n];
        if (!changed && on) {
            changed = !sameText(s.address[n], o.address[n], 64) ||
                      !sameText(s.interfaceName[n], o.interfaceName[n], 64) || s.port[n] != o.port[n] ||
                      std::clamp(s.multicastTtl[n], kTtlLowest, kTtlHighest) != o.ttl[n] || rist != o.rist[n];
            if (!changed && s.ristOn[n])
                changed = s.ristMode[n] != o.ristMode[n] ||
                          !sameText(s.advancedUrl[n], o.advancedUrl[n], 128);
        }
        // The sender is asked (under its lock) only for a slot that changes.
        // A slot whose commands do not fit in the sender's ring now keeps
        // its applied state and is taken at a later pass, once the
        // destination thread has made room: no slot is lost.
        if (!o.running) {
            const int32_t current = o.on[n] && o.id[n] >= 0 ? sender_.currentIdOf(o.id[n]) : o.id[n];
            if (o.on[n] && current >= 0) {
                if (room < 1 || !sender_.removeDestination(current)) {
                    room = 0;
                    continue;
                }
                --room;
                o.id[n] = -2;
            }
            o.on[n] = false;
            continue;
        }
        if (!changed) continue;
        const int32_t current = o.id[n] >= 0 ? sender_.currentIdOf(o.id[n]) : o.id[n];
        if (room < (current >= 0 ? 1 : 0) + (on ? 1 : 0)) {
            room = 0;
            continue;
        }
        if (current >= 0) {
            if (!sender_.removeDestination(current)) {
                room = 0;
                continue;
            }
            --room;
            o.id[n] = -2;
        }
        o.on[n] = on;
        if (!on) continue;
        copyText(o.address[n], s.address[n], 64);
        copyText(o.interfaceName[n], s.interfaceName[n], 64);
        o.port[n] = s.port[n];
        o.ttl[n] = std::clamp(s.multicastTtl[n], kTtlLowest, kTtlHighest);
        o.rist[n] = rist;
        o.ristMode[n] = rist ? s.ristMode[n] : 0;
        copyText(o.advancedUrl[n], s.advancedUrl[n], 128);
        if (const char* why = refusal(n)) {
            char text[160];
            std::snprintf(text, sizeof text, "Destination %d not added: %s", n + 1, why);
            c.statusEvent(2, text);
            c.log(CodecLogLevel::Error, text);
            o.id[n] = -1;
            continue;
        }
        char port[16];
        std::snprintf(port, sizeof port, "%d", o.port[n]);
        o.id[n] = sender_.addDestination(o.address[n], port, o.ttl[n], o.ristMode[n], o.interfaceName[n],
                                         true, o.advancedUrl[n]);
        --room;
        // Another producer (a RIST reconnection) took the place: again at
        // the next pass.
        if (o.id[n] < 0) {
            o.on[n] = false;
            room = 0;
        }
    }

    int32_t k = s.redundancyDelay, m = s.redundancyCount;
    if (k == 0 || m == 0) k = m = 0;
    applyChange(o.k, k, c.config.redundancyK);
    applyChange(o.m, m, c.config.redundancyM);
    int32_t total = o.bitRate * 1000;
    if (m > 0 && k > 0) total = total * (m + k) / k;
    const int32_t totalKbits = (total + 999) / 1000;
    publishField(status_.totalBitrate, totalKbits);
    const int32_t limit = (totalKbits + s.rateLimitMargin) * 1000;
    if (limit != o.rateLimitBits) {
        o.rateLimitBits = limit;
        c.config.rateLimit = (limit + 7) / 8;
    }
    applyChange(o.resetInterval, s.resetInterval, c.config.resetInterval);
    const int32_t fed = mpxRate_.load(std::memory_order_relaxed);
    if (applyChange(o.mpxRate, fed >= 0 ? fed : s.mpxSampleRate, c.config.mpxSampleRate))
        c.config.restartRequest = true;
    // The processing thread only tries the key lock (keeping the last
    // answer while a key is being set).
    bool possible = status_.protectionPossible != 0;
    {
        std::unique_lock<std::mutex> keys(c.streamKeys.pendingLock, std::defer_lock);
        if (fromProcessing ? keys.try_lock() : (keys.lock(), true))
            possible = !c.streamKeys.activeKey.empty() || !c.streamKeys.pendingKey.empty();
    }
    publishField(status_.protectionPossible, static_cast<uint8_t>(possible ? 1 : 0));
    // Protection asked for without a usable key fails closed: the switch
    // stays on and the protector lets no packet out in the clear. Said once
    // while the codec runs, again only after a key was set or protection
    // was switched off in between.
    const bool wanted = s.protectStream != 0;
    uint8_t protect = wanted ? 1 : 0;
    uint8_t applied = o.protection ? 1 : 0;
    if (applyChange(applied, protect, c.streamKeys.protect)) o.protection = applied != 0;
    if (!wanted || possible) {
        saidNoKey_ = false;
    } else if (running && !saidNoKey_) {
        saidNoKey_ = true;
        c.statusEvent(2, kNoKeyText);
        c.reportMessage(CodecLogLevel::Critical, kNoKeyText);
    }
    // The GPS reader opens again on a change of its switch, device or speed.
    bool gpsRestart = applyChange(o.gps, s.gpsStamping != 0, c.config.gpsStamping);
    if (!sameText(s.gpsDeviceName, o.gpsName, 256)) {
        copyText(o.gpsName, s.gpsDeviceName, 256);
        copyText(c.config.gpsDeviceName, s.gpsDeviceName, 256);
        gpsRestart = true;
    }
    gpsRestart |= applyChange(o.gpsDevice, s.gpsDeviceChoice, c.config.gpsDeviceSelection);
    gpsRestart |= applyChange(o.gpsBaud, s.gpsBaudRate, c.config.gpsBaudRate);
    if (gpsRestart) {
        c.config.restartRequest = true;
        c.config.gpsResetRequest = true;
    }
    applyChange(o.gpsDelay, s.gpsStampingDelay, c.config.gpsStampingDelay);
    applyChange(o.gpsOffset, s.gpsClockOffset, c.config.gpsClockOffset);
    o.running = running;
    return running;
}

CodecOutputStatus CorvexOutput::status() const
{
    CodecOutputStatus shown;
    shown.totalBitrate = readField(status_.totalBitrate);
    shown.protectionPossible = readField(status_.protectionPossible);
    shown.ristAvailable = readField(status_.ristAvailable);
    return shown;
}

void CorvexOutput::randomizeFrameCounter()
{
    sender_.randomizeFrameCounter();
    samplesSinceReset = 1000000;
    if (source_ != nullptr) source_->requestReset();
}

bool CorvexOutput::validateAndSetStreamKey(const char* text)
{
    CorvexContext& c = system_.context();
    {
        StreamProtector checker(c.streamKeys, &c);
        uint8_t key[16];
        if (text == nullptr || !checker.decodeKey(key, text, std::strlen(text))) return false;
    }
    c.streamKeys.setPendingKey(text);
    applySettings();
    return true;
}

bool CorvexOutput::setStreamKey(const char* text)
{
    // The key is checked as any key text is: a text that does not decode
    // changes nothing, so that protection never turns on without a key.
    if (!validateAndSetStreamKey(text)) return applySettings();
    return lastResult_;
}

void CorvexOutput::resetDestination(int n)
{
    if (n < 0 || n >= kCodecDestinations) return;
    CodecDestinationSettings& s = settings_;
    s.destinationOn[n] = 0;
    s.address[n][0] = '\0';
    s.interfaceName[n][0] = '\0';
    s.port[n] = 8854;
    s.multicastTtl[n] = 1;
    s.ristOn[n] = 0;
    s.ristMode[n] = 21;
    s.advancedUrl[n][0] = '\0';
}

void CorvexOutput::copyDestination(int a, int b)
{
    if (a < 0 || b < 0 || a >= kCodecDestinations || b >= kCodecDestinations) return;
    CodecDestinationSettings& s = settings_;
    s.destinationOn[b] = s.destinationOn[a];
    copyText(s.address[b], s.address[a], 64);
    copyText(s.interfaceName[b], s.interfaceName[a], 64);
    s.port[b] = s.port[a];
    s.multicastTtl[b] = s.multicastTtl[a];
    s.ristOn[b] = s.ristOn[a];
    s.ristMode[b] = s.ristMode[a];
    copyText(s.advancedUrl[b], s.advancedUrl[a], 128);
}

bool CorvexOutput::getBitRates(float& average, float& total)
{
    average = total = -1.0f;
    const int64_t elapsed = (CorvexLogger::steadyNanoseconds() - sender_.measurementStart()) / 1000000;
    const uint64_t bytes = sender_.packetBytes();
    if (elapsed <= 2000 || bytes == 0) return false;
    average = static_cast<float>(bytes) * 1000.0f / static_cast<float>(elapsed) * 8.0f;
    total = static_cast<float>(sender_.destinationBytes()) * 1000.0f / static_cast<float>(elapsed) * 8.0f;
    return true;
}

int32_t CorvexOutput::refreshNetworkInterfaces()
{
    return system_.interfaces().refresh();
}

CodecNetworkInterface CorvexOutput::getNetworkInterface(int32_t position)
{
    return system_.interfaces().entry(position);
}

}  // namespace velorin
