// The codec's input and encoder loop. The MPX output stage appends frames of
// nine floats (channels 0 to 2, pilot phase in cycles modulo 4, level
// factor, RDS streams 0 to 3 at baseband) to a one-second ring; the
// encoder thread takes one block at a time (2,040 frames at 192 kHz),
// takes every fifth sample of the three channels to the 38.4 kHz planes,
// lets the encoder of the stream format quantise them, codes the symbols
// and sends the data packet (with a reset packet when due, the pilot phase
// and the RDS sections) through the sender, feeds the redundancy groups and
// adjusts the encoder's bit budget.
//
// The hand-over from the processing thread takes no lock and makes no
// system call: the writer only advances the written counter, the encoder
// thread sleeps until about one block can be there and looks again; a full
// ring is emptied by the encoder thread on the writer's request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codec/CodecPacket.h"
#include "codec/CodecPacketAssembler.h"
#include "codec/Encoder.h"
#include "codec/GpsTime.h"
#include "codec/LegacyEncoder.h"
#include "codec/RdsBitDetector.h"

namespace velorin {

class CorvexContext;
class TRPSender;

class AudioSource {
public:
    static constexpr uint64_t kRingFrames = 192000;
    static constexpr int kFrameFloats = 9;
    static constexpr uint32_t kChannelRate = 38400;

    AudioSource(TRPSender& sender, CorvexContext& context, bool startThread = true);
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    virtual ~AudioSource();

    // --- the MPX output stage's side ---
    // Appends count frames. When they do not fit, the buffers are reset
    // (the block is lost) and nothing is written until the encoder thread
    // has emptied the ring. False when the frames were not taken.
    bool write(const float* frames, uint64_t count);
    uint64_t freeFrames() const { return kRingFrames - (written_.load() - read_.load()); }
    // The frames written since the last reset, as the encoder thread takes
    // them (for the tests, with no encoder thread running).
    uint64_t framesWritten() const { return written_.load(); }
    const float* ringFrame(uint64_t index) const { return &ring_[(index % kRingFrames) * kFrameFloats]; }
    void setInputRate(uint32_t rate) { inputRate_.store(rate); }
    void setPilot(bool present, float levelInMpx)
    {
        pilotPresent_.store(present);
        pilotLevel_.store(std::min(levelInMpx / 0.18f, 1.0f));
    }
    void setRds2Search(bool search) { rds2Search_.store(search); }
    // A decoder command for the next reset packet of version 3; false for
    // one longer than 1,024 bytes. Urgency 1 asks for a reset at once.
    bool postDecoderCommand(const uint8_t* bytes, size_t length, int32_t urgency);
    // The same from the processing thread: false, leaving it for the next
    // block, while the encoder thread holds the command.
    bool tryPostDecoderCommand(const uint8_t* bytes, size_t length, int32_t urgency);
    // A command is waiting (urgent: with urgency 1); false while busy.
    bool commandPending(bool* urgent);
    // Empties the ring and the hand-over count and asks for a reset at the
    // next block; from the writer's thread it is carried out by the
    // encoder thread before its next block.
    virtual void resetBuffers();
    // The next block carries a reset packet (the codec was switched on or
    // off); from any thread.
    void requestReset() { resetRequest_.store(true); }
    // The measured input rate against the system clock (0: none yet), for
    // the time stamps.
    virtual double measuredInputRate() const { return 0.0; }
    // The settings side asked for a restart (input rate or GPS settings):
    // the rate measurement starts again.
    virtual void restartRateMeasurement() {}
    bool gpsReaderActive() const { return gpsActive_; }

    // One block of n frames at the input rate (the encoder thread's work).
    void run(uint32_t n, uint32_t rate);

