#include "codec/UdpDestination.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <librist/librist.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "codec/CorvexContext.h"
#include "codec/PacketSender.h"

namespace velorin::Networking {

namespace {

void report(CorvexContext* context, CodecLogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void report(CorvexContext* context, CodecLogLevel level, const char* format, ...)
{
    if (context == nullptr) return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    context->reportMessage(level, text);
}

int ristLogCallback(void* argument, enum rist_log_level level, const char* message)
{
    static_cast<UdpDestination*>(argument)->onRistLog(static_cast<int>(level), message);
    return 0;
}

// librist's process-wide log settings (its socket helpers log through
// them): set once, with no destination behind them, so that they never
// point at a destination that is gone. Errors only, with secrets masked.
int ristGlobalLogCallback(void*, enum rist_log_level, const char* message)
{
    static CorvexLogger::RepeatGate gate;
    std::string text = maskSecrets(message != nullptr ? message : "");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    gate.pass(text.c_str(), CorvexLogger::steadyNanoseconds(),
              [](const char* line, int) { std::fprintf(stderr, "RIST: %s\n", line); });
    return 0;
}

void setRistGlobalLogging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static rist_logging_settings settings{};
        settings.log_level = RIST_LOG_ERROR;
        settings.log_cb = ristGlobalLogCallback;
        settings.log_cb_arg = nullptr;
        settings.log_socket = -1;
        settings.log_stream = nullptr;
        rist_logging_set_global(&settings);
    });
}

// The interface's address text of the family (getifaddrs sees IPv4 and
// IPv6 alike); empty when it has none or getnameinfo fails.
std::string interfaceAddress(const std::string& name, int family)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::string();
    std::string text;
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != family || name != item->ifa_name)
            continue;
        char host[128] = {};
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(item->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
            text = host;
        // A link-local IPv6 text carries "%interface"; the scope goes into
        // the socket address instead.
        const size_t percent = text.find('%');
        if (percent != std::string::npos) text.resize(percent);
        if (!text.empty()) break;
    }
    freeifaddrs(list);
    return text;
}

}  // namespace

SocketManager::~SocketManager()
{
    if (open_ && socket_ != -1) ::close(socket_);
}

