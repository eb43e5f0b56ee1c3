#include "codec/PacketSender.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "codec/CorvexContext.h"
#include "core/ThreadControl.h"

namespace velorin::Networking {

namespace {

void sleepNanoseconds(int64_t nanoseconds)
{
    timespec wanted{static_cast<time_t>(nanoseconds / 1000000000),
                    static_cast<long>(nanoseconds % 1000000000)};
    timespec left{};
    while (nanosleep(&wanted, &left) != 0 && errno == EINTR) wanted = left;
}

}  // namespace

Sender::Sender(CorvexContext& context, Clock clock, Lookup lookup)
    : context_(context)
    , clock_(clock != nullptr ? clock : CorvexLogger::steadyNanoseconds)
    , lookup_(lookup != nullptr ? lookup : getaddrinfo)
    , protector_(context.streamKeys, &context)
    , queue_(std::make_unique<Slot[]>(kQueue))
{
    for (DestinationCommand& command : commands_) command.id = -1;
    measurementStart_ = lastSend_ = now();
    sendThread_ = std::thread([this] {
        sendThread();
        threadEnded();
    });
    destinationThread_ = std::thread([this] {
        destinationThread();
        threadEnded();
    });
    sendRegistered_.waitRegistered();
    destinationRegistered_.waitRegistered();
    applyCodecThreadPlacement(sendThread_.native_handle(), context_.config.cpuMask,
                              context_.config.senderPriority);
    applyCodecThreadPlacement(destinationThread_.native_handle(), context_.config.cpuMask,
                              context_.config.senderPriority);
}

Sender::~Sender()
{
    stopThreads(std::chrono::steady_clock::time_point::max());
    std::lock_guard<std::mutex> hold(listLock_);
    destinations_.clear();
}

void Sender::threadEnded()
{
    {
        std::lock_guard<std::mutex> hold(endLock_);
        ++endedThreads_;
    }
    ended_.notify_all();
}

bool Sender::stopThreads(std::chrono::steady_clock::time_point deadline)
{
    running_ = false;
    sendSemaphore_.abort();
    destinationSemaphore_.abort();
    judgePace(now());
    sayRefusedPackets();
    std::unique_lock<std::mutex> hold(endLock_);
    if (released_) return true;
    const auto bothEnded = [this] { return endedThreads_ == 2; };
    if (deadline == std::chrono::steady_clock::time_point::max())
        ended_.wait(hold, bothEnded);
    else if (!ended_.wait_until(hold, deadline, bothEnded))
        return false;
    sendThread_.join();
    destinationThread_.join();
    released_ = true;
    return true;
}

void Sender::leaveThreads()
{
    std::lock_guard<std::mutex> hold(endLock_);
    if (released_) return;
    sendThread_.detach();
    destinationThread_.detach();
    released_ = true;
}

void Sender::sayRefusedPackets()
{
    if (const uint64_t refused = refused_.exchange(0, std::memory_order_relaxed); refused > 0)
        context_.logf(CodecLogLevel::Error, "Rate limiter buffer was full - %llu packets dropped",
                      static_cast<unsigned long long>(refused));
}

int64_t Sender::now() const
{
    return clock_();
}

void Sender::restartMeasurement()
{
    packetBytes_ = 0;
    destinationBytes_ = 0;
    measurementStart_ = now();
}

void Sender::enqueue(const uint8_t* data, size_t size, int priority)
{
    notePace(std::min<size_t>(size, kPacketBytes), priority);
    const uint64_t refused = refused_.load(std::memory_order_relaxed);
    if (queued_.load() > kQueue - 1) {
        // Said once; a full queue would otherwise give a line per packet.
        if (refused == 0)
            context_.logf(CodecLogLevel::Critical,
                          "Could not put packet of %u bytes in buffer - rate limiter buffer full!",
                          static_cast<unsigned>(size));
        refused_.store(refused + 1, std::memory_order_relaxed);
        return;
    }
    // The run of losses ends once the queue has drained to half: a queue
    // kept full by a source faster than the limit refuses every other
    // packet, and that is one run.
    if (refused > 0 && queued_.load() < kQueue / 2) {
        context_.logf(CodecLogLevel::Error, "Rate limiter buffer was full - %llu packets dropped",
                      static_cast<unsigned long long>(refused));
        refused_.store(0, std::memory_order_relaxed);
    }
    const size_t bytes = std::min<size_t>(size, kPacketBytes);
    Slot& slot = queue_[writeIndex_ % kQueue];
    std::memcpy(slot.data, data, bytes);
    slot.size = bytes;
    slot.priority = priority;
    slot.enqueued = now();
    writeIndex_ = (writeIndex_ + 1) % kQueue;
    queued_.fetch_add(1);
    sendSemaphore_.post();
}

void Sender::noteInputFrames(uint64_t frames)
{
    if (firstInput_.load(std::memory_order_relaxed) == 0) firstInput_.store(now(), std::memory_order_release);
    inputFrames_.fetch_add(frames, std::memory_order_relaxed);
}

void Sender::notePace(size_t bytes, int priority)
{
    paceBytes_.fetch_add(bytes, std::memory_order_relaxed);
    if (priority != 0) paceDataPackets_.fetch_add(1, std::memory_order_relaxed);
    if (paceSaid_.load(std::memory_order_relaxed)) return;
    const int64_t current = now();
    if (current - paceJudged_ < kPaceWindow) return;
    paceJudged_ = current;
    judgePace(current);
}

void Sender::judgePace(int64_t current)
{
    const int32_t mpxRate = context_.config.mpxSampleRate.load();
    const int64_t first = firstInput_.load(std::memory_order_acquire);
    if (mpxRate <= 0 || first == 0) return;
    // Judged on the frames the input brought, taken or not: when the input
    // outruns the encoder its buffers are reset, so the packets alone come
    // no faster than the encoder and a short file may end before they show
    // the pace. Below a few seconds of stream a live source's start-up
    // burst could look fast.
    const double inputSeconds =
        static_cast<double>(inputFrames_.load(std::memory_order_relaxed)) / static_cast<double>(mpxRate);
    if (inputSeconds < kPaceBurstSeconds) return;
    const double seconds = std::max(static_cast<double>(current - first) * 1e-9, 1e-3);
    const double speed = inputSeconds / seconds;
    if (speed < kFasterThanRealTime) return;
    if (paceSaid_.exchange(true)) return;
    const int32_t rate = context_.config.rateLimit.load();
    if (rate > 0) {
        // What the receiver gets: the limiter's bytes against the stream's
        // bytes per second of audio, at the input's speed.
        const double packetSeconds = static_cast<double>(paceDataPackets_.load(std::memory_order_relaxed)) *
                                     context_.config.samplesPerPacket.load() / mpxRate;
        const double streamByteRate =
            packetSeconds > 0.0 ? static_cast<double>(paceBytes_.load(std::memory_order_relaxed)) / packetSeconds
                                : 0.0;
        const double share =
            streamByteRate > 0.0 ? std::min(100.0, 100.0 * rate / (streamByteRate * speed)) : 0.0;
        context_.logf(CodecLogLevel::Warning,
                      "The codec stream is paced for live input, but its input comes %.1f times faster than "
                      "real time (a file?): the rate limiter lets %d bytes per second through and drops the "
                      "rest; the receiver gets about %d %% of the packets and no continuous stream",
                      speed, static_cast<int>(rate), static_cast<int>(share));
    } else {
        context_.logf(
            CodecLogLevel::Warning,
            "The codec stream is paced for live input, but its input comes %.1f times faster than "
            "real time (a file?): with the rate limiter off the receiver gets the stream %.1f times "
            "too fast",
            speed, speed);
    }
}

void Sender::sendThread()
{
    LinuxThreadAllowNice();
    sendRegistered_.registered();
    int64_t next = now();
    bool limiting = false;
    for (;;) {
        sendSemaphore_.wait();
        if (!running_.load()) return;
        const int32_t rate = context_.config.rateLimit.load();
        if (rate <= 0) {
            if (limiting) context_.log(CodecLogLevel::Info, "Rate limiter disabled");
            if (queued_.load() != 0) sendPacket();
            limiting = false;
            continue;
        }
        if (!limiting)
            context_.logf(CodecLogLevel::Info, "Enabling rate limiter: max %u bytes per second",
                          static_cast<unsigned>(rate));
        const int64_t current = now();
        if (queued_.load() != 0 && queue_[readIndex_].priority == 0) {
            double queuedBytes = 0;
            const uint64_t count = queued_.load();
            for (uint64_t i = 0; i < count; ++i)
                queuedBytes += static_cast<double>(queue_[(readIndex_ + i) % kQueue].size);
            const int32_t mpxRate = context_.config.mpxSampleRate.load();
            float bound = 50.99f;
            if (mpxRate > 0)
                bound = static_cast<float>(context_.config.samplesPerPacket.load()) /
                            static_cast<float>(mpxRate) * 125.0f *
                            static_cast<float>(context_.config.redundancyM.load() *
                                               context_.config.bitRate.load()) /
                            static_cast<float>(rate) * 1500.0f +
                        50.99f;
            const int64_t boundMs = static_cast<int32_t>(bound);
            // The newest packet of those counted: the encoder thread moves
            // the write index on as it queues more.
            const Slot& newest = queue_[(readIndex_ + count - 1) % kQueue];
            if (boundMs * 1000000 + newest.enqueued <
                current + static_cast<int64_t>(queuedBytes / rate * 1e9)) {
                readIndex_ = (readIndex_ + 1) % kQueue;
                queued_.fetch_sub(1);
                ++dropped_;
                limiting = true;
                continue;
            }
            if (dropped_ > 0)
                context_.logf(CodecLogLevel::Info,
                              "Bit rate exceeded - rate limiter dropped %d lower-priority packets", dropped_);
            dropped_ = 0;
        }
        const int64_t wait = next - current;
        if (static_cast<double>(wait) > 1e8) {
            char text[128];
            std::snprintf(text, sizeof text, "Unexpected clock value (NTP sync?), offset %lld",
                          static_cast<long long>(wait));
            context_.statusEvent(3, text);
            context_.log(CodecLogLevel::Critical, text);
            next = current;
            limiting = true;
            continue;
        }
        if (wait > 0) sleepNanoseconds(wait);
        uint64_t bytes = 0;
        if (queued_.load() != 0) bytes = sendPacket();
        const int64_t duration = static_cast<int64_t>(static_cast<double>(bytes) / rate * 1e9);
        next = queued_.load() == 0 ? now() + duration : next + duration;
        limiting = true;
    }
}

uint64_t Sender::sendPacket()
{
    const Slot& slot = queue_[readIndex_];
    const uint64_t size = slot.size;
    const int priority = slot.priority;
    std::memcpy(sendBuffer_, slot.data, size);
    readIndex_ = (readIndex_ + 1) % kQueue;
    queued_.fetch_sub(1);
    const size_t length = protector_.protectPacket(sendBuffer_, size);
    std::lock_guard<std::mutex> hold(listLock_);
    // A packet that may not go out in the clear is dropped by protection.
    if (length != 0)
        for (const Node& node : destinations_)
            if (node.destination->transmit(sendBuffer_, length, priority))
                destinationBytes_.fetch_add(length + 8);
    const int64_t current = now();
    const int64_t elapsedMs = (current - lastSend_) / 1000000;
    lastSend_ = current;
    if (elapsedMs > 2000) {
        packetBytes_ = 0;
        destinationBytes_ = 0;
        measurementStart_ = current;
    } else if (length != 0) {
        packetBytes_.fetch_add(length + 8);
    }
    return size;
}

int32_t Sender::addDestination(const std::string& address, const std::string& port, int32_t multicastTtl,
                               int32_t ristMode, const std::string& interfaceName, bool qos,
                               const std::string& advancedUrl)
{
    std::lock_guard<std::mutex> hold(producerLock_);
    DestinationCommand& entry = commands_[commandWrite_ % kCommands];
    if (entry.id.load() >= 0) {
        context_.log(CodecLogLevel::Error, "Destination buffer full, cannot add more destinations");
        return -1;
    }
    entry.address = address;
    entry.port = port;
    entry.multicastTtl = multicastTtl;
    entry.ristMode = ristMode;
    entry.advancedUrl = advancedUrl;
    entry.interfaceName = interfaceName;
    entry.qos = qos;
    entry.remove = false;
    const int32_t id = nextId_++;
    entry.id.store(id);
    commandWrite_ = (commandWrite_ + 1) % kCommands;
    destinationSemaphore_.post();
    return id;
}

int Sender::commandRoom()
{
    std::lock_guard<std::mutex> hold(producerLock_);
    int room = 0;
    while (room < kCommands &&
           commands_[(commandWrite_ + static_cast<uint64_t>(room)) % kCommands].id.load() < 0)
        ++room;
    return room;
}

bool Sender::removeDestination(int32_t id)
{
    std::lock_guard<std::mutex> hold(producerLock_);
    DestinationCommand& entry = commands_[commandWrite_ % kCommands];
    if (entry.id.load() >= 0) {
        context_.log(CodecLogLevel::Error, "Destination buffer full, cannot change more destinations");
        return false;
    }
    entry.address.clear();
    entry.port.clear();
    entry.advancedUrl.clear();
    entry.interfaceName.clear();
    entry.remove = true;
    entry.id.store(id);
    commandWrite_ = (commandWrite_ + 1) % kCommands;
    destinationSemaphore_.post();
    return true;
}

void Sender::noteReconnection(int32_t oldId, int32_t newId)
{
    std::lock_guard<std::mutex> hold(producerLock_);
    reconnections_[reconnectionNext_] = {oldId, newId};
    reconnectionNext_ = (reconnectionNext_ + 1) % kCommands;
}

int32_t Sender::currentIdOf(int32_t id)
{
    std::lock_guard<std::mutex> hold(producerLock_);
    for (int step = 0; step < kCommands; ++step) {
        bool moved = false;
        for (const Reconnection& r : reconnections_)
            if (r.from == id && r.to >= 0) {
                id = r.to;
                moved = true;
                break;
            }
        if (!moved) break;
    }
    return id;
}

void Sender::destinationThread()
{
    LinuxThreadAllowNice();
    destinationRegistered_.registered();
    uint64_t readIndex = 0;
    for (;;) {
        destinationSemaphore_.wait();
        if (!running_.load()) return;
        DestinationCommand& command = commands_[readIndex];
        const uint64_t at = readIndex;
        readIndex = (readIndex + 1) % kCommands;
        if (command.id.load() < 0) continue;
        runCommand(command, at);
    }
}

void Sender::runCommand(DestinationCommand& command, uint64_t readIndex)
{
    const int32_t id = command.id.load();
    if (command.remove) {
        bool found = false;
        {
            std::lock_guard<std::mutex> hold(listLock_);
            for (auto node = destinations_.begin(); node != destinations_.end(); ++node)
                if (node->id == id) {
                    destinations_.erase(node);
                    found = true;
                    break;
                }
        }
        if (!found) context_.logf(CodecLogLevel::Error, "Attempted to erase non-existent destination %d", id);
        command.id = -1;
        return;
    }
    // An add whose remove already waits behind it: neither is carried out.
    const int32_t pending = destinationSemaphore_.pending();
    for (int32_t i = 1; i <= pending && i < kCommands; ++i) {
        DestinationCommand& later = commands_[(readIndex + i) % kCommands];
        if (later.remove && later.id.load() == id) {
            later.id = -1;
            command.id = -1;
            return;
        }
    }
    context_.logf(CodecLogLevel::Info, "Adding %s:%s to destinations list with interface %s",
                  command.address.c_str(), command.port.c_str(), command.interfaceName.c_str());
    auto destination = std::make_shared<UdpDestination>(&context_, this, command);
    if (command.ristMode == 0) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* list = nullptr;
        const int resolved = lookup_(command.address.c_str(), command.port.c_str(), &hints, &list);
        if (resolved != 0 || list == nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, "Failed getting address info: %s", gai_strerror(resolved));
            context_.statusEvent(2, text);
            context_.log(CodecLogLevel::Error, text);
            command.id = -1;
            return;
        }
        destination->setAddresses(list);
        destination->setFamily(list->ai_family == AF_INET6 ? 2 : 1);
    } else {
        destination->setUrl(ristUrl(command.ristMode, command.address, command.port, command.advancedUrl));
    }
    destination->open();
    if (command.ristMode == 0 && destination->isOpen()) {
        const int socket = destination->socket();
        const int buffer = 4000000;
        if (setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer) != 0) {
            char text[256];
            std::snprintf(text, sizeof text, "Failed to set socket send buffer size to %d bytes: %s (%d)",
                          buffer, std::strerror(errno), errno);
            context_.statusEvent(2, text);
            context_.log(CodecLogLevel::Error, text);
        }
        const int priority = command.qos ? 5 : 0;
        if (setsockopt(socket, SOL_SOCKET, SO_PRIORITY, &priority, sizeof priority) != 0) {
            context_.logf(CodecLogLevel::Warning, "Failed to enable 802.1p QoS %s (%d)", std::strerror(errno),
                          errno);
        } else {
            const int tos = command.qos ? 0xB8 : 0;
            const bool ipv4 = destination->family() == 1;
            if (setsockopt(socket, ipv4 ? IPPROTO_IP : IPPROTO_IPV6, ipv4 ? IP_TOS : IPV6_TCLASS, &tos,
                           sizeof tos) != 0)
                context_.logf(CodecLogLevel::Warning,
                              ipv4 ? "Failed to enable DSCP QoS/IP_TOS %s (%d)"
                                   : "Failed to enable DSCP QoS/IP_TCLASS %s (%d)",
                              std::strerror(errno), errno);
            // Linux derives the socket priority from a new type of service:
            // the 802.1p priority is set again after it.
            setsockopt(socket, SOL_SOCKET, SO_PRIORITY, &priority, sizeof priority);
        }
    }
    if (!command.interfaceName.empty()) destination->bindToInterface(command.interfaceName);
    {
        std::lock_guard<std::mutex> hold(listLock_);
        destinations_.insert(destinations_.begin(), Node{id, destination});
    }
    destinationsAdded_.fetch_add(1);
    command.id = -1;
}

}  // namespace velorin::Networking
