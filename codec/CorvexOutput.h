// The codec output: connects the codec settings block to the running codec.
// applySettings compares the block with what it applied last and pushes
// each difference into the codec context (stream format, bit rate, coding
// flags, redundancy, the rate limit of total bit rate plus margin, the
// reset interval, protection, GPS) and turns the 100 destination slots
// into add and remove commands of the sender. It runs at every processing
// block (a change reaches the stream within one block) and on the threads
// that change the stream key: one lock serialises the callers, and the
// processing thread only tries it and leaves the block to the next one when
// another caller holds it.
//
// A slot whose settings the sender cannot use is not added: an empty
// address, a port outside 1..65535, an interface the machine lacks, a RIST
// mode other than 0, 11, 21, 22 or 23, or a URL librist refuses or cannot
// use (a buffer of 0 ms, which it divides by); a status event and a log
// line name the slot. Its TTL is limited to 0..255. A slot
// follows the new id of a RIST destination that reconnected itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "codec/CodecDestinationSettings.h"
#include "codec/CodecOutputStatus.h"
#include "codec/NetworkInterfaces.h"

namespace velorin {

class AudioSource;
class CorvexSystem;
class TRPSender;

class CorvexOutput {
public:
    CorvexOutput(CorvexSystem& system, CodecDestinationSettings& settings);

    // The codec runs (on, with a bit rate above 0). fromProcessing: the
    // per-block call, which skips when another caller holds the lock and
    // then returns the last result.
    bool applySettings(bool fromProcessing = false);
    // A new frame counter; the next block carries a reset packet.
    void randomizeFrameCounter();
    void attachSource(AudioSource* source) { source_ = source; }
    // The rate (Hz) the MPX feed delivers to the codec, set by the feed at
    // each block; until the first one the settings block's rate holds.
    void setMpxRate(int32_t hz) { mpxRate_.store(hz, std::memory_order_relaxed); }
    bool validateAndSetStreamKey(const char* text);
    bool setStreamKey(const char* text);
    void resetDestination(int slot);
    void copyDestination(int from, int to);
    // Average and total bit rates in bits per second; false (and -1) in
    // the first two seconds after the meters were restarted.
    bool getBitRates(float& average, float& total);
    int32_t refreshNetworkInterfaces();
    CodecNetworkInterface getNetworkInterface(int32_t position);

    // The status of the last settings pass (each field a relaxed read: the
    // pages read it while a pass runs).
    CodecOutputStatus status() const;

    // The sender's id of a slot's destination: -1 none, -2 removed.
    int32_t destinationId(int slot) const { return applied_.id[slot]; }
    // Samples since the last reset packet (the encoder's count; the next
    // packet is a reset packet when it is large).
    int64_t samplesSinceReset = 0;

private:
    struct Applied {
        bool running = false;
        int32_t version = -1;
        bool on[kCodecDestinations] = {};
        char address[kCodecDestinations][65] = {};
        char interfaceName[kCodecDestinations][65] = {};
        int32_t port[kCodecDestinations];
        int32_t ttl[kCodecDestinations];
        bool rist[kCodecDestinations] = {};
        int32_t ristMode[kCodecDestinations];
        char advancedUrl[kCodecDestinations][129] = {};
        int32_t id[kCodecDestinations];
        bool plus = false, vbr = false;
        int32_t vbrThreshold = -1, vbrMaximum = 0, bitRate = -1, mpxRate = -1;
        float resetInterval = -1.0f;
        bool protection = false;
        int32_t k = 0, m = 0, rateLimitBits = 0;
        bool gps = false;
        int32_t gpsDevice = -1, gpsBaud = 9600;
        char gpsName[257] = {};
        float gpsDelay = 0.0f, gpsOffset = 0.0f;
        Applied();
    };

    bool applyLocked(bool fromProcessing);
    void restartMeters();
    // Why a slot cannot be added (null when it can).
    const char* refusal(int slot) const;

    CorvexSystem& system_;
    CodecDestinationSettings& settings_;
    TRPSender& sender_;
    AudioSource* source_ = nullptr;
    std::mutex lock_;
    Applied applied_;
    bool ristProbed_ = false;
    bool ristAvailable_ = false;
    CodecOutputStatus status_;  // written by the passes, published field by field
    bool lastResult_ = false;
    bool saidNoKey_ = false;
    std::atomic<int32_t> mpxRate_{-1};  // -1: no feed yet
};

}  // namespace velorin