void SocketManager::open()
{
    socket_ = ::socket(family_ == 1 ? AF_INET : AF_INET6, SOCK_DGRAM, 0);
    if (family_ == 2) {
        int off = 0;
        if (socket_ < 0 || setsockopt(socket_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0) {
            report(context_, CodecLogLevel::Warning,
                   "IPV6_V6ONLY cannot be turned off, switching to IPV4 only. Error %s (%d)",
                   std::strerror(errno), errno);
            close();
            family_ = 1;
            socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        }
    }
    if (socket_ < 0) {
        report(context_, CodecLogLevel::Error, "Could not create socket in communication base %s (%d)",
               std::strerror(errno), errno);
        socket_ = -1;
        return;
    }
    open_ = true;
    int on = 1;
    if (setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        report(context_, CodecLogLevel::Error, "Failed to enable SO_REUSEADDR %s (%d)", std::strerror(errno),
               errno);
    if (setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        report(context_, CodecLogLevel::Error, "Failed to enable SO_BROADCAST %s (%d)", std::strerror(errno),
               errno);
}

void SocketManager::close()
{
    if (socket_ != -1) ::close(socket_);
    socket_ = -1;
    open_ = false;
}

void DestinationCommand::copyFrom(const DestinationCommand& other)
{
    address = other.address;
    port = other.port;
    multicastTtl = other.multicastTtl;
    ristMode = other.ristMode;
    advancedUrl = other.advancedUrl;
    interfaceName = other.interfaceName;
    qos = other.qos;
    id.store(other.id.load());
    remove = other.remove;
}

std::string ristUrl(int32_t mode, const std::string& address, const std::string& port,
                    const std::string& advancedUrl)
{
    // An IPv6 address goes in brackets; the parameters follow a "?" and
    // are joined with "&".
    const std::string host = address.find(':') != std::string::npos && address.front() != '['
                                 ? "[" + address + "]"
                                 : address;
    constexpr const char* kParameters = "?buffer=15000";
    switch (mode) {
    case 11: return "udp://" + host + ":" + port + kParameters;
    case 21: return "rist://" + host + ":" + port + kParameters;
    case 22: return "rist://@0.0.0.0:" + port + kParameters;
    case 23: return advancedUrl;
    default: return std::string();
    }
}

std::string maskSecrets(const std::string& text)
{
    std::string out = text;
    for (const char* key : {"secret=", "password=", "passphrase="}) {
        size_t at = 0;
        while ((at = out.find(key, at)) != std::string::npos) {
            const size_t start = at + std::strlen(key);
            size_t end = start;
            while (end < out.size() && out[end] != '&' && out[end] != ' ' && out[end] != '\n' &&
                   out[end] != ',')
                ++end;
            out.replace(start, end - start, "***");
            at = start + 3;
        }
    }
    return out;
}

UdpDestination::UdpDestination(CorvexContext* context, Sender* sender, const DestinationCommand& command)
    : SocketManager(context)
    , rist_(command.ristMode != 0)
    , sender_(sender)
{
    command_.copyFrom(command);
}

UdpDestination::~UdpDestination()
{
    if (context_ != nullptr) {
        warnings_.flush([this](const char* line, int) { warn(line); });
        ristLines_.flush([this](const char* line, int level) {
            context_->logf(static_cast<CodecLogLevel>(level), "RIST: %s", line);
        });
    }
    if (addresses_ != nullptr) freeaddrinfo(addresses_);
    if (rist_) releaseRist();
}

void UdpDestination::open()
{
    if (!rist_) {
        SocketManager::open();
        if (!open_) return;
        const int ttl = command_.multicastTtl;
        if (setsockopt(socket_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0)
            std::fprintf(stderr, "Failed to set multicast TTL to %u hops.\n", static_cast<unsigned>(ttl));
        return;
    }
    // Logging settings of this context only, owned by the destination: a
    // global setting would keep pointing at it after it is gone.
    setRistGlobalLogging();
    ristLogging_ = std::make_unique<rist_logging_settings>();
    ristLogging_->log_level = RIST_LOG_DEBUG;
    ristLogging_->log_cb = ristLogCallback;
    ristLogging_->log_cb_arg = this;
    ristLogging_->log_socket = -1;
    ristLogging_->log_stream = nullptr;
    const rist_profile profile = !url_.empty() && url_[0] == 'u' ? RIST_PROFILE_SIMPLE : RIST_PROFILE_MAIN;
    const int created = rist_sender_create(&ristContext_, profile, 0, ristLogging_.get());
    bool ok = false;
    if (created != 0) {
        char text[96];
        std::snprintf(text, sizeof text, "RIST sender create failed. Error code %d", created);
        context_->statusEvent(1, text);
        context_->log(CodecLogLevel::Warning, text);
        ristContext_ = nullptr;
    } else if (rist_parse_address2(url_.c_str(), &ristPeerConfig_) != 0) {
        std::fputs("Failed to parse RIST address\n", stderr);
    } else if (rist_peer_create(ristContext_, &ristPeer_, ristPeerConfig_) != 0) {
        std::fputs("Failed to add peer to RIST sender context\n", stderr);
        ristPeer_ = nullptr;
    } else if (rist_start(ristContext_) != 0) {
        std::fputs("Failed to start RIST sender\n", stderr);
    } else {
        ok = true;
    }
    if (ok) {
        open_ = true;
        return;
    }
    releaseRist();
}

void UdpDestination::releaseRist()
{
    if (ristPeerConfig_ != nullptr) rist_peer_config_free2(&ristPeerConfig_);
    if (ristContext_ != nullptr) {
        if (ristPeer_ != nullptr) rist_peer_destroy(ristContext_, ristPeer_);
        rist_destroy(ristContext_);
    }
    ristPeer_ = nullptr;
    ristContext_ = nullptr;
}

void UdpDestination::bindToInterface(const std::string& name)
{
    if (!open_) {
        report(context_, CodecLogLevel::Warning, "Socket not open, cannot bind to interface");
        return;
    }
    const unsigned index = name.size() < IF_NAMESIZE ? if_nametoindex(name.c_str()) : 0;
    const std::string ipv4 = index != 0 ? interfaceAddress(name, AF_INET) : std::string();
    const std::string ipv6 = index != 0 ? interfaceAddress(name, AF_INET6) : std::string();
    if (index == 0 || (ipv4.empty() && ipv6.empty())) {
        report(context_, CodecLogLevel::Error, "Failed to bind to interface %s, interface not found",
               name.c_str());
        return;
    }
    std::string text = family_ == 1 ? ipv4 : ipv6;
    if (family_ == 2 && ipv6.empty()) {
        report(context_, CodecLogLevel::Error,
               "Binding interface %s to IPV4 address instead of IPV6, IPV6 not available", name.c_str());
        text = ipv4;
    }
    sockaddr_storage address{};
    socklen_t length;
    int parsed;
    if (family_ == 1) {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        parsed = inet_pton(AF_INET, text.c_str(), &in->sin_addr);
        length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        // An IPv4 text on an IPv6 socket is bound as its mapped address.
        const std::string mapped = text.find(':') == std::string::npos ? "::ffff:" + text : text;
        parsed = inet_pton(AF_INET6, mapped.c_str(), &in6->sin6_addr);
        if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) in6->sin6_scope_id = index;
        length = sizeof(sockaddr_in6);
    }
    // A text that does not parse would bind the wildcard address: refused.
    if (parsed <= 0) {
        report(context_, CodecLogLevel::Error, "Failed to convert address for %s/%s: %s (%d)", name.c_str(),
               text.c_str(), parsed < 0 ? std::strerror(errno) : "not an address", parsed < 0 ? errno : 0);
        return;
    }
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        context_->logf(CodecLogLevel::Info, "UDP destination now bound to %s/%s", name.c_str(), text.c_str());
        bound_ = true;
    } else {
        report(context_, CodecLogLevel::Error, "Failed to bind to %s/%s: %s (%d)", name.c_str(), text.c_str(),
               std::strerror(errno), errno);
    }
}

bool UdpDestination::transmit(const uint8_t* data, size_t length, int priority)
{
    if (rist_ && priority == 0) return false;
    if (!open_) {
        if (sending_) {
            context_->log(CodecLogLevel::Warning, "Discarding packets to send, socket is not open");
            sending_ = false;
        }
        return true;
    }
    sending_ = true;
    if (rist_) {
        rist_data_block block{};
        block.payload = data;
        block.payload_len = length;
        const int written = rist_sender_data_write(ristContext_, &block);
        if (written < 0) {
            char text[96];
            std::snprintf(text, sizeof text, "Failed to send packet to RIST with error code %d", written);
            repeatedWarning(text, 1);
        }
        return true;
    }
    if (addresses_ == nullptr) {
        repeatedWarning("Trying to send data to invalid UDP destination", 0);
        return true;
    }
    ssize_t sent = -1;
    for (addrinfo* item = addresses_; item != nullptr && sent < 0; item = item->ai_next) {
        sockaddr_storage target{};
        socklen_t targetLength = item->ai_addrlen;
        std::memcpy(&target, item->ai_addr, item->ai_addrlen);
        // An IPv4 receiver through an IPv6 socket: its mapped address.
        if (family_ == 2 && item->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(item->ai_addr);
            sockaddr_in6 mapped{};
            mapped.sin6_family = AF_INET6;
            mapped.sin6_port = in->sin_port;
            mapped.sin6_addr.s6_addr[10] = 0xFF;
            mapped.sin6_addr.s6_addr[11] = 0xFF;
            std::memcpy(&mapped.sin6_addr.s6_addr[12], &in->sin_addr, 4);
            std::memcpy(&target, &mapped, sizeof mapped);
            targetLength = sizeof mapped;
        }
        sent = sendto(socket_, data, length, 0, reinterpret_cast<sockaddr*>(&target), targetLength);
    }
    if (sent < 0) {
        char text[256];
        std::snprintf(text, sizeof text, "Error sending data to socket! %s (%d)", std::strerror(errno),
                      errno);
        repeatedWarning(text, 1);
    } else if (static_cast<size_t>(sent) < length) {
        char text[128];
        std::snprintf(text, sizeof text, "Packet only sent partially - sent %u of %u bytes",
                      static_cast<unsigned>(sent), static_cast<unsigned>(length));
        repeatedWarning(text, 2);
    }
    return true;
}

void UdpDestination::repeatedWarning(const char* text, int statusKind)
{
    warnings_.pass(
        text, CorvexLogger::steadyNanoseconds(),
        [this](const char* line, int kind) {
            if (kind != 0) context_->statusEvent(kind, line);
            warn(line);
        },
        statusKind);
}

void UdpDestination::warn(const char* line)
{
    char text[CorvexLogger::RepeatGate::kTextSize + 64];
    std::snprintf(text, sizeof text, "%s (destination %s:%s)", line, command_.address.c_str(),
                  command_.port.c_str());
    context_->log(CodecLogLevel::Warning, text);
}

void UdpDestination::onRistLog(int level, const char* message)
{
    std::string text = message != nullptr ? std::string(message, std::min<size_t>(std::strlen(message), 256))
                                          : std::string();
    while (text.size() > 1 && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    CodecLogLevel mapped = CodecLogLevel::Trace;
    switch (level) {
    case 3: mapped = CodecLogLevel::Error; break;
    case 4: mapped = CodecLogLevel::Warning; break;
    case 5:
    case 6: mapped = CodecLogLevel::Info; break;
    case 7: mapped = CodecLogLevel::Debug; break;
    default: break;
    }
    ristLines_.pass(
        maskSecrets(text).c_str(), CorvexLogger::steadyNanoseconds(),
        [this](const char* line, int level) {
            context_->logf(static_cast<CodecLogLevel>(level), "RIST: %s", line);
        },
        static_cast<int>(mapped));
    if (text.find("Socket error!") == std::string::npos) {
        socketErrors_.store(0);
        return;
    }
    // The tenth error in a row forces the reconnection; of callers that
    // count past ten at once, only the one that takes the count does.
    if (socketErrors_.fetch_add(1) + 1 <= 9 || socketErrors_.exchange(0) <= 9) return;
    context_->log(CodecLogLevel::Critical,
                  "Internal error in RIST library detected. Attempting to recover by forcing a reconnect.");
    if (sender_ == nullptr) return;
    const int32_t oldId = command_.id.load();
    sender_->removeDestination(oldId);
    const int32_t id = sender_->addDestination(command_.address, command_.port, command_.multicastTtl,
                                               command_.ristMode, command_.interfaceName, command_.qos,
                                               command_.advancedUrl);
    command_.id.store(id);
    sender_->noteReconnection(oldId, id);
}

}  // namespace velorin::Networking
