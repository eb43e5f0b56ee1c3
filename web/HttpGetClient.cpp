#include "web/HttpGetClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velorin {

namespace {

constexpr size_t kRequestLimit = 1023;
constexpr size_t kPeekSize = 4096;

bool sendAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Receives until count bytes are stored or the peer closes; -1 on an error.
long receiveUpTo(int fd, char* buffer, size_t count)
{
    size_t have = 0;
    while (have < count) {
        const ssize_t n = recv(fd, buffer + have, count - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    return static_cast<long>(have);
}

// The decimal value after "Content-Length: " in header, up to its CR; -1
// without the line or when the text there is not a number (digits only,
// capped far above any buffer).
int64_t contentLength(const char* header, size_t length)
{
    static const char kKey[] = "Content-Length: ";
    const void* at = memmem(header, length, kKey, sizeof kKey - 1);
    if (at == nullptr) return -1;
    const char* c = static_cast<const char*>(at) + sizeof kKey - 1;
    const char* end = header + length;
    int64_t value = 0;
    bool digits = false;
    for (; c < end && *c >= '0' && *c <= '9'; ++c) {
        digits = true;
        if (value < (INT64_C(1) << 40)) value = value * 10 + (*c - '0');
    }
    if (!digits || (c < end && *c != '\r')) return -1;
    return value;
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

bool splitUrl(const char* url, char* host, size_t hostCapacity, char* path, size_t pathCapacity)
{
    if (url == nullptr || std::strncmp(url, "http://", 7) != 0) return false;
    const char* slash = std::strchr(url + 7, '/');
    if (slash == nullptr || slash - url < 8) return false;
    const size_t hostLength = static_cast<size_t>(slash - (url + 7));
    const size_t pathLength = std::strlen(slash);
    if (hostLength + 1 > hostCapacity || pathLength + 1 > pathCapacity) return false;
    std::memcpy(host, url + 7, hostLength);
    host[hostLength] = 0;
    std::memcpy(path, slash, pathLength + 1);
    return true;
}

void resolveHost(HttpConnection& connection, const char* host)
{
    connection.socket = 0;
    connection.port = 80;
    connection.address[0] = 0;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* results = nullptr;
    if (getaddrinfo(host, "http", &hints, &results) != 0) return;
    for (const addrinfo* r = results; r != nullptr; r = r->ai_next) {
        // Only IPv4 addresses have a dotted text.
        if (r->ai_family != AF_INET) continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(r->ai_addr);
        inet_ntop(AF_INET, &a->sin_addr, connection.address, sizeof connection.address);
    }
    freeaddrinfo(results);
}

long httpGet(int socket, const char* host, const char* path, char* buffer, size_t size)
{
    char request[kRequestLimit + 1];
    const int n = snprintf(request, sizeof request,
                           "GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n", path, host);
    if (n < 0 || static_cast<size_t>(n) > kRequestLimit) return -1;
    if (!sendAll(socket, request, static_cast<size_t>(n))) return -1;
    char peeked[kPeekSize];
    ssize_t seen;
    do {
        seen = recv(socket, peeked, sizeof peeked, MSG_PEEK);
    } while (seen < 0 && errno == EINTR);
    if (seen < 0) return -1;
    const void* end = seen > 0 ? memmem(peeked, static_cast<size_t>(seen), "\r\n\r\n", 4) : nullptr;
    if (end != nullptr) {
        const size_t headerLength = static_cast<size_t>(static_cast<const char*>(end) - peeked) + 4;
        if (receiveUpTo(socket, peeked, headerLength) != static_cast<long>(headerLength)) return -1;
        const int64_t declared = contentLength(peeked, headerLength);
        if (declared > 0) {
            const size_t wanted = static_cast<uint64_t>(declared) < size ? static_cast<size_t>(declared)
                                                                         : size;
            return receiveUpTo(socket, buffer, wanted);
        }
    }
    return receiveUpTo(socket, buffer, size);
}

void stripChunkedEncoding(char* text, size_t& length)
{
    size_t digits = 0;
    while (digits < length && digits < 6 && isHex(text[digits])) ++digits;
    if (digits >= 1 && digits <= 5 && digits + 1 < length && text[digits] == '\r' &&
        text[digits + 1] == '\n') {
        std::memmove(text, text + digits + 2, length - digits - 2);
        length -= digits + 2;
    }
    if (length >= 5 && std::memcmp(text + length - 5, "0\r\n\r\n", 5) == 0) length -= 5;
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n')) --length;
    text[length] = 0;
}

long fetchUrlText(const char* url, char* text, size_t capacity, int port)
{
    if (capacity == 0) return -1;
    text[0] = 0;
    char host[256];
    char path[kRequestLimit + 1];
    if (!splitUrl(url, host, sizeof host, path, sizeof path)) return -1;
    HttpConnection connection;
    resolveHost(connection, host);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, connection.address, &to.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    connection.socket = fd;
    // One byte of the capacity stays free for the terminator.
    const long got = httpGet(fd, host, path, text, capacity - 1);
    close(fd);
    if (got < 0) {
        text[0] = 0;
        return -1;
    }
    size_t length = static_cast<size_t>(got);
    stripChunkedEncoding(text, length);
    return static_cast<long>(length);
}

}  // namespace velorin
