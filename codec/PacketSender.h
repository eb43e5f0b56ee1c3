// The outgoing side of the codec: packets from the encoder wait in a fixed
// queue of 256; the send thread takes them one per post, paces them under
// the configured byte rate, protects each once and hands it to every
// destination. With a rate limit, a redundancy packet (priority 0) at the
// head of a queue that cannot go out in time is dropped; data packets
// (priority 1) never are. The destination thread adds and removes
// destinations from a ring of 64 commands, so that name resolution and
// socket or RIST set-up never block a caller; it takes them one after the
// other as they come, and ids are never reused.
//
// The threads end by stopThreads, which waits for them only up to a
// deadline: a host name lookup or a RIST set-up can hang for a long time,
// and an exit must not wait for it.
//
// One producer lock serialises the command ring's producers (the codec
// settings, the RIST recovery on librist's threads). The packet queue has
// one producer (the encoder thread) and one consumer (the send thread) and
// no lock; the list lock is held while a packet goes to the destinations and
// while the destination thread links or unlinks one.
#pragma once

#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/CodecSemaphore.h"
#include "codec/StreamProtection.h"
#include "codec/UdpDestination.h"

namespace velorin {

class CorvexContext;

namespace Networking {

class Sender {
public:
    static constexpr int kQueue = 256;
    static constexpr int kCommands = 64;
    static constexpr int kPacketBytes = 2048;

    // Starts both threads; the steady clock (nanoseconds) and the host name
    // lookup of a UDP destination (getaddrinfo by default) can be given by
    // tests.
    using Clock = int64_t (*)();
    using Lookup = int (*)(const char* host, const char* port, const addrinfo* hints, addrinfo** list);
    explicit Sender(CorvexContext& context, Clock clock = nullptr, Lookup lookup = nullptr);
    // Stops the threads (stopThreads without a deadline, where that has not
    // ended them yet) and frees the destinations.
    virtual ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Queues one packet (at most 2,047 bytes). A source much faster than
    // real time (twice or more over half a second) is said once, with what
    // the receiver gets of it. A full queue loses it: the
    // first packet of a run of losses is said in a critical log line, the
    // rest are counted, and their number is said when a packet goes in
    // with the queue at most half full again or, at the latest, when the
    // sender is destroyed. Encoder thread only.
    void enqueue(const uint8_t* data, size_t size, int priority);

    // Ends both threads and waits for them until the deadline: true when
    // both have ended, false when one is still at work (in a lookup or a
    // set-up that hangs); it ends on its own once that returns, and the
    // sender must not be destroyed before. A run of refused packets not yet
    // said is said here. Any thread but the encoder's, after it has ended.
    bool stopThreads(std::chrono::steady_clock::time_point deadline);
    // After a stopThreads that gave up: the threads are left to end on
    // their own, never joined; the sender is then never destroyed.
    void leaveThreads();

    // Destination commands; the id, or -1 when the ring is full. A remove
    // that finds the ring full is not queued: false.
    int32_t addDestination(const std::string& address, const std::string& port, int32_t multicastTtl,
                           int32_t ristMode, const std::string& interfaceName, bool qos,
                           const std::string& advancedUrl);
    bool removeDestination(int32_t id);
    // Free places of the command ring: a caller with more commands than
    // that waits for the destination thread to take some.
    int commandRoom();
    // The id a destination carries now: a forced RIST reconnection replaces
    // a destination by a new one.
    int32_t currentIdOf(int32_t id);
    void noteReconnection(int32_t oldId, int32_t newId);

    // Byte counts for the bit rate displays, and their restart.
    uint64_t packetBytes() const { return packetBytes_.load(); }
    uint64_t destinationBytes() const { return destinationBytes_.load(); }
    int64_t measurementStart() const { return measurementStart_.load(); }
    void restartMeasurement();

    uint64_t queued() const { return queued_.load(); }
    // The input side: frames offered to the encoder at the stream's rate,
    // taken or not (the writer's thread).
    void noteInputFrames(uint64_t frames);
    // Destinations added so far: a new one wants a reset packet soon.
    uint64_t destinationsAdded() const { return destinationsAdded_.load(); }
    // For tests: the list lock, and a look at each destination under it.
    std::mutex& destinationListLock() { return listLock_; }
    template <typename Visit>
    void forEachDestination(Visit visit)
    {
        std::lock_guard<std::mutex> hold(listLock_);
        for (const Node& node : destinations_) visit(node.id, *node.destination);
    }

private:
    struct Slot {
        uint8_t data[kPacketBytes];
        uint64_t size;
        int32_t priority;
        int64_t enqueued;
    };
    struct Node {
        int32_t id;
        std::shared_ptr<UdpDestination> destination;
    };

    // The encoder thread's look at the stream's pace: an input that comes
    // much faster than real time (a file read at full speed) is said once,
    // at the latest when the threads stop.
    void notePace(size_t bytes, int priority);
    void judgePace(int64_t current);
    void sendThread();
    void threadEnded();
    void sayRefusedPackets();
    uint64_t sendPacket();
    void destinationThread();
    void runCommand(DestinationCommand& command, uint64_t readIndex);
    int64_t now() const;

    CorvexContext& context_;
    Clock clock_;
    Lookup lookup_;
    std::atomic<uint64_t> packetBytes_{0};
    std::atomic<uint64_t> destinationBytes_{0};
    std::atomic<int64_t> measurementStart_{0};
    int64_t lastSend_ = 0;
    StreamEncryptor protector_;
    std::unique_ptr<Slot[]> queue_;
    uint64_t readIndex_ = 0;   // the send thread's
    uint64_t writeIndex_ = 0;  // the encoder thread's
    std::atomic<uint64_t> queued_{0};
    std::atomic<uint64_t> destinationsAdded_{0};
    std::vector<Node> destinations_;  // newest first
    int32_t nextId_ = 0;
    std::mutex listLock_;
    std::atomic<bool> running_{true};
    // The threads that have ended (stopThreads waits for 2), and whether
    // they have been joined or left.
    std::mutex endLock_;
    std::condition_variable ended_;
    int endedThreads_ = 0;
    bool released_ = false;
    CodecSemaphore sendSemaphore_;
    RegistrationSignal sendRegistered_;
    RegistrationSignal destinationRegistered_;
    std::thread sendThread_;
    int32_t dropped_ = 0;
    static constexpr int64_t kPaceWindow = 500000000;
    static constexpr double kFasterThanRealTime = 2.0;
    // Stream seconds below which a live source's start-up burst is not
    // judged.
    static constexpr double kPaceBurstSeconds = 2.0;
    std::atomic<bool> paceSaid_{false};
    int64_t paceJudged_ = 0;  // the encoder thread's
    std::atomic<uint64_t> paceBytes_{0};
    std::atomic<uint64_t> paceDataPackets_{0};
    std::atomic<int64_t> firstInput_{0};
    std::atomic<uint64_t> inputFrames_{0};
    // Packets refused since the queue became full (0: it has room).
    std::atomic<uint64_t> refused_{0};
    std::mutex producerLock_;
    uint64_t commandWrite_ = 0;
    DestinationCommand commands_[kCommands];
    CodecSemaphore destinationSemaphore_;
    std::thread destinationThread_;
    struct Reconnection {
        int32_t from = -1, to = -1;
    };
    Reconnection reconnections_[kCommands];
    int reconnectionNext_ = 0;
    uint8_t sendBuffer_[kPacketBytes + 1];
};

}  // namespace Networking

}  // namespace velorin
