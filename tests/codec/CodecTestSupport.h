// What the codec tests share: a log sink that records the texts it is
// given, the field's product computed bit by bit, and a UDP socket on
// 127.0.0.1 that receives datagrams with their type-of-service byte.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "codec/CorvexLogger.h"

namespace velorin::codec_test {

struct RecordingSink : CorvexLogger::LogSink {
    RecordingSink() : LogSink(0) {}
    bool wantsLines() const override { return false; }
    void logEntry(const CorvexLogger::LogEntry& entry) override
    {
        std::lock_guard<std::mutex> hold(lock);
        texts.emplace_back(entry.text);
    }
    bool said(const std::string& part)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& t : texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    std::mutex lock;
    std::vector<std::string> texts;
};

// GF(2^8) with x^8 = x^7 + x^2 + x + 1, bit by bit.
inline uint8_t fieldProduct(uint8_t a, uint8_t b)
{
    unsigned result = 0, x = a;
    for (int bit = 0; bit < 8; ++bit) {
        if (b & (1u << bit)) result ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x187;
    }
    return static_cast<uint8_t>(result);
}

struct UdpReceiver {
    UdpReceiver()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            port = 0;  // nothing listens: the test's receive finds nothing
            return;
        }
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        const int on = 1;
        setsockopt(fd, IPPROTO_IP, IP_RECVTOS, &on, sizeof on);
        const int buffer = 8 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    ~UdpReceiver() { close(fd); }
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    // One datagram within the time, with its TOS byte; empty on time-out.
    std::vector<uint8_t> receive(int milliseconds, int* tos = nullptr)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, milliseconds) <= 0) return {};
        std::vector<uint8_t> data(4096);
        char control[64];
        iovec io{data.data(), data.size()};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &message, 0);
        if (n < 0) return {};
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS && tos != nullptr)
                *tos = *reinterpret_cast<uint8_t*>(CMSG_DATA(c));
        data.resize(static_cast<size_t>(n));
        return data;
    }
    int fd;
    int port;
};

}  // namespace velorin::codec_test
