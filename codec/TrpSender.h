// The sender the codec encoder sends through: the stream's frame counter
// (randomised at start and whenever the codec is switched on or off, from
// the sender's own generator, seeded once from the system's random source:
// the C library's rand() is neither seeded nor drawn), the buffer the
// encoder loop builds each packet in, and the redundancy state.
// send queues a packet unchanged and unprotected (protection happens once,
// on the send thread); the redundancy state keeps its own unprotected copy.
// The encoder controller owns it; the codec system owns the controller.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>

#include "codec/PacketSender.h"
#include "codec/RedundancyPackets.h"

namespace velorin {

namespace TRP {
enum Priority : int { Redundancy = 0, Data = 1 };
}

class TRPSender : public Networking::Sender {
public:
    // The generator seeded from std::random_device.
    explicit TRPSender(CorvexContext& context);
    // The generator seeded with seed (tests).
    TRPSender(CorvexContext& context, uint32_t seed);
    ~TRPSender() override;

    void send(const uint8_t* data, uint64_t size, int64_t frameCounter, int priority);
    // A new random frame counter: period x r / 2,147,483,647 for r, 31 bits
    // of the sender's generator. Any thread (the generator has its lock).
    void randomizeFrameCounter();

    std::atomic<uint64_t> frameCounter{0};
    static constexpr uint64_t kFrameCounterPeriod = uint64_t{1} << 32;
    uint8_t packetBuffer[2048] = {};
    TrpState* trpState() { return trp_; }

private:
    TrpState* trp_ = nullptr;
    std::mutex randomLock_;
    std::mt19937 random_;
};

class CorvexEncoderController {
public:
    explicit CorvexEncoderController(CorvexContext& context) : sender(context), context_(context) {}
    TRPSender sender;
    CorvexContext& context() { return context_; }

private:
    CorvexContext& context_;
};

}  // namespace velorin
