// One receiver of the codec stream: a plain UDP address (unicast,
// broadcast or multicast) that gets every packet as one datagram, or a RIST
// sender (librist) with its own retransmission, which takes no redundancy
// packets. Made, configured and opened by the sender's destination thread;
// packets are handed over by the send thread under the sender's list lock.
// A RIST destination that hears ten "Socket error!" lines in a row from
// librist forces its own reconnection through the sender's command ring and
// follows the new id.
#pragma once

#include <netdb.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "codec/CorvexLogger.h"

struct rist_ctx;
struct rist_peer;
struct rist_peer_config;
struct rist_logging_settings;

namespace velorin {

class CorvexContext;

namespace Networking {

class Sender;

// The socket of a UDP destination: created as a datagram socket of the
// destination's family (an IPv6 socket that also carries IPv4 where the
// system lets it), with SO_REUSEADDR and SO_BROADCAST; closed at the end.
class SocketManager {
public:
    explicit SocketManager(CorvexContext* context) : context_(context) {}
    virtual ~SocketManager();
    SocketManager(const SocketManager&) = delete;
    SocketManager& operator=(const SocketManager&) = delete;

    virtual void open();
    virtual void close();

    bool isOpen() const { return open_; }
    bool isBound() const { return bound_; }
    int socket() const { return socket_; }
    int32_t family() const { return family_; }  // 1 IPv4, 2 IPv6
    void setFamily(int32_t family) { family_ = family; }

protected:
    bool open_ = false;
    CorvexContext* context_;
    bool bound_ = false;
    int32_t family_ = 0;
    int socket_ = -1;
};

// An add command of the destination ring, and the destination's own copy.
struct DestinationCommand {
    std::string address;
    std::string port;
    int32_t multicastTtl = 0;
    int32_t ristMode = 0;
    std::string advancedUrl;
    std::string interfaceName;
    bool qos = false;
    std::atomic<int32_t> id{-1};
    bool remove = false;

    void copyFrom(const DestinationCommand& other);
};

// The URL of a RIST mode (empty for plain UDP or an unknown mode).
std::string ristUrl(int32_t mode, const std::string& address, const std::string& port,
                    const std::string& advancedUrl);
// A log text with every "secret=" or "password=" value of a URL replaced.
std::string maskSecrets(const std::string& text);

class UdpDestination : public SocketManager {
public:
    UdpDestination(CorvexContext* context, Sender* sender, const DestinationCommand& command);
    ~UdpDestination() override;

    void open() override;
    // Binds the open socket to the named interface's address (port 0).
    void bindToInterface(const std::string& interfaceName);
    // Sends one protected packet; whether the destination took part.
    bool transmit(const uint8_t* data, size_t length, int priority);
    // librist's log lines.
    void onRistLog(int level, const char* message);

    bool isRist() const { return rist_; }
    void setUrl(const std::string& url) { url_ = url; }
    const std::string& url() const { return url_; }
    void setAddresses(addrinfo* list) { addresses_ = list; }
    const DestinationCommand& command() const { return command_; }
    int32_t id() const { return command_.id.load(); }

private:
    void releaseRist();
    // A warning that repeats with every packet: the first, then one line a
    // second with the count (and the status event of the kind, 0 none).
    void repeatedWarning(const char* text, int statusKind);
    void warn(const char* line);

    bool rist_;
    std::string url_;
    rist_ctx* ristContext_ = nullptr;
    std::unique_ptr<rist_logging_settings> ristLogging_;
    rist_peer_config* ristPeerConfig_ = nullptr;
    rist_peer* ristPeer_ = nullptr;
    addrinfo* addresses_ = nullptr;
    bool sending_ = true;
    Sender* sender_;
    DestinationCommand command_;
    // Socket errors in a row: librist logs from its threads and from the
    // destination thread's calls into it.
    std::atomic<int32_t> socketErrors_{0};
    CorvexLogger::RepeatGate warnings_;
    CorvexLogger::RepeatGate ristLines_;
};

}  // namespace Networking

}  // namespace velorin