    std::atomic<uint64_t> packetsSent{0};
    std::atomic<uint64_t> lastPacketSize{0};  // bytes of the last data packet sent
    std::atomic<uint64_t> nonFiniteSamples{0};

protected:
    CorvexContext& context() { return context_; }
    // Stops and joins the encoder thread (once; later calls do nothing). The
    // thread calls the virtual members, so a derived class calls this first
    // in its destructor, before its own members go.
    void stopThread();

private:
    void threadMain();
    void flushIfRequested();
    bool chooseEncoder(int32_t version);
    size_t buildResetPacket(int32_t version);
    // The steps of run: the frames from the ring (false, after a log line,
    // when the ring holds fewer than n), non-finite samples cleared, the GPS
    // time stamp (true when the block is stamped), the channels at 38.4 kHz
    // (their count), the reset packet's length (0 without one), the RDS
    // sections' length, and the data packet sent (its size, 0 when none).
    bool takeBlock(uint32_t n);
    void clearNonFinite(uint32_t n, uint32_t rate);
    bool stampBlock(uint32_t n, float& stampOffset, uint32_t& stampCode);
    uint32_t fillPlanes(uint32_t n, uint32_t rate);
    size_t resetPacketFor(int32_t version, uint32_t n, uint32_t rate);
    size_t detectRds(int32_t version, uint32_t n, uint32_t rate);
    size_t sendPacket(DataPacketHeader& header, const CodecPacketAssembler::Payload& payload, uint32_t m,
                      uint32_t n, uint32_t rate);
    void controlRate(int32_t version, size_t packetSize, size_t resetLength, uint32_t n, uint32_t rate,
                     float energy, uint64_t symbolCount);

    TRPSender& sender_;
    CorvexContext& context_;

    // Frames between write and run; only frames written are ever read, so
    // the ring is not cleared: the constructor only touches each page of
    // it, so that write takes no first-touch page faults.
    std::unique_ptr<float[]> ring_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
    std::mutex mutex_;
    std::condition_variable available_;
    std::atomic<bool> flushRequest_{false};
    std::atomic<bool> resetRequest_{false};
    uint64_t destinationsSeen_ = 0;
    bool fullLogged_ = false;
    bool stop_ = false;
    std::atomic<uint32_t> inputRate_{192000};
    std::atomic<bool> pilotPresent_{false};
    std::atomic<float> pilotLevel_{0};
    std::atomic<bool> rds2Search_{false};

    std::vector<float> block_;
    std::vector<float> planes_;
    std::vector<int32_t> symbols_;
    uint8_t reset_[kMaxResetPacket] = {};
    uint8_t rdsSections_[4 * RdsBitDetector::kMaxSection] = {};
    std::unique_ptr<CodecPacketAssembler> assembler_;

    AlignedPtr<Encoder<double>> doubleEncoder_;
    AlignedPtr<Encoder<float>> floatEncoder_;
    std::unique_ptr<LegacyEncoder> legacyEncoder_;
    int64_t reservoir_ = 0;  // bits

    std::unique_ptr<RdsBitDetector[]> rds_;
    bool rdsFound_[4] = {};
    bool rds2Latched_ = false;
    bool streamLatched_[4] = {true, false, false, false};  // carried until the next reset
    float rdsLevels_[4] = {};

    uint32_t samplesSinceReset_ = 1000000;
    bool resetNeeded_ = true;
    int32_t version_ = -1;
    uint32_t latchedBitRate_ = 320;
    bool latchedVariableBitRate_ = false;
    uint32_t latchedVbrMaximum_ = 320;  // kbit/s, clamped
    std::mutex commandLock_;
    uint8_t command_[1024] = {};
    size_t commandLength_ = 0;
    int32_t commandUrgency_ = 0;
    bool followUp_ = false;

    uint64_t nonFiniteSinceWarning_ = 0;
    uint64_t samplesSinceWarning_ = 0;
    bool lowRateLogged_ = false;

    std::unique_ptr<GpsNmeaTimeReader> gpsReader_;
    std::unique_ptr<GpsStamper> stamper_;
    bool gpsActive_ = false;
    bool allocationLogged_ = false;

    std::atomic<bool> running_{true};
    std::thread thread_;
};

}  // namespace velorin
